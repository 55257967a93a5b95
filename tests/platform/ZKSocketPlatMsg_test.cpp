// The platform messages that the socket handles itself, each sent by a loopback server end and
// dispatched by the receive loop, or handed to OnMessage in a block of exactly its size.
#include "platmsg_fixture.h"

#include "host/com/dispatch.h"
#include "platform/LogFile.h"
#include "platform/SocketWindows.h"
#include "platform/ZKChatEx.h"

#include <gtest/gtest.h>

using namespace testing_platmsg;
using testing_zk::PumpFor;
using testing_zk::PumpUntil;

namespace {

// Each test starts with a live connection, so it can call Deliver at once. A test whose message
// closes the socket has to call Connect() again before it delivers the next frame.
class PlatMsgTest : public PlatformMessageTest {
protected:
    void SetUp() override
    {
        PlatformMessageTest::SetUp();
        Connect();
    }
};

// Builds seven 32-bit words, 28 bytes, followed by data. cpOffset counts from the start of data,
// not of the payload: it tells where the word with the text's code page lies. Where id is 0, data
// opens with the text and its null, then the link.
std::string NoticePayload(
    int id, int type, int expected, int link, int closeAfter, int disconnect, int cpOffset, const std::string& data)
{
    return I32(id) + I32(type) + I32(expected) + I32(link) + I32(closeAfter) + I32(disconnect) + I32(cpOffset) + data;
}

const std::string kGbkText = "中文"; // GBK, as every literal here
// The same words in code page 950. The case that names this page expects the box to show kGbkText,
// so the text must be converted before it is shown.
const std::string kBig5Text = "\xA4\xA4\xA4\xE5";

} // namespace

// ---- 549 notice ---------------------------------------------------------------------------------

