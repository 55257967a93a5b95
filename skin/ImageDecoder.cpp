/*
 * Turns GIF, PNG, JPEG and BMP bytes into GDI bitmaps, choosing the decoder from the leading
 * bytes. LoadImageBitmap fetches the bytes from a resource or a file, DecodeImage picks the
 * decoder, and ApplyPalette converts a result that came with a palette into a screen-format
 * bitmap. The three library records share one loader, which fills the function pointers before it
 * publishes the module handle. The pointers may therefore be called only after the matching loader
 * has returned TRUE. A failed load is remembered until ResetImageLibraries clears it.
 */
#include "skin/ImageDecoder.h"

#include "host/sys/file.h"
#include "host/sys/sync.h"
#include "skin/GdiHelpers.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Load state of one DLL. The two atomics let LoadLibraryOnce answer without a lock, while loading
// and resetting change them only under cs. A loaded handle and a set failure flag do not occur
// together.
struct ImageLibrary {
    const char* pszFile;
    const char* const* apszRequired;
    size_t nRequired;
    std::once_flag once;
    // Usable only after call_once on the flag above has initialised it, so each function that
    // enters it runs that call first.
    CRITICAL_SECTION cs;
    std::atomic<HMODULE> hModule { nullptr };
    std::atomic<bool> bFailed { false };
};

// A library lacking even one listed name is refused, including names such as Reset that
// TakeEntries never stores. A new entry point to be called belongs here as well as in TakeEntries,
// otherwise its pointer could be null.
const char* const s_apszGif[] = { "GetNextRawFrameData", "GetGlobalColorIndexData", "GetGlobalColorIndexTotal",
    "GetNextImage", "GetImageSize", "CloseGifHandle", "LoadGifFromMem", "LoadGifFile", "Reset", "CreateCurrentBmp" };
const char* const s_apszJpg[]
    = { "LoadJpgFromMem", "WriteDibToJpeg", "LoadJpgFileImageData", "LoadJpgImageDataFromMem", "LoadJpgFile",
          "WriteBitmapToJpeg", "WriteDibToJpegMEM", "GetPointerFromHandleLock", "UnLockDataHandle", "FreeDataHandle" };
const char* const s_apszPng[]
    = { "LoadPNGFromMem", "LoadPNGFile", "WriteBmpToPNGMem", "WriteBmpToPNGFile", "WriteImageDataToPNGMem" };

ImageLibrary s_gif { "ZKGIFTGA.dll", s_apszGif, std::size(s_apszGif), {}, {}, {}, {} };
ImageLibrary s_jpg { "ZKJPG.dll", s_apszJpg, std::size(s_apszJpg), {}, {}, {}, {} };
ImageLibrary s_png { "ZKPNG.dll", s_apszPng, std::size(s_apszPng), {}, {}, {}, {} };

// Entry points of the loaded libraries, set before the module handle is published.
struct GifEntries {
    PFN_LoadGifFromMem* pfnLoadGifFromMem = nullptr;
    PFN_LoadGifFile* pfnLoadGifFile = nullptr;
    PFN_GetImageSize* pfnGetImageSize = nullptr;
    PFN_GetGlobalColorIndexTotal* pfnGetGlobalColorIndexTotal = nullptr;
    PFN_GetGlobalColorIndexData* pfnGetGlobalColorIndexData = nullptr;
    PFN_GetNextRawFrameData* pfnGetNextRawFrameData = nullptr;
    PFN_GetNextImage* pfnGetNextImage = nullptr;
    PFN_CloseGifHandle* pfnCloseGifHandle = nullptr;
} s_gifEntries;
PFN_LoadJpgFromMem* s_pfnLoadJpgFromMem = nullptr;
PFN_WriteDibToJpeg* s_pfnWriteDibToJpeg = nullptr;
PFN_LoadPNGFromMem* s_pfnLoadPNGFromMem = nullptr;

// F is a function type, so the result is a typed pointer to it, null if the module has no such
// export.
template <class F> F* Resolve(HMODULE module, const char* name)
{
    return reinterpret_cast<F*>(GetProcAddress(module, name));
}

