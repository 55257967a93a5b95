// The message boxes run modally on the headless display: a scripted subclass plays keys and
// clock seconds inside the modal loop, and the platform's helpers reach the boxes through the
// hooks the skin installs.
#include "skin/DlgMsgBox.h"
#include "skin/LinkStatic.h"

#include "skin/dialog_script.h"
#include "skin_res_fixture.h"

#include "host/base/time.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/sys/module.h"
#include "host/user/input.h"
#include "host/user/msgbox.h"
#include "platform/MessageBox.h"
#include "platform/SkinPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using skin_test::BinFolder;

using dialog_test::Key;
using dialog_test::kStuck;
using dialog_test::Scripted;

class DlgMsgBoxTest : public skin_test::SkinResTest {
protected:
    void TearDown() override
    {
        SetMessageBoxHooks(nullptr);
        SkinResTest::TearDown();
    }
};

TEST_F(DlgMsgBoxTest, ButtonSetsCaptionsAndEnter)
{
    struct Case {
        UINT type;
        std::vector<std::string> captions;
        int enter;
    } cases[] = {
        { 0, { "确定" }, IDOK },
        { MB_OKCANCEL, { "确定", "取消" }, IDOK },
        { MB_ABORTRETRYIGNORE | 0x200, { "终止", "重试", "忽略" }, IDIGNORE },
        { MB_YESNOCANCEL | 0x100, { "是", "否", "取消" }, IDNO },
        { 0x124, { "是", "否" }, IDNO },
        { MB_RETRYCANCEL, { "重试", "取消" }, IDRETRY },
        // A second default the set does not have: the first result stays the default.
        { 0x200 | MB_YESNO, { "是", "否" }, kStuck },
    };
    for (bool skinned : { false, true }) {
        for (const Case& c : cases) {
            auto check = [&](auto& box) {
                std::vector<std::string> shown;
                box.m_vSteps.push_back([&](auto& b) {
                    for (int id : { 29714, 29715, 29716 })
                        if (b.Visible(id))
                            shown.push_back(b.Text(id));
                    EXPECT_TRUE(b.Visible(29812));
                    EXPECT_FALSE(b.Visible(29852));
                    EXPECT_FALSE(b.Visible(29853));
                    Key(b.m_hWnd, VK_RETURN);
                });
                int r = static_cast<int>(box.DoModal());
                EXPECT_EQ(shown, c.captions) << "type " << c.type << " skinned " << skinned;
                if (c.enter != kStuck)
                    EXPECT_EQ(r, c.enter) << "type " << c.type << " skinned " << skinned;
                else
                    EXPECT_EQ(box.m_nDefaultResult, IDYES);
            };
            if (skinned) {
                Scripted<CDlgMsgBox> box("text", c.type, 0);
                check(box);
            } else {
                Scripted<CDlgMsgBoxPlain> box("text", c.type, 0);
                check(box);
            }
        }
    }
}

TEST_F(DlgMsgBoxTest, EscapeDoesNotEndTheBox)
{
    Scripted<CDlgMsgBoxPlain> box("hello", 0, 0);
    box.m_vSteps.push_back([](auto& b) { Key(b.m_hWnd, VK_ESCAPE); });
    box.m_vSteps.push_back([](auto& b) {
        EXPECT_TRUE(::IsWindowVisible(b.m_hWnd));
        b.EndDialog(77);
    });
    EXPECT_EQ(box.DoModal(), 77);
}

TEST_F(DlgMsgBoxTest, CountdownReachesZeroOrIsStoppedByAButton)
{
    for (bool skinned : { false, true }) {
        auto run = [&](auto& box, int secondsBeforeButton) {
            for (int i = 0; i < 6; ++i)
                box.m_vSteps.push_back([i, secondsBeforeButton](auto& b) {
                    b.m_vCountdownTexts.push_back(b.Text(29813));
                    if (i == secondsBeforeButton) {
                        b.SendMessage(WM_COMMAND, MAKEWPARAM(29715, BN_CLICKED),
                            reinterpret_cast<LPARAM>(::GetDlgItem(b.m_hWnd, 29715)));
                        return;
                    }
                    host::AdvanceTestClock(1000);
                    host::display::PumpUntilIdle();
                });
            return static_cast<int>(box.DoModal());
        };
        {
            auto make = [&](auto& box) {
                EXPECT_EQ(run(box, 99), IDOK);
                EXPECT_EQ(box.m_vCountdownTexts, (std::vector<std::string> { "5", "4", "3", "2", "1" }));
            };
            if (skinned) {
                Scripted<CDlgMsgBox> box("count", MB_OKCANCEL, 5);
                make(box);
            } else {
                Scripted<CDlgMsgBoxPlain> box("count", MB_OKCANCEL, 5);
                make(box);
            }
        }
        {
            auto make = [&](auto& box) {
                EXPECT_EQ(run(box, 2), IDCANCEL);
                EXPECT_EQ(box.m_nCountdown, 3);
            };
            if (skinned) {
                Scripted<CDlgMsgBox> box("count", MB_OKCANCEL, 5);
                make(box);
            } else {
                Scripted<CDlgMsgBoxPlain> box("count", MB_OKCANCEL, 5);
                make(box);
            }
        }
    }
}

