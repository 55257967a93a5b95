// The voice-phrase picker: its phrase table from the default voice set's file, the tabs, the
// recent list and "History", the wheel, a click's phrase and its bytes, the voice toggle, the
// creation without a row height, and a received phrase in its bubble over the table.
#include "award_fixture.h"
#include "drawn_fixture.h"

#include "host/display/desktop.h"
#include "host/gdi/bitmap.h"
#include "table/SoundEffectManager.h"
#include "table/ThemeManager.h"
#include "windows/ThemeSoundWnd.h"

#include "TempWorkDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using award_test::AwardWindowsTest;
using frame_test::SentFrame;

class PhraseTest : public AwardWindowsTest {
protected:
    void TearDown() override
    {
        DestroyOwn();
        AwardWindowsTest::TearDown();
    }
    CThemeSoundWnd* Picker() { return dynamic_cast<CThemeSoundWnd*>(m_pFrame->m_pPhraseWnd); }
    // A picker of the test's own, made while the current folder holds the given phrase file.
    CThemeSoundWnd* MakeOwn(const std::string& phraseFile)
    {
        DestroyOwn();
        if (phraseFile.empty()) {
            m_pOwn = m_set.CreatePhrase(m_pFrame.get());
        } else {
            TempWorkDir dir;
            mkdir("sound", 0755);
            TempWorkDir::WriteFile("sound/sound00.ini", phraseFile);
            m_pOwn = m_set.CreatePhrase(m_pFrame.get());
        }
        // The log goes back to the fixture's file once the folder is gone.
        theLog.SetFileName(m_strLog.c_str());
        return dynamic_cast<CThemeSoundWnd*>(m_pOwn);
    }
    void DestroyOwn()
    {
        if (m_pOwn)
            m_set.Destroy(GAMEWND_PHRASE, m_pOwn);
        m_pOwn = nullptr;
    }
    static std::string Section(int id, int type, const std::string& text = "phrase")
    {
        return "[01-" + std::to_string(id) + "]\r\nText=" + text + "\r\nType=" + std::to_string(type) + "\r\n";
    }
    std::vector<int> PhraseIds(CThemeSoundWnd* w)
    {
        std::vector<int> ids;
        for (int i = 0; i < w->m_nPhrases; ++i)
            ids.push_back(w->m_aPhrases[i].nId);
        return ids;
    }
    // A row's centre in screen coordinates.
    POINT RowPoint(CThemeSoundWnd* w, int nSlot)
    {
        POINT pt { (w->m_rcInner.left + w->m_rcInner.right) / 2, w->m_rcInner.top + nSlot * w->m_nRowHeight + 5 };
        ::ClientToScreen(w->m_hWnd, &pt);
        return pt;
    }
    static void Wheel(CWnd* w, int delta)
    {
        ::SendMessage(w->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))), 0);
        host::display::PumpUntilIdle();
    }
    std::vector<SentFrame> Phrases()
    {
        std::vector<SentFrame> out;
        for (const SentFrame& f : Sent())
            if (f.id == 0xB020)
                out.push_back(f);
        return out;
    }
    std::string Profile(const char* entry) { return static_cast<LPCSTR>(m_pApp->GetProfileString("Settings", entry)); }
    // The ids of one type in the default set's file, in its order.
    static std::vector<int> OfType(CThemeSoundWnd* w, int type)
    {
        std::vector<int> ids;
        for (int i = 0; i < w->m_nPhrases; ++i)
            if (w->m_aPhrases[i].nType == type)
                ids.push_back(w->m_aPhrases[i].nId);
        return ids;
    }

    CWnd* m_pOwn = nullptr;
};