TEST_F(PlatMsgTest, NoticeBoxesAndLinks)
{
    // Gives id 7001 a text to be found. A notice with such an id takes its words from here, so its
    // data starts directly with the link.
    WriteLangRsc("7001=from the language file\r\n");
    const std::string link = "http://x.test/page";
    // Both strings end in a null, so the block is 4 + 1 + 18 + 1 = 24 bytes long. Its size is
    // therefore the offset at which a code page word placed after it begins.
    const std::string big5Data = kBig5Text + std::string(1, '\0') + link + std::string(1, '\0');
    const struct {
        const char* name;
        // -1 shows no box, 0 takes the text from the front of data, and 7001 is looked up in the
        // language file.
        int id;
        // The link opens when the answer equals this button. Without a box there is no answer to
        // compare, and the link opens directly.
        int expected;
        int answer;
        // 0 asks for the link to be opened, -1 leaves it alone even after the expected answer.
        int openLink;
        // The page word counts if all four of its bytes lie inside data. Offset 1000 is past the
        // end, -4 is before the start, and offset 24 with two bytes left is cut: all three fall
        // back to page 936.
        int cpOffset;
        std::string data;
        const char* box; // null: no box
        bool opens;
    } cases[] = {
        { "no box", -1, IDOK, IDOK, 0, 0, link + '\0', nullptr, true },
        { "inline, page 936 when none follows", 0, IDOK, IDOK, 0, 1000, kGbkText + '\0' + link + '\0', kGbkText.c_str(),
            true },
        { "inline, page 950 after the link", 0, IDOK, IDOK, 0, static_cast<int>(big5Data.size()), big5Data + I32(950),
            kGbkText.c_str(), true },
        { "inline, a page cut short is 936", 0, IDOK, IDOK, 0, static_cast<int>(big5Data.size()),
            kGbkText + '\0' + link + '\0' + "\x01\x02", kGbkText.c_str(), true },
        { "inline, negative offset", 0, IDOK, IDOK, 0, -4, kGbkText + '\0' + link, kGbkText.c_str(), true },
        { "language file", 7001, IDOK, IDOK, 0, 0, link, "from the language file", true },
        { "other answer, no link", 0, IDOK, IDCANCEL, 0, 1000, kGbkText + '\0' + link, kGbkText.c_str(), false },
        { "no link wanted", 0, IDOK, IDOK, -1, 1000, kGbkText + '\0' + link, kGbkText.c_str(), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorders live as long as the test, so they are emptied here. Otherwise the counts
        // of one below would include earlier cases.
        boxes->boxes.clear();
        boxes->nCancelModes = 0;
        links.links.clear();
        // Replaced in every round because the function refers to the current case. It presses the
        // case's button at once, so no box waits for a user.
        boxes->answer = [&](const CMessageBoxRecorder::Box&) { return c.answer; };
        Deliver(
            Frame(PLATMSG_NOTICE, NoticePayload(c.id, MB_OKCANCEL, c.expected, c.openLink, 0, 0, c.cpOffset, c.data)));
        // TRUE means that the socket has dealt with the message itself; for messages left to the
        // derived socket it returns FALSE.
        EXPECT_EQ(sock.results.back(), TRUE);
        if (c.box) {
            ASSERT_EQ(boxes->boxes.size(), 1u);
            EXPECT_EQ(boxes->boxes[0].text, c.box);
            EXPECT_EQ(boxes->boxes[0].nType, static_cast<UINT>(MB_OKCANCEL));
            // The notice has no word for a time-out, so its box gets 0.
            EXPECT_EQ(boxes->boxes[0].nTimeout, 0);
            EXPECT_EQ(boxes->nCancelModes, 1); // menus closed first
        } else {
            EXPECT_TRUE(boxes->boxes.empty());
        }
        if (c.opens) {
            ASSERT_EQ(links.links.size(), 1u);
            EXPECT_EQ(links.links[0].url, link);
            // Links are recorded whether they were let through or refused, so the flag has to be
            // checked as well as the address.
            EXPECT_TRUE(links.links[0].bAccepted);
        } else {
            EXPECT_TRUE(links.links.empty());
        }
        // A box must not leave dispatching suspended, or later frames would be held back instead
        // of handled.
        EXPECT_TRUE(sock.IsDispatching());
        EXPECT_NE(sock.m_hSocket, INVALID_SOCKET);
    }
}

TEST_F(PlatMsgTest, NoticeLinksOtherThanWebAddressesAreRefused)
{
    // One address with a local file scheme, one that begins like a command-line option, one web
    // address with a space in it and one script address. Starting with http is thus not enough to
    // be accepted.
    for (const char* bad : { "file:///etc/passwd", "-oProxyCommand=x", "http://a b", "javascript:alert(1)" }) {
        links.links.clear();
        Deliver(Frame(PLATMSG_NOTICE, NoticePayload(0, MB_OK, IDOK, 0, 0, 0, 0, std::string("t") + '\0' + bad)));
        // The entry must exist: it shows that the link was tried and turned down, not merely
        // passed over because of the answer.
        ASSERT_EQ(links.links.size(), 1u) << bad;
        EXPECT_FALSE(links.links[0].bAccepted) << bad;
    }
}

// The two last flags end the connection differently. closeAfter just closes the socket, while
// disconnect runs the close handling with error -1 and reason 6 and marks the close as requested.
// Id -1 and link word -1 keep boxes and links out of it.
TEST_F(PlatMsgTest, NoticeClosesOrDisconnectsAfterwards)
{
    // Cleared beforehand, so that TRUE afterwards can only come from the close.
    sock.m_bMayClose = FALSE;
    Deliver(Frame(PLATMSG_NOTICE, NoticePayload(-1, 0, 0, -1, 1, 0, 0, "")));
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
    EXPECT_TRUE(sock.closes.empty()); // a close of our own, not a close handling
    EXPECT_TRUE(sock.m_bMayClose);
    EXPECT_FALSE(sock.m_bCloseRequested);

    // The first half closed the socket, so the second needs a new connection. closes and reasons
    // are still empty at this point, which lets the checks below compare whole lists.
    Connect();
    sock.m_bMayClose = FALSE;
    Deliver(Frame(PLATMSG_NOTICE, NoticePayload(-1, 0, 0, -1, 0, 1, 0, "")));
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
    EXPECT_EQ(sock.closes, std::vector<int>({ -1 }));
    EXPECT_EQ(sock.reasons, std::vector<int>({ 6 }));
    EXPECT_TRUE(sock.m_bMayClose);
    EXPECT_TRUE(sock.m_bCloseRequested);
    EXPECT_TRUE(boxes->boxes.empty()); // a close the client began reports nothing
}

// ---- 553, 554, 557 --------------------------------------------------------------------------------

TEST_F(PlatMsgTest, PlayerOfflineAndBackShowTheirBox)
{
    // Both messages carry one name field of 20 bytes and differ just in the string the name is put
    // into: 29929 for going offline, 29930 for coming back.
    for (auto [id, stringId] : { std::pair<DWORD, UINT> { PLATMSG_PLAYER_OFFLINE, 29929 },
             std::pair<DWORD, UINT> { PLATMSG_PLAYER_BACK, 29930 } }) {
        boxes->boxes.clear();
        Deliver(Frame(id, Padded("Bob", 20)));
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->boxes[0].text, Sub(Res(stringId), { "Bob" }));
        EXPECT_EQ(boxes->boxes[0].nType, static_cast<UINT>(MB_OK));
        EXPECT_EQ(boxes->boxes[0].nTimeout, 5);
        EXPECT_TRUE(sock.IsDispatching());
        EXPECT_EQ(sock.results.back(), TRUE);
    }
}

TEST_F(PlatMsgTest, QuitAllowedSetsTheMayCloseFlag)
{
    // The value 0 goes first. It leaves the flag FALSE, so the TRUE seen after the second frame
    // must come from that frame.
    Deliver(Frame(PLATMSG_QUIT_ALLOWED, I32(0)));
    EXPECT_FALSE(sock.m_bMayClose);
    Deliver(Frame(PLATMSG_QUIT_ALLOWED, I32(1)));
    EXPECT_TRUE(sock.m_bMayClose);
    sock.m_bMayClose = FALSE;
    sock.Close();
    EXPECT_TRUE(sock.m_bMayClose); // every close allows closing again
}

// ---- 560 question, 561 local address ---------------------------------------------------------------

