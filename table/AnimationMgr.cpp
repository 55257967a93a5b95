#include "table/AnimationMgr.h"

#include "host/base/time.h"
#include "host/sys/event.h"
#include "host/sys/wait.h"

#include <algorithm>
#include <cstdint>

namespace {

// The table whose clock this thread keeps, if any: what it starts itself wakes nobody.
thread_local const CAnimationMgr* t_pClockOf = nullptr;

} // namespace

CAnimationMgr::CAnimationMgr() { InitializeCriticalSection(&m_lock); }

CAnimationMgr::~CAnimationMgr() { DeleteCriticalSection(&m_lock); }

int CAnimationMgr::Add(const AnimParam* pParam)
{
    if (!pParam)
        return 0;
    CAnimLock lock(this);
    if (m_nCount >= kMaxEntries)
        return 0;
    // Counted unsigned: past the largest int the ids go on through the negatives up to -2.
    UINT next = static_cast<UINT>(m_nLastId) + 1;
    if (next == 0xFFFFFFFFu)
        next = kFirstId;
    m_nLastId = static_cast<int>(next);

    AnimEntry& e = m_aEntries[m_nCount++];
    e = AnimEntry();
    static_cast<AnimParam&>(e) = *pParam;
    if (e.nPeriod == 0)
        e.nPeriod = 1;
    e.nId = m_nLastId;

    // Insertion sort by descending z: the table is sorted but for the new entry (and for z values
    // that owners changed in place), so this is a single pass in the usual case.
    for (int i = 1; i < m_nCount; ++i) {
        if (m_aEntries[i - 1].z >= m_aEntries[i].z)
            continue;
        AnimEntry moving = m_aEntries[i];
        int j = i;
        for (; j > 0 && m_aEntries[j - 1].z < moving.z; --j)
            m_aEntries[j] = m_aEntries[j - 1];
        m_aEntries[j] = moving;
    }
    return m_nLastId;
}

int CAnimationMgr::Start(int nId)
{
    if (nId == 0 || nId == 1)
        return 0;
    CAnimLock lock(this);
    Settle();
    auto start = [this](AnimEntry* e) {
        e->nFrame = 0;
        e->nElapsed = 0;
        e->nState = ANIMSTATE_RUNNING;
        Notify(ANIMEVT_START, e);
    };
    if (nId == -1) {
        int n = 0;
        // A listener may add or remove entries: the count is read again after every call.
        for (int i = 0; i < m_nCount; ++i, ++n)
            start(&m_aEntries[i]);
        WakeClock();
        return n;
    }
    AnimEntry* e = FindById(nId);
    if (!e)
        return 0;
    start(e);
    WakeClock();
    return 1;
}

int CAnimationMgr::SetState(int nId, int nState)
{
    DWORD dwEvent;
    switch (nState) {
    case ANIMSTATE_RUNNING:
        dwEvent = ANIMEVT_STEP;
        break;
    case ANIMSTATE_PAUSED:
        dwEvent = ANIMEVT_PAUSE;
        break;
    case ANIMSTATE_STOPPED:
        dwEvent = ANIMEVT_STOP;
        break;
    default:
        return 0;
    }
    CAnimLock lock(this);
    if (nState == ANIMSTATE_RUNNING)
        Settle();
    if (nId == -1) {
        int n = 0;
        for (int i = 0; i < m_nCount; ++i, ++n) {
            m_aEntries[i].nState = nState;
            Notify(dwEvent, &m_aEntries[i]);
        }
        if (nState == ANIMSTATE_RUNNING)
            WakeClock();
        return n;
    }
    AnimEntry* e = FindById(nId);
    if (!e)
        return 0;
    e->nState = nState;
    Notify(dwEvent, e);
    if (nState == ANIMSTATE_RUNNING)
        WakeClock();
    return 1;
}

void CAnimationMgr::Remove(int nId)
{
    CAnimLock lock(this);
    if (nId == -1) {
        for (int i = 0; i < m_nCount; ++i)
            Notify(ANIMEVT_REMOVE, &m_aEntries[i]);
        m_nCount = 0;
        return;
    }
    int i = IndexOf(nId, 0);
    if (i < 0)
        return;
    AnimEntry removed;
    TakeOut(i, &removed);
    Notify(ANIMEVT_REMOVE, &removed);
}

void CAnimationMgr::RemoveExcept(const int* pKinds, int nCount)
{
    auto kept = [&](int nKind) {
        return pKinds && nCount > 0 && std::find(pKinds, pKinds + nCount, nKind) != pKinds + nCount;
    };
    CAnimLock lock(this);
    // The entries to remove are chosen first, from the last slot to the first; each is then found
    // again by id, since the listeners told of one removal may add or remove others.
    int aIds[kMaxEntries];
    int n = 0;
    for (int i = m_nCount - 1; i >= 0; --i)
        if (!kept(m_aEntries[i].nKind))
            aIds[n++] = m_aEntries[i].nId;
    int nHint = m_nCount - 1;
    for (int k = 0; k < n; ++k) {
        int i = IndexOf(aIds[k], nHint);
        if (i < 0 || kept(m_aEntries[i].nKind))
            continue;
        AnimEntry removed;
        TakeOut(i, &removed);
        Notify(ANIMEVT_REMOVE, &removed);
        nHint = i - 1;
    }
}

AnimEntry* CAnimationMgr::FindById(int nId)
{
    CAnimLock lock(this);
    int i = IndexOf(nId, 0);
    return i < 0 ? nullptr : &m_aEntries[i];
}

