/*
 * Holds an image made either from a bitmap strip of states and frames or from a GIF, and draws,
 * tiles, stretches and animates it. A load fills the frame data and sets the kind, Draw paints the
 * current frame and remembers its rectangle, and Advance invalidates that rectangle and moves the
 * frame number on. Play drives Advance through a timer on the owner window if there is a live one,
 * otherwise through a thread of the image's own. The mutex guards the frame number, the last
 * rectangle and the stop flag, which both sides touch, so frame data must be freed only after
 * playing has stopped.
 */
#include "odctrl/ODImage.h"

#include "host/gdi/region.h"
#include "platform/LogFile.h"
#include "skin/GdiHelpers.h"
#include "skin/ImageDecoder.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The image whose own animation thread this is, if any.
thread_local const CODImage* t_pAnimating = nullptr;

// Rebuilds a region from the bytes LoadStrip saved. Data shorter than the header gives null, since
// ExtCreateRegion reads that header first. The caller deletes the returned region.
HRGN RegionFromData(const std::vector<BYTE>& data)
{
    if (data.size() < sizeof(RGNDATAHEADER))
        return nullptr;
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
}

} // namespace

CODImage::CODImage()
    : m_nDelay(300)
    , m_nDrawMode(0)
    , m_nTimerId(0)
    , m_pOwner(nullptr)
    , m_bUseOwnerTimer(1)
    , m_bClientArea(1)
    , m_nFrames(0)
    , m_nStates(0)
    , m_pStrip(nullptr)
    , m_nCurrent(-1)
    , m_bRunning(0)
    , m_nFrameWidth(0)
    , m_nFrameHeight(0)
    , m_rcLast {}
    , m_pGif(nullptr)
    , m_crBackground(0)
    , m_nKind(0)
    , m_bEmpty(1)
    , m_bKeyed(0)
    , m_bGrid(0)
    , m_bStopThread(false)
{
}

// Clear returns early on an empty image, so a thread that is still joinable is stopped separately:
// destroying a joinable std::thread ends the program.
CODImage::~CODImage()
{
    Clear();
    if (m_thread.joinable())
        Stop();
}

// Takes a strip whose cells lie in one row, state after state, or with grid set, one row per state
// and one column per frame. The key is -1 for none, 0 to 3 for the colour of a corner pixel, and
// otherwise the colour itself. Returns 0 while playing or on unusable sizes, and in those cases
// the image already loaded stays as it was.
int CODImage::LoadStrip(HBITMAP bitmap, int key, int across, int states, int frames, int delay, int grid)
{
    if (!bitmap || states < 1 || frames < 1 || across < 1 || delay < 0 || m_bRunning)
        return 0;
    int width = 0, height = 0;
    if (!GetBitmapSize(bitmap, &width, &height))
        return 0;
    // every cell that a state's frames reach lies inside the strip, and no frame is empty
    const int frameWidth = grid ? width / frames : width / across;
    const int frameHeight = grid ? height / states : height;
    // Without a grid, 3 states of 4 frames need 12 cells, so a strip of 10 across is refused. The
    // product is taken in 64 bits so that large counts cannot overflow and pass. A bitmap narrower
    // than its cell count gives a frame width of 0 and is refused too.
    if (frameWidth <= 0 || frameHeight <= 0
        || (!grid && static_cast<long long>(states) * frames > static_cast<long long>(across))) {
        theLog.Printf("【CODImage::LoadStrip】%d x %d cells of %d across do not fit a %d x %d bitmap", states, frames,
            across, width, height);
        return 0;
    }
    // From here on the old image is gone, even if the copy below fails.
    Clear();
    m_pStrip = new CDib16;
    if (!m_pStrip->CreateFromBitmap(bitmap)) {
        delete m_pStrip;
        m_pStrip = nullptr;
        return 0;
    }
    m_bGrid = grid != 0;
    m_bKeyed = key != -1;
    m_nFrameWidth = frameWidth;
    m_nFrameHeight = frameHeight;
    if (m_bKeyed) {
        HRGN opaque = nullptr;
        // Corners: 0 is top left, 1 bottom left, 2 top right and 3 bottom right. The colour values
        // 0 to 3 therefore cannot be passed as colours; 0 means the top left pixel, not black.
        if (key >= 0 && key <= 3) {
            const int x = key >= 2 ? width - 1 : 0;
            const int y = key == 1 || key == 3 ? height - 1 : 0;
            m_pStrip->SetColorKeyAt(x, y);
            opaque = BitmapToRegionAt(bitmap, x, y);
        } else {
            m_pStrip->SetColorKey(static_cast<COLORREF>(key));
            opaque = BitmapToRegion(bitmap, static_cast<COLORREF>(key));
        }
        if (opaque) {
            // The first call only asks for the size in bytes. The region is kept as data, from
            // which GetRegion builds a fresh one on each call that it can then cut and move
            // freely.
            const DWORD size = GetRegionData(opaque, 0, nullptr);
            m_vRegionData.assign(size, 0);
            if (size == 0 || GetRegionData(opaque, size, reinterpret_cast<RGNDATA*>(m_vRegionData.data())) == 0)
                m_vRegionData.clear();
            DeleteObject(opaque);
        }
    }
    m_nStates = states;
    m_nFrames = frames;
    m_nDelay = delay;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_nCurrent = 0;
    }
    m_nKind = 1;
    m_bEmpty = 0;
    return 1;
}

