// Resource packages laid out byte by byte, as the reader's file layout gives them: the tests'
// packages and the fuzzer's seeds.
#pragma once

#include "odctrl/ODPackFile.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

namespace od_pack {

struct PackEntry {
    PackEntry(std::string n = {}, std::string d = {})
        : name(std::move(n))
        , data(std::move(d))
    {
    }
    std::string name;
    std::string data;
    BYTE flag = 0;
    bool compressed = false; // the data is compressed by the builder
    bool markCompressed = false; // the flag is set over the data as given
    std::string extra;
    // Overrides of the sizes written in the entry's header (the data written stays as given).
    int dataSize = -1;
    bool setDataSize = false;
    int extraSize = 0;
    bool setExtraSize = false;
    // The whole 263-byte name field, for names without a NUL.
    std::string rawName;
};

// The u32 unpacked size, then the zlib stream.
inline std::string PackCompressed(const std::string& data)
{
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::string out(4 + n, '\0');
    compress(reinterpret_cast<Bytef*>(&out[4]), &n, reinterpret_cast<const Bytef*>(data.data()),
        static_cast<uLong>(data.size()));
    out.resize(4 + n);
    const DWORD size = static_cast<DWORD>(data.size());
    std::memcpy(&out[0], &size, 4);
    return out;
}

inline std::string PackHeader(int version = 0x101, bool reserved = true, const char* magic = "ZKS")
{
    std::string out(136, '\0');
    std::memcpy(&out[0], magic, std::strlen(magic));
    std::memcpy(&out[4], "skin", 4);
    std::memcpy(&out[132], &version, 4);
    if (version == 0x101) {
        const double date = 45000.5;
        out.append(reinterpret_cast<const char*>(&date), 8);
    }
    if (reserved)
        out.push_back('\0');
    return out;
}

inline std::string PackEntryBytes(const PackEntry& e)
{
    const std::string data = e.compressed ? PackCompressed(e.data) : e.data;
    ODPackEntryHeader h {};
    h.byFlag = e.flag;
    if (!e.rawName.empty())
        std::memcpy(h.szName, e.rawName.data(), std::min(e.rawName.size(), sizeof h.szName));
    else
        std::memcpy(h.szName, e.name.data(), std::min(e.name.size(), sizeof h.szName - 1));
    h.nDataSize = e.setDataSize ? e.dataSize : static_cast<int>(data.size());
    h.bCompressed = e.compressed || e.markCompressed;
    h.nExtraSize = e.setExtraSize ? e.extraSize : static_cast<int>(e.extra.size());
    std::string out(kODPackEntryHeader, '\0');
    EncodePackEntryHeader(h, reinterpret_cast<BYTE*>(&out[0]));
    return out + data + e.extra;
}

inline std::string Pack(const std::vector<PackEntry>& entries, int version = 0x101)
{
    std::string out = PackHeader(version);
    for (const PackEntry& e : entries)
        out += PackEntryBytes(e);
    return out;
}

} // namespace od_pack
