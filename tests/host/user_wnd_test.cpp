/*
 * Checks how CWnd objects attach to window handles and how messages travel through their maps.
 * Handlers and overrides append a short word to the shared string g_trace. The window tests clear
 * it before an action and compare the whole string afterwards, so a missing, extra or misplaced
 * call shows. Messages are sent directly or arrive as injected clicks that have to be pumped. The
 * last test leaves windows aside and follows what AfxGetApp returns as CWinApp objects begin and
 * end.
 */
#include "user_fixture.h"

#include "host/user/afxwin.h"

#include <string>

namespace {

std::string g_trace;

// Used both as a top-level window and as the parent of the reflecting children, so its map mixes
// window messages with the click of control 42.
class CBaseWnd : public CWnd {
public:
    void PreSubclassWindow() override { g_trace += "pre;"; }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // TRUE claims the message and ends the walk up the parents; FALSE lets the next window
        // look at it.
        if (pMsg->message == WM_USER + 7) {
            g_trace += "pretranslate;";
            return TRUE;
        }
        return FALSE;
    }
    afx_msg int OnCreate(LPCREATESTRUCT cs)
    {
        g_trace += "create;";
        // The base's answer is passed on because a result of -1 from WM_CREATE makes the creation
        // fail.
        return CWnd::OnCreate(cs);
    }
    afx_msg void OnLButtonDown(UINT, CPoint pt) { g_trace += "down " + std::to_string(pt.x) + ";"; }
    // The reply depends on the argument, so 41 coming back as 42 proves that both wParam and the
    // result got through.
    afx_msg LRESULT OnPing(WPARAM w, LPARAM) { return static_cast<LRESULT>(w + 1); }
    afx_msg void OnButton() { g_trace += "parent-click;"; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
ON_WM_CREATE()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_USER + 5, OnPing)
ON_BN_CLICKED(42, OnButton)
END_MESSAGE_MAP()

// Adds nothing of its own: the base's entries answer through the chain.
class CDerivedWnd : public CBaseWnd {
public:
    afx_msg void OnDestroy()
    {
        g_trace += "destroy;";
        CWnd::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

class CReflectingChild : public CWnd {
public:
    afx_msg void OnClicked() { g_trace += "child-click;"; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectingChild, CWnd)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

// Its handler's answer decides whether the parent's map sees the notification too.
class CReflectingExChild : public CWnd {
public:
    // FALSE lets the notification go on to the parent's map, TRUE ends it at the child.
    BOOL m_bHandled = FALSE;
    afx_msg BOOL OnClicked()
    {
        g_trace += "child-click;";
        return m_bHandled;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectingExChild, CWnd)
ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

} // namespace

using UserWnd = UserTest;

TEST_F(UserWnd, MessageMapsChainAndTheObjectLetsGoAtNcDestroy)
{
    g_trace.clear();
    CDerivedWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "w", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr, nullptr));
    // The object is attached before the window gets WM_CREATE, hence "pre" stands ahead of
    // "create".
    EXPECT_EQ(g_trace, "pre;create;");
    EXPECT_EQ(CWnd::FromHandlePermanent(w.m_hWnd), &w);
    // CDerivedWnd has no entry for this message, so the answer must come from CBaseWnd's map.
    EXPECT_EQ(w.SendMessage(WM_USER + 5, 41), 42);
    // Messages left over from the creation are handled before the trace is cleared, so the next
    // trace holds the click alone.
    host::display::PumpUntilIdle();
    g_trace.clear();
    // The click is given in screen coordinates and the window stands at x = 10, so the handler
    // gets 30 - 10 = 20.
    host::display::InjectClick(30, 30);
    host::display::PumpUntilIdle();
    EXPECT_EQ(g_trace, "down 20;");
    g_trace.clear();
    // Kept apart because DestroyWindow empties m_hWnd, and IsWindow needs the old value.
    HWND h = w.m_hWnd;
    EXPECT_TRUE(w.DestroyWindow());
    EXPECT_EQ(g_trace, "destroy;");
    EXPECT_EQ(w.m_hWnd, nullptr);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(w.DestroyWindow());
}

TEST_F(UserWnd, SubclassingReflectionAndPreTranslate)
{
    g_trace.clear();
    CBaseWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
    HWND raw = Make(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, parent.m_hWnd);
    // The id must match both the low word of WM_COMMAND and the lookup in SubclassDlgItem.
    SetWindowLong(raw, GWL_ID, 42);
    // A control without an object: its notification reaches the parent's map.
    g_trace.clear();
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(42, BN_CLICKED), reinterpret_cast<LPARAM>(raw));
    EXPECT_EQ(g_trace, "parent-click;");
    // Once subclassed, the child object sees the reflected notification first.
    CReflectingChild child;
    ASSERT_TRUE(child.SubclassDlgItem(42, &parent));
    EXPECT_EQ(CWnd::FromHandlePermanent(raw), &child);
    g_trace.clear();
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(42, BN_CLICKED), reinterpret_cast<LPARAM>(raw));
    EXPECT_EQ(g_trace, "child-click;");
    // PreTranslateMessage walks from the child up to the parent.
    MSG m { raw, WM_USER + 7, 0, 0, 0, {} };
    g_trace.clear();
    EXPECT_TRUE(CWnd::WalkPreTranslateTree(nullptr, &m));
    EXPECT_EQ(g_trace, "pretranslate;");
    EXPECT_EQ(child.UnsubclassWindow(), raw);
    EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
    EXPECT_EQ(CWnd::FromHandle(raw)->m_hWnd, raw);
    // Frees the temporary object that FromHandle made for the handle once its permanent entry was
    // gone.
    CWnd::DeleteTempMap();
}

