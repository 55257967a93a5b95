/*
 * Opens the in-place editors of a list, an edit and a combo, and checks how an edit ends and what
 * it reports. The parent's handler copies each notification into a record, which the tests compare
 * after ending the edit by key, by loss of focus or by a direct call. The editors live on the heap
 * and delete themselves once their window closes, so a test keeps the window handle and leaves the
 * pointer alone after pumping messages. The browse tests go the other way: the focus returns to
 * the edit and it stays open.
 */
#include "odctrl/ODListEdit.h"

#include "od_fixture.h"
#include "odctrl/ODListCombo.h"
#include "odctrl/ODListCtrl.h"

#include <string>
#include <vector>

namespace {

// The text is copied into a string because the pointer in the notification is not relied on after
// the handler returns. The editor is kept as a handle, which can still be compared once the window
// is gone.
struct EndRecord {
    int code, row, column, value, key;
    HWND editor;
    std::string text;
};

// A list that answers the browse step with a text of its own.
class CBrowsingList : public CODListCtrl {
public:
    int m_nBrowsed = 0;
    std::string m_strSeen;
    LRESULT Notify(NMHDR* record) override
    {
        if (static_cast<int>(record->code) != ODLN_BROWSE)
            return CODListCtrl::Notify(record);
        auto* info = reinterpret_cast<ODListEditInfo*>(record);
        ++m_nBrowsed;
        m_strSeen = info->text ? info->text : "";
        // The answer travels back in the same record. A literal outlives the call, so the editor
        // can still read it after this returns.
        info->text = "C:\\chosen";
        return 1;
    }
};

class ODListEditTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        // Lets PreTranslateMessage see injected keys before they are dispatched. TearDown removes
        // the hook again so that it does not reach into other tests.
        host::display::SetPreTranslateHook(&CWnd::WalkPreTranslateTree);
        ASSERT_TRUE(m_parent.Make(100, 100, 400, 300));
        m_parent.m_fnHandler = [this](UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
            if (msg != WM_NOTIFY)
                return false;
            auto* info = reinterpret_cast<ODListEditInfo*>(lp);
            m_vEnds.push_back({ static_cast<int>(info->hdr.code), info->row, info->column, info->editorValue, info->key,
                info->editor, info->text ? info->text : "" });
            *r = 0;
            return true;
        };
        ASSERT_TRUE(m_other.Create(nullptr, "other", WS_CHILD | WS_VISIBLE, RECT { 300, 200, 380, 280 }, &m_parent, 5));
    }
    void TearDown() override
    {
        host::display::SetPreTranslateHook(nullptr);
        m_other.DestroyWindow();
        m_parent.DestroyWindow();
        Pump();
        od_test::ODTest::TearDown();
    }
    // An editor as the list makes it: a visible child edit, id 0, with the focus.
    CODListEdit* Open(const char* text, int browse = 0, RECT rc = RECT { 10, 10, 110, 32 }, CWnd* parent = nullptr)
    {
        // Row 4 and column 2 are what the end notification has to carry back.
        auto* edit = new CODListEdit(4, 2, browse);
        // Without a window the editor cannot delete itself, so it is freed here. After a
        // successful Create the object belongs to its window.
        if (!edit->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, rc, parent ? parent : &m_parent, 0)) {
            delete edit;
            return nullptr;
        }
        edit->SetWindowText(text);
        edit->SetFocus();
        return edit;
    }
    static std::string Text(CWnd* w)
    {
        CString s;
        w->GetWindowText(s);
        return std::string(static_cast<LPCSTR>(s));
    }
    skin_test::CParentWnd m_parent;
    CWnd m_other;
    std::vector<EndRecord> m_vEnds;
};

