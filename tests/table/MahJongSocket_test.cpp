#include "frame_fixture.h"

#include "platform/PlatformMsg.h"
#include "platform/SocketWindows.h"

#include <atomic>
#include <thread>

namespace {

using frame_test::FrameTest;
using testing_zk::Frame;
using testing_zk::PumpFor;
using testing_zk::PumpUntil;
using testing_zk::U32;

class FlowTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        host::EnableTestClock(true, 5000000);
        MakeFrame();
        Connect();
    }
    // Moves the clock in steps of 10 ms, serving what falls due.
    void Advance(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            host::AdvanceTestClock(10);
            host::display::PumpUntilIdle();
        }
    }
    bool Dispatching() const { return m_pApp->m_socket.IsDispatching() != 0; }
};

// The last pause decides: 2000 ms, then 500 ms a second later, resume 500 ms after the second.
TEST_F(FlowTest, TheLastPauseDecidesWhenDispatchingResumes)
{
    m_pFrame->PauseMessages(2000);
    EXPECT_FALSE(Dispatching());
    Advance(1000);
    m_pFrame->PauseMessages(500);
    Advance(490);
    EXPECT_FALSE(Dispatching());
    Advance(20);
    EXPECT_TRUE(Dispatching());
    Advance(1500);
    EXPECT_TRUE(Dispatching());
}

// Zero and negative lengths change nothing, not even a running pause.
TEST_F(FlowTest, PausesOfNoLengthChangeNothing)
{
    m_pFrame->PauseMessages(0);
    m_pFrame->PauseMessages(-5);
    EXPECT_TRUE(Dispatching());
    m_pFrame->PauseMessages(300);
    Advance(100);
    m_pFrame->PauseMessages(0);
    m_pFrame->PauseMessages(-300);
    EXPECT_FALSE(Dispatching());
    Advance(190);
    EXPECT_FALSE(Dispatching());
    Advance(20);
    EXPECT_TRUE(Dispatching());
}

// A frame that arrives during a pause is dispatched when the pause ends, not before.
TEST_F(FlowTest, AFrameWaitsForThePausesEnd)
{
    m_pFrame->PauseMessages(900);
    ASSERT_TRUE(m_pConn->Write(Frame(0xB016, U32(1) + U32(2) + U32(0x111) + U32(0))));
    Advance(800);
    EXPECT_EQ(std::string::npos, Log().find("0x0000B016"));
    Advance(200);
    PumpUntil([&] { return Log().find("0x0000B016") != std::string::npos; }, 2000);
    EXPECT_NE(std::string::npos, Log().find("0x0000B016"));
}

// Every suspension is released only by the one that took it: a counted hold outlasts a pause
// and a pause outlasts a hold's release; a draw motion's landing releases its own hold and no
// other; a resume with nothing to release changes nothing.
TEST_F(FlowTest, EachHoldIsReleasedOnlyByTheOneThatTookIt)
{
    CMainFrame* f = m_pFrame.get();
    HWND h = f->m_hWnd;
    auto landing = [h](int nMotion) {
        ::PostMessage(h, WM_MESSAGE_FLOW, 1, nMotion);
        host::display::PumpUntilIdle();
    };
    f->SetMessageFlow(0); // the deal worker
    f->PauseMessages(300);
    Advance(310);
    EXPECT_FALSE(Dispatching()) << "the pause's end keeps the worker's hold";
    landing(7); // a dealt tile's flight held nothing
    EXPECT_FALSE(Dispatching());
    f->SetMessageFlow(1);
    EXPECT_TRUE(Dispatching());

    f->PauseMessages(600);
    f->HoldMessagesForMotion(41);
    f->HoldMessagesForMotion(42);
    landing(41);
    landing(41);
    EXPECT_FALSE(Dispatching()) << "a motion releases its hold once";
    landing(42);
    EXPECT_FALSE(Dispatching()) << "no landing ends the pause";
    f->SetMessageFlow(0);
    f->SetMessageFlow(1);
    f->SetMessageFlow(1); // nothing of its own to release
    EXPECT_NE(std::string::npos, Log().find("a resume without a hold"));
    Advance(580);
    EXPECT_FALSE(Dispatching());
    Advance(30);
    EXPECT_TRUE(Dispatching());
    EXPECT_FALSE(f->IsHoldingMessages());
}

// A record sent while the deal holds the messages and a pause runs after the hold's release is
// handled when both have ended.
TEST_F(FlowTest, ARecordWaitsForTheHoldAndThePauseAfterIt)
{
    m_pFrame->SetMessageFlow(0);
    ASSERT_TRUE(m_pConn->Write(Frame(0xB016, U32(1) + U32(2) + U32(0x111) + U32(0))));
    Advance(200);
    m_pFrame->PauseMessages(500);
    m_pFrame->SetMessageFlow(1);
    Advance(400);
    EXPECT_EQ(std::string::npos, Log().find("0x0000B016"));
    Advance(200);
    PumpUntil([&] { return Log().find("0x0000B016") != std::string::npos; }, 2000);
    EXPECT_NE(std::string::npos, Log().find("0x0000B016"));
}