// Unlike LoadStrip, this drops the current image before it checks anything, so a failed load
// leaves the image empty.
int CODImage::LoadGif(const char* path)
{
    Clear();
    m_pGif = new CGifHandle;
    std::string name = path ? path : "";
    // Trims surrounding white space; a null or blank path ends up empty and is refused below
    // without trying to open it.
    const size_t first = name.find_first_not_of(" \t\r\n");
    const size_t last = name.find_last_not_of(" \t\r\n");
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    if (name.empty() || m_pGif->OpenFile(name.c_str()) != 0 || m_bRunning) {
        delete m_pGif;
        m_pGif = nullptr;
        return 0;
    }
    int width = 0, height = 0;
    m_pGif->GetImageSize(&width, &height, &m_crBackground);
    m_nFrameWidth = width;
    m_nFrameHeight = height;
    for (;;) {
        GifFrame f {};
        int index = 0, disposal = 0;
        if (!m_pGif->GetNextImage(&f.nLeft, &f.nTop, &f.nWidth, &f.nHeight, &f.hBitmap, &f.bTransparent, &index,
                &f.hExtra, &disposal, &f.nDelay))
            break;
        // The list now owns the frame's bitmaps, and Clear deletes them. The list and m_nFrames
        // grow together, which lets Draw check an index against m_nFrames and then use it on the
        // list.
        m_vGifFrames.push_back(f);
        ++m_nFrames;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_nCurrent = 0;
        }
        m_nKind = 2;
    }
    m_nStates = 1;
    m_bEmpty = 0;
    return 1;
}

void CODImage::Clear()
{
    if (m_bEmpty)
        return;
    // Must come before the deletions: it ends the timer or thread that still steps through these
    // frames. It also has to precede zeroing m_nFrames, because StopPlay does nothing when that is
    // 0.
    StopPlay(FALSE);
    delete m_pStrip;
    m_pStrip = nullptr;
    delete m_pGif;
    m_pGif = nullptr;
    for (GifFrame& f : m_vGifFrames) {
        if (f.hBitmap)
            DeleteObject(f.hBitmap);
        if (f.hExtra)
            DeleteObject(f.hExtra);
    }
    m_vGifFrames.clear();
    for (TileEntry& t : m_vTiles)
        delete t.pImage;
    m_vTiles.clear();
    m_vRegionData.clear();
    m_nFrameWidth = m_nFrameHeight = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_nCurrent = -1;
    }
    m_nFrames = 0;
    m_nStates = 0;
    m_nKind = 0;
    m_bEmpty = 1;
    m_bKeyed = 0;
}

