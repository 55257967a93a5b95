/*
 * Checks CODImage by what can be seen from outside: pixels on a memory surface, regions, return
 * codes, frame numbers and the count of live GDI handles. The tests build small strips or GIF
 * files with known cell colours, load them, draw and read single pixels back. With an owner window
 * the animation runs on timer messages, which the fixture turns into Step calls as a test advances
 * the display clock by hand. Without an owner it runs on a thread, and real time counts.
 */
#include "odctrl/ODImage.h"

#include "host/base/handle.h"
#include "host/gdi_fixture.h"
#include "host/picture_writers.h"
#include "host/temp_folder.h"
#include "skin/window_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <time.h>
#include <vector>

using skin_test::MakeStrip;
using testing_host::TempFolder;

namespace {

constexpr COLORREF kGrey = RGB(90, 90, 90);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
// Six 4 x 3 cells, each keyed at its top-left pixel.
const std::vector<COLORREF> kCells { RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0), RGB(0, 255, 255),
    RGB(255, 255, 255) };

// Six cells of 4 x 3 side by side make a 24 x 3 bitmap, the size the fit checks divide. The caller
// owns it and must delete it.
HBITMAP KeyedStrip()
{
    return MakeStrip(4, 3, kCells, [](int x, int y) { return x == 0 && y == 0; });
}

// The part's strip: 6 across, 3 states, 2 frames per state, keyed at the top-left pixel.
void LoadSix(CODImage& img, int key = 0, int delay = 100)
{
    HBITMAP bmp = KeyedStrip();
    ASSERT_EQ(img.LoadStrip(bmp, key, 6, 3, 2, delay, 0), 1);
    // Gone before the first draw, so the image has to hold its pixels without this handle.
    DeleteObject(bmp);
}

// Each frame is one flat 4 x 2 colour, so a single pixel tells which frame was drawn: index i % 3
// gives red, blue, green in turn. Delays are in hundredths of a second, so 5 means 50 ms, and 0
// leaves the frame without one.
std::string Gif(const std::vector<int>& delaysCs)
{
    std::vector<GifColorType> colours { { 255, 0, 0 }, { 0, 0, 255 }, { 0, 255, 0 }, { 9, 9, 9 } };
    std::vector<pictures::GifFrameSpec> frames;
    for (size_t i = 0; i < delaysCs.size(); ++i) {
        pictures::GifFrameSpec f;
        f.width = 4;
        f.height = 2;
        f.indices.assign(8, static_cast<BYTE>(i % 3));
        f.delayCs = delaysCs[i];
        frames.push_back(f);
    }
    const std::vector<BYTE> b = pictures::MakeGif(4, 2, colours, 3, frames);
    return std::string(b.begin(), b.end());
}

size_t LiveGdi()
{
    return host::LiveHandleCount(host::HandleKind::GdiBitmap) + host::LiveHandleCount(host::HandleKind::GdiRegion)
        + host::LiveHandleCount(host::HandleKind::Other) + host::LiveHandleCount(host::HandleKind::DC);
}

// Plays the owner's part in an animation: the frame moves only because the handler here calls Step
// on timer 7. m_nTicks counts those messages apart from the frame number, which wraps.
class ODImageTest : public skin_test::WindowTest {
protected:
    void SetUp() override
    {
        skin_test::WindowTest::SetUp();
        ASSERT_TRUE(m_tmp.Ok());
        ASSERT_TRUE(m_owner.Make(0, 0, 100, 100));
        m_owner.m_fnHandler = [this](UINT msg, WPARAM w, LPARAM, LRESULT*) {
            if (msg == WM_TIMER && w == 7) {
                ++m_nTicks;
                m_image.Step();
                return true;
            }
            return false;
        };
    }
    void TearDown() override
    {
        // The image goes first, while its window still exists: the GIF test ends with the
        // animation running on a timer of that window.
        m_image.Clear();
        m_owner.DestroyWindow();
        skin_test::WindowTest::TearDown();
    }
    CDC* Dc(MemSurface& s) { return CDC::FromHandle(s.hdc); }