TEST_F(PlatMsgTest, QuestionWithoutTextIsIgnored)
{
    // Exactly the four fixed words, with no byte of text behind them.
    Deliver(Frame(PLATMSG_QUESTION, I32(5) + I32(MB_YESNO) + I32(10) + I32(0)));
    EXPECT_TRUE(boxes->boxes.empty());
    // Read gives up after its limit and returns nothing: an ignored question sends no reply
    // either, so the server must not count on one.
    EXPECT_EQ(conn->Read(1, 200), "");
}

TEST_F(PlatMsgTest, QuestionIsAnswered)
{
    boxes->answer = [](const CMessageBoxRecorder::Box&) { return IDYES; };
    // The words are the question's id, the box type, the time-out and a fourth word, which is 0
    // here and 1 in the test where text goes back with the answer.
    Deliver(Frame(PLATMSG_QUESTION, I32(42) + I32(MB_YESNO) + I32(10) + I32(0) + "stay?" + '\0'));
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_TRUE(boxes->boxes[0].bQuestionBox);
    EXPECT_EQ(boxes->boxes[0].text, "stay?");
    EXPECT_EQ(boxes->boxes[0].nType, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(boxes->boxes[0].nTimeout, 10);
    // The id 42 returns with the button pressed, which ties the reply to its question.
    const std::string want = Frame(PLATMSG_QUESTION_REPLY, I32(42) + I32(IDYES), 0);
    EXPECT_EQ(conn->Read(want.size()), want);
    EXPECT_TRUE(sock.IsDispatching());
}

namespace {
// Hook that answers Yes and hands back a text. The text comes from strdup, so it belongs to the
// receiver and has to be released with free. answerText can be null, hence the check before it is
// written.
int AnswerWithText(LPCSTR, int, int, char** answerText)
{
    if (answerText)
        *answerText = strdup("yes please");
    return IDYES;
}
} // namespace

TEST_F(PlatMsgTest, QuestionAnswerTextGoesBackWithItsTerminator)
{
    boxes.reset(); // the hooks answer instead of the recorder
    // static keeps the table valid for as long as it is registered. The first hook stays null
    // because a question needs the second one alone.
    static const MessageBoxHooks hooks = { nullptr, &AnswerWithText };
    SetMessageBoxHooks(&hooks);
    Deliver(Frame(PLATMSG_QUESTION, I32(7) + I32(-MB_OK) + I32(0) + I32(1) + "why?"));
    // The hooks apply to the whole process, so they are taken out before the checks and cannot
    // answer the boxes of a later test.
    SetMessageBoxHooks(nullptr);
    // The payload is 8 bytes of words, 10 of text and the closing null, 19 in all. The question's
    // own text came without a null, yet the answer must have one.
    const std::string want = Frame(PLATMSG_QUESTION_REPLY, I32(7) + I32(IDYES) + "yes please" + '\0', 0);
    EXPECT_EQ(conn->Read(want.size()), want);
}

TEST_F(PlatMsgTest, LocalAddressQueryIsAnsweredWithTheSocketsAddress)
{
    Deliver(Frame(PLATMSG_QUERY_ADDR, ""));
    SOCKADDR_IN local {};
    int len = sizeof local;
    ASSERT_EQ(getsockname(sock.m_hSocket, reinterpret_cast<SOCKADDR*>(&local), &len), 0);
    // Address and port go out just as the socket structure holds them, in network byte order, with
    // the port widened to 32 bits. Swapping the bytes on the way would break the comparison.
    const std::string want = Frame(PLATMSG_ADDR_REPLY, U32(local.sin_addr.s_addr) + U32(local.sin_port), 0);
    EXPECT_EQ(conn->Read(want.size()), want);
    // And it is what the server sees of us.
    SOCKADDR_IN peer {};
    // getsockname writes the length it used back into len, so len is set afresh for the next call.
    len = sizeof peer;
    ASSERT_EQ(getpeername(conn->server, reinterpret_cast<SOCKADDR*>(&peer), &len), 0);
    EXPECT_EQ(peer.sin_port, local.sin_port);
    EXPECT_EQ(peer.sin_addr.s_addr, local.sin_addr.s_addr);
}

// ---- 564, 580, 585 --------------------------------------------------------------------------------

TEST_F(PlatMsgTest, ShowMessageByIdAndInline)
{
    // A non-zero id picks a string from the resources and needs no text behind the three words. Id
    // 0 in the next frame means that the text follows inline.
    Deliver(Frame(PLATMSG_SHOW_MESSAGE, I32(29674) + I32(MB_ICONASTERISK) + I32(7)));
    Deliver(Frame(PLATMSG_SHOW_MESSAGE, I32(0) + I32(MB_OK) + I32(0) + "hello" + '\0'));
    ASSERT_EQ(boxes->boxes.size(), 2u);
    // nStringId keeps the two ways apart: the first box was asked for by id, the second by its
    // text, which leaves the id at 0.
    EXPECT_EQ(boxes->boxes[0].nStringId, 29674u);
    EXPECT_EQ(boxes->boxes[0].text, Res(29674));
    EXPECT_EQ(boxes->boxes[0].nType, static_cast<UINT>(MB_ICONASTERISK));
    EXPECT_EQ(boxes->boxes[0].nTimeout, 7);
    EXPECT_EQ(boxes->boxes[1].nStringId, 0u);
    EXPECT_EQ(boxes->boxes[1].text, "hello");
    EXPECT_TRUE(sock.IsDispatching());
}

TEST_F(PlatMsgTest, UserInfoIsKeptForTheOwnUserOnly)
{
    std::string tail;
    // The bytes run from 1 to 24, all different and none zero, so a shifted or shortened copy
    // would show.
    for (int i = 0; i < 24; ++i)
        tail += static_cast<char>(i + 1);
    Deliver(Frame(PLATMSG_USER_INFO, Padded("Bob", 20) + tail));
    // Bob is not the own user, so all 44 bytes are still zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sock.m_abUserInfo), 44), std::string(44, '\0'));
    // The own user is Ann. The name is compared without regard to case, but the record is kept as
    // received: 20 bytes of name and 24 of data, still spelled aNN.
    Deliver(Frame(PLATMSG_USER_INFO, Padded("aNN", 20) + tail));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sock.m_abUserInfo), 44), Padded("aNN", 20) + tail);
}

