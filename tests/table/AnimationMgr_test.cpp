/*
 * Drives CAnimationMgr by hand: entries are added and started, Tick is given a number of
 * milliseconds, and the table and the events a Recorder heard are compared with the expected ones.
 * No real clock is involved, so each result follows from period, frame count and mode alone. Most
 * tests clear the record after the setup, because Start and SetState send events too. The later
 * tests let the listener add, remove or throw in the middle of a walk, where slots shift under the
 * manager. Entries are therefore tracked by id, not by slot or pointer.
 */
#include "table/AnimationMgr.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// A copy of the entry's fields at the time of the event. Keeping the pointer would not do, since
// the entry may be moved or removed before the test looks.
struct Heard {
    DWORD dwEvent;
    int nId;
    UINT nFrame;
    int nState;
    bool operator==(const Heard&) const = default;
};

// Records what it hears; an optional reaction runs after the record (with the table's lock held).
class Recorder : public IAnimListener {
public:
    // Recording comes before the reaction, so events caused by the reaction are listed after the
    // one that triggered it, and a reaction that throws still leaves its record. The entry is not
    // touched afterwards, as the reaction may have removed it.
    void OnAnimEvent(DWORD dwEvent, AnimEntry* pEntry) override
    {
        heard.push_back({ dwEvent, pEntry->nId, pEntry->nFrame, pEntry->nState });
        if (react)
            react(dwEvent, pEntry);
    }
    void Draw(HDC, AnimEntry*) override { }

    std::vector<DWORD> Events(int nId) const
    {
        std::vector<DWORD> r;
        for (auto& h : heard)
            if (h.nId == nId)
                r.push_back(h.dwEvent);
        return r;
    }

    std::vector<Heard> heard;
    std::function<void(DWORD, AnimEntry*)> react;
};

// Reaches the id counter, which no caller can move four billion steps in a test.
class CounterMgr : public CAnimationMgr {
public:
    // Sets the id counted as the last one given; the next Add searches onward from it.
    void SetLastId(int n) { m_nLastId = n; }
};

// The six low bits. Under this mask the tests hear start, step, pause, stop, loop and remove.
constexpr DWORD kAll = 0x3F;

AnimParam Param(
    int z, UINT nPeriod, UINT nFrames, int nMode, IAnimListener* pListener, DWORD dwMask = kAll, int nKind = 1)
{
    AnimParam p;
    p.z = z;
    p.nPeriod = nPeriod;
    p.nFrames = nFrames;
    p.nMode = nMode;
    p.nKind = nKind;
    p.dwEventMask = dwMask;
    p.pListener = pListener;
    return p;
}

std::vector<int> Ids(CAnimationMgr& mgr)
{
    std::vector<int> r;
    for (int i = 0; i < mgr.GetCount(); ++i)
        r.push_back(mgr.GetAt(i)->nId);
    return r;
}

std::vector<int> Zs(CAnimationMgr& mgr)
{
    std::vector<int> r;
    for (int i = 0; i < mgr.GetCount(); ++i)
        r.push_back(mgr.GetAt(i)->z);
    return r;
}

} // namespace

TEST(AnimationMgr, HoldsTwoHundredFiftySixEntriesAndTakesOneMoreAfterARemove)
{
    CAnimationMgr mgr;
    AnimParam p = Param(0, 10, 1, ANIMMODE_REMOVE, nullptr);
    std::vector<int> ids;
    for (int i = 0; i < 256; ++i)
        ids.push_back(mgr.Add(&p));
    // Ids begin at 2, so 256 adds end at 257. An Add that fails returns 0, which is why 0 cannot
    // be an id.
    EXPECT_EQ(ids.front(), 2);
    EXPECT_EQ(ids.back(), 257);
    EXPECT_EQ(mgr.GetCount(), 256);
    EXPECT_EQ(mgr.Add(&p), 0);
    EXPECT_EQ(mgr.GetCount(), 256);
    EXPECT_EQ(mgr.Add(nullptr), 0);
    mgr.Remove(ids[100]);
    EXPECT_EQ(mgr.GetCount(), 255);
    // The freed slot is used again but the old id is not: the counter goes on to 258.
    EXPECT_EQ(mgr.Add(&p), 258);
    EXPECT_EQ(mgr.GetAt(256), nullptr);
    EXPECT_EQ(mgr.GetAt(-1), nullptr);
}