// Runs under lib.cs after the required names were found, so the pointers stored here are not null.
// They are plain variables; the later store of hModule is what makes them visible to a thread that
// sees the handle.
void TakeEntries(ImageLibrary& lib, HMODULE m)
{
    if (&lib == &s_gif) {
        s_gifEntries.pfnLoadGifFromMem = Resolve<PFN_LoadGifFromMem>(m, "LoadGifFromMem");
        s_gifEntries.pfnLoadGifFile = Resolve<PFN_LoadGifFile>(m, "LoadGifFile");
        s_gifEntries.pfnGetImageSize = Resolve<PFN_GetImageSize>(m, "GetImageSize");
        s_gifEntries.pfnGetGlobalColorIndexTotal = Resolve<PFN_GetGlobalColorIndexTotal>(m, "GetGlobalColorIndexTotal");
        s_gifEntries.pfnGetGlobalColorIndexData = Resolve<PFN_GetGlobalColorIndexData>(m, "GetGlobalColorIndexData");
        s_gifEntries.pfnGetNextRawFrameData = Resolve<PFN_GetNextRawFrameData>(m, "GetNextRawFrameData");
        s_gifEntries.pfnGetNextImage = Resolve<PFN_GetNextImage>(m, "GetNextImage");
        s_gifEntries.pfnCloseGifHandle = Resolve<PFN_CloseGifHandle>(m, "CloseGifHandle");
    } else if (&lib == &s_jpg) {
        s_pfnLoadJpgFromMem = Resolve<PFN_LoadJpgFromMem>(m, "LoadJpgFromMem");
        s_pfnWriteDibToJpeg = Resolve<PFN_WriteDibToJpeg>(m, "WriteDibToJpeg");
    } else {
        s_pfnLoadPNGFromMem = Resolve<PFN_LoadPNGFromMem>(m, "LoadPNGFromMem");
    }
    if (&lib == &s_gif) {
        // The TGA entry points are looked up too, though nothing needs them.
        for (const char* name : { "LoadTGAFile", "LoadTgaFromMem", "CreateBitmapFromTGA", "CloseTGAHandle",
                 "GetTgaWidth", "GetTgaHeight", "GetTgaPalNum", "GetTgaPixelDepth", "GetTgaGetImageData",
                 "GetTgaGetImagePalData", "GetTgaGetImageAlphaData" })
            (void)GetProcAddress(m, name);
    }
}

// Double-checked loading: the atomics are read first without the lock, then again inside it,
// because another thread may have finished or failed while this one waited.
BOOL LoadLibraryOnce(ImageLibrary& lib)
{
    if (lib.hModule.load())
        return TRUE;
    if (lib.bFailed.load())
        return FALSE;
    std::call_once(lib.once, [&lib] { InitializeCriticalSection(&lib.cs); });
    EnterCriticalSection(&lib.cs);
    BOOL result = FALSE;
    if (lib.hModule.load()) {
        result = TRUE;
    } else if (!lib.bFailed.load()) {
        host::RegisterCodecModules();
        HMODULE m = LoadLibrary(lib.pszFile);
        bool complete = m != nullptr;
        // A null module makes complete false from the start, so GetProcAddress is not reached, and
        // the loop ends at the first missing name.
        for (size_t i = 0; complete && i < lib.nRequired; ++i)
            complete = GetProcAddress(m, lib.apszRequired[i]) != nullptr;
        if (complete) {
            TakeEntries(lib, m);
            // Must stay after TakeEntries: a thread on the unlocked path calls through the
            // pointers as soon as it sees this handle.
            lib.hModule.store(m);
            result = TRUE;
        } else {
            // A library that loaded but lacks an entry is released and marked as failed, the same
            // as one that was not found.
            if (m)
                FreeLibrary(m);
            lib.bFailed.store(true);
        }
    }
    LeaveCriticalSection(&lib.cs);
    return result;
}

// Takes no length, so data must hold at least as many bytes as text. The size check in DecodeImage
// covers the six-byte GIF tags.
bool StartsWith(const BYTE* data, const char* text) { return std::memcmp(data, text, std::strlen(text)) == 0; }

// Reads little-endian at any alignment: bytes 36 10 00 00 (hex) give 0x1036, which is 4150. The
// casts keep the top byte from being shifted into the sign bit of an int.
DWORD Read32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

