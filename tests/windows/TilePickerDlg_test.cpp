// The tile picker: the face under a point, and modal runs ended by clicks.
#include "dialogs_fixture.h"

#include "host/display/desktop.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/dc.h"
#include "windows/TilePickerDlg.h"

#include <gtest/gtest.h>

namespace {

using dialogs_test::DialogsTest;
using dialogs_test::Scripted;

TEST(TilePickerTest, TheFaceUnderAPoint)
{
    struct Case {
        int x, y;
        bool picked;
        int code, type, rank;
    } cases[] = {
        { 0, 0, true, 0x001, 0, 0 }, // never code 0: 0 means nothing picked
        { 19, 23, true, 0x001, 0, 0 },
        { 20, 24, true, 0x111, 1, 1 },
        { 179, 71, true, 0x281, 2, 8 },
        { 179, 72, false, 0, 0, 0 }, // the honour row, past its last face
        { 0, 72, true, 0x300, 3, 0 },
        { 79, 95, true, 0x330, 3, 3 },
        { 80, 80, true, 0x400, 4, 0 },
        { 139, 80, true, 0x420, 4, 2 },
        { 140, 80, false, 0, 0, 0 },
        { 150, 80, false, 0, 0, 0 },
        { 10, 96, false, 0, 0, 0 }, // the flowers' row is never offered
        { -1, 10, false, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        PickedTile t;
        t.nCode = -7;
        EXPECT_EQ(c.picked, PickTileAt(c.x, c.y, kPickerSuitZone, kPickerHonourZone, &t) != 0) << c.x << "," << c.y;
        if (c.picked) {
            EXPECT_EQ(c.code, t.nCode) << c.x << "," << c.y;
            EXPECT_EQ(c.type, t.nType) << c.x << "," << c.y;
            EXPECT_EQ(c.rank, t.nRank) << c.x << "," << c.y;
        } else {
            EXPECT_EQ(-7, t.nCode) << c.x << "," << c.y;
        }
    }
}

class TilePickerDlgTest : public DialogsTest {
protected:
    const RECT m_rcPlace { 300, 200, 479, 303 };
    // The picker run until a click at the client point with the button (0 left, 1 right).
    int RunWithClick(Scripted<CTilePickerDlg>& dlg, int x, int y, int button)
    {
        dlg.m_vSteps.push_back([=](auto& d) {
            RECT rc;
            d.GetWindowRect(&rc);
            host::display::InjectClick(rc.left + x, rc.top + y, button);
            host::display::PumpUntilIdle();
        });
        return static_cast<int>(dlg.DoModal());
    }
};

// It sits on its rectangle, painted with the faces picture, and a left click on a face picks it.
TEST_F(TilePickerDlgTest, ALeftClickOnAFacePicksIt)
{
    MakeFrame();
    Scripted<CTilePickerDlg> dlg(m_rcPlace);
    dlg.m_vSteps.push_back([&](auto& d) {
        RECT rc;
        d.GetWindowRect(&rc);
        EXPECT_TRUE(::EqualRect(&rc, &m_rcPlace));
        host::display::PumpUntilIdle();
        HBITMAP faces = m_pApp->m_themeMgr.GetBitmap("FanHelperTile.bmp");
        ASSERT_NE(nullptr, faces);
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, faces);
        for (POINT p : { POINT { 10, 12 }, POINT { 150, 60 }, POINT { 170, 100 } })
            EXPECT_EQ(GetPixel(mem, p.x, p.y), host::display::WindowPixel(d.m_hWnd, p.x, p.y)) << p.x << "," << p.y;
        SelectObject(mem, old);
        DeleteDC(mem);
        ASSERT_TRUE(host::display::SaveScreenPng(Shot("dialog_tilepicker.png").c_str()));
    });
    EXPECT_EQ(IDOK, RunWithClick(dlg, 139, 80, 0));
    EXPECT_EQ(0x420, dlg.m_nPickedCode);
    EXPECT_EQ(4, dlg.m_nPickedType);
    EXPECT_EQ(2, dlg.m_nPickedRank);
    EXPECT_EQ(nullptr, dlg.m_hWnd);
}

// A right click anywhere, or a left click off the faces, ends it without touching the result.
TEST_F(TilePickerDlgTest, ARightClickOrAMissCancels)
{
    MakeFrame();
    struct Case {
        int x, y, button;
    } cases[] = { { 20, 20, 1 }, { 150, 80, 0 }, { 170, 100, 0 } };
    for (const Case& c : cases) {
        Scripted<CTilePickerDlg> dlg(m_rcPlace);
        dlg.m_nPickedCode = 99;
        EXPECT_EQ(IDCANCEL, RunWithClick(dlg, c.x, c.y, c.button)) << c.x << "," << c.y;
        EXPECT_EQ(99, dlg.m_nPickedCode);
    }
}

} // namespace
