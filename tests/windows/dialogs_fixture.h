// The table window with the game windows installed, for the small dialogs: a client game object
// of four whose configuration the test chooses, the frame as its sender, and the screenshots'
// folder.
#pragma once

#include "host/user/timer.h"
#include "skin/dialog_script.h"
#include "table/GameMsg.h"
#include "table/MahjongClientObj.h"
#include "table/frame_fixture.h"
#include "table/game_param.h"
#include "windows/GameWindowSet.h"

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dialogs_test {

using dialog_test::kStuck;
using dialog_test::Scripted;

// Runs a step every 20 ms from whatever loop pumps (a dialog's nested one too) until it answers
// true: for dialogs that code under test makes and runs itself.
inline std::function<bool()>& PollStep()
{
    static std::function<bool()> s_step;
    return s_step;
}
inline void CALLBACK OnPoll(HWND, UINT, UINT_PTR id, DWORD)
{
    static bool s_bBusy = false;
    if (s_bBusy || !PollStep())
        return;
    s_bBusy = true;
    const bool done = PollStep()();
    s_bBusy = false;
    if (done) {
        ::KillTimer(nullptr, id);
        PollStep() = nullptr;
    }
}
inline void PollUntil(std::function<bool()> step)
{
    PollStep() = std::move(step);
    ::SetTimer(nullptr, 0, 20, &OnPoll);
}
// The shown top-level window of that title, or null.
inline HWND ShownWindow(const char* pszTitle)
{
    HWND h = ::FindWindow(nullptr, pszTitle);
    return h && ::IsWindowVisible(h) ? h : nullptr;
}

class DialogsTest : public frame_test::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The dialogs run as a person would see them.
        host::display::SetDisplaySeenForTest(1);
        InstallGameWindows();
        m_pApp->m_bPlayer = 1;
    }
    void TearDown() override
    {
        PollStep() = nullptr;
        FrameTest::TearDown();
        host::display::SetDisplaySeenForTest(-1);
        SetGameWindows(nullptr);
        SetExitDialogRunner(nullptr);
    }
    // The frame with a game object whose configuration has these ints at payload offsets.
    void MakeFrameWithGame(std::vector<std::pair<size_t, int>> config = {})
    {
        MakeFrame();
        auto* game = new CMahjongClientObj;
        MahJongInitParam param = TestGameParam(4, m_pFrame.get());
        ASSERT_TRUE(game->InitInstance(&param));
        m_pFrame->SetGameObject(game);
        Configure(config);
    }
    void Configure(const std::vector<std::pair<size_t, int>>& config)
    {
        std::vector<BYTE> f(8 + 164, 0);
        const DWORD id = GAMEMSG_GAME_CONFIG, len = 164;
        std::memcpy(f.data(), &id, 4);
        std::memcpy(f.data() + 4, &len, 4);
        for (const auto& c : config)
            std::memcpy(f.data() + 8 + c.first, &c.second, 4);
        ASSERT_TRUE(m_pFrame->GetMahJongObj()->SetGameConfig(reinterpret_cast<const MsgHeader*>(f.data())));
    }
    static std::string Shot(const char* name) { return startup_test::OutputFolder() + "/" + name; }
    static std::string ItemText(HWND dlg, int id)
    {
        char buf[256] = {};
        ::GetDlgItemText(dlg, id, buf, sizeof buf);
        return buf;
    }
};

} // namespace dialogs_test
