#include "stage_fixture.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/gdi/draw.h"
#include "host/sys/module.h"
#include "table/LayeredStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using stage_test::Fill;
using stage_test::Observed;
using stage_test::Presenter;
using stage_test::PumpUntil;
using stage_test::Shot;
using stage_test::StageTest;

namespace {

constexpr COLORREF kBack = RGB(30, 90, 40);
constexpr COLORREF kOverlay = RGB(200, 180, 20);
constexpr COLORREF kSprite = RGB(20, 40, 220);

// The background fills the view, the overlay a 40 x 40 square at the corner, each sprite 8 x 8 at
// its entry's (x, y); each pass counts its calls.
class PaintedStage : public CLayeredStage {
public:
    ~PaintedStage() override { StopRenderThread(); }

    void DrawBackground(HDC hdc, const RECT* rcView, const RECT*) override
    {
        ++nBack;
        if (background)
            background(hdc);
        else
            Fill(hdc, 0, 0, rcView->right - rcView->left, rcView->bottom - rcView->top, kBack);
    }
    void DrawOverlay(HDC hdc, const RECT*, const RECT*) override
    {
        ++nOverlay;
        Fill(hdc, 0, 0, 40, 40, kOverlay);
    }
    void DrawSprite(HDC hdc, const RECT*, AnimEntry* pEntry) override
    {
        ++nSprites;
        {
            std::lock_guard<std::mutex> g(lock);
            drawn.push_back(pEntry->nId);
        }
        Fill(hdc, pEntry->x, pEntry->y, 8, 8, kSprite);
    }

    HBITMAP Bitmap(int k) const
    {
        const HBITMAP all[] = { m_hbmBuf[0], m_hbmBuf[1], m_hbmBack, m_hbmOverlay };
        return all[k];
    }
    SIZE BitmapSize(int k) const
    {
        BITMAP bm {};
        if (!GetObject(Bitmap(k), sizeof bm, &bm))
            return SIZE { 0, 0 };
        return SIZE { bm.bmWidth, bm.bmHeight };
    }
    BOOL Win9x() const { return m_bWin9x; }

    std::atomic<int> nBack { 0 }, nOverlay { 0 }, nSprites { 0 };
    std::mutex lock;
    std::vector<int> drawn;
    std::function<void(HDC)> background;
};

using Stage = Observed<PaintedStage>;

AnimParam SpriteAt(int x, int y, int z = 0)
{
    AnimParam p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.nPeriod = 1000;
    p.nFrames = 100;
    return p;
}

} // namespace

using LayeredStage = StageTest;
using LayeredStageConcurrency = StageTest;

TEST_F(LayeredStage, EachFrameRedrawsFromTheDeepestAskedLayerOverTheKeptOnesBelow)
{
    struct Case {
        DWORD dwLayers;
        bool bOverlayKept;
    };
    for (Case c : { Case { LAYER_ALL, true }, Case { LAYER_BACKGROUND | LAYER_SPRITE, false } }) {
        SCOPED_TRACE(c.bOverlayKept);
        CAnimationMgr mgr;
        Stage stage;
        StageInit init = InitRecord(160, 120, c.dwLayers);
        ASSERT_TRUE(stage.Create(&init));
        ASSERT_TRUE(stage.StartRenderThread(&mgr, 31));
        ASSERT_TRUE(stage.StopRenderThread()); // bound, not running: frames are composed here
        AnimParam p = SpriteAt(50, 10);
        int id = mgr.Add(&p);
        mgr.Start(id);

        stage.Compose(LAYER_BACKGROUND, nullptr);
        EXPECT_EQ(stage.nBack.load(), 1);
        EXPECT_EQ(stage.nOverlay.load(), c.bOverlayKept ? 1 : 0);
        EXPECT_EQ(stage.nSprites.load(), 1);
        {
            Shot shot(stage, 160, 120);
            EXPECT_EQ(shot(20, 20), c.bOverlayKept ? kOverlay : kBack);
            EXPECT_EQ(shot(52, 12), kSprite);
            EXPECT_EQ(shot(100, 100), kBack);
        }

        // A sprite-only frame: the sprite moved, the layers below come from their kept copies.
        mgr.FindById(id)->x = 100;
        stage.Compose(LAYER_SPRITE, nullptr);
        EXPECT_EQ(stage.nBack.load(), 1);
        EXPECT_EQ(stage.nOverlay.load(), c.bOverlayKept ? 1 : 0);
        EXPECT_EQ(stage.nSprites.load(), 2);
        {
            Shot shot(stage, 160, 120);
            EXPECT_EQ(shot(20, 20), c.bOverlayKept ? kOverlay : kBack);
            EXPECT_EQ(shot(52, 12), kBack);
            EXPECT_EQ(shot(102, 12), kSprite);
        }

        // An overlay frame: the kept background below, then the overlay and the sprites drawn.
        mgr.FindById(id)->y = 60;
        stage.Compose(LAYER_OVERLAY, nullptr);
        EXPECT_EQ(stage.nBack.load(), 1);
        EXPECT_EQ(stage.nOverlay.load(), c.bOverlayKept ? 2 : 1);
        EXPECT_EQ(stage.nSprites.load(), 3);
        {
            Shot shot(stage, 160, 120);
            EXPECT_EQ(shot(20, 20), kOverlay);
            EXPECT_EQ(shot(102, 12), kBack);
            EXPECT_EQ(shot(102, 62), kSprite);
        }
    }
}