// What the socket asks of its windows, recorded in place of the skinned window kit.
class RecordingSocketWindows : public ISocketWindows {
public:
    // Writes into its owner's list, so the owner must outlive it. The socket keeps the popup until
    // it closes, which is why the popup test closes the socket while its recorder still exists.
    class Popup : public ITipsPopup {
    public:
        explicit Popup(RecordingSocketWindows& owner)
            : m_owner(owner)
        {
        }
        // Leaves a mark when the socket deletes the popup, so that a test can tell the moment.
        ~Popup() override { m_owner.calls.push_back("destroy"); }
        BOOL Open(int cx, int cy) override
        {
            m_owner.calls.push_back("open " + std::to_string(cx) + "x" + std::to_string(cy));
            return TRUE;
        }
        void SetTitle(LPCSTR title) override { m_owner.calls.push_back(std::string("title ") + title); }
        BOOL Navigate(LPCSTR url) override
        {
            m_owner.calls.push_back(std::string("go ") + url);
            return TRUE;
        }

    private:
        RecordingSocketWindows& m_owner;
    };
    IWaitNotice* CreateWaitNotice(BOOL, BOOL) override { return nullptr; }
    ITipsPopup* CreateTipsPopup(CWnd* parent) override
    {
        // The popup should be a child of the application's main window; a different parent leaves
        // another word in the list and fails the comparison.
        calls.push_back(parent == AfxGetMainWnd() ? "create" : "create elsewhere");
        // The caller takes ownership and deletes the popup.
        return new Popup(*this);
    }
    BOOL AddFloatText(CWnd* wnd, LPCSTR text) override
    {
        // A null window gets a different word, so an entry starting with "float " followed by the
        // text also proves that a window was passed.
        calls.push_back(std::string(wnd ? "float " : "float nowhere ") + text);
        return TRUE;
    }
    std::vector<std::string> calls;
};

// Installs a set of socket windows for one block and puts the previous one back at its end, also
// when a failed ASSERT leaves the test early. Without that, a later test would call into a
// recorder that no longer exists.
class SocketWindowsScope {
public:
    explicit SocketWindowsScope(ISocketWindows* windows)
        : m_saved(GetSocketWindows())
    {
        SetSocketWindows(windows);
    }
    ~SocketWindowsScope() { SetSocketWindows(m_saved); }
    // A copy would put the saved pointer back a second time, possibly over a newer setting, so
    // copying is ruled out.
    SocketWindowsScope(const SocketWindowsScope&) = delete;
    SocketWindowsScope& operator=(const SocketWindowsScope&) = delete;

private:
    ISocketWindows* m_saved;
};

TEST_F(PlatMsgTest, PopupPagesOnlyWhenAllowed)
{
    RecordingSocketWindows windows;
    // Declared after the recorder and thus destroyed before it: the old pointer is back before the
    // recorder goes.
    SocketWindowsScope scope(&windows);
    // The record is 128 bytes of title, 512 of link and two words for width and height, 648 bytes
    // in all.
    const std::string empty = Padded("title", 128) + Padded("", 512) + I32(400) + I32(300);
    Deliver(Frame(PLATMSG_POPUP_PAGE, empty));
    EXPECT_EQ(sock.results.back(), TRUE);
    EXPECT_EQ(sock.popups, 1);
    EXPECT_TRUE(windows.calls.empty()); // nothing for an empty link

    // A page is shown in the popup's own browser, never opened outside the program; the popup
    // is made once and kept.
    const std::string page = Padded("news", 128) + Padded("http://x.test/news", 512) + I32(420) + I32(320);
    Deliver(Frame(PLATMSG_POPUP_PAGE, page));
    // The same page again: the popup is opened, titled and navigated anew, but the list holds a
    // single "create".
    Deliver(Frame(PLATMSG_POPUP_PAGE, page));
    EXPECT_EQ(sock.popups, 3);
    EXPECT_EQ(windows.calls,
        std::vector<std::string>({ "create", "open 420x320", "title news", "go http://x.test/news", "open 420x320",
            "title news", "go http://x.test/news" }));
    EXPECT_TRUE(links.links.empty());
    EXPECT_TRUE(sock.IsDispatching());

    windows.calls.clear();
    sock.m_bPopupAllowed = FALSE;
    Deliver(Frame(PLATMSG_POPUP_PAGE, page));
    EXPECT_EQ(sock.results.back(), FALSE); // the derived socket has it
    EXPECT_EQ(sock.popups, 3);
    EXPECT_TRUE(windows.calls.empty());
    sock.Close();
    EXPECT_EQ(windows.calls, std::vector<std::string>({ "destroy" })); // destroyed with the connection
}

