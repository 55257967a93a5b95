/*
 * Serves RIFF files from memory: opening copies the whole file into an object behind a handle, and
 * later calls just move a position over those bytes. A descend scans chunk headers from that
 * position, fills the caller's MMCKINFO and leaves the position at the chunk's contents, where a
 * read goes on. An ascend uses the same MMCKINFO to step past the chunk. So a caller descends into
 * the form first, passes its MMCKINFO as the parent for the inner chunks, and ascends from one
 * before it looks for the next.
 */
#include "host/media/mmio.h"

#include "host/base/error.h"
#include "host/base/handle.h"
#include "host/sys/file.h"
#include "host/sys/path.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Sounds are small; anything larger is not one of ours.
constexpr long kMaxFileBytes = 256L << 20;

#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')

class MmioFile : public host::HandleObject {
public:
    std::vector<BYTE> vBytes;
    // May stand past the end of vBytes, because mmioAscend sets it from the caller's MMCKINFO;
    // mmioRead and mmioDescend compare it with the size before they use it.
    size_t nPos = 0;

    // Little-endian whatever the host: bytes 24 08 00 00 give 0x24 + 0x08 * 256 = 2084. On false,
    // v keeps its value.
    bool Read32(size_t at, DWORD& v) const
    {
        // Subtracting after the first test avoids at + 4, which could wrap.
        if (at > vBytes.size() || vBytes.size() - at < 4)
            return false;
        const BYTE* p = vBytes.data() + at;
        v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
        return true;
    }
};

std::shared_ptr<MmioFile> Lookup(HMMIO h) { return host::LookupHandleAs<MmioFile>(h, host::HandleKind::Other); }

} // namespace

HMMIO mmioOpen(LPSTR pszFileName, LPMMIOINFO pmmioinfo, DWORD fdwOpen)
{
    (void)pmmioinfo;
    std::string path;
    // The low two bits are the access mode and MMIO_READ is zero, so both must be clear;
    // MMIO_ALLOCBUF lies above them and passes.
    if (!pszFileName || (fdwOpen & 0x3) != MMIO_READ || !host::ToLinuxPath(pszFileName, path))
        return nullptr;
    FILE* f = host::OpenDataStream(path, "rb", "mmioOpen");
    if (!f)
        return nullptr;
    auto file = std::make_shared<MmioFile>();
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    // The size is limited before the buffer is made from it.
    ok = ok && size >= 0 && size <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        file->vBytes.resize(static_cast<size_t>(size));
        // An empty file opens successfully; reads then return 0 and descends find nothing.
        ok = size == 0 || std::fread(file->vBytes.data(), 1, file->vBytes.size(), f) == file->vBytes.size();
    }
    std::fclose(f);
    if (!ok)
        return nullptr;
    return static_cast<HMMIO>(host::IssueHandle(host::HandleKind::Other, file));
}

MMRESULT mmioClose(HMMIO hmmio, UINT fuClose)
{
    (void)fuClose;
    if (!Lookup(hmmio))
        return MMSYSERR_INVALHANDLE;
    host::ReleaseHandle(hmmio, host::HandleKind::Other);
    return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch)
{
    auto file = Lookup(hmmio);
    // A null buffer is accepted with a count of zero, which is why the copy below is skipped when
    // n is 0.
    if (!file || cch < 0 || (!pch && cch > 0))
        return -1;
    const size_t avail = file->nPos < file->vBytes.size() ? file->vBytes.size() - file->nPos : 0;
    const size_t n = std::min(avail, static_cast<size_t>(cch));
    if (n)
        std::memcpy(pch, file->vBytes.data() + file->nPos, n);
    file->nPos += n;
    return static_cast<LONG>(n);
}

MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO pmmcki, LPCMMCKINFO pmmckiParent, UINT fuDescend)
{
    auto file = Lookup(hmmio);
    if (!file)
        return MMSYSERR_INVALHANDLE;
    if (!pmmcki)
        return MMSYSERR_INVALPARAM;
    size_t end = file->vBytes.size();
    if (pmmckiParent) {
        end = std::min(end, static_cast<size_t>(pmmckiParent->dwDataOffset) + pmmckiParent->cksize);
        // Brings a position before the parent's data to its first child: a RIFF at 0 has its data
        // at 8, and the search starts at 12, past the form type. A later position is kept, so
        // repeated descends carry on through the parent.
        if (file->nPos < pmmckiParent->dwDataOffset)
            file->nPos = pmmckiParent->dwDataOffset
                + (pmmckiParent->ckid == FOURCC_RIFF || pmmckiParent->ckid == FOURCC_LIST ? 4 : 0);
    }
    const FOURCC wantId = pmmcki->ckid;
    const FOURCC wantType = pmmcki->fccType;
    size_t pos = file->nPos;
    // The first test keeps the unsigned subtraction from wrapping when an ascend has left the
    // position past the end.
    while (pos <= end && end - pos >= 8) {
        DWORD id = 0, size = 0;
        // Neither read can fail: end is within the file and eight bytes remain before it.
        file->Read32(pos, id);
        file->Read32(pos + 4, size);
        const size_t dataAt = pos + 8;
        if (size > end - dataAt)
            return MMIOERR_CHUNKNOTFOUND;
        // A form too short for its type is passed over as a plain chunk.
        const bool isForm = (id == FOURCC_RIFF || id == FOURCC_LIST) && size >= 4;
        DWORD type = 0;
        if (isForm)
            file->Read32(dataAt, type);
        bool match = true;
        // With none of the three flags set, the first chunk met is taken.
        if (fuDescend & MMIO_FINDRIFF)
            match = isForm && id == FOURCC_RIFF && type == wantType;
        else if (fuDescend & MMIO_FINDLIST)
            match = isForm && id == FOURCC_LIST && type == wantType;
        else if (fuDescend & MMIO_FINDCHUNK)
            match = id == wantId;
        if (match) {
            pmmcki->ckid = id;
            pmmcki->cksize = size;
            pmmcki->fccType = isForm ? type : 0;
            pmmcki->dwDataOffset = static_cast<DWORD>(dataAt);
            pmmcki->dwFlags = 0;
            file->nPos = dataAt + (isForm ? 4 : 0);
            return MMSYSERR_NOERROR;
        }
        // Chunks start at even distances: data at 20 with size 5 puts the next header at 26.
        pos = dataAt + size + (size & 1);
    }
    // The caller's MMCKINFO is unchanged when nothing is found.
    return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO pmmcki, UINT fuAscend)
{
    (void)fuAscend;
    auto file = Lookup(hmmio);
    if (!file)
        return MMSYSERR_INVALHANDLE;
    if (!pmmcki)
        return MMSYSERR_INVALPARAM;
    // Worked out from the MMCKINFO and not from the position, so it does not matter how much of
    // the chunk was read.
    const size_t end = static_cast<size_t>(pmmcki->dwDataOffset) + pmmcki->cksize;
    file->nPos = end + (pmmcki->cksize & 1);
    return MMSYSERR_NOERROR;
}
