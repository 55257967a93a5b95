// The about box run modally with the default skin: its inner area, the texts made of the version
// information, its caption and the program's icon from the resource library.
#include "skin/AboutDlg.h"

#include "skin_res_fixture.h"

#include "platform/ResourceCheck.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using skin_test::SkinResTest;

// Runs the check inside the modal loop, then ends the box.
class ScriptedAbout : public CAboutDlg {
public:
    using CAboutDlg::CAboutDlg;
    std::function<void(ScriptedAbout&)> m_fnCheck;

    BOOL OnInitDialog() override
    {
        BOOL r = CAboutDlg::OnInitDialog();
        PostMessage(WM_APP);
        return r;
    }

protected:
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override
    {
        if (m != WM_APP)
            return CAboutDlg::WindowProc(m, w, l);
        if (m_fnCheck)
            m_fnCheck(*this);
        EndDialog(IDOK);
        return 0;
    }
};

class AboutDlgTest : public SkinResTest {
protected:
    void SetUp() override
    {
        SkinResTest::SetUp();
        m_saved = g_versionInfo;
        ProgramVersionInfo& v = g_versionInfo;
        std::snprintf(v.szFileDescription, sizeof v.szFileDescription, "%s", "国标麻将");
        std::snprintf(v.szProductName, sizeof v.szProductName, "%s", "TAVK");
        std::snprintf(v.szProgramVersion, sizeof v.szProgramVersion, "%s", "1.02.3.4");
        std::snprintf(v.szSpecialBuild, sizeof v.szSpecialBuild, "%s", "0815");
        std::snprintf(v.szCompanyName, sizeof v.szCompanyName, "%s", "Zekora");
        std::snprintf(v.szLegalCopyright, sizeof v.szLegalCopyright, "%s", "版权所有 www.zekora.example");
    }
    void TearDown() override
    {
        g_versionInfo = m_saved;
        SkinResTest::TearDown();
    }
    ProgramVersionInfo m_saved;
};

std::string ItemText(HWND dlg, int id)
{
    char buf[256] = {};
    ::GetDlgItemText(dlg, id, buf, sizeof buf);
    return buf;
}

TEST_F(AboutDlgTest, InnerAreaTextsAndCaption)
{
    ScriptedAbout about(122);
    bool ran = false;
    about.m_fnCheck = [&](ScriptedAbout& d) {
        ran = true;
        RECT area;
        d.GetClientArea(&area);
        EXPECT_EQ(area.right - area.left, 332);
        EXPECT_EQ(area.bottom - area.top, 85);
        EXPECT_EQ(ItemText(d.m_hWnd, IDC_ABOUT_VERSION), "国标麻将\nTAVK 1.02.3.4 Build0815");
        EXPECT_EQ(ItemText(d.m_hWnd, IDC_ABOUT_COMPANY), "Zekora\n版权所有 www.zekora.example");
        CString caption;
        d.GetWindowText(caption);
        EXPECT_STREQ(caption, "关于 TAVK");
        // The template's positions are taken from the inner area: the icon control at 5 units.
        RECT icon;
        ::GetWindowRect(::GetDlgItem(d.m_hWnd, IDC_ABOUT_ICON), &icon);
        d.ScreenToClient(&icon);
        RECT unit { 5, 5, 0, 0 };
        ::MapDialogRect(d.m_hWnd, &unit);
        EXPECT_EQ(icon.left, area.left + unit.left);
        EXPECT_EQ(icon.top, area.top + unit.top);
        // Both texts in the skin's control text colour; the company line's address is a link
        // once it has been painted.
        d.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_EQ(d.m_lnkVersion.m_crText, d.m_crCtlText);
        EXPECT_EQ(d.m_lnkCompany.m_crText, d.m_crCtlText);
        EXPECT_EQ(d.m_lnkCompany.m_nLinks, 1);
        // The icon loaded: the control is hidden and the box paints it.
        EXPECT_NE(d.m_hIcon, nullptr);
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(d.m_hWnd, IDC_ABOUT_ICON)));
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(d.m_hWnd, IDOK)));
    };
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_TRUE(ran);
}