TEST(AnimationMgr, IdsSkipMinusOneZeroAndOneWhenTheCounterWraps)
{
    struct Case {
        int nLastId;
        int nExpected;
    };
    // From -2 the next values -1, 0 and 1 are all passed over, giving 2. Only those are skipped:
    // INT_MAX wraps to INT_MIN, which is a valid id.
    for (Case c : { Case { -3, -2 }, Case { -2, 2 }, Case { INT_MAX, INT_MIN }, Case { 1, 2 } }) {
        CounterMgr mgr;
        mgr.SetLastId(c.nLastId);
        AnimParam p;
        EXPECT_EQ(mgr.Add(&p), c.nExpected) << c.nLastId;
    }
    CounterMgr mgr;
    mgr.SetLastId(-3);
    AnimParam p;
    // The elements of a braced list are evaluated from left to right, so the three Adds run in the
    // order written.
    EXPECT_EQ((std::vector<int> { mgr.Add(&p), mgr.Add(&p), mgr.Add(&p) }), (std::vector<int> { -2, 2, 3 }));
}

TEST(AnimationMgr, TableStaysInDescendingZWithZerosPeriodsMadeOne)
{
    CAnimationMgr mgr;
    for (int z : { 5, 10, 1, 100, 10, 64 }) {
        AnimParam p = Param(z, 0, 1, ANIMMODE_REMOVE, nullptr);
        mgr.Add(&p);
    }
    EXPECT_EQ(Zs(mgr), (std::vector<int> { 100, 64, 10, 10, 5, 1 }));
    EXPECT_EQ(mgr.GetAt(0)->nPeriod, 1u);
    // An owner that changes z in place sees the order mended at the next Add.
    mgr.GetAt(5)->z = 200;
    AnimParam p = Param(7, 1, 1, ANIMMODE_REMOVE, nullptr);
    mgr.Add(&p);
    EXPECT_EQ(Zs(mgr), (std::vector<int> { 200, 100, 64, 10, 10, 7, 5 }));
}

TEST(AnimationMgr, ManyFramesInOneTickGiveOneStepThenTheEndAction)
{
    struct Case {
        int nMode;
        std::vector<DWORD> events;
        bool bStays;
        UINT nFrame;
        int nState;
    };
    // Mode 7 is none of the named modes and ends like ANIMMODE_REMOVE. Looping sets the frame back
    // to 0 before its event is sent, so the listener sees 0 there.
    const Case cases[] = {
        { ANIMMODE_HOLD, { ANIMEVT_STEP, ANIMEVT_STOP }, true, 4, ANIMSTATE_STOPPED },
        { ANIMMODE_LOOP, { ANIMEVT_STEP, ANIMEVT_LOOP }, true, 0, ANIMSTATE_RUNNING },
        { ANIMMODE_REMOVE, { ANIMEVT_STEP, ANIMEVT_REMOVE }, false, 4, ANIMSTATE_RUNNING },
        { 7, { ANIMEVT_STEP, ANIMEVT_REMOVE }, false, 4, ANIMSTATE_RUNNING },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nMode);
        CAnimationMgr mgr;
        Recorder rec;
        AnimParam p = Param(0, 50, 4, c.nMode, &rec);
        int id = mgr.Add(&p);
        ASSERT_EQ(mgr.Start(id), 1);
        rec.heard.clear();
        // 230 ms at 50 ms a frame is 4 frames with 30 ms left. All four are told as one step, and
        // the 30 ms remain in nElapsed even after the end action. The result counts entries that
        // stepped, not frames.
        EXPECT_EQ(mgr.Tick(230), 1);
        EXPECT_EQ(rec.Events(id), c.events);
        ASSERT_EQ(rec.heard.size(), 2u);
        EXPECT_EQ(rec.heard[0].nFrame, 4u); // the step is told at the clamped last frame
        EXPECT_EQ(rec.heard[1].nFrame, c.nFrame); // the removed copy keeps its frame
        AnimEntry* e = mgr.FindById(id);
        ASSERT_EQ(e != nullptr, c.bStays);
        if (e) {
            EXPECT_EQ(e->nFrame, c.nFrame);
            EXPECT_EQ(e->nState, c.nState);
            EXPECT_EQ(e->nElapsed, 30u);
        }
    }
}

