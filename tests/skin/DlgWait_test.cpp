// The wait notices, shown modeless on the headless display: their sizes for a text with and
// without Cancel, a new text resizing the same window, the cancel flag, and a picture of the
// skinned notice with the default skin.
#include "skin/DlgWait.h"

#include "skin/dialog_script.h"
#include "skin_res_fixture.h"

#include "host/user/input.h"
#include "host/user/sysinfo.h"

#include <string>
#include <vector>

namespace {

using skin_test::SkinResTest;

// The default skin's frame: 4-pixel borders and a 24-pixel caption.
const int kBorder = 4;
const int kCaption = 24;

SIZE TextSize(CWnd* dlg, CFont* font, const char* text)
{
    HDC dc = ::GetDC(dlg->m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, font->m_hObject);
    SIZE sz {};
    ::GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &sz);
    ::SelectObject(dc, old);
    ::ReleaseDC(dlg->m_hWnd, dc);
    return sz;
}

RECT InDialog(CWnd* dlg, int id)
{
    RECT rc {};
    ::GetWindowRect(::GetDlgItem(dlg->m_hWnd, id), &rc);
    dlg->ScreenToClient(&rc);
    return rc;
}

bool Shown(CWnd* dlg, int id) { return ::IsWindowVisible(::GetDlgItem(dlg->m_hWnd, id)) != FALSE; }

using dialog_test::Key;

class DlgWaitTest : public SkinResTest { };

TEST_F(DlgWaitTest, SkinnedSizesWithAndWithoutCancel)
{
    struct Case {
        const char* text;
        int canCancel;
        int caption;
    } cases[] = {
        { "a", 0, 0 },
        { "a", 1, 0 },
        { "a", 0, 1 }, // the caption flag alone keeps the notice 48 high
        { "正在登录游戏服务器，请稍候，这一行比两百个像素宽得多...", 0, 0 },
        { "正在登录游戏服务器，请稍候，这一行比两百个像素宽得多...", 1, 0 },
    };
    for (const Case& c : cases) {
        CDlgWait dlg;
        dlg.Show(c.text, c.canCancel, c.caption);
        ASSERT_TRUE(::IsWindow(dlg.m_hWnd));
        EXPECT_TRUE(dlg.IsWindowVisible());
        const SIZE t = TextSize(&dlg, dlg.m_pFont, c.text);
        const int inner = t.cx + 56 > 200 ? t.cx + 56 : 200;
        RECT btn = InDialog(&dlg, IDC_WAIT_CANCEL);
        const int bh = btn.bottom - btn.top, bw = btn.right - btn.left;
        ASSERT_GT(bh, 0);
        const int v = c.canCancel || c.caption ? kCaption + kBorder - 2 * kBorder : 0;
        RECT wr = WindowRect(dlg.m_hWnd);
        EXPECT_EQ(wr.right - wr.left, inner + 2 * kBorder) << c.text;
        EXPECT_EQ(wr.bottom - wr.top, (c.canCancel ? v + bh + 56 : 48) + 2 * kBorder) << c.text << c.canCancel;

        RECT area;
        dlg.GetClientArea(&area);
        RECT text = InDialog(&dlg, IDC_WAIT_TEXT), icon = InDialog(&dlg, IDC_WAIT_ICON);
        EXPECT_EQ(icon.left, area.left + 8);
        EXPECT_EQ(icon.top, area.top + 8);
        EXPECT_EQ(text.left, area.left + 48);
        EXPECT_EQ(text.top, area.top + 8 + (32 - t.cy) / 2);
        EXPECT_EQ(text.right - text.left, t.cx);
        EXPECT_EQ(Shown(&dlg, IDC_WAIT_CANCEL), c.canCancel != 0);
        if (c.canCancel) {
            EXPECT_EQ(btn.top, area.top + 48);
            EXPECT_EQ(btn.left, (inner - bw) / 2);
        }
        // No close button in the caption: Cancel is the only way to cancel.
        EXPECT_FALSE(dlg.m_SysButtons.m_Buttons[0].bVisible);
    }
}

