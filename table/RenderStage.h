// The canvas base: a window, the layers it keeps, the canvas and the shown view, and the render
// thread that advances an animation table and has the derived stage compose a frame when
// something moved or was marked dirty. The thread sleeps while nothing is dirty and no entry is
// due, at most one frame an interval.
#pragma once

#include "host/base/geometry.h"
#include "host/base/types.h"
#include "host/gdi/object.h"
#include "host/sys/interlocked.h"
#include "host/sys/sync.h"
#include "table/AnimationMgr.h"

#include <atomic>
#include <memory>

// Layer bits; only the top four bits of a layer set mean anything.
enum LayerMask : DWORD {
    LAYER_BACKGROUND = 0x80000000, // everything is redrawn from the bottom
    LAYER_OVERLAY = 0x40000000, // the overlay and the sprites over it
    LAYER_SPRITE = 0x20000000, // the sprites only
    LAYER_ALL = 0xE0000000,
};

// The deeper of two layer values: the background beats all, else the larger as signed.
DWORD MergeLayers(DWORD dwA, DWORD dwB);

struct StageInit {
    HWND hWnd = nullptr;
    DWORD dwLayers = 0;
    int nCanvasCx = 0;
    int nCanvasCy = 0;
    int nViewX = 0;
    int nViewY = 0;
    int nViewCx = 0;
    int nViewCy = 0;
    void* pOwner = nullptr;
};

class CRenderStage {
public:
    static constexpr int kDefaultInterval = 31;

    CRenderStage();
    virtual ~CRenderStage();
    CRenderStage(const CRenderStage&) = delete;
    CRenderStage& operator=(const CRenderStage&) = delete;

    virtual BOOL Init(StageInit* pInit);
    virtual BOOL Uninit();
    virtual void OnCanvasSize(int cx, int cy);
    virtual void OnViewOrigin(int x, int y);
    virtual void OnViewSize(int cx, int cy);
    virtual void GetViewRect(RECT* pRect);
    virtual void Update();
    virtual void EndFrame();
    virtual void Render(DWORD dwLayers, const RECT* rc) = 0;

    BOOL Create(StageInit* pInit);
    BOOL Destroy() { return Uninit(); }
    void SetCanvasSize(int cx, int cy);
    void SetViewOrigin(int x, int y);
    void SetViewSize(int cx, int cy);
    int GetViewWidth(BOOL bWhole) const;
    int GetViewHeight(BOOL bWhole) const;
    // Any thread.
    void Invalidate(DWORD dwLayers);
    // As Invalidate, for an overlay that changed in prcArea alone (window coordinates): the frame
    // that takes the mark redraws the overlay only where the marks and its listeners name, unless
    // another mark named no place. Any thread.
    void Invalidate(DWORD dwLayers, const RECT* prcArea);
    // Takes the places the dirty marks named since the last call into hrgnInto (ORed in), and
    // FALSE when one of them asked for the overlay everywhere.
    BOOL TakeDirtyArea(HRGN hrgnInto);
    // As Invalidate, and the frame that shows them repaints the whole window, beyond the view's
    // rectangle too (a change drawn over all of the canvas).
    void InvalidateWhole(DWORD dwLayers);
    // Deepens the frame under way when called on the render thread (a listener inside the tick);
    // from any other thread it marks the layers dirty, so the next frame has them. prcArea, for
    // the overlay: the only place (window coordinates) where it changes for this listener; when
    // every listener asking for the overlay names one, the frame redraws it there alone.
    void AddFrameLayers(DWORD dwLayers, const RECT* prcArea = nullptr);
    BOOL StartRenderThread(CAnimationMgr* pAnimMgr, int nInterval);
    // Never with the table's lock held: the thread may be waiting for this thread to paint.
    BOOL StopRenderThread();
    void Compose(DWORD dwLayers, const RECT* clip);

    HWND GetWindow() const { return m_hWnd; }
    DWORD GetLayers() const { return m_dwLayers; }
    CAnimationMgr* GetAnimMgr() const { return m_pAnimMgr; }
    BOOL IsRendering() const { return m_hThread != nullptr; }
    LONG GetWakeCount() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_nWakes), 0, 0); }

protected:
    static DWORD WINAPI RenderThreadProc(LPVOID pParam);
    void RenderLoop();
    void Repaint(bool bAll, const RECT& rcView, HRGN hrgnScratch);
    struct PendingRepaint;

    HWND m_hWnd = nullptr;
    DWORD m_dwLayers = 0;
    int m_nCanvasCx = 0;
    int m_nCanvasCy = 0;
    int m_nViewCx = 0;
    int m_nViewCy = 0;
    int m_nViewX = 0;
    int m_nViewY = 0;
    CAnimationMgr* m_pAnimMgr = nullptr;
    int m_nInterval = 0;
    HANDLE m_hThread = nullptr;
    DWORD m_dwThreadId = 0;
    HANDLE m_hStopEvent = nullptr;
    // Auto-reset: a dirty mark or a change of the animation table, for the render thread to look
    // again before its time-out.
    std::atomic<HANDLE> m_hWakeEvent { nullptr };
    DWORD m_dwFrameLayers = 0; // the render thread's alone
    // Where the frame just composed differs from the one before, in window coordinates, as the
    // derived stage tells it (null: all of the view); the render thread repaints only that.
    HRGN m_hrgnFrameChange = nullptr;
    // What the render thread has left for the window's thread to repaint; shared with the call
    // queued there, which may run after the stage is gone.
    std::shared_ptr<PendingRepaint> m_pRepaint;
    // Render thread: where the overlay the frame's listeners asked for changes, unless one of
    // them (or a dirty mark) asked for all of it; and, while a frame is composed, the place the
    // derived stage redraws the overlay in (null: all of it).
    HRGN m_hrgnFrameArea = nullptr;
    BOOL m_bFrameAreaAll = FALSE;
    HRGN m_hrgnOverlayArea = nullptr;
    volatile LONG m_dwDirty = 0;
    // The places the dirty marks named for the overlay (m_csDirtyArea, a lock held for nothing
    // else), and whether one named none; each is set before the mark it goes with.
    CRITICAL_SECTION m_csDirtyArea;
    HRGN m_hrgnDirtyArea = nullptr;
    volatile LONG m_bDirtyAreaAll = 0;
    volatile LONG m_bWholeWindow = 0;
    // For whoever watches the render loop run: every return from its wait, and the timed ones
    // (the frame steps, which tick the table and compose when something moved).
    volatile LONG m_nWakes = 0;
    volatile LONG m_nSteps = 0;
};