// Sections for the first two ids and none for the third make a table of two, sorted by type,
// however many ids follow the gap; the table holds 128 ids at most; a long "Text" is cut whole.
TEST_F(PhraseTest, ThePhraseTableEndsAtTheFirstMissingIdAndHolds128)
{
    CThemeSoundWnd* w = MakeOwn(Section(10001, 3) + Section(10002, 1) + Section(10004, 2) + Section(10005, 2));
    ASSERT_NE(nullptr, w);
    EXPECT_EQ((std::vector<int> { 10002, 10001 }), PhraseIds(w));

    std::string many;
    for (int id = 10001; id <= 10140; ++id)
        many += Section(id, 1 + id % 5);
    w = MakeOwn(many);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(PHRASE_MAX, w->m_nPhrases);
    const std::vector<int> ids = PhraseIds(w);
    EXPECT_EQ(10128, *std::max_element(ids.begin(), ids.end()));
    for (int i = 1; i < w->m_nPhrases; ++i)
        EXPECT_LE(w->m_aPhrases[i - 1].nType, w->m_aPhrases[i].nType);

    // No file at all: an empty table, and a click sends nothing.
    w = MakeOwn("; no phrases\r\n");
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(0, w->m_nPhrases);

    // Two ASCII bytes and then double-byte characters: 255 bytes would split the last one.
    {
        TempWorkDir dir;
        mkdir("sound", 0755);
        std::string text = "ab";
        for (int i = 0; i < 150; ++i)
            text += "好";
        TempWorkDir::WriteFile("sound/sound00.ini", Section(10001, 1, text));
        const CString read = GetPhraseText(10001, 0);
        EXPECT_EQ(254, read.GetLength());
        EXPECT_EQ(0, std::memcmp(static_cast<LPCSTR>(read), text.data(), 254));
        EXPECT_EQ(1, GetPhraseType(10001, 0));
        EXPECT_EQ(-1, GetPhraseType(10002, 0));
        EXPECT_TRUE(GetPhraseText(10002, 0).IsEmpty());
    }
    theLog.SetFileName(m_strLog.c_str());
}

// The first showing opens the tab of all phrases; the category tabs list their type in table
// order, the recent tab the recent list; the current tab's button shows its second cell.
TEST_F(PhraseTest, TabsListTheirTypeAllPhrasesAndTheRecentOnes)
{
    CThemeSoundWnd* w = Picker();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(25, w->m_nPhrases);
    EXPECT_EQ(0, w->m_nTab);
    m_pFrame->OnBtnPhrase();
    EXPECT_TRUE(w->IsWindowVisible());
    EXPECT_EQ(CThemeSoundWnd::IDC_TAB_ALL, w->m_nTab);
    EXPECT_EQ(PhraseIds(w), w->m_vShown);
    EXPECT_EQ(1, w->m_btnTabs[5].m_nFirst[0]);
    EXPECT_EQ(0, w->m_btnTabs[0].m_nFirst[0]);
    for (int type = 1; type <= 5; ++type) {
        w->SendMessage(WM_COMMAND, MAKEWPARAM(CThemeSoundWnd::IDC_TAB_FIRST + type - 1, BN_CLICKED), 0);
        EXPECT_EQ(OfType(w, type), w->m_vShown) << type;
        EXPECT_FALSE(w->m_vShown.empty()) << type;
        EXPECT_EQ(1, w->m_btnTabs[type - 1].m_nFirst[2]) << type;
        EXPECT_EQ(0, w->m_btnTabs[5].m_nFirst[2]) << type;
    }
    w->AddRecent(10020);
    w->AddRecent(10003);
    w->SendMessage(WM_COMMAND, MAKEWPARAM(CThemeSoundWnd::IDC_TAB_RECENT, BN_CLICKED), 0);
    EXPECT_EQ((std::vector<int> { 10020, 10003 }), w->m_vShown);
    // The recent tab is read again at the next showing.
    m_pFrame->OnBtnPhrase();
    EXPECT_FALSE(w->IsWindowVisible());
    w->AddRecent(10007);
    m_pFrame->OnBtnPhrase();
    EXPECT_EQ((std::vector<int> { 10020, 10003, 10007 }), w->m_vShown);
}