TEST_F(DlgWaitTest, PlainSizesWithAndWithoutCancel)
{
    for (int canCancel : { 0, 1 }) {
        CDlgWaitPlain dlg;
        const char* text = "正在登录游戏服务器，请稍候...";
        dlg.Show(text, canCancel);
        ASSERT_TRUE(::IsWindow(dlg.m_hWnd));
        const SIZE t = TextSize(&dlg, dlg.m_pFont, text);
        RECT tr = InDialog(&dlg, IDC_WAIT_TEXT);
        EXPECT_EQ(tr.right - tr.left, t.cx);
        EXPECT_EQ(tr.bottom - tr.top, t.cy + 2);
        RECT wr = WindowRect(dlg.m_hWnd);
        EXPECT_EQ(wr.right - wr.left, tr.right + 32);
        EXPECT_GT(dlg.m_nHeightFull, dlg.m_nHeightPlain);
        EXPECT_EQ(wr.bottom - wr.top, canCancel ? dlg.m_nHeightFull : dlg.m_nHeightPlain);
        EXPECT_EQ((dlg.GetStyle() & WS_CAPTION) == WS_CAPTION, canCancel != 0);
        EXPECT_EQ(Shown(&dlg, IDC_WAIT_CANCEL), canCancel != 0);
        if (canCancel) {
            RECT btn = InDialog(&dlg, IDC_WAIT_CANCEL);
            EXPECT_EQ(btn.left, ((wr.right - wr.left) - (btn.right - btn.left)) / 2);
        }
    }
}

TEST_F(DlgWaitTest, ATextWiderThanTheScreenIsCutToIt)
{
    const std::string text(3000, 'W');
    RECT work;
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    CDlgWait skinned;
    skinned.Show(text.c_str(), 1, 0);
    CDlgWaitPlain plain;
    plain.Show(text.c_str(), 1);
    for (CDialog* dlg : { static_cast<CDialog*>(&skinned), static_cast<CDialog*>(&plain) }) {
        ASSERT_TRUE(::IsWindow(dlg->m_hWnd));
        RECT wr = WindowRect(dlg->m_hWnd);
        EXPECT_LE(wr.right - wr.left, work.right - work.left);
        EXPECT_GE(wr.left, work.left);
        EXPECT_LE(wr.right, work.right);
        char shown[4096] = {};
        ::GetDlgItemText(dlg->m_hWnd, IDC_WAIT_TEXT, shown, sizeof shown);
        EXPECT_LT(std::strlen(shown), text.size());
        EXPECT_EQ(std::string(shown).substr(std::strlen(shown) - std::strlen("…")), "…");
    }
}

TEST_F(DlgWaitTest, ANewTextResizesTheSameWindow)
{
    CDlgWait skinned("短", 0);
    CDlgWaitPlain plain("短", 0);
    HWND first[2] = { skinned.m_hWnd, plain.m_hWnd };
    const int narrow[2] = { WindowRect(skinned.m_hWnd).right - WindowRect(skinned.m_hWnd).left,
        WindowRect(plain.m_hWnd).right - WindowRect(plain.m_hWnd).left };
    const char* longer = "登录成功，正在进入游戏，这一行要比前面那一行宽得多...";
    skinned.ShowTextId(29913);
    skinned.Show(longer, 0);
    plain.Show(longer, 0);
    EXPECT_EQ(skinned.m_hWnd, first[0]);
    EXPECT_EQ(plain.m_hWnd, first[1]);
    EXPECT_GT(WindowRect(skinned.m_hWnd).right - WindowRect(skinned.m_hWnd).left, narrow[0]);
    EXPECT_GT(WindowRect(plain.m_hWnd).right - WindowRect(plain.m_hWnd).left, narrow[1]);
    char shown[256] = {};
    ::GetDlgItemText(skinned.m_hWnd, IDC_WAIT_TEXT, shown, sizeof shown);
    EXPECT_STREQ(shown, longer);

    // A resource string by id.
    plain.ShowTextId(29908);
    ::GetDlgItemText(plain.m_hWnd, IDC_WAIT_TEXT, shown, sizeof shown);
    EXPECT_STREQ(shown, "正在登录游戏服务器，请稍候...");
    // Destroyed and shown again: a new window.
    plain.Destroy();
    EXPECT_FALSE(::IsWindow(first[1]));
    plain.Show("again", 1);
    EXPECT_TRUE(plain.IsWindowVisible());
    EXPECT_NE(plain.m_hWnd, first[1]);
}