AnimEntry* CAnimationMgr::GetAt(int nIndex)
{
    CAnimLock lock(this);
    return nIndex >= 0 && nIndex < m_nCount ? &m_aEntries[nIndex] : nullptr;
}

int CAnimationMgr::Tick(UINT nMs)
{
    CAnimLock lock(this);
    // Each entry present at the start is looked at once, found by its id: listeners may add
    // (which re-sorts) or remove entries. The hint makes the lookup one comparison when they don't.
    int aIds[kMaxEntries];
    const int n = m_nCount;
    for (int i = 0; i < n; ++i)
        aIds[i] = m_aEntries[i].nId;
    int nAdvanced = 0;
    int nHint = 0;
    for (int k = 0; k < n; ++k) {
        int i = IndexOf(aIds[k], nHint);
        if (i < 0)
            continue;
        nHint = i + 1;
        AnimEntry* e = &m_aEntries[i];
        if (e->nState != ANIMSTATE_RUNNING)
            continue;
        // Owners may have set a period of 0 through FindById; it counts as 1 so this ends.
        const uint64_t period = e->nPeriod ? e->nPeriod : 1;
        const uint64_t elapsed = static_cast<uint64_t>(e->nElapsed) + nMs;
        if (elapsed < period) {
            e->nElapsed = static_cast<UINT>(elapsed);
            continue;
        }
        ++nAdvanced;
        const uint64_t frame = e->nFrame + elapsed / period;
        e->nElapsed = static_cast<UINT>(elapsed % period);
        e->nFrame = frame > e->nFrames ? e->nFrames : static_cast<UINT>(frame);
        Notify(ANIMEVT_STEP, e);

        // The end action applies to this entry only, wherever the listener left it.
        i = IndexOf(aIds[k], i);
        if (i < 0)
            continue;
        nHint = i + 1;
        e = &m_aEntries[i];
        if (e->nFrame != e->nFrames)
            continue;
        if (e->nMode == ANIMMODE_LOOP) {
            e->nFrame = 0;
            Notify(ANIMEVT_LOOP, e);
        } else if (e->nMode == ANIMMODE_HOLD) {
            e->nState = ANIMSTATE_STOPPED;
            Notify(ANIMEVT_STOP, e);
        } else {
            AnimEntry removed;
            TakeOut(i, &removed);
            nHint = i;
            Notify(ANIMEVT_REMOVE, &removed);
        }
    }
    return nAdvanced;
}

void CAnimationMgr::WakeClock()
{
    if (m_hWake && t_pClockOf != this)
        SetEvent(m_hWake);
}

void CAnimationMgr::StartClock(DWORD dwNow, HANDLE hWake)
{
    CAnimLock lock(this);
    m_bClock = true;
    m_dwCredited = dwNow;
    m_hWake = hWake;
    t_pClockOf = this;
}

void CAnimationMgr::StopClock()
{
    CAnimLock lock(this);
    m_bClock = false;
    m_hWake = nullptr;
    if (t_pClockOf == this)
        t_pClockOf = nullptr;
}

int CAnimationMgr::TickTo(DWORD dwNow)
{
    CAnimLock lock(this);
    const DWORD dwElapsed = dwNow - m_dwCredited;
    m_dwCredited = dwNow;
    return dwElapsed > 0 ? Tick(dwElapsed) : 0;
}

DWORD CAnimationMgr::MsUntilDue(DWORD dwNow) const
{
    const uint64_t passed = m_bClock ? dwNow - m_dwCredited : 0;
    uint64_t soonest = UINT64_MAX;
    for (int i = 0; i < m_nCount; ++i) {
        const AnimEntry& e = m_aEntries[i];
        if (e.nState != ANIMSTATE_RUNNING)
            continue;
        const uint64_t have = uint64_t(e.nElapsed) + passed;
        const uint64_t period = e.nPeriod ? e.nPeriod : 1;
        soonest = std::min(soonest, have >= period ? 0 : period - have);
    }
    return soonest == UINT64_MAX ? INFINITE : static_cast<DWORD>(std::min<uint64_t>(soonest, INFINITE - 1));
}

void CAnimationMgr::Settle()
{
    if (!m_bClock)
        return;
    const DWORD now = GetTickCount();
    const DWORD dwElapsed = now - m_dwCredited;
    m_dwCredited = now;
    for (int i = 0; i < m_nCount; ++i) {
        AnimEntry& e = m_aEntries[i];
        if (e.nState == ANIMSTATE_RUNNING)
            e.nElapsed = static_cast<UINT>(std::min<uint64_t>(uint64_t(e.nElapsed) + dwElapsed, UINT32_MAX));
    }
}

void CAnimationMgr::Notify(DWORD dwEvent, AnimEntry* pEntry)
{
    if (!pEntry)
        return;
    CAnimLock lock(this);
    pEntry->dwLastEvent = dwEvent;
    if (!pEntry->pListener || !(pEntry->dwEventMask & dwEvent))
        return;
    try {
        pEntry->pListener->OnAnimEvent(dwEvent, pEntry);
    } catch (...) {
        // A failing owner must not leave the walk over the table half done.
    }
}

int CAnimationMgr::IndexOf(int nId, int nHint) const
{
    if (nHint >= 0 && nHint < m_nCount && m_aEntries[nHint].nId == nId)
        return nHint;
    for (int i = 0; i < m_nCount; ++i)
        if (m_aEntries[i].nId == nId)
            return i;
    return -1;
}

void CAnimationMgr::TakeOut(int nIndex, AnimEntry* pRemoved)
{
    *pRemoved = m_aEntries[nIndex];
    std::copy(m_aEntries + nIndex + 1, m_aEntries + m_nCount, m_aEntries + nIndex);
    --m_nCount;
}
