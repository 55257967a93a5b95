#include "table/RenderStage.h"

#include "host/base/error.h"
#include "host/base/handle.h"
#include "host/base/time.h"
#include "host/gdi/dc.h"
#include "host/gdi/region.h"
#include "host/sys/event.h"
#include "host/sys/interlocked.h"
#include "host/sys/thread.h"
#include "host/sys/wait.h"
#include "host/user/message.h"
#include "host/user/paint.h"
#include "platform/LogFile.h"

#include <algorithm>
#include <memory>

namespace {

// The stage whose render loop runs on this thread.
thread_local const CRenderStage* t_pRenderingStage = nullptr;

constexpr DWORD kStopNoticeMs = 200;

void MergeInto(volatile LONG* pTarget, DWORD dwLayers)
{
    LONG seen = InterlockedCompareExchange(pTarget, 0, 0);
    while (true) {
        const LONG merged = static_cast<LONG>(MergeLayers(static_cast<DWORD>(seen), dwLayers));
        const LONG before = InterlockedCompareExchange(pTarget, merged, seen);
        if (before == seen)
            return;
        seen = before;
    }
}

} // namespace

// The areas frames changed since the window's thread last repainted, and whether a call to
// repaint them is queued there: frames that come before it runs join it instead of queueing
// another, and the render thread never waits for it.
struct CRenderStage::PendingRepaint {
    PendingRepaint()
        : hrgnArea(CreateRectRgn(0, 0, 0, 0))
        , hrgnTaken(CreateRectRgn(0, 0, 0, 0))
    {
        InitializeCriticalSection(&cs);
    }
    ~PendingRepaint()
    {
        if (hrgnArea)
            DeleteObject(hrgnArea);
        if (hrgnTaken)
            DeleteObject(hrgnTaken);
        DeleteCriticalSection(&cs);
    }
    PendingRepaint(const PendingRepaint&) = delete;
    PendingRepaint& operator=(const PendingRepaint&) = delete;

    // Render thread: adds the area (null: the whole window); TRUE when a call must be queued.
    BOOL Add(HWND hWndTo, HRGN hrgn)
    {
        CAutoCriticalSection lock(&cs);
        if (hWnd != hWndTo) {
            hWnd = hWndTo;
            bAll = TRUE; // what was left for another window is not this one's
        }
        if (!hrgn || !hrgnArea || CombineRgn(hrgnArea, hrgnArea, hrgn, RGN_OR) == ERROR)
            bAll = TRUE;
        const BOOL bQueue = !bQueued;
        bQueued = TRUE;
        return bQueue;
    }

    // The window's thread: invalidates what was left, without erasing, and paints it at once.
    void Run()
    {
        HWND hWndNow;
        BOOL bWhole;
        {
            CAutoCriticalSection lock(&cs);
            hWndNow = hWnd;
            bWhole = bAll || !hrgnTaken;
            bAll = FALSE;
            bQueued = FALSE;
            std::swap(hrgnArea, hrgnTaken);
        }
        if (bWhole)
            InvalidateRect(hWndNow, nullptr, FALSE);
        else
            InvalidateRgn(hWndNow, hrgnTaken, FALSE);
        // Only this thread takes the area, so it is empty again before the next swap.
        if (hrgnTaken)
            SetRectRgn(hrgnTaken, 0, 0, 0, 0);
        UpdateWindow(hWndNow);
    }

    // When the call could not be queued.
    void Unqueue()
    {
        CAutoCriticalSection lock(&cs);
        bQueued = FALSE;
    }

    CRITICAL_SECTION cs;
    HWND hWnd = nullptr;
    HRGN hrgnArea; // the render thread adds here
    HRGN hrgnTaken; // the window's thread invalidates from here
    BOOL bAll = FALSE;
    BOOL bQueued = FALSE;
};

DWORD MergeLayers(DWORD dwA, DWORD dwB)
{
    if ((dwA | dwB) & LAYER_BACKGROUND)
        return LAYER_BACKGROUND;
    return static_cast<LONG>(dwA) > static_cast<LONG>(dwB) ? dwA : dwB;
}

CRenderStage::CRenderStage()
    : m_pRepaint(std::make_shared<PendingRepaint>())
{
    InitializeCriticalSection(&m_csDirtyArea);
}

