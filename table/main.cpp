// The table client's start-up, in the order the application object runs it; the steps that
// need windows, sockets and the login follow as they arrive.
#include "host/base/codepage.h"
#include "host/sys/cmdline.h"
#include "host/sys/module.h"
#include "platform/LaunchParams.h"
#include "platform/LogFile.h"
#include "platform/ResourceCheck.h"
#include "platform/SkinPaths.h"

#include <cstdio>
#include <string>

namespace {

// Until message boxes exist, a start-up failure goes to standard error.
void ShowError(const char* gbk)
{
    std::string utf8;
    host::GbkToUtf8(gbk, utf8);
    std::fprintf(stderr, "%s\n", utf8.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    host::SetCommandLine(argc, argv);
    if (!SetSkinPaths("TAVK", FALSE)) {
        theLog.Printf("【CMahJongApp::InitInstance】SetSkinPaths failed");
        ShowError("SetSkinPaths failed");
        return 1;
    }
    // Its failures show their own text.
    if (!CheckResourceDll("TAVK"))
        return 1;
    if (__argc < 2 || !ParseLaunchParams()) {
        char text[512] = "";
        LoadString(AfxGetResourceHandle(), 5, text, sizeof(text));
        theLog.Printf("【CMahJongApp::ParseCommandLine】%s", text);
        ShowError(text);
        return 1;
    }
    return 0;
}
