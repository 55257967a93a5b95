/*
 * Drives the advertisement control through its numbered dispatch calls and reads the pixels of its
 * window to see what it shows. The fixture makes a parent window and a control in it, and the
 * tests call Invoke, pump the message queue and then count colours. Pumping matters because calls
 * are answered at once while the picture changes later, on the window's thread. A separate test
 * checks the function that turns a page address into the path of a local picture.
 */
#include "host/com/adctrl.h"
#include "host/com/dispatch.h"

#include "picture_writers.h"
#include "temp_folder.h"
#include "user_fixture.h"
#include "worker_call.h"

#include <cstdio>

namespace {

using host::DispArg;
using testing_host::ReturnsWithoutPump;

TEST(ComAdPictureTest, OnlyLocalPictureFilesAreRead)
{
    struct Case {
        const char* address;
        const char* path;
    } cases[] = {
        { "file://C:\\zk\\Advert\\7\\a.JPG", "C:\\zk\\Advert\\7\\a.JPG" }, { "FILE:///tmp/b.gif", "/tmp/b.gif" },
        { "file://x.jpeg", "x.jpeg" }, { "file://C:\\zk\\Advert\\7\\page.htm", "" }, { "http://ads.example/a.bmp", "" },
        { "C:\\zk\\a.bmp", "" }, { "file://a.bmp?x=1", "" }, { "file://a.bmp#top", "" },
        { "file://C:\\zk\\..\\secret.bmp", "" }, { "file://../a.bmp", "" }, { "file://a/b/..", "" },
        // 0x5C as a trail byte is part of its character, not a separator.
        { "file://a\x95\x5C..\\b.bmp", "a\x95\x5C..\\b.bmp" }, { "file://.bmp", "" }, // no name
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::AdPicturePath(c.address), c.path) << c.address;
    EXPECT_EQ(host::AdPicturePath(nullptr), "");
}

class ComAdTest : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        m_hParent = Make(WS_POPUP | WS_VISIBLE, 30, 30, 260, 140);
        MakeAd(RECT { 0, 0, 240, 120 });
    }
    // A fresh control at that place in the parent, in place of the last.
    void MakeAd(const RECT& rc)
    {
        // The old control goes before the new one is made, so two controls with the same id never
        // share the parent.
        m_pAd.reset();
        host::ControlCreateParams params;
        params.hParent = m_hParent;
        params.rc = rc;
        params.nId = 3;
        m_pAd = host::CreateControl(HOST_AD_CLSID, params);
        ASSERT_NE(m_pAd, nullptr);
        m_hAd = m_pAd->GetControlWindow();
        ASSERT_TRUE(IsWindow(m_hAd));
        // Lets the first painting finish, so a test that reads pixels straight away sees a drawn
        // control.
        host::display::PumpUntilIdle();
    }
    void TearDown() override
    {
        // The control is released before the base fixture cleans up, while the parent it lives in
        // still belongs to this test.
        m_pAd.reset();
        UserTest::TearDown();
    }
    // Returns whether Invoke accepted the call. The value in answer is copied even after a
    // refusal, so it means something only when the result is TRUE.
    BOOL Call(DISPID id, std::vector<DispArg> args, LONG* answer = nullptr)
    {
        DispArg result;
        const BOOL ok = m_pAd->Invoke(id, DISPATCH_METHOD, args, &result);
        if (answer)
            *answer = result.nValue;
        return ok;
    }
    // Call 9 takes six arguments, and a null page takes the current page away, which the tests use
    // to get back to an empty control.
    BOOL ShowPage(LPCSTR page)
    {
        return Call(9,
            { DispArg::I4(7), DispArg::Str(page), DispArg::Str(nullptr), DispArg::Str(nullptr), DispArg::I4(0),
                DispArg::I4(0) });
    }
    // Counts the pixels of one colour in rows top to bottom - 1 over a width of 240. A control
    // made for these tests must therefore be 240 x 120.
    int Count(COLORREF colour, int top = 0, int bottom = 120)
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 240; ++x)
                n += host::display::WindowPixel(m_hAd, x, y) == colour;
        return n;
    }

    HWND m_hParent = nullptr;
    // A plain handle that keeps its value after the control is released, which lets a test ask
    // whether the window is really gone.
    HWND m_hAd = nullptr;
    std::unique_ptr<host::IControlDispatch> m_pAd;
};