// Set the owner while the image is stopped. Start picks timer or thread from these values, and
// Stop kills the timer by the owner and id held at that moment, so a change in between would leave
// the old timer running.
void CODImage::SetOwner(CWnd* owner, UINT timerId, BOOL clientArea)
{
    m_pOwner = owner;
    m_nTimerId = timerId;
    m_bClientArea = clientArea;
}

int CODImage::SetDrawMode(int mode)
{
    const int old = m_nDrawMode;
    m_nDrawMode = mode;
    return old;
}

int CODImage::GetCurrentFrame()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nCurrent;
}

bool CODImage::TimerMode() const { return m_bUseOwnerTimer && m_pOwner && ::IsWindow(m_pOwner->m_hWnd); }

// Finds a cell of the strip; an unknown state falls back to state 0, but the frame number is not
// checked. With 4 frames of width 16, state 1 and frame 2 give (2 + 1 * 4) * 16 = 96 as the left
// edge, or in a grid a left edge of 32 in the second row.
RECT CODImage::GetFrameRect(int state, int current) const
{
    if (state < 0 || state >= m_nStates)
        state = 0;
    RECT r;
    if (m_bGrid) {
        r.left = current * m_nFrameWidth;
        r.top = state * m_nFrameHeight;
    } else {
        r.left = (current + state * m_nFrames) * m_nFrameWidth;
        r.top = 0;
    }
    r.right = r.left + m_nFrameWidth;
    r.bottom = r.top + m_nFrameHeight;
    return r;
}

// Fills only the part of the GIF's full area that the frame's own rectangle leaves free. A frame
// that covers the whole area leaves NULLREGION and nothing is filled.
void CODImage::FillGifBackground(CDC* dc, int x, int y, const GifFrame& frame) const
{
    HRGN area = CreateRectRgn(x, y, x + m_nFrameWidth, y + m_nFrameHeight);
    HRGN own = CreateRectRgn(
        x + frame.nLeft, y + frame.nTop, x + frame.nLeft + frame.nWidth, y + frame.nTop + frame.nHeight);
    if (area && own && CombineRgn(area, area, own, RGN_DIFF) != NULLREGION) {
        HBRUSH brush = CreateSolidBrush(m_crBackground);
        FillRgn(dc->m_hDC, area, brush);
        DeleteObject(brush);
    }
    if (area)
        DeleteObject(area);
    if (own)
        DeleteObject(own);
}

void CODImage::DrawGifFrame(CDC* dc, int x, int y, const GifFrame& frame) const
{
    if (!frame.hBitmap)
        return;
    if (frame.bTransparent)
        DrawTransparentBitmap(
            frame.hBitmap, m_crBackground, 1, dc->m_hDC, x + frame.nLeft, y + frame.nTop, 0, 0, FALSE);
    else
        DrawBitmap(dc->m_hDC, frame.hBitmap, x + frame.nLeft, y + frame.nTop);
}

// Expects a frame number already checked against m_nFrames, as Draw does.
void CODImage::DrawFrameAt(CDC* dc, int x, int y, int state, int current) const
{
    if (m_nKind == 1) {
        const RECT src = GetFrameRect(state, current);
        if (m_bKeyed)
            m_pStrip->DrawTransparent(dc->m_hDC, &src, x, y);
        else
            m_pStrip->Draw(dc->m_hDC, &src, x, y);
    } else if (m_nKind == 2) {
        const GifFrame& f = m_vGifFrames[static_cast<size_t>(current)];
        FillGifBackground(dc, x, y, f);
        DrawGifFrame(dc, x, y, f);
    }
}

