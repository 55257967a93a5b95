/*
 * Checks what the table window does over time: animation lengths, the countdown and the wait
 * marker, chat lines, voices, flashing and seat positions. Most tests call the frame, then find
 * the entry in the animation table by the id the frame returned or kept, holding a CAnimLock while
 * they use it. Time is either moved by hand with Tick or left to the render thread while the test
 * pumps messages. Results meant for the interface thread arrive as window messages, so such tests
 * must pump before they look.
 */
#include "frame_fixture.h"

#include "host/gdi/bitmap.h"
#include "host/media/audio.h"
#include "platform/SoundManager.h"
#include "platform/control_double.h"
#include "rules/MahJongPlayer.h"

#include <algorithm>
#include <cstring>

namespace {

using frame_test::FrameTest;

// The app is marked as a player before the frame is made, so the frame starts in that role.
// Table() asks the current frame each time, because some tests destroy the frame and make another.
// SeatTheTable fills m_game with four players, which the seat lookups need.
class EffectsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_pApp->m_bPlayer = 1;
        MakeFrame();
    }
    CAnimationMgr* Table() { return m_pFrame->GetGameView()->GetAnimationTable(); }
    void SeatTheTable() { SeatFourPlayers(m_game); }
    CMahJongObj m_game;
};

// Draws and discards are halved, rounded up, when both distances are under 150 in size: 9 frames
// become 5 and 8 become 4. At 150 the full 9 remain, and negative distances count by size, as -149
// shows. ANIMKIND_TILE_MOVE is not shortened. With animations off even a 30-frame countdown gets a
// single frame.
TEST_F(EffectsTest, ShortMovesTakeHalfTheFramesAndWithoutAnimationsEveryEntryHasOne)
{
    struct Case {
        int kind, x, y;
        UINT frames;
        int animate;
        UINT expect;
    } cases[] = {
        { ANIMKIND_TILE_DRAW, 100, 20, 9, 1, 5 },
        { ANIMKIND_TILE_DRAW, 150, 20, 9, 1, 9 },
        { ANIMKIND_TILE_DISCARD, -149, 149, 8, 1, 4 },
        { ANIMKIND_TILE_MOVE, 10, 10, 9, 1, 9 },
        { ANIMKIND_TILE_MOVE, 10, 10, 9, 0, 1 },
        { ANIMKIND_COUNTDOWN, 0, 0, 30, 0, 1 },
    };
    for (const Case& c : cases) {
        m_pFrame->m_settings.EnableAnimate = c.animate;
        AnimParam p;
        p.nKind = c.kind;
        p.x = c.x;
        p.y = c.y;
        p.nFrames = c.frames;
        const int id = m_pFrame->AddAnimation(&p);
        // The render thread works on the same table, so the lock must cover the whole time the
        // entry's pointer is in use. It ends with each round, before the next animation is added.
        CAnimLock lock(Table());
        ASSERT_NE(nullptr, Table()->FindById(id));
        EXPECT_EQ(c.expect, Table()->FindById(id)->nFrames) << c.kind << " " << c.x;
    }
}

