/*
 * Drives a render stage whose drawing hooks only count and record, mostly against a clock that the
 * tests move by hand. A stage is created from an init record, then given an animation table and a
 * render thread. Invalidations, view changes and advancing entries turn into layer bits, which the
 * next frame hands to Render before EndFrame and a repaint on the window's thread. The counters
 * are shared between the render thread and the test, so they are atomic, and the thread has to
 * stop before they are destroyed.
 */
#include "stage_fixture.h"

#include "host/sys/interlocked.h"
#include "host/sys/wait.h"
#include "table/AnimationMgr.h"
#include "table/RenderStage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using stage_test::Observed;
using stage_test::Paints;
using stage_test::PumpUntil;
using stage_test::StageTest;

namespace {

// Counts frames and the hooks' calls; the geometry hooks record the size still stored.
class CountingStage : public CRenderStage {
public:
    // The render thread calls the overrides and writes the counters of this class, so it has to
    // end before they go. Stopping in the base destructor would be too late. A stage whose thread
    // was never started also passes through here, and the stop then simply succeeds.
    ~CountingStage() override { StopRenderThread(); }

    // The count goes up before the possible throw, so a frame that fails shows in nRenders but not
    // in nEnds. rcLast is a plain RECT and is read only in the test that composes on its own
    // thread.
    void Render(DWORD dwLayers, const RECT* rc) override
    {
        ++nRenders;
        dwLastLayers = dwLayers;
        rcLast = *rc;
        // The exchange clears the flag as it reads it, so one setting makes one frame throw and
        // the next one draws.
        if (bThrow.exchange(false))
            throw std::runtime_error("drawing failed");
        if (onRender)
            onRender();
    }
    void EndFrame() override { ++nEnds; }
    // These hooks run before the new value is stored, so each line holds the requested pair and
    // then the old one: the first canvas of 100 by 80 gives "canvas 100x80 was 0x0".
    void OnCanvasSize(int cx, int cy) override { hooks.push_back(Said("canvas", cx, cy, m_nCanvasCx, m_nCanvasCy)); }
    void OnViewOrigin(int x, int y) override { hooks.push_back(Said("origin", x, y, m_nViewX, m_nViewY)); }
    void OnViewSize(int cx, int cy) override { hooks.push_back(Said("view", cx, cy, m_nViewCx, m_nViewCy)); }

    static std::string Said(const char* what, int a, int b, int was1, int was2)
    {
        return std::string(what) + " " + std::to_string(a) + "x" + std::to_string(b) + " was " + std::to_string(was1)
            + "x" + std::to_string(was2);
    }

    std::atomic<int> nRenders { 0 };
    std::atomic<int> nEnds { 0 };
    std::atomic<DWORD> dwLastLayers { 0 };
    std::atomic<bool> bThrow { false };
    RECT rcLast {};
    // Called on the thread that renders. It is not atomic, so set it before the render thread
    // starts.
    std::function<void()> onRender;
    std::vector<std::string> hooks;
};

using Stage = Observed<CountingStage>;

// Passes each event to a replaceable function, on whichever thread raised it: a start comes on the
// thread that called Start, a step on the render thread. Set react before the entry is started.
class Calls : public IAnimListener {
public:
    void OnAnimEvent(DWORD dwEvent, AnimEntry* pEntry) override
    {
        if (react)
            react(dwEvent, pEntry);
    }
    void Draw(HDC, AnimEntry*) override { }
    std::function<void(DWORD, AnimEntry*)> react;
};

// Takes the table's lock from a third thread: false when it is still held elsewhere after two seconds.
bool LockIsFree(CAnimationMgr& mgr)
{
    std::atomic<bool> got { false };
    std::thread t([&] {
        mgr.Lock();
        got = true;
        mgr.Unlock();
    });
    for (int i = 0; i < 2000 && !got; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!got) {
        t.detach();
        return false;
    }
    t.join();
    return true;
}

} // namespace

