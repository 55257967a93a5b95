// Boxes of texts a hostile server sends, through the socket and the installed skin boxes: one
// wide line over a thousand empty ones, and a score list of 40,000 records. Each box stays
// inside the work area, the process stays small and nothing crashes.
#include "platform/platmsg_fixture.h"
#include "skin/DlgMsgBox.h"
#include "skin_res_fixture.h"

#include "host/user/sysinfo.h"
#include "platform/SkinPaths.h"
#include "tools/testserver/ScriptedServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <unistd.h>

using namespace testing_platmsg;
using tavktest::ScriptedServer;

namespace {

// The first two numbers in statm are the total and the resident size, both in pages. With pages of
// 4096 bytes, 10,000 resident pages give 40,960,000 bytes. If the read fails the result is 0.
long long ResidentBytes()
{
    std::ifstream in("/proc/self/statm");
    long long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Every 20 ms inside whatever loop runs: each new visible top-level window is a box, noted
// and closed with its first button.
class BoxWatch {
public:
    // The order matters. The windows that exist now, this one included, are marked as known before
    // the timer starts, so the first tick cannot take an old window for a box.
    BoxWatch()
    {
        WNDCLASS wc {};
        wc.lpfnWndProc = &Proc;
        wc.lpszClassName = "BoxWatch";
        RegisterClass(&wc);
        m_hWnd = CreateWindowEx(0, "BoxWatch", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        // The window keeps a bare pointer to this object. Until it is set, Proc reads null and
        // skips the search.
        SetWindowLong(m_hWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
        EnumWindows(&Known, reinterpret_cast<LPARAM>(this));
        SetTimer(m_hWnd, 1, 20, nullptr);
    }
    ~BoxWatch()
    {
        // Timer and window go before the members do, because a later tick would still use them.
        KillTimer(m_hWnd, 1);
        DestroyWindow(m_hWnd);
    }
    // A copy would share the window handle and destroy it a second time.
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;

    std::vector<RECT> boxes;
    long long maxResident = 0;
    std::string shot; // a picture of the first box, under this name

private:
    static BOOL CALLBACK Known(HWND h, LPARAM self)
    {
        reinterpret_cast<BoxWatch*>(self)->m_known.insert(h);
        return TRUE;
    }
    static BOOL CALLBACK Look(HWND h, LPARAM self)
    {
        auto* me = reinterpret_cast<BoxWatch*>(self);
        // A hidden window is not marked as known, so it counts as a box on the first tick that
        // finds it visible. Marking it then keeps later ticks from noting it again while it
        // closes.
        if (IsWindowVisible(h) && !me->m_known.count(h)) {
            me->m_known.insert(h);
            RECT rc;
            GetWindowRect(h, &rc);
            me->boxes.push_back(rc);
            me->maxResident = std::max(me->maxResident, ResidentBytes());
            if (!me->shot.empty()) {
                // The box is painted at once; otherwise the picture could be taken before its
                // first paint.
                RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                skin_test::SaveShot(me->shot);
                me->shot.clear();
            }
            // The click is posted, not sent, so the box closes from its own message loop after
            // this enumeration has returned.
            PostMessage(h, WM_COMMAND, MAKEWPARAM(IDC_MSGBOX_BTN1, BN_CLICKED), 0);
        }
        return TRUE;
    }
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        if (m == WM_TIMER)
            if (auto* me = reinterpret_cast<BoxWatch*>(GetWindowLong(h, GWL_USERDATA)))
                EnumWindows(&Look, reinterpret_cast<LPARAM>(me));
        return DefWindowProc(h, m, w, l);
    }
    HWND m_hWnd = nullptr;
    std::set<HWND> m_known;
};

class ServerTextBoxTest : public PlatformMessageTest {
protected:
    void SetUp() override
    {
        PlatformMessageTest::SetUp();
        boxes.reset(); // the real boxes, not the recorder
        // The paths are global and SetSkinPaths changes them, so the copy has to be taken first.
        m_paths = g_skinPaths;
        ASSERT_TRUE(SetSkinPaths("TAVK", FALSE));
        InstallSkinMessageBoxes();
    }
    void TearDown() override
    {
        SetMessageBoxHooks(nullptr);
        g_skinPaths = m_paths;
        PlatformMessageTest::TearDown();
    }
    SkinPaths m_paths;
};

TEST_F(ServerTextBoxTest, HugeTextsKeepTheBoxInsideTheWorkArea)
{
    MainWindow main(true);
    // One line of 1600 letters tests the width and 1000 line breaks test the height, both in the
    // same text.
    const std::string wide = std::string(1600, 'W') + std::string(1000, '\n');
    std::string scores;
    for (int i = 0; i < 40000; ++i)
        scores += Padded("player" + std::to_string(i), 20) + I32(i) + I32(i * 7);
    struct Case {
        const char* name;
        DWORD id;
        std::string payload;
        DWORD status;
    };
    // Three payloads end in a real zero byte, which the string counts in its size; the notice and
    // the question simply stop at the end of the payload.
    const Case cases[] = {
        { "show message", PLATMSG_SHOW_MESSAGE, I32(0) + I32(MB_OK) + I32(0) + wide + '\0', 0 },
        { "notice", PLATMSG_NOTICE, I32(0) + I32(MB_OK) + I32(IDOK) + I32(-1) + I32(0) + I32(0) + I32(0) + wide, 0 },
        { "question", PLATMSG_QUESTION, I32(3) + I32(MB_YESNO) + I32(0) + I32(1) + wide, 0 },
        { "kick-out", PLATMSG_KICKED, wide + '\0', 1 },
        { "leave reply", PLATMSG_LEAVE_REPLY, wide + '\0', 0 },
        { "score list", PLATMSG_SCORE_LIST, scores, 1 },
    };
    RECT work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    for (BOOL skinned : { TRUE, FALSE }) {
        g_skinPaths.bSkinnedDialogs = skinned;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (skinned ? ", skinned" : ", plain"));
            ScriptedServer server;
            // The script stops at the sync point after the frame, so the connection stays up while
            // the box is looked at. Closing the question box may send an answer, which the script
            // is told to ignore.
            server.Ignore({ PLATMSG_QUESTION_REPLY }).SendFrame(c.id, c.payload, c.status).Sync("done");
            server.Start();
            // The watch must exist before the connection is made; a box already open when it
            // starts would count as known.
            BoxWatch watch;
            if (c.id == PLATMSG_SHOW_MESSAGE)
                watch.shot = skinned ? "server_text_box_skinned.png" : "server_text_box_plain.png";
            ASSERT_TRUE(sock.Connect("127.0.0.1", server.Port(), FALSE));
            ASSERT_TRUE(testing_zk::PumpUntil([&] { return !watch.boxes.empty(); }, 20000));
            // Five more ticks of 20 ms give a second box time to show up and the first one time to
            // close.
            testing_zk::PumpFor(100);
            for (const RECT& rc : watch.boxes) {
                EXPECT_GE(rc.left, work.left);
                EXPECT_GE(rc.top, work.top);
                EXPECT_LE(rc.right, work.right);
                EXPECT_LE(rc.bottom, work.bottom);
                // A box shrunk to nothing would pass the four checks above, so a least width is
                // asked for too.
                EXPECT_GT(rc.right - rc.left, 100);
            }
#if !defined(__SANITIZE_ADDRESS__)
            // The limit is 150 * 1,048,576 = 157,286,400 bytes. The address sanitizer needs much
            // memory of its own, so the check is left out there.
            EXPECT_LT(watch.maxResident, 150ll << 20);
#endif
            server.Release("done");
            sock.Close();
            server.Finish(2000);
        }
    }
}

} // namespace