CRenderStage::~CRenderStage()
{
    // A thread left running would go on calling into an object that is gone.
    StopRenderThread();
    if (m_hrgnDirtyArea)
        DeleteObject(m_hrgnDirtyArea);
    DeleteCriticalSection(&m_csDirtyArea);
}

BOOL CRenderStage::Init(StageInit* pInit)
{
    if (!pInit)
        return FALSE;
    m_hWnd = pInit->hWnd;
    m_dwLayers = pInit->dwLayers & 0xF0000000;
    return TRUE;
}

BOOL CRenderStage::Uninit()
{
    StopRenderThread();
    m_pAnimMgr = nullptr;
    m_nInterval = 0;
    m_dwLayers = 0;
    m_hWnd = nullptr;
    return TRUE;
}

void CRenderStage::OnCanvasSize(int, int) { }

void CRenderStage::OnViewOrigin(int, int) { }

void CRenderStage::OnViewSize(int, int) { }

void CRenderStage::GetViewRect(RECT* pRect)
{
    if (pRect)
        *pRect = RECT { 0, 0, m_nViewCx, m_nViewCy };
}

void CRenderStage::Update() { }

void CRenderStage::EndFrame() { }

BOOL CRenderStage::Create(StageInit* pInit)
{
    if (!pInit || !Init(pInit))
        return FALSE;
    SetCanvasSize(pInit->nCanvasCx, pInit->nCanvasCy);
    SetViewOrigin(pInit->nViewX, pInit->nViewY);
    SetViewSize(pInit->nViewCx, pInit->nViewCy);
    return TRUE;
}

void CRenderStage::SetCanvasSize(int cx, int cy)
{
    if (cx < 1 || cy < 1 || (cx == m_nCanvasCx && cy == m_nCanvasCy))
        return;
    CAnimLock lock(m_pAnimMgr);
    try {
        OnCanvasSize(cx, cy);
    } catch (...) {
    }
    m_nCanvasCx = cx;
    m_nCanvasCy = cy;
}

void CRenderStage::SetViewOrigin(int x, int y)
{
    if (x < 0 || x > m_nCanvasCx || y < 0 || y > m_nCanvasCy || (x == m_nViewX && y == m_nViewY))
        return;
    {
        // The render thread reads the origin while it composes.
        CAnimLock lock(m_pAnimMgr);
        try {
            OnViewOrigin(x, y);
        } catch (...) {
        }
        m_nViewX = x;
        m_nViewY = y;
    }
    Invalidate(LAYER_BACKGROUND);
}

void CRenderStage::SetViewSize(int cx, int cy)
{
    if (cx < 1 || cx > m_nCanvasCx || cy < 1 || cy > m_nCanvasCy || (cx == m_nViewCx && cy == m_nViewCy))
        return;
    {
        CAnimLock lock(m_pAnimMgr);
        try {
            OnViewSize(cx, cy); // sees the old size still stored
        } catch (...) {
        }
        m_nViewCx = cx;
        m_nViewCy = cy;
    }
    Invalidate(LAYER_BACKGROUND);
}

int CRenderStage::GetViewWidth(BOOL bWhole) const
{
    if (bWhole)
        return m_nViewCx;
    const int left = m_nCanvasCx - m_nViewX;
    return m_nViewCx < left ? m_nViewCx : left;
}

int CRenderStage::GetViewHeight(BOOL bWhole) const
{
    if (bWhole)
        return m_nViewCy;
    const int left = m_nCanvasCy - m_nViewY;
    return m_nViewCy < left ? m_nViewCy : left;
}

void CRenderStage::Invalidate(DWORD dwLayers)
{
    // Before the mark: the frame that takes the mark sees it.
    if (dwLayers & (LAYER_BACKGROUND | LAYER_OVERLAY))
        InterlockedExchange(&m_bDirtyAreaAll, 1);
    MergeInto(&m_dwDirty, dwLayers);
    if (HANDLE hWake = m_hWakeEvent.load())
        SetEvent(hWake);
}

