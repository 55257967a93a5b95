// The entry points that the skin-store fuzzers drive, shared by the libFuzzer targets and the
// smoke run in the unit tests: the INI store's buffer loader, and the resource package's open
// and lookups on a file.
#pragma once

#include "fuzz/PackBuilder.h"
#include "odctrl/ODIniStore.h"
#include "odctrl/ODPackFile.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace odctrl_fuzz {

// The first byte picks the requested form and whether the text is taken as enciphered.
inline void FuzzIniStore(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const BYTE mode = data[0];
    std::vector<BYTE> v;
    if (mode & 2) {
        const BYTE signature[4] = { 0x01, 0xBE, 0x02, 0xED };
        v.assign(signature, signature + 4);
    }
    v.insert(v.end(), data + 1, data + size);
    CODIniStore store;
    store.LoadBuffer(v.data(), static_cast<int>(v.size()), mode & 1, nullptr);
    char buf[64];
    static const char* const sections[] = { nullptr, "S", "ODEdit", "Resource" };
    for (const char* section : sections)
        for (const char* key : { "k", "ResFile", "A" })
            store.GetString(section, key, "", buf, sizeof buf);
    store.Clear();
}

inline std::string PackPath() { return "/tmp/tavk_fuzz_pack_" + std::to_string(getpid()) + ".zks"; }

// The bytes behind the magic, as a package file: opened read-only and read/write (which may cut
// its tail), every listed entry looked up.
inline void FuzzPackFile(const uint8_t* data, size_t size)
{
    const std::string path = PackPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite("ZKS", 1, 4, f);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CODPackFile pack;
    for (int writable = 0; writable < 2; ++writable) {
        if (!pack.Open(path.c_str(), writable))
            continue;
        const std::vector<CODPackFile::Entry> entries = pack.GetEntries();
        for (const CODPackFile::Entry& e : entries) {
            void* out = nullptr;
            void* extra = nullptr;
            int n = 0, extraSize = 0;
            if (pack.Find(e.strName.c_str(), &out, &n, &extra, &extraSize)) {
                delete[] static_cast<BYTE*>(out);
                delete[] static_cast<BYTE*>(extra);
            }
        }
    }
    pack.Reset();
    std::remove(path.c_str());
}

inline std::vector<std::vector<BYTE>> IniSeeds()
{
    auto bytes = [](char mode, const std::string& text) {
        const std::string s = mode + text;
        return std::vector<BYTE>(s.begin(), s.end());
    };
    return {
        bytes(0, "top=1\n[ ODEdit ] ; c\nA = 1 ; x\n\tB=2=3\n[ODEdit]\nA=4\n[]\n[x\n"),
        bytes(1, "[Resource]\r\nResFile=ODCtrlRes.dll\r\n\r\n[S]\r\nk=v\r\n"),
        bytes(2, std::string(40, 'x')),
        bytes(3, "[S]\nk=" + std::string(300, 'v')),
    };
}

// Without the 4-byte magic, which the entry point puts in front.
inline std::vector<std::vector<BYTE>> PackSeeds()
{
    using od_pack::PackEntry;
    PackEntry packed { "big.bin", std::string(300, 'q') };
    packed.compressed = true;
    PackEntry extra { "ZKTheme.ini", "[S]\nk=v" };
    extra.extra = "EXTRA";
    PackEntry hidden { "h", "hidden" };
    hidden.flag = 1;
    std::vector<std::vector<BYTE>> seeds;
    for (const std::string& p :
        { od_pack::Pack({ extra, packed, hidden }), od_pack::Pack({ extra }, 1), od_pack::PackHeader(0x101, false) })
        seeds.emplace_back(p.begin() + 4, p.end());
    return seeds;
}

} // namespace odctrl_fuzz