    TempFolder m_tmp;
    skin_test::CParentWnd m_owner;
    CODImage m_image;
    int m_nTicks = 0;
};

} // namespace

// The cell drawn is state * frames per state + current frame: state 1 shows cell 1 * 2 + 0 = 2 at
// first and cell 3 after one step.
TEST_F(ODImageTest, StripCellsByStateAndFrame)
{
    LoadSix(m_image);
    EXPECT_EQ(m_image.GetFrameSize().cx, 4);
    EXPECT_EQ(m_image.GetFrameSize().cy, 3);
    EXPECT_EQ(m_image.GetStates(), 3);
    MemSurface s(20, 10, 32, kGrey);
    const RECT rc { 2, 1, 6, 4 };
    // state 1 shows frames 2 and 3 of the strip; the key leaves the destination
    m_image.Draw(Dc(s), &rc, 1);
    EXPECT_EQ(s.At(3, 1), kCells[2]);
    EXPECT_EQ(s.At(2, 1), kGrey);
    m_image.SetOwner(&m_owner, 7, TRUE);
    ASSERT_EQ(m_image.Play(), 1);
    host::display::AdvanceClock(99);
    EXPECT_EQ(m_nTicks, 0);
    host::display::AdvanceClock(1);
    EXPECT_EQ(m_nTicks, 1);
    EXPECT_EQ(m_image.GetCurrentFrame(), 1);
    m_image.Draw(Dc(s), &rc, 1);
    EXPECT_EQ(s.At(3, 1), kCells[3]);
    host::display::AdvanceClock(100);
    EXPECT_EQ(m_image.GetCurrentFrame(), 0);
    // a state out of range counts as 0
    m_image.Draw(Dc(s), &rc, 9);
    EXPECT_EQ(s.At(3, 1), kCells[0]);
    // loading is refused while it runs; stopping with reset goes back to frame 0
    HBITMAP bmp = KeyedStrip();
    // This strip would load into an idle image, so the 0 comes from the running animation alone.
    EXPECT_EQ(m_image.LoadStrip(bmp, -1, 6, 1, 1, 0, 0), 0);
    DeleteObject(bmp);
    host::display::AdvanceClock(100);
    EXPECT_EQ(m_image.StopPlay(TRUE), 1);
    EXPECT_EQ(m_image.GetCurrentFrame(), 0);
    host::display::AdvanceClock(500);
    EXPECT_EQ(m_nTicks, 3);
}

TEST_F(ODImageTest, StripsThatDoNotFit)
{
    HBITMAP bmp = KeyedStrip(); // 24 x 3
    // Without grid, a cell is 24 / across wide, and states * frames cells must fit in across. With
    // grid, frames divide the width and states the height: 24 / 6 = 4 passes, 3 / 4 = 0 fails. A
    // count of 0 or a negative delay is refused too.
    const struct {
        int across, states, frames, delay, grid, result;
    } cases[] = {
        { 6, 3, 2, 0, 0, 1 }, { 6, 4, 2, 0, 0, 0 }, // eight cells of six
        { 0, 1, 1, 0, 0, 0 }, { 1, 0, 1, 0, 0, 0 }, { 1, 1, 0, 0, 0, 0 }, { 1, 1, 1, -1, 0, 0 },
        { 48, 1, 1, 0, 0, 0 }, // cells of width 0
        { 1, 1, 6, 0, 1, 1 }, // grid: six frames of 4 x 3 in one row
        { 1, 4, 1, 0, 1, 0 }, // grid rows of height 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.across << " " << c.states << " " << c.frames << " " << c.grid);
        CODImage img;
        EXPECT_EQ(img.LoadStrip(bmp, -1, c.across, c.states, c.frames, c.delay, c.grid), c.result);
        EXPECT_EQ(img.IsEmpty(), !c.result);
    }
    EXPECT_EQ(m_image.LoadStrip(nullptr, -1, 1, 1, 1, 0, 0), 0);
    // a grid takes row s for state s
    HBITMAP grid = MakeStrip(4, 6, { RGB(255, 0, 0), RGB(0, 255, 0) }, [](int, int y) { return y >= 3; });
    // The 8 x 6 bitmap splits into two 4 x 3 frames per row. Row 1 is magenta throughout and the
    // load is unkeyed, so that colour is drawn rather than skipped.
    ASSERT_EQ(m_image.LoadStrip(grid, -1, 1, 2, 2, 0, 1), 1);
    MemSurface s(8, 8, 32, kGrey);
    const RECT rc { 0, 0, 4, 3 };
    m_image.Draw(Dc(s), &rc, 1);
    EXPECT_EQ(s.At(1, 1), kMagenta);
    m_image.Draw(Dc(s), &rc, 0);
    EXPECT_EQ(s.At(1, 1), RGB(255, 0, 0));
    DeleteObject(grid);
    DeleteObject(bmp);
}

