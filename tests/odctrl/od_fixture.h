// The owner-draw tests' pieces: a headless display on the test clock in a temporary folder, the
// boxes the library shows caught and answered, and the default skin the build makes.
#pragma once

#include "fuzz/PackBuilder.h"
#include "host/display/desktop.h"
#include "host/temp_folder.h"
#include "host/user/button.h"
#include "host/user/msgbox.h"
#include "odctrl/ODCtrl.h"
#include "skin/window_fixture.h"

#include <string>
#include <vector>

namespace od_test {

// "C:\..." for a Linux path, as the host hands paths to the client.
inline std::string WinPath(std::string linux)
{
    for (char& c : linux)
        if (c == '/')
            c = '\\';
    return "C:" + linux;
}

inline std::string DefaultSkinDir() { return TAVK_OD_SKIN_DIR; }

// The texts of the boxes shown since the last Clear, each answered with OK.
inline std::vector<std::string>& Boxes()
{
    static std::vector<std::string> s_boxes;
    return s_boxes;
}
inline void AnswerBox(HWND box)
{
    char text[512] = "";
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetDlgCtrlID(c) != IDOK && GetWindowText(c, text, sizeof text) > 0)
            break;
    Boxes().push_back(text);
    SendMessage(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
}

// Starts the library on a package skin in the test folder: "ZKTheme.ini" holding the text and
// the pictures as further entries ([Resource] "ZKImage<n>=<entry>" names them).
inline bool StartPackageSkin(
    const testing_host::TempFolder& tmp, const std::string& ini, std::vector<od_pack::PackEntry> entries = {})
{
    entries.insert(entries.begin(), od_pack::PackEntry { "ZKTheme.ini", ini });
    return testing_host::TempFolder::WriteText(tmp / "skin.zks", od_pack::Pack(entries))
        && ODInitialize("skin.zks", 0) != FALSE;
}

class ODTest : public skin_test::WindowTest {
protected:
    void SetUp() override
    {
        skin_test::WindowTest::SetUp();
        ASSERT_TRUE(m_tmp.Ok());
        Boxes().clear();
        // The boxes run as on a screen, where the hook answers them.
        host::display::SetDisplaySeenForTest(1);
        host::SetMessageBoxShownHook(&AnswerBox);
    }
    void TearDown() override
    {
        ODUninitialize();
        host::SetMessageBoxShownHook(nullptr);
        host::display::SetDisplaySeenForTest(-1);
        skin_test::WindowTest::TearDown();
    }
    testing_host::TempFolder m_tmp;
};

} // namespace od_test