// The first two rows as the picker draws them: the first row's stripe, then the second's, each
// with its phrase in the picker's colour a gap right of the hover mark's place, under the frame.
TEST_F(PhraseTest, RowsAlternateTheirStripesUnderTheirPhrases)
{
    CThemeSoundWnd* w = Picker();
    m_pFrame->OnBtnPhrase();
    ASSERT_TRUE(w->IsWindowVisible());
    ASSERT_GE(w->m_vShown.size(), 2u);
    ASSERT_EQ(-1, w->m_nHover);
    CThemeManager& theme = m_pApp->m_themeMgr;
    for (int k = 0; k < 2; ++k) {
        const int top = w->m_rcInner.top + k * w->m_nRowHeight;
        const RECT row { w->m_rcInner.left, top, w->m_rcInner.left + w->m_nRowWidth, top + w->m_nRowHeight };
        EXPECT_EQ(0,
            drawn_test::Differs(w->m_back.GetDC(), row,
                [&](HDC dc) {
                    CAnimLock lock(m_pFrame->GetGameView()->GetAnimationTable());
                    theme.DrawBitmap(dc, row.left, row.top, w->m_nRowWidth, w->m_nRowHeight,
                        theme.GetBitmap(k == 0 ? "ThemeSoundLine01.bmp" : "ThemeSoundLine02.bmp"), 0, 0, SRCCOPY);
                    SelectObject(dc, theme.GetFont(THEMEFONT_NORMAL));
                    SetBkMode(dc, TRANSPARENT);
                    SetTextColor(dc, CThemeSoundWnd::kTextColour);
                    const CString text = GetPhraseText(w->m_vShown[static_cast<size_t>(k)], 0);
                    RECT at { w->m_rcInner.left + w->m_rcSelect.right + 4, top, w->m_rcInner.right,
                        top + w->m_nRowHeight };
                    DrawText(
                        dc, text, text.GetLength(), &at, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
                    theme.DrawTransparent(dc, row.left, row.top, w->m_nRowWidth, w->m_nRowHeight,
                        theme.GetBitmap("ThemeSoundWnd.bmp"), row.left, row.top, RGB(255, 0, 255));
                }))
            << "row " << k;
    }
}

// A click on a row sends the phrase as the own seat with the own voice set, puts it last in the
// recent list and hides the picker; a click below a short list sends nothing and hides it too.
TEST_F(PhraseTest, AClickSendsItsRowsPhraseAndBelowTheListNothing)
{
    CThemeSoundWnd* w = Picker();
    Own()->m_nVoiceSet = 2;
    m_pFrame->OnBtnPhrase();
    w->SendMessage(WM_COMMAND, MAKEWPARAM(CThemeSoundWnd::IDC_TAB_FIRST, BN_CLICKED), 0);
    const std::vector<int> type1 = w->m_vShown;
    ASSERT_GE(type1.size(), 2u);
    ASSERT_LT(static_cast<int>(type1.size()), w->VisibleRows());
    POINT pt = RowPoint(w, 1);
    host::display::InjectClick(pt.x, pt.y);
    host::display::PumpUntilIdle();
    EXPECT_FALSE(w->IsWindowVisible());
    std::vector<SentFrame> sent = Phrases();
    ASSERT_EQ(1u, sent.size());
    ASSERT_EQ(36u, sent[0].payload.size());
    EXPECT_EQ(0, sent[0].Word(0));
    EXPECT_STREQ("player0", sent[0].payload.c_str() + 4);
    EXPECT_EQ(2, sent[0].Word(6));
    EXPECT_EQ(0, sent[0].Word(7));
    EXPECT_EQ(type1[1], sent[0].Word(8));
    EXPECT_EQ((std::vector<int> { type1[1] }), w->m_vRecent);

    m_pFrame->OnBtnPhrase();
    ASSERT_TRUE(w->IsWindowVisible());
    pt = RowPoint(w, static_cast<int>(type1.size()) + 1);
    host::display::InjectClick(pt.x, pt.y);
    host::display::PumpUntilIdle();
    EXPECT_FALSE(w->IsWindowVisible());
    EXPECT_TRUE(Phrases().empty());
    EXPECT_EQ(1u, w->m_vRecent.size());
}

// A phrase used again moves to the end without growing the list; the 16th distinct one pushes
// out the oldest.
TEST_F(PhraseTest, TheRecentListMovesAUsedPhraseLastAndKeepsFifteen)
{
    CThemeSoundWnd* w = Picker();
    for (int id : { 10001, 10002, 10003 })
        w->AddRecent(id);
    w->AddRecent(10001);
    EXPECT_EQ((std::vector<int> { 10002, 10003, 10001 }), w->m_vRecent);
    w->m_vRecent.clear();
    for (int id = 10001; id <= 10015; ++id)
        w->AddRecent(id);
    EXPECT_EQ(15u, w->m_vRecent.size());
    w->AddRecent(10016);
    EXPECT_EQ(15u, w->m_vRecent.size());
    EXPECT_EQ(10002, w->m_vRecent.front());
    EXPECT_EQ(10016, w->m_vRecent.back());
}

// "History" with an id twice, one the phrase file lacks, an item that is no number and a 0 that
// ends it; more than fifteen keep the last fifteen; written back at destruction within its bytes.
TEST_F(PhraseTest, HistoryIsReadWithItsRepeatsWithoutMissingIdsAndWrittenBack)
{
    m_pApp->WriteProfileString("Settings", "History", "10003,10003,99999,x1,,10005,10004,0,10006,");
    CThemeSoundWnd* w = MakeOwn("");
    ASSERT_NE(nullptr, w);
    EXPECT_EQ((std::vector<int> { 10003, 10003, 10005, 10004 }), w->m_vRecent);
    w->AddRecent(10009);
    DestroyOwn();
    EXPECT_EQ("10003,10003,10005,10004,10009,", Profile("History"));

    std::string many;
    for (int id = 10001; id <= 10020; ++id)
        many += std::to_string(id) + ",";
    const std::vector<int> parsed = CThemeSoundWnd::ParseHistory(many.c_str());
    ASSERT_EQ(15u, parsed.size());
    EXPECT_EQ(10006, parsed.front());
    EXPECT_EQ(10020, parsed.back());
    // Whole items only: 170 of six bytes fit 1023, the 171st would not.
    const std::string text = CThemeSoundWnd::FormatHistory(std::vector<int>(200, 10001));
    EXPECT_EQ(1020u, text.size());
    EXPECT_EQ(',', text.back());
}

// On the tab of all phrases the wheel moves three rows, and away from the user not at the top;
// on the other tabs one row either way.
TEST_F(PhraseTest, TheWheelMovesThreeRowsOnAllPhrasesAndOneElsewhere)
{
    CThemeSoundWnd* w = Picker();
    m_pFrame->OnBtnPhrase();
    ASSERT_EQ(CThemeSoundWnd::IDC_TAB_ALL, w->m_nTab);
    Wheel(w, WHEEL_DELTA);
    EXPECT_EQ(0, w->GetFirstRow());
    Wheel(w, -WHEEL_DELTA);
    EXPECT_EQ(3, w->GetFirstRow());
    Wheel(w, -WHEEL_DELTA);
    EXPECT_EQ(6, w->GetFirstRow());
    Wheel(w, WHEEL_DELTA);
    EXPECT_EQ(3, w->GetFirstRow());
    // The first row shown is the fourth phrase.
    EXPECT_EQ(3, w->RowAt(POINT { w->m_rcInner.left + 20, w->m_rcInner.top + 2 }));

    for (int id = 10001; id <= 10015; ++id)
        w->AddRecent(id);
    w->SendMessage(WM_COMMAND, MAKEWPARAM(CThemeSoundWnd::IDC_TAB_RECENT, BN_CLICKED), 0);
    EXPECT_EQ(0, w->GetFirstRow());
    Wheel(w, -WHEEL_DELTA);
    EXPECT_EQ(1, w->GetFirstRow());
    Wheel(w, -WHEEL_DELTA);
    EXPECT_EQ(2, w->GetFirstRow());
    Wheel(w, WHEEL_DELTA);
    EXPECT_EQ(1, w->GetFirstRow());
}

// The toggle switches the phrase voices and saves the setting at once, with its cells and tip.
TEST_F(PhraseTest, TheToggleSavesThemeSoundAtOnce)
{
    CThemeSoundWnd* w = Picker();
    const int was = m_pFrame->m_settings.ThemeSound;
    w->SendMessage(WM_COMMAND, MAKEWPARAM(CThemeSoundWnd::IDC_TOGGLE, BN_CLICKED), 0);
    EXPECT_EQ(!was, m_pFrame->m_settings.ThemeSound);
    EXPECT_EQ(!was, static_cast<int>(m_pApp->GetProfileInt("Settings", "ThemeSound", -1)));
    EXPECT_EQ(was ? 4 : 0, w->m_btnToggle.m_nFirst[0]);
    w->SendMessage(WM_COMMAND, MAKEWPARAM(CThemeSoundWnd::IDC_TOGGLE, BN_CLICKED), 0);
    EXPECT_EQ(was, m_pFrame->m_settings.ThemeSound);
    EXPECT_EQ(was, static_cast<int>(m_pApp->GetProfileInt("Settings", "ThemeSound", -1)));
    EXPECT_EQ(was ? 3 : 7, w->m_btnToggle.m_nFirst[3]);
}

// Without the row picture there is no row height: the creation fails, logged, and divides by
// nothing.
TEST_F(PhraseTest, NoRowHeightFailsTheCreation)
{
    m_pApp->m_themeMgr.FreeImages();
    EXPECT_EQ(nullptr, MakeOwn(""));
    EXPECT_NE(std::string::npos, Log().find("ThemeSoundLine01.bmp"));
}

// A phrase received from a seat is drawn in its bubble at that seat's ptTip%d: the bubble
// picture, the text in its colour and its shadow two pixels lower right.
TEST_F(PhraseTest, AReceivedPhraseIsDrawnInItsBubble)
{
    Feed(tavktest::EncodeFrame(0xB020,
        tavktest::U32(2) + tavktest::Padded("player2", 20) + tavktest::U32(0) + tavktest::U32(0)
            + tavktest::U32(10001)));
    CAnimationMgr* table = m_pFrame->GetGameView()->GetAnimationTable();
    CBackBuffer back;
    ASSERT_EQ(CBackBuffer::OK, back.Create(1024, 768));
    HDC mem = back.GetDC();
    POINT at {};
    {
        CAnimLock lock(table);
        AnimEntry* phrase = nullptr;
        for (int i = 0; i < table->GetCount(); ++i)
            if (table->GetAt(i)->nKind == ANIMKIND_PHRASE)
                phrase = table->GetAt(i);
        ASSERT_NE(nullptr, phrase);
        at = { phrase->x, phrase->y };
        m_pFrame->Draw(mem, phrase);
    }
    char key[32];
    std::snprintf(key, sizeof key, "ptTip%d", m_pFrame->GetScreenPos(2));
    const POINT tip = m_pApp->m_themeMgr.Point("ThemeSoundWnd", key);
    EXPECT_EQ(tip.x, at.x);
    EXPECT_EQ(tip.y, at.y);
    RECT text = m_pApp->m_themeMgr.Rect("ThemeSoundWnd", "rcTipWnd");
    OffsetRect(&text, at.x, at.y);
    int light = 0, dark = 0, outside = 0;
    for (int y = text.top - 2; y < text.bottom; ++y)
        for (int x = text.left - 2; x < text.right; ++x) {
            const COLORREF c = GetPixel(mem, x, y);
            light += c == 0xFFF4B0;
            dark += c == 0x7C6523;
        }
    // Left of the bubble the table is not touched.
    for (int y = at.y; y < at.y + 20; ++y)
        outside += GetPixel(mem, at.x - 1, y) != 0;
    EXPECT_GT(light, 20);
    EXPECT_GT(dark, 20);
    EXPECT_EQ(0, outside);
    // The bubble picture's own colour lies inside it, where no text goes.
    HBITMAP pic = m_pApp->m_themeMgr.GetBitmap("ThemeSoundTip.bmp");
    HDC picDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldPic = SelectObject(picDc, pic);
    const int px = (text.right - at.x) + 4, py = 8;
    EXPECT_EQ(GetPixel(picDc, px, py), GetPixel(mem, at.x + px, at.y + py));
    SelectObject(picDc, oldPic);
    DeleteDC(picDc);
}

// The picker on the tab of all phrases with a hovered row, saved as a picture of the screen.
TEST_F(PhraseTest, TheScreenWithThePickerAndAHoveredRow)
{
    CThemeSoundWnd* w = Picker();
    m_pFrame->OnBtnPhrase();
    const POINT pt = RowPoint(w, 2);
    host::display::InjectMouseMove(pt.x, pt.y);
    host::display::PumpUntilIdle();
    EXPECT_EQ(2, w->m_nHover);
    // The hover mark is in the back buffer's third row.
    HDC sel = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(sel, m_pApp->m_themeMgr.GetBitmap("ThemeSoundSelect.bmp"));
    const int x = w->m_rcInner.left + w->m_rcSelect.left + 6,
              y = w->m_rcInner.top + 2 * w->m_nRowHeight + w->m_rcSelect.top + 7;
    EXPECT_EQ(GetPixel(sel, 6, 7), GetPixel(w->m_back.GetDC(), x, y));
    SelectObject(sel, old);
    DeleteDC(sel);
    // The table under it, and a phrase another seat said in its bubble.
    Feed(tavktest::EncodeFrame(0xB020,
        tavktest::U32(2) + tavktest::Padded("player2", 20) + tavktest::U32(0) + tavktest::U32(0)
            + tavktest::U32(10004)));
    m_pFrame->RedrawTable(LAYER_BACKGROUND);
    Advance(100);
    testing_zk::PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(host::display::SaveScreenPng((startup_test::OutputFolder() + "/phrase_picker.png").c_str()));
}

} // namespace