TEST_F(LayeredStage, OnlyStartedEntriesAreDrawnStoppedAndPausedOnesStill)
{
    CAnimationMgr mgr;
    Stage stage;
    StageInit init = InitRecord(160, 120);
    ASSERT_TRUE(stage.Create(&init));
    ASSERT_TRUE(stage.StartRenderThread(&mgr, 31));
    ASSERT_TRUE(stage.StopRenderThread());
    AnimParam p = SpriteAt(0, 0);
    const int added = mgr.Add(&p);
    p.z = 5;
    const int held = mgr.Add(&p);
    p.z = 9;
    const int paused = mgr.Add(&p);
    p.z = 1;
    p.nFrames = 1;
    p.nPeriod = 10;
    p.nMode = ANIMMODE_HOLD;
    const int ended = mgr.Add(&p);
    mgr.Start(held);
    mgr.Start(paused);
    mgr.Start(ended);
    mgr.SetState(paused, ANIMSTATE_PAUSED);
    mgr.Tick(10); // the held one ends, stopped at its last frame
    ASSERT_EQ(mgr.FindById(ended)->nState, ANIMSTATE_STOPPED);
    stage.Compose(LAYER_SPRITE, nullptr);
    EXPECT_EQ(stage.drawn, (std::vector<int> { paused, held, ended })); // table order, smaller z last
    (void)added;
}

TEST_F(LayeredStage, BitmapsOnlyGrowAndGrowingOneSideRemakesEveryBuffer)
{
    struct Case {
        DWORD dwLayers;
        int nBitmaps;
    };
    for (Case c : { Case { LAYER_ALL, 4 }, Case { LAYER_OVERLAY | LAYER_SPRITE, 3 }, Case { LAYER_SPRITE, 2 } }) {
        SCOPED_TRACE(c.nBitmaps);
        Stage stage;
        StageInit init = InitRecord(320, 240, c.dwLayers);
        init.nViewCx = 200;
        init.nViewCy = 150;
        ASSERT_TRUE(stage.Create(&init));
        std::vector<HBITMAP> first;
        for (int k = 0; k < 4; ++k)
            first.push_back(stage.Bitmap(k));
        EXPECT_EQ(static_cast<int>(4 - std::count(first.begin(), first.end(), nullptr)), c.nBitmaps);
        EXPECT_EQ(stage.BitmapSize(0).cx, 200);
        stage.SetViewSize(100, 100);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(stage.Bitmap(k), first[k]) << k;
        stage.SetViewSize(200, 150);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(stage.Bitmap(k), first[k]) << k;
        stage.SetViewSize(150, 200);
        for (int k = 0; k < 4; ++k) {
            if (!first[k])
                continue;
            EXPECT_NE(stage.Bitmap(k), first[k]) << k;
            EXPECT_EQ(stage.BitmapSize(k).cx, 200) << k; // neither side shrinks
            EXPECT_EQ(stage.BitmapSize(k).cy, 200) << k;
        }
        stage.Destroy();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(stage.Bitmap(k), nullptr);
    }
}

