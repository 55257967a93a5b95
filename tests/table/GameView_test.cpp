#include "stage_fixture.h"
#include "theme_fixture.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/gdi/draw.h"
#include "host/gdi/font.h"
#include "host/sys/module.h"
#include "host/user/afxwin.h"
#include "host/user/input.h"
#include "platform/LaunchParams.h"
#include "platform/ResourceCheck.h"
#include "table/GameView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using stage_test::MessageHook;
using stage_test::Observed;
using stage_test::Presenter;
using stage_test::PumpUntil;
using stage_test::Shot;
using stage_test::StageTest;
using theme_test::BinFolder;

namespace {

// The four colours differ from each other, so one pixel is enough to tell which picture it came
// from. The title test needs kKey to be the colour the view leaves out when it lays the title over
// the frame.
constexpr COLORREF kTable = RGB(24, 96, 60);
constexpr COLORREF kTitle = RGB(150, 120, 60);
constexpr COLORREF kHelpPanel = RGB(40, 50, 70);
constexpr COLORREF kKey = RGB(255, 0, 255);

// Returns a bitmap that the caller owns and must delete; at gives the colour of each pixel.
HBITMAP Picture(int cx, int cy, const std::function<COLORREF(int, int)>& at)
{
    HDC screen = GetDC(nullptr);
    HDC hdc = CreateCompatibleDC(screen);
    // Made compatible with the screen, not with hdc: a new memory DC holds a 1 x 1 monochrome
    // bitmap, and a bitmap made to match it would have no colours.
    HBITMAP hbm = CreateCompatibleBitmap(screen, cx, cy);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(hdc, hbm);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            SetPixel(hdc, x, y, at(x, y));
    // The bitmap has to leave this DC before it is returned, since a bitmap can be selected into
    // only one DC at a time and DrawBitmap selects it into another.
    SelectObject(hdc, old);
    DeleteDC(hdc);
    return hbm;
}

// A small theme made in code: a 320 x 240 table picture with a lighter border, a title picture
// across the window, the key colour but for its left end and the part over the chat column, the
// mini-help panel and the layout the view reads.
class TinyTheme : public IGameViewTheme {
public:
    TinyTheme()
    {
        // The lighter strip is 4 pixels wide along the left and top edges only, which leaves 316 x
        // 236 pixels of plain kTable.
        m_pictures["mainback.bmp"]
            = Picture(320, 240, [](int x, int y) { return x < 4 || y < 4 ? RGB(60, 140, 90) : kTable; });
        // Columns 0 to 59 and 260 to 319 are opaque, those between are key colour. The right end
        // lies wholly within the chat column, which starts at 250.
        m_pictures["notactivatetitle.bmp"] = Picture(320, 24, [](int x, int) { return x < 60 || x >= 260 ? kTitle : kKey; });
        m_pictures["minihelp.bmp"] = Picture(110, 100, [](int, int) { return kHelpPanel; });
        m_rects["rcChatDlg"] = RECT { 250, 0, 320, 240 };
        m_rects["rcCaption"] = RECT { 0, 200, 250, 226 };
        // 110 x 100, the size of minihelp.bmp. The first text starts 6 pixels in from its corner,
        // and five lines of 18 fill y 46 to 135.
        m_rects["rcMiniHelp"] = RECT { 130, 40, 240, 140 };
        m_points["ptFirstText"] = POINT { 136, 46 };
        m_numbers["nLineWidth"] = 100;
        m_numbers["nLineHeight"] = 18;
        m_fonts[FONT_FIRST] = CreateFont(-12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "宋体");
        m_fonts[FONT_SECOND] = CreateFont(-12, 0, 0, 0, 1000, 0, 0, 0, 0, 0, 0, 0, 0, "宋体");
        m_hdcMem = CreateCompatibleDC(nullptr);
    }
    // DeleteObject fails on a bitmap still selected into a DC, so this relies on DrawBitmap having
    // put the old one back after each copy.
    ~TinyTheme()
    {
        for (auto& [name, hbm] : m_pictures)
            DeleteObject(hbm);
        for (auto& [n, hf] : m_fonts)
            DeleteObject(hf);
        DeleteDC(m_hdcMem);
    }

