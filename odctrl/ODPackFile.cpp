/*
 * Reads a container file of named entries behind a fixed header and can write that header. Open
 * finds or creates the file, ReadHeader checks magic and version, and Scan walks the entries once
 * to list their names and positions. Find searches that list, seeks to the stored position and
 * reads the entry, so entry data stays on disk until it is asked for. The methods share one
 * descriptor and its file position: a negative offset in ReadBlock or WriteBlock carries on where
 * the previous call stopped.
 */
#include "odctrl/ODPackFile.h"

#include "host/base/strings.h"
#include "host/base/time.h"
#include "host/sys/crt.h"
#include "platform/CompressLib.h"
#include "platform/LogFile.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The literal offsets below follow from these sums: the version sits at 4 + 128 = 132, and an
// entry's three numbers start at 1 + 263 = 264. A changed field size must be carried over to them.
static_assert(kODPackHeaderSize == 4 + 128 + 4);
static_assert(kODPackEntryHeader == 1 + kODPackNameField + 4 + 4 + 4);

const char kMagic[4] = { 'Z', 'K', 'S', '\0' };
const char kDefaultName[] = "未命名";

inline int LoadInt(const BYTE* p)
{
    return static_cast<int>(static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16
        | static_cast<DWORD>(p[3]) << 24);
}
inline void StoreInt(BYTE* p, int value)
{
    const DWORD v = static_cast<DWORD>(value);
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long DaysFromCivil(int y, unsigned m, unsigned d)
{
    // January and February count as the last months of the previous year, which puts the leap day
    // at the year's end. 1 January 1970 becomes year 1969, era 4, yoe 369, doy 306 and doe 135080,
    // and 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

} // namespace

void EncodePackEntryHeader(const ODPackEntryHeader& header, BYTE* out)
{
    out[0] = header.byFlag;
    std::memcpy(out + 1, header.szName, kODPackNameField);
    StoreInt(out + 264, header.nDataSize);
    StoreInt(out + 268, header.bCompressed);
    StoreInt(out + 272, header.nExtraSize);
}

// Nothing is checked here: the name may lack its NUL and the sizes may be negative, so Scan tests
// both after decoding.
void DecodePackEntryHeader(const BYTE* in, ODPackEntryHeader* header)
{
    header->byFlag = in[0];
    std::memcpy(header->szName, in + 1, kODPackNameField);
    header->nDataSize = LoadInt(in + 264);
    header->bCompressed = LoadInt(in + 268);
    header->nExtraSize = LoadInt(in + 272);
}

CODPackFile::CODPackFile()
    : m_byReserved(0)
    , m_nFile(-1)
    , m_szPath {}
    , m_aHeader {}
    , m_dDate(0)
    , m_bReadOnly(1)
{
    Reset();
}

CODPackFile::~CODPackFile() { Reset(); }

int CODPackFile::GetVersion() const { return LoadInt(m_aHeader + 132); }

// Version 1 has just the reserved byte after the 136-byte header, hence 137; version 0x101 puts an
// 8-byte date before that byte, hence 145.
int CODPackFile::EntriesStart() const { return GetVersion() == kODPackVersion1 ? 137 : 145; }

void CODPackFile::StampDate()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    // Whole days count from 30 December 1899 and the time is the fraction: noon on 1 January 1970
    // gives 25569.5.
    const long long days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) - DaysFromCivil(1899, 12, 30);
    const double seconds = t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0;
    m_dDate = static_cast<double>(days) + seconds / 86400.0;
}

// Closes the file and restores a default header. The constructor can call it because m_nFile
// already holds -1 by then, so no descriptor is closed.
void CODPackFile::Reset()
{
    m_bReadOnly = 1;
    m_szPath[0] = '\0';
    std::memset(m_aHeader, 0, sizeof m_aHeader);
    m_dDate = 0;
    std::memcpy(m_aHeader, kMagic, sizeof kMagic);
    std::memcpy(m_aHeader + 4, kDefaultName, sizeof kDefaultName);
    StoreInt(m_aHeader + 132, kODPackVersion101);
    if (m_nFile >= 0)
        _close(m_nFile);
    m_nFile = -1;
    m_vEntries.clear();
}