using RenderStage = StageTest;
using RenderStageConcurrency = StageTest;

TEST(RenderStageLayers, MergeKeepsTheBackgroundElseTheDeeperLayer)
{
    // If either side has the top bit, the result is that bit alone; otherwise it is the larger
    // value. So 0xE0000000 with 0x40000000 gives 0x80000000, which is neither the larger input nor
    // the two combined.
    struct Case {
        DWORD a, b, merged;
    };
    const Case cases[] = {
        { 0x20000000, 0x40000000, 0x40000000 },
        { 0x40000000, 0x20000000, 0x40000000 },
        { 0, 0x20000000, 0x20000000 },
        { 0, 0, 0 },
        { 0x80000000, 0x20000000, 0x80000000 },
        { 0x40000000, 0x80000000, 0x80000000 },
        { 0x80000000, 0, 0x80000000 },
        { 0xE0000000, 0x40000000, 0x80000000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MergeLayers(c.a, c.b), c.merged) << std::hex << c.a << " " << c.b;
}

TEST_F(RenderStage, CreateSetsCanvasOriginAndViewInOrderAndKeepsTheTopLayerBits)
{
    Stage stage;
    StageInit init = InitRecord(100, 80, 0xE000FFFF);
    init.nViewX = 10;
    init.nViewY = 5;
    init.nViewCx = 60;
    init.nViewCy = 40;
    ASSERT_TRUE(stage.Create(&init));
    // The canvas has to come first, because origin and view are checked against its size.
    EXPECT_EQ(stage.hooks,
        (std::vector<std::string> { "canvas 100x80 was 0x0", "origin 10x5 was 0x0", "view 60x40 was 0x0" }));
    // Of 0xE000FFFF the three top bits stay and the sixteen low ones are dropped.
    EXPECT_EQ(stage.GetLayers(), 0xE0000000u);
    EXPECT_EQ(stage.GetViewWidth(TRUE), 60);
    EXPECT_EQ(stage.Dirty(), static_cast<DWORD>(LAYER_BACKGROUND));
    RECT rc;
    stage.GetViewRect(&rc);
    EXPECT_EQ(rc.right, 60);
    EXPECT_EQ(rc.bottom, 40);
    // A null record is refused and leaves the stage as it was: the checks below still find the 60
    // by 40 view on the 100 by 80 canvas.
    EXPECT_FALSE(stage.Create(nullptr));
    // The unclipped width stops at the canvas edge.
    stage.SetViewOrigin(70, 60);
    // From origin 70 the canvas has 100 - 70 = 30 columns left, fewer than the 60 of the view;
    // from 60 it has 80 - 60 = 20 rows. Passing TRUE gives the stored size, whatever the origin.
    EXPECT_EQ(stage.GetViewWidth(FALSE), 30);
    EXPECT_EQ(stage.GetViewHeight(FALSE), 20);
    EXPECT_EQ(stage.GetViewHeight(TRUE), 40);
    // Composing without a clip renders the view in canvas coordinates; a clip outside it renders nothing.
    stage.Compose(LAYER_SPRITE, nullptr);
    EXPECT_EQ(stage.nRenders.load(), 1);
    EXPECT_EQ(stage.rcLast.left, 70);
    // The right edge is 70 + 60 = 130: the view rectangle is not cut at the canvas width of 100.
    EXPECT_EQ(stage.rcLast.right, 130);
    RECT far { 0, 0, 20, 20 };
    stage.Compose(LAYER_SPRITE, &far);
    EXPECT_EQ(stage.nRenders.load(), 1);
    // The view covers 70 to 130 across and 60 to 100 down, so this clip leaves the piece that ends
    // at 80 and 70.
    RECT part { 0, 0, 80, 70 };
    stage.Compose(LAYER_SPRITE, &part);
    EXPECT_EQ(stage.rcLast.right, 80);
    EXPECT_EQ(stage.rcLast.bottom, 70);
}

TEST_F(RenderStage, SizesOutsideTheCanvasAreIgnoredAndMarkNothing)
{
    struct Case {
        const char* what;
        int a, b;
        bool bAccepted;
    };
    // Each case starts from a 50 by 50 view at the origin of a 100 by 80 canvas. A view may
    // measure 1 to 100 by 1 to 80, while an origin may lie from 0 up to and including 100 and 80.
    // Asking for the value already stored counts as not accepted.
    const Case cases[] = {
        { "view", 101, 10, false },
        { "view", 0, 10, false },
        { "view", 10, 81, false },
        { "view", 10, -1, false },
        { "view", 50, 50, false }, // unchanged
        { "view", 100, 80, true },
        { "view", 1, 1, true },
        { "origin", 100, 80, true },
        { "origin", 101, 0, false },
        { "origin", 0, 81, false },
        { "origin", -1, 0, false },
        { "origin", 0, 0, false }, // unchanged
        { "canvas", 0, 10, false },
        { "canvas", 100, 80, false }, // unchanged
        { "canvas", 120, 90, true },
    };
    for (const Case& c : cases) {
        const std::string name = c.what;
        SCOPED_TRACE(name + " " + std::to_string(c.a) + "x" + std::to_string(c.b));
        Stage stage;
        StageInit init = InitRecord(100, 80);
        init.nViewCx = init.nViewCy = 50;
        ASSERT_TRUE(stage.Create(&init));
        // Creation leaves a background mark and its own hook lines; both are cleared so that what
        // follows comes from the one setter under test.
        stage.TakeDirty();
        stage.hooks.clear();
        int got1 = 0, got2 = 0;
        if (name == "view") {
            stage.SetViewSize(c.a, c.b);
            got1 = stage.GetViewWidth(TRUE);
            got2 = stage.GetViewHeight(TRUE);
        } else if (name == "origin") {
            stage.SetViewOrigin(c.a, c.b);
            got1 = stage.ViewX();
            got2 = stage.ViewY();
        } else {
            stage.SetCanvasSize(c.a, c.b);
        }
        EXPECT_EQ(stage.hooks.size(), c.bAccepted ? 1u : 0u);
        if (name == "canvas") {
            EXPECT_EQ(stage.Dirty(), 0u); // a new canvas marks nothing
            continue;
        }
        EXPECT_EQ(stage.Dirty(), c.bAccepted ? static_cast<DWORD>(LAYER_BACKGROUND) : 0u);
        if (c.bAccepted) {
            EXPECT_EQ(got1, c.a);
            EXPECT_EQ(got2, c.b);
        }
    }
}

TEST_F(RenderStage, ThreadStartsAtThirtyOneMsForZeroAndKeepsRunningForTheSameRequest)
{
    CAnimationMgr mgr, other;
    Stage stage;
    StageInit init = InitRecord(100, 80);
    ASSERT_TRUE(stage.Create(&init));
    EXPECT_TRUE(stage.StopRenderThread()); // never started
    EXPECT_FALSE(stage.StartRenderThread(nullptr, 31));
    EXPECT_FALSE(stage.IsRendering());
    ASSERT_TRUE(stage.StartRenderThread(&mgr, 0));
    EXPECT_EQ(stage.Interval(), 31);
    // Kept to tell whether a later request reuses the thread. An interval of 0 or -5 stands for
    // 31, so the next two calls ask for what is already running and change nothing.
    HANDLE first = stage.Thread();
    EXPECT_TRUE(stage.StartRenderThread(&mgr, 31));
    EXPECT_TRUE(stage.StartRenderThread(&mgr, -5));
    EXPECT_EQ(stage.Thread(), first);
    // 30 ms pass without a frame step; the 31st brings the frame that creation marked.
    ASSERT_TRUE(stage.Step(30, false));
    // The test clock stands still here; the real pause gives a thread that woke too early time to
    // be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stage.Steps(), 0);
    ASSERT_TRUE(stage.Step(1));
    EXPECT_EQ(stage.nRenders.load(), 1);
    EXPECT_EQ(stage.dwLastLayers.load(), static_cast<DWORD>(LAYER_BACKGROUND));
    // Another interval or table is a new thread.
    ASSERT_TRUE(stage.StartRenderThread(&mgr, 50));
    EXPECT_NE(stage.Thread(), first);
    HANDLE second = stage.Thread();
    ASSERT_TRUE(stage.StartRenderThread(&other, 50));
    EXPECT_NE(stage.Thread(), second);
    EXPECT_EQ(stage.GetAnimMgr(), &other);
    // Destroy also stops the running thread and lets go of the table and the window.
    EXPECT_TRUE(stage.Destroy());
    EXPECT_FALSE(stage.IsRendering());
    EXPECT_EQ(stage.GetAnimMgr(), nullptr);
    EXPECT_EQ(stage.GetWindow(), nullptr);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_FAILED); // closed
}