TEST_F(DlgWaitTest, CancelRaisesTheFlagAndShowClearsIt)
{
    auto run = [](auto& dlg, auto show) {
        show(dlg, 1);
        for (int i = 0; i < 2; ++i) {
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_WAIT_CANCEL, BN_CLICKED),
                reinterpret_cast<LPARAM>(::GetDlgItem(dlg.m_hWnd, IDC_WAIT_CANCEL)));
            EXPECT_EQ(dlg.m_bCancelled, 1);
            EXPECT_TRUE(dlg.IsWindowVisible());
        }
        show(dlg, 1);
        EXPECT_EQ(dlg.m_bCancelled, 0);
        // OK does nothing; Enter and Esc never end the notice, Esc is a cancel.
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_EQ(dlg.m_bCancelled, 0);
        Key(dlg.m_hWnd, VK_RETURN);
        EXPECT_TRUE(dlg.IsWindowVisible());
        Key(dlg.m_hWnd, VK_ESCAPE);
        EXPECT_EQ(dlg.m_bCancelled, 1);
        EXPECT_TRUE(dlg.IsWindowVisible());
    };
    CDlgWait skinned;
    run(skinned, [](CDlgWait& d, int c) { d.Show("wait", c); });
    CDlgWaitPlain plain;
    run(plain, [](CDlgWaitPlain& d, int c) { d.Show("wait", c); });

    // The skinned caption's close command is a cancel too.
    skinned.Show("wait", 1);
    skinned.SendMessage(WM_COMMAND, IDC_SKINDLG_CLOSE, 0);
    EXPECT_EQ(skinned.m_bCancelled, 1);
    EXPECT_TRUE(skinned.IsWindowVisible());
}

// A skin that cannot be read: Show does nothing, and a later Show tries again.
TEST_F(DlgWaitTest, CreationFailureLeavesNothingAndIsTriedAgain)
{
    const SkinPaths good = g_skinPaths;
    std::snprintf(g_skinPaths.szSkinFolder, sizeof g_skinPaths.szSkinFolder, "%s", "/nonexistent/folder/");
    CDlgWait dlg("first", 1);
    EXPECT_EQ(dlg.m_bCreated, 0);
    EXPECT_FALSE(::IsWindow(dlg.m_hWnd));
    g_skinPaths = good;
    dlg.Show("second", 0);
    EXPECT_EQ(dlg.m_bCreated, 1);
    EXPECT_TRUE(dlg.IsWindowVisible());
}

// The skinned notice with the default skin: painted as soon as Show returns, before any message
// is pumped; the skin's hourglass is drawn where the icon control is, the Cancel button shown.
TEST_F(DlgWaitTest, DefaultSkinPicture)
{
    CDlgWait dlg;
    dlg.Show("正在登录游戏服务器，请稍候...", 1);
    ASSERT_NE(dlg.m_hIcon, nullptr);
    EXPECT_FALSE(Shown(&dlg, IDC_WAIT_ICON));
    RECT wr = WindowRect(dlg.m_hWnd);
    RECT icon;
    ::GetWindowRect(::GetDlgItem(dlg.m_hWnd, IDC_WAIT_ICON), &icon);
    // Without pumping: the body around the text is the skin's cream, the hourglass's sand gold.
    const COLORREF body = At(wr.left + 10, wr.bottom - 10);
    EXPECT_EQ(body, RGB(246, 241, 226));
    int sand = 0, glass = 0;
    for (int y = icon.top; y < icon.top + 32; ++y)
        for (int x = icon.left; x < icon.left + 32; ++x) {
            const COLORREF c = At(x, y);
            sand += c == RGB(226, 170, 60);
            glass += c == RGB(214, 236, 240);
        }
    EXPECT_GT(sand, 20);
    EXPECT_GT(glass, 20);
    // The text is drawn: some pixels of its control differ from the body.
    RECT text;
    ::GetWindowRect(::GetDlgItem(dlg.m_hWnd, IDC_WAIT_TEXT), &text);
    int ink = 0;
    for (int y = text.top; y < text.bottom; ++y)
        for (int x = text.left; x < text.right; ++x)
            ink += At(x, y) != body;
    EXPECT_GT(ink, 50);
    // The Cancel button's face, with its caption.
    RECT btn;
    ::GetWindowRect(::GetDlgItem(dlg.m_hWnd, IDC_WAIT_CANCEL), &btn);
    EXPECT_NE(At((btn.left + btn.right) / 2, btn.top + 3), body);
    EXPECT_TRUE(skin_test::SaveShot("DlgWaitTest_DefaultSkinPicture.png"));
}

} // namespace
