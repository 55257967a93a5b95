// Dialogs from the built resource library, the dialog manager's keys, modal loops, the standard
// controls and the clipboard.
#include "host/sys/module.h"
#include "host/user/caret.h"
#include "host/user/clipboard.h"
#include "host/user/controls.h"
#include "host/user/dialog.h"
#include "tests/host/dialog_template.h"
#include "tests/host/user_fixture.h"

#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string BinFolder()
{
    // readlink writes no terminator, so the string is built from the returned length. A failed
    // call gives an empty string, for which rfind returns npos and substr returns an empty folder.
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/'));
}

HMODULE ResLibrary()
{
    // The static loads the library on the first call and gives the same handle to every later
    // test. A failed load is remembered too, so SetUp's assertion then stops each test of the
    // fixture.
    static HMODULE s_lib = LoadLibrary((BinFolder() + "/TAVK_Res.dll").c_str());
    return s_lib;
}

// A dialog procedure gets no pointer to the fixture, so the clicks are kept in a static. They
// outlive a test, which is why SetUp clears them.
std::vector<WPARAM>& Commands()
{
    static std::vector<WPARAM> s_v;
    return s_v;
}

INT_PTR CALLBACK RecordingProc(HWND, UINT msg, WPARAM wp, LPARAM)
{
    // BN_CLICKED is zero, so this also lets through the IDOK and IDCANCEL that the dialog manager
    // sends with a zero high word. Notifications with another code, such as the edit's EN_CHANGE,
    // are left out.
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        Commands().push_back(LOWORD(wp));
        return TRUE;
    }
    // TRUE for WM_INITDIALOG leaves the first focus to the dialog manager, which the focus test
    // relies on. FALSE for other messages asks for the default handling.
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

RECT ChildRect(HWND dlg, int id)
{
    RECT rc {};
    HWND h = GetDlgItem(dlg, id);
    GetWindowRect(h, &rc);
    // GetWindowRect answers in screen coordinates. A null source window stands for the screen, and
    // the RECT is passed as its two corner points, hence the count of 2.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

class DialogTest : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        ASSERT_NE(ResLibrary(), nullptr);
        Commands().clear();
    }
    // Each dialog opened here goes into m_windows, so TearDown destroys it even when an assertion
    // ends the test early. A null result is returned for the caller to check.
    HWND Open(int id, HWND parent = nullptr)
    {
        HWND h = CreateDialogParam(ResLibrary(), MAKEINTRESOURCE(id), parent, RecordingProc, 0);
        if (h)
            m_windows.push_back(h);
        return h;
    }
    // Injects a press and its release. The tests call Pump afterwards, and several keys may be
    // injected before one Pump.
    void Key(UINT vk)
    {
        host::display::InjectKey(vk, true);
        host::display::InjectKey(vk, false);
    }
    // The pump a modeless dialog's owner runs: the dialog manager first.
    void Pump(HWND dlg)
    {
        MSG m;
        // The null window takes messages for the dialog, its controls and other windows of this
        // thread. IsDialogMessage translates and dispatches what it accepts, so only the refused
        // messages go on to DispatchMessage; otherwise a key would be handled twice.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessage(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
        // Work still pending is finished here. It comes after the loop because keys taken by this
        // call first would not pass through the loop's IsDialogMessage.
        host::display::PumpUntilIdle();
    }
};

TEST_F(DialogTest, TemplatesOfTheLibraryParse)
{
    DWORD size = 0;
    const BYTE* p = host::user::FindDialogTemplate(ResLibrary(), MAKEINTRESOURCE(29810), &size);
    ASSERT_NE(p, nullptr);
    host::user::DialogTemplate t;
    ASSERT_TRUE(host::user::ParseDialogTemplate(p, size, &t));
    EXPECT_EQ(t.strFace, "宋体");
    EXPECT_EQ(t.wPointSize, 9);
    EXPECT_EQ(t.cx, 186);
    ASSERT_EQ(t.vItems.size(), 8u);
    EXPECT_EQ(t.vItems[0].strClass, "Static");
    // The style also carries window bits such as visibility, so the mask leaves just the static's
    // type for the comparison.
    EXPECT_EQ(t.vItems[0].dwStyle & SS_TYPEMASK, static_cast<DWORD>(SS_ICON));
    EXPECT_EQ(t.vItems[2].strClass, "Edit");
    EXPECT_EQ(t.vItems[4].strClass, "Button");
    EXPECT_EQ(t.vItems[4].strTitle, "确定");
    for (int id : { 29733, 29800, 29734, 29891, 29663 }) {
        p = host::user::FindDialogTemplate(ResLibrary(), MAKEINTRESOURCE(id), &size);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_TRUE(host::user::ParseDialogTemplate(p, size, &t)) << id;
    }
    // A template cut anywhere fails cleanly.
    p = host::user::FindDialogTemplate(ResLibrary(), MAKEINTRESOURCE(29810), &size);
    std::vector<BYTE> copy(p, p + size);
    // The cuts run from no data at all, through three bytes, which is less than one DWORD, to a
    // template that lacks only its last two bytes.
    for (size_t cut : { size_t(0), size_t(3), size_t(30), size_t(size / 2), size_t(size - 2) })
        EXPECT_FALSE(host::user::ParseDialogTemplate(copy.data(), cut, &t)) << cut;
}