// A box opened while another counts down (a second leave question) shows its own seconds and
// lasts its own time; the earlier one's running out ends the earlier one only.
TEST_F(DlgMsgBoxTest, EachBoxCountsItsOwnSecondsWhileAnotherRuns)
{
    for (bool skinned : { false, true }) {
        SCOPED_TRACE(skinned ? "skinned" : "plain");
        auto inner = [](auto& box) {
            for (int i = 0; i < 12; ++i)
                box.m_vSteps.push_back([](auto& b) {
                    b.m_vCountdownTexts.push_back(b.Text(29813));
                    host::AdvanceTestClock(1000);
                    host::display::PumpUntilIdle();
                });
            return static_cast<int>(box.DoModal());
        };
        std::vector<std::string> seen;
        int innerResult = 0;
        auto outer = [&](auto& box) {
            // Seven seconds of the first box, then the second one on top of it.
            for (int i = 0; i < 7; ++i)
                box.m_vSteps.push_back([](auto&) {
                    host::AdvanceTestClock(1000);
                    host::display::PumpUntilIdle();
                });
            box.m_vSteps.push_back([&](auto& b) {
                if (skinned) {
                    Scripted<CDlgMsgBox> second("leave?", MB_YESNO | MB_DEFBUTTON2, 10);
                    innerResult = inner(second);
                    seen = second.m_vCountdownTexts;
                } else {
                    Scripted<CDlgMsgBoxPlain> second("leave?", MB_YESNO | MB_DEFBUTTON2, 10);
                    innerResult = inner(second);
                    seen = second.m_vCountdownTexts;
                }
                b.m_vCountdownTexts.push_back(b.Text(29813));
            });
            return static_cast<int>(box.DoModal());
        };
        int outerResult = 0;
        if (skinned) {
            Scripted<CDlgMsgBox> first("leave?", MB_YESNO | MB_DEFBUTTON2, 10);
            outerResult = outer(first);
        } else {
            Scripted<CDlgMsgBoxPlain> first("leave?", MB_YESNO | MB_DEFBUTTON2, 10);
            outerResult = outer(first);
        }
        EXPECT_EQ(innerResult, IDNO);
        EXPECT_EQ(seen, (std::vector<std::string> { "10", "9", "8", "7", "6", "5", "4", "3", "2", "1" }));
        EXPECT_EQ(outerResult, IDNO);
    }
}

TEST_F(DlgMsgBoxTest, AnswerFieldAndItsVariant)
{
    // The answer taken from 29852, the pressed button recorded.
    Scripted<CDlgMsgBoxPlain> box(1, "name?", MB_YESNO, 0);
    box.m_vSteps.push_back([](auto& b) {
        EXPECT_TRUE(b.Visible(29852));
        EXPECT_FALSE(b.Visible(29853));
        ::SetDlgItemText(b.m_hWnd, 29852, "张三");
        b.SendMessage(WM_COMMAND, MAKEWPARAM(29715, BN_CLICKED), 0);
    });
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_EQ(box.m_nChosen, IDNO);
    EXPECT_STREQ(box.m_strAnswer1, "张三");

    // The variant: 29853 under the text instead.
    Scripted<CDlgMsgBox> alt(1, "name?", 0x80000000u, 0);
    alt.m_bAltAnswer = 1;
    alt.m_vSteps.push_back([](auto& b) {
        EXPECT_FALSE(b.Visible(29852));
        EXPECT_TRUE(b.Visible(29853));
        RECT t, a;
        ::GetWindowRect(::GetDlgItem(b.m_hWnd, 29811), &t);
        ::GetWindowRect(::GetDlgItem(b.m_hWnd, 29853), &a);
        EXPECT_EQ(a.left, t.left);
        EXPECT_EQ(a.top, t.bottom + 4);
        ::SetDlgItemText(b.m_hWnd, 29853, "x");
        Key(b.m_hWnd, VK_RETURN);
    });
    EXPECT_EQ(alt.DoModal(), IDOK);
    EXPECT_EQ(alt.m_nChosen, IDOK);
    EXPECT_STREQ(alt.m_strAnswer2, "x");

    // Running out: the default result, no answer text.
    Scripted<CDlgMsgBoxPlain> late(1, "name?", MB_YESNO | 0x100, 1);
    late.m_vSteps.push_back([](auto& b) {
        ::SetDlgItemText(b.m_hWnd, 29852, "typed");
        host::AdvanceTestClock(1000);
        host::display::PumpUntilIdle();
    });
    EXPECT_EQ(late.DoModal(), IDNO);
    EXPECT_EQ(late.m_nChosen, IDNO);
    EXPECT_STREQ(late.m_strAnswer1, "");
}

