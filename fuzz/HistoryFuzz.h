// The entry point that the "History" fuzzer drives, shared by the libFuzzer target and the smoke
// run in the unit tests: the bytes as the profile's recent-phrase text, read as the phrase picker
// reads it at creation and written back as it saves it.
#pragma once

#include "windows/ThemeSoundWnd.h"

#include <cstdint>
#include <string>
#include <vector>

namespace history_fuzz {

inline void Run(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<int> ids = CThemeSoundWnd::ParseHistory(text.c_str());
    const std::string saved = CThemeSoundWnd::FormatHistory(ids);
    // What is saved reads back as itself.
    if (CThemeSoundWnd::FormatHistory(CThemeSoundWnd::ParseHistory(saved.c_str())) != saved)
        __builtin_trap();
}

inline std::vector<std::string> Seeds()
{
    return { "10003,10003,99999,x1,,10005,10004,0,10006,", "10001,", "", ",,,,", "-5,+7, 10002 ,2147483648,",
        std::string(2000, '9') + "," };
}

} // namespace history_fuzz