    // An unknown name gives null here, while the getters below use at() and throw
    // std::out_of_range for a key the constructor did not set. The section name is ignored by
    // them.
    HBITMAP GetBitmap(LPCSTR pszName) const override
    {
        auto it = m_pictures.find(pszName);
        return it == m_pictures.end() ? nullptr : it->second;
    }
    RECT Rect(LPCSTR, LPCSTR pszKey) const override { return m_rects.at(pszKey); }
    POINT Point(LPCSTR, LPCSTR pszKey) const override { return m_points.at(pszKey); }
    int Number(LPCSTR, LPCSTR pszKey) const override { return m_numbers.at(pszKey); }
    HFONT GetFont(int nFont) const override { return m_fonts.at(nFont); }
    // Every call goes through the one m_hdcMem, so two calls must not overlap: the second would
    // replace the bitmap the first is copying from.
    void DrawBitmap(HDC hdc, int x, int y, int cx, int cy, HBITMAP hbm, int xSrc, int ySrc, DWORD dwRop) override
    {
        ++nCopies;
        HGDIOBJ old = SelectObject(m_hdcMem, hbm);
        BitBlt(hdc, x, y, cx, cy, m_hdcMem, xSrc, ySrc, dwRop);
        SelectObject(m_hdcMem, old);
    }

    std::atomic<int> nCopies { 0 };

private:
    std::map<std::string, HBITMAP> m_pictures;
    std::map<std::string, RECT> m_rects;
    std::map<std::string, POINT> m_points;
    std::map<std::string, int> m_numbers;
    std::map<int, HFONT> m_fonts;
    HDC m_hdcMem;
};

// Stands in for the main frame and its client game object.
class Owner : public IGameViewOwner, public IGameViewModel {
public:
    // One object plays both parts; null stands for the time before a game exists, and clearing
    // bHasGame is enough to get it.
    IGameViewModel* GetGameModel() override { return bHasGame ? this : nullptr; }
    void DrawMeldChoices(HDC) override { ++nMeldChoices; }
    void DrawReadyHints(HDC) override { ++nReadyHints; }
    void DrawTable(HDC hdc) override
    {
        ++nTables;
        HBRUSH br = CreateSolidBrush(RGB(200, 40, 40));
        RECT rc { 20, 20, 60, 60 };
        FillRect(hdc, &rc, br);
        DeleteObject(br);
    }
    // Counts before it throws, so a call that ends in the exception is still in nPlayers.
    void DrawPlayers(HDC) override
    {
        ++nPlayers;
        if (bThrow)
            throw 1;
    }
    void GetMiniHelp(MiniHelpInfo* pInfo) override { *pInfo = info; }