TEST_F(RenderStage, AnIdleStageSleepsAndOneInvalidationComposesOneFrame)
{
    CAnimationMgr mgr;
    Stage stage;
    StageInit init = InitRecord(100, 80);
    ASSERT_TRUE(stage.Create(&init));
    ASSERT_TRUE(stage.StartRenderThread(&mgr, 0));
    ASSERT_TRUE(stage.Step(31)); // the frame creation marked
    ASSERT_EQ(stage.nRenders.load(), 1);
    // The first repaint has to be served now, or it would be added to the count that is compared
    // further down.
    ASSERT_TRUE(PumpUntil([] { return Paints() >= 1; }));
    // Nothing dirty and nothing running (an entry added but not started): the thread sleeps.
    AnimParam p;
    p.nPeriod = 10;
    p.nFrames = 5;
    mgr.Add(&p);
    // Wake-ups are compared as well as frames, because a thread that woke in vain 33 times would
    // still render nothing.
    const LONG wakes = stage.Wakes();
    for (int i = 0; i < 33; ++i)
        ASSERT_TRUE(stage.Step(31, false));
    EXPECT_EQ(stage.Wakes(), wakes);
    EXPECT_EQ(stage.nRenders.load(), 1);
    // A dirty mark after a long sleep is drawn at once, sprites only.
    const int paints = Paints();
    // The clock is not moved: more than an interval has passed since the last frame, so the mark
    // alone has to wake the thread.
    stage.Invalidate(LAYER_SPRITE);
    // Waiting for the thread to be back at its wait, and not only for the frame, keeps the next
    // clock move from overlapping this one.
    ASSERT_TRUE(PumpUntil([&] { return stage.nRenders.load() == 2 && Paints() == paints + 1 && stage.Waiting(); }));
    EXPECT_EQ(stage.nEnds.load(), 2);
    EXPECT_EQ(stage.dwLastLayers.load(), static_cast<DWORD>(LAYER_SPRITE));
    // One frame an interval at most: marks meanwhile wait for the interval to end.
    stage.Invalidate(LAYER_SPRITE);
    ASSERT_TRUE(stage.Step(30, false));
    EXPECT_EQ(stage.nRenders.load(), 2);
    ASSERT_TRUE(stage.Step(1));
    EXPECT_EQ(stage.nRenders.load(), 3);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(stage.Step(31, false));
    EXPECT_EQ(stage.nRenders.load(), 3);
    // A running entry that advances is a frame of its own, sprites only.
    mgr.Start(-1);
    // The entry's period is 10, so 31 ms are more than enough for it to advance.
    ASSERT_TRUE(stage.Step(31));
    EXPECT_EQ(stage.nRenders.load(), 4);
    EXPECT_EQ(stage.dwLastLayers.load(), static_cast<DWORD>(LAYER_SPRITE));
}