TEST_F(DialogTest, ControlsSitAtTheirPixelPositionsForTheFont)
{
    HWND dlg = Open(29810);
    ASSERT_NE(dlg, nullptr);
    // 9-point 宋体: six and twelve pixels per four and eight units, so 1.5 pixels a unit.
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(6, 12));
    RECT client;
    GetClientRect(dlg, &client);
    // The template's width of 186 units gives 186 * 6 / 4 = 279 pixels. The height of 111 pixels
    // corresponds to 74 units, as 74 * 12 / 8 = 111.
    EXPECT_EQ(client.right, 279);
    EXPECT_EQ(client.bottom, 111);
    struct Case {
        int id;
        RECT rc;
    };
    // The rectangles are in the dialog's client pixels, with right and bottom exclusive. Halves
    // round up: in the first row 6 units give 9 pixels and 21 units give 31.5, so the right edge
    // is 9 + 32 = 41.
    const Case cases[] = {
        { 29812, { 9, 9, 41, 41 } }, // 6, 6, 21 x 21 units
        { 29811, { 54, 9, 270, 39 } },
        { 29852, { 54, 45, 270, 63 } },
        { 29714, { 24, 78, 99, 99 } },
        { 29716, { 192, 78, 267, 99 } },
    };
    for (const Case& c : cases) {
        RECT rc = ChildRect(dlg, c.id);
        EXPECT_EQ(rc.left, c.rc.left) << c.id;
        EXPECT_EQ(rc.top, c.rc.top) << c.id;
        EXPECT_EQ(rc.right, c.rc.right) << c.id;
        EXPECT_EQ(rc.bottom, c.rc.bottom) << c.id;
    }
    // Horizontal values scale by 6 / 4 and vertical ones by 12 / 8, so left 4 becomes 6 and bottom
    // 16 becomes 24.
    RECT r { 4, 8, 8, 16 };
    ASSERT_TRUE(MapDialogRect(dlg, &r));
    EXPECT_EQ(r.left, 6);
    EXPECT_EQ(r.bottom, 24);
    char text[32];
    GetDlgItemText(dlg, 29714, text, sizeof text);
    EXPECT_STREQ(text, "确定");
}

TEST_F(DialogTest, FocusStartsAtTheFirstTabStopAndTabWalksTheTemplateOrder)
{
    HWND dlg = Open(29810);
    ASSERT_NE(dlg, nullptr);
    // The template hides these until a box uses them.
    for (int id : { 29853, 29715, 29716 })
        ShowWindow(GetDlgItem(dlg, id), SW_SHOW);
    ShowWindow(dlg, SW_SHOW);
    Pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 29852));
    // The focus is on 29852 before the first Tab, so the list starts with its successor. Ending on
    // 29852 again shows that the walk wraps after the last tab stop.
    const int order[] = { 29853, 29714, 29715, 29716, 29852 };
    for (int id : order) {
        Key(VK_TAB);
        Pump(dlg);
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, id)) << id;
    }
    // Shift is already released when Pump runs. The backward step therefore depends on the key
    // state following the messages as they are read, not the keyboard at that moment. From the
    // first tab stop it wraps to the last, 29716.
    host::display::InjectKey(VK_SHIFT, true);
    Key(VK_TAB);
    host::display::InjectKey(VK_SHIFT, false);
    Pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 29716));
    // A disabled or hidden control is passed over.
    EnableWindow(GetDlgItem(dlg, 29852), FALSE);
    ShowWindow(GetDlgItem(dlg, 29853), SW_HIDE);
    // From 29716 the walk would reach 29852 and then 29853. One is disabled and the other hidden,
    // so a single Tab lands on 29714.
    Key(VK_TAB);
    Pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 29714));
    // WM_NEXTDLGCTL moves on, or to the control given.
    SendMessage(dlg, WM_NEXTDLGCTL, 0, 0);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 29715));
    SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 29716)), TRUE);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 29716));
}