TEST(AnimationMgr, TickAdvancesOnlyRunningEntriesAndKeepsTheRemainder)
{
    CAnimationMgr mgr;
    Recorder rec;
    AnimParam p = Param(0, 10, 100, ANIMMODE_REMOVE, &rec);
    int running = mgr.Add(&p);
    int added = mgr.Add(&p);
    int paused = mgr.Add(&p);
    int stopped = mgr.Add(&p);
    mgr.Start(running);
    mgr.Start(paused);
    mgr.Start(stopped);
    mgr.SetState(paused, ANIMSTATE_PAUSED);
    mgr.Stop(stopped);
    rec.heard.clear();
    EXPECT_EQ(mgr.Tick(9), 0);
    // The 9 ms of the first tick were kept: 9 + 26 = 35 gives 3 frames and leaves 5 ms.
    EXPECT_EQ(mgr.Tick(26), 1);
    EXPECT_EQ(mgr.FindById(running)->nFrame, 3u);
    EXPECT_EQ(mgr.FindById(running)->nElapsed, 5u);
    EXPECT_EQ(rec.Events(running), (std::vector<DWORD> { ANIMEVT_STEP }));
    for (int id : { added, paused, stopped }) {
        EXPECT_EQ(mgr.FindById(id)->nFrame, 0u);
        EXPECT_EQ(mgr.FindById(id)->nElapsed, 0u);
        EXPECT_TRUE(rec.Events(id).empty());
    }
    EXPECT_EQ(mgr.FindById(added)->nState, ANIMSTATE_ADDED);
    EXPECT_EQ(mgr.FindById(added)->dwLastEvent, 0u);
    // A period that an owner set to 0 counts as 1 ms.
    mgr.FindById(running)->nPeriod = 0;
    // 5 + 7 = 12 ms at 1 ms a frame is 12 frames, taking the entry from 3 to 15. Dividing by the
    // stored 0 would fail.
    EXPECT_EQ(mgr.Tick(7), 1);
    EXPECT_EQ(mgr.FindById(running)->nFrame, 15u); // the 5 ms kept plus 7
    EXPECT_EQ(mgr.FindById(running)->nElapsed, 0u);
}

TEST(AnimationMgr, StartRefusesZeroAndOneAndRestartsEveryEntryForMinusOne)
{
    CAnimationMgr mgr;
    Recorder rec;
    AnimParam p = Param(0, 10, 100, ANIMMODE_REMOVE, &rec);
    int a = mgr.Add(&p);
    int b = mgr.Add(&p);
    mgr.Start(a);
    mgr.Tick(35);
    rec.heard.clear();
    EXPECT_EQ(mgr.Start(0), 0);
    EXPECT_EQ(mgr.Start(1), 0);
    EXPECT_EQ(mgr.Start(b + 1), 0);
    EXPECT_TRUE(rec.heard.empty());
    // Minus one restarts running entries as well: the first had reached frame 3 with 5 ms left and
    // goes back to zero in both. Equal z keeps the order of adding, so it is told first.
    EXPECT_EQ(mgr.Start(-1), 2);
    EXPECT_EQ(rec.heard,
        (std::vector<Heard> {
            { ANIMEVT_START, a, 0, ANIMSTATE_RUNNING }, { ANIMEVT_START, b, 0, ANIMSTATE_RUNNING } }));
    EXPECT_EQ(mgr.FindById(a)->nElapsed, 0u);
}

