// The library's skin picture: one bitmap cut into frames (a strip, or a grid of one row per
// state) or the frames of an animated GIF, drawn plain, tiled or stretched, with an optional
// colour key, and animated on a timer of its owner window or, without one, on a thread of its own.
#pragma once

#include "host/user/afxwin.h"
#include "skin/Dib16.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CGifHandle;

class CODImage {
public:
    CODImage();
    virtual ~CODImage();
    CODImage(const CODImage&) = delete;
    CODImage& operator=(const CODImage&) = delete;

    // key: -1 none, 0 to 3 the top-left, bottom-left, top-right or bottom-right pixel, else a
    // COLORREF. Frame f of state s is cell f + s * frames of the strip, or row s of the grid.
    // The image keeps its own copy of the bitmap.
    int LoadStrip(HBITMAP bitmap, int key, int across, int states, int frames, int delay, int grid);
    int LoadGif(const char* path);
    void Clear();
    // clientArea 1 repaints by invalidating the owner's client area, 0 by WM_NCPAINT.
    void SetOwner(CWnd* owner, UINT timerId, BOOL clientArea);
    // 0 plain at the top-left, 1 tiled, 2 stretched (never smaller than a frame).
    int SetDrawMode(int mode);
    int GetDrawMode() const { return m_nDrawMode; }
    SIZE GetFrameSize() const { return SIZE { m_nFrameWidth, m_nFrameHeight }; }
    BOOL IsEmpty() const { return m_bEmpty; }
    int Play();
    int StopPlay(BOOL reset);
    // The current frame of the state row into the rectangle.
    virtual void Draw(CDC* dc, const RECT* rect, int state);
    // The owner's timer handler calls it on each tick of the image's timer.
    virtual int Step();
    virtual int Start();
    virtual int Stop();
    virtual void Invalidate(const RECT* rect);
    // The key-coloured part of what Draw paints in modes 0 and 1; null in mode 2, unkeyed or empty.
    HRGN GetRegion(const RECT* rect, int state);

    int GetCurrentFrame();
    int GetFramesPerState() const { return m_nFrames; }
    int GetStates() const { return m_nStates; }
    int GetDelay() const { return m_nDelay; }
    void SetDelay(int ms) { m_nDelay = ms; }
    BOOL IsRunning() const { return m_bRunning; }
    int GetKind() const { return m_nKind; }

    // A frame delay below this counts as this, so that an image without a delay does not spin.
    static constexpr int kMinDelay = 10;

protected:
    struct GifFrame {
        HBITMAP hBitmap;
        HGDIOBJ hExtra;
        int nLeft, nTop, nWidth, nHeight;
        int bTransparent;
        int nDelay;
    };
    struct TileEntry {
        CDib16* pImage;
        int nKey;
    };

    RECT GetFrameRect(int state, int current) const;
    CDib16* GetTiledImage(int state, int current, int width, int height);
    // Invalidates what the last draw covered, moves to the next frame and returns the delay to wait.
    int Advance();
    bool TimerMode() const;
    void FillGifBackground(CDC* dc, int x, int y, const GifFrame& frame) const;
    void DrawGifFrame(CDC* dc, int x, int y, const GifFrame& frame) const;
    void DrawFrameAt(CDC* dc, int x, int y, int state, int current) const;
    void ThreadLoop();

    int m_nDelay;
    int m_nDrawMode;
    UINT m_nTimerId;
    CWnd* m_pOwner;
    int m_bUseOwnerTimer;
    int m_bClientArea;
    int m_nFrames;
    int m_nStates;
    CDib16* m_pStrip;
    std::thread m_thread;
    int m_nCurrent;
    int m_bRunning;
    int m_nFrameWidth;
    int m_nFrameHeight;
    RECT m_rcLast;
    CGifHandle* m_pGif;
    std::vector<GifFrame> m_vGifFrames;
    COLORREF m_crBackground;
    int m_nKind;
    int m_bEmpty;
    int m_bKeyed;
    int m_bGrid;
    std::vector<TileEntry> m_vTiles;
    std::vector<BYTE> m_vRegionData;

    // The current frame and the last rectangle, shared with the animation thread.
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bStopThread;
};