TEST_F(DlgMsgBoxTest, TextsAreFittedToTheRoomTheScreenLeaves)
{
    HDC dc = ::GetDC(nullptr);
    const SIZE one = MeasureMsgBoxText(dc, "a");
    const int w = MeasureMsgBoxText(dc, "WWWWWWWWWW").cx; // ten W
    const std::string dots = "…";
    struct Case {
        const char* name;
        std::string text;
        int maxLines;
        std::string want; // empty: the text as it is
    };
    const Case cases[] = {
        { "fits", "one\ntwo\r\nthree", 3, "" },
        { "a line too wide", std::string(40, 'W'), 3, "" },
        { "lines left out", "a\nb\nc\nd\ne", 3, "a\nb\nc…" },
        // Two line feeds make one break, as the text control draws them.
        { "empty lines left out", "a" + std::string(1000, '\n'), 4, "a\n\n\n\n\n\n…" },
        { "backslash-n breaks kept", "a\\nb\\nc", 2, "a\\nb…" },
        { "a double-byte character stays whole", std::string(60, '\xB0') + "", 2, "" },
    };
    for (const Case& c : cases) {
        const std::string fitted = FitMsgBoxText(dc, c.text.c_str(), w, c.maxLines * (one.cy + 2));
        const SIZE sz = MeasureMsgBoxText(dc, fitted.c_str());
        EXPECT_LE(sz.cx, w) << c.name;
        EXPECT_LE(sz.cy, c.maxLines * (one.cy + 2)) << c.name;
        if (!c.want.empty()) {
            EXPECT_EQ(fitted, c.want) << c.name;
        } else if (c.text.find('W') != std::string::npos) {
            ASSERT_GT(fitted.size(), dots.size()) << c.name;
            EXPECT_EQ(fitted.substr(fitted.size() - dots.size()), dots) << c.name;
            EXPECT_EQ(fitted.find_first_not_of('W'), fitted.size() - dots.size()) << c.name;
        } else if (c.text[0] == '\xB0') {
            // Cut at a whole character: an even count of bytes before the ellipsis.
            ASSERT_GT(fitted.size(), dots.size()) << c.name;
            EXPECT_EQ(fitted.substr(fitted.size() - dots.size()), dots) << c.name;
            EXPECT_EQ((fitted.size() - dots.size()) % 2, 0u) << c.name;
        } else {
            EXPECT_EQ(fitted, c.text) << c.name;
        }
    }
    ::ReleaseDC(nullptr, dc);
}

