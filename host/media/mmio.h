// RIFF reading through the multimedia file calls the client makes: open, descend, read,
// ascend, close. The file is read whole at open; every chunk is checked against its parent.
#pragma once

#include "host/base/types.h"

typedef DWORD FOURCC;
struct HMMIO__;
typedef HMMIO__* HMMIO;
typedef char* HPSTR;
typedef UINT MMRESULT;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d)
{
    return static_cast<FOURCC>(static_cast<BYTE>(a)) | static_cast<FOURCC>(static_cast<BYTE>(b)) << 8
        | static_cast<FOURCC>(static_cast<BYTE>(c)) << 16 | static_cast<FOURCC>(static_cast<BYTE>(d)) << 24;
}

typedef struct _MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
} MMCKINFO, *LPMMCKINFO;
typedef const MMCKINFO* LPCMMCKINFO;

// Opening: only reading is offered; MMIO_ALLOCBUF is accepted and changes nothing.
#define MMIO_READ 0x00000000
#define MMIO_ALLOCBUF 0x00010000
#define MMIO_FINDCHUNK 0x0010
#define MMIO_FINDRIFF 0x0020
#define MMIO_FINDLIST 0x0040

#define MMSYSERR_NOERROR 0
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_INVALPARAM 11
#define MMIOERR_CHUNKNOTFOUND 265
#define MMIOERR_CANNOTSEEK 264

struct _MMIOINFO;
typedef _MMIOINFO* LPMMIOINFO;

// Null when the file is missing, unreadable or larger than the reader takes.
HMMIO mmioOpen(LPSTR pszFileName, LPMMIOINFO pmmioinfo, DWORD fdwOpen);
MMRESULT mmioClose(HMMIO hmmio, UINT fuClose);
// Bytes read (fewer at the end of the file), -1 for a bad handle or count.
LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch);
// Finds the next chunk (of that id, or a RIFF or LIST of that form type with the flags) inside
// the parent (null: the whole file), starting at the current position; the position is left at
// the chunk's data. A chunk whose size runs past the parent is taken as not found.
MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO pmmcki, LPCMMCKINFO pmmckiParent, UINT fuDescend);
// Moves past the chunk's end and its pad byte.
MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO pmmcki, UINT fuAscend);