TEST_F(DialogTest, EnterAndEscapeSendTheCommandsTheDialogManagerChooses)
{
    HWND dlg = Open(29810);
    ASSERT_NE(dlg, nullptr);
    ShowWindow(dlg, SW_SHOW);
    Pump(dlg);
    // In the edit with no default button: IDOK.
    Key(VK_RETURN);
    Pump(dlg);
    // Esc: IDCANCEL.
    Key(VK_ESCAPE);
    Pump(dlg);
    // DM_SETDEFID names the default.
    SendMessage(dlg, DM_SETDEFID, 29716, 0);
    // The answer holds the default's id in the low word and DC_HASDEFID in the high word. Without
    // that flag a caller could not tell a real default from none.
    EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), MAKELONG(29716, DC_HASDEFID));
    Key(VK_RETURN);
    Pump(dlg);
    // A focused push button is the one Enter presses.
    SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 29715)), TRUE);
    Key(VK_RETURN);
    Pump(dlg);
    // A disabled default is not pressed.
    SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 29852)), TRUE);
    EnableWindow(GetDlgItem(dlg, 29716), FALSE);
    Key(VK_RETURN);
    Pump(dlg);
    // Five key presses give four commands, since the last Enter meets the disabled 29716. The test
    // never shows 29715 and 29716, which the template hides, so being hidden does not stop Enter
    // from choosing them here.
    EXPECT_EQ(Commands(), (std::vector<WPARAM> { IDOK, IDCANCEL, 29716, 29715 }));
}

TEST_F(DialogTest, ModalDialogReturnsTheEndResultWhileTheOwnersTimerKeepsFiring)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300);
    // Lambdas without captures convert to the plain function pointers that SetTimer and
    // DialogBoxParam take, so what they share has to be static. It is reset by hand because
    // statics keep their values if the test runs again.
    static int s_ticks;
    static HWND s_dlg;
    s_ticks = 0;
    s_dlg = nullptr;
    SetTimer(owner, 7, 100, [](HWND, UINT, UINT_PTR, DWORD) {
        ++s_ticks;
        if (s_ticks == 3 && s_dlg)
            EndDialog(s_dlg, 42);
    });
    // The script that runs inside the modal loop: check the owner, then let time pass.
    static HWND s_owner;
    s_owner = owner;
    static bool s_ownerDisabled;
    s_ownerDisabled = false;
    auto proc = [](HWND h, UINT msg, WPARAM, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            s_dlg = h;
            // The script is posted, not run here, because WM_INITDIALOG arrives while the dialog
            // is still being created. The posted message is handled by the modal loop, when the
            // owner's state is worth checking.
            PostMessage(h, WM_APP, 0, 0);
            return TRUE;
        }
        if (msg == WM_APP) {
            s_ownerDisabled = !IsWindowEnabled(s_owner);
            // The clock moves on 1000 ms, which is ten periods of the 100 ms timer. The third tick
            // calls EndDialog, but the modal loop can end only after this handler returns, so the
            // other seven still fire and the count reaches 10.
            host::display::AdvanceClock(1000);
            return TRUE;
        }
        return FALSE;
    };
    INT_PTR r = DialogBoxParam(ResLibrary(), MAKEINTRESOURCE(29800), owner, proc, 0);
    EXPECT_EQ(r, 42);
    EXPECT_TRUE(s_ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindow(s_dlg));
    EXPECT_EQ(s_ticks, 10);
    KillTimer(owner, 7);
    // The library has no dialog 4242, so no loop starts and the call returns -1. This keeps a
    // failed creation apart from a result given to EndDialog, such as the 42 above.
    EXPECT_EQ(DialogBoxParam(ResLibrary(), MAKEINTRESOURCE(4242), owner, proc, 0), -1);
}