    // Atomic because the render thread calls the methods above while the test thread sets the
    // flags and reads the counts. info is a plain member, so tests change it only between frames.
    std::atomic<bool> bHasGame { false };
    std::atomic<bool> bThrow { false };
    std::atomic<int> nMeldChoices { 0 }, nReadyHints { 0 }, nTables { 0 }, nPlayers { 0 };
    MiniHelpInfo info;
};

using View = Observed<CGameView>;

// The resource library beside the test program as the source of texts, for one fixture's life.
class ResourceTexts {
public:
    ResourceTexts()
    {
        // Loaded once for the whole process and kept; later fixtures reuse the handle. If loading
        // fails it stays null and Loaded() reports that.
        static HMODULE s_lib = LoadLibrary((BinFolder() + "/TAVK_Res.dll").c_str());
        m_bLoaded = s_lib != nullptr;
        // The old handle and both global records are saved before anything is overwritten, so the
        // destructor can give the next test the state this one found.
        m_hSaved = AfxGetResourceHandle();
        AfxSetResourceHandle(s_lib);
        m_launch = g_launchParams;
        m_version = g_versionInfo;
        std::strcpy(g_versionInfo.szProgramVersion, "1.00.0.255");
        std::strcpy(g_launchParams.szNickName, "东风");
        std::strcpy(g_launchParams.szUserName, "tester");
    }
    ~ResourceTexts()
    {
        g_launchParams = m_launch;
        g_versionInfo = m_version;
        AfxSetResourceHandle(m_hSaved);
    }
    bool Loaded() const { return m_bLoaded; }

private:
    bool m_bLoaded = false;
    HINSTANCE m_hSaved = nullptr;
    LaunchParams m_launch;
    ProgramVersionInfo m_version;
};

class GameViewTest : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        m_texts = std::make_unique<ResourceTexts>();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no pixel check runs
        // without the texts.
        ASSERT_TRUE(m_texts->Loaded());
    }
    void TearDown() override
    {
        // The view goes first, while its theme, the texts and the window from the base fixture
        // still exist; the rest is undone in the reverse order of SetUp.
        m_view.Destroy();
        m_texts.reset();
        StageTest::TearDown();
    }

    // The table canvas as the frame makes it, with all three layers.
    void Create(IGameViewOwner* pOwner)
    {
        // The theme must be set before Create, because Create leaves the view rendering.
        m_view.SetTheme(&m_theme);
        StageInit init = InitRecord(320, 240);
        init.pOwner = pOwner;
        ASSERT_TRUE(m_view.Create(&init));
        ASSERT_TRUE(m_view.IsRendering());
        // The tests step the clock by this same 31, so each Step covers one frame interval.
        ASSERT_EQ(m_view.Interval(), 31);
        ASSERT_EQ(m_view.GetAnimMgr(), m_view.GetAnimationTable());
    }

    // Declared before m_view so that it is destroyed after it.
    TinyTheme m_theme;
    View m_view;
    std::unique_ptr<ResourceTexts> m_texts;
};

// The default theme the build writes, loaded by the theme manager as start-up does.
class GameViewThemeTest : public theme_test::ThemeFolderTest {
protected:
    void SetUp() override
    {
        ThemeFolderTest::SetUp();
        m_hWnd = stage_test::MakeStageWindow(1024, 768);
        ASSERT_NE(m_hWnd, nullptr);
        host::display::PumpUntilIdle();
    }
    void TearDown() override
    {
        // Cleared first: the test's presenter refers to a view local to the test body, which is
        // gone by now, and a late paint would still call it.
        Presenter() = nullptr;
        if (IsWindow(m_hWnd))
            DestroyWindow(m_hWnd);
        host::display::PumpUntilIdle();
        ThemeFolderTest::TearDown();
    }

    HWND m_hWnd = nullptr;
    ResourceTexts m_texts;
};

} // namespace

TEST_F(GameViewTest, WithoutAGameObjectTheBackgroundIsTheTablePictureOnly)
{
    Owner owner; // no game object yet
    Create(&owner);
    ASSERT_TRUE(m_view.Step(31));
    Shot frame(m_view, 320, 240);
    EXPECT_EQ(frame.Count(RECT { 4, 4, 320, 240 }, kTable), 316 * 236);
    EXPECT_EQ(frame(0, 0), RGB(60, 140, 90));
    EXPECT_EQ(owner.nTables.load() + owner.nPlayers.load() + owner.nMeldChoices.load(), 0);
    // The repainted area stops at the chat panel.
    RECT rc;
    // The right edge is rcChatDlg.left, 250. The bottom is 768 and does not follow the canvas
    // height of 240.
    m_view.GetViewRect(&rc);
    EXPECT_EQ(rc.right, 250);
    EXPECT_EQ(rc.bottom, 768);
}

