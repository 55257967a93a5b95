#include "skin/ImageDecoder.h"

#include "host/picture_writers.h"
#include "host/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef TAVK_WINDOW_DEMO

namespace {

// Runs the demo with the given environment in a folder of its own, where it writes its log; its
// exit status and what it printed.
int RunDemo(const std::string& env, std::string* output)
{
    testing_host::TempFolder here;
    std::string cmd = "cd '" + here.Path() + "' && env " + env + " " TAVK_WINDOW_DEMO " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        *output += buf;
    return pclose(p);
}

size_t Count(const std::vector<uint32_t>& px, uint32_t rgb)
{
    size_t n = 0;
    for (uint32_t p : px)
        n += (p & 0xFFFFFF) == rgb;
    return n;
}

} // namespace

TEST(WindowDemoTest, HeadlessRunSavesAPictureOfBothButtonsAndTheTip)
{
    testing_host::TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    std::string png = folder / "demo.png";
    std::string out;
    EXPECT_EQ(RunDemo("TAVK_DISPLAY=headless TAVK_SCREEN=800x600 TAVK_DEMO_PNG=" + png, &out), 0) << out;
    HBITMAP bmp = LoadImageBitmap(nullptr, png.c_str(), nullptr, 0);
    ASSERT_NE(bmp, nullptr) << out;
    int w = 0, h = 0;
    std::vector<uint32_t> px = pictures::PixelsOf(bmp, &w, &h);
    ::DeleteObject(bmp);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    // The first button in its hover face (the mouse rests on it), the second in its normal one,
    // the tip's fill, and the table felt around them.
    EXPECT_GT(Count(px, 0x3475FF), 2000u);
    EXPECT_GT(Count(px, 0xBE3228), 2000u);
    EXPECT_GT(Count(px, 0xE8E8E8), 300u);
    EXPECT_GT(Count(px, 0x006040), 20000u);
}

TEST(WindowDemoTest, RunsUnderSdlWithTheDummyDriverAndEndsByItself)
{
    std::string out;
    EXPECT_EQ(RunDemo("TAVK_DISPLAY=sdl SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TAVK_DEMO_SECONDS=1", &out), 0)
        << out;
    EXPECT_EQ(out.find("could not be opened"), std::string::npos) << out;
    out.clear();
    EXPECT_EQ(RunDemo("TAVK_DISPLAY=headless TAVK_DEMO_QUIT=1", &out), 0) << out;
}

#endif