// The thread wakes when the soonest running entry is due, and an entry started meanwhile counts
// its time from its start.
TEST_F(RenderStage, TheThreadSleepsUntilAnEntryIsDue)
{
    CAnimationMgr mgr;
    Stage stage;
    StageInit init = InitRecord(100, 80);
    ASSERT_TRUE(stage.Create(&init));
    ASSERT_TRUE(stage.StartRenderThread(&mgr, 31));
    ASSERT_TRUE(stage.Step(31)); // creation's frame
    AnimParam slow;
    slow.nPeriod = 1000;
    slow.nFrames = 100;
    const int slowId = mgr.Add(&slow);
    mgr.Start(slowId);
    const LONG steps = stage.Steps();
    // Nine steps make 900 ms, less than the slow entry's period of 1000. Many intervals of 31 ms
    // go by, yet none of them may wake the thread.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(stage.Step(100, false)); // 900 ms
    EXPECT_EQ(stage.Steps(), steps);
    AnimParam quick;
    quick.nPeriod = 31;
    quick.nFrames = 100;
    const int quickId = mgr.Add(&quick);
    mgr.Start(quickId);
    ASSERT_TRUE(stage.Step(31));
    EXPECT_EQ(stage.Steps(), steps + 1);
    {
        // The lock keeps the render thread from changing the entries while they are read, and the
        // block gives it back before the next step.
        CAnimLock lock(&mgr);
        EXPECT_EQ(mgr.FindById(quickId)->nFrame, 1u); // not the 900 ms before it started
        EXPECT_EQ(mgr.FindById(slowId)->nFrame, 0u);
        // 900 ms before the quick entry started plus the 31 ms since.
        EXPECT_EQ(mgr.FindById(slowId)->nElapsed, 931u);
    }
    // The wait for the stopped entry ends with nothing to draw; the next frame is the slow one's.
    mgr.Stop(quickId);
    // 931 + 68 = 999, one short of the slow entry's period, so this wake-up advances nothing. One
    // more millisecond makes 1000 and brings its first frame.
    ASSERT_TRUE(stage.Step(68));
    EXPECT_EQ(stage.Steps(), steps + 2);
    ASSERT_TRUE(stage.Step(1));
    CAnimLock lock(&mgr);
    EXPECT_EQ(mgr.FindById(slowId)->nFrame, 1u);
}