TEST_F(AboutDlgTest, AMissingIconLeavesTheControl)
{
    ScriptedAbout about(9999);
    about.m_fnCheck = [](ScriptedAbout& d) {
        EXPECT_EQ(d.m_hIcon, nullptr);
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(d.m_hWnd, IDC_ABOUT_ICON)));
    };
    EXPECT_EQ(about.DoModal(), IDOK);
}

// The box with the default skin, saved and probed: the tile icon at the icon control's place,
// both texts drawn, the OK button inside the inner area.
TEST_F(AboutDlgTest, DefaultSkinPicture)
{
    ScriptedAbout about(122);
    about.m_fnCheck = [](ScriptedAbout& d) {
        d.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        host::display::PumpUntilIdle();
        RECT icon;
        ::GetWindowRect(::GetDlgItem(d.m_hWnd, IDC_ABOUT_ICON), &icon);
        // The tile's ivory face and its red dot.
        EXPECT_EQ(host::display::ScreenPixel(icon.left + 9, icon.top + 6), RGB(252, 246, 228));
        EXPECT_EQ(host::display::ScreenPixel(icon.left + 15, icon.top + 15), RGB(210, 40, 40));
        const COLORREF body = RGB(246, 241, 226);
        for (int id : { IDC_ABOUT_VERSION, IDC_ABOUT_COMPANY }) {
            RECT rc;
            ::GetWindowRect(::GetDlgItem(d.m_hWnd, id), &rc);
            int ink = 0;
            for (int y = rc.top; y < rc.bottom; ++y)
                for (int x = rc.left; x < rc.right; ++x)
                    ink += host::display::ScreenPixel(x, y) != body;
            EXPECT_GT(ink, 40) << id;
        }
        RECT ok, area, wr;
        ::GetWindowRect(::GetDlgItem(d.m_hWnd, IDOK), &ok);
        d.GetWindowRect(&wr);
        d.GetClientArea(&area);
        ::OffsetRect(&area, wr.left, wr.top);
        EXPECT_LE(ok.right, area.right);
        EXPECT_LE(ok.bottom, area.bottom);
        EXPECT_NE(host::display::ScreenPixel((ok.left + ok.right) / 2, ok.top + 3), body);
        EXPECT_TRUE(skin_test::SaveShot("AboutDlgTest_DefaultSkinPicture.png"));
    };
    EXPECT_EQ(about.DoModal(), IDOK);
}

// The box with the resource library's own texts, as a player sees it: the library's version
// block read as the resource check reads it.
TEST_F(AboutDlgTest, TheLibrarysOwnTextsInChinese)
{
    const std::string lib = skin_test::BinFolder() + "/TAVK_Res.dll";
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize(lib.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfo(lib.c_str(), 0, size, block.data()));
    ProgramVersionInfo& v = g_versionInfo;
    auto text = [&](const char* name, char(&out)[60]) {
        LPVOID value = nullptr;
        UINT len = 0;
        const std::string path = std::string("\\StringFileInfo\\080403a8\\") + name;
        ASSERT_TRUE(VerQueryValue(block.data(), path.c_str(), &value, &len)) << name;
        std::snprintf(out, sizeof out, "%s", static_cast<const char*>(value));
    };
    text("FileDescription", v.szFileDescription);
    text("ProductName", v.szProductName);
    text("CompanyName", v.szCompanyName);
    text("LegalCopyright", v.szLegalCopyright);
    std::snprintf(v.szProgramVersion, sizeof v.szProgramVersion, "%s", "1.00.0.255");
    v.szSpecialBuild[0] = '\0';
    ScriptedAbout about(122);
    about.m_fnCheck = [](ScriptedAbout& d) {
        EXPECT_EQ(ItemText(d.m_hWnd, IDC_ABOUT_VERSION), "国标麻将游戏\nTAVK 1.00.0.255 Build");
        EXPECT_EQ(ItemText(d.m_hWnd, IDC_ABOUT_COMPANY), "Zekora\n版权所有 (C) Zekora");
        CString caption;
        d.GetWindowText(caption);
        EXPECT_STREQ(caption, "关于 TAVK");
        d.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        host::display::PumpUntilIdle();
        EXPECT_TRUE(skin_test::SaveShot("AboutDlgTest_TheLibrarysOwnTextsInChinese.png"));
    };
    EXPECT_EQ(about.DoModal(), IDOK);
}

} // namespace