// A modal dialog that ends gives the activation back to its owner: the program never goes
// inactive on the way, so a window that marks itself inactive (a title picture) is not left so.
TEST_F(DialogTest, AnEndedModalDialogLeavesTheProgramActiveWithItsOwner)
{
    static std::vector<WPARAM> s_app;
    s_app.clear();
    WNDCLASS wc {};
    wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_ACTIVATEAPP)
            s_app.push_back(wp);
        return DefWindowProc(h, msg, wp, lp);
    };
    wc.lpszClassName = "ActivationOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindowEx(
        0, "ActivationOwner", "", WS_POPUP | WS_VISIBLE, 10, 10, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    m_windows.push_back(owner);
    SetActiveWindow(owner);
    host::display::PumpUntilIdle();
    ASSERT_EQ(owner, GetActiveWindow());
    // Making and activating the owner can log messages of its own. Clearing the log here leaves
    // only those sent while the dialog opens, runs and closes.
    s_app.clear();
    auto proc = [](HWND h, UINT msg, WPARAM, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            PostMessage(h, WM_APP, 0, 0);
            return TRUE;
        }
        if (msg == WM_APP) {
            // Ending the dialog from a posted message makes sure that the modal loop is running
            // and has to give the activation back by itself.
            EndDialog(h, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(IDCANCEL, DialogBoxParam(ResLibrary(), MAKEINTRESOURCE(29800), owner, proc, 0));
    host::display::PumpUntilIdle();
    EXPECT_EQ(owner, GetActiveWindow());
    EXPECT_TRUE(IsWindowEnabled(owner));
    // An empty log passes as well, since the program may stay active without being told so. One
    // WM_ACTIVATEAPP with a zero wParam fails the test.
    for (WPARAM active : s_app)
        EXPECT_TRUE(active) << "the program went inactive while the dialog closed";
}

// A class-library dialog: data exchange, OnOK and nested modal loops.
class CNameDlg : public CDialog {
public:
    CNameDlg()
        : CDialog(29810)
    {
    }
    CString m_strName;
    CEdit m_edit;
    int m_nInits = 0;
    // The same function serves both directions: the base OnInitDialog uses it to fill the edit
    // from m_strName, and OnOK uses it to read the edit back. DDX_Control attaches m_edit to the
    // control, and DDX_Text moves the text.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, 29852, m_edit);
        DDX_Text(pDX, 29852, m_strName);
    }
    BOOL OnInitDialog() override
    {
        ++m_nInits;
        // The base call loads the name into the edit, so it has to run before the script's typing
        // replaces that text. The posted WM_APP waits until the modal loop reads it.
        CDialog::OnInitDialog();
        PostMessage(WM_APP);
        return TRUE;
    }
    LRESULT OnScript(WPARAM, LPARAM)
    {
        // Typing reaches the edit through the modal loop; a nested box runs and ends first.
        host::display::InjectText(reinterpret_cast<const char*>(u8"张三"));
        // The typed text has to reach the outer edit before the inner dialog opens and takes the
        // focus.
        host::display::PumpUntilIdle();
        CNameDlg* inner = new CNameDlg;
        // This must be set before DoModal, because OnWndMsg reads it when the inner dialog's own
        // WM_APP arrives. Left false, the inner dialog would run OnScript too and open another one
        // without end.
        inner->m_bInner = true;
        m_nInner = static_cast<int>(inner->DoModal());
        delete inner;
        // By now the inner loop has ended and its result is stored. Enter is left for the outer
        // modal loop, which turns it into IDOK, so OnOK saves the text and closes the dialog.
        host::display::InjectKey(VK_RETURN, true);
        host::display::InjectKey(VK_RETURN, false);
        return 0;
    }
    LRESULT OnInnerScript(WPARAM, LPARAM)
    {
        EndDialog(IDCANCEL);
        return 0;
    }
    bool m_bInner = false;
    int m_nInner = 0;
    BOOL OnWndMsg(UINT m, WPARAM w, LPARAM l, LRESULT* r) override
    {
        // WM_APP is taken before the base class sees it. Returning TRUE says that the message was
        // handled, so the result must be stored through r first.
        if (m == WM_APP) {
            *r = m_bInner ? OnInnerScript(w, l) : OnScript(w, l);
            return TRUE;
        }
        return CDialog::OnWndMsg(m, w, l, r);
    }
};

TEST_F(DialogTest, ClassLibraryDialogExchangesDataAndNests)
{
    HINSTANCE saved = AfxGetResourceHandle();
    // The dialogs are built from an id alone, so their template is looked up through the current
    // resource handle. It has to stay set for the whole outer DoModal, since the inner dialog
    // opens inside it, and the saved handle is put back before the checks.
    AfxSetResourceHandle(ResLibrary());
    CNameDlg dlg;
    dlg.m_strName = "李";
    INT_PTR r = dlg.DoModal();
    AfxSetResourceHandle(saved);
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(dlg.m_nInits, 1);
    EXPECT_EQ(dlg.m_nInner, IDCANCEL);
    // The edit had its text selected at the start, so typing replaced it.
    EXPECT_EQ(std::string(dlg.m_strName), "张三");
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(DialogTest, EditTypesGbkSelectsAndNotifies)
{
    HWND dlg = Open(29810);
    ASSERT_NE(dlg, nullptr);
    ShowWindow(dlg, SW_SHOW);
    Pump(dlg);
    HWND edit = GetDlgItem(dlg, 29852);
    ASSERT_EQ(GetFocus(), edit);
    // Injected text is UTF-8, whereas the edit holds GBK, where 中 takes two bytes. The text is
    // then four bytes long: a at 0, 中 at 1 and 2, b at 3.
    host::display::InjectText(reinterpret_cast<const char*>(u8"a中b"));
    Pump(dlg);
    char text[32];
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "a中b");
    // Left from the end steps over b, then over the whole of 中.
    Key(VK_LEFT);
    Key(VK_LEFT);
    Pump(dlg);
    DWORD s = 0, e = 0;
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    // Offsets count bytes. The caret goes from 4 to 3 over b and then from 3 to 1 over both bytes
    // of 中. Start and end are equal because nothing is selected.
    EXPECT_EQ(s, 1u);
    EXPECT_EQ(e, 1u);
    // Shift+Right selects the two bytes of 中; copy and paste them at the end.
    host::display::InjectKey(VK_SHIFT, true);
    Key(VK_RIGHT);
    host::display::InjectKey(VK_SHIFT, false);
    host::display::InjectKey(VK_CONTROL, true);
    Key('C');
    host::display::InjectKey(VK_CONTROL, false);
    Pump(dlg);
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(e - s, 2u);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The clipboard keeps ownership of this handle, so the test locks it to read and unlocks it
    // again, but must not free it.
    HANDLE h = GetClipboardData(CF_TEXT);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "中");
    GlobalUnlock(h);
    CloseClipboard();
    // End drops the selection, so the paste adds to the text instead of replacing 中, giving a中b中.
    // One Backspace then removes both bytes of the last character, which brings back a中b.
    Key(VK_END);
    host::display::InjectKey(VK_CONTROL, true);
    Key('V');
    host::display::InjectKey(VK_CONTROL, false);
    Key(VK_BACK);
    Pump(dlg);
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "a中b");
    // A selection that would split a character snaps to its start; the limit refuses more.
    SendMessage(edit, EM_SETSEL, 2, 3);
    // Offset 2 lies between the two bytes of 中, so the start moves back to 1. Offset 3 is already
    // a character boundary and stays.
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(s, 1u);
    EXPECT_EQ(e, 3u);
    // The text is exactly four bytes long, so a limit of 4 leaves no room. The caret is put at the
    // end without a selection, because replacing selected text would free some bytes.
    SendMessage(edit, EM_LIMITTEXT, 4, 0);
    SendMessage(edit, EM_SETSEL, 4, 4);
    host::display::InjectText("xy");
    Pump(dlg);
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "a中b");
    // The caret follows the focus.
    HWND owner = nullptr;
    EXPECT_TRUE(host::GetCaretState(&owner, nullptr, nullptr));
    EXPECT_EQ(owner, edit);
}