TEST_F(LayeredStage, PresentCopiesTheFrontBufferOneToOneOrStretched)
{
    Stage stage;
    StageInit init = InitRecord(100, 80, LAYER_BACKGROUND);
    ASSERT_TRUE(stage.Create(&init));
    stage.background = [](HDC hdc) {
        Fill(hdc, 0, 0, 50, 40, RGB(255, 0, 0));
        Fill(hdc, 50, 0, 50, 40, RGB(0, 255, 0));
        Fill(hdc, 0, 40, 50, 40, RGB(0, 0, 255));
        Fill(hdc, 50, 40, 50, 40, RGB(255, 255, 255));
    };
    const COLORREF untouched = host::display::WindowPixel(m_hWnd, 250, 200);
    stage.Compose(LAYER_BACKGROUND, nullptr);
    struct Case {
        int cx, cy;
        POINT at[4]; // inside the red, green, blue and white quarters as shown
        POINT outside;
    };
    const Case cases[] = {
        { 0, 0, { { 10, 10 }, { 90, 10 }, { 10, 70 }, { 99, 79 } }, { 150, 10 } },
        { 100, 80, { { 49, 39 }, { 50, 39 }, { 49, 40 }, { 50, 40 } }, { 100, 80 } },
        { 200, 160, { { 99, 79 }, { 100, 10 }, { 10, 80 }, { 199, 159 } }, { 200, 10 } },
        { 50, 40, { { 24, 19 }, { 25, 19 }, { 24, 20 }, { 49, 39 } }, { 50, 10 } },
    };
    const COLORREF want[4] = { RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255) };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy));
        Presenter() = [&](HDC hdc) {
            Fill(hdc, 0, 0, 320, 240, untouched);
            stage.Present(hdc, 0, 0, c.cx, c.cy);
        };
        InvalidateRect(m_hWnd, nullptr, FALSE);
        UpdateWindow(m_hWnd);
        host::display::PumpUntilIdle();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(host::display::WindowPixel(m_hWnd, c.at[i].x, c.at[i].y), want[i]) << i;
        EXPECT_EQ(host::display::WindowPixel(m_hWnd, c.outside.x, c.outside.y), untouched);
    }
    // Nothing for a negative size or a null DC.
    Presenter() = [&](HDC hdc) {
        Fill(hdc, 0, 0, 320, 240, untouched);
        stage.Present(hdc, 0, 0, -1, 0);
        stage.Present(nullptr, 0, 0, 0, 0);
    };
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::WindowPixel(m_hWnd, 10, 10), untouched);
}

// The window's own paint hands the front buffer over instead of copying it: the screen shows each
// later frame from its flip on while the window's own pixels stay; a stretched present takes the
// painting back, and the last frame stays in the window when the stage goes.
TEST_F(LayeredStage, TheWindowsOwnPaintShowsTheFrontBufferWithoutACopy)
{
    Stage stage;
    StageInit init = InitRecord(100, 80, LAYER_BACKGROUND);
    ASSERT_TRUE(stage.Create(&init));
    COLORREF colour = RGB(200, 0, 0);
    stage.background = [&](HDC hdc) { Fill(hdc, 0, 0, 100, 80, colour); };
    stage.Compose(LAYER_BACKGROUND, nullptr);
    HDC own = GetDC(m_hWnd);
    const COLORREF before = GetPixel(own, 10, 10);
    ASSERT_NE(before, colour);
    auto paint = [&](int cx, int cy) {
        Presenter() = [&stage, cx, cy](HDC hdc) { stage.Present(hdc, 0, 0, cx, cy); };
        InvalidateRect(m_hWnd, nullptr, FALSE);
        UpdateWindow(m_hWnd);
        host::display::PumpUntilIdle();
    };
    paint(0, 0);
    EXPECT_EQ(host::display::ScreenPixel(10, 10), colour);
    EXPECT_EQ(host::display::WindowPixel(m_hWnd, 10, 10), colour);
    EXPECT_EQ(GetPixel(own, 10, 10), before) << "copied into the window";
    colour = RGB(0, 200, 0);
    stage.Compose(LAYER_BACKGROUND, nullptr);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::ScreenPixel(10, 10), colour) << "a frame flipped but not shown";
    EXPECT_EQ(host::display::ScreenPixel(150, 10), GetPixel(own, 150, 10)) << "beyond the view";

    paint(200, 160);
    EXPECT_EQ(host::display::WindowPixel(m_hWnd, 150, 10), RGB(0, 200, 0));
    colour = RGB(0, 0, 200);
    stage.Compose(LAYER_BACKGROUND, nullptr);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::ScreenPixel(10, 10), RGB(0, 200, 0))
        << "still shown after the window's painting took over";

    paint(0, 0);
    EXPECT_EQ(host::display::ScreenPixel(10, 10), colour);
    EXPECT_TRUE(stage.Destroy());
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::ScreenPixel(10, 10), colour);
    EXPECT_EQ(GetPixel(own, 10, 10), colour);
    ReleaseDC(m_hWnd, own);
}