TEST_F(ODImageTest, TiledAndStretchedDrawing)
{
    LoadSix(m_image);
    MemSurface s(30, 20, 32, kGrey);
    EXPECT_EQ(m_image.SetDrawMode(1), 0);
    const RECT tiled { 1, 1, 11, 8 }; // 10 x 7: tiles at x 1, 5, 9 and y 1, 4, 7
    m_image.Draw(Dc(s), &tiled, 0);
    EXPECT_EQ(s.At(5, 4), kGrey); // a tile's key pixel
    EXPECT_EQ(s.At(6, 4), kCells[0]);
    // The tile at 9, 7 reaches x 12 and y 9, but only its 2 x 1 part inside the rectangle may
    // show.
    EXPECT_EQ(s.At(10, 7), kCells[0]);
    EXPECT_EQ(s.At(11, 7), kGrey); // cut at the rectangle
    EXPECT_EQ(s.At(10, 8), kGrey);
    // the cached tile serves a smaller rectangle
    s.Fill(kGrey);
    const RECT smaller { 1, 1, 6, 5 };
    m_image.Draw(Dc(s), &smaller, 0);
    EXPECT_EQ(s.At(5, 4), kGrey);
    EXPECT_EQ(s.At(5, 3), kCells[0]);
    EXPECT_EQ(s.At(6, 3), kGrey);

    s.Fill(kGrey);
    EXPECT_EQ(m_image.SetDrawMode(2), 1);
    const RECT small { 0, 0, 2, 2 }; // never smaller than the frame
    m_image.Draw(Dc(s), &small, 0);
    // The 2 x 2 rectangle is raised to 4 x 3, so the frame's last pixel, 3, 2, is painted outside
    // it.
    EXPECT_EQ(s.At(3, 2), kCells[0]);
    EXPECT_EQ(s.At(0, 0), kGrey);
    const RECT twice { 10, 0, 18, 6 }; // twice the frame: the key pixel covers 2 x 2
    m_image.Draw(Dc(s), &twice, 0);
    EXPECT_EQ(s.At(11, 1), kGrey);
    EXPECT_EQ(s.At(12, 1), kCells[0]);
    EXPECT_EQ(s.At(17, 5), kCells[0]);
    EXPECT_EQ(s.At(18, 5), kGrey);
    // empty rectangles and unknown modes draw nothing
    s.Fill(kGrey);
    m_image.SetDrawMode(3);
    m_image.Draw(Dc(s), &twice, 0);
    m_image.SetDrawMode(0);
    // A rectangle of width 0 must not bring out a frame; one drawn at 5, 5 would have coloured 6,
    // 6.
    const RECT empty { 5, 5, 5, 9 };
    m_image.Draw(Dc(s), &empty, 0);
    EXPECT_EQ(s.At(12, 1), kGrey);
    EXPECT_EQ(s.At(6, 6), kGrey);
}