TEST_F(DlgMsgBoxTest, WithoutAUsableSkinTheSystemBoxShowsTheText)
{
    InstallSkinMessageBoxes();
    std::snprintf(g_skinPaths.szSkinIni, sizeof g_skinPaths.szSkinIni, "/nonexistent/TAVK.thm");
    std::snprintf(g_skinPaths.szSkinFolder, sizeof g_skinPaths.szSkinFolder, "/nonexistent/Theme/");
    static std::vector<std::string> s_shown;
    s_shown.clear();
    host::SetMessageBoxShownHook([](HWND box) {
        for (HWND c = ::GetWindow(box, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            char text[256] = "";
            ::GetWindowText(c, text, sizeof text);
            if (std::strstr(text, "skin"))
                s_shown.push_back(text);
        }
        ::PostMessage(box, WM_COMMAND, IDNO, 0);
    });
    EXPECT_EQ(DoMessageBox("the skin is broken", MB_YESNO | MB_ICONHAND, 0), IDNO);
    EXPECT_EQ(DoQuestionBox("still broken skin?", MB_YESNO, 0, nullptr), IDNO);
    host::SetMessageBoxShownHook(nullptr);
    EXPECT_EQ(s_shown, std::vector<std::string>({ "the skin is broken", "still broken skin?" }));
}

TEST_F(DlgMsgBoxTest, TextLinesAndWidth)
{
    HDC dc = ::GetDC(nullptr);
    SIZE one = MeasureMsgBoxText(dc, "a");
    // As many lines as the text control draws: a CR or LF right after a break is part of it, and
    // a double-byte character whose second byte is a backslash breaks nothing.
    struct Case {
        const char* text;
        int lines;
    } cases[] = { { "a\\nb", 2 }, { "a\r\nb", 2 }, { "a\r\n\r\nb", 3 }, { "a\n\nb", 2 }, { "a\n\n\nb", 3 },
        { "a\r\r\nb", 3 }, { "a\n\r\\nb", 3 }, { "\x81\x5Cn", 1 }, { "\xB0\xA1\\nb", 2 }, { "", 1 }, { "ab", 1 } };
    for (const Case& c : cases) {
        EXPECT_EQ(MeasureMsgBoxText(dc, c.text).cy, c.lines * one.cy) << c.text;
        int breaks = 0;
        for (const LinkSegment& seg : SplitLinkText(c.text))
            breaks += seg.kind == LinkSegment::kBreak;
        EXPECT_EQ(breaks + 1, c.lines) << c.text;
    }
    // The width of a double-byte character whose second byte is a backslash, taken whole.
    EXPECT_EQ(MeasureMsgBoxText(dc, "\x81\x5Cn").cx, MeasureMsgBoxText(dc, "\xB0\xA1n").cx);
    ::ReleaseDC(nullptr, dc);

    // A short one-line message still makes room for the buttons.
    Scripted<CDlgMsgBoxPlain> box("a", MB_YESNOCANCEL, 0);
    box.m_vSteps.push_back([](auto& b) {
        RECT client, btn;
        ::GetClientRect(b.m_hWnd, &client);
        ::GetWindowRect(::GetDlgItem(b.m_hWnd, 29714), &btn);
        EXPECT_EQ(client.right, 3 * (btn.right - btn.left + 10) + 54);
        b.EndDialog(1);
    });
    EXPECT_EQ(box.DoModal(), 1);
}

// The platform's helpers, once the skin's boxes are installed, pick the box by the flag.
TEST_F(DlgMsgBoxTest, HelpersUseTheInstalledBoxes)
{
    InstallSkinMessageBoxes();
    // Nobody scripts these boxes: the real clock's second ends them.
    host::EnableTestClock(false);
    for (BOOL skinned : { FALSE, TRUE }) {
        g_skinPaths.bSkinnedDialogs = skinned;
        EXPECT_EQ(DoMessageBox("soon", MB_YESNO | 0x100, 1), IDNO) << "skinned " << skinned;
        char* answer = reinterpret_cast<char*>(1);
        EXPECT_EQ(DoQuestionBox("soon", MB_OKCANCEL | 0x100, 1, &answer), IDCANCEL) << "skinned " << skinned;
        EXPECT_EQ(answer, nullptr);
    }
    host::EnableTestClock(true, 1000000);
}

} // namespace

