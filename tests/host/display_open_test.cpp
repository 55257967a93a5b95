// Opening the display: the desktop size from the host display's usable area, a display that
// cannot open, and the desktop's clipboard text through the sdl backend (SDL's dummy driver).
#include "host/display/desktop.h"
#include "host/display/sdl.h"
#include "host/gdi/dc.h"
#include "host/user/clipboard.h"
#include "host/user/sysinfo.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(DesktopSize, ChosenFromTheUsableAreaUnlessTheScreenIsSet)
{
    struct Case {
        const char* screen;
        bool known;
        SIZE usable;
        SIZE want;
    };
    const Case cases[] = {
        { nullptr, true, { 1000, 740 }, { 800, 600 } },
        { nullptr, true, { 1280, 1024 }, { 1024, 768 } },
        { nullptr, true, { 1024, 768 }, { 1024, 768 } },
        { nullptr, true, { 1024, 767 }, { 800, 600 } },
        { nullptr, true, { 1023, 900 }, { 800, 600 } },
        { nullptr, false, {}, { 1024, 768 } },
        { "800x600", true, { 1280, 1024 }, { 800, 600 } },
        { "1024x768", true, { 1000, 740 }, { 1024, 768 } },
        { "640x480", true, { 1280, 1024 }, { 1024, 768 } }, // smaller than the table: the display refuses it
        { "huge", true, { 1000, 740 }, { 800, 600 } },
        { "0x600", true, { 1280, 1024 }, { 1024, 768 } },
    };
    for (const Case& c : cases) {
        const SIZE got = host::gdi::ChooseScreenSize(c.screen, c.known ? &c.usable : nullptr);
        EXPECT_EQ(got.cx, c.want.cx) << (c.screen ? c.screen : "-") << " " << c.usable.cx << "x" << c.usable.cy;
        EXPECT_EQ(got.cy, c.want.cy) << (c.screen ? c.screen : "-") << " " << c.usable.cx << "x" << c.usable.cy;
    }
}

// The display opens in a child process of its own, since it opens once per process. The child
// leaves with _Exit, so that nothing of the parent's test state runs at its exit.
void OpenOnTheDummyDriver(int usableW, int usableH)
{
    // Asked for by name, the sdl backend takes the driver SDL has.
    setenv("TAVK_DISPLAY", "sdl", 1);
    unsetenv("TAVK_SCREEN");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const SIZE usable { usableW, usableH };
    host::display::SetUsableAreaForTest(&usable);
    if (!host::display::OpenDisplay())
        std::_Exit(10);
    if (std::strcmp(host::display::BackendName(), "sdl") != 0)
        std::_Exit(11);
    const SIZE s = host::gdi::ScreenSize();
    if (GetSystemMetrics(SM_CXSCREEN) != s.cx || GetSystemMetrics(SM_CYSCREEN) != s.cy)
        std::_Exit(12);
    std::fprintf(stderr, "desktop %dx%d\n", static_cast<int>(s.cx), static_cast<int>(s.cy));
    std::_Exit(0);
}

TEST(DisplayOpenDeathTest, TheDesktopTakesTheSizeTheUsableAreaHolds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OpenOnTheDummyDriver(1000, 740), testing::ExitedWithCode(0), "desktop 800x600");
    EXPECT_EXIT(OpenOnTheDummyDriver(1280, 1024), testing::ExitedWithCode(0), "desktop 1024x768");
}

void OpenWithoutADriver()
{
    unsetenv("TAVK_DISPLAY");
    setenv("SDL_VIDEODRIVER", "nonexistent", 1);
    const bool opened = host::display::OpenDisplay();
    // The process goes on headless either way; the caller decides to end.
    const bool headless = std::strcmp(host::display::BackendName(), "headless") == 0;
    std::_Exit(opened ? 0 : headless ? 1 : 2);
}

// By default a driver that shows nothing is no display: a machine without X or Wayland.
void OpenOnADriverThatShowsNothing(const char* driver)
{
    unsetenv("TAVK_DISPLAY");
    setenv("SDL_VIDEODRIVER", driver, 1);
    const bool opened = host::display::OpenDisplay();
    const bool headless = std::strcmp(host::display::BackendName(), "headless") == 0;
    std::_Exit(opened ? 0 : headless && !host::display::DisplaySeen() ? 1 : 2);
}