namespace {

// A table of its own: striped background, overlay rectangles (some blended, which a second
// drawing over themselves would show), sprites of their entries (one blended), and a title the
// end of each frame may lay over it. Two of them over one model: one composes as a table does,
// the other redraws everything every frame.
struct Model {
    struct Piece {
        RECT rc;
        COLORREF cr;
        bool bBlend;
    };
    std::vector<Piece> pieces;
    COLORREF stripes[2] = { RGB(30, 90, 40), RGB(40, 70, 60) };
    bool bTitle = false;
};

class ModelStage : public CLayeredStage {
public:
    explicit ModelStage(const Model& model)
        : m_model(model)
    {
        HDC screen = GetDC(nullptr);
        m_hdcInk = CreateCompatibleDC(screen);
        m_hbmInk = CreateCompatibleBitmap(screen, 64, 64);
        ReleaseDC(nullptr, screen);
        m_hOld = SelectObject(m_hdcInk, m_hbmInk);
        Fill(m_hdcInk, 0, 0, 64, 64, RGB(250, 250, 250));
    }
    ~ModelStage() override
    {
        m_pAnimMgr = nullptr;
        SelectObject(m_hdcInk, m_hOld);
        DeleteObject(m_hbmInk);
        DeleteDC(m_hdcInk);
    }
    void Bind(CAnimationMgr* pMgr) { m_pAnimMgr = pMgr; }
    // What a frame's listeners named as the only place the overlay changes (null: anywhere).
    void ComposeIn(DWORD dwLayers, HRGN hrgnArea)
    {
        m_hrgnOverlayArea = hrgnArea;
        Compose(dwLayers, nullptr);
        m_hrgnOverlayArea = nullptr;
    }
    HRGN Change() const { return m_hrgnFrameChange; }

    void DrawBackground(HDC hdc, const RECT* rcView, const RECT*) override
    {
        for (int x = 0; x < rcView->right - rcView->left; x += 16)
            Fill(hdc, x, 0, 16, rcView->bottom - rcView->top, m_model.stripes[(x / 16) % 2]);
    }
    void DrawOverlay(HDC hdc, const RECT*, const RECT*) override
    {
        for (const Model::Piece& p : m_model.pieces)
            Paint(hdc, p.rc, p.cr, p.bBlend);
    }
    void DrawSprite(HDC hdc, const RECT*, AnimEntry* pEntry) override
    {
        const RECT rc { pEntry->x, pEntry->y, pEntry->x + 10, pEntry->y + 12 };
        Paint(hdc, rc, RGB(20 * pEntry->nUser, 40, 220), pEntry->nUser == 0);
        // Every third entry has a second part that stays in the far corner, as one entry draws
        // the walls, tiles far apart.
        if (pEntry->nUser % 3 == 2)
            Paint(hdc, RECT { m_nViewCx - 14, m_nViewCy - 16, m_nViewCx - 4, m_nViewCy - 4 },
                RGB(220, 40, 20 * pEntry->nUser), false);
    }
    void EndFrame() override
    {
        if (m_model.bTitle) {
            HDC hdc;
            {
                CAutoCriticalSection lock(&m_csBuffer);
                hdc = m_hdcBuf[m_nBack];
            }
            Paint(hdc, RECT { 0, 0, 60, 8 }, RGB(200, 200, 0), true);
        }
        Flip();
    }

private:
    void Paint(HDC hdc, const RECT& rc, COLORREF cr, bool bBlend)
    {
        if (!bBlend) {
            Fill(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, cr);
            return;
        }
        const BLENDFUNCTION bf { AC_SRC_OVER, 0, 96, 0 };
        AlphaBlend(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, m_hdcInk, 0, 0, rc.right - rc.left,
            rc.bottom - rc.top, bf);
    }