// A decoder's palette: the picture is copied through it into a bitmap of the screen's format.
HBITMAP ApplyPalette(HBITMAP decoded, HPALETTE palette, int cx, int cy)
{
    if (!palette)
        return decoded;
    // If the screen DC or the copy cannot be created, the decoded bitmap itself is returned, so
    // the caller still gets a picture.
    HBITMAP result = decoded;
    if (HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr)) {
        if (HBITMAP copy = CreateCompatibleBitmap(screen, cx, cy)) {
            StretchBitmapInto(copy, decoded, palette, nullptr, nullptr);
            DeleteObject(decoded);
            result = copy;
        }
        DeleteDC(screen);
    }
    // The palette is consumed here whether or not the copy succeeded.
    DeleteObject(palette);
    return result;
}

} // namespace

BOOL LoadGifTgaLibrary() { return LoadLibraryOnce(s_gif); }
BOOL LoadJpgLibrary() { return LoadLibraryOnce(s_jpg); }
BOOL LoadPngLibrary() { return LoadLibraryOnce(s_png); }

void ResetImageLibraries()
{
    for (ImageLibrary* lib : { &s_gif, &s_jpg, &s_png }) {
        // A library that was never requested has no initialised critical section yet; the shared
        // once flag covers both orders of first use.
        std::call_once(lib->once, [lib] { InitializeCriticalSection(&lib->cs); });
        EnterCriticalSection(&lib->cs);
        // The handle is cleared before the module is freed, so the unlocked check stops reporting
        // it as loaded. The function pointers keep their old values and may be used again only
        // after a loader returns TRUE.
        if (HMODULE m = lib->hModule.exchange(nullptr))
            FreeLibrary(m);
        lib->bFailed.store(false);
        LeaveCriticalSection(&lib->cs);
    }
}

BOOL LoadJpgFromMemory(const BYTE* data, int size, HBITMAP* bitmap, HPALETTE* palette, int* cx, int* cy)
{
    if (!LoadJpgLibrary())
        return FALSE;
    return s_pfnLoadJpgFromMem(data, size, bitmap, palette, cx, cy);
}

BOOL LoadPngFromMemory(const BYTE* data, int size, HBITMAP* bitmap, HPALETTE* palette, int* cx, int* cy)
{
    if (!LoadPngLibrary())
        return FALSE;
    return s_pfnLoadPNGFromMem(data, size, bitmap, palette, cx, cy);
}

// The && matters: the function pointer is null until the library has loaded.
BOOL WriteDibToJpegFile(HGLOBAL dib, LPCSTR path, int value)
{
    return LoadJpgLibrary() && s_pfnWriteDibToJpeg(dib, path, value);
}

HBITMAP DecodeImage(const BYTE* data, int size)
{
    // Six bytes is the most the tests below read: the GIF tags use bytes 0 to 5, the PNG test 1 to
    // 5 and the BMP size field 2 to 5.
    if (!data || size < 6)
        return nullptr;
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    int cx = 0, cy = 0;
    if (StartsWith(data, "GIF87a") || StartsWith(data, "GIF89a")) {
        // Only the first image is decoded. The destructor closes the handle on leaving this block,
        // on the failure returns too.
        CGifHandle gif;
        // Open returns 0 for success, the reverse of the BOOL loaders.
        if (gif.Open(data, size, 1) != 0)
            return nullptr;
        HGDIOBJ extra = nullptr;
        int left = 0, top = 0, transparent = 0, index = 0, disposal = 0, delay = 0;
        if (!gif.GetNextImage(&left, &top, &cx, &cy, &bitmap, &transparent, &index, &extra, &disposal, &delay))
            return nullptr;
        palette = static_cast<HPALETTE>(extra);
    } else if (std::memcmp(data + 1, "PNG\r\n", 5) == 0) {
        if (!LoadPngFromMemory(data, size, &bitmap, &palette, &cx, &cy))
            return nullptr;
    } else if (data[0] == 'B' && data[1] == 'M') {
        // A BMP whose size field disagrees with the buffer is refused, not tried as JPEG.
        if (Read32(data + 2) != static_cast<DWORD>(size))
            return nullptr;
        return host::codec::DecodeBmp(data, static_cast<size_t>(size));
    } else if (!LoadJpgFromMemory(data, size, &bitmap, &palette, &cx, &cy)) {
        // JPEG is the fallback for data that matched no other signature, so unknown formats end
        // here when that decoder refuses them.
        return nullptr;
    }
    return ApplyPalette(bitmap, palette, cx, cy);
}

