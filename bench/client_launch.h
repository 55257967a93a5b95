// The client as the hall launches it for seat 1 against the table server on a port, inside a
// benchmark program: in its folder, with its version image and its command line.
#pragma once

#include "host/sys/cmdline.h"
#include "host/sys/module.h"
#include "host/sys/path.h"

#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

// False when the program's folder or the version image is missing.
inline bool LaunchAs(const std::string& port)
{
    const std::string image = [] {
        std::ifstream in(host::ProgramFolder() + "/../resources/TAVK.verimage", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    if (chdir(host::ProgramFolder().c_str()) != 0 || !host::SetProgramVersionImage(image.data(), image.size()))
        return false;
    static std::vector<std::string> s_args;
    s_args = { "tavk", "1", "player", "Player", "-", "0", "-", "127.0.0.1", port, "-", "127.0.0.1", "0", "-", "0" };
    static std::vector<char*> s_argv;
    s_argv.clear();
    for (std::string& a : s_args)
        s_argv.push_back(a.data());
    s_argv.push_back(nullptr);
    host::SetCommandLine(static_cast<int>(s_args.size()), s_argv.data());
    return true;
}

} // namespace bench