// The digits of a 9-second countdown: 0 and 9 at the start, 0 and 0 at the end.
TEST_F(EffectsTest, ANineSecondCountdownShowsZeroNineThenZeroZero)
{
    m_pFrame->StartCountdown(1, 9);
    // The test reads the digits the frame remembers drawing, not pixels, so any surface that can
    // be drawn on will do.
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(mem, 1024, 768);
    HGDIOBJ old = SelectObject(mem, bmp);
    {
        CAnimLock lock(Table());
        AnimEntry* e = Table()->FindById(m_pFrame->m_nCountdownId);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(9u, e->nFrames);
        m_pFrame->Draw(mem, e);
        EXPECT_EQ(0, m_pFrame->m_nDrawnDigits[0]);
        EXPECT_EQ(9, m_pFrame->m_nDrawnDigits[1]);
        // One frame stands for one second, and the digits show nFrames minus nFrame: 9 - 0 gives 0
        // and 9, while 9 - 9 gives 0 and 0.
        e->nFrame = e->nFrames;
        m_pFrame->Draw(mem, e);
        EXPECT_EQ(0, m_pFrame->m_nDrawnDigits[0]);
        EXPECT_EQ(0, m_pFrame->m_nDrawnDigits[1]);
    }
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

// The countdown's end: at the own place the time-out timer, elsewhere the wait marker there.
TEST_F(EffectsTest, TheCountdownsEndTimesOutTheOwnPlaceAndWaitsForAnother)
{
    m_pFrame->StartCountdown(3, 2);
    // Two seconds passed by hand finish the two-second countdown without waiting for the render
    // thread.
    Table()->Tick(2000);
    EXPECT_EQ(0, m_pFrame->m_bCountdown);
    EXPECT_EQ(0, m_pFrame->m_bWaitMark);
    // The time-out comes as a timer message, so the queue has to run. Other timers may tick
    // meanwhile, hence the search for TIMER_COUNTDOWN.
    testing_zk::PumpUntil([&] { return !m_pFrame->Seen_(WM_TIMER).empty(); }, 2000);
    bool timer4 = false;
    for (const auto& t : m_pFrame->Seen_(WM_TIMER))
        timer4 = timer4 || t.wParam == TIMER_COUNTDOWN;
    EXPECT_TRUE(timer4);

    m_pFrame->StartCountdown(1, 2);
    Table()->Tick(2000);
    EXPECT_EQ(1, m_pFrame->m_bWaitMark);
    CAnimLock lock(Table());
    AnimEntry* mark = Table()->FindById(m_pFrame->m_nWaitMarkId);
    ASSERT_NE(nullptr, mark);
    // nUser holds the screen position, so the marker stands where the countdown ran, at 1.
    EXPECT_EQ(1, mark->nUser);
    EXPECT_EQ(ANIMKIND_WAIT_MARKER, mark->nKind);
}

// "Running" is either flag: a wait marker, a countdown over it, the marker again, all end.
TEST_F(EffectsTest, CountdownAndWaitMarkerHandOverToEachOther)
{
    m_pFrame->StartWaitMark(2);
    EXPECT_EQ(1, m_pFrame->m_bWaitMark);
    m_pFrame->StartCountdown(0, 5);
    EXPECT_EQ(0, m_pFrame->m_bWaitMark);
    EXPECT_EQ(1, m_pFrame->m_bCountdown);
    // Stopping the countdown does not leave the table idle: the wait marker takes over again and
    // needs its own stop.
    m_pFrame->StopCountdown();
    EXPECT_EQ(0, m_pFrame->m_bCountdown);
    EXPECT_EQ(1, m_pFrame->m_bWaitMark);
    m_pFrame->StopWaitMark();
    EXPECT_EQ(0, m_pFrame->m_bWaitMark);
}

TEST_F(EffectsTest, ChatLinesCarryTheirColourAsMarkUp)
{
    // A COLORREF keeps red in its lowest byte, so 0x0000FF is red and is written as #FF#00#00. The
    // bytes are turned round for the mark-up.
    EXPECT_EQ("\r\n<s=12,c=#FF#00#00,b>hello", std::string(CMainFrame::ChatLine("hello", 0x0000FF, 12)));
    // The text goes in as it is and is not read as a format, so a typed "%s" comes out unchanged.
    EXPECT_EQ("\r\n<s=9,c=#00#00#FF,b>%s", std::string(CMainFrame::ChatLine("%s", 0xFF0000, 9)));
    // The frame creates its chat control while it is being made, so the double must be in place
    // first and the frame made again.
    testing_platform::ScopedDouble chat(ZKCHATEX_CLSID);
    DestroyFrame();
    MakeFrame();
    m_pFrame->AddChatText("你好", RGB(0, 128, 0), 10);
    const auto& calls = testing_platform::Log().calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(kChatAddText, calls.back().id);
    ASSERT_EQ(1u, calls.back().args.size());
    EXPECT_EQ("\r\n<s=10,c=#00#80#00,b>你好", calls.back().args[0].str);
}

// The frame sets its chat control up as it creates it: initialise, a limit of 200 lines, the
// option off, refresh; the chat server is named only once the table's information has come.
TEST_F(EffectsTest, TheChatControlIsSetUpAsTheFrameIsMade)
{
    testing_platform::ScopedDouble chat(ZKCHATEX_CLSID);
    DestroyFrame();
    MakeFrame();
    const auto& calls = testing_platform::Log().calls;
    // The whole list is compared, so a call added, dropped or moved fails the test, including one
    // that names the chat server too early.
    ASSERT_EQ((std::vector<DISPID> { kChatInitialize, kChatSetLimit, kChatSetOption, kChatRefresh }),
        testing_platform::CallIds());
    EXPECT_EQ(200, calls[1].args.at(0).nValue);
    EXPECT_EQ(FALSE, calls[2].args.at(0).nValue);
    // The socket keeps a plain pointer to the frame's own chat member, which is valid only as long
    // as this frame lives.
    EXPECT_EQ(&m_pFrame->m_chat, m_pApp->m_socket.m_pChat);
}

// Seven winning tiles beside the call button: the panel stops at the button's left edge.
TEST_F(EffectsTest, TheCallPanelNeverCrossesTheCallButton)
{
    RECT btn;
    m_pFrame->m_buttons[BTN_CALL].GetWindowRect(&btn);
    // The panel's rectangle is in the frame's client coordinates, so the button's must be
    // converted before the two are compared.
    m_pFrame->ScreenToClient(&btn);
    // The wanted positions run from the left edge to beyond the button. A panel that would reach
    // into the button has to move left, yet not below 0.
    for (int x : { 0, btn.left - 10, btn.left, btn.right + 200 }) {
        RECT panel {};
        ASSERT_TRUE(m_pFrame->CallPanelRect(x, 7, &panel));
        EXPECT_LE(panel.right, btn.left) << x;
        EXPECT_GE(panel.left, 0) << x;
        EXPECT_EQ(btn.bottom, panel.bottom);
    }
}

// With listening on, tile voices take the user's own voice set; off, the caller's.
TEST_F(EffectsTest, ListenModeChoosesTheVoiceSet)
{
    CSoundManager sounds;
    CSoundEffectManager effects;
    // The app gets pointers to objects local to this test, so they are set back to null at the
    // end, before the objects go.
    m_pApp->m_pSoundManager = &sounds;
    m_pApp->m_pSoundEffects = &effects;
    Connect();
    host::SetAudioBackend(host::AudioBackend::Recorder);
    // Taking the log also empties it, so what played() returns later belongs to the sound just
    // asked for.
    host::TakeAudioLog();
    m_pFrame->SetForegroundWindow();
    m_pFrame->m_settings.EnableSound = 1;
    m_pFrame->m_settings.Language = 0;
    auto played = [] {
        std::string all;
        for (const std::string& line : host::TakeAudioLog())
            all += line + "\n";
        return all;
    };
    m_pFrame->m_settings.ListenMode = 0;
    EXPECT_TRUE(m_pFrame->PlaySoundFx(SOUND_TILE, 0x113, -1, 1, 0));
    testing_zk::PumpFor(100);
    EXPECT_NE(std::string::npos, played().find("sound01"));
    m_pFrame->m_settings.ListenMode = 1;
    // The arguments are the same as before, with voice set 1. Listening replaces it with the
    // user's Language, 0, so sound00 plays and sound01 does not.
    EXPECT_TRUE(m_pFrame->PlaySoundFx(SOUND_TILE, 0x113, -1, 1, 0));
    testing_zk::PumpFor(100);
    const std::string own = played();
    EXPECT_NE(std::string::npos, own.find("sound00"));
    EXPECT_EQ(std::string::npos, own.find("sound01"));
    // Sound off, or the connection gone: nothing.
    m_pFrame->m_settings.EnableSound = 0;
    EXPECT_FALSE(m_pFrame->PlaySoundFx(SOUND_UI, 37, -1, 0, 0));
    // The audio backend is shared by the whole process, so the next test needs the mixer back.
    host::SetAudioBackend(host::AudioBackend::Mixer);
    m_pApp->m_pSoundEffects = nullptr;
    m_pApp->m_pSoundManager = nullptr;
}

TEST_F(EffectsTest, AnInactiveTableFlashes)
{
    // The counter covers the whole process, so the test compares with its value at the start and
    // not with zero.
    const int before = host::display::GetWindowRequests().nFlash;
    m_pFrame->SetForegroundWindow();
    m_pFrame->FlashIfInactive();
    EXPECT_EQ(before, host::display::GetWindowRequests().nFlash);
    HWND other
        = CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    m_pFrame->FlashIfInactive();
    host::display::PumpUntilIdle();
    EXPECT_EQ(before + 1, host::display::GetWindowRequests().nFlash);
    DestroyWindow(other);
}

TEST_F(EffectsTest, ScreenPositionsFollowTheTurnOrderAndRefuseOtherSeats)
{
    // Without a seated game the position is 0. With the own player on seat 0 the places run
    // against the seat numbers, 3 minus the seat: seat 0 is at the own place 3 and seat 3 at 0. A
    // seat outside 0 to 3 also gives 0, but leaves a line in the log.
    EXPECT_EQ(0, m_pFrame->GetScreenPos(2));
    SeatTheTable();
    EXPECT_EQ(3, m_pFrame->GetScreenPos(0));
    EXPECT_EQ(2, m_pFrame->GetScreenPos(1));
    EXPECT_EQ(1, m_pFrame->GetScreenPos(2));
    EXPECT_EQ(0, m_pFrame->GetScreenPos(3));
    EXPECT_EQ(0, m_pFrame->GetScreenPos(7));
    EXPECT_NE(std::string::npos, Log().find("【CMainFrame::GetScreenPos】seat 7"));
    std::strcpy(m_game.GetPlayer(2)->m_szUserName, "West");
    // Names are compared without regard to case, so "west" finds "West"; an unknown name gives
    // null.
    EXPECT_EQ(m_game.GetPlayer(2), m_pFrame->GetPlayerByName("west"));
    EXPECT_EQ(nullptr, m_pFrame->GetPlayerByName("nobody"));
}

} // namespace