TEST_F(RenderStage, ARenderThatThrowsLosesThatFrameOnly)
{
    CAnimationMgr mgr;
    Stage stage;
    StageInit init = InitRecord(100, 80);
    ASSERT_TRUE(stage.Create(&init));
    stage.bThrow = true;
    ASSERT_TRUE(stage.StartRenderThread(&mgr, 31));
    ASSERT_TRUE(stage.Step(31));
    EXPECT_EQ(stage.nRenders.load(), 1);
    EXPECT_EQ(stage.nEnds.load(), 0); // the rest of that frame was skipped
    // An exception that left the table locked would block its next user, so the lock is tried from
    // outside.
    EXPECT_TRUE(LockIsFree(mgr));
    // The lost frame is not drawn again by itself: its marks are used up, and drawing resumes with
    // a new invalidation.
    ASSERT_TRUE(stage.Step(31, false));
    EXPECT_EQ(stage.nRenders.load(), 1);
    stage.Invalidate(LAYER_OVERLAY);
    ASSERT_TRUE(PumpUntil([&] { return stage.nEnds.load() == 1 && stage.Waiting(); }));
    EXPECT_EQ(stage.nRenders.load(), 2);
    EXPECT_EQ(stage.nEnds.load(), 1);
    EXPECT_EQ(stage.dwLastLayers.load(), static_cast<DWORD>(LAYER_OVERLAY));
}