TEST(AnimationMgr, SetStateTellsTheStateAndKeepsTheFrame)
{
    struct Case {
        int nState;
        int nResult;
        std::vector<DWORD> events;
        int nAfter;
    };
    // Setting the running state is told as a step, not as a start, because the frame is kept.
    // States 4 and 0 are refused: the result is 0, nothing is told and the entry runs on.
    const Case cases[] = {
        { ANIMSTATE_RUNNING, 1, { ANIMEVT_STEP }, ANIMSTATE_RUNNING },
        { ANIMSTATE_PAUSED, 1, { ANIMEVT_PAUSE }, ANIMSTATE_PAUSED },
        { ANIMSTATE_STOPPED, 1, { ANIMEVT_STOP }, ANIMSTATE_STOPPED },
        { 4, 0, {}, ANIMSTATE_RUNNING },
        { 0, 0, {}, ANIMSTATE_RUNNING },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nState);
        CAnimationMgr mgr;
        Recorder rec;
        AnimParam p = Param(0, 10, 100, ANIMMODE_REMOVE, &rec);
        int id = mgr.Add(&p);
        mgr.Start(id);
        mgr.Tick(25);
        rec.heard.clear();
        EXPECT_EQ(mgr.SetState(id, c.nState), c.nResult);
        EXPECT_EQ(rec.Events(id), c.events);
        EXPECT_EQ(mgr.FindById(id)->nState, c.nAfter);
        EXPECT_EQ(mgr.FindById(id)->nFrame, 2u);
        EXPECT_EQ(mgr.FindById(id)->nElapsed, 5u);
        EXPECT_EQ(mgr.SetState(id + 1, c.nState), 0);
        // With one entry in the table, minus one must give the same count as its id did.
        EXPECT_EQ(mgr.SetState(-1, c.nState), c.nResult);
    }
    CAnimationMgr mgr;
    AnimParam p;
    int id = mgr.Add(&p);
    mgr.Start(id);
    EXPECT_EQ(mgr.Stop(id), 1);
    EXPECT_EQ(mgr.FindById(id)->nState, ANIMSTATE_STOPPED);
}

TEST(AnimationMgr, RemoveTellsACopyAndMinusOneTellsEveryEntryInTableOrderBeforeEmptying)
{
    CAnimationMgr mgr;
    Recorder rec;
    std::vector<int> counts;
    // Notes how many entries the table holds while the listener is being told, which shows whether
    // removal comes before or after the event.
    rec.react = [&](DWORD, AnimEntry*) { counts.push_back(mgr.GetCount()); };
    std::vector<int> ids;
    for (int z : { 1, 30, 20 }) {
        AnimParam p = Param(z, 10, 5, ANIMMODE_REMOVE, &rec, ANIMEVT_REMOVE);
        ids.push_back(mgr.Add(&p));
    }
    mgr.Start(ids[0]);
    mgr.Tick(20);
    mgr.Remove(ids[0]);
    ASSERT_EQ(rec.heard.size(), 1u);
    EXPECT_EQ(rec.heard[0], (Heard { ANIMEVT_REMOVE, ids[0], 2, ANIMSTATE_RUNNING }));
    EXPECT_EQ(counts, (std::vector<int> { 2 })); // taken out before the listener hears of it
    mgr.Remove(12345);
    EXPECT_EQ(mgr.GetCount(), 2);
    rec.heard.clear();
    counts.clear();
    // Unlike a single removal, this tells everyone first and empties the table afterwards, so both
    // calls see a count of 2.
    mgr.Remove(-1);
    EXPECT_EQ(rec.Events(ids[1]), (std::vector<DWORD> { ANIMEVT_REMOVE }));
    ASSERT_EQ(rec.heard.size(), 2u);
    EXPECT_EQ(rec.heard[0].nId, ids[1]); // z 30 first
    EXPECT_EQ(rec.heard[1].nId, ids[2]);
    EXPECT_EQ(counts, (std::vector<int> { 2, 2 }));
    EXPECT_EQ(mgr.GetCount(), 0);
}

