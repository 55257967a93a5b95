// Where the tests find the resource library, the program's version image and the broken
// variants that the build makes: beside the test program and in <build>/resources.
#pragma once

#include <string>
#include <unistd.h>

namespace testing_platform {

inline std::string BinFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/'));
}

inline std::string ResDll() { return BinFolder() + "/TAVK_Res.dll"; }
inline std::string VersionImage() { return BinFolder() + "/../resources/TAVK.verimage"; }
inline std::string Variant(const char* name) { return BinFolder() + "/../resources/check_variants/" + name; }

} // namespace testing_platform