// Keeps one tiled picture per state and frame, for strips only, and reuses it while it is large
// enough both ways. A stored 200 x 20 tile serves a 150 x 20 request, but 100 x 30 rebuilds it at
// that size. m_vTiles owns the result, so callers must not delete it.
CDib16* CODImage::GetTiledImage(int state, int current, int width, int height)
{
    if (state < 0 || state >= m_nStates)
        state = 0;
    const int key = current + state * m_nFrames;
    TileEntry* entry = nullptr;
    for (TileEntry& t : m_vTiles)
        if (t.nKey == key) {
            entry = &t;
            break;
        }
    if (entry && entry->pImage && entry->pImage->m_nWidth >= width && entry->pImage->m_nHeight >= height)
        return entry->pImage;
    if (!entry) {
        m_vTiles.push_back(TileEntry { nullptr, key });
        entry = &m_vTiles.back();
    }
    if (!entry->pImage)
        entry->pImage = new CDib16;
    CDib16* tile = entry->pImage;
    if (!tile->Create(width, height))
        return nullptr;
    COLORREF stripKey = 0;
    if (m_pStrip->GetColorKey(&stripKey))
        tile->SetColorKey(stripKey);
    const RECT src = GetFrameRect(state, current);
    // a keyed tile starts out as the key, so the frame's key pixels stay key
    WORD key565 = 0;
    if (m_bKeyed && m_pStrip->Key565(&key565))
        tile->FillRect(0, 0, width, height, key565);
    for (int y = 0; y < height; y += m_nFrameHeight)
        for (int x = 0; x < width; x += m_nFrameWidth) {
            if (m_bKeyed)
                tile->BltKeyed(m_pStrip, &src, x, y);
            else
                tile->Blt(m_pStrip, &src, x, y);
        }
    return tile;
}

// Mode 0 draws the frame once, mode 1 tiles it and mode 2 stretches it; other modes paint nothing.
void CODImage::Draw(CDC* dc, const RECT* rect, int state)
{
    if (!dc || !rect || m_nKind == 0 || rect->right <= rect->left || rect->bottom <= rect->top)
        return;
    if (m_nFrameWidth <= 0 || m_nFrameHeight <= 0)
        return;
    int current;
    {
        // Takes the frame number once, so a step by the animation thread cannot change it halfway
        // through painting. The lock ends before the drawing starts.
        std::lock_guard<std::mutex> lock(m_lock);
        current = m_nCurrent;
        if (current < 0 || current >= m_nFrames)
            return;
        m_rcLast = *rect;
    }
    if (m_nKind == 1 && !m_pStrip)
        return;
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    switch (m_nDrawMode) {
    case 0:
        DrawFrameAt(dc, rect->left, rect->top, state, current);
        break;
    case 1:
        if (m_nKind == 1) {
            CDib16* tile = GetTiledImage(state, current, w, h);
            if (!tile)
                return;
            const RECT part { 0, 0, w, h };
            if (m_bKeyed)
                tile->DrawTransparent(dc->m_hDC, &part, rect->left, rect->top);
            else
                tile->Draw(dc->m_hDC, &part, rect->left, rect->top);
        } else {
            for (int y = rect->top; y < rect->bottom; y += m_nFrameHeight)
                for (int x = rect->left; x < rect->right; x += m_nFrameWidth)
                    DrawFrameAt(dc, x, y, state, current);
        }
        break;
    case 2: {
        // The frame is enlarged but not shrunk: a frame 16 wide fills a rectangle 100 wide, while
        // one 32 wide in a rectangle of 20 stays 32 and reaches past it.
        const int sw = std::max(m_nFrameWidth, w), sh = std::max(m_nFrameHeight, h);
        CDC mem;
        if (!mem.CreateCompatibleDC(dc))
            return;
        HBITMAP bmp = CreateCompatibleBitmap(dc->m_hDC, sw, sh);
        if (!bmp)
            return;
        HGDIOBJ old = mem.SelectObject(bmp);
        // Copies what is on the target first, so transparent pixels show that and not whatever the
        // new bitmap holds.
        mem.BitBlt(0, 0, sw, sh, dc, rect->left, rect->top, SRCCOPY);
        DrawFrameAt(&mem, 0, 0, state, current);
        dc->StretchBlt(rect->left, rect->top, sw, sh, &mem, 0, 0, m_nFrameWidth, m_nFrameHeight, SRCCOPY);
        // The bitmap has to be deselected before it can be deleted.
        mem.SelectObject(old);
        DeleteObject(bmp);
        break;
    }
    default:
        break;
    }
}

