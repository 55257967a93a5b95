// The launch arguments and the hall's shared block, as the launch fuzzer feeds them: the first
// byte picks the form, 0 for a command line whose arguments are the rest split at NUL bytes,
// else the shared block, the rest cut or padded to the record's size.
#pragma once

#include "host/base/handle.h"
#include "host/sys/shm.h"
#include "platform/LaunchParams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace launch_fuzz {

inline void Run(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    if (data[0] == 0) {
        std::vector<std::string> args { "tavk" };
        std::string arg;
        for (size_t i = 1; i < size && args.size() < 17; ++i) {
            if (data[i] == 0) {
                args.push_back(arg);
                arg.clear();
            } else {
                arg += static_cast<char>(data[i]);
            }
        }
        args.push_back(arg);
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        ParseLaunchParams(static_cast<int>(argv.size()), argv.data());
        return;
    }
    static const std::string s_name = "tavk.fuzz.launch." + std::to_string(getpid());
    static HANDLE s_map = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
        static_cast<DWORD>(LaunchParamsLayout::kSize), s_name.c_str());
    if (!s_map)
        return;
    BYTE* view = static_cast<BYTE*>(MapViewOfFile(s_map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!view)
        return;
    std::memset(view, 0, LaunchParamsLayout::kSize);
    std::memcpy(view, data + 1, std::min(size - 1, LaunchParamsLayout::kSize));
    UnmapViewOfFile(view);
    const char* argv[] = { "tavk", s_name.c_str() };
    ParseLaunchParams(2, argv);
}

// Command lines of both counts and a few shared blocks.
inline std::vector<std::string> Seeds()
{
    std::vector<std::string> out;
    auto line = [](std::vector<std::string> args) {
        std::string s(1, '\0');
        for (size_t i = 0; i < args.size(); ++i)
            s += (i ? std::string(1, '\0') : std::string()) + args[i];
        return s;
    };
    out.push_back(line({ "1", "player", "nick", "-", "0", "-", "127.0.0.1", "7700", "-", "127.0.0.1", "0", "-", "0" }));
    out.push_back(
        line({ "6", "ann", "nick", "f1", "7", "f2", "10.0.0.1", "8000", "r", "chat", "9000", "c3", "-5", "3" }));
    out.push_back(line({ "4294967296", "x", "y", "-", "70000", "-", "h", "65536", "-", "h", "1", "-", "3x" }));
    for (int seat : { 1, 8, 0x7FFFFFFF }) {
        LaunchParams lp;
        lp.nSeat = seat;
        std::strcpy(lp.szUserName, "ann");
        std::strcpy(lp.szServerHost, "127.0.0.1");
        lp.wServerPort = 7700;
        BYTE bytes[LaunchParamsLayout::kSize];
        EncodeLaunchParams(lp, bytes);
        out.push_back(std::string(1, '\1') + std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    }
    return out;
}

} // namespace launch_fuzz
