// Sound fixtures made in code: RIFF WAVE images, a resource-only PE image holding WAVE
// resources, and a few frames of silent MP3.
#pragma once

#include "host/base/types.h"
#include "host/user/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace testing_media {

typedef std::vector<BYTE> Bytes;

inline void Put16(Bytes& b, size_t at, DWORD v)
{
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
}
inline void Put32(Bytes& b, size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<BYTE>(v >> (8 * i));
}
inline void Append32(Bytes& b, DWORD v)
{
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

struct Chunk {
    std::string id;
    Bytes body;
    long sizeOverride = -1; // a size field that does not match the body
    bool pad = true; // odd bodies get their pad byte
};

// "RIFF" size "WAVE" and the chunks; riffSizeDelta corrupts the form's size.
inline Bytes Riff(const std::vector<Chunk>& chunks, long riffSizeDelta = 0)
{
    Bytes b = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E' };
    for (const Chunk& c : chunks) {
        b.insert(b.end(), c.id.begin(), c.id.end());
        Append32(b, c.sizeOverride >= 0 ? static_cast<DWORD>(c.sizeOverride) : static_cast<DWORD>(c.body.size()));
        b.insert(b.end(), c.body.begin(), c.body.end());
        if ((c.body.size() & 1) && c.pad)
            b.push_back(0);
    }
    Put32(b, 4, static_cast<DWORD>(static_cast<long>(b.size()) - 8 + riffSizeDelta));
    return b;
}

// A "fmt " body of fmtSize bytes (16 or more).
inline Bytes Fmt(WORD tag, WORD channels, WORD bits, DWORD rate, size_t fmtSize = 16)
{
    Bytes f(fmtSize, 0);
    const WORD block = static_cast<WORD>(channels * bits / 8);
    Put16(f, 0, tag);
    Put16(f, 2, channels);
    Put32(f, 4, rate);
    Put32(f, 8, rate * block);
    Put16(f, 12, block);
    Put16(f, 14, bits);
    if (fmtSize >= 18)
        Put16(f, 16, static_cast<DWORD>(fmtSize - 18));
    return f;
}

// A square wave of ms milliseconds, 16-bit mono at 8000 Hz unless said otherwise.
inline Bytes Pcm(DWORD ms, WORD channels = 1, WORD bits = 16, DWORD rate = 8000)
{
    const size_t frames = static_cast<size_t>(rate) * ms / 1000;
    const size_t frameBytes = static_cast<size_t>(channels) * bits / 8;
    Bytes d(frames * frameBytes);
    for (size_t i = 0; i < frames; ++i) {
        const bool high = (i / 20) % 2 == 0;
        for (size_t k = 0; k < frameBytes; k += bits / 8) {
            if (bits == 8)
                d[i * frameBytes + k] = high ? 0xC0 : 0x40;
            else
                Put16(d, i * frameBytes + k, high ? 0x2000 : 0xE000);
        }
    }
    return d;
}

inline Bytes Wave(DWORD ms, WORD channels = 1, WORD bits = 16, DWORD rate = 8000)
{
    return Riff({ { "fmt ", Fmt(1, channels, bits, rate) }, { "data", Pcm(ms, channels, bits, rate) } });
}

inline bool WriteFile(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A resource-only PE32 image whose "WAVE" resources have the given ids and bytes.
inline Bytes ResourceImage(const std::vector<std::pair<WORD, Bytes>>& waves)
{
    const size_t n = waves.size();
    // The resource section: root, name directory, one language directory per name, data
    // entries, the type's name, then the data.
    const size_t namesAt = 24;
    const size_t langsAt = namesAt + 16 + 8 * n;
    const size_t entriesAt = langsAt + 24 * n;
    const size_t nameAt = entriesAt + 16 * n;
    size_t blobAt = (nameAt + 10 + 7) & ~size_t(7);
    Bytes rs(blobAt, 0);
    const DWORD rva = 0x1000;
    Put16(rs, 12, 1);
    Put32(rs, 16, 0x80000000u | static_cast<DWORD>(nameAt));
    Put32(rs, 20, 0x80000000u | static_cast<DWORD>(namesAt));
    Put16(rs, namesAt + 14, static_cast<DWORD>(n));
    for (size_t i = 0; i < n; ++i) {
        Put32(rs, namesAt + 16 + 8 * i, waves[i].first);
        Put32(rs, namesAt + 20 + 8 * i, 0x80000000u | static_cast<DWORD>(langsAt + 24 * i));
        Put16(rs, langsAt + 24 * i + 14, 1);
        Put32(rs, langsAt + 24 * i + 16, 0x0804);
        Put32(rs, langsAt + 24 * i + 20, static_cast<DWORD>(entriesAt + 16 * i));
        Put32(rs, entriesAt + 16 * i, rva + static_cast<DWORD>(rs.size()));
        Put32(rs, entriesAt + 16 * i + 4, static_cast<DWORD>(waves[i].second.size()));
        rs.insert(rs.end(), waves[i].second.begin(), waves[i].second.end());
        rs.resize((rs.size() + 7) & ~size_t(7), 0);
    }
    Put16(rs, nameAt, 4);
    const char16_t name[] = u"WAVE";
    for (int i = 0; i < 4; ++i)
        Put16(rs, nameAt + 2 + 2 * i, name[i]);

    Bytes pe(0x200 + rs.size(), 0);
    pe[0] = 'M';
    pe[1] = 'Z';
    Put32(pe, 0x3C, 0x40);
    std::memcpy(&pe[0x40], "PE\0\0", 4);
    const size_t coff = 0x44;
    Put16(pe, coff, 0x14C);
    Put16(pe, coff + 2, 1);
    Put16(pe, coff + 16, 224);
    Put16(pe, coff + 18, 0x2102);
    const size_t opt = coff + 20;
    Put16(pe, opt, 0x10B);
    Put32(pe, opt + 92, 16);
    Put32(pe, opt + 96 + 16, rva);
    Put32(pe, opt + 96 + 20, static_cast<DWORD>(rs.size()));
    const size_t sec = opt + 224;
    std::memcpy(&pe[sec], ".rsrc", 5);
    Put32(pe, sec + 8, static_cast<DWORD>(rs.size()));
    Put32(pe, sec + 12, rva);
    Put32(pe, sec + 16, static_cast<DWORD>(rs.size()));
    Put32(pe, sec + 20, 0x200);
    Put32(pe, sec + 36, 0x40000040u);
    std::copy(rs.begin(), rs.end(), pe.begin() + 0x200);
    return pe;
}

// Frames of MPEG-1 layer III at 44.1 kHz, 128 kbit/s, mono, whose side information is all
// zero: each decodes as 1152 samples of silence.
inline Bytes SilentMp3(int frames)
{
    Bytes b;
    for (int i = 0; i < frames; ++i) {
        Bytes frame(417, 0);
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x90;
        frame[3] = 0xC0;
        b.insert(b.end(), frame.begin(), frame.end());
    }
    return b;
}

// A hidden top-level window of the calling thread, for the calls that want a live window.
inline HWND HiddenWindow()
{
    static const ATOM s_class = [] {
        WNDCLASS wc {};
        wc.lpfnWndProc = &DefWindowProc;
        wc.lpszClassName = "MediaTestWnd";
        return RegisterClass(&wc);
    }();
    return s_class
        ? CreateWindowEx(0, "MediaTestWnd", "media", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr)
        : nullptr;
}

} // namespace testing_media