TEST_F(ODListEditTest, EndKeysAndFocusLossEndOnceWithTheKeyAndClose)
{
    struct Case {
        UINT vk; // 0: the focus moves elsewhere
        // The three keys report their own codes. Losing the focus reports 13, the same as Return,
        // so an owner treats it as accepting the text.
        int key;
    } cases[] = { { VK_ESCAPE, 27 }, { VK_RETURN, 13 }, { VK_TAB, 9 }, { 0, 13 } };
    for (const Case& c : cases) {
        m_vEnds.clear();
        CODListEdit* edit = Open("东风");
        ASSERT_NE(edit, nullptr);
        // Taken now, because the editor no longer exists after Pump.
        const HWND hwnd = edit->m_hWnd;
        if (c.vk) {
            // through the message loop, so the pre-translation sees the key first
            host::display::InjectKey(c.vk, true);
            host::display::InjectKey(c.vk, false);
        } else {
            m_other.SetFocus();
        }
        Pump();
        // Closing the editor also takes the focus from it, and that must not send a second end.
        ASSERT_EQ(m_vEnds.size(), 1u) << c.vk;
        EXPECT_EQ(m_vEnds[0].code, ODLN_ENDEDIT);
        EXPECT_EQ(m_vEnds[0].key, c.key) << c.vk;
        EXPECT_EQ(m_vEnds[0].row, 4);
        EXPECT_EQ(m_vEnds[0].column, 2);
        EXPECT_EQ(m_vEnds[0].editor, hwnd);
        EXPECT_EQ(m_vEnds[0].text, "东风");
        EXPECT_FALSE(::IsWindow(hwnd)) << c.vk; // closed and deleted itself
    }
}

TEST_F(ODListEditTest, BrowseAsksTheOwningListAndKeepsTheEditOpen)
{
    CBrowsingList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, RECT { 0, 0, 300, 200 }, &m_parent, 7));
    CODListEdit* edit = Open("old", 1, RECT { 10, 30, 110, 52 }, &list);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->GetBrowseButton(), nullptr);
    const HWND hwnd = edit->m_hWnd;
    // Giving the button the focus is enough to start browsing; no click is needed.
    edit->GetBrowseButton()->SetFocus();
    Pump();
    EXPECT_EQ(list.m_nBrowsed, 1);
    EXPECT_EQ(list.m_strSeen, "old");
    EXPECT_EQ(Text(edit), "C:\\chosen");
    EXPECT_EQ(::GetFocus(), hwnd); // the focus came back and the edit goes on
    EXPECT_TRUE(::IsWindow(hwnd));
    edit->DestroyWindow();
    list.DestroyWindow();
}

TEST_F(ODListEditTest, BrowseUnderAnotherOwnerOnlyReturnsTheFocus)
{
    CODListEdit* edit = Open("old", 1);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->GetBrowseButton(), nullptr);
    const HWND hwnd = edit->m_hWnd;
    edit->GetBrowseButton()->SetFocus();
    Pump();
    EXPECT_EQ(::GetFocus(), hwnd);
    EXPECT_EQ(Text(edit), "old");
    // This parent is no list, so it gets neither a browse request nor an end notification.
    EXPECT_TRUE(m_vEnds.empty());
    edit->DestroyWindow();
}

TEST_F(ODListEditTest, ComboEditorEndsOnceWhenItLosesTheFocus)
{
    auto* combo = new CODListCombo(3, 1);
    ASSERT_TRUE(combo->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT { 10, 10, 110, 120 }, &m_parent, 0));
    combo->AddString("一万");
    combo->AddString("九万");
    combo->SetCurSel(1);
    // Claims all keys, so that dialog navigation leaves Tab, Return and Escape to the editor.
    EXPECT_EQ(combo->SendMessage(WM_GETDLGCODE), DLGC_WANTALLKEYS);
    const HWND hwnd = combo->m_hWnd;
    combo->SetFocus();
    m_other.SetFocus();
    // Checked before Pump: the end is sent during the focus change itself. The window closes
    // later, so the combo can still be called on the next line.
    EXPECT_EQ(m_vEnds.size(), 1u);
    combo->EndEdit(); // a second end sends nothing
    Pump();
    ASSERT_EQ(m_vEnds.size(), 1u);
    EXPECT_EQ(m_vEnds[0].code, ODLN_ENDEDIT);
    EXPECT_EQ(m_vEnds[0].row, 3);
    EXPECT_EQ(m_vEnds[0].column, 1);
    // The reported value is 0 although entry 1 is selected, so it is not the selection index. The
    // choice itself comes back as text.
    EXPECT_EQ(m_vEnds[0].value, 0);
    EXPECT_EQ(m_vEnds[0].key, 13);
    EXPECT_EQ(m_vEnds[0].editor, hwnd);
    EXPECT_EQ(m_vEnds[0].text, "九万");
    EXPECT_FALSE(::IsWindow(hwnd)); // closed and deleted itself
}

} // namespace