TEST_F(ComAdTest, AnswersTheStartUpExchangeAndRefusesBadArguments)
{
    LONG answer = 0;
    // The value given to call 7 has to be kept until call 8, whose answer is worked out from both.
    EXPECT_TRUE(Call(7, { DispArg::I4(0x1234) }));
    EXPECT_TRUE(Call(8, { DispArg::I4(0x5678) }, &answer));
    EXPECT_EQ(static_cast<DWORD>(answer), host::AdHandshakeAnswer(0x1234, 0x5678));
    EXPECT_TRUE(Call(5, { DispArg::I4(0) }));
    EXPECT_TRUE(Call(3, { DispArg::I4(9) }));
    // Call 9 is given two arguments here and six elsewhere, and call 11 three instead of eight.
    // Both must be refused, and the pump below would bring out any text they had queued.
    EXPECT_FALSE(Call(9, { DispArg::I4(7), DispArg::Str("x") }));
    EXPECT_FALSE(Call(11, { DispArg::I4(7), DispArg::Str("x"), DispArg::I4(0) }));
    EXPECT_FALSE(Call(4, {}));
    host::display::PumpUntilIdle();
    EXPECT_EQ(Count(host::kAdTextColour), 0);
}

TEST_F(ComAdTest, PagesAndPopupsShowTheirAddressInTheControl)
{
    // The whole area, 28800 pixels, has one colour before the first page, so a single text pixel
    // would break the count.
    EXPECT_EQ(Count(host::kAdBackground), 240 * 120);
    struct Case {
        DISPID id;
        std::vector<DispArg> args;
    } cases[] = {
        { 9,
            { DispArg::I4(7), DispArg::Str("http://ads.example/page"), DispArg::Str(nullptr), DispArg::Str("t4"),
                DispArg::I4(4), DispArg::I4(3) } },
        { 10, { DispArg::I4(7), DispArg::Str("http://pop"), DispArg::I4(0), DispArg::I4(20), DispArg::I4(3000) } },
        { 11,
            { DispArg::I4(7), DispArg::Str("http://pop"), DispArg::I4(4), DispArg::I4(0), DispArg::I4(0),
                DispArg::I4(0), DispArg::I4(3000), DispArg::I4(1) } },
        { 12,
            { DispArg::I4(7), DispArg::Str("http://pop"), DispArg::I4(5), DispArg::I4(6), DispArg::I4(20),
                DispArg::I4(3000), DispArg::I4(0) } },
    };
    for (const Case& c : cases) {
        // Takes away the page of the round before, so the text counted after the call can only
        // come from this case.
        ShowPage(nullptr);
        host::display::PumpUntilIdle();
        EXPECT_EQ(Count(host::kAdTextColour), 0) << c.id;
        EXPECT_TRUE(Call(c.id, c.args)) << c.id;
        host::display::PumpUntilIdle();
        // The address is expected in the top 20 rows, and more than 20 text pixels are asked for
        // so that the check does not hang on the exact shape of the letters.
        EXPECT_GT(Count(host::kAdTextColour, 0, 20), 20) << c.id;
        // Nothing opened: the control's window is the only one the call made.
        EXPECT_EQ(GetWindow(m_hAd, GW_CHILD), nullptr) << c.id;
    }
}

