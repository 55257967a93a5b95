// The socket's windows as the skinned window kit installs them: the login's wait notice in both
// forms, a popup page in the tips popup and a floating notice in a floating-text window, each
// driven through the socket.
#include "platform/platmsg_fixture.h"
#include "skin/FloatTextWnd.h"
#include "skin/SocketWindows.h"
#include "window_fixture.h"

#include "platform/SkinPaths.h"
#include "tools/testserver/ScriptedServer.h"

#include <gtest/gtest.h>

using namespace testing_platmsg;
using tavktest::ScriptedServer;

namespace {

// Counts the visible windows EnumWindows visits, which are top-level ones only. Other windows on
// the desktop count too, so only the difference between two results means anything.
int VisibleTopLevelWindows()
{
    int n = 0;
    ::EnumWindows(
        [](HWND h, LPARAM count) {
            if (::IsWindowVisible(h))
                ++*reinterpret_cast<int*>(count);
            // FALSE here would end the enumeration at the first window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&n));
    return n;
}

// Passes every call on to the installed windows and notes what each wait notice showed and
// whether a window of its own was on the screen then.
class NoticeWatch : public ISocketWindows {
public:
    // Wraps one real notice and owns it: deleting the wrapper deletes the inner notice. It writes
    // into the watch, so it must not outlive it.
    class Notice : public IWaitNotice {
    public:
        Notice(NoticeWatch& owner, IWaitNotice* inner)
            : m_owner(owner)
            , m_pInner(inner)
        {
        }
        ~Notice() override { delete m_pInner; }
        void ShowTextId(UINT id) override
        {
            m_pInner->ShowTextId(id);
            // Recorded after the inner call, so that the window count below includes whatever the
            // notice has put up by then.
            m_owner.shown.push_back(id);
            m_owner.onScreen.push_back(VisibleTopLevelWindows() > m_owner.nBefore);
        }
        BOOL IsCancelled() const override { return m_pInner->IsCancelled(); }

    private:
        NoticeWatch& m_owner;
        IWaitNotice* m_pInner;
    };
    explicit NoticeWatch(ISocketWindows* inner)
        : m_pInner(inner)
    {
    }
    IWaitNotice* CreateWaitNotice(BOOL bSkinned, BOOL bCanCancel) override
    {
        // Counted before the inner notice exists; a larger count in ShowTextId therefore means
        // that the notice added a window.
        nBefore = VisibleTopLevelWindows();
        IWaitNotice* inner = m_pInner->CreateWaitNotice(bSkinned, bCanCancel);
        // A null notice stays null, so the caller sees the same failure as without the watch.
        return inner ? new Notice(*this, inner) : nullptr;
    }
    ITipsPopup* CreateTipsPopup(CWnd* parent) override { return m_pInner->CreateTipsPopup(parent); }
    BOOL AddFloatText(CWnd* wnd, LPCSTR text) override { return m_pInner->AddFloatText(wnd, text); }

    // Grows in step with onScreen, one entry in each per ShowTextId call.
    std::vector<UINT> shown;
    std::vector<bool> onScreen;
    int nBefore = 0;

private:
    // Not owned; the installed windows are put back once the watch is done.
    ISocketWindows* m_pInner;
};

class SkinSocketWindowsTest : public PlatformMessageTest {
protected:
    void SetUp() override
    {
        PlatformMessageTest::SetUp();
        // The tests change the global paths, so the old ones are kept for TearDown.
        m_paths = g_skinPaths;
        ASSERT_TRUE(SetSkinPaths("TAVK", FALSE));
        InstallSkinSocketWindows();
        ASSERT_NE(GetSocketWindows(), nullptr);
    }
    void TearDown() override
    {
        // Closed while the windows are still installed, because closing also destroys an open tips
        // popup.
        sock.Close();
        SetSocketWindows(nullptr);
        g_skinPaths = m_paths;
        PlatformMessageTest::TearDown();
    }
    SkinPaths m_paths;
};

TEST_F(SkinSocketWindowsTest, LoginShowsTheNoticeInEitherFormAndTakesItDown)
{
    ISocketWindows* installed = GetSocketWindows();
    for (BOOL skinned : { TRUE, FALSE }) {
        SCOPED_TRACE(skinned ? "skinned" : "plain");
        NoticeWatch watch(installed);
        // The watch is local to this pass of the loop, so the installed windows must be set again
        // before it ends. The checks in between are EXPECTs, which do not leave early and skip
        // that step.
        SetSocketWindows(&watch);
        g_skinPaths.bSkinnedDialogs = skinned;
        ScriptedServer peer;
        lp.nSeat = 2;
        std::strcpy(lp.szServerHost, "127.0.0.1");
        lp.wServerPort = peer.Port();
        // The request itself is the login tests' concern.
        peer.ExpectFrame(
                PLATMSG_LOGIN, [](const tavktest::WireFrame&, std::string&) { return true; }, "login")
            .SendFrame(PLATMSG_LOGIN_REPLY, U16(0) + U16(2) + U32(0), 1);
        peer.Start();
        const int before = VisibleTopLevelWindows();
        int count = 0, len1 = 0, len2 = 0;
        LoginSeatEntry* entries = nullptr;
        BYTE *data1 = nullptr, *data2 = nullptr;
        EXPECT_TRUE(sock.Login(&lp, &count, &entries, &len1, &data1, &len2, &data2)) << peer.Report();
        // Both forms must show the same two texts in the same order.
        EXPECT_EQ(watch.shown, std::vector<UINT>({ 29908, 29913 }));
        EXPECT_EQ(watch.onScreen, std::vector<bool>({ true, true }));
        EXPECT_EQ(VisibleTopLevelWindows(), before); // gone once connected
        sock.Close();
        EXPECT_TRUE(peer.Finish(2000)) << peer.Report();
        SetSocketWindows(installed);
    }
}

TEST_F(SkinSocketWindowsTest, APopupPageOpensTheTipsPopup)
{
    MainWindow main(true);
    Connect();
    const std::string page = Padded("news", 128) + Padded("http://x.test/news", 512) + I32(420) + I32(320);
    Deliver(Frame(PLATMSG_POPUP_PAGE, page));
    // The cast proves that the kit's own popup class was made, and gives access to its dialog.
    auto* popup = dynamic_cast<CSocketTipsPopup*>(sock.m_pTipsPopup);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(std::string(popup->m_dlg.m_strTitle), std::string("温馨提示 - news"));
    EXPECT_EQ(std::string(popup->m_dlg.m_strUrl), "http://x.test/news");
    EXPECT_TRUE(::IsWindowVisible(popup->m_dlg.m_hWnd));
    // The page went to the popup and added nothing to the fixture's list of links.
    EXPECT_TRUE(links.links.empty());
    EXPECT_TRUE(sock.IsDispatching());
    sock.Close();
    EXPECT_EQ(sock.m_pTipsPopup, nullptr); // destroyed with the connection
}

TEST_F(SkinSocketWindowsTest, FloatingNoticesRiseInTheGivenWindow)
{
    CFont font;
    font.CreatePointFont(90, "宋体");
    skin_test::CParentWnd parent;
    // Answers WM_GETFONT with the font above and returns false for other messages. The font is
    // declared before the parent and so outlives it.
    parent.m_fnHandler = [&](UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_GETFONT)
            return false;
        *r = reinterpret_cast<LRESULT>(font.m_hObject);
        return true;
    };
    ASSERT_TRUE(parent.Make(0, 0, 600, 400));
    CFloatTextWnd floating;
    ASSERT_TRUE(floating.Create(&parent));
    Connect();
    // The socket is lent a local window here, so the pointer is cleared before that window is
    // destroyed.
    sock.m_pFloatText = &floating;
    Deliver(Frame(PLATMSG_PLAYER_OFFLINE, Padded("Bob", 20)));
    int running = 0;
    // Each effect not yet done adds one, so a single notice must give exactly 1.
    for (const CRisingText& e : floating.m_Effects)
        running += !e.m_bDone;
    EXPECT_EQ(running, 1);

    // A window of another kind gets nothing.
    CWnd other;
    EXPECT_FALSE(GetSocketWindows()->AddFloatText(&other, "[Bob] 断线了..."));
    sock.m_pFloatText = nullptr;
    floating.DestroyWindow();
    parent.DestroyWindow();
}

} // namespace