    const Model& m_model;
    HDC m_hdcInk;
    HBITMAP m_hbmInk;
    HGDIOBJ m_hOld;
};

// The latest frame's pixels, as Present copies them.
std::vector<uint32_t> Front(CLayeredStage& stage, int cx, int cy)
{
    BITMAPINFO bi {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = -cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP hbm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, hbm);
    stage.Present(hdc, 0, 0, 0, 0);
    std::vector<uint32_t> v(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + cx * cy);
    SelectObject(hdc, old);
    DeleteDC(hdc);
    DeleteObject(hbm);
    return v;
}

} // namespace

// Frames that restore only where sprites were, store a redrawn overlay only where it changed,
// redraw it only in a place named for it, and show only where the frame changed give the very
// pixels of frames redrawn whole, frame after frame; a sprite frame copies a small part of one.
TEST_F(LayeredStage, PartialFramesShowWhatWholeOnesShow)
{
    constexpr int kCx = 200, kCy = 150;
    Model model;
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % n);
    };
    auto piece = [&] {
        const int x = next(kCx - 30), y = next(kCy - 30);
        return Model::Piece { RECT { x, y, x + 8 + next(30), y + 8 + next(30) }, RGB(next(256), next(256), next(256)),
            next(3) == 0 };
    };
    for (int i = 0; i < 12; ++i)
        model.pieces.push_back(piece());
    CAnimationMgr mgr;
    ModelStage partial(model), whole(model);
    for (ModelStage* s : { &partial, &whole }) {
        StageInit init = InitRecord(kCx, kCy);
        ASSERT_TRUE(s->Create(&init));
        s->Bind(&mgr);
    }
    std::vector<int> ids;
    for (int i = 0; i < 6; ++i) {
        AnimParam p = SpriteAt(next(kCx - 10), next(kCy - 12), i);
        p.nUser = i;
        ids.push_back(mgr.Add(&p));
        mgr.Start(ids.back());
    }
    partial.Compose(LAYER_BACKGROUND, nullptr);
    std::vector<uint32_t> shown = Front(partial, kCx, kCy);
    HRGN hrgnArea = CreateRectRgn(0, 0, 0, 0);
    uint64_t spriteCopies = 0;
    int spriteFrames = 0;
    for (int step = 0; step < 500; ++step) {
        SCOPED_TRACE(step);
        DWORD dwLayers = LAYER_SPRITE;
        HRGN hrgnIn = nullptr;
        for (int k = next(3); k > 0; --k) {
            AnimEntry* e = mgr.FindById(ids[static_cast<size_t>(next(6))]);
            e->x = std::clamp(e->x + next(21) - 10, -4, kCx - 6);
            e->y = std::clamp(e->y + next(21) - 10, -4, kCy - 8);
        }
        const int what = next(20);
        if (what < 5) { // one piece changes, and the frame is told where
            Model::Piece& p = model.pieces[static_cast<size_t>(next(12))];
            const RECT was = p.rc;
            p = piece();
            SetRectRgn(hrgnArea, was.left, was.top, was.right, was.bottom);
            HRGN hrgnNew = CreateRectRgnIndirect(&p.rc);
            CombineRgn(hrgnArea, hrgnArea, hrgnNew, RGN_OR);
            DeleteObject(hrgnNew);
            dwLayers = LAYER_OVERLAY;
            hrgnIn = hrgnArea;
        } else if (what < 7) { // the overlay changes, nobody says where
            model.pieces[static_cast<size_t>(next(12))] = piece();
            dwLayers = LAYER_OVERLAY;
        } else if (what == 7) {
            std::swap(model.stripes[0], model.stripes[1]);
            dwLayers = LAYER_BACKGROUND;
        } else if (what == 8) {
            model.bTitle = !model.bTitle;
        }
        const uint64_t before = host::gdi::PixelsCopied();
        partial.ComposeIn(dwLayers, hrgnIn);
        if (dwLayers == LAYER_SPRITE) {
            spriteCopies += host::gdi::PixelsCopied() - before;
            ++spriteFrames;
        }
        whole.Compose(LAYER_BACKGROUND, nullptr);
        const std::vector<uint32_t> now = Front(partial, kCx, kCy);
        ASSERT_EQ(now, Front(whole, kCx, kCy));
        // Whatever differs from the frame shown before lies where the frame says it changed.
        if (HRGN hrgnChange = partial.Change()) {
            for (int y = 0; y < kCy; ++y) {
                for (int x = 0; x < kCx; ++x) {
                    if (now[static_cast<size_t>(y * kCx + x)] != shown[static_cast<size_t>(y * kCx + x)]) {
                        ASSERT_TRUE(PtInRegion(hrgnChange, x, y)) << x << "," << y;
                    }
                }
            }
        }
        shown = now;
    }
    DeleteObject(hrgnArea);
    ASSERT_GT(spriteFrames, 100);
    EXPECT_LT(spriteCopies / static_cast<uint64_t>(spriteFrames), static_cast<uint64_t>(kCx * kCy / 5));
    // Nothing moved, nothing changed: the frame says so.
    partial.Compose(LAYER_SPRITE, nullptr);
    partial.Compose(LAYER_SPRITE, nullptr);
    ASSERT_NE(partial.Change(), nullptr);
    RECT box {};
    EXPECT_EQ(GetRgnBox(partial.Change(), &box), NULLREGION);
}

