// The help window over the generated help pages: the address of a fan's section and the section
// shown in the browser stand-in, the start page, the help command, the server's page address
// (kept, never opened), the link line and dragging; and the generated folder itself.
#include "drawn_fixture.h"
#include "host/codec/codec.h"
#include "host/com/browserctrl.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/sys/module.h"
#include "platform/OpenLink.h"
#include "platform/SafeFormat.h"
#include "platform/Utilities.h"
#include "platform/zksocket_fixture.h"
#include "resources/HelpFans.h"
#include "rules/JudgeTestUtil.h"
#include "rules/MahJongJudge.h"
#include "table/ThemeManager.h"
#include "tools/testserver/ScriptedServer.h"
#include "window_set_fixture.h"
#include "windows/HelpWnd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

class HelpWndTest : public window_set_test::GameWindowsTest {
protected:
    CHelpWnd* Help() { return dynamic_cast<CHelpWnd*>(m_pFrame->m_pHelpWnd); }
    HWND Browser() { return Help()->m_browser.GetControlWindow(); }
    std::string Url() { return static_cast<LPCSTR>(Help()->m_browser.GetLocationURL()); }
    static std::string Folder()
    {
        char folder[MAX_PATH] = {};
        GetExeDir(folder);
        return folder;
    }
    // Pixels of the heading colour on the browser's line at top.
    int HeadingPixels(int top)
    {
        int n = 0;
        for (int y = top; y < top + 20; ++y)
            for (int x = 0; x < 300; ++x)
                n += host::display::WindowPixel(Browser(), x, y) == RGB(150, 40, 20);
        return n;
    }
};

// Fan 5: "file://", the program's folder in Windows form, "/help/index.html" and "#fan_005";
// the stand-in shows that fan's heading at the top of its view. Fan 80 opens at its own.
TEST_F(HelpWndTest, AFanOpensItsSectionOfTheLocalHelp)
{
    const std::string folder = Folder();
    ASSERT_EQ(0u, folder.rfind("C:\\", 0)) << folder;
    m_pFrame->ShowFanHelp(5);
    host::display::PumpUntilIdle();
    EXPECT_EQ("file://" + folder + "/help/index.html#fan_005", Url());
    EXPECT_TRUE(Help()->IsWindowVisible());
    RECT wr;
    Help()->GetWindowRect(&wr);
    const POINT at = m_pApp->m_themeMgr.Point("HelpWnd", "ptWnd");
    EXPECT_EQ(at.x, wr.left);
    EXPECT_EQ(at.y, wr.top);
    int top = -1;
    ASSERT_TRUE(host::BrowserAnchorTop(Browser(), "fan_005", &top));
    EXPECT_EQ(host::BROWSER_ANCHOR_GAP, top);
    EXPECT_GT(HeadingPixels(top), 40);
    // The section before it is above the view.
    int before = 0;
    ASSERT_TRUE(host::BrowserAnchorTop(Browser(), "fan_004", &before));
    EXPECT_LT(before, 0);
    DrawTable();
    EXPECT_TRUE(host::display::SaveScreenPng((startup_test::OutputFolder() + "/help_fan_005.png").c_str()));

    m_pFrame->ShowFanHelp(80);
    host::display::PumpUntilIdle();
    EXPECT_EQ("file://" + folder + "/help/index.html#fan_080", Url());
    ASSERT_TRUE(host::BrowserAnchorTop(Browser(), "fan_080", &top));
    EXPECT_EQ(host::BROWSER_ANCHOR_GAP, top);
    EXPECT_GT(HeadingPixels(top), 40);
}

// The help command hides a shown window without navigating, and shows the start page otherwise.
TEST_F(HelpWndTest, TheHelpCommandHidesAShownWindowWithoutNavigating)
{
    m_pFrame->ShowFanHelp(12);
    const std::string fan12 = Url();
    m_pFrame->OnBtnHelp();
    EXPECT_FALSE(Help()->IsWindowVisible());
    EXPECT_EQ(fan12, Url());
    m_pFrame->OnBtnHelp();
    EXPECT_TRUE(Help()->IsWindowVisible());
    EXPECT_EQ("file://" + Folder() + "/help/index.html", Url());
    EXPECT_EQ(0, host::BrowserScrollPos(Browser()));
    // The close button hides it too.
    Help()->SendMessage(WM_COMMAND, MAKEWPARAM(CHelpWnd::IDC_CLOSE, BN_CLICKED), 0);
    EXPECT_FALSE(Help()->IsWindowVisible());
}

