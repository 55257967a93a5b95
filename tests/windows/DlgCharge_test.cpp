// The purchase notice: its texts in both forms, what OK sends, and records too short to show.
#include "dialogs_fixture.h"

#include "host/display/desktop.h"
#include "platform/SafeFormat.h"
#include "windows/DlgCharge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dialogs_test::DialogsTest;
using dialogs_test::Scripted;

// A 577 frame: A, B, then the words C, D, E and the short-form flag; cut to nBytes when given.
std::vector<BYTE> Offer(int a, int b, WORD c, WORD d, WORD e, WORD shortForm, size_t nBytes = 24)
{
    std::vector<BYTE> f(24, 0);
    const DWORD id = GAMEMSG_CHARGE;
    std::memcpy(f.data(), &id, 4);
    std::memcpy(f.data() + 8, &a, 4);
    std::memcpy(f.data() + 12, &b, 4);
    std::memcpy(f.data() + 16, &c, 2);
    std::memcpy(f.data() + 18, &d, 2);
    std::memcpy(f.data() + 20, &e, 2);
    std::memcpy(f.data() + 22, &shortForm, 2);
    f.resize(nBytes);
    const DWORD len = static_cast<DWORD>(nBytes - 8);
    std::memcpy(f.data() + 4, &len, 4);
    return f;
}
const MsgHeader* Msg(const std::vector<BYTE>& f) { return reinterpret_cast<const MsgHeader*>(f.data()); }

class DlgChargeTest : public DialogsTest {
protected:
    // The dialog run on the record, its texts and size read, then ended by the step.
    struct Seen {
        std::vector<std::string> texts;
        int height = 0;
    };
    int Run(
        const std::vector<BYTE>& record, Seen* pSeen, std::function<void(CDlgCharge&)> end, const char* shot = nullptr)
    {
        Scripted<CDlgCharge> dlg(nullptr);
        dlg.m_vSteps.push_back([&](auto& d) {
            for (int id : { IDC_CHARGE_FEE, IDC_CHARGE_NEEDED, IDC_CHARGE_PRICE, IDC_CHARGE_OFFER, IDC_CHARGE_LINK })
                pSeen->texts.push_back(d.Text(id));
            RECT rc;
            d.GetWindowRect(&rc);
            pSeen->height = rc.bottom - rc.top;
            if (shot) {
                host::display::PumpUntilIdle();
                EXPECT_TRUE(host::display::SaveScreenPng(Shot(shot).c_str()));
            }
            end(d);
        });
        return static_cast<int>(dlg.DoModalWithInfo(Msg(record)));
    }
};

// The short form: 110 pixels high, C - E and A in the two variable texts, the configuration's
// value in the first; OK sends {578, 0} and ends with IDOK.
TEST_F(DlgChargeTest, TheShortFormAndItsConfirmation)
{
    MakeFrameWithGame({ { 160, 25 } });
    Connect();
    Seen seen;
    const int r = Run(
        Offer(1200, 3400, 50, 70, 8, 1), &seen, [](CDlgCharge& d) { d.SendMessage(WM_COMMAND, IDOK); },
        "dialog_charge_short.png");
    EXPECT_EQ(IDOK, r);
    EXPECT_EQ(kChargeShortHeight, seen.height);
    EXPECT_EQ(std::string(FormatStringId(IDS_CHARGE_FEE, "d", 25)), seen.texts[0]);
    EXPECT_EQ(std::string(FormatStringId(IDS_CHARGE_NEEDED, "d", 42)), seen.texts[1]);
    EXPECT_EQ(std::string(FormatStringId(IDS_CHARGE_PRICE, "d", 1200)), seen.texts[2]);
    EXPECT_EQ(std::string(FormatStringId(IDS_CHARGE_OFFER, "dd", 50, 1200)), seen.texts[3]);
    EXPECT_EQ(std::string(LoadResourceText(IDS_CHARGE_LINK)), seen.texts[4]);
    EXPECT_NE(std::string::npos, seen.texts[1].find("42"));
    const std::string sent = m_pConn->Read(8);
    EXPECT_EQ(std::string("\x42\x02\x00\x00\x00\x00\x00\x00", 8), sent);
}

// The long form keeps the template's height and shows D - E and B; unvalidated values are shown
// as they come, through the formats (E above D gives a negative count).
TEST_F(DlgChargeTest, TheLongFormShowsTheOtherValues)
{
    MakeFrameWithGame();
    Seen seen;
    Run(
        Offer(-5, 3400, 50, 7, 9, 0), &seen, [](CDlgCharge& d) { d.SendMessage(WM_COMMAND, IDCANCEL); },
        "dialog_charge_long.png");
    EXPECT_GT(seen.height, kChargeShortHeight);
    EXPECT_EQ(std::string(FormatStringId(IDS_CHARGE_FEE, "d", 0)), seen.texts[0]);
    EXPECT_EQ(std::string(FormatStringId(IDS_CHARGE_NEEDED, "d", -2)), seen.texts[1]);
    EXPECT_EQ(std::string(FormatStringId(IDS_CHARGE_PRICE, "d", 3400)), seen.texts[2]);
    EXPECT_EQ(std::string(FormatStringId(IDS_CHARGE_OFFER, "dd", 50, -5)), seen.texts[3]);
}

// Cancel, Escape and the close request send nothing.
TEST_F(DlgChargeTest, LeavingItSendsNothing)
{
    MakeFrameWithGame();
    Connect();
    const std::vector<std::function<void(CDlgCharge&)>> ends = {
        [](CDlgCharge& d) { d.SendMessage(WM_COMMAND, IDCANCEL); },
        [](CDlgCharge& d) { dialog_test::Key(d.m_hWnd, VK_ESCAPE); },
        [](CDlgCharge& d) { d.SendMessage(WM_CLOSE); },
    };
    for (const auto& end : ends) {
        Seen seen;
        EXPECT_EQ(IDCANCEL, Run(Offer(1, 2, 3, 4, 5, 0), &seen, end));
    }
    EXPECT_EQ("", m_pConn->Read(1, 200));
}

// A record of 20 bytes reaches the frame's handler: no dialog, a log line, IDCANCEL; the same
// for a notice no person can see.
TEST_F(DlgChargeTest, AShortRecordOpensNothing)
{
    MakeFrameWithGame();
    bool opened = false;
    dialogs_test::PollUntil([&] {
        if (HWND h = dialogs_test::ShownWindow("购买提示")) {
            opened = true;
            ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
        }
        return false;
    });
    const std::vector<BYTE> cut = Offer(1, 2, 3, 4, 5, 1, 20);
    EXPECT_EQ(IDCANCEL, GetGameWindows()->RunCharge(m_pFrame.get(), Msg(cut)));
    std::vector<BYTE> frame = cut;
    m_pFrame->OnGameMessage(reinterpret_cast<MsgHeader*>(frame.data()));
    testing_zk::PumpFor(100);
    EXPECT_FALSE(opened);
    EXPECT_NE(std::string::npos, Log().find("【CDlgCharge::DoModalWithInfo】a purchase notice of 20 bytes")) << Log();

    // Where no person sees the display, a whole notice is not confirmed either.
    host::display::SetDisplaySeenForTest(0);
    Connect();
    EXPECT_EQ(IDCANCEL, GetGameWindows()->RunCharge(m_pFrame.get(), Msg(Offer(1, 2, 3, 4, 5, 0))));
    EXPECT_FALSE(opened);
    EXPECT_EQ("", m_pConn->Read(1, 200));
    EXPECT_NE(std::string::npos, Log().find("no one sees the purchase notice")) << Log();
}

} // namespace