// A sprite of parts far apart is put back and shown part by part, not as the box around them:
// when one part moves, the frame copies and shows little beyond that part's two places.
TEST_F(LayeredStage, ASpriteOfPartsFarApartIsRedrawnAndShownPartByPart)
{
    constexpr int kCx = 200, kCy = 150;
    Model model;
    CAnimationMgr mgr;
    ModelStage stage(model);
    StageInit init = InitRecord(kCx, kCy);
    ASSERT_TRUE(stage.Create(&init));
    stage.Bind(&mgr);
    AnimParam p = SpriteAt(4, 4);
    p.nUser = 2;
    const int id = mgr.Add(&p);
    mgr.Start(id);
    stage.Compose(LAYER_BACKGROUND, nullptr);
    stage.Compose(LAYER_SPRITE, nullptr);
    for (int x : { 7, 11 }) {
        SCOPED_TRACE(x);
        mgr.FindById(id)->x = x;
        const uint64_t before = host::gdi::PixelsCopied();
        stage.Compose(LAYER_SPRITE, nullptr);
        EXPECT_LT(host::gdi::PixelsCopied() - before, static_cast<uint64_t>(4 * 10 * 12));
        RECT box {};
        ASSERT_NE(stage.Change(), nullptr);
        ASSERT_EQ(GetRgnBox(stage.Change(), &box), SIMPLEREGION);
        EXPECT_LE(box.right, 64);
        EXPECT_LE(box.bottom, 32);
    }
}