TEST_F(GameViewTest, AGameObjectDrawsTheTableThePanelAndTheCaptionAndThePlayersAbove)
{
    Owner owner;
    owner.bHasGame = true;
    owner.info.strDescription = "国标规则，带花";
    owner.info.anScore[0] = 1;
    owner.info.anScore[1] = 88;
    owner.info.nMinFan = 8;
    owner.info.dwOptions = MINIHELP_OPTION_LINE3;
    Create(&owner);
    ASSERT_TRUE(m_view.Step(31));
    EXPECT_EQ(owner.nTables.load(), 1);
    EXPECT_EQ(owner.nPlayers.load(), 1);
    EXPECT_EQ(owner.nMeldChoices.load(), 1);
    EXPECT_EQ(owner.nReadyHints.load(), 1);
    {
        Shot frame(m_view, 320, 240);
        EXPECT_EQ(frame(40, 40), RGB(200, 40, 40)); // the game object's table
        // Inside the panel, which starts at (130, 40), but before the first text at (136, 46), so
        // no letter can cover it.
        EXPECT_EQ(frame(132, 42), kHelpPanel);
        EXPECT_GT(frame.Count(RECT { 136, 46, 236, 136 }, CGameView::kMiniHelpColour), 100); // five lines of text
        EXPECT_GT(frame.Count(RECT { 0, 200, 250, 226 }, CGameView::kCaptionColour), 50);
        EXPECT_EQ(frame.Count(RECT { 136, 38, 236, 46 }, CGameView::kMiniHelpColour), 0);
    }
    // A description wider than the line wraps, centred on a taller box: it starts above the line.
    owner.info.strDescription = "国标规则，带花，可以吃碰杠，八番起和";
    // A background frame redraws every layer, so the new description is fetched and the table
    // count rises to 2.
    m_view.Invalidate(LAYER_BACKGROUND);
    ASSERT_TRUE(m_view.Step(31));
    EXPECT_EQ(owner.nTables.load(), 2);
    {
        Shot frame(m_view, 320, 240);
        EXPECT_GT(frame.Count(RECT { 136, 38, 236, 46 }, CGameView::kMiniHelpColour), 0);
    }
    owner.info.strDescription = "国标规则，带花";
    m_view.Invalidate(LAYER_BACKGROUND);
    ASSERT_TRUE(m_view.Step(31));
    // An overlay frame draws the players again over the kept background; a throw ends only that layer.
    owner.bThrow = true;
    // After three background frames the table count stays at 3, since its layer is kept. The
    // players' fourth call throws and is counted, and the meld choices stay at 3 because the throw
    // comes before them.
    m_view.Invalidate(LAYER_OVERLAY);
    ASSERT_TRUE(m_view.Step(31));
    EXPECT_EQ(owner.nTables.load(), 3);
    EXPECT_EQ(owner.nPlayers.load(), 4);
    EXPECT_EQ(owner.nMeldChoices.load(), 3);
    Shot frame(m_view, 320, 240);
    EXPECT_EQ(frame(40, 40), RGB(200, 40, 40));

    // The screen as the frame shows it, for a person to look at.
    Presenter() = [&](HDC hdc) { m_view.Present(hdc, 0, 0, 0, 0); };
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
    host::display::PumpUntilIdle();
    const std::string out = BinFolder() + "/../test-output";
    // The result is ignored as the folder may already exist; if it cannot be made, saving the
    // picture fails the test.
    mkdir(out.c_str(), 0755);
    EXPECT_TRUE(host::display::SaveScreenPng((out + "/game_view.png").c_str()));
}