TEST_F(DialogTest, EditChangeReachesTheParent)
{
    static std::vector<UINT> s_codes;
    s_codes.clear();
    auto proc = [](HWND, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
        if (msg == WM_COMMAND && LOWORD(wp) == 29852)
            s_codes.push_back(HIWORD(wp));
        return msg == WM_INITDIALOG;
    };
    HWND dlg = CreateDialogParam(ResLibrary(), MAKEINTRESOURCE(29810), nullptr, proc, 0);
    ASSERT_NE(dlg, nullptr);
    m_windows.push_back(dlg);
    ShowWindow(dlg, SW_SHOW);
    Pump(dlg);
    // Opening the dialog and giving the edit the focus can send codes of their own, so they are
    // dropped. The two EN_CHANGE counted below come from the one typed character and from
    // SetDlgItemText.
    s_codes.clear();
    host::display::InjectText("7");
    Pump(dlg);
    SetDlgItemText(dlg, 29852, "");
    EXPECT_EQ(std::count(s_codes.begin(), s_codes.end(), static_cast<UINT>(EN_CHANGE)), 2);
}

TEST_F(DialogTest, StaticTextIconAndMouseLookThrough)
{
    HWND parent = Make(WS_POPUP | WS_VISIBLE, 100, 100, 200, 100);
    CStatic text, icon;
    RECT rc { 10, 10, 110, 30 };
    ASSERT_TRUE(text.Create("中文", WS_VISIBLE | SS_CENTER, rc, CWnd::FromHandle(parent), 5));
    RECT rc2 { 120, 10, 152, 42 };
    ASSERT_TRUE(icon.Create("", WS_VISIBLE | SS_ICON, rc2, CWnd::FromHandle(parent), 6));
    HICON h = LoadIcon(nullptr, IDI_HAND);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(icon.SetIcon(h), nullptr);
    EXPECT_EQ(icon.GetIcon(), h);
    host::display::PumpUntilIdle();
    // The hand icon is a red disc; the text is drawn dark on the button face, centred.
    COLORREF c = host::display::WindowPixel(icon.m_hWnd, 5, 16);
    EXPECT_GT(GetRValue(c), 150);
    EXPECT_LT(GetGValue(c), 100);
    int dark = 0;
    // Counting dark pixels over the whole 100 by 20 control shows that text was drawn without
    // tying the test to a glyph's shape. The point checked next, near the left edge, must stay
    // background because the text is centred.
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 20; ++y)
            if (GetRValue(host::display::WindowPixel(text.m_hWnd, x, y)) < 80)
                ++dark;
    EXPECT_GT(dark, 10);
    EXPECT_EQ(host::display::WindowPixel(text.m_hWnd, 2, 10), GetSysColor(COLOR_BTNFACE));
    // Clicks pass through a static to its parent.
    POINT pt { 150, 120 };
    EXPECT_EQ(WindowFromPoint(pt), parent);
}