// The region covers the key-coloured pixels, the ones Draw leaves alone, and not the painted ones.
// It is in the rectangle's coordinates, and the caller deletes it. Stretched mode, an empty
// rectangle and an image without a key give null.
TEST_F(ODImageTest, RegionsAreTheKeyedPartOfWhatIsDrawn)
{
    LoadSix(m_image);
    const RECT rc { 10, 20, 18, 26 };
    HRGN plain = m_image.GetRegion(&rc, 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(PtInRegion(plain, 10, 20));
    EXPECT_FALSE(PtInRegion(plain, 11, 20));
    EXPECT_FALSE(PtInRegion(plain, 14, 20)); // outside the frame
    RECT box;
    GetRgnBox(plain, &box);
    EXPECT_EQ(box.right - box.left, 1);
    DeleteObject(plain);

    m_image.SetDrawMode(1);
    HRGN tiled = m_image.GetRegion(&rc, 1);
    ASSERT_NE(tiled, nullptr);
    for (POINT p : { POINT { 10, 20 }, POINT { 14, 20 }, POINT { 10, 23 }, POINT { 14, 23 } })
        EXPECT_TRUE(PtInRegion(tiled, p.x, p.y)) << p.x << "," << p.y;
    EXPECT_FALSE(PtInRegion(tiled, 15, 20));
    EXPECT_FALSE(PtInRegion(tiled, 18, 20)); // the rectangle's edge
    DeleteObject(tiled);

    m_image.SetDrawMode(2);
    EXPECT_EQ(m_image.GetRegion(&rc, 1), nullptr);
    m_image.SetDrawMode(0);
    const RECT empty { 3, 3, 3, 3 };
    EXPECT_EQ(m_image.GetRegion(&empty, 0), nullptr);
    HBITMAP bmp = KeyedStrip();
    CODImage unkeyed;
    ASSERT_EQ(unkeyed.LoadStrip(bmp, -1, 6, 1, 1, 0, 0), 1);
    EXPECT_EQ(unkeyed.GetRegion(&rc, 0), nullptr);
    // an explicit key colour
    CODImage explicitKey;
    // Key 0 takes the top-left pixel and -1 means no key; here the value is the colour itself.
    ASSERT_EQ(explicitKey.LoadStrip(bmp, static_cast<int>(kCells[1]), 6, 1, 1, 0, 0), 1);
    const RECT at0 { 0, 0, 4, 3 };
    HRGN green = explicitKey.GetRegion(&at0, 0);
    ASSERT_NE(green, nullptr);
    // Keyed, but with no green pixel in frame 0: the handle is still not null, which sets this
    // apart from the unkeyed image.
    EXPECT_FALSE(PtInRegion(green, 1, 1)); // the first frame is red
    DeleteObject(green);
    DeleteObject(bmp);
}

TEST_F(ODImageTest, GifFramesWithTheirDelays)
{
    // frame 0 without a delay of its own takes the image's 300 ms, frame 1 its 50 ms
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "anim.gif", Gif({ 0, 5 })));
    // The blanks and the tab around the name have to be dropped for the file to be found.
    ASSERT_EQ(m_image.LoadGif("  anim.gif\t"), 1);
    EXPECT_EQ(m_image.GetKind(), 2);
    EXPECT_EQ(m_image.GetFramesPerState(), 2);
    MemSurface s(10, 10, 32, kGrey);
    const RECT rc { 1, 1, 5, 3 };
    m_image.Draw(Dc(s), &rc, 0);
    EXPECT_EQ(s.At(1, 1), RGB(255, 0, 0));
    m_image.SetOwner(&m_owner, 7, TRUE);
    ASSERT_EQ(m_image.Play(), 1);
    // Steps fall 300, 600 and 650 ms after Play, so the 50 ms wait is first seen while frame 0
    // shows for the second time.
    host::display::AdvanceClock(299);
    EXPECT_EQ(m_image.GetCurrentFrame(), 0);
    host::display::AdvanceClock(1);
    EXPECT_EQ(m_image.GetCurrentFrame(), 1);
    host::display::AdvanceClock(299);
    EXPECT_EQ(m_image.GetCurrentFrame(), 1);
    host::display::AdvanceClock(1);
    EXPECT_EQ(m_image.GetCurrentFrame(), 0);
    host::display::AdvanceClock(50);
    EXPECT_EQ(m_image.GetCurrentFrame(), 1);
    m_image.Draw(Dc(s), &rc, 0);
    EXPECT_EQ(s.At(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(m_image.StopPlay(FALSE), 1);
    EXPECT_EQ(m_image.GetCurrentFrame(), 1);

    // a strip without a delay steps every 10 ms, not at once
    m_image.Clear();
    m_nTicks = 0;
    LoadSix(m_image, 0, 0);
    m_image.SetOwner(&m_owner, 7, TRUE);
    ASSERT_EQ(m_image.Play(), 1);
    host::display::AdvanceClock(9);
    EXPECT_EQ(m_nTicks, 0);
    host::display::AdvanceClock(1);
    EXPECT_EQ(m_nTicks, 1);
    // one frame per state never animates
    HBITMAP bmp = KeyedStrip();
    CODImage still;
    ASSERT_EQ(still.LoadStrip(bmp, -1, 6, 1, 1, 0, 0), 1);
    EXPECT_EQ(still.Play(), 0);
    DeleteObject(bmp);
}

TEST_F(ODImageTest, LoadsAndClearsReleaseEveryHandleOnce)
{
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "bad.gif", "GIF89a but nothing more"));
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "two.gif", Gif({ 1, 1 })));
    HBITMAP bmp = KeyedStrip();
    const size_t before = LiveGdi();
    {
        CODImage img;
        EXPECT_EQ(img.LoadGif("bad.gif"), 0);
        EXPECT_EQ(img.LoadGif("missing.gif"), 0);
        EXPECT_TRUE(img.IsEmpty());
        ASSERT_EQ(img.LoadStrip(bmp, 0, 6, 3, 2, 0, 0), 1);
        MemSurface s(20, 20);
        // Tiling makes the image cache a tile, so Clear has that to release besides the strip.
        img.SetDrawMode(1);
        const RECT rc { 0, 0, 20, 20 };
        img.Draw(CDC::FromHandle(s.hdc), &rc, 2);
        img.Clear();
        EXPECT_TRUE(img.IsEmpty());
        EXPECT_EQ(img.GetFrameSize().cx, 0);
        ASSERT_EQ(img.LoadGif("two.gif"), 1);
        img.Clear();
        ASSERT_EQ(img.LoadGif("two.gif"), 1); // the destructor clears this one
    }
    // FromHandle left a temporary CDC wrapper in MFC's map; it is dropped before the handles are
    // counted.
    CDC::DeleteTempMap();
    EXPECT_EQ(LiveGdi(), before);
    DeleteObject(bmp);
}