void CRenderStage::Invalidate(DWORD dwLayers, const RECT* prcArea)
{
    if (!prcArea || IsRectEmpty(prcArea) || (dwLayers & (LAYER_BACKGROUND | LAYER_OVERLAY)) != LAYER_OVERLAY) {
        Invalidate(dwLayers);
        return;
    }
    BOOL bOk;
    {
        CAutoCriticalSection lock(&m_csDirtyArea);
        if (!m_hrgnDirtyArea)
            m_hrgnDirtyArea = CreateRectRgn(0, 0, 0, 0);
        HRGN hrgn = m_hrgnDirtyArea ? CreateRectRgnIndirect(prcArea) : nullptr;
        bOk = hrgn && CombineRgn(m_hrgnDirtyArea, m_hrgnDirtyArea, hrgn, RGN_OR) != ERROR;
        if (hrgn)
            DeleteObject(hrgn);
    }
    if (!bOk)
        InterlockedExchange(&m_bDirtyAreaAll, 1);
    MergeInto(&m_dwDirty, dwLayers);
    if (HANDLE hWake = m_hWakeEvent.load())
        SetEvent(hWake);
}

// A frame that takes more than the marks it saw draws what they changed all the same (the change
// came before its mark), and a later frame that finds their marks alone has nothing left to draw.
BOOL CRenderStage::TakeDirtyArea(HRGN hrgnInto)
{
    BOOL bAll = InterlockedExchange(&m_bDirtyAreaAll, 0) != 0;
    CAutoCriticalSection lock(&m_csDirtyArea);
    if (m_hrgnDirtyArea) {
        if (!hrgnInto || CombineRgn(hrgnInto, hrgnInto, m_hrgnDirtyArea, RGN_OR) == ERROR)
            bAll = TRUE;
        SetRectRgn(m_hrgnDirtyArea, 0, 0, 0, 0);
    }
    return !bAll;
}

void CRenderStage::InvalidateWhole(DWORD dwLayers)
{
    // Before the dirty mark: the frame that takes the mark sees this too.
    InterlockedExchange(&m_bWholeWindow, 1);
    Invalidate(dwLayers);
}

void CRenderStage::AddFrameLayers(DWORD dwLayers, const RECT* prcArea)
{
    // Off the render thread (a listener told of Start or Stop on the user-interface thread) the
    // frame layers are not ours to touch, and the next frame would reset them anyway.
    if (t_pRenderingStage != this) {
        Invalidate(dwLayers, prcArea);
        return;
    }
    m_dwFrameLayers = MergeLayers(m_dwFrameLayers, dwLayers);
    if (!(dwLayers & (LAYER_BACKGROUND | LAYER_OVERLAY)))
        return;
    if (!prcArea || (dwLayers & LAYER_BACKGROUND) || !m_hrgnFrameArea || IsRectEmpty(prcArea)) {
        m_bFrameAreaAll = TRUE;
        return;
    }
    HRGN hrgn = CreateRectRgnIndirect(prcArea);
    if (!hrgn || CombineRgn(m_hrgnFrameArea, m_hrgnFrameArea, hrgn, RGN_OR) == ERROR)
        m_bFrameAreaAll = TRUE;
    if (hrgn)
        DeleteObject(hrgn);
}

BOOL CRenderStage::StartRenderThread(CAnimationMgr* pAnimMgr, int nInterval)
{
    if (!pAnimMgr)
        return FALSE;
    const int interval = nInterval > 0 ? nInterval : kDefaultInterval;
    if (m_hThread && pAnimMgr == m_pAnimMgr && interval == m_nInterval)
        return TRUE;
    StopRenderThread();
    m_pAnimMgr = pAnimMgr;
    m_nInterval = interval;
    m_hStopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE hWake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!m_hStopEvent || !hWake) {
        theLog.Printf(
            "【CRenderStage::StartRenderThread】CreateEvent failed (%lu)", static_cast<unsigned long>(GetLastError()));
        if (m_hStopEvent)
            CloseHandle(m_hStopEvent);
        if (hWake)
            CloseHandle(hWake);
        m_hStopEvent = nullptr;
        return FALSE;
    }
    m_hWakeEvent = hWake;
    m_hThread = CreateThread(nullptr, 0, RenderThreadProc, this, 0, &m_dwThreadId);
    if (!m_hThread) {
        theLog.Printf(
            "【CRenderStage::StartRenderThread】CreateThread failed (%lu)", static_cast<unsigned long>(GetLastError()));
        CloseHandle(m_hStopEvent);
        m_hStopEvent = nullptr;
        CloseHandle(m_hWakeEvent.exchange(nullptr));
        m_dwThreadId = 0;
        return FALSE;
    }
    return TRUE;
}