// Does one animation step and returns the milliseconds to wait before the next, no less than
// kMinDelay. A GIF frame's own delay wins if above 0, otherwise m_nDelay applies; it is read from
// the frame that was current before the step.
int CODImage::Advance()
{
    RECT r;
    int current;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        r = m_rcLast;
        current = m_nCurrent;
    }
    // Mode 0 paints a single frame, so only that much is invalidated: with a frame 16 wide, a
    // rectangle 100 wide shrinks to 16.
    if (m_nDrawMode == 0) {
        r.right = std::min<LONG>(r.right, r.left + m_nFrameWidth);
        r.bottom = std::min<LONG>(r.bottom, r.top + m_nFrameHeight);
    }
    // Called without the lock: WM_NCPAINT is sent and handled at once, and a handler that calls
    // Draw would block on the mutex, which is not recursive.
    Invalidate(&r);
    int delay = m_nDelay;
    if (m_nKind == 2 && current >= 0 && current < static_cast<int>(m_vGifFrames.size())
        && m_vGifFrames[static_cast<size_t>(current)].nDelay > 0)
        delay = m_vGifFrames[static_cast<size_t>(current)].nDelay;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Wraps at the end, so three frames run 0, 1, 2, 0.
        if (m_nFrames > 0)
            m_nCurrent = m_nCurrent + 1 >= m_nFrames ? 0 : m_nCurrent + 1;
    }
    return std::max(delay, kMinDelay);
}

// Does nothing outside timer mode. A client area image invalidates just its rectangle, others have
// the owner repaint its whole frame.
void CODImage::Invalidate(const RECT* rect)
{
    if (!TimerMode() || !rect)
        return;
    if (m_bClientArea)
        ::InvalidateRect(m_pOwner->m_hWnd, rect, TRUE);
    else
        ::SendMessage(m_pOwner->m_hWnd, WM_NCPAINT, 0, 0);
}

// Returns 0 for fewer than two frames, as there is nothing to animate. Calling it again while
// playing changes nothing.
int CODImage::Play()
{
    if (m_nFrames <= 1)
        return 0;
    if (!m_bRunning)
        m_bRunning = Start();
    return m_bRunning;
}

// Returns 1 if the image was not playing, and 0 if nothing is loaded. Without reset the image
// keeps showing the frame it stopped at.
int CODImage::StopPlay(BOOL reset)
{
    if (m_nFrames == 0)
        return 0;
    if (m_bRunning) {
        if (!Stop())
            return 0;
        m_bRunning = 0;
    }
    if (reset) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_nCurrent = 0;
    }
    return 1;
}

int CODImage::Start()
{
    if (TimerMode()) {
        // There is no callback, so WM_TIMER goes to the owner, which has to call Step for the
        // animation to move.
        m_pOwner->SetTimer(m_nTimerId, static_cast<UINT>(std::max(m_nDelay, kMinDelay)), nullptr);
        return 1;
    }
    if (m_thread.joinable())
        return 1;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Stop leaves this flag set, so it must be cleared before the new thread starts, or that
        // thread would end after its first step.
        m_bStopThread = false;
    }
    try {
        m_thread = std::thread(&CODImage::ThreadLoop, this);
    } catch (const std::system_error&) {
        theLog.Printf("【CODImage::Start】the animation thread could not be started");
        return 0;
    }
    return 1;
}

void CODImage::ThreadLoop()
{
    t_pAnimating = this;
    Step();
    t_pAnimating = nullptr;
}