namespace {

double Now()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

} // namespace

// With no owner, Play starts a thread. The 2 s delay makes a prompt stop visible: a StopPlay that
// slept out the frame would take nearly 2 s, over the 1 s limit.
TEST(ODImageConcurrency, OwnerlessAnimationThreadStopsWithinAFrame)
{
    HBITMAP bmp = KeyedStrip();
    CODImage img;
    ASSERT_EQ(img.LoadStrip(bmp, 0, 6, 3, 2, 2000, 0), 1);
    DeleteObject(bmp);
    ASSERT_EQ(img.Play(), 1);
    // the thread's first step comes at once
    const double start = Now();
    // Polls with a 5 s limit, so a thread that never steps fails the check below instead of
    // hanging the test.
    while (img.GetCurrentFrame() == 0 && Now() - start < 5)
        ;
    EXPECT_EQ(img.GetCurrentFrame(), 1);
    MemSurface s(8, 8);
    const RECT rc { 0, 0, 4, 3 };
    img.Draw(CDC::FromHandle(s.hdc), &rc, 0);
    const double stop = Now();
    EXPECT_EQ(img.StopPlay(TRUE), 1);
    EXPECT_LT(Now() - stop, 1.0); // well within the 2 s frame
    EXPECT_FALSE(img.IsRunning());
    EXPECT_EQ(img.GetCurrentFrame(), 0);
    // started again and cleared while it runs
    ASSERT_EQ(img.Play(), 1);
    // Clear has to end the thread itself, as no StopPlay comes first.
    img.Clear();
    EXPECT_TRUE(img.IsEmpty());
}