BOOL CRenderStage::StopRenderThread()
{
    if (!m_hThread)
        return TRUE;
    SetEvent(m_hStopEvent);
    // What other threads send is served meanwhile (a frame's repaint among it). It is never
    // terminated: it would be left running against a stage that its owner is about to free.
    const DWORD start = GetTickCount();
    bool bNoticed = false;
    while (true) {
        DWORD timeout = INFINITE;
        if (!bNoticed) {
            const DWORD spent = GetTickCount() - start;
            timeout = spent < kStopNoticeMs ? kStopNoticeMs - spent : 0;
        }
        const DWORD r = MsgWaitForMultipleObjects(1, &m_hThread, FALSE, timeout, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0)
            break;
        if (r == WAIT_TIMEOUT && !bNoticed) {
            theLog.Printf(
                "【CRenderStage::StopRenderThread】the render thread has not ended after %lu ms; still waiting",
                static_cast<unsigned long>(kStopNoticeMs));
            bNoticed = true;
            continue;
        }
        if (r == WAIT_TIMEOUT)
            continue;
        theLog.Printf("【CRenderStage::StopRenderThread】waiting for the render thread failed (%lu)",
            static_cast<unsigned long>(GetLastError()));
        break;
    }
    CloseHandle(m_hStopEvent);
    m_hStopEvent = nullptr;
    if (HANDLE hWake = m_hWakeEvent.exchange(nullptr))
        CloseHandle(hWake);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
    return TRUE;
}

void CRenderStage::Compose(DWORD dwLayers, const RECT* clip)
{
    CAnimLock lock(m_pAnimMgr);
    const RECT view { m_nViewX, m_nViewY, m_nViewX + m_nViewCx, m_nViewY + m_nViewCy };
    RECT rc = view;
    if (clip && !IntersectRect(&rc, clip, &view))
        return;
    try {
        Render(dwLayers, &rc);
        EndFrame();
    } catch (...) {
        // The frame is lost; the next one starts afresh.
    }
}

// Outside the table's lock: the repaint runs on the user-interface thread, which may be waiting
// for the lock. A new background shows beyond the view's rectangle too (after a resize the
// window's paint may have come first), as does a frame asked to (bAll). Of the view's rectangle
// only what the frame changed is painted again, and a frame that changed nothing is not painted
// at all. Where the window shows the stage's bitmap, the change is presented from this thread;
// else the window's thread invalidates the area without erasing and paints the window at once,
// and the render thread goes on meanwhile.
void CRenderStage::Repaint(bool bAll, const RECT& rcView, HRGN hrgnScratch)
{
    if (!hrgnScratch)
        bAll = true;
    if (!bAll && m_hrgnFrameChange) {
        SetRectRgn(hrgnScratch, rcView.left, rcView.top, rcView.right, rcView.bottom);
        if (CombineRgn(hrgnScratch, hrgnScratch, m_hrgnFrameChange, RGN_AND) <= NULLREGION) {
            // What changed beyond the view still reaches the screen.
            RECT box {};
            if (GetRgnBox(m_hrgnFrameChange, &box) > NULLREGION)
                PostMessage(m_hWnd, WM_NULL, 0, 0);
            return;
        }
    } else if (!bAll) {
        SetRectRgn(hrgnScratch, rcView.left, rcView.top, rcView.right, rcView.bottom);
    }
    // A window that shows the frame's bitmap itself has nothing to paint for it: the frame goes
    // to the screen from here.
    if (!bAll && host::PresentClientBitmap(m_hWnd, hrgnScratch))
        return;
    std::shared_ptr<PendingRepaint> pending = m_pRepaint;
    if (!pending->Add(m_hWnd, bAll ? nullptr : hrgnScratch))
        return;
    if (!host::RunOnWindowThread(m_hWnd, [pending] { pending->Run(); }))
        pending->Unqueue();
}

DWORD WINAPI CRenderStage::RenderThreadProc(LPVOID pParam)
{
    if (pParam)
        static_cast<CRenderStage*>(pParam)->RenderLoop();
    return 0;
}

