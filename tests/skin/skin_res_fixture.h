// The skinned dialogs' tests: a headless display on the test clock, the resource library beside
// the test program and the default dialog skin that the build draws beside it.
#pragma once

#include "host/base/time.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/sys/module.h"
#include "host/user/afxwin.h"
#include "platform/SkinPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace skin_test {

inline std::string BinFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/'));
}

// A PNG of the screen under the build's test-output folder, named by the caller.
inline bool SaveShot(const std::string& name)
{
    const std::string out = BinFolder() + "/../test-output";
    mkdir(out.c_str(), 0755);
    return host::display::SaveScreenPng((out + "/" + name).c_str());
}

class SkinResTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::EnableTestClock(true, 1000000);
        host::display::EnsureDisplay();
        static HMODULE s_lib = LoadLibrary((BinFolder() + "/TAVK_Res.dll").c_str());
        ASSERT_NE(s_lib, nullptr);
        m_saved = AfxGetResourceHandle();
        AfxSetResourceHandle(s_lib);
        m_paths = g_skinPaths;
        ASSERT_TRUE(SetSkinPaths("TAVK", FALSE));
        // The mouse away from every dialog.
        host::display::InjectMouseMove(1, 1);
        host::display::PumpUntilIdle();
        // The boxes are answered as a person at the screen would.
        host::display::SetDisplaySeenForTest(1);
    }
    void TearDown() override
    {
        host::display::SetDisplaySeenForTest(-1);
        ReleaseCapture();
        host::display::PumpUntilIdle();
        g_skinPaths = m_paths;
        AfxSetResourceHandle(m_saved);
        host::EnableTestClock(false);
    }
    static void Pump() { host::display::PumpUntilIdle(); }
    static COLORREF At(int x, int y) { return host::display::ScreenPixel(x, y); }
    static RECT WindowRect(HWND h)
    {
        RECT rc {};
        ::GetWindowRect(h, &rc);
        return rc;
    }

    HMODULE m_saved = nullptr;
    SkinPaths m_paths;
};

} // namespace skin_test
