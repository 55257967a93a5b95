// The skin's resource package: one file of named entries (the skin INI, bitmaps, cursors),
// optionally compressed, behind a "ZKS" header; recovered from its ".bak" copy when missing.
#pragma once

#include "host/base/types.h"

#include <string>
#include <vector>

// File layout, little-endian.
constexpr int kODPackHeaderSize = 136; // magic, name, version
constexpr int kODPackHeaderBlock = 144; // with the date of version 0x101
constexpr int kODPackEntryHeader = 276; // flag, name, data size, compressed flag, extra size
constexpr int kODPackNameField = 263;
constexpr int kODPackVersion1 = 1;
constexpr int kODPackVersion101 = 0x101;

struct ODPackEntryHeader {
    BYTE byFlag; // 0 live; any other value hides the entry from lookups
    char szName[kODPackNameField];
    int nDataSize; // 0 or less ends the list
    int bCompressed; // u32 unpacked size, then the packed stream
    int nExtraSize; // 0 or less: none
};
void EncodePackEntryHeader(const ODPackEntryHeader& header, BYTE* out);
void DecodePackEntryHeader(const BYTE* in, ODPackEntryHeader* header);

class CODPackFile {
public:
    CODPackFile();
    virtual ~CODPackFile();
    CODPackFile(const CODPackFile&) = delete;
    CODPackFile& operator=(const CODPackFile&) = delete;

    // bWritable 0 opens read-only; a missing package is restored from "<path>.bak" (then open
    // read/write) or created empty, in either mode.
    int Open(const char* path, int bWritable);
    // The first live entry of that name, without regard to case. The buffers are new[] blocks
    // the caller frees with delete[]; on failure the outputs are untouched.
    int Find(const char* name, void** data, int* size, void** extra, int* extraSize);
    void Reset();
    int ReadHeader(int fd);
    int Scan();
    // fd -1: the package's own file, refused while read-only.
    int WriteHeader(int fd);
    // size 0: the whole file from its start; a negative offset reads at the current position.
    BYTE* ReadBlock(int fd, int size, long offset);
    int WriteBlock(int fd, const void* data, int length, long offset);

    struct Entry {
        std::string strName;
        long nPos; // of the entry's header
        BYTE byFlag;
        bool bFindable; // false for a name without its NUL or of 260 characters or more
    };
    const std::vector<Entry>& GetEntries() const { return m_vEntries; }
    BOOL IsReadOnly() const { return m_bReadOnly; }
    BOOL IsOpen() const { return m_nFile >= 0; }
    int GetVersion() const;
    const char* GetName() const { return reinterpret_cast<const char*>(m_aHeader + 4); }
    double GetDate() const { return m_dDate; }

protected:
    void StampDate();
    int EntriesStart() const;

    BYTE m_byReserved;
    int m_nFile;
    char m_szPath[MAX_PATH];
    BYTE m_aHeader[kODPackHeaderSize];
    double m_dDate; // days since 30 December 1899, local time
    std::vector<Entry> m_vEntries;
    int m_bReadOnly;
};