void CRenderStage::RenderLoop()
{
    t_pRenderingStage = this;
    const DWORD interval = static_cast<DWORD>(m_nInterval);
    CAnimationMgr* const pTable = m_pAnimMgr;
    const HANDLE events[2] = { m_hStopEvent, m_hWakeEvent.load() };
    pTable->StartClock(GetTickCount(), events[1]);
    DWORD next = GetTickCount() + interval; // the earliest next frame
    HRGN hrgnRepaint = CreateRectRgn(0, 0, 0, 0);
    m_hrgnFrameArea = CreateRectRgn(0, 0, 0, 0);
    while (m_hStopEvent && m_pAnimMgr) {
        // Until the next interval when a layer is dirty, until an entry is due (never before the
        // next interval), else until something changes: a dirty mark or an entry started by
        // another thread wakes the thread to look again.
        DWORD due;
        {
            CAnimLock lock(pTable);
            due = pTable->MsUntilDue(GetTickCount());
        }
        const DWORD now = GetTickCount();
        // More than an interval to go: the clock went back (a test clock taking over).
        const DWORD untilNext = static_cast<LONG>(next - now) > 0 ? std::min(next - now, interval) : 0;
        DWORD timeout = INFINITE;
        if (InterlockedCompareExchange(&m_dwDirty, 0, 0) != 0)
            timeout = untilNext;
        else if (due != INFINITE)
            timeout = due > untilNext ? due : untilNext;
        const DWORD r = WaitForMultipleObjects(2, events, FALSE, timeout);
        InterlockedIncrement(&m_nWakes);
        if (r == WAIT_OBJECT_0 + 1)
            continue;
        if (r != WAIT_TIMEOUT || !m_pAnimMgr)
            break;
        try {
            m_dwFrameLayers = LAYER_SPRITE;
            m_bFrameAreaAll = FALSE;
            if (m_hrgnFrameArea)
                SetRectRgn(m_hrgnFrameArea, 0, 0, 0, 0);
            const int nAdvanced = pTable->TickTo(GetTickCount()); // listeners may deepen m_dwFrameLayers
            if (nAdvanced > 0 || InterlockedCompareExchange(&m_dwDirty, 0, 0) != 0) {
                {
                    CAnimLock lock(m_pAnimMgr);
                    Update();
                }
                const DWORD dirty = static_cast<DWORD>(InterlockedExchange(&m_dwDirty, 0));
                const bool whole = InterlockedExchange(&m_bWholeWindow, 0) != 0;
                const DWORD layers = MergeLayers(m_dwFrameLayers, dirty);
                next = GetTickCount() + interval;
                // The places the marks named join the listeners' for a frame that redraws the
                // overlay; a frame of the sprites alone leaves them to the frame of their marks.
                const BOOL bMarksInArea
                    = !(layers & (LAYER_BACKGROUND | LAYER_OVERLAY)) || TakeDirtyArea(m_hrgnFrameArea);
                // An overlay asked for by listeners and marks that each named where is redrawn there.
                const BOOL bArea = layers == LAYER_OVERLAY && bMarksInArea && !m_bFrameAreaAll && m_hrgnFrameArea;
                m_hrgnOverlayArea = bArea ? m_hrgnFrameArea : nullptr;
                {
                    // The repaint below shows the frame, or wakes the window's thread to.
                    host::CQuietScreenMarks quiet;
                    Compose(layers, nullptr);
                }
                m_hrgnOverlayArea = nullptr;
                host::gdi::CountFrameComposed();
                RECT rc;
                {
                    CAnimLock lock(m_pAnimMgr);
                    GetViewRect(&rc);
                }
                Repaint(whole || (layers & LAYER_BACKGROUND), rc, hrgnRepaint);
            }
        } catch (...) {
            // That frame only is abandoned.
        }
        InterlockedIncrement(&m_nSteps);
    }
    pTable->StopClock();
    if (hrgnRepaint)
        DeleteObject(hrgnRepaint);
    if (m_hrgnFrameArea)
        DeleteObject(m_hrgnFrameArea);
    m_hrgnFrameArea = nullptr;
    t_pRenderingStage = nullptr;
}