namespace {

// The skinned box with the default skin, saved for a look and probed: the link in the message
// is underlined in the link colour, the icon is drawn at its place, and the box is wide enough
// for its two buttons.
TEST_F(DlgMsgBoxTest, DefaultSkinPicture)
{
    Scripted<CDlgMsgBox> box("欢迎来到麻将桌！\n详情见 www.a.cn", MB_OKCANCEL | MB_ICONASTERISK, 0);
    box.m_vSteps.push_back([](auto& b) {
        b.SetWindowPos(nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        b.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        host::display::PumpUntilIdle();
        EXPECT_TRUE(skin_test::SaveShot("msgbox.png"));
        ASSERT_EQ(b.m_stcText.m_nLinks, 1);
        RECT link = b.m_stcText.m_pLinks[0].rc;
        POINT at { (link.left + link.right) / 2, link.bottom - 2 };
        ::ClientToScreen(b.m_stcText.m_hWnd, &at);
        EXPECT_EQ(host::display::ScreenPixel(at.x, at.y), RGB(0, 0, 255));
        // The text's background is the box's body, as beside the text control.
        RECT tx;
        ::GetWindowRect(b.m_stcText.m_hWnd, &tx);
        EXPECT_EQ(host::display::ScreenPixel(tx.right - 1, tx.bottom - 1),
            host::display::ScreenPixel(tx.left - 2, tx.bottom - 1));
        // The icon control shows the system icon: not all of its box is one colour.
        RECT ic;
        ::GetWindowRect(::GetDlgItem(b.m_hWnd, 29812), &ic);
        std::vector<COLORREF> seen;
        for (int y = ic.top; y < ic.bottom; y += 3)
            for (int x = ic.left; x < ic.right; x += 3)
                seen.push_back(host::display::ScreenPixel(x, y));
        bool varied = false;
        for (COLORREF c : seen)
            varied |= c != seen.front();
        EXPECT_TRUE(varied);
        RECT client, btn;
        ::GetClientRect(b.m_hWnd, &client);
        ::GetWindowRect(::GetDlgItem(b.m_hWnd, 29715), &btn);
        POINT br { btn.right, btn.bottom };
        ::ScreenToClient(b.m_hWnd, &br);
        EXPECT_LT(br.x, client.right);
        EXPECT_LT(br.y, client.bottom);
        b.EndDialog(IDOK);
    });
    EXPECT_EQ(box.DoModal(), IDOK);
}

} // namespace

namespace {

// A 32 x 32, 32-bit .ico of one colour.
void WriteIco(const std::string& path, uint32_t argb)
{
    std::vector<unsigned char> v;
    auto put = [&](uint32_t n, int bytes) {
        for (int i = 0; i < bytes; ++i)
            v.push_back(static_cast<unsigned char>(n >> (8 * i)));
    };
    const uint32_t image = 40 + 32 * 32 * 4 + 32 * 4;
    put(0, 2), put(1, 2), put(1, 2);
    put(32, 1), put(32, 1), put(0, 1), put(0, 1), put(1, 2), put(32, 2), put(image, 4), put(22, 4);
    put(40, 4), put(32, 4), put(64, 4), put(1, 2), put(32, 2);
    for (int i = 0; i < 6; ++i)
        put(0, 4);
    for (int i = 0; i < 32 * 32; ++i)
        put(argb, 4);
    for (int i = 0; i < 32; ++i)
        put(0, 4);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(v.data(), 1, v.size(), f);
    std::fclose(f);
}

// The skin names an icon for the question type: it is drawn by the box instead of the icon
// control; an icon the skin names but that cannot be read falls back to the system icon.
TEST_F(DlgMsgBoxTest, IconFromTheSkinOrTheSystem)
{
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/msgboxskinXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    // The default skin beside the program, as SetSkinPaths found it.
    const fs::path ini = BinFolder() + "/TAVK.thm";
    for (const auto& e : fs::directory_iterator(fs::path(BinFolder() + "/Theme")))
        fs::create_symlink(e.path(), dir / e.path().filename());
    std::string text;
    {
        FILE* f = std::fopen(ini.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    const std::string section = "[ZKDLG_MsgBox]\r\n";
    size_t at = text.find(section);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + section.size(), "ICONQUESTION=q.ico\r\nICONHAND=broken.ico\r\n");
    FILE* f = std::fopen((dir / "MsgBox.thm").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    WriteIco((dir / "q.ico").string(), 0xFFFF0000);
    FILE* bad = std::fopen((dir / "broken.ico").c_str(), "wb");
    ASSERT_NE(bad, nullptr);
    std::fputs("not an icon", bad);
    std::fclose(bad);
    std::snprintf(g_skinPaths.szSkinIni, sizeof g_skinPaths.szSkinIni, "%s/MsgBox.thm", tmpl);
    std::snprintf(g_skinPaths.szSkinFolder, sizeof g_skinPaths.szSkinFolder, "%s/", tmpl);

    Scripted<CDlgMsgBox> question("q", MB_YESNO | MB_ICONQUESTION, 0);
    question.m_vSteps.push_back([](auto& b) {
        EXPECT_NE(b.m_hSkinIcon, nullptr);
        EXPECT_FALSE(b.Visible(29812));
        b.UpdateWindow();
        host::display::PumpUntilIdle();
        RECT ic;
        ::GetWindowRect(::GetDlgItem(b.m_hWnd, 29812), &ic);
        EXPECT_EQ(host::display::ScreenPixel(ic.left + 10, ic.top + 10), RGB(255, 0, 0));
        b.EndDialog(IDYES);
    });
    EXPECT_EQ(question.DoModal(), IDYES);

    Scripted<CDlgMsgBox> hand("h", MB_ICONHAND, 0);
    hand.m_vSteps.push_back([](auto& b) {
        EXPECT_EQ(b.m_hSkinIcon, nullptr);
        EXPECT_TRUE(b.Visible(29812));
        EXPECT_EQ(b.m_stcIcon.GetIcon(), ::LoadIcon(nullptr, IDI_HAND));
        b.EndDialog(IDOK);
    });
    EXPECT_EQ(hand.DoModal(), IDOK);
    fs::remove_all(dir);
}

} // namespace