// The longest path accepted has 255 characters, since 256 + 4 reaches MAX_PATH. A package that was
// open before is closed even when the new path is refused.
int CODPackFile::Open(const char* path, int bWritable)
{
    Reset();
    if (!path)
        return 0;
    // the path field and the ".bak" name both hold 259 characters
    if (std::strlen(path) + 4 >= MAX_PATH) {
        theLog.Printf(
            "【CODPackFile::Open】the path of %d characters is too long", static_cast<int>(std::strlen(path)));
        return 0;
    }
    lstrcpyn(m_szPath, path, MAX_PATH);
    int fd;
    if (bWritable) {
        fd = _open(path, _O_BINARY | _O_RDWR);
        m_bReadOnly = 0;
    } else {
        fd = _open(path, _O_BINARY | _O_RDONLY);
        m_bReadOnly = 1;
    }
    if (fd < 0) {
        char bak[MAX_PATH];
        _snprintf(bak, sizeof bak, "%s.bak", path);
        const int old = _open(bak, _O_BINARY | _O_RDONLY);
        if (old >= 0) {
            _close(old);
            if (WinRename(bak, path) == 0) {
                std::string again(path);
                return Open(again.c_str(), 1);
            }
            theLog.Printf("【CODPackFile::Open】%s could not be restored from its copy", path);
        }
        // _O_CREAT without truncation keeps the content of a file that does exist; a new file has
        // length 0, which ReadHeader takes as the sign to write a header.
        fd = _open(path, _O_BINARY | _O_RDWR | _O_CREAT, _S_IREAD | _S_IWRITE);
        if (fd < 0)
            theLog.Printf("【CODPackFile::Open】%s could not be created", path);
    }
    return ReadHeader(fd);
}

int CODPackFile::ReadHeader(int fd)
{
    if (fd < 0)
        return 0;
    // From here on the object owns fd, and Reset closes it.
    m_nFile = fd;
    if (_filelength(fd) == 0) {
        StampDate();
        return WriteHeader(-1);
    }
    BYTE header[kODPackHeaderSize];
    if (_lseek(fd, 0, SEEK_SET) != 0 || _read(fd, header, sizeof header) != static_cast<int>(sizeof header)
        || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        theLog.Printf("【CODPackFile::ReadHeader】%s is not a package", m_szPath);
        Reset();
        return 0;
    }
    std::memcpy(m_aHeader, header, sizeof header);
    const int version = GetVersion();
    if (version == kODPackVersion1) {
        // Version 1 stores no date, so the current time stands in. The package is held read-only
        // because the 144 bytes of WriteHeader would run over its entries, which begin at 137.
        StampDate();
        m_bReadOnly = 1;
    } else if (version == kODPackVersion101) {
        BYTE date[8];
        if (_read(fd, date, sizeof date) != static_cast<int>(sizeof date))
            return 0;
        std::memcpy(&m_dDate, date, sizeof date);
    } else {
        theLog.Printf("【CODPackFile::ReadHeader】%s has version %d", m_szPath, version);
        Reset();
        return 0;
    }
    // A file that ends right after the date has no entries and still counts as opened.
    if (_read(fd, &m_byReserved, 1) != 1)
        return 1;
    return Scan();
}

int CODPackFile::Scan()
{
    const long length = _filelength(m_nFile);
    long pos = EntriesStart();
    if (length < 0 || _lseek(m_nFile, pos, SEEK_SET) != pos)
        return 0;
    BYTE raw[kODPackEntryHeader];
    while (_read(m_nFile, raw, sizeof raw) == static_cast<int>(sizeof raw)) {
        ODPackEntryHeader h;
        DecodePackEntryHeader(raw, &h);
        const long long extra = h.nExtraSize > 0 ? h.nExtraSize : 0;
        // The sum is made in long long, since a size near the int limit could overflow a 32-bit
        // long and pass the test. An entry at 145 with 100 data bytes and no extra ends at 145 +
        // 276 + 100 = 521.
        if (h.nDataSize <= 0 || pos + static_cast<long long>(kODPackEntryHeader) + h.nDataSize + extra > length)
            break;
        Entry e;
        const void* nul = std::memchr(h.szName, 0, sizeof h.szName);
        const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - h.szName) : sizeof h.szName;
        e.strName.assign(h.szName, n);
        e.bFindable = nul && n < MAX_PATH;
        e.nPos = pos;
        e.byFlag = h.byFlag;
        try {
            m_vEntries.push_back(std::move(e));
        } catch (const std::bad_alloc&) {
            theLog.Printf("【CODPackFile::Scan】no memory for the entry list");
            return 0;
        }
        const long next = pos + kODPackEntryHeader + h.nDataSize + static_cast<long>(extra);
        if (_lseek(m_nFile, next, SEEK_SET) != next)
            return 0;
        pos = next;
    }
    // pos is now the end of the last whole entry. A writable package is cut there so that it ends
    // on an entry boundary.
    if (!m_bReadOnly && pos < length && _chsize(m_nFile, pos) != 0)
        theLog.Printf("【CODPackFile::Scan】the damaged tail of %s could not be cut", m_szPath);
    return 1;
}