TEST_F(RenderStageConcurrency, StoppingWhileAFramesRepaintIsQueuedReturnsAndTheRepaintStillRuns)
{
    CAnimationMgr mgr;
    Stage stage;
    StageInit init = InitRecord(100, 80);
    ASSERT_TRUE(stage.Create(&init));
    ASSERT_TRUE(stage.StartRenderThread(&mgr, 31));
    // The clock may move only once the thread is waiting, so that the 31 ms are counted from a
    // known state.
    ASSERT_TRUE(PumpUntil([&] { return stage.Waiting(); }));
    // Without pumping: the frame is composed, then its repaint is queued for this thread.
    host::AdvanceTestClock(31);
    // This polls with plain sleeps because PumpUntil would serve the very repaint that has to stay
    // in the queue.
    for (int i = 0; i < 5000 && stage.nEnds.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(stage.nEnds.load(), 1);
    // EndFrame is counted before the repaint is queued, so the thread gets a moment to reach that
    // point.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Paints(), 0);

    // Should the stop not serve the repaint, moving the clock past its time-outs ends the test.
    std::atomic<bool> stopped { false }, rescued { false };
    // After about five seconds of real time the clock jumps ahead by 10000 ms, again and again
    // until the stop returns. The rescued flag then fails the test, since a stop that ended
    // through its time-outs did not serve the repaint.
    std::thread watchdog([&] {
        for (int i = 0; i < 5000 && !stopped; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (!stopped) {
            rescued = true;
            host::AdvanceTestClock(10000);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    EXPECT_TRUE(stage.StopRenderThread());
    stopped = true;
    watchdog.join();
    EXPECT_FALSE(rescued.load());
    EXPECT_FALSE(stage.IsRendering());
    // The render thread does not wait for its repaint, so it may end before the stop serves the
    // call; the call still runs, once, when this thread next takes its messages.
    ASSERT_TRUE(PumpUntil([] { return Paints() >= 1; }));
    EXPECT_EQ(Paints(), 1);
}

TEST_F(RenderStageConcurrency, LayersAskedForByListenersReachTheNextFrame)
{
    CAnimationMgr mgr;
    Stage stage;
    StageInit init = InitRecord(100, 80);
    ASSERT_TRUE(stage.Create(&init));
    ASSERT_TRUE(stage.StartRenderThread(&mgr, 31));
    ASSERT_TRUE(stage.Step(31)); // creation's frame
    ASSERT_EQ(stage.nRenders.load(), 1);

    // On the user-interface thread (told of Start) the request becomes a dirty mark.
    Calls onStart;
    onStart.react = [&](DWORD ev, AnimEntry*) {
        if (ev == ANIMEVT_START)
            stage.AddFrameLayers(LAYER_OVERLAY);
    };
    AnimParam p;
    // The period is far longer than the test lasts, so this entry never advances and the start is
    // its one event.
    p.nPeriod = 100000;
    p.nFrames = 1;
    p.dwEventMask = ANIMEVT_START;
    p.pListener = &onStart;
    mgr.Start(mgr.Add(&p));
    // The mark is there as soon as Start returns, so the listener was called within Start, on this
    // thread.
    EXPECT_EQ(stage.Dirty(), static_cast<DWORD>(LAYER_OVERLAY));
    ASSERT_TRUE(stage.Step(31));
    EXPECT_EQ(stage.nRenders.load(), 2);
    EXPECT_EQ(stage.dwLastLayers.load(), static_cast<DWORD>(LAYER_OVERLAY));

    // On the render thread (told of a step) it deepens that frame alone.
    std::atomic<int> asks { 1 };
    Calls onStep;
    // fetch_sub returns the value before the subtraction: 1 at the first step, which asks for the
    // overlay, and 0 or less later, which asks for nothing.
    onStep.react = [&](DWORD ev, AnimEntry*) {
        if (ev == ANIMEVT_STEP && asks.fetch_sub(1) > 0)
            stage.AddFrameLayers(LAYER_OVERLAY);
    };
    p.nPeriod = 31;
    p.nFrames = 100;
    p.dwEventMask = ANIMEVT_STEP;
    p.pListener = &onStep;
    mgr.Start(mgr.Add(&p));
    // This entry listens for steps only, so starting it marks nothing.
    EXPECT_EQ(stage.Dirty(), 0u);
    ASSERT_TRUE(stage.Step(31));
    EXPECT_EQ(stage.nRenders.load(), 3);
    EXPECT_EQ(stage.dwLastLayers.load(), static_cast<DWORD>(LAYER_OVERLAY));
    EXPECT_EQ(stage.Dirty(), 0u);
    // The request does not carry over: the second step draws the sprites alone.
    ASSERT_TRUE(stage.Step(31));
    EXPECT_EQ(stage.nRenders.load(), 4);
    EXPECT_EQ(stage.dwLastLayers.load(), static_cast<DWORD>(LAYER_SPRITE));
}

TEST_F(RenderStageConcurrency, TheRenderThreadRunsCleanlyAgainstUserInterfaceChanges)
{
    CAnimationMgr mgr;
    Stage stage;
    StageInit init = InitRecord(320, 240);
    ASSERT_TRUE(stage.Create(&init));
    std::atomic<int> seen { 0 };
    stage.onRender = [&] {
        // The sprite pass walks the table as the layered stage does.
        int zPrev = 1 << 30;
        // The walk ends at the first null entry. Each z may equal the one before but not exceed
        // it, and the first value of zPrev lies above every z used here.
        for (int i = 0; AnimEntry* e = mgr.GetAt(i); ++i) {
            EXPECT_LE(e->z, zPrev);
            zPrev = e->z;
            ++seen;
        }
    };
    Calls owner;
    owner.react = [&](DWORD ev, AnimEntry* e) {
        if (ev == ANIMEVT_STEP && e->nFrame == 2)
            stage.AddFrameLayers(LAYER_OVERLAY);
        if (ev == ANIMEVT_REMOVE)
            PostMessage(m_hWnd, WM_NULL, 0, 0);
    };
    ASSERT_TRUE(stage.StartRenderThread(&mgr, 0));
    std::vector<int> ids;
    for (int i = 0; i < 300; ++i) {
        AnimParam p;
        // 37 and 101 share no factor, so 101 turns in a row give 101 different values in mixed
        // order: 0, 37, 74, 10 and so on. Entries therefore get inserted at all depths.
        p.z = (i * 37) % 101;
        p.nPeriod = 5 + i % 20;
        p.nFrames = 1 + i % 6;
        p.nMode = 1 + i % 3;
        p.dwEventMask = 0x3F;
        p.pListener = &owner;
        int id = mgr.Add(&p);
        if (id)
            ids.push_back(id);
        mgr.Start(id);
        if (i % 3 == 0 && !ids.empty()) {
            mgr.Remove(ids.front());
            ids.erase(ids.begin());
        }
        if (i % 50 == 25) {
            const int kinds[] = { 0 };
            mgr.RemoveExcept(kinds, 1);
        }
        // The size alternates each turn because an unchanged size would be ignored and mark
        // nothing.
        stage.SetViewSize(i % 2 ? 320 : 200, i % 2 ? 240 : 150);
        stage.SetViewOrigin(i % 7, i % 5);
        stage.Invalidate(i % 4 == 0 ? DWORD(LAYER_SPRITE) : 0u);
        if (i % 10 == 0) {
            ASSERT_TRUE(stage.Step(31)); // now and then a whole wake-up
        } else {
            // Moves of 7 to 31 ms mostly end inside an interval, so the changes above meet the
            // thread at varying points of its wait.
            host::AdvanceTestClock(7 + i % 25);
            // Serves the repaints and the messages that the listener posted.
            host::display::PumpUntilIdle();
        }
    }
    // With the thread gone, the counts below can no longer change while they are read.
    EXPECT_TRUE(stage.StopRenderThread());
    EXPECT_GT(stage.nRenders.load(), 0);
    EXPECT_GT(seen.load(), 0);
}