// The server's help page address (notice sub-code 9) is kept, cut to 255 bytes, and opened
// nowhere: the window goes on showing the local help.
TEST_F(HelpWndTest, TheServersPageAddressIsKeptAndNeverOpened)
{
    CLinkOpenRecorder links;
    Connect();
    const std::string url = "http://help.example/mahjong?id=" + std::string(300, '7');
    frame_test::FeedTo(m_pFrame.get(), tavktest::EncodeFrame(0xB021, tavktest::U32(9) + url + std::string(1, '\0')));
    EXPECT_EQ(url.substr(0, 255), Help()->m_szServerPage);
    m_pFrame->OnBtnHelp();
    EXPECT_EQ("file://" + Folder() + "/help/index.html", Url());
    EXPECT_TRUE(links.links.empty());
    // A cut never parts a double-byte character.
    Help()->SetHelpPage((std::string(254, 'a') + "好").c_str());
    EXPECT_EQ(254u, std::strlen(Help()->m_szServerPage));
}

// The link line carries the game's title; the window is dragged by its own surface but not by
// the link.
TEST_F(HelpWndTest, TheLinkCarriesTheTitleAndTheSurfaceDragsTheWindow)
{
    CString text;
    Help()->m_link.GetWindowText(text);
    EXPECT_STREQ("国标麻将帮助", text);
    EXPECT_EQ(RGB(255, 255, 255), Help()->m_link.m_crLink);
    // The help line in white from 2 pixels under the link's top; the close button's own picture.
    CThemeManager& theme = m_pApp->m_themeMgr;
    const CString line = LoadResourceText(13182);
    const RECT& link = Help()->m_rcLink;
    const POINT at { link.left, link.top + 2 };
    HGDIOBJ normal = theme.GetFont(THEMEFONT_NORMAL);
    RECT place = drawn_test::TextPlace(normal, at, line);
    place.top = link.top;
    EXPECT_EQ(0,
        drawn_test::Differs(theme, m_pFrame->GetGameView()->GetAnimationTable(), Help()->m_back.GetDC(), "HelpWnd.bmp",
            place, [&](HDC dc) { drawn_test::TextAt(dc, normal, at, line, RGB(255, 255, 255)); }));
    EXPECT_EQ(theme.GetBitmap("HelpWndBtnClose.bmp"), Help()->m_btnClose.m_hStrip);
    EXPECT_EQ(4, Help()->m_btnClose.m_nStates);
    RECT wr;
    Help()->GetWindowRect(&wr);
    auto hit = [&](int x, int y) { return Help()->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(wr.left + x, wr.top + y)); };
    EXPECT_EQ(HTCAPTION, hit(300, 20));
    EXPECT_EQ(HTCAPTION, hit(link.right + 5, link.top + 5));
    EXPECT_EQ(HTCLIENT, hit(link.left + 5, link.top + 5));
}

// Every fan id has its section, anchor and picture; the pages' points are the judge's.
TEST(HelpPagesTest, EveryFanHasAnAnchorAndAPictureWithTheJudgesPoints)
{
    const std::string help = startup_test::BinFolder() + "/help";
    const std::string html = startup_test::ReadFile(help + "/index.html");
    ASSERT_FALSE(html.empty());
    CMahJongJudge judge(0);
    judge.Init();
    for (int id = 0; id <= 100; ++id) {
        char anchor[32], picture[32];
        std::snprintf(anchor, sizeof anchor, "id=\"fan_%03d\"", id);
        std::snprintf(picture, sizeof picture, "fan_%03d.gif", id);
        EXPECT_NE(std::string::npos, html.find(anchor)) << id;
        EXPECT_NE(std::string::npos, html.find(std::string("src=\"") + picture + "\"")) << id;
        const std::string gif = startup_test::ReadFile(help + "/" + picture);
        HBITMAP hbm = host::LoadPictureBitmap(reinterpret_cast<const BYTE*>(gif.data()), gif.size());
        EXPECT_NE(nullptr, hbm) << id;
        if (hbm)
            DeleteObject(hbm);
        EXPECT_EQ(judge.GetFanEntry(id).points, helpgen::kFans[id].nPoints) << id;
    }
    // A counted fan's heading: its name and points; a fan never counted says so.
    EXPECT_NE(std::string::npos, html.find("<h3 id=\"fan_061\">箭刻　1番</h3>"));
    EXPECT_NE(std::string::npos, html.find("<h3 id=\"fan_005\">连七对　本桌不计</h3>"));
}

