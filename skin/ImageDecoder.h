// Pictures from memory, files and resources: BMP decoded here, GIF, PNG and JPEG through the
// platform's image libraries, each loaded on first use, once. A library that failed to load is
// never tried again. Returned bitmaps belong to the caller.
#pragma once

#include "host/codec/codec.h"
#include "host/sys/module.h"

BOOL LoadGifTgaLibrary();
BOOL LoadJpgLibrary();
BOOL LoadPngLibrary();

BOOL LoadJpgFromMemory(const BYTE* data, int size, HBITMAP* bitmap, HPALETTE* palette, int* cx, int* cy);
BOOL LoadPngFromMemory(const BYTE* data, int size, HBITMAP* bitmap, HPALETTE* palette, int* cx, int* cy);
// The window snapshot passes 80.
// FALSE when the library is missing or the file was not written (then nothing of it is left).
BOOL WriteDibToJpegFile(HGLOBAL dib, LPCSTR path, int value);

HBITMAP DecodeImage(const BYTE* data, int size);
// With a module, the resource of that type, name and language; without, name is a file path.
HBITMAP LoadImageBitmap(HINSTANCE module, LPCSTR name, LPCSTR type, WORD language);

// For tests: forgets which libraries were loaded or failed, so that the next use loads again.
void ResetImageLibraries();

// One GIF decoder handle.
class CGifHandle {
public:
    CGifHandle() = default;
    virtual ~CGifHandle() { Close(); }
    CGifHandle(const CGifHandle&) = delete;
    CGifHandle& operator=(const CGifHandle&) = delete;

    HANDLE m_hGif = nullptr;

    // 0 when a handle was opened, 3 otherwise.
    int Open(const BYTE* data, int size, int flag);
    int OpenFile(LPCSTR path);
    int GetImageSize(int* width, int* height, COLORREF* background);
    int GetGlobalColorCount(int* value);
    int GetGlobalColors(BYTE* rgb, int bytes);
    GifRawFrame* GetNextRawFrame();
    int GetNextImage(int* left, int* top, int* width, int* height, HBITMAP* bitmap, int* transparent,
        int* transparentIndex, HGDIOBJ* extra, int* disposal, int* delay);
    void Close();
};