// Without a page the place shows what its window draws under it: the window's own print of its
// client area at the control's place, else the window class's ground; never the page's white.
TEST_F(ComAdTest, WithoutAPageThePlaceShowsItsWindowsGround)
{
    // Static, so that the lambda below can use them without a capture.
    static const COLORREF kLeft = RGB(0x30, 0x60, 0x90), kRight = RGB(0x90, 0x30, 0x20);
    // The parent prints two halves, split at its x = 100.
    Handler() = [](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m != WM_PRINTCLIENT)
            return -12345;
        // WM_PRINTCLIENT carries the device context to draw on in its WPARAM.
        HDC dc = reinterpret_cast<HDC>(w);
        const RECT left { 0, 0, 100, 140 }, right { 100, 0, 260, 140 };
        HBRUSH a = CreateSolidBrush(kLeft), b = CreateSolidBrush(kRight);
        FillRect(dc, &left, a);
        FillRect(dc, &right, b);
        DeleteObject(a);
        DeleteObject(b);
        return 1;
    };
    // The handler is set before this, so the new control's first painting already finds it. The
    // control starts at x = 20 in the parent, which puts the parent's split at 100 - 20 = 80 in
    // the control: 79 is still left and 80 is right.
    MakeAd(RECT { 20, 10, 260, 130 });
    EXPECT_EQ(host::display::WindowPixel(m_hAd, 0, 0), kLeft);
    EXPECT_EQ(host::display::WindowPixel(m_hAd, 79, 60), kLeft);
    EXPECT_EQ(host::display::WindowPixel(m_hAd, 80, 60), kRight) << "the print is at the control's place";
    EXPECT_EQ(Count(host::kAdBackground), 0);

    // A page shows on the page's ground; taking it away shows the window's again.
    ShowPage("http://ads.example/page");
    host::display::PumpUntilIdle();
    // A point far from the address text, at x = 220 in the parent and so over its right half,
    // which makes the ground under it plain to tell.
    EXPECT_EQ(host::display::WindowPixel(m_hAd, 200, 100), host::kAdBackground);
    ShowPage(nullptr);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::WindowPixel(m_hAd, 200, 100), kRight);

    // A window that does not print itself gives its class's ground.
    Handler() = nullptr;
    // Changing the handler repaints nothing by itself, so the control has to be marked for
    // painting.
    InvalidateRect(m_hAd, nullptr, TRUE);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::WindowPixel(m_hAd, 200, 100), GetSysColor(COLOR_WINDOW));
}

// Adds nothing to the fixture, but gives the worker-thread tests a suite name of their own to
// filter by.
class ComAdConcurrencyTest : public ComAdTest { };

TEST_F(ComAdConcurrencyTest, ACallFromAWorkerDoesNotWaitAndShowsAfterAPump)
{
    // The two handshake calls must give their answer inside the worker's call, before this thread
    // has pumped. Showing a page only has to be accepted there.
    EXPECT_TRUE(ReturnsWithoutPump([&] {
        LONG answer = 0;
        EXPECT_TRUE(Call(7, { DispArg::I4(1) }));
        EXPECT_TRUE(Call(8, { DispArg::I4(2) }, &answer));
        EXPECT_EQ(static_cast<DWORD>(answer), host::AdHandshakeAnswer(1, 2));
        EXPECT_TRUE(ShowPage("file://C:\\zk\\Advert\\7\\page.htm"));
    }));
    EXPECT_EQ(Count(host::kAdTextColour), 0); // still queued for the window's thread
    host::display::PumpUntilIdle();
    EXPECT_GT(Count(host::kAdTextColour), 20);
}

TEST_F(ComAdConcurrencyTest, ACallQueuedForAControlThatWentIsDropped)
{
    EXPECT_TRUE(ReturnsWithoutPump([&] { ShowPage("http://late"); }));
    // The control goes while the page call is still queued. The pump at the end then meets what is
    // left of that call, and the test passes if it gets through.
    m_pAd.reset();
    EXPECT_FALSE(IsWindow(m_hAd));
    host::display::PumpUntilIdle();
}

TEST_F(ComAdTest, ALocalPictureShowsBelowItsAddress)
{
    testing_host::TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    pictures::BmpSpec spec;
    spec.width = 8;
    spec.height = 8;
    // Pure green is the same number whether read as 0xRRGGBB or as a COLORREF, so byte order
    // cannot spoil the comparison.
    const pictures::Bytes bmp = pictures::MakeBmp(spec, [](int, int) { return 0x00FF00u; });
    const std::string path = folder / "ad.bmp";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bmp.data(), 1, bmp.size(), f), bmp.size());
    // Closing writes out the buffered bytes, which must be on disk before the control opens the
    // file.
    std::fclose(f);

    ASSERT_EQ(mkdir((folder / "sub").c_str(), 0700), 0); // so that sub/../ad.bmp exists
    const COLORREF green = RGB(0, 255, 0);
    ShowPage(("file://" + path).c_str());
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::WindowPixel(m_hAd, 120, 80), green);
    EXPECT_GT(Count(host::kAdTextColour, 0, 18), 20);

    // A missing picture, or a picture behind "..", shows the address alone.
    for (std::string page : { "file://" + folder / "none.bmp", "file://" + folder / "sub/../ad.bmp" }) {
        // The green picture was on show before the first round, so a green count of zero also
        // proves that the old picture was removed.
        ShowPage(page.c_str());
        host::display::PumpUntilIdle();
        EXPECT_EQ(Count(green), 0) << page;
        EXPECT_GT(Count(host::kAdTextColour), 20) << page;
    }
}

} // namespace