TEST_F(LayeredStage, TheMaskMethodGivesTheSamePixelsAsTransparentBlt)
{
    const COLORREF key = RGB(255, 0, 255);
    HDC screen = GetDC(nullptr);
    // A source with key pixels in a pattern, and a destination that differs everywhere.
    HBITMAP hbmSrc = CreateCompatibleBitmap(screen, 24, 20);
    HDC hdcSrc = CreateCompatibleDC(screen);
    HGDIOBJ hSrcOld = SelectObject(hdcSrc, hbmSrc);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
            SetPixel(hdcSrc, x, y, (x * 3 + y * 5) % 7 < 3 ? key : RGB(x * 10, y * 12, 128));
    std::vector<COLORREF> before;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
            before.push_back(GetPixel(hdcSrc, x, y));
    SelectObject(hdcSrc, hSrcOld);
    DeleteDC(hdcSrc);

    auto draw = [&](BOOL bWin9x, std::vector<COLORREF>* out) {
        if (bWin9x)
            host::SetVersion(1, 4, 10, 1998);
        Stage stage;
        StageInit init = InitRecord(40, 40);
        ASSERT_TRUE(stage.Create(&init));
        host::ResetVersion();
        EXPECT_EQ(stage.Win9x(), bWin9x);
        HDC hdc = CreateCompatibleDC(screen);
        HBITMAP hbm = CreateCompatibleBitmap(screen, 40, 40);
        HGDIOBJ hOld = SelectObject(hdc, hbm);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                SetPixel(hdc, x, y, RGB(200 - x * 3, 40 + y * 4, x * y % 256));
        stage.DrawTransparent(hdc, 5, 7, 17, 13, hbmSrc, 3, 2, key);
        stage.DrawTransparent(hdc, 0, 0, 0, 5, hbmSrc, 0, 0, key); // nothing
        stage.DrawTransparent(hdc, 0, 0, 5, 5, nullptr, 0, 0, key);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                out->push_back(GetPixel(hdc, x, y));
        SelectObject(hdc, hOld);
        DeleteObject(hbm);
        DeleteDC(hdc);
    };
    std::vector<COLORREF> plain, masked;
    draw(FALSE, &plain);
    draw(TRUE, &masked);
    ASSERT_EQ(plain.size(), 1600u);
    EXPECT_EQ(masked, plain);
    // And both are the keyed copy: the source where it is not the key, the destination elsewhere.
    int nKeyed = 0;
    for (int y = 7; y < 20; ++y) {
        for (int x = 5; x < 22; ++x) {
            const COLORREF src = before[static_cast<size_t>((y - 7 + 2) * 24 + (x - 5 + 3))];
            const COLORREF dst = RGB(200 - x * 3, 40 + y * 4, x * y % 256);
            nKeyed += src == key;
            ASSERT_EQ(plain[static_cast<size_t>(y * 40 + x)], src == key ? dst : src) << x << "," << y;
        }
    }
    EXPECT_GT(nKeyed, 0);

    // The mask method put the source back as it was.
    hdcSrc = CreateCompatibleDC(screen);
    hSrcOld = SelectObject(hdcSrc, hbmSrc);
    std::vector<COLORREF> after;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
            after.push_back(GetPixel(hdcSrc, x, y));
    EXPECT_EQ(after, before);
    SelectObject(hdcSrc, hSrcOld);
    DeleteDC(hdcSrc);
    DeleteObject(hbmSrc);
    ReleaseDC(nullptr, screen);
}

TEST_F(LayeredStageConcurrency, PresentingWhileTheThreadComposesIsClean)
{
    CAnimationMgr mgr;
    Stage stage;
    StageInit init = InitRecord(160, 120);
    ASSERT_TRUE(stage.Create(&init));
    for (int i = 0; i < 12; ++i) {
        AnimParam p = SpriteAt(i * 12, i * 9, i);
        p.nPeriod = 15 + i;
        p.nFrames = 1000;
        mgr.Start(mgr.Add(&p));
    }
    Presenter() = [&](HDC hdc) { stage.Present(hdc, 0, 0, 0, 0); };
    ASSERT_TRUE(stage.StartRenderThread(&mgr, 31));
    // The thread runs and has composed a frame before the presents begin: on a loaded machine it
    // may start only after the loop below would have moved the clock for the last time.
    ASSERT_TRUE(stage.Step(31));
    EXPECT_GT(stage.nSprites.load(), 0);
    for (int i = 0; i < 150; ++i) {
        {
            Shot shot(stage, 160, 120);
            const COLORREF cr = shot(150, 110);
            EXPECT_TRUE(cr == kBack || cr == kSprite || cr == RGB(1, 2, 3) || cr == RGB(0, 0, 0)) << std::hex << cr;
        }
        if (i % 5 == 0) {
            mgr.Lock();
            for (int k = 0; AnimEntry* e = mgr.GetAt(k); ++k)
                e->x = (e->x + 7) % 150;
            mgr.Unlock();
            stage.Invalidate(i % 10 ? LAYER_SPRITE : LAYER_BACKGROUND);
        }
        if (i % 25 == 0)
            stage.SetViewSize(i % 50 ? 160 : 120, 120);
        host::AdvanceTestClock(31);
        host::display::PumpUntilIdle();
    }
    // It still composes after them.
    const int sprites = stage.nSprites.load();
    ASSERT_TRUE(stage.Step(31));
    EXPECT_GT(stage.nSprites.load(), sprites);
    // Destroyed while running: the thread stops before the buffers go.
    EXPECT_TRUE(stage.Destroy());
    EXPECT_GT(stage.nBack.load(), 0);
}
