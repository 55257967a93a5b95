// A table window made as start-up makes it, with this room's game windows installed, for a
// player; the windows themselves, not the table's plain ones.
#pragma once

#include "table/frame_fixture.h"
#include "windows/GameWindowSet.h"

namespace window_set_test {

class GameWindowsTest : public frame_test::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        SetGameWindows(&m_set);
        m_pApp->m_bPlayer = 1;
        MakeFrame();
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        SetGameWindows(nullptr);
    }
    // The table drawn under the windows before the screen is saved.
    void DrawTable()
    {
        m_pFrame->RedrawTable(LAYER_BACKGROUND);
        testing_zk::PumpUntil([] { return false; }, 300);
    }

    CGameWindowSet m_set;
};

} // namespace window_set_test