TEST(DisplayOpenDeathTest, ADisplayThatCannotOpenSaysWhyAndHowToRunWithoutOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OpenWithoutADriver(), testing::ExitedWithCode(1),
        "cannot open a display: .+; set TAVK_DISPLAY=headless to run without one");
    for (const char* driver : { "offscreen", "dummy" })
        EXPECT_EXIT(OpenOnADriverThatShowsNothing(driver), testing::ExitedWithCode(1),
            std::string("cannot open a display: .*") + driver + ".*; set TAVK_DISPLAY=headless to run without one")
            << driver;
}

void OpenWith(const char* display, const char* screen)
{
    setenv("TAVK_DISPLAY", display, 1);
    if (screen)
        setenv("TAVK_SCREEN", screen, 1);
    else
        unsetenv("TAVK_SCREEN");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::_Exit(host::display::OpenDisplay() ? 0 : 1);
}

// A setting the program does not take is refused with a line that says what it takes, and the
// display does not open (the program then ends); it used to run on something else.
TEST(DisplayOpenDeathTest, SettingsItDoesNotTakeAreRefusedWithALine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* display;
        const char* screen;
        int code;
        const char* line;
    };
    const Case cases[] = {
        { "SDL", nullptr, 1, "TAVK: TAVK_DISPLAY=SDL is no display: use sdl \\(the default\\) or headless" },
        { "x11", "1024x768", 1, "TAVK_DISPLAY=x11 is no display: use sdl" },
        { "headless", "640x480", 1,
            "TAVK: TAVK_SCREEN=640x480 is smaller than the table's smaller layout: it needs at least 800x600" },
        { "headless", "800x599", 1, "TAVK_SCREEN=800x599 is smaller" },
        { "headless", "1024", 1, "TAVK: TAVK_SCREEN=1024 is no size: give it as WIDTHxHEIGHT" },
        { "headless", "1024x768 ", 1, "TAVK_SCREEN=1024x768  is no size" },
        { "headless", "9000x768", 1, "TAVK_SCREEN=9000x768 is larger than 8192x8192" },
        { "headless", "800x600", 0, "" }, { "sdl", "", 0, "" }, // an empty size: the usable area's
    };
    for (const Case& c : cases)
        EXPECT_EXIT(OpenWith(c.display, c.screen), testing::ExitedWithCode(c.code), c.line)
            << c.display << " " << (c.screen ? c.screen : "-");
}

std::string ClipboardText()
{
    std::string s;
    if (!OpenClipboard(nullptr))
        return "<not open>";
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        const char* p = static_cast<const char*>(GlobalLock(h));
        s.assign(p, strnlen(p, GlobalSize(h)));
        GlobalUnlock(h);
    } else {
        s = "<none>";
    }
    CloseClipboard();
    return s;
}

void PutText(const char* gbk)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(gbk) + 1);
    std::memcpy(GlobalLock(h), gbk, std::strlen(gbk) + 1);
    GlobalUnlock(h);
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
}

// Copy and paste with other programs: the window of the sdl backend shares SDL's clipboard.
TEST(SdlClipboard, TextCrossesToAndFromTheDesktopInUtf8)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    {
        std::unique_ptr<host::display::Backend> sdl = host::display::MakeSdlBackend(true);
        ASSERT_TRUE(sdl->Open(64, 48)) << sdl->Error();
        PutText("复制 copy");
        char* desk = SDL_GetClipboardText();
        ASSERT_NE(desk, nullptr);
        EXPECT_STREQ(desk, reinterpret_cast<const char*>(u8"复制 copy"));
        SDL_free(desk);

        ASSERT_EQ(SDL_SetClipboardText(reinterpret_cast<const char*>(u8"粘贴 paste \U0001F600")), 0);
        EXPECT_EQ(ClipboardText(), "粘贴 paste ?");
    }
    // Without the window the clipboard stays in the process.
    PutText("own");
    EXPECT_EQ(ClipboardText(), "own");
}

} // namespace