// A hand for the judge: melds such as "p111d" (pung), "c234m" (chow), "e2222d" (exposed kong) or
// "k3333d" (concealed kong), and the concealed tiles, the winning tile first (d the dragons).
HandInfo Hand(const char* pszMelds, const char* pszConcealed, int nFlags)
{
    judgetest::CTileMaker make;
    std::vector<MeldInfo> melds;
    std::istringstream in(pszMelds);
    for (std::string m; in >> m;) {
        const int type = m[0] == 'c' ? MELD_CHOW
            : m[0] == 'p'            ? MELD_PUNG
            : m[0] == 'e'            ? MELD_EXPOSED_KONG
                                     : MELD_CONCEALED_KONG;
        melds.push_back(judgetest::Meld(type, make(m.substr(1))));
    }
    HandInfo h = judgetest::Hand(make(pszConcealed), melds);
    h.winFlags = nFlags;
    return h;
}

// A fan's section of the help: its heading, what it says, and whether it stands among the fans
// the table counts; false when the page has none.
struct Section {
    std::string strHeading, strText;
    bool bCounted = false;
};
bool FindSection(const std::string& html, int id, Section* out)
{
    char anchor[32];
    std::snprintf(anchor, sizeof anchor, "<h3 id=\"fan_%03d\">", id);
    const size_t at = html.find(anchor), counted = html.find("id=\"counted\""), apart = html.find("id=\"uncounted\"");
    if (at == std::string::npos || counted == std::string::npos || apart == std::string::npos)
        return false;
    const size_t head = at + std::strlen(anchor), headEnd = html.find("</h3>", head);
    const size_t end = html.find("<h3", headEnd);
    out->strHeading = html.substr(head, headEnd - head);
    out->strText = html.substr(headEnd, end == std::string::npos ? std::string::npos : end - headEnd);
    out->bCounted = at > counted && at < apart;
    return true;
}