TEST_F(DialogTest, ComboBoxKeepsItsStringsAndDroppedRectangle)
{
    // The standard classes exist before any dialog or wrapper registers them.
    HWND probe = CreateWindowEx(0, "ComboBox", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(probe, nullptr);
    DestroyWindow(probe);
    HWND parent = Make(WS_POPUP | WS_VISIBLE, 100, 100, 300, 200);
    CComboBox combo;
    // The height of 120 includes the list that drops down. The closed control is much lower, which
    // the check against 40 confirms, while the dropped rectangle keeps the full size.
    RECT rc { 10, 20, 130, 140 };
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, rc, CWnd::FromHandle(parent), 9));
    EXPECT_EQ(combo.AddString("一"), 0);
    EXPECT_EQ(combo.AddString("two"), 1);
    EXPECT_EQ(combo.InsertString(0, "zero"), 0);
    EXPECT_EQ(combo.GetCount(), 3);
    EXPECT_EQ(combo.GetLBTextLen(1), 2);
    char buf[16];
    EXPECT_EQ(combo.GetLBText(2, buf), 3);
    EXPECT_STREQ(buf, "two");
    EXPECT_EQ(combo.GetLBTextLen(3), CB_ERR);
    EXPECT_EQ(combo.GetLBText(-1, buf), CB_ERR);
    RECT dropped;
    combo.GetDroppedControlRect(&dropped);
    // The rectangle is in screen coordinates: the parent's corner at 100, 100 is added to each
    // edge, so left 10 becomes 110 and bottom 140 becomes 240.
    EXPECT_EQ(dropped.left, 110);
    EXPECT_EQ(dropped.top, 120);
    EXPECT_EQ(dropped.right, 230);
    EXPECT_EQ(dropped.bottom, 240);
    RECT field;
    combo.GetWindowRect(&field);
    EXPECT_LT(field.bottom - field.top, 40);
    EXPECT_EQ(combo.SetCurSel(1), 1);
    CString s;
    combo.GetWindowText(s);
    EXPECT_EQ(std::string(s), "一");
}

TEST_F(DialogTest, ComboBoxTextIsItsOwnAndFocusReachesTheParent)
{
    HWND parent = Make(WS_POPUP | WS_VISIBLE, 100, 100, 300, 200);
    HWND other = Make(WS_CHILD | WS_VISIBLE, 200, 0, 50, 20, parent);
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWN, RECT { 10, 20, 130, 140 }, CWnd::FromHandle(parent), 9));
    combo.AddString("east");
    combo.AddString("south");
    CString s;
    combo.SetWindowText("typed");
    combo.GetWindowText(s);
    EXPECT_EQ(std::string(s), "typed");
    // Setting the text directly chooses no item, even in a filled list. Later the reverse holds:
    // after a choice, new text leaves the selection at 1.
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_EQ(combo.GetWindowTextLength(), 5);
    combo.SetCurSel(1); // a choice replaces the text
    combo.GetWindowText(s);
    EXPECT_EQ(std::string(s), "south");
    combo.SetWindowText("edited"); // and the text can differ from the choice again
    combo.GetWindowText(s);
    EXPECT_EQ(std::string(s), "edited");
    EXPECT_EQ(combo.GetCurSel(), 1);
    combo.ResetContent();
    EXPECT_EQ(combo.GetWindowTextLength(), 0);

    // Keeps only the parent's messages that carry both the combo's id and its window handle, and
    // returns their notification codes in the order they arrived.
    auto focusCodes = [&] {
        std::vector<WORD> codes;
        for (auto& m : Of(WM_COMMAND))
            if (m.hwnd == parent && LOWORD(m.wp) == 9 && reinterpret_cast<HWND>(m.lp) == combo.m_hWnd)
                codes.push_back(HIWORD(m.wp));
        return codes;
    };
    ClearLog();
    combo.SetFocus();
    SetFocus(other);
    EXPECT_EQ(focusCodes(), (std::vector<WORD> { CBN_SETFOCUS, CBN_KILLFOCUS }));
}