TEST_F(UserWnd, ReflectedNotificationsMayGoOnToTheParent)
{
    CBaseWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
    HWND raw = Make(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, parent.m_hWnd);
    SetWindowLong(raw, GWL_ID, 42);
    CReflectingExChild child;
    ASSERT_TRUE(child.SubclassWindow(raw));
    const struct {
        BOOL handled;
        const char* trace;
    } cases[] = { { FALSE, "child-click;parent-click;" }, { TRUE, "child-click;" } };
    for (const auto& c : cases) {
        child.m_bHandled = c.handled;
        g_trace.clear();
        parent.SendMessage(WM_COMMAND, MAKEWPARAM(42, BN_CLICKED), reinterpret_cast<LPARAM>(raw));
        EXPECT_EQ(g_trace, c.trace) << c.handled;
    }
    // another code is not the handler's
    g_trace.clear();
    // The parent's map has no entry for this code either, so the trace stays empty.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(42, BN_DOUBLECLICKED), reinterpret_cast<LPARAM>(raw));
    EXPECT_EQ(g_trace, "");
    // The child object goes out of scope before the parent, while the raw window still lives, so
    // it is detached first.
    child.UnsubclassWindow();
}

// Applications made beside each other, ended in any order: the process's application is the
// latest one still alive, never one that has ended.
TEST(UserApp, AnEndedApplicationGivesTheProcessBackToTheLatestStillAlive)
{
    // Whatever was current before the test; comparing with it at the end keeps the test
    // independent of the surrounding program.
    CWinApp* const outer = AfxGetApp();
    auto* first = new CWinApp("first");
    {
        CWinApp second("second");
        EXPECT_EQ(&second, AfxGetApp());
    }
    EXPECT_EQ(first, AfxGetApp());
    // Made with new so that first can end before third, an order that scopes alone would not give.
    auto* third = new CWinApp("third");
    delete first; // not the latest: the latest stays
    EXPECT_EQ(third, AfxGetApp());
    delete third;
    EXPECT_EQ(outer, AfxGetApp());
}