namespace {

// The deal's end and the own countdown's end as the render thread delivers them: the hand's
// work and the time-out reach the interface thread, nothing is done on the render thread's side.
class MainFrameConcurrency : public FrameTest { };

TEST_F(MainFrameConcurrency, DealAndCountdownEndingsOnTheRenderThread)
{
    m_pApp->m_bPlayer = 1;
    MakeFrame();
    CAnimationMgr* table = m_pFrame->GetGameView()->GetAnimationTable();
    AnimParam deal;
    deal.nPeriod = 10;
    deal.nFrames = 5;
    deal.nMode = ANIMMODE_REMOVE;
    deal.nKind = ANIMKIND_DEAL_START;
    deal.dwEventMask = ANIMEVT_STEP | ANIMEVT_REMOVE;
    deal.pListener = m_pFrame.get();
    m_pFrame->StartCountdown(3, 5);
    {
        CAnimLock lock(table);
        // Shortening the period to 10 lets the five-frame countdown end at once instead of after
        // five seconds. It is done under the lock, together with adding the deal, because the
        // render thread is already running.
        if (AnimEntry* e = table->FindById(m_pFrame->m_nCountdownId))
            e->nPeriod = 10;
        table->Start(table->Add(&deal));
    }
    bool timedOut = false;
    testing_zk::PumpUntil(
        [&] {
            for (const auto& t : m_pFrame->Seen_(WM_TIMER))
                timedOut = timedOut || t.wParam == TIMER_COUNTDOWN;
            // The two endings arrive independently, so the wait goes on until both the time-out
            // and the first mouse handler are there, or 5000 has passed.
            return timedOut && m_pFrame->m_mouseHandlers[0] != nullptr;
        },
        5000);
    EXPECT_TRUE(timedOut);
    EXPECT_NE(nullptr, m_pFrame->m_mouseHandlers[0]);
    EXPECT_NE(nullptr, m_pFrame->m_mouseHandlers[1]);
    EXPECT_EQ(0, m_pFrame->m_bCountdown);
    // The warning sound of the last seconds came as a posted request.
    EXPECT_FALSE(m_pFrame->Seen_(WM_PLAY_SOUND_FX).empty());
}

} // namespace

namespace {

// The countdown over the own place as the render thread draws it, for a look.
TEST_F(EffectsTest, TheCountdownOnTheTable)
{
    m_pFrame->StartCountdown(3, 15);
    SeatTheTable();
    m_pFrame->ShowActionBadge(1, 2, 5000);
    m_pFrame->RedrawTable(LAYER_SPRITE);
    // 75 rounds of 20 ms make 1.5 seconds, so the 15-second countdown is still running when the
    // picture is saved, as the flag check confirms.
    for (int i = 0; i < 75; ++i)
        testing_zk::PumpFor(20);
    host::display::SaveScreenPng((startup_test::OutputFolder() + "/table_countdown.png").c_str());
    EXPECT_EQ(1, m_pFrame->m_bCountdown);
    // m_game belongs to this fixture and is destroyed before the base fixture's members, so the
    // frame lets go of it first.
    m_pFrame->SetGameObject(nullptr, nullptr, nullptr);
}

} // namespace
