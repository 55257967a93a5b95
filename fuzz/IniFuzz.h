// The entry point that the INI fuzzer drives, shared by the libFuzzer target and the smoke run
// in the unit tests: the bytes as an INI file (a theme, a sound list, the language file, the
// dialog skin, the fan-order file), read through the private-profile functions and through each
// reader that parses what they return: colours, pairs, rectangles and points, sound lists and the
// fan-order file's lists.
#pragma once

#include "host/base/types.h"
#include "host/sys/path.h"
#include "host/sys/profile.h"
#include "platform/SkinPaths.h"
#include "rules/MahJongJudge.h"
#include "table/SoundEffectManager.h"
#include "table/ThemeManager.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace ini_fuzz {

inline std::string IniPath() { return "/tmp/tavk_fuzz_ini_" + std::to_string(getpid()) + ".ini"; }

inline void Run(const uint8_t* data, size_t size)
{
    const std::string path = IniPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    host::DropProfileCache(path);
    const std::string file = host::ToWindowsPath(path);
    const char* ini = file.c_str();

    static char sections[16384], keys[16384], value[1024];
    GetPrivateProfileSectionNames(sections, sizeof sections, ini);
    GetPrivateProfileString(nullptr, nullptr, "", sections, sizeof sections, ini);
    int read = 0;
    for (const char* s = sections; *s && read < 64; s += std::strlen(s) + 1, ++read) {
        GetPrivateProfileSection(s, keys, sizeof keys, ini);
        GetPrivateProfileString(s, nullptr, "", keys, sizeof keys, ini);
        int n = 0;
        for (const char* k = keys; *k && n < 64; k += std::strlen(k) + 1, ++n) {
            GetPrivateProfileString(s, k, "", value, sizeof value, ini);
            GetPrivateProfileInt(s, k, -1, ini);
            ReadIniColor(s, k, 0x123456, ini);
            int pair[2] = { 0, 0 };
            ReadIniPair(s, k, pair, ini);
            RECT rc {};
            CThemeManager::ReadRect(s, k, &rc, ini);
            POINT pt {};
            CThemeManager::ReadPoint(s, k, &pt, ini);
            char* names[CSoundEffectManager::MAX_NAMES];
            CSoundEffectManager::SplitList(value, names, CSoundEffectManager::MAX_NAMES);
        }
    }
    // A short buffer cuts lists and values at their ends.
    char tiny[3];
    GetPrivateProfileString(nullptr, nullptr, "", tiny, sizeof tiny, ini);
    GetPrivateProfileString(sections, nullptr, "", tiny, sizeof tiny, ini);
    // The same text as the fan-order file.
    CMahJongJudge judge(0);
    judge.LoadFanTree(ini);
    std::remove(path.c_str());
    host::DropProfileCache(path);
}

// A theme's layout, a sound list, the language file, the dialog skin and a fan-order file.
inline std::vector<std::string> Seeds()
{
    return {
        "[lMainWnd]\r\nrcCaption=0,0,1024,24\r\nptTip0=(10,20)\r\nrcAvatar0=1, 2,3 ,4\r\nnRowHeigt=18\r\n"
        "[CartoonConfig]\r\nDiceIntervalTime=60\r\nDiceLoopCount=-3\r\n",
        "[02-110]\nSound=a.wav, b.wav ,,c.wav\nSound0=x.mp3\n[05-014]\nSound=" + std::string(40, 'n') + "\n",
        "[String]\n1001=\xC4\xE3\xBA\xC3 %s\n[P80Port]\n7700=80\n",
        "[ZKDLG]\nbackgrdbmp=dialogBK.bmp\nctrlcolor=246,241,226\ntitlecolor=#255#255#255\ntitlefontsize=12,6\n"
        "[ZKDLG_MsgBox]\nIDOK=\"btn ok.bmp\"\n",
        "[Info]\nVersion=1\n[mode0]\ncolor0=21 59 60 100 42\ncolor1=5  9 x -1 70000 101\n[mode4]\ncolor5=1\n",
        "no section=1\n[\n[a]]\n=v\nk=\n[A]\nK=upper\n",
    };
}

} // namespace ini_fuzz