HBITMAP LoadImageBitmap(HINSTANCE module, LPCSTR name, LPCSTR type, WORD language)
{
    if (module) {
        HRSRC res = FindResourceEx(module, type, name, language);
        if (!res)
            return nullptr;
        HGLOBAL loaded = LoadResource(module, res);
        const BYTE* bytes = static_cast<const BYTE*>(LockResource(loaded));
        const DWORD size = SizeofResource(module, res);
        // DecodeImage takes an int, so a larger size would turn negative in the cast.
        if (!bytes || size > static_cast<DWORD>(INT32_MAX))
            return nullptr;
        return DecodeImage(bytes, static_cast<int>(size));
    }
    HANDLE file
        = CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    HBITMAP result = nullptr;
    const DWORD size = GetFileSize(file, nullptr);
    // Rejects a failed size query and an empty file, and caps the allocation made below.
    if (size != INVALID_FILE_SIZE && size > 0 && size <= host::codec::kMaxBytes) {
        std::vector<BYTE> buffer;
        try {
            buffer.resize(size);
        } catch (const std::bad_alloc&) {
            // Left empty, the buffer fails the test below, and control still reaches CloseHandle.
            buffer.clear();
        }
        DWORD read = 0;
        // A short read counts as failure, so the decoder never sees a partly filled buffer.
        if (!buffer.empty() && ReadFile(file, buffer.data(), size, &read, nullptr) && read == size)
            result = DecodeImage(buffer.data(), static_cast<int>(size));
    }
    CloseHandle(file);
    return result;
}

// Returns 3 both for a missing library and for data the decoder refuses. Call it on an object
// without an open handle, since m_hGif is simply overwritten.
int CGifHandle::Open(const BYTE* data, int size, int flag)
{
    if (!LoadGifTgaLibrary())
        return 3;
    HANDLE h = s_gifEntries.pfnLoadGifFromMem(data, size, flag);
    if (!h)
        return 3;
    m_hGif = h;
    return 0;
}

int CGifHandle::OpenFile(LPCSTR path)
{
    if (!LoadGifTgaLibrary())
        return 3;
    HANDLE h = s_gifEntries.pfnLoadGifFile(path);
    if (!h)
        return 3;
    m_hGif = h;
    return 0;
}

// Returns 0 with the outputs untouched when nothing is open. Asking the loader again, as the other
// accessors do, keeps the pointers valid after a reset.
int CGifHandle::GetImageSize(int* width, int* height, COLORREF* background)
{
    if (!m_hGif || !LoadGifTgaLibrary())
        return 0;
    return s_gifEntries.pfnGetImageSize(m_hGif, width, height, background);
}

int CGifHandle::GetGlobalColorCount(int* value)
{
    if (!m_hGif || !LoadGifTgaLibrary())
        return 0;
    return s_gifEntries.pfnGetGlobalColorIndexTotal(m_hGif, value);
}

int CGifHandle::GetGlobalColors(BYTE* rgb, int bytes)
{
    if (!m_hGif || !LoadGifTgaLibrary())
        return 0;
    return s_gifEntries.pfnGetGlobalColorIndexData(m_hGif, rgb, bytes);
}

GifRawFrame* CGifHandle::GetNextRawFrame()
{
    if (!m_hGif || !LoadGifTgaLibrary())
        return nullptr;
    return s_gifEntries.pfnGetNextRawFrameData(m_hGif);
}

int CGifHandle::GetNextImage(int* left, int* top, int* width, int* height, HBITMAP* bitmap, int* transparent,
    int* transparentIndex, HGDIOBJ* extra, int* disposal, int* delay)
{
    if (!m_hGif || !LoadGifTgaLibrary())
        return 0;
    return s_gifEntries.pfnGetNextImage(
        m_hGif, left, top, width, height, bitmap, transparent, transparentIndex, extra, disposal, delay);
}

// Clearing m_hGif makes a second call do nothing, so an explicit Close followed by the destructor
// releases the handle once.
void CGifHandle::Close()
{
    if (m_hGif && LoadGifTgaLibrary())
        s_gifEntries.pfnCloseGifHandle(m_hGif);
    m_hGif = nullptr;
}