TEST_F(DialogTest, ListBoxKeepsStringsAndDataAndErasesWithTheParentsBrush)
{
    HWND probe = CreateWindowEx(0, "ListBox", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(probe, nullptr);
    DestroyWindow(probe);
    HWND parent = Make(WS_POPUP | WS_VISIBLE, 100, 100, 300, 200);
    CListBox list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_NOTIFY, RECT { 10, 10, 160, 110 }, CWnd::FromHandle(parent), 7));
    EXPECT_EQ(list.AddString("b"), 0);
    EXPECT_EQ(list.AddString("一万"), 1);
    EXPECT_EQ(list.InsertString(0, "a"), 0);
    // The list holds three strings here, so index 9 lies past the end and nothing is inserted. The
    // order is now a, b, 一万, which the indexes below rely on.
    EXPECT_EQ(list.InsertString(9, "x"), LB_ERR);
    EXPECT_EQ(list.SetItemData(2, 0x1234), TRUE);
    EXPECT_EQ(list.SetItemData(3, 1), LB_ERR);
    EXPECT_EQ(list.GetItemData(2), 0x1234u);
    EXPECT_EQ(static_cast<int>(list.GetItemData(-1)), LB_ERR);
    CString s;
    list.GetText(2, s);
    EXPECT_EQ(std::string(s), "一万");
    EXPECT_EQ(list.GetTextLen(5), LB_ERR);
    EXPECT_EQ(list.FindStringExact(-1, "B"), 1);
    EXPECT_EQ(list.FindStringExact(1, "b"), 1); // searches on from the next and wraps round
    EXPECT_EQ(list.FindStringExact(-1, "c"), LB_ERR);
    EXPECT_EQ(list.SetCurSel(2), 2);
    // DeleteString returns the number of strings left. Removing the first one moves 一万 from index
    // 2 to 1, and its selection and item data go with it.
    EXPECT_EQ(list.DeleteString(0), 2); // the selection moves with its string
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(list.GetItemData(1), 0x1234u);

    // A click on the first row selects it and tells the parent.
    ClearLog();
    RECT row;
    ASSERT_EQ(list.GetItemRect(0, &row), 1);
    // The message is sent straight to the list, so the point is in its client coordinates. One
    // pixel below the row's top is enough to be inside the first row.
    SendMessage(list.m_hWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(5, row.top + 1));
    EXPECT_EQ(list.GetCurSel(), 0);
    bool changed = false;
    for (auto& m : Of(WM_COMMAND))
        changed |= m.hwnd == parent && m.wp == MAKEWPARAM(7, LBN_SELCHANGE);
    EXPECT_TRUE(changed);

    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCurSel(), -1);

    // Enabled or disabled, the erase uses the parent's list-box brush.
    static HBRUSH s_brush = CreateSolidBrush(RGB(10, 200, 30));
    // Only the brush question is answered here. The value -12345 makes the fixture's Proc pass
    // other messages on to DefWindowProc.
    Handler() = [](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        return m == WM_CTLCOLORLISTBOX ? reinterpret_cast<LRESULT>(s_brush) : -12345;
    };
    for (BOOL enabled : { TRUE, FALSE }) {
        list.EnableWindow(enabled);
        HDC dc = GetDC(list.m_hWnd);
        SendMessage(list.m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        EXPECT_EQ(GetPixel(dc, 20, 20), RGB(10, 200, 30)) << enabled;
        ReleaseDC(list.m_hWnd, dc);
    }
    Handler() = nullptr;
}

TEST_F(DialogTest, CopyDataFromAnotherThreadArrivesWhole)
{
    HWND target = Make(WS_POPUP, 0, 0, 10, 10);
    static std::string s_got;
    s_got.clear();
    Handler() = [](HWND, UINT m, WPARAM, LPARAM l) -> LRESULT {
        if (m != WM_COPYDATA)
            return -12345;
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
        s_got.assign(static_cast<const char*>(cds->lpData), cds->cbData);
        return cds->dwData == 0xEBEBEB00 ? 1 : 0;
    };
    const char text[] = "C:\\music\\a.mid";
    COPYDATASTRUCT cds { 0xEBEBEB00, sizeof text, const_cast<char*>(text) };
    LRESULT r = 0;
    std::thread t([&] { r = SendMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)); });
    // SendMessage in the other thread waits until this thread, which owns the window, has handled
    // the message. Joining before pumping would block both threads for good. The handler runs in
    // this thread, so s_got needs no lock, and r is read only after the join.
    while (s_got.empty())
        host::display::PumpUntilIdle();
    t.join();
    EXPECT_EQ(r, 1);
    // The size sent counts the terminating zero, 15 bytes for 14 characters. Comparing with an
    // explicit length checks that this last byte arrived too.
    EXPECT_EQ(s_got, std::string(text, sizeof text));
    // Its data would not outlive a queue: posting it is refused.
    EXPECT_FALSE(PostMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
}

} // namespace

