// A window withdrawn while a run it started is on: hidden at once, deleted after the run.
#include "table/ModalRun.h"

#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/user/dialog.h"
#include "platform/zksocket_fixture.h"

#include <gtest/gtest.h>

namespace {

// Both popups are created visible, so a test can tell a window hidden by a withdrawal from one
// left alone.
class ModalRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::display::EnsureDisplay();
        for (CWnd* w : { &m_starter, &m_other })
            ASSERT_TRUE(
                w->CreateEx(0, AfxRegisterWndClass(0), "w", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr));
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed half way, so a window may have no handle. The
        // callbacks in the test only count, so they destroy neither window.
        for (CWnd* w : { &m_starter, &m_other })
            if (w->m_hWnd)
                w->DestroyWindow();
    }
    CWnd m_starter, m_other;
};

TEST_F(ModalRunTest, AWithdrawalDuringTheRunWaitsForItsEnd)
{
    int destroyed = 0;
    EXPECT_FALSE(CModalRun::IsAnyRunning());
    {
        CModalRun run(&m_starter);
        EXPECT_TRUE(CModalRun::IsAnyRunning());
        // Another window's withdrawal is not this run's concern.
        EXPECT_FALSE(CModalRun::DeferWithdrawal(&m_other, [&] { ++destroyed; }));
        {
            // The inner run belongs to m_other, so deferring m_starter has to look past the
            // innermost run to the outer one that m_starter started.
            CModalRun inner(&m_other);
            EXPECT_TRUE(CModalRun::DeferWithdrawal(&m_starter, [&] { ++destroyed; }));
            EXPECT_FALSE(inner.IsStarterWithdrawn());
        }
        EXPECT_TRUE(run.IsStarterWithdrawn());
        EXPECT_FALSE(m_starter.IsWindowVisible());
        EXPECT_TRUE(m_other.IsWindowVisible());
        testing_zk::PumpFor(50);
        EXPECT_EQ(0, destroyed);
    }
    EXPECT_FALSE(CModalRun::IsAnyRunning());
    // Carried out from the message loop, once.
    EXPECT_EQ(0, destroyed);
    // Ending the run does not call the callback itself: the count is still 0 until this pump. The
    // second pump gives a repeated call time to show.
    EXPECT_TRUE(testing_zk::PumpUntil([&] { return destroyed == 1; }, 2000));
    testing_zk::PumpFor(50);
    EXPECT_EQ(1, destroyed);
}

// Any modal loop of the thread counts, whoever started it.
TEST_F(ModalRunTest, ADialogsLoopCounts)
{
    host::user::DialogTemplate t;
    t.dwStyle = WS_POPUP;
    t.cx = 40;
    t.cy = 20;
    // The procedure captures nothing, so the address of this record travels through the init
    // parameter into DWLP_USER.
    struct Seen {
        BOOL running = FALSE;
        int depth = 0;
    } seen;
    auto proc = [](HWND h, UINT m, WPARAM, LPARAM l) -> INT_PTR {
        if (m == WM_INITDIALOG) {
            ::SetWindowLong(h, DWLP_USER, l);
            ::PostMessage(h, WM_APP, 0, 0);
            return TRUE;
        }
        // Posted from WM_INITDIALOG, this message arrives once the dialog's loop takes messages,
        // so both readings are made inside the loop.
        if (m == WM_APP) {
            auto* s = reinterpret_cast<Seen*>(::GetWindowLong(h, DWLP_USER));
            s->running = CModalRun::IsAnyRunning();
            s->depth = host::user::GetModalLoopDepth();
            ::EndDialog(h, IDOK);
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(IDOK, host::user::DialogBoxFromTemplate(t, nullptr, nullptr, proc, reinterpret_cast<LPARAM>(&seen)));
    EXPECT_TRUE(seen.running);
    EXPECT_EQ(1, seen.depth);
    EXPECT_EQ(0, host::user::GetModalLoopDepth());
}

} // namespace