int CODPackFile::Find(const char* name, void** data, int* size, void** extra, int* extraSize)
{
    if (!name || !data || !size || m_nFile < 0)
        return 0;
    const Entry* found = nullptr;
    for (const Entry& e : m_vEntries)
        if (e.byFlag == 0 && e.bFindable && _stricmp(e.strName.c_str(), name) == 0) {
            found = &e;
            break;
        }
    if (!found)
        return 0;
    BYTE raw[kODPackEntryHeader];
    if (_lseek(m_nFile, found->nPos, SEEK_SET) != found->nPos
        || _read(m_nFile, raw, sizeof raw) != static_cast<int>(sizeof raw))
        return 0;
    ODPackEntryHeader h;
    DecodePackEntryHeader(raw, &h);
    // the file may have changed since it was listed: sizes are checked again before allocating
    const long long want = h.nExtraSize > 0 ? h.nExtraSize : 0;
    if (h.nDataSize <= 0
        || found->nPos + static_cast<long long>(kODPackEntryHeader) + h.nDataSize + want > _filelength(m_nFile)) {
        theLog.Printf("【CODPackFile::Find】entry %s runs past the end of %s", name, m_szPath);
        return 0;
    }
    // Offset -1 goes on from the header just read, where the data begins. The extra block follows
    // the data, so it must be read second.
    BYTE* bytes = ReadBlock(m_nFile, h.nDataSize, -1);
    if (!bytes)
        return 0;
    int length = h.nDataSize;
    if (h.bCompressed) {
        BYTE* unpacked = UnpackSizedBuffer(bytes, &length);
        delete[] bytes;
        if (!unpacked) {
            theLog.Printf("【CODPackFile::Find】entry %s does not unpack", name);
            return 0;
        }
        bytes = unpacked;
    }
    if (extra && extraSize) {
        if (h.nExtraSize > 0) {
            *extra = ReadBlock(m_nFile, h.nExtraSize, -1);
            *extraSize = h.nExtraSize;
        } else {
            *extra = nullptr;
            *extraSize = 0;
        }
    }
    *data = bytes;
    *size = length;
    return 1;
}

int CODPackFile::WriteHeader(int fd)
{
    if (fd < 0) {
        if (m_bReadOnly)
            return 0;
        fd = m_nFile;
    }
    BYTE block[kODPackHeaderBlock];
    std::memcpy(block, m_aHeader, kODPackHeaderSize);
    std::memcpy(block + kODPackHeaderSize, &m_dDate, sizeof m_dDate);
    // Header and date go out as one block of 136 + 8 bytes at offset 0, so the reserved byte at
    // 144 and the entries behind it stay untouched.
    return WriteBlock(fd, block, sizeof block, 0);
}

BYTE* CODPackFile::ReadBlock(int fd, int size, long offset)
{
    if (fd < 0 || size < 0)
        return nullptr;
    if (size == 0) {
        const long length = _filelength(fd);
        if (length <= 0)
            return nullptr;
        size = static_cast<int>(length);
        offset = 0;
    }
    if (offset >= 0 && _lseek(fd, offset, SEEK_SET) != offset)
        return nullptr;
    BYTE* block = new (std::nothrow) BYTE[static_cast<size_t>(size)];
    if (!block) {
        theLog.Printf("【CODPackFile::ReadBlock】no memory for %d bytes", size);
        return nullptr;
    }
    // A short read counts as failure, so a caller never receives a partly filled block.
    if (_read(fd, block, static_cast<unsigned>(size)) != size) {
        delete[] block;
        return nullptr;
    }
    return block;
}

int CODPackFile::WriteBlock(int fd, const void* data, int length, long offset)
{
    if (fd < 0 || !data || length < 0)
        return 0;
    if (offset >= 0 && _lseek(fd, offset, SEEK_SET) != offset)
        return 0;
    return _write(fd, data, static_cast<unsigned>(length)) == length;
}