// Holds that nothing released for more than 30 silent seconds are dropped by the watchdog.
TEST_F(FlowTest, TheWatchdogDropsHoldsLostOnTheWay)
{
    m_pFrame->SetMessageFlow(0);
    m_pFrame->HoldMessagesForMotion(5);
    m_pFrame->SetTimer(TIMER_SECOND, 1000, nullptr);
    Advance(30000);
    EXPECT_FALSE(Dispatching());
    Advance(1000);
    EXPECT_TRUE(Dispatching());
    EXPECT_FALSE(m_pFrame->IsHoldingMessages());
    EXPECT_NE(std::string::npos, Log().find("【CMainFrame::OnTimer】messages held for 31 seconds (1 holds, 1 motions"));
    // A late landing of the lost motion releases nothing that others took since.
    m_pFrame->SetMessageFlow(0);
    ::PostMessage(m_pFrame->m_hWnd, WM_MESSAGE_FLOW, 1, 5);
    host::display::PumpUntilIdle();
    EXPECT_FALSE(Dispatching());
    m_pFrame->KillTimer(TIMER_SECOND);
}

// From a worker the switch runs on the user-interface thread and is done when the call returns.
TEST_F(FlowTest, TheSwitchFromAnotherThreadRunsOnTheInterfaceThread)
{
    std::atomic<bool> done { false };
    bool dispatchingAfter = true;
    std::thread worker([&] {
        m_pFrame->SetMessageFlow(0);
        dispatchingAfter = m_pApp->m_socket.IsDispatching() != 0;
        done = true;
    });
    PumpUntil([&] { return done.load(); }, 5000);
    worker.join();
    EXPECT_FALSE(dispatchingAfter);
    const auto seen = m_pFrame->Seen_(WM_MESSAGE_FLOW);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(GetCurrentThreadId(), seen[0].thread);
    EXPECT_EQ(0u, seen[0].wParam);
}

// Records what the socket hands its windows.
class FloatWatch : public ISocketWindows {
public:
    IWaitNotice* CreateWaitNotice(BOOL, BOOL) override { return nullptr; }
    ITipsPopup* CreateTipsPopup(CWnd*) override { return nullptr; }
    BOOL AddFloatText(CWnd*, LPCSTR text) override
    {
        texts.emplace_back(text);
        return TRUE;
    }
    std::vector<std::string> texts;
};

// 553: the base floating-text step runs, no 5-second box is shown, and the frame gets the record.
TEST_F(FlowTest, APlayerOfflineNoticeFloatsAndReachesTheFrameWithoutABox)
{
    FloatWatch watch;
    SetSocketWindows(&watch);
    m_pApp->m_socket.m_pFloatText = m_pFrame.get();
    CMessageBoxRecorder rec;
    std::string name(20, '\0');
    name.replace(0, 5, "south");
    ASSERT_TRUE(m_pConn->Write(Frame(PLATMSG_PLAYER_OFFLINE, name)));
    PumpUntil([&] { return Log().find("0x00000229") != std::string::npos; }, 2000);
    SetSocketWindows(nullptr);
    EXPECT_EQ(std::vector<std::string>({ "[south] 断线了..." }), watch.texts);
    EXPECT_TRUE(rec.boxes.empty());
    EXPECT_NE(std::string::npos, Log().find("0x00000229"));
}

// The server goes: the frame's handler runs once, after the base handling's box, and closes.
TEST_F(FlowTest, TheCloseCallbackRunsOnceAfterTheBaseHandling)
{
    host::EnableTestClock(false);
    CMessageBoxRecorder rec;
    size_t closesAtBox = 99;
    rec.answer = [&](const CMessageBoxRecorder::Box&) {
        closesAtBox = m_pFrame->Seen_(WM_CLOSE).size();
        return IDOK;
    };
    m_pApp->SetGameState(1, 0);
    m_pConn->CloseServer();
    PumpUntil([&] { return !m_pFrame->Seen_(WM_CLOSE).empty(); }, 3000);
    PumpFor(100);
    EXPECT_EQ(1u, rec.boxes.size());
    EXPECT_EQ(0u, closesAtBox);
    EXPECT_EQ(1u, m_pFrame->Seen_(WM_CLOSE).size());
    EXPECT_EQ(0, m_pApp->m_nGameState);
    EXPECT_EQ(1, m_pApp->m_nGameSubState);
}

} // namespace