TEST_F(PlatMsgTest, WithoutSocketWindowsPagesAndFloatingTextsAreDropped)
{
    // The test needs the state without windows, so it also fails if an earlier test left its
    // recorder installed.
    ASSERT_EQ(GetSocketWindows(), nullptr);
    const std::string oldLog = theLog.GetFileName();
    const std::string log = m_strFolder + "/Mahjong.log";
    // The log goes to a file of the test's own, so the line searched for below can only come from
    // these two messages.
    theLog.SetFileName(log.c_str());
    CWnd floatWnd;
    sock.m_pFloatText = &floatWnd;
    const std::string page = Padded("news", 128) + Padded("http://x.test/news", 512) + I32(420) + I32(320);
    Deliver(Frame(PLATMSG_POPUP_PAGE, page));
    // With a float window set, this message would also put up a floating text. With no socket
    // windows the text is dropped, and the message still counts as handled.
    Deliver(Frame(PLATMSG_PLAYER_OFFLINE, Padded("Bob", 20)));
    theLog.SetFileName(oldLog.c_str());
    // floatWnd is local and the socket outlives it, so the pointer is cleared before the block
    // ends.
    sock.m_pFloatText = nullptr;
    EXPECT_EQ(sock.results, std::vector<BOOL>({ TRUE, TRUE }));
    EXPECT_EQ(sock.m_pTipsPopup, nullptr);
    EXPECT_TRUE(links.links.empty());
    EXPECT_TRUE(sock.IsDispatching());
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The page is not shown elsewhere instead; the log line with its address is the trace that is
    // left.
    EXPECT_NE(text.find("【CZKSocket::OnPopupPage】no popup window: the page http://x.test/news is dropped"),
        std::string::npos)
        << text;
}

TEST_F(PlatMsgTest, FloatingTextsGoToTheGivenWindowOnly)
{
    RecordingSocketWindows windows;
    SocketWindowsScope scope(&windows);
    Deliver(Frame(PLATMSG_PLAYER_OFFLINE, Padded("Bob", 20)));
    EXPECT_TRUE(windows.calls.empty()); // no window given
    CWnd floatWnd;
    sock.m_pFloatText = &floatWnd;
    Deliver(Frame(PLATMSG_PLAYER_BACK, Padded("Bob", 20)));
    sock.m_pFloatText = nullptr;
    EXPECT_EQ(windows.calls, std::vector<std::string>({ "float [Bob] 断线后回来了" }));
}

// ---- Replies and status messages ------------------------------------------------------------------

TEST_F(PlatMsgTest, LeaveReplyClosesWithReasonFive)
{
    // The text has no null at its end and still arrives whole in the box.
    Deliver(Frame(PLATMSG_LEAVE_REPLY, "later", 0));
    // FALSE although the socket has already shown its box and closed: the reply is passed on to
    // the derived socket.
    EXPECT_EQ(sock.results.back(), FALSE);
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
    EXPECT_EQ(sock.closes, std::vector<int>({ -1 }));
    EXPECT_EQ(sock.reasons, std::vector<int>({ 5 }));
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->boxes[0].text, Sub(Res(29919), { "later" }));
    EXPECT_EQ(boxes->boxes[0].nType, static_cast<UINT>(MB_ICONHAND));
    EXPECT_EQ(boxes->nCancelModes, 0); // a plain box
}

TEST_F(PlatMsgTest, TableClosedAsksTheMainWindowToClose)
{
    // A visible main window that counts the close messages it gets.
    MainWindow main(true);
    sock.m_bMayClose = FALSE;
    Deliver(Frame(PLATMSG_TABLE_CLOSED, "", 0));
    EXPECT_EQ(sock.results.back(), TRUE);
    EXPECT_TRUE(sock.m_bMayClose);
    EXPECT_TRUE(sock.m_bCloseRequested);
    EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29934 }));
    EXPECT_EQ(boxes->boxes[0].nType, static_cast<UINT>(MB_ICONASTERISK));
    EXPECT_EQ(boxes->nCancelModes, 0);
    EXPECT_EQ(main.Closes(), 1);

    // Turning boxes off drops the notice alone. The second frame still asks the main window to
    // close, so the closes go to 2 while the boxes stay at 1.
    sock.m_bMsgBoxAllowed = FALSE;
    Deliver(Frame(PLATMSG_TABLE_CLOSED, "", 0));
    EXPECT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(main.Closes(), 2);
}