TEST_F(GameViewTest, TheInactiveTitleLiesOverEveryFrameUntilTheAppIsActiveAgain)
{
    MessageHook() = [&](UINT msg, WPARAM wp) {
        if (msg == WM_ACTIVATEAPP)
            m_view.SetActive(static_cast<BOOL>(wp));
    };
    // The window is made active first, so that the later SetActiveWindow(nullptr) is a real change
    // and sends WM_ACTIVATEAPP through the hook.
    SetActiveWindow(m_hWnd);
    Create(nullptr);
    EXPECT_TRUE(m_view.IsActive());
    ASSERT_TRUE(m_view.Step(31));
    {
        Shot frame(m_view, 320, 240);
        EXPECT_EQ(frame(10, 10), kTable);
    }
    SetActiveWindow(nullptr); // the application loses the activation
    EXPECT_FALSE(m_view.IsActive());
    // No Invalidate comes before this step: the loss of activation must itself bring a frame with
    // the title.
    ASSERT_TRUE(m_view.Step(31));
    // The first pass, 0, looks at that frame as it is; the others ask for a sprite frame and a
    // background frame, and neither may lose the title.
    for (DWORD layers : { 0u, DWORD(LAYER_SPRITE), DWORD(LAYER_BACKGROUND) }) {
        SCOPED_TRACE(layers);
        if (layers) {
            m_view.Invalidate(layers);
            ASSERT_TRUE(m_view.Step(31));
        }
        Shot frame(m_view, 320, 240);
        EXPECT_EQ(frame.Count(RECT { 0, 0, 60, 24 }, kTitle), 60 * 24);
        EXPECT_EQ(frame(90, 10), kTable); // the key colour leaves the table showing
        EXPECT_EQ(frame(10, 30), kTable);
    }
    // A whole paint meanwhile (a restore) shows the title over the chat column's strip too.
    Presenter() = [&](HDC hdc) { m_view.Present(hdc, 0, 0, 0, 0); };
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
    host::display::PumpUntilIdle();
    // x 280 is beyond the view's right edge at 250 and within the title's opaque right end, so it
    // is read from the window after a full paint.
    EXPECT_EQ(host::display::WindowPixel(m_hWnd, 280, 10), kTitle);
    SetActiveWindow(m_hWnd);
    EXPECT_TRUE(m_view.IsActive());
    ASSERT_TRUE(m_view.Step(31));
    host::display::PumpUntilIdle();
    Shot frame(m_view, 320, 240);
    EXPECT_EQ(frame.Count(RECT { 0, 0, 60, 24 }, kTitle), 0);
    EXPECT_EQ(frame(10, 10), kTable);
    // The whole title goes from the window, beyond the view's rectangle as well.
    EXPECT_EQ(host::display::WindowPixel(m_hWnd, 10, 10), kTable);
    EXPECT_EQ(host::display::WindowPixel(m_hWnd, 280, 10), kTable);
}

TEST_F(GameViewTest, SpritesAreDrawnByTheirListenersInTableOrder)
{
    struct Painter : IAnimListener {
        void OnAnimEvent(DWORD, AnimEntry*) override { }
        void Draw(HDC hdc, AnimEntry* e) override
        {
            order.push_back(e->nId);
            // The colour tells the two entries apart: z 10 gives yellow, z 1 gives cyan.
            HBRUSH br = CreateSolidBrush(e->z > 5 ? RGB(250, 250, 0) : RGB(0, 250, 250));
            RECT rc { e->x, e->y, e->x + 20, e->y + 20 };
            FillRect(hdc, &rc, br);
            DeleteObject(br);
        }
        std::vector<int> order;
    } painter;
    Create(nullptr);
    // With the thread stopped, Compose runs on this thread and painter.order needs no lock.
    ASSERT_TRUE(m_view.StopRenderThread()); // frames composed here
    CAnimationMgr& mgr = m_view.m_animMgr;
    AnimParam p;
    p.x = 100;
    p.y = 100;
    p.z = 1;
    p.nPeriod = 100;
    p.nFrames = 10;
    p.pListener = &painter;
    const int top = mgr.Add(&p);
    p.x = 110;
    p.z = 10;
    const int under = mgr.Add(&p);
    p.pListener = nullptr;
    mgr.Start(mgr.Add(&p)); // without a listener: skipped
    // The entry with the smaller z is both added and started first yet must be drawn last, so
    // neither of those orders can pass for the z order.
    mgr.Start(top);
    mgr.Start(under);
    m_view.Compose(LAYER_BACKGROUND, nullptr);
    EXPECT_EQ(painter.order, (std::vector<int> { under, top }));
    Shot frame(m_view, 320, 240);
    // The squares cover x 100 to 119 and 110 to 129: 115 lies in both and shows the one drawn
    // last, 125 only in the lower one.
    EXPECT_EQ(frame(115, 110), RGB(0, 250, 250)); // the smaller z on top
    EXPECT_EQ(frame(125, 110), RGB(250, 250, 0));
}

