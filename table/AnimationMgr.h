// The table's one list of timed animations. Entries only count frames and tell their owner;
// the owner gives the fields their meaning and draws the entry when the canvas asks it to.
#pragma once

#include "host/base/types.h"
#include "host/gdi/object.h"
#include "host/sys/sync.h"

struct AnimEntry;

// Event bits handed to a listener (and kept in AnimEntry::dwLastEvent).
enum AnimEvent : DWORD {
    ANIMEVT_START = 1,
    ANIMEVT_PAUSE = 2,
    ANIMEVT_STOP = 4, // also: held at the last frame
    ANIMEVT_REMOVE = 8,
    ANIMEVT_LOOP = 16,
    ANIMEVT_STEP = 32, // also: set running again
};

// End actions (AnimParam::nMode); any value but hold and loop removes the entry.
enum AnimMode : int {
    ANIMMODE_HOLD = 1,
    ANIMMODE_REMOVE = 2,
    ANIMMODE_LOOP = 3,
};

// Entry states (AnimEntry::nState).
enum AnimState : int {
    ANIMSTATE_ADDED = 0,
    ANIMSTATE_RUNNING = 1,
    ANIMSTATE_PAUSED = 2,
    ANIMSTATE_STOPPED = 3,
};

// Which animation an entry is; the owners and the sprite pass switch on it.
enum AnimKind : int {
    ANIMKIND_TILE_LIFT = 1,
    ANIMKIND_TILE_SORT = 2,
    ANIMKIND_TILE_MOVE = 3,
    ANIMKIND_TILE_MELD = 11,
    ANIMKIND_TILE_DISCARD = 12,
    ANIMKIND_TILE_DRAW = 13,
    ANIMKIND_TILE_SHOW = 14,
    ANIMKIND_TILE_WILD = 15,
    ANIMKIND_SHUFFLE = 21,
    ANIMKIND_WALL_BUILD = 22,
    ANIMKIND_DEAL_START = 24,
    ANIMKIND_BOUNCE = 31,
    ANIMKIND_PLAYER_WAIT = 41,
    ANIMKIND_ACTION_BADGE = 42,
    ANIMKIND_COUNTDOWN = 51,
    ANIMKIND_WAIT_MARKER = 52,
    ANIMKIND_SHOW_TILES = 53,
    ANIMKIND_CALL = 54,
    ANIMKIND_WIN = 55,
    ANIMKIND_PHRASE = 61,
    ANIMKIND_PLAYER_STATE = 71,
    ANIMKIND_PLAYER_AWARD = 73,
    ANIMKIND_ITEM_FLIGHT = 74,
};

// The owner of entries. Called with the table's lock held, on the thread of the operation
// (the render thread for Tick): never wait for the user-interface thread from here.
class IAnimListener {
public:
    virtual void OnAnimEvent(DWORD dwEvent, AnimEntry* pEntry) = 0;
    virtual void Draw(HDC hdc, AnimEntry* pEntry) = 0;

protected:
    ~IAnimListener() = default;
};

// What a caller fills to add an entry.
struct AnimParam {
    int x = 0;
    int y = 0;
    int z = 0; // the table is kept in descending z; smaller z is drawn later, on top
    UINT nPeriod = 1; // ms per frame
    UINT nFrames = 0; // frame steps until the end action
    int nMode = ANIMMODE_REMOVE;
    int nKind = 0;
    int nUser = 0;
    DWORD dwEventMask = 0;
    IAnimListener* pListener = nullptr;
};

struct AnimEntry : AnimParam {
    int nId = 0;
    UINT nFrame = 0;
    UINT nElapsed = 0; // ms inside the current frame
    int nState = ANIMSTATE_ADDED;
    DWORD dwLastEvent = 0;
};

class CAnimationMgr {
public:
    static constexpr int kMaxEntries = 256;
    static constexpr int kFirstId = 2;

    CAnimationMgr();
    ~CAnimationMgr();
    CAnimationMgr(const CAnimationMgr&) = delete;
    CAnimationMgr& operator=(const CAnimationMgr&) = delete;

    // The new entry's id, or 0 when the table is full.
    int Add(const AnimParam* pParam);
    // id -1 means every entry: the result is then the number of entries, else 1 when found.
    int Start(int nId);
    int SetState(int nId, int nState);
    int Stop(int nId) { return SetState(nId, ANIMSTATE_STOPPED); }
    void Remove(int nId);
    void RemoveExcept(const int* pKinds, int nCount);
    // Pointers stay valid only while the caller holds the lock.
    AnimEntry* FindById(int nId);
    AnimEntry* GetAt(int nIndex);
    int GetCount() const { return m_nCount; }
    // The number of entries that advanced at least one frame.
    int Tick(UINT nMs);

    // The clock of a thread that ticks the table as time passes (the render thread), which may
    // sleep until an entry is due: TickTo ticks by the time since the clock's last tick, and an
    // entry started or set running in between is credited from then on only. With a wake event,
    // starting or running an entry on another thread signals it, so that the sleeper looks again.
    void StartClock(DWORD dwNow, HANDLE hWake);
    void StopClock();
    int TickTo(DWORD dwNow);
    // ms from dwNow until a running entry advances (0: one is due); INFINITE when none runs.
    DWORD MsUntilDue(DWORD dwNow) const;

    void Lock() { EnterCriticalSection(&m_lock); }
    void Unlock() { LeaveCriticalSection(&m_lock); }
    void Notify(DWORD dwEvent, AnimEntry* pEntry);

protected:
    int IndexOf(int nId, int nHint) const;
    void TakeOut(int nIndex, AnimEntry* pRemoved);
    // Credits the running entries with the clock's time since its last tick.
    void Settle();
    // Tells the clock's thread that an entry may be due sooner.
    void WakeClock();

    AnimEntry m_aEntries[kMaxEntries];
    int m_nCount = 0;
    int m_nLastId = 1; // ids handed out run from kFirstId; -1, 0 and 1 never
    CRITICAL_SECTION m_lock;
    bool m_bClock = false;
    DWORD m_dwCredited = 0; // the running entries hold the time up to this tick count
    HANDLE m_hWake = nullptr;
};

// Holds the table's lock for a scope.
class CAnimLock {
public:
    explicit CAnimLock(CAnimationMgr* pMgr)
        : m_pMgr(pMgr)
    {
        if (m_pMgr)
            m_pMgr->Lock();
    }
    ~CAnimLock()
    {
        if (m_pMgr)
            m_pMgr->Unlock();
    }
    CAnimLock(const CAnimLock&) = delete;
    CAnimLock& operator=(const CAnimLock&) = delete;

private:
    CAnimationMgr* m_pMgr;
};