// Every fan the judge can list, shown by a hand it counts: the name the windows show (string
// 13000 + id) says what was counted, and the help holds the fan among those the table counts with
// the judge's points and a description of that test. Every fan a count never reaches stands in
// the help's part apart; no two fans share a shown name.
TEST(HelpPagesTest, EveryFanTheJudgeListsIsNamedAndDescribedAsItIsCounted)
{
    const std::string bin = startup_test::BinFolder();
    const std::string html = startup_test::ReadFile(bin + "/help/index.html");
    ASSERT_FALSE(html.empty());
    HMODULE res = LoadLibrary((bin + "/TAVK_Res.dll").c_str());
    ASSERT_NE(nullptr, res);
    auto shown = [res](int id) {
        char text[256] = {};
        LoadString(res, 13000 + static_cast<UINT>(id), text, sizeof text);
        return std::string(text);
    };
    CMahJongJudge judge(0);
    judge.Init();
    ASSERT_NE(0, judge.LoadFanTree((bin + "/fans.dat").c_str())) << "the fan-order file the table server sends";

    // What a count can reach: the flags it starts with (a count that walks no list leaves them as
    // they started), and what a hand won every way at once adds.
    std::set<int> reach;
    EvalResult none {};
    none.shape = 9;
    judge.m_pHand = nullptr;
    judge.CountFans(&none);
    for (int id = 0; id <= 100; ++id)
        if (judge.m_abCountable[id])
            reach.insert(id);
    EXPECT_EQ(16u, reach.size());
    HandInfo everyWay = Hand("e9999m", "5s 123m456p789s5s",
        WIN_OWN_KONG | WIN_ROB_KONG | WIN_WALL_EXHAUSTED | WIN_SELF_DRAWN | WIN_AFTER_KONG_DRAW);
    EvalResult all {};
    ASSERT_EQ(0, judge.Evaluate(&everyWay, &all));
    for (int id = 0; id <= 100; ++id)
        if (all.fanCount[id] > 0)
            reach.insert(id);

    const struct Case {
        int id;
        const char* melds;
        const char* concealed;
        int flags;
        const char* name;
        const char* says;
    } cases[] = {
        { 47, "p111d", "5s 222m333p444s5s", 0, "碰碰和", "四副刻子" },
        { 51, "p111d p222m p333p p444s", "5s5s", 0, "四副落地", "都已碰出或开杠" },
        { 61, "p111d", "5s 123m456p789s5s", 0, "箭刻", "中、发或白的刻子（不是杠）" },
        { 59, "e2222d", "5s 123m456p789s5s", 0, "箭牌明杠", "中、发、白的明杠" },
        { 60, "p999m k3333d", "5s 123m456p5s", 0, "箭牌暗杠", "中、发、白的暗杠" },
        { 66, "p999m k1111p", "5s 123m456p5s", 0, "暗杠", "不是中、发、白的暗杠" },
        { 73, "e9999m", "5s 123m456p789s5s", 0, "明杠", "不是中、发、白的明杠" },
        { 63, "p111d", "5s 123m333p345p5s", 0, "四归一", "四张相同的牌而没有开成杠" },
        { 68, "p555m", "1p 23p456s678s22m", 0, "独幺九", "唯一的一、九" },
        { 76, "p111d", "3p 12p456s678s22m", 0, "边张", "123中的3" },
        { 77, "p111d", "2p 13p456s678s33m", 0, "坎张", "顺子中间" },
        { 78, "p111d", "5s 123m456p789s5s", 0, "单钓将", "将牌中的一张" },
        { 79, "p111d", "5s 123m456p789s5s", WIN_SELF_DRAWN, "自摸", "自己摸进的牌" },
        { 44, "p111d", "5s 123m456p789s5s", WIN_WALL_EXHAUSTED | WIN_SELF_DRAWN, "妙手回春", "牌墙摸完" },
        { 45, "e9999m", "5s 123m456p789s5s", WIN_OWN_KONG | WIN_SELF_DRAWN, "杠上开花", "开杠后补进的牌" },
        { 46, "p111d", "5s 123m456p789s5s", WIN_ROB_KONG, "抢杠和", "加杠的那张牌" },
        { 100, "p111d", "5s 123m456p789s5s", WIN_AFTER_KONG_DRAW, "杠上炮", "开杠补牌后打出的牌" },
        { 42, "p999m", "4p 56p123m678s22s", 0, "无番和", "一个也没有计到" },
    };
    std::set<int> listed;
    for (const Case& c : cases) {
        HandInfo hand = Hand(c.melds, c.concealed, c.flags);
        EvalResult e {};
        ASSERT_EQ(0, judge.Evaluate(&hand, &e)) << c.id;
        std::vector<FanRecord> lines;
        judge.GetFanRecords(&e, &lines);
        bool found = false;
        for (const FanRecord& f : lines)
            found = found || f.fanId == c.id;
        EXPECT_TRUE(found) << c.id << " is not listed for its hand";
        listed.insert(c.id);
        EXPECT_EQ(c.name, shown(c.id)) << c.id;
        Section sec;
        ASSERT_TRUE(FindSection(html, c.id, &sec)) << c.id;
        EXPECT_EQ(std::string(c.name) + "　" + std::to_string(judge.GetFanEntry(c.id).points) + "番", sec.strHeading);
        EXPECT_NE(std::string::npos, sec.strText.find(c.says)) << c.id << ": " << sec.strText;
    }
    EXPECT_EQ(88, [&] {
        HandInfo hand = Hand("p999m", "4p 56p123m678s22s", 0);
        EvalResult e {};
        judge.Evaluate(&hand, &e);
        return e.fanTotal;
    }()) << "a hand with nothing counted";
    for (int id = 0; id <= 100; ++id) {
        Section sec;
        ASSERT_TRUE(FindSection(html, id, &sec)) << id;
        EXPECT_EQ(reach.count(id) != 0, sec.bCounted) << id << " " << sec.strHeading;
        if (!reach.count(id)) {
            EXPECT_EQ(shown(id) + "　本桌不计", sec.strHeading);
            continue;
        }
        EXPECT_EQ(shown(id) + "　" + std::to_string(judge.GetFanEntry(id).points) + "番", sec.strHeading);
        // A fan the count reaches but no hand above shows must be one that is never listed.
        if (!listed.count(id)) {
            EvalResult e {};
            e.fanCount[id] = 1;
            std::vector<FanRecord> lines;
            judge.GetFanRecords(&e, &lines);
            EXPECT_TRUE(lines.empty()) << id << " can be listed: give it a hand here";
        }
    }
    std::set<std::string> names;
    for (int id = 0; id <= 100; ++id)
        EXPECT_TRUE(names.insert(shown(id)).second) << id << " shares its shown name " << shown(id);
    FreeLibrary(res);
}

} // namespace