TEST_F(GameViewThemeTest, TheDefaultThemeShowsItsTablePictureThenThePanelCaptionAndInactiveTitle)
{
    View view;
    CThemeManager theme;
    ASSERT_TRUE(theme.Init(&view, 1024, 768));
    Owner owner;
    owner.info.strDescription = "国标麻将，八番起和";
    owner.info.anScore[0] = 1;
    owner.info.anScore[1] = 88;
    owner.info.nMinFan = 8;
    StageInit init;
    init.hWnd = m_hWnd;
    init.dwLayers = LAYER_ALL;
    init.nCanvasCx = init.nViewCx = 1024;
    init.nCanvasCy = init.nViewCy = 768;
    // Owner has two interface bases; the cast fixes which of them the stored address stands for.
    init.pOwner = static_cast<IGameViewOwner*>(&owner);
    ASSERT_TRUE(view.Create(&init));
    ASSERT_TRUE(view.StopRenderThread()); // frames composed here
    RECT rc;
    view.GetViewRect(&rc);
    EXPECT_EQ(rc.right, theme.Rect("MainWnd", "rcChatDlg").left);

    HDC hdcPic = CreateCompatibleDC(nullptr);
    // Reads a pixel of the theme's own bitmap and deselects it each time, so that the theme can
    // select the same bitmap when the view draws.
    auto pixelOf = [&](HBITMAP hbm, int x, int y) {
        HGDIOBJ old = SelectObject(hdcPic, hbm);
        const COLORREF cr = GetPixel(hdcPic, x, y);
        SelectObject(hdcPic, old);
        return cr;
    };
    HBITMAP hbmTable = theme.GetBitmap("mainback.bmp");
    HBITMAP hbmTitle = theme.GetBitmap("notactivatetitle.bmp");
    ASSERT_NE(hbmTable, nullptr);
    ASSERT_NE(hbmTitle, nullptr);

    // Before the game object: the table picture, pixel for pixel.
    view.Compose(LAYER_BACKGROUND, nullptr);
    {
        Shot frame(view, 1024, 768);
        // Every 16th pixel both ways, 64 x 48 = 3072 samples; counting matches gives one failure
        // instead of thousands.
        int nSame = 0, nAll = 0;
        for (int y = 0; y < 768; y += 16)
            for (int x = 0; x < 1024; x += 16, ++nAll)
                nSame += frame(x, y) == pixelOf(hbmTable, x, y);
        EXPECT_EQ(nSame, nAll);
    }

    // With one, inactive: the panel and the caption, and the title over the frame.
    owner.bHasGame = true;
    view.SetActive(FALSE);
    view.Compose(LAYER_BACKGROUND, nullptr);
    const SIZE title = theme_test::SizeOf(hbmTitle);
    ASSERT_GT(title.cx, 0);
    {
        Shot frame(view, 1024, 768);
        int nTitle = 0, nShown = 0;
        for (int y = 0; y < title.cy; y += 3)
            for (int x = 0; x < title.cx; x += 3) {
                const COLORREF cr = pixelOf(hbmTitle, x, y);
                // Key pixels are skipped, as the frame shows there what lies under the title.
                if (cr == CGameView::kKeyColour)
                    continue;
                ++nTitle;
                nShown += frame(x, y) == cr;
            }
        // Without this, a title made of key colour alone would pass the next check with 0 equal to
        // 0.
        EXPECT_GT(nTitle, 0);
        EXPECT_EQ(nShown, nTitle);
        const RECT help = theme.Rect("MainWnd", "rcMiniHelp");
        EXPECT_GT(frame.Count(help, CGameView::kMiniHelpColour), 100);
    }
    DeleteDC(hdcPic);

    Presenter() = [&](HDC hdc) { view.Present(hdc, 0, 0, 0, 0); };
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
    host::display::PumpUntilIdle();
    EXPECT_TRUE(host::display::SaveScreenPng((theme_test::OutputFolder() + "/game_view_default_theme.png").c_str()));
    // view is declared before theme and owner and so would be destroyed after them; this ends its
    // use of both while they still exist.
    view.Destroy();
}