// Runs in two ways, told apart by the thread-local pointer. On the image's own thread it loops
// until stopped; on any other it makes one step, and only in timer mode.
int CODImage::Step()
{
    if (t_pAnimating != this) {
        if (!TimerMode())
            return 0;
        const int delay = Advance();
        // GIF frames can each have their own delay, so the timer is set again under the same id,
        // which replaces it. A strip keeps the period given in Start.
        if (m_nKind == 2)
            m_pOwner->SetTimer(m_nTimerId, static_cast<UINT>(delay), nullptr);
        return 0;
    }
    // the image's own thread, until Stop asks it to end
    for (;;) {
        const int delay = Advance();
        // Locked only after Advance, which takes the same mutex itself. The wait ends early once
        // the stop flag is set, so stopping need not sit out a long delay.
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(delay), [this] { return m_bStopThread; }))
            return 0;
    }
}

int CODImage::Stop()
{
    if (m_pOwner && ::IsWindow(m_pOwner->m_hWnd))
        m_pOwner->KillTimer(m_nTimerId);
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Set under the lock so that the thread cannot miss the wake-up between testing the
            // flag and going to sleep. The lock is released before the join, because the thread
            // needs it to wake.
            m_bStopThread = true;
        }
        m_wake.notify_all();
        // A thread cannot join itself, so a stop made from the animation thread detaches it
        // instead.
        if (t_pAnimating == this)
            m_thread.detach();
        else
            m_thread.join();
    }
    return 1;
}

// Returns the see-through part of the drawn image: its area less the opaque pixels. The result is
// null when there is no key, when stretching, and for GIFs, as only LoadStrip saves region data.
// The caller deletes the region.
HRGN CODImage::GetRegion(const RECT* rect, int state)
{
    if (m_vRegionData.empty() || m_bEmpty || m_nDrawMode == 2 || !m_bKeyed || !rect || rect->right <= rect->left
        || rect->bottom <= rect->top || m_nFrameWidth <= 0 || m_nFrameHeight <= 0)
        return nullptr;
    int current = GetCurrentFrame();
    if (current < 0 || current >= m_nFrames)
        current = 0;
    const RECT frame = GetFrameRect(state, current);
    // the opaque pixels of the current frame, moved to (0, 0)
    HRGN opaque = RegionFromData(m_vRegionData);
    HRGN cell = CreateRectRgnIndirect(&frame);
    if (!opaque || !cell) {
        if (opaque)
            DeleteObject(opaque);
        if (cell)
            DeleteObject(cell);
        return nullptr;
    }
    CombineRgn(opaque, opaque, cell, RGN_AND);
    // For a 16 x 16 frame whose cell starts at x = 32, the opaque strip pixel (35, 4) moves to (3,
    // 4). Drawn at (10, 5) in mode 0, it lands on (13, 9) and is cut out of the result.
    OffsetRgn(opaque, -frame.left, -frame.top);
    DeleteObject(cell);
    HRGN result;
    if (m_nDrawMode == 0) {
        result = CreateRectRgn(rect->left, rect->top, rect->left + m_nFrameWidth, rect->top + m_nFrameHeight);
        OffsetRgn(opaque, rect->left, rect->top);
        CombineRgn(result, result, opaque, RGN_DIFF);
    } else {
        result = CreateRectRgnIndirect(rect);
        HRGN all = CreateRectRgn(0, 0, 0, 0);
        HRGN piece = CreateRectRgn(0, 0, 0, 0);
        for (int y = rect->top; y < rect->bottom; y += m_nFrameHeight)
            for (int x = rect->left; x < rect->right; x += m_nFrameWidth) {
                // Starts each tile from a fresh copy, since OffsetRgn moves a region in place and
                // the offsets would otherwise add up.
                CombineRgn(piece, opaque, nullptr, RGN_COPY);
                OffsetRgn(piece, x, y);
                CombineRgn(all, all, piece, RGN_OR);
            }
        CombineRgn(result, result, all, RGN_DIFF);
        DeleteObject(all);
        DeleteObject(piece);
    }
    DeleteObject(opaque);
    return result;
}
