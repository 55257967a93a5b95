/*
 * Drives a CODSpinCtrl inside a recording parent window and checks which steps it lets through,
 * how clicks on its two buttons move it, and where those buttons lie. MakeSpin builds the control,
 * sets range and position, then initialises it. Step hands the parent a made-up notification,
 * while Click sends real mouse input through the display. What reaches the parent collects in
 * m_vDeltas and m_vScrolledTo, which keep growing when a new control is made, so a test that makes
 * several clears the list it compares.
 */
#include "odctrl/ODSpinCtrl.h"

#include "od_fixture.h"
#include "skin/skin_res_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr UINT kSpinId = 55;

// Records the steps its own map sees (after the control had its say) and answers them with
// m_nAnswer, and the positions its scroll messages report.
class CSpinParent : public skin_test::CParentWnd {
    DECLARE_MESSAGE_MAP()
public:
    std::vector<int> m_vDeltas;
    std::vector<int> m_vScrolledTo;
    // Follows the up-down protocol: zero lets the step happen, nonzero refuses it.
    LRESULT m_nAnswer = 0;

    CSpinParent()
    {
        m_fnHandler = [this](UINT msg, WPARAM wp, LPARAM, LRESULT*) {
            // The position travels in the high 16 bits of wParam; the cast to short keeps a
            // negative position negative, and values beyond 32767 would not survive the trip.
            if ((msg == WM_VSCROLL || msg == WM_HSCROLL) && LOWORD(wp) == SB_THUMBPOSITION)
                m_vScrolledTo.push_back(static_cast<short>(HIWORD(wp)));
            // Claiming nothing here leaves the message to the normal processing, so the message
            // map with OnDelta still gets its notifications.
            return false;
        };
    }
    afx_msg void OnDelta(NMHDR* hdr, LRESULT* result)
    {
        // NMHDR is the first member of NMUPDOWN, which makes this cast valid for UDN_DELTAPOS.
        m_vDeltas.push_back(reinterpret_cast<NMUPDOWN*>(hdr)->iDelta);
        *result = m_nAnswer;
    }
};

BEGIN_MESSAGE_MAP(CSpinParent, skin_test::CParentWnd)
ON_NOTIFY(UDN_DELTAPOS, kSpinId, OnDelta)
END_MESSAGE_MAP()

class ODSpinCtrlTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        ASSERT_TRUE(m_parent.Make(100, 100, 200, 150));
    }
    void TearDown() override
    {
        // The control goes while its parent window still exists.
        m_pSpin.reset();
        m_parent.DestroyWindow();
        od_test::ODTest::TearDown();
    }
    // Replaces the fixture's control, so a reference from an earlier call dangles afterwards.
    // Range and position must be set before Initialize, because that is when the control takes its
    // own copies; with init false the copies stay unset.
    CODSpinCtrl& MakeSpin(int lower, int upper, int pos, DWORD style = 0, bool init = true)
    {
        m_pSpin = std::make_unique<CODSpinCtrl>();
        const RECT rc { 20, 20, 40, 60 };
        EXPECT_TRUE(m_pSpin->Create(WS_CHILD | WS_VISIBLE | style, rc, &m_parent, kSpinId));
        m_pSpin->SetRange32(lower, upper);
        m_pSpin->SetPos32(pos);
        if (init) {
            EXPECT_TRUE(m_pSpin->Initialize());
        }
        Pump();
        return *m_pSpin;
    }
    // The step the up-down control would report, through the parent.
    LRESULT Step(int delta)
    {
        // Only the notification is sent, so this exercises the vetting and the control's own copy
        // of the position. The result is what the control or the parent answered: 0 for allowed,
        // nonzero for refused.
        NMUPDOWN nm {};
        nm.hdr.hwndFrom = m_pSpin->m_hWnd;
        nm.hdr.idFrom = kSpinId;
        nm.hdr.code = UDN_DELTAPOS;
        nm.iPos = m_pSpin->GetPos32();
        nm.iDelta = delta;
        return m_parent.SendMessage(WM_NOTIFY, kSpinId, reinterpret_cast<LPARAM>(&nm));
    }
    void Click(HWND h)
    {
        RECT rc;
        GetWindowRect(h, &rc);
        // One second is longer than the usual double-click time of 500 ms, so two presses on the
        // same button remain two single clicks.
        host::display::AdvanceClock(1000);
        Button(true, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        Button(false, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
    static CRect InParent(HWND h)
    {
        RECT rc;
        GetWindowRect(h, &rc);
        // A null source window means screen coordinates; the RECT is mapped as two points.
        MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }

    CSpinParent m_parent;
    std::unique_ptr<CODSpinCtrl> m_pSpin;
};

} // namespace

TEST_F(ODSpinCtrlTest, StepsAreVettedAgainstTheCopiedRange)
{
    // A step that overshoots is cut to the bound: from 2, a delta of -5 would give -3 and ends at
    // 0 with ODSPIN_AT_MIN. A refused step leaves the end state at ODSPIN_BETWEEN, even with the
    // position on the maximum.
    const struct {
        const char* what;
        int lower, upper, pos, delta;
        LRESULT result;
        bool parentSees;
        int newPos, endState;
        bool changing;
    } cases[] = {
        { "+1 at the maximum", 0, 10, 10, 1, 1, false, 10, ODSPIN_BETWEEN, false },
        { "-1 from the maximum", 0, 10, 10, -1, 0, true, 9, ODSPIN_BETWEEN, true },
        { "onto the maximum", 0, 10, 9, 1, 0, true, 10, ODSPIN_AT_MAX, false },
        { "past the minimum", 0, 10, 2, -5, 0, true, 0, ODSPIN_AT_MIN, false },
        { "minimum equal to maximum, up", 5, 5, 5, 1, 1, false, 5, ODSPIN_BETWEEN, false },
        { "minimum equal to maximum, down", 5, 5, 5, -1, 1, false, 5, ODSPIN_BETWEEN, false },
        { "a range from high to low", 10, 0, 4, -1, 0, true, 3, ODSPIN_BETWEEN, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CODSpinCtrl& spin = MakeSpin(c.lower, c.upper, c.pos);
        m_parent.m_vDeltas.clear();
        EXPECT_EQ(Step(c.delta), c.result);
        EXPECT_EQ(m_parent.m_vDeltas.size(), c.parentSees ? 1u : 0u);
        EXPECT_EQ(spin.GetPosition(), c.newPos);
        EXPECT_EQ(spin.GetEndState(), c.endState);
        EXPECT_EQ(spin.IsChanging() != FALSE, c.changing);
    }
    // without the initialiser every step goes to the parent unvetted
    CODSpinCtrl& raw = MakeSpin(0, 10, 10, 0, false);
    m_parent.m_vDeltas.clear();
    m_parent.m_nAnswer = 0;
    EXPECT_EQ(Step(1), 0);
    EXPECT_EQ(m_parent.m_vDeltas, std::vector<int> { 1 });
    EXPECT_FALSE(raw.IsActive());
    // The native control stands at 10, but the copy was never filled and still reads 0.
    EXPECT_EQ(raw.GetPosition(), 0);
}

TEST_F(ODSpinCtrlTest, TheButtonsClickTheArrowsUnderThem)
{
    CODSpinCtrl& spin = MakeSpin(0, 3, 1);
    EXPECT_EQ(spin.GetMinimum(), 0);
    EXPECT_EQ(spin.GetMaximum(), 3);
    const HWND up = spin.GetButton(0)->m_hWnd, down = spin.GetButton(1)->m_hWnd;
    // Two clicks go from 1 to 2 to 3, which is the maximum; the scroll messages carry the position
    // after the step.
    Click(up);
    Click(up);
    EXPECT_EQ(m_parent.m_vDeltas, (std::vector<int> { 1, 1 }));
    EXPECT_EQ(m_parent.m_vScrolledTo, (std::vector<int> { 2, 3 }));
    EXPECT_EQ(spin.GetPos32(), 3);
    EXPECT_EQ(spin.GetEndState(), ODSPIN_AT_MAX);
    // at the maximum the control refuses before the parent hears of it
    Click(up);
    EXPECT_EQ(m_parent.m_vDeltas.size(), 2u);
    EXPECT_EQ(spin.GetPos32(), 3);
    Click(down);
    EXPECT_EQ(spin.GetPos32(), 2);
    EXPECT_EQ(spin.GetPosition(), 2);
    EXPECT_EQ(m_parent.m_vScrolledTo.back(), 2);
    // A button that kept the capture after the release would swallow the mouse input that follows.
    EXPECT_EQ(GetCapture(), nullptr);
    // the parent may still refuse a step the control let through
    m_parent.m_nAnswer = 1;
    Click(down);
    EXPECT_EQ(spin.GetPos32(), 2);
    EXPECT_EQ(m_parent.m_vScrolledTo.back(), 2);
}

TEST_F(ODSpinCtrlTest, TheButtonsFillTheHalvesAndFollowMovesAndSizes)
{
    // The rectangles are relative to the spin control, the buttons' parent. At 20 x 40 the halves
    // are 20 high, or 10 wide with UDS_HORZ; at 30 x 80 they are 40 high or 15 wide.
    const struct {
        DWORD style;
        RECT first, second, secondResized;
    } cases[] = {
        { 0, { 0, 0, 20, 20 }, { 0, 20, 20, 40 }, { 0, 40, 30, 80 } },
        { UDS_HORZ, { 0, 0, 10, 40 }, { 10, 0, 20, 40 }, { 15, 0, 30, 80 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        CODSpinCtrl& spin = MakeSpin(0, 10, 5, c.style);
        EXPECT_EQ(InParent(spin.GetButton(0)->m_hWnd), c.first);
        EXPECT_EQ(InParent(spin.GetButton(1)->m_hWnd), c.second);
        spin.SetWindowPos(nullptr, 50, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        EXPECT_EQ(InParent(spin.GetButton(1)->m_hWnd), c.second);
        spin.SetWindowPos(nullptr, 0, 0, 30, 80, SWP_NOMOVE | SWP_NOZORDER);
        EXPECT_EQ(InParent(spin.GetButton(1)->m_hWnd), c.secondResized);
    }
}

TEST_F(ODSpinCtrlTest, OnScreenTheButtonsDrawTheArrows)
{
    CODSpinCtrl& spin = MakeSpin(0, 10, 5);
    spin.SetWindowPos(nullptr, 20, 20, 24, 48, SWP_NOZORDER);
    Pump();
    EXPECT_TRUE(skin_test::SaveShot("od_spin.png"));
    // nothing of the system's own arrows is left between the buttons
    RECT rc;
    spin.GetWindowRect(&rc);
    // At 24 x 48 each half is 24 high, so its centre lies at y 12 or y 36.
    EXPECT_NE(At(rc.left + 12, rc.top + 12), skin_test::CParentWnd::kBackground);
    EXPECT_NE(At(rc.left + 12, rc.top + 36), skin_test::CParentWnd::kBackground);
}
