/*
 * Builds the process-wide __argc and __argv from main's arguments. SetCommandLine fills the texts,
 * then the pointer array into them, and last registers the program's file names.
 */
#include "host/sys/cmdline.h"

#include "host/base/codepage.h"
#include "host/sys/module.h"
#include "host/sys/path.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

char* s_aEmpty[] = { nullptr };

struct Args {
    std::vector<std::string> vText;
    std::vector<char*> vPtrs;
};

Args& TheArgs()
{
    // Allocated and never freed, so __argv still points at live memory while static objects are
    // destroyed at exit.
    static Args* a = new Args;
    return *a;
}

} // namespace

int __argc = 0;
char** __argv = s_aEmpty;

namespace host {

void SetCommandLine(int argc, char** argv)
{
    Args& a = TheArgs();
    a.vText.clear();
    for (int i = 0; i < argc && argv && argv[i]; ++i) {
        std::string gbk;
        if (i == 0)
            gbk = ModuleFileName();
        else
            Utf8ToGbk(argv[i], gbk);
        a.vText.push_back(gbk);
    }
    a.vPtrs.clear();
    // The pointers are gathered only after the last push_back: a growing vText moves its strings,
    // and pointers taken earlier would dangle.
    for (std::string& s : a.vText)
        a.vPtrs.push_back(s.data());
    a.vPtrs.push_back(nullptr);
    __argc = static_cast<int>(a.vText.size());
    __argv = a.vPtrs.data();

    ClearProgramFileNames();
    if (!a.vText.empty()) {
        const std::string& self = a.vText[0];
        AddProgramFileName(self.c_str());
        if (self.size() > 4 && strcasecmp(self.c_str() + self.size() - 4, ".exe") == 0)
            AddProgramFileName(self.substr(0, self.size() - 4).c_str());
        else
            AddProgramFileName((self + ".exe").c_str());
    }
}

} // namespace host