namespace {

std::vector<std::pair<WORD, WORD>>& Notes()
{
    static std::vector<std::pair<WORD, WORD>> s_v;
    return s_v;
}

// Records every WM_COMMAND as a pair of control id and notification code, so focus notices are
// kept as well as clicks, unlike in RecordingProc.
INT_PTR CALLBACK NoteProc(HWND, UINT msg, WPARAM wp, LPARAM)
{
    if (msg == WM_COMMAND)
        Notes().push_back({ LOWORD(wp), HIWORD(wp) });
    return msg == WM_INITDIALOG;
}

TEST_F(DialogTest, CheckBoxesRadioGroupsAndArrows)
{
    testing_host::TemplateBuilder t(WS_POPUP | WS_VISIBLE, 160, 100);
    // The class number 0x80 is the dialog template's ordinal for a button. The radio group starts
    // at item 11 with WS_GROUP and ends before the OK button, whose own WS_GROUP opens the next
    // one.
    t.Item(0x80, BS_AUTOCHECKBOX | WS_TABSTOP | BS_NOTIFY, 4, 4, 80, 10, 10, u"声音")
        .Item(0x80, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 4, 20, 80, 10, 11, u"一")
        .Item(0x80, BS_AUTORADIOBUTTON, 4, 32, 80, 10, 12, u"二")
        .Item(0x80, BS_AUTORADIOBUTTON, 4, 44, 80, 10, 13, u"三")
        .Item(0x80, BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, 4, 60, 50, 14, IDOK, u"确定");
    Notes().clear();
    HWND dlg = CreateDialogIndirectParam(nullptr, t.Data(), nullptr, NoteProc, 0);
    ASSERT_NE(dlg, nullptr);
    m_windows.push_back(dlg);
    Pump(dlg);
    HWND box = GetDlgItem(dlg, 10);
    EXPECT_EQ(GetFocus(), box);
    // Space toggles the box; leaving it tells the parent.
    Key(VK_SPACE);
    Pump(dlg);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 10), static_cast<UINT>(BST_CHECKED));
    Key(VK_SPACE);
    Pump(dlg);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 10), static_cast<UINT>(BST_UNCHECKED));
    Key(VK_TAB);
    Pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 11));
    EXPECT_NE(std::find(Notes().begin(), Notes().end(), std::make_pair(WORD(10), WORD(BN_KILLFOCUS))), Notes().end());
    // Arrows walk the radio group, wrapping inside it, and check the one they reach.
    Key(VK_DOWN);
    Pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 12));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 12), static_cast<UINT>(BST_CHECKED));
    // The first Up goes from 12 back to 11, and the second wraps from the group's first button to
    // its last, 13, without leaving the group.
    Key(VK_UP);
    Key(VK_UP);
    Pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 13));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 13), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 12), static_cast<UINT>(BST_UNCHECKED));
    // A click on another radio moves the check; CheckRadioButton sets one of a range.
    SendDlgItemMessage(dlg, 11, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 11), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 13), static_cast<UINT>(BST_UNCHECKED));
    CheckRadioButton(dlg, 11, 13, 12);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 11), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 12), static_cast<UINT>(BST_CHECKED));
    // Data exchange over the group: the checked one's index (-1 for none), and back; the group
    // ends at the next WS_GROUP.
    int index = -5;
    CDataExchange save(CWnd::FromHandle(dlg), TRUE);
    DDX_Radio(&save, 11, index);
    EXPECT_EQ(1, index);
    CheckDlgButton(dlg, 12, BST_UNCHECKED);
    DDX_Radio(&save, 11, index);
    EXPECT_EQ(-1, index);
    index = 2;
    CDataExchange load(CWnd::FromHandle(dlg), FALSE);
    DDX_Radio(&load, 11, index);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 13), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 11), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDOK), static_cast<UINT>(BST_UNCHECKED));
    CheckRadioButton(dlg, 11, 13, 12);
    // The checked box is drawn with its tick on the button face colour the parent gave.
    CheckDlgButton(dlg, 10, BST_CHECKED);
    Pump(dlg);
    int dark = 0;
    // Only the left strip of the control, where the box and its tick are drawn, is counted, so the
    // dark label beside it does not add to the result.
    for (int x = 0; x < 13; ++x)
        for (int y = 0; y < 15; ++y)
            dark += GetRValue(host::display::WindowPixel(box, x, y)) < 60;
    EXPECT_GT(dark, 5);
}

TEST_F(DialogTest, OwnerDrawnButtonsReportTheirFocusWithoutBsNotify)
{
    testing_host::TemplateBuilder t(WS_POPUP | WS_VISIBLE, 160, 60);
    t.Item(0x80, BS_OWNERDRAW | WS_TABSTOP, 4, 4, 50, 14, 20, u"甲")
        .Item(0x80, BS_PUSHBUTTON | WS_TABSTOP, 60, 4, 50, 14, 21, u"乙");
    Notes().clear();
    HWND dlg = CreateDialogIndirectParam(nullptr, t.Data(), nullptr, NoteProc, 0);
    ASSERT_NE(dlg, nullptr);
    m_windows.push_back(dlg);
    Pump(dlg);
    ASSERT_EQ(GetFocus(), GetDlgItem(dlg, 20));
    SetFocus(GetDlgItem(dlg, 21));
    SetFocus(GetDlgItem(dlg, 20));
    // The notes were cleared before the dialog was made, so the first entry is the focus that 20
    // receives on opening. The other two come from the two SetFocus calls.
    const std::vector<std::pair<WORD, WORD>> expected { { WORD(20), WORD(BN_SETFOCUS) },
        { WORD(20), WORD(BN_KILLFOCUS) }, { WORD(20), WORD(BN_SETFOCUS) } };
    EXPECT_EQ(Notes(), expected); // the plain push button says nothing
}

} // namespace
