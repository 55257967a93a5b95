// The table client's start-up, in the order the application object runs it; the steps that
// need windows, sockets and the login follow as they arrive.
#include "host/sys/cmdline.h"
#include "host/sys/module.h"
#include "host/user/msgbox.h"
#include "platform/LaunchParams.h"
#include "platform/LogFile.h"
#include "platform/MessageBox.h"
#include "platform/ResourceCheck.h"
#include "platform/SkinPaths.h"
#include "skin/DlgMsgBox.h"
#include "skin/SocketWindows.h"

int main(int argc, char** argv)
{
    host::SetCommandLine(argc, argv);
    if (!SetSkinPaths("TAVK", FALSE)) {
        theLog.Printf("【CMahJongApp::InitInstance】SetSkinPaths failed");
        AfxMessageBox("SetSkinPaths failed", MB_ICONHAND);
        return 1;
    }
    // Its failures show their own text.
    if (!CheckResourceDll("TAVK"))
        return 1;
    InstallSkinMessageBoxes();
    InstallSkinSocketWindows();
    if (__argc < 2 || !ParseLaunchParams()) {
        char text[512] = "";
        LoadString(AfxGetResourceHandle(), 5, text, sizeof(text));
        theLog.Printf("【CMahJongApp::ParseCommandLine】%s", text);
        ShowMessageBoxId(5, MB_ICONHAND, 10);
        return 1;
    }
    return 0;
}