TEST_F(PlatMsgTest, OwnQuitReplyClosesBeforeTheMainWindowIsAsked)
{
    MainWindow main(true);
    bool closedFirst = false;
    // Looks at the socket at the moment WM_CLOSE arrives. After Deliver both have happened, and
    // their order could no longer be told.
    main.Window().onMessage = [&](UINT m) {
        if (m == WM_CLOSE)
            closedFirst = sock.m_hSocket == INVALID_SOCKET;
    };
    // Status 1 grants the quit, and ANN matches the own name Ann because case is ignored here.
    Deliver(Frame(PLATMSG_QUIT_REPLY, Padded("ANN", 20), 1));
    EXPECT_TRUE(sock.m_bQuitConfirmed);
    EXPECT_EQ(main.Closes(), 1);
    EXPECT_TRUE(closedFirst);
    EXPECT_TRUE(boxes->boxes.empty());
}

TEST_F(PlatMsgTest, QuitRepliesRefusedAndOfOthers)
{
    // Status 0 refuses the quit: the connection stays, the flag stays clear and the user is told
    // with a box.
    Deliver(Frame(PLATMSG_QUIT_REPLY, Padded("Ann", 20), 0));
    EXPECT_FALSE(sock.m_bQuitConfirmed);
    EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29944 }));
    EXPECT_EQ(boxes->boxes[0].nType, static_cast<UINT>(MB_OK));
    EXPECT_EQ(boxes->boxes[0].nTimeout, 5);
    // A reply about somebody else is handed on with the name and touches neither the own flag nor
    // the connection.
    Deliver(Frame(PLATMSG_QUIT_REPLY, Padded("Bob", 20), 1));
    EXPECT_EQ(sock.quits, std::vector<std::string>({ "Bob" }));
    EXPECT_EQ(boxes->boxes.size(), 1u);
    EXPECT_NE(sock.m_hSocket, INVALID_SOCKET);
    EXPECT_TRUE(sock.IsDispatching());
}