TEST(AnimationMgr, RemoveExceptWalksFromTheLastSlotAndKeepsTheListedKinds)
{
    CAnimationMgr mgr;
    Recorder rec;
    std::vector<int> ids;
    const int kinds[] = { ANIMKIND_TILE_MOVE, ANIMKIND_COUNTDOWN, ANIMKIND_WIN, ANIMKIND_WAIT_MARKER, ANIMKIND_PHRASE };
    for (int i = 0; i < 5; ++i) {
        // Falling z puts the entries into slots 0 to 4 in the order they are added, so ids[i] sits
        // in slot i.
        AnimParam p = Param(50 - i, 10, 5, ANIMMODE_REMOVE, &rec, kAll, kinds[i]);
        ids.push_back(mgr.Add(&p));
    }
    const int keep[] = { ANIMKIND_COUNTDOWN, ANIMKIND_WAIT_MARKER };
    mgr.RemoveExcept(keep, 2);
    EXPECT_EQ(Ids(mgr), (std::vector<int> { ids[1], ids[3] }));
    ASSERT_EQ(rec.heard.size(), 3u);
    EXPECT_EQ(rec.heard[0].nId, ids[4]);
    EXPECT_EQ(rec.heard[1].nId, ids[2]);
    EXPECT_EQ(rec.heard[2].nId, ids[0]);
    // An empty list keeps nothing, so the remaining entries go too.
    mgr.RemoveExcept(nullptr, 0);
    EXPECT_EQ(mgr.GetCount(), 0);
}

TEST(AnimationMgr, AMaskedEventIsNotHeardButStillRecorded)
{
    CAnimationMgr mgr;
    Recorder rec;
    AnimParam p = Param(0, 10, 1, ANIMMODE_HOLD, &rec, ANIMEVT_STOP);
    int id = mgr.Add(&p);
    mgr.Start(id);
    EXPECT_TRUE(rec.heard.empty());
    EXPECT_EQ(mgr.FindById(id)->dwLastEvent, static_cast<DWORD>(ANIMEVT_START));
    mgr.SetState(id, ANIMSTATE_PAUSED);
    EXPECT_EQ(mgr.FindById(id)->dwLastEvent, static_cast<DWORD>(ANIMEVT_PAUSE));
    mgr.SetState(id, ANIMSTATE_RUNNING);
    EXPECT_EQ(mgr.FindById(id)->dwLastEvent, static_cast<DWORD>(ANIMEVT_STEP));
    // The only frame ends here. The step is masked and the stop is let through, so just the stop
    // is heard.
    mgr.Tick(10);
    EXPECT_EQ(rec.Events(id), (std::vector<DWORD> { ANIMEVT_STOP }));
    // Without a listener an entry only counts time.
    AnimParam q = Param(0, 10, 1, ANIMMODE_LOOP, nullptr);
    int quiet = mgr.Add(&q);
    mgr.Start(quiet);
    // The held entry above is stopped by now, so only the quiet one is counted.
    EXPECT_EQ(mgr.Tick(10), 1);
    EXPECT_EQ(mgr.FindById(quiet)->dwLastEvent, static_cast<DWORD>(ANIMEVT_LOOP));
}