TEST_F(PlatMsgTest, AutoPlayAnswersAndReports)
{
    MainWindow main(true);
    const struct {
        const char* name;
        // 0 and 2 are answers to the user's own request, 1 is a report about the player named in
        // the record.
        DWORD status;
        WORD kind;
        // Two numbers in one word. A report shows the low byte and then the high one, so 0x0203
        // gives "3", "2". An answer shows the high byte alone: 0x0305 gives "3". With detail 0 the
        // answer uses a string without a number.
        WORD detail;
        const char* user;
        UINT id; // 0: no box
        std::vector<std::string> args;
        int timeout;
        // A plain box has the information icon and does not close open menus first; the others are
        // MB_OK boxes that do.
        bool plain;
    } cases[] = {
        { "answer, kind 1", 0, 1, 0x0203, "Ann", 29940, {}, 5, false },
        { "answer, no detail", 0, 2, 0, "Ann", 29941, {}, 5, false },
        { "answer, detail", 2, 2, 0x0305, "Ann", 29942, { "3" }, 5, false },
        { "own report, kind 1", 1, 1, 0x0203, "aNn", 29943, { "3", "2" }, 0, true },
        { "own report, kind 2", 1, 2, 0x0102, "Ann", 29946, { "2", "1" }, 0, true },
        { "own report, kind 7", 1, 7, 0x0A0B, "Ann", 29947, { "11", "10" }, 5, true },
        { "another player", 1, 2, 0, "Bob", 0, {}, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->boxes.clear();
        boxes->nCancelModes = 0;
        sock.autoPlay.clear();
        Deliver(Frame(PLATMSG_AUTOPLAY, U16(c.kind) + U16(c.detail) + Padded(c.user, 20), c.status));
        // The derived socket hears of the status in all cases, also for another player, for whom
        // no box appears.
        EXPECT_EQ(sock.autoPlay, std::vector<DWORD>({ c.status }));
        EXPECT_EQ(sock.results.back(), TRUE);
        EXPECT_TRUE(sock.IsDispatching());
        if (!c.id) {
            EXPECT_TRUE(boxes->boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->boxes[0].text, Sub(Res(c.id), c.args));
        EXPECT_EQ(boxes->boxes[0].nTimeout, c.timeout);
        EXPECT_EQ(boxes->boxes[0].nType, static_cast<UINT>(c.plain ? MB_ICONASTERISK : MB_OK));
        EXPECT_EQ(boxes->nCancelModes, c.plain ? 0 : 1);
    }
}

TEST_F(PlatMsgTest, OwnAutoPlayReportShowsOnlyWhileTheMainWindowIsVisible)
{
    // The same kind of report as above, but with a hidden main window. The box is suppressed, and
    // the call to the derived socket is not.
    MainWindow main(false);
    Deliver(Frame(PLATMSG_AUTOPLAY, U16(1) + U16(0) + Padded("Ann", 20), 1));
    EXPECT_TRUE(boxes->boxes.empty());
    EXPECT_EQ(sock.autoPlay.size(), 1u);
}

TEST_F(PlatMsgTest, OptionFlagsAreTheStatusWord)
{
    // The frame has no payload: the flags travel in the header's status word and are kept whole.
    Deliver(Frame(PLATMSG_OPTION_FLAGS, "", 0x1235));
    EXPECT_EQ(sock.m_dwOptionWord, 0x1235u);
    EXPECT_EQ(sock.results.back(), TRUE);
}

namespace {

// A chat control with a window of its own that keeps every call.
std::vector<std::pair<std::string, LONG>> g_statuses;

// Its calls go to a global list because MakeChat is a plain function and has no test object to
// pass along.
class WindowedChat : public host::IControlDispatch {
public:
    explicit WindowedChat(HWND parent)
    {
        m_hWnd = CreateWindowEx(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
    }
    ~WindowedChat() override { DestroyWindow(m_hWnd); }
    BOOL Invoke(DISPID id, WORD, const std::vector<host::DispArg>& args, host::DispArg* result) override
    {
        // Keeps the user's name and status, and ignores other calls.
        if (id == kChatSetUserStatus && args.size() == 2)
            g_statuses.emplace_back(args[0].str, args[1].nValue);
        // The caller may not want a result, so the pointer is checked. Each call reports success.
        if (result)
            *result = host::DispArg::I4(0);
        return TRUE;
    }
    HWND GetControlWindow() const override { return m_hWnd; }

private:
    HWND m_hWnd;
};

std::unique_ptr<host::IControlDispatch> MakeChat(const host::ControlCreateParams& p)
{
    return std::make_unique<WindowedChat>(p.hParent);
}

} // namespace

TEST_F(PlatMsgTest, ScoreListGoesToTheChatAndTheBox)
{
    MainWindow main(true);
    // Registering returns the factory that was there before; it is put back at the end, since the
    // registration outlives the test.
    const host::ControlFactory old = host::RegisterControlClass(ZKCHATEX_CLSID, &MakeChat);
    g_statuses.clear();
    {
        // Lives in an inner block, so the control is destroyed while its parent window still
        // exists and before the old factory returns.
        CZKChatEx chat;
        ASSERT_TRUE(chat.CreateControl(main.Window().hWnd, RECT { 0, 0, 10, 10 }, 9, WS_CHILD));
        sock.m_pChat = &chat;
        // A record is 28 bytes: a name of 20, the status for the chat and the score for the box.
        const std::string records = Padded("Ann", 20) + I32(3) + I32(10) + Padded("Bob", 20) + I32(4) + I32(-5);
        // Behind the two whole records, 56 bytes, come 7 more. They do not make a third record and
        // are ignored.
        Deliver(Frame(PLATMSG_SCORE_LIST, records + "partial", 1));
        EXPECT_EQ(g_statuses, (std::vector<std::pair<std::string, LONG>> { { "Ann", 3 }, { "Bob", 4 } }));
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->boxes[0].text, Res(29945) + "[Ann] : 10\n[Bob] : -5\n");
        EXPECT_EQ(boxes->boxes[0].nType, static_cast<UINT>(MB_ICONASTERISK));
        EXPECT_EQ(boxes->boxes[0].nTimeout, 30);

        Deliver(Frame(PLATMSG_SCORE_LIST, records, 0)); // not the final list: no box
        EXPECT_EQ(boxes->boxes.size(), 1u);
        // The chat is updated by interim lists too: two entries from each of the two frames.
        EXPECT_EQ(g_statuses.size(), 4u);
        // The socket outlives the control, so it must not keep the pointer.
        sock.m_pChat = nullptr;
    }
    host::RegisterControlClass(ZKCHATEX_CLSID, old);
}

// ---- 0xFFFFFFFF kick-out ------------------------------------------------------------------------

TEST_F(PlatMsgTest, KickOutKinds)
{
    const struct {
        // Compared as a whole number and not as a set of bits: 3 is not "1 and 2" but an unknown
        // kind, which gives reason 0 and string 29922, just as 5 and 16 do.
        DWORD status;
        const char* text;
        int reason;
        UINT id; // shown as it stands
        UINT format; // formatted with the text
    } cases[] = {
        { 1, "cheating", 1, 0, 29920 },
        { 2, "", 2, 29917, 0 },
        { 4, "Ann", 3, 29918, 0 },
        { 4, "ann", 3, 0, 29935 }, // the own name compares exactly
        { 4, "Bob", 3, 0, 29935 },
        { 8, "idle", 4, 0, 29921 },
        { 3, "x", 0, 29922, 0 },
        { 5, "x", 0, 29922, 0 },
        { 16, "x", 0, 29922, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.text);
        // Each kick-out closes the socket, so from the second case on a new connection is needed
        // first.
        if (sock.m_hSocket == INVALID_SOCKET)
            Connect();
        boxes->boxes.clear();
        boxes->nCancelModes = 0;
        sock.closes.clear();
        sock.reasons.clear();
        Deliver(Frame(PLATMSG_KICKED, std::string(c.text) + '\0', c.status));
        EXPECT_EQ(sock.results.back(), FALSE); // the derived socket still has it
        EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
        EXPECT_EQ(sock.closes, std::vector<int>({ -1 }));
        EXPECT_EQ(sock.reasons, std::vector<int>({ c.reason }));
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->boxes[0].nType, static_cast<UINT>(MB_ICONHAND));
        EXPECT_EQ(boxes->boxes[0].nTimeout, 0);
        EXPECT_EQ(boxes->nCancelModes, 0);
        if (c.id)
            EXPECT_EQ(boxes->boxes[0].text, Res(c.id));
        else
            EXPECT_EQ(boxes->boxes[0].text, Sub(Res(c.format), { c.text }));
    }
}

TEST_F(PlatMsgTest, KickOutWithoutBoxesStillCloses)
{
    // Boxes off must silence the message and nothing more: the socket still closes, with the
    // reason that belongs to status 2.
    sock.m_bMsgBoxAllowed = FALSE;
    Deliver(Frame(PLATMSG_KICKED, "", 2));
    EXPECT_TRUE(boxes->boxes.empty());
    EXPECT_EQ(sock.reasons, std::vector<int>({ 2 }));
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
}

// ---- Cut and unterminated records -----------------------------------------------------------------

TEST_F(PlatMsgTest, TruncatedAndUnterminatedRecords)
{
    // The main window is visible, so where no box appears it is the record that prevented it and
    // not a hidden window.
    MainWindow main(true);
    // Fills the name field completely, leaving no room for a null. The last byte is given up for
    // the terminator, so 19 letters remain.
    const std::string twenty(20, 'B');
    const std::string cut(19, 'B'); // a name that filled its width, cut inside it
    // Where a payload is given by a number, it is one byte short of its record: 27 of 28 for the
    // notice, 15 of 16 for the question, 647 of 648 for the popup. Such a record must be dropped
    // whole. Texts without a null, by contrast, run to the end of the frame and are shown.
    const struct {
        const char* name;
        std::string frame;
        std::string box; // the one box expected, or empty for none
        bool closes;
    } cases[] = {
        { "notice cut in its words", Frame(PLATMSG_NOTICE, std::string(27, '\0')), "", false },
        { "notice text to the end", Frame(PLATMSG_NOTICE, NoticePayload(0, 0, 1, -1, 0, 0, 2, "abc")), "abc", false },
        { "offline name cut", Frame(PLATMSG_PLAYER_OFFLINE, "Bob"), "", false },
        { "offline name unterminated", Frame(PLATMSG_PLAYER_OFFLINE, twenty), Sub(Res(29929), { cut }), false },
        { "back name cut", Frame(PLATMSG_PLAYER_BACK, std::string(19, 'x')), "", false },
        { "quit allowed cut", Frame(PLATMSG_QUIT_ALLOWED, "\0\0\0"), "", false },
        { "question cut", Frame(PLATMSG_QUESTION, std::string(15, '\0')), "", false },
        { "question text to the end", Frame(PLATMSG_QUESTION, I32(1) + I32(0) + I32(0) + I32(0) + "why"), "why",
            false },
        { "show message cut", Frame(PLATMSG_SHOW_MESSAGE, std::string(11, '\0')), "", false },
        { "show message text to the end", Frame(PLATMSG_SHOW_MESSAGE, I32(0) + I32(0) + I32(0) + "hi"), "hi", false },
        { "user info cut", Frame(PLATMSG_USER_INFO, Padded("Ann", 43)), "", false },
        { "popup cut", Frame(PLATMSG_POPUP_PAGE, std::string(647, 'x')), "", false },
        { "quit reply cut", Frame(PLATMSG_QUIT_REPLY, "Ann", 1), "", false },
        { "auto-play cut", Frame(PLATMSG_AUTOPLAY, std::string(23, '\0'), 0), "", false },
        { "auto-play name unterminated", Frame(PLATMSG_AUTOPLAY, U16(0) + U16(0) + twenty, 1), "", false },
        { "score list partial record", Frame(PLATMSG_SCORE_LIST, std::string(27, 'x'), 0), "", false },
        { "score list name unterminated", Frame(PLATMSG_SCORE_LIST, twenty + I32(1) + I32(2), 1),
            Res(29945) + "[" + cut + "] : 2\n", false },
        { "leave reply unterminated", Frame(PLATMSG_LEAVE_REPLY, "so long", 0), Sub(Res(29919), { "so long" }), true },
        { "kick-out without text", Frame(PLATMSG_KICKED, "", 1), Sub(Res(29920), { "" }), true },
        { "kick-out text unterminated", Frame(PLATMSG_KICKED, "Bob", 4), Sub(Res(29935), { "Bob" }), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (sock.m_hSocket == INVALID_SOCKET)
            Connect();
        boxes->boxes.clear();
        // Handed over directly instead of through the connection. The block ends with the frame,
        // so reading on past a cut record would leave the block, where a memory checker can notice
        // it.
        Handle(c.frame);
        if (!c.box.empty()) {
            ASSERT_EQ(boxes->boxes.size(), 1u);
            EXPECT_EQ(boxes->boxes[0].text, c.box);
        } else {
            EXPECT_TRUE(boxes->boxes.empty());
        }
        EXPECT_EQ(sock.m_hSocket == INVALID_SOCKET, c.closes);
        // Dispatching has to be on after the cases that close as well, or the next connection
        // would hold its frames.
        EXPECT_TRUE(sock.IsDispatching());
    }
}