TEST(AnimationMgr, ListenersThatChangeTheTableDuringATickLeaveItConsistent)
{
    // Removing everything on the first step: the rest of the walk finds nothing left to touch.
    {
        CAnimationMgr mgr;
        Recorder rec;
        // Remove(-1) sends remove events back into this reaction; the check for a step keeps it
        // from calling itself again. The entry that stepped is gone by then, so its own end action
        // must not tell a second removal.
        rec.react = [&](DWORD ev, AnimEntry*) {
            if (ev == ANIMEVT_STEP)
                mgr.Remove(-1);
        };
        for (int i = 0; i < 5; ++i) {
            AnimParam p = Param(i, 10, 1, ANIMMODE_REMOVE, &rec);
            mgr.Add(&p);
        }
        mgr.Start(-1);
        rec.heard.clear();
        EXPECT_EQ(mgr.Tick(10), 1);
        EXPECT_EQ(mgr.GetCount(), 0);
        EXPECT_EQ(rec.heard.size(), 6u); // one step, then five removals
    }
    // Adding an entry with a larger z on every end: each old entry still steps once, and the
    // end action reaches the entry that ended, wherever the sort moved it.
    {
        CAnimationMgr mgr;
        Recorder rec;
        std::vector<int> added;
        rec.react = [&](DWORD ev, AnimEntry* e) {
            // The entry is read before Add is called, since the sort in Add can move entries and
            // leave e pointing at another one.
            if (ev != ANIMEVT_STEP || e->nFrame != e->nFrames)
                return;
            AnimParam p = Param(1000 + static_cast<int>(added.size()), 10, 1, ANIMMODE_REMOVE, nullptr);
            added.push_back(mgr.Add(&p));
            mgr.Start(added.back());
        };
        std::vector<int> ids;
        for (int i = 0; i < 4; ++i) {
            AnimParam p = Param(10 - i, 10, 1, i % 2 ? ANIMMODE_HOLD : ANIMMODE_REMOVE, &rec);
            ids.push_back(mgr.Add(&p));
        }
        mgr.Start(-1);
        rec.heard.clear();
        EXPECT_EQ(mgr.Tick(10), 4);
        EXPECT_EQ(added.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            std::vector<DWORD> want { ANIMEVT_STEP, i % 2 ? ANIMEVT_STOP : ANIMEVT_REMOVE };
            EXPECT_EQ(rec.Events(ids[i]), want) << i;
        }
        // Each new z is larger than the one before, so the added entries stand in reverse order.
        // Of the old ones, the two in hold mode remain.
        EXPECT_EQ(Ids(mgr), (std::vector<int> { added[3], added[2], added[1], added[0], ids[1], ids[3] }));
        for (int id : added)
            EXPECT_EQ(mgr.FindById(id)->nFrame, 0u); // not ticked in the tick that made them
    }
    // A listener that throws: the walk goes on to the next entries.
    {
        CAnimationMgr mgr;
        Recorder rec;
        // The exception must not leave Tick. All three entries still step and are counted, and
        // each is recorded because the record is made before the throw.
        rec.react = [](DWORD, AnimEntry*) { throw std::runtime_error("owner failed"); };
        for (int i = 0; i < 3; ++i) {
            AnimParam p = Param(i, 10, 5, ANIMMODE_REMOVE, &rec, ANIMEVT_STEP);
            mgr.Add(&p);
        }
        mgr.Start(-1);
        EXPECT_EQ(mgr.Tick(10), 3);
        EXPECT_EQ(rec.heard.size(), 3u);
    }
}

TEST(AnimationMgr, ListenersThatChangeTheTableDuringRemoveExceptLeaveItConsistent)
{
    CAnimationMgr mgr;
    Recorder rec;
    int nAdded = 0;
    // Each removal adds a kept entry in front and removes the entry one slot below.
    rec.react = [&](DWORD ev, AnimEntry*) {
        if (ev != ANIMEVT_REMOVE)
            return;
        AnimParam p = Param(100, 10, 1, ANIMMODE_REMOVE, nullptr, 0, ANIMKIND_COUNTDOWN);
        if (mgr.Add(&p))
            ++nAdded;
        AnimEntry* last = mgr.GetAt(mgr.GetCount() - 1);
        // This Remove sends a remove event, which runs the reaction again from inside itself. The
        // chain ends once the last slot holds a countdown entry; those have no listener, and
        // RemoveExcept then finds its table changed far below the slot it was at.
        if (last && last->nKind != ANIMKIND_COUNTDOWN)
            mgr.Remove(last->nId);
    };
    for (int i = 0; i < 10; ++i) {
        AnimParam p = Param(50 - i, 10, 1, ANIMMODE_REMOVE, &rec, ANIMEVT_REMOVE, ANIMKIND_TILE_MOVE);
        mgr.Add(&p);
    }
    const int keep[] = { ANIMKIND_COUNTDOWN };
    mgr.RemoveExcept(keep, 1);
    for (int i = 0; i < mgr.GetCount(); ++i)
        EXPECT_EQ(mgr.GetAt(i)->nKind, ANIMKIND_COUNTDOWN) << i;
    // Every survivor must come from a successful Add in the reaction: none of the ten may remain
    // and no kept entry may be lost.
    EXPECT_EQ(mgr.GetCount(), nAdded);
}
