/*
 * Implements Win32-style dialogs: it parses extended dialog templates, builds the window and its
 * controls, handles keyboard navigation and default buttons, and runs modal loops.
 * CreateDialogFrom is the common path for the plain API calls and for CDialog; it hands a prepared
 * DialogState to DialogClassProc through a thread-local pointer while CreateWindowEx runs. From
 * then on the state lives in a mutex-guarded map keyed by window handle, until ForgetDialog
 * removes it at WM_NCDESTROY. A modal run disables the owner, loops in RunDialogLoop until
 * EndDialog sets a flag, reads the result and only then destroys the window. The lock is not
 * recursive, so window calls that can send messages are made after it is released.
 */
#include "host/user/dialog.h"

#include "host/base/codepage.h"
#include "host/base/error.h"
#include "host/base/hostlog.h"
#include "host/sys/module.h"
#include "host/user/controls.h"
#include "host/user/sysinfo.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace host::user {

namespace {

const char kDialogClass[] = "#32770";

// Computes a * b / c rounded to nearest, with halves going away from zero. For example 7 * 6 / 4
// is 10.5 and gives 11, and -7 * 6 / 4 gives -11. A zero divisor yields -1.
int MulDivInt(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is formed in 64 bits, so two large ints cannot overflow before the division
    // brings the value down again.
    long long v = static_cast<long long>(a) * b;
    // Integer division truncates toward zero, so the half added must carry the sign of the
    // product: (42 + 2) / 4 = 11 and (-42 - 2) / 4 = -11.
    long long half = (v >= 0) == (c >= 0) ? c / 2 : -c / 2;
    return static_cast<int>((v + half) / c);
}

// What the dialog manager remembers for one window. Readers take a copy through GetState and
// writers go through WithState, so a copy can be out of date as soon as a message has been sent.
struct DialogState {
    DLGPROC proc = nullptr;
    bool bEnded = false;
    INT_PTR nResult = 0;
    // Zero means that no id was set with DM_SETDEFID; DM_GETDEFID then looks for a child that
    // shows the default look.
    UINT nDefId = 0;
    HFONT hFont = nullptr;
    // Set only when CreateFont made the font for this dialog. The stock font used for templates
    // without a font must not be deleted.
    bool bOwnFont = false;
    // Pixel size of 4 horizontal and 8 vertical dialog units. The 6 by 12 default is what
    // DialogBaseUnits gives for 9 points.
    SIZE base { 6, 12 };
    // The child to give the focus back to when the dialog is activated again; RestoreFocus checks
    // that it is still usable.
    HWND hLastFocus = nullptr;
    HWND hModalOwner = nullptr; // disabled while the modal loop runs
};

// A plain mutex that the same thread cannot take twice. Code holding it must not send messages,
// because DefDlgProc takes it for the messages it receives.
std::mutex& StateLock()
{
    // These live to the end: static objects of the program reach them at exit.
    static auto* s_lock = new std::mutex;
    return *s_lock;
}

// Touch the map only while StateLock is held; references into it must not be kept after the lock
// is released.
std::map<HWND, DialogState>& States()
{
    static auto* s_map = new std::map<HWND, DialogState>;
    return *s_map;
}

// A copy of the state, false when the window is not a dialog of ours.
bool GetState(HWND hDlg, DialogState* out)
{
    std::lock_guard<std::mutex> g(StateLock());
    auto it = States().find(hDlg);
    if (it == States().end())
        return false;
    *out = it->second;
    return true;
}

// Runs fn on the live entry with the lock held, so fn should do no more than read or write fields.
// For an unknown window fn is not called, and a caller that cares has to notice that itself, as
// EndDialog does with its found flag.
template <class F> void WithState(HWND hDlg, F fn)
{
    std::lock_guard<std::mutex> g(StateLock());
    auto it = States().find(hDlg);
    if (it != States().end())
        fn(it->second);
}

// What the dialog class's procedure picks up at the first message of a dialog being created.
struct PendingDialog {
    DialogState state;
    CWnd* pObject = nullptr;
};
// CreateWindowEx sends messages before it returns a handle, so the new window's state is passed
// sideways to DialogClassProc. Being per thread, it cannot be picked up by a dialog created on
// another thread.
thread_local PendingDialog* t_pending = nullptr;
thread_local int t_nModalLoops = 0;

// Window procedure of the dialog class. The first message of a new window moves the pending state
// into the map and, for a CDialog, binds the object; every other message goes straight to
// DefDlgProc.
LRESULT CALLBACK DialogClassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (PendingDialog* p = t_pending) {
        bool fresh = false;
        {
            std::lock_guard<std::mutex> g(StateLock());
            // Another dialog on this thread may receive messages while a creation is pending.
            // Being in the map already marks it as not the new one, so the pending record stays
            // for the right window.
            fresh = States().find(hwnd) == States().end();
            if (fresh)
                States()[hwnd] = p->state;
        }
        if (fresh) {
            // Cleared before the message is handled, so that a second dialog created from inside
            // that handling cannot claim the same record.
            t_pending = nullptr;
            if (CWnd* obj = p->pObject) {
                // The object is attached before AfxWndProc is installed, so the handle already
                // leads to its object when the first message comes through.
                obj->Attach(hwnd);
                obj->PreSubclassWindow();
                ::SetWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
                // The new procedure applies to later messages only, so the current one is
                // forwarded by hand below; otherwise the object would miss the first message of
                // its window.
                obj->m_pfnSuper = DefDlgProc;
                return AfxWndProc(hwnd, msg, wp, lp);
            }
        }
    }
    return DefDlgProc(hwnd, msg, wp, lp);
}

// Reading a template: a little-endian cursor that fails instead of running past the end.
class Reader {
public:
    // Borrows the buffer, which has to stay valid as long as the reader is used.
    Reader(const BYTE* p, size_t n)
        : m_p(p)
        , m_n(n)
    {
    }
    // Once false it stays false. A caller can therefore do a whole run of reads, which give zeros
    // after the end, and test once afterwards.
    bool Ok() const { return m_ok; }
    size_t Pos() const { return m_at; }
    WORD Word()
    {
        // A failed read leaves the position where it is and returns 0, so m_at never passes m_n.
        if (m_at + 2 > m_n) {
            m_ok = false;
            return 0;
        }
        WORD v = static_cast<WORD>(m_p[m_at] | (m_p[m_at + 1] << 8));
        m_at += 2;
        return v;
    }
    DWORD Dword()
    {
        // Two statements fix the order of the reads; within one expression the compiler could
        // evaluate the high word first.
        DWORD lo = Word();
        DWORD hi = Word();
        return lo | (hi << 16);
    }
    BYTE Byte()
    {
        if (m_at + 1 > m_n) {
            m_ok = false;
            return 0;
        }
        return m_p[m_at++];
    }
    void AlignDword()
    {
        // Rounds the offset from the start of the buffer up to a multiple of four: 5 becomes 8,
        // and 8 stays 8.
        m_at = (m_at + 3) & ~static_cast<size_t>(3);
        // Padding may be absent at the very end of the data. Clamping keeps the position in range,
        // and the next read then fails in the normal way.
        if (m_at > m_n)
            m_at = m_n;
    }
    // A NUL-terminated UTF-16 text, converted to code page 936.
    std::string Text()
    {
        std::u16string w;
        while (m_ok) {
            WORD c = Word();
            // A missing terminator ends the text at the end of the data and leaves Ok() false, so
            // a cut string is reported and not taken as complete.
            if (!m_ok || c == 0)
                break;
            w.push_back(static_cast<char16_t>(c));
        }
        if (w.empty())
            return {};
        // The first call measures and the second one fills. The length is passed explicitly
        // without the terminator, so n does not count one either.
        int n = WideCharToMultiByte(
            936, 0, reinterpret_cast<LPCWSTR>(w.data()), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
        std::string r(static_cast<size_t>(std::max(n, 0)), '\0');
        if (n > 0)
            WideCharToMultiByte(
                936, 0, reinterpret_cast<LPCWSTR>(w.data()), static_cast<int>(w.size()), r.data(), n, nullptr, nullptr);
        return r;
    }
    // A text or an ordinal (0xFFFF and a number).
    std::string TextOrOrdinal(bool* isOrdinal, WORD* ordinal)
    {
        *isOrdinal = false;
        *ordinal = 0;
        // Both bytes are examined before anything is consumed, so an ordinary text is still read
        // from its first character.
        if (m_at + 2 <= m_n && m_p[m_at] == 0xFF && m_p[m_at + 1] == 0xFF) {
            Word();
            *isOrdinal = true;
            *ordinal = Word();
            return {};
        }
        return Text();
    }

private:
    const BYTE* m_p;
    size_t m_n;
    size_t m_at = 0;
    bool m_ok = true;
};

// Names the predefined control classes that a template may give as a number. Null for any other
// number makes the parser reject the template.
const char* AtomClass(WORD atom)
{
    switch (atom) {
    case 0x80:
        return "Button";
    case 0x81:
        return "Edit";
    case 0x82:
        return "Static";
    case 0x83:
        return "ListBox";
    case 0x84:
        return "ScrollBar";
    case 0x85:
        return "ComboBox";
    }
    return nullptr;
}

// An exact, case-sensitive match against the list. DialogBaseUnits computes the units of these
// faces from the point size and does not measure them.
bool IsCjkFace(const std::string& face)
{
    static const char* const kFaces[] = { "宋体", "新宋体", "黑体", "楷体", "楷体_GB2312", "仿宋", "仿宋_GB2312",
        "SimSun", "NSimSun", "SimHei", "KaiTi", "KaiTi_GB2312" };
    for (const char* f : kFaces)
        if (face == f)
            return true;
    return false;
}

bool IsUsable(HWND h) { return h && ::IsWindowVisible(h) && ::IsWindowEnabled(h); }

// Takes a snapshot of the direct children from the top of the z-order down. CreateDialogFrom puts
// each new control at the bottom, so this is also template order and tab order. Callers can send
// messages while going through the list without following a sibling chain that may change.
std::vector<HWND> ChildrenInOrder(HWND hDlg)
{
    std::vector<HWND> v;
    for (HWND h = ::GetWindow(hDlg, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        v.push_back(h);
    return v;
}

// Asks a control which keys it wants and what kind it is. A zero answer from a window of class
// Button is replaced by a code derived from its style; other classes keep the zero.
LRESULT DlgCode(HWND h, WPARAM vk = 0, MSG* msg = nullptr)
{
    if (!h)
        return 0;
    LRESULT r = ::SendMessage(h, WM_GETDLGCODE, vk, reinterpret_cast<LPARAM>(msg));
    if (r)
        return r;
    // A button that does not answer is known by its style.
    char cls[16] = "";
    ::GetClassName(h, cls, sizeof cls);
    if (std::strcmp(cls, "Button") != 0)
        return 0;
    switch (::GetWindowLong(h, GWL_STYLE) & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    // A group box has the Button class but takes no input, so it is reported as static and not as
    // a button.
    case BS_GROUPBOX:
        return DLGC_STATIC;
    // Check boxes and the like count as buttons without either push-button flag, so focusing one
    // leaves the default look with the dialog's default button.
    default:
        return DLGC_BUTTON;
    }
}

bool IsPushButton(HWND h) { return (DlgCode(h) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0; }

// Asks by message, so a dialog procedure can supply its own answer. The id is in the low word and
// counts only when the high word is DC_HASDEFID; 0 means there is no default.
UINT DefaultId(HWND hDlg)
{
    LRESULT r = ::SendMessage(hDlg, DM_GETDEFID, 0, 0);
    return HIWORD(r) == DC_HASDEFID ? LOWORD(r) : 0;
}

// The default-button look follows the focus: a focused push button shows it, else the dialog's default.
void FollowDefault(HWND hDlg, HWND hNew)
{
    HWND def = nullptr;
    if (UINT id = DefaultId(hDlg))
        def = ::GetDlgItem(hDlg, static_cast<int>(id));
    HWND shown = IsPushButton(hNew) ? hNew : def;
    // Only buttons whose look is wrong get a message. With OK as default and the focus moving to
    // Cancel, OK is turned plain and Cancel becomes default; when the focus then goes to an edit
    // field, both change back.
    for (HWND h : ChildrenInOrder(hDlg)) {
        LRESULT code = DlgCode(h);
        if ((code & DLGC_DEFPUSHBUTTON) && h != shown)
            ::SendMessage(h, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        else if ((code & DLGC_UNDEFPUSHBUTTON) && h == shown)
            ::SendMessage(h, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
}

// The one way the dialog manager moves the focus: it selects the text of edit-like controls,
// remembers the control for RestoreFocus and updates the default-button look. A null target
// changes nothing.
void DlgSetFocus(HWND hDlg, HWND h)
{
    if (!h)
        return;
    if (DlgCode(h) & DLGC_HASSETSEL)
        ::SendMessage(h, 0x00B1 /* EM_SETSEL */, 0, -1);
    ::SetFocus(h);
    WithState(hDlg, [&](DialogState& s) { s.hLastFocus = h; });
    FollowDefault(hDlg, h);
}

void RestoreFocus(HWND hDlg)
{
    DialogState s;
    if (!GetState(hDlg, &s))
        return;
    HWND h = s.hLastFocus;
    // The remembered control may have been destroyed or disabled since, in which case the first
    // usable tab stop takes its place.
    if (!h || !::IsChild(hDlg, h) || !::IsWindowEnabled(h))
        h = ::GetNextDlgTabItem(hDlg, nullptr, FALSE);
    if (h && h != hDlg)
        DlgSetFocus(hDlg, h);
}

// Messages whose answer is the dialog procedure's own return value.
bool DirectResult(UINT msg)
{
    // For the messages not listed here a procedure returns only "handled", and DefDlgProc takes
    // the real answer from DWLP_MSGRESULT.
    return (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_INITDIALOG || msg == 0x0037
        || msg == 0x0039 || msg == 0x002E || msg == 0x002F;
}

} // namespace

// Decodes an extended dialog template into out. The result is built in a local and moved over at
// the very end, so out is left untouched on failure.
bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate* out)
{
    if (!data || !out) {
        HostLog("【ParseDialogTemplate】no template");
        return false;
    }
    Reader r(data, size);
    WORD ver = r.Word();
    WORD sig = r.Word();
    // Version 1 followed by 0xFFFF marks the extended layout. The older layout has its fields in a
    // different order and is refused here.
    if (!r.Ok() || ver != 1 || sig != 0xFFFF) {
        HostLog("【ParseDialogTemplate】not an extended template (%u bytes)", static_cast<unsigned>(size));
        return false;
    }
    DialogTemplate t;
    // Fields that are not kept still have to be read, since each read moves the cursor on to the
    // next field.
    r.Dword(); // help id
    t.dwExStyle = r.Dword();
    t.dwStyle = r.Dword();
    WORD count = r.Word();
    // Coordinates are signed 16-bit values. The cast turns 0xFFFF into -1 before widening; without
    // it the position would become 65535.
    t.x = static_cast<short>(r.Word());
    t.y = static_cast<short>(r.Word());
    t.cx = static_cast<short>(r.Word());
    t.cy = static_cast<short>(r.Word());
    bool ord;
    WORD ordinal;
    r.TextOrOrdinal(&ord, &ordinal); // menu: dialogs of ours have none
    // A class given as a number leaves strClass empty, and CreateDialogFrom then uses the standard
    // dialog class.
    t.strClass = r.TextOrOrdinal(&ord, &ordinal);
    t.strTitle = r.Text();
    // The font block is present only when the style says so. Reading it at the wrong time would
    // shift everything after it.
    if (t.dwStyle & (DS_SETFONT | DS_FIXEDSYS)) {
        t.bHasFont = true;
        t.wPointSize = r.Word();
        t.wWeight = r.Word();
        t.bItalic = r.Byte();
        t.bCharSet = r.Byte();
        t.strFace = r.Text();
    }
    if (!r.Ok()) {
        HostLog("【ParseDialogTemplate】header cut short");
        return false;
    }
    for (WORD i = 0; i < count; ++i) {
        // Each item starts on a four-byte boundary counted from the start of the template, while
        // the texts before it can end on any even offset.
        r.AlignDword();
        DialogItem it;
        r.Dword(); // help id
        it.dwExStyle = r.Dword();
        it.dwStyle = r.Dword();
        it.x = static_cast<short>(r.Word());
        it.y = static_cast<short>(r.Word());
        it.cx = static_cast<short>(r.Word());
        it.cy = static_cast<short>(r.Word());
        it.dwId = r.Dword();
        bool clsOrd;
        WORD atom;
        it.strClass = r.TextOrOrdinal(&clsOrd, &atom);
        // Numbers become class names here, so later code deals with names alone, such as the
        // "Static" test in CreateDialogFrom.
        if (clsOrd) {
            const char* name = AtomClass(atom);
            if (!name) {
                HostLog("【ParseDialogTemplate】item %u has unknown class atom 0x%X", i, atom);
                return false;
            }
            it.strClass = name;
        }
        it.strTitle = r.TextOrOrdinal(&it.bTitleIsOrdinal, &it.wTitleOrdinal);
        WORD extra = r.Word();
        // Creation data is stepped over and not kept. The Ok() test ends the loop early when a
        // large count runs past the data.
        for (WORD k = 0; k < extra && r.Ok(); ++k)
            r.Byte();
        if (!r.Ok()) {
            HostLog("【ParseDialogTemplate】item %u cut short", i);
            return false;
        }
        t.vItems.push_back(std::move(it));
    }
    *out = std::move(t);
    return true;
}

// Returns the pixel size of one base unit: an average character width and a line height, each at
// least 1. A point size of zero or less counts as 9, which gives an em of 9 * 96 / 72 = 12 pixels.
SIZE DialogBaseUnits(const char* face, int pointSize)
{
    int em = MulDivInt(pointSize > 0 ? pointSize : 9, 96, 72);
    std::string f = face ? face : "";
    // Here a letter is taken as half an em wide and the line as one em high: 9 points give 6 by
    // 12, and 10 points give an em of 13 and so 6 by 13.
    if (f.empty() || IsCjkFace(f))
        return SIZE { std::max(1, em / 2), std::max(1, em) };
    // Other faces: the average width of the letters and the line height, measured.
    HDC dc = CreateCompatibleDC(nullptr);
    // A negative height asks for the character height without internal leading, which matches an
    // em computed from points.
    HFONT font = CreateFont(-em, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, f.c_str());
    HGDIOBJ old = SelectObject(dc, font);
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE sz {};
    GetTextExtentPoint32(dc, kLetters, 52, &sz);
    TEXTMETRIC tm {};
    GetTextMetrics(dc, &tm);
    // The old font goes back into the DC first, because a font must not be deleted while it is
    // selected.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    // Averages the 52 letters with rounding: a total of 338 pixels gives 338 / 26 = 13, then (13 +
    // 1) / 2 = 7 for a true average of 6.5.
    return SIZE { std::max<LONG>(1, (sz.cx / 26 + 1) / 2), std::max<LONG>(1, tm.tmHeight) };
}

void RegisterDialogClasses()
{
    // Also called from the window manager's own registration, so no once-only lock that the
    // class look-ups below could re-enter.
    static std::atomic<bool> s_done { false };
    // The flag is set before the work starts, so a call that comes back in during registration
    // returns at once.
    if (s_done.exchange(true))
        return;
    {
        WNDCLASS wc {};
        wc.style = CS_DBLCLKS | CS_SAVEBITS;
        wc.lpfnWndProc = DialogClassProc;
        // Reserves the window's extra bytes, which include the DWLP_MSGRESULT slot that DefDlgProc
        // writes and reads.
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kDialogClass;
        RegisterClass(&wc);
        RegisterStandardControls();
    }
}

// Returns a pointer into the loaded resource, which the caller must not free. The size is written
// only when the template was found.
const BYTE* FindDialogTemplate(HINSTANCE hInstance, LPCSTR name, DWORD* size)
{
    HRSRC res = FindResource(hInstance, name, RT_DIALOG);
    if (!res)
        return nullptr;
    HGLOBAL mem = LoadResource(hInstance, res);
    const BYTE* p = static_cast<const BYTE*>(LockResource(mem));
    if (p && size)
        *size = SizeofResource(hInstance, res);
    return p;
}

// Creates the dialog window, its font and its controls, and runs WM_INITDIALOG; null on failure.
HWND CreateDialogFrom(const DialogTemplate& t, HINSTANCE inst, HWND hParent, DLGPROC proc, LPARAM init, CWnd* obj)
{
    RegisterDialogClasses();
    PendingDialog pending;
    pending.state.proc = proc;
    pending.pObject = obj;
    HFONT font = nullptr;
    if (t.bHasFont) {
        int em = MulDivInt(t.wPointSize, 96, 72);
        font = CreateFont(-em, 0, 0, 0, t.wWeight, t.bItalic, 0, 0, t.bCharSet, 0, 0, 0, 0, t.strFace.c_str());
        pending.state.base = DialogBaseUnits(t.strFace.c_str(), t.wPointSize);
        pending.state.bOwnFont = font != nullptr;
    } else {
        // A template without a font uses the shared stock font, so bOwnFont stays false and
        // ForgetDialog leaves it alone.
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        pending.state.base = DialogBaseUnits(nullptr, 9);
    }
    pending.state.hFont = font;
    const SIZE base = pending.state.base;

    // The window is created hidden even when the template asks for visible, so it is not seen
    // before its controls exist and WM_INITDIALOG has run. The end of this function shows it.
    DWORD style = t.dwStyle & ~WS_VISIBLE;
    DWORD ex = t.dwExStyle | ((t.dwStyle & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    // The template gives the size of the client area, and AdjustWindowRectEx adds the frame. With
    // 6 by 12 units, 200 by 100 becomes 200 * 6 / 4 = 300 by 100 * 12 / 8 = 150 pixels.
    RECT rc { 0, 0, MulDivInt(t.cx, base.cx, 4), MulDivInt(t.cy, base.cy, 8) };
    AdjustWindowRectEx(&rc, style, FALSE, ex);
    int x = MulDivInt(t.x, base.cx, 4), y = MulDivInt(t.y, base.cy, 8);
    // A popup's template position is relative to the parent's client area, so it is moved to
    // screen coordinates. A child window keeps its position as it is.
    if (hParent && !(style & WS_CHILD)) {
        POINT o { 0, 0 };
        ::ClientToScreen(hParent, &o);
        x += o.x;
        y += o.y;
    }
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // Centres over the parent's top-level window when the parent is visible, else in the work
    // area, and replaces the position computed above.
    if (style & DS_CENTER) {
        RECT area;
        if (hParent && ::IsWindowVisible(hParent) && !(style & WS_CHILD))
            ::GetWindowRect(::GetAncestor(hParent, GA_ROOT), &area);
        else
            SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
        x = area.left + (area.right - area.left - w) / 2;
        y = area.top + (area.bottom - area.top - h) / 2;
    }
    const char* cls = t.strClass.empty() ? kDialogClass : t.strClass.c_str();
    // Creations can nest when a handler opens another dialog. Saving and restoring the pointer
    // gives the outer creation its own record back, and leaves no pointer to this local behind.
    PendingDialog* saved = t_pending;
    t_pending = &pending;
    HWND hDlg = CreateWindowEx(ex, cls, t.strTitle.c_str(), style, x, y, w, h, hParent, nullptr, inst, nullptr);
    t_pending = saved;
    if (!hDlg) {
        if (pending.state.bOwnFont)
            DeleteObject(font);
        HostLog("【CreateDialog】the dialog window was not created");
        return nullptr;
    }
    // Nothing is copied when no entry exists, so pending.state still holds the values prepared
    // above and those are what gets stored.
    if (!GetState(hDlg, &pending.state)) {
        // A class of the template's own: the dialog manager still keeps its state.
        std::lock_guard<std::mutex> g(StateLock());
        States()[hDlg] = pending.state;
    }
    ::SendMessage(hDlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const DialogItem& it : t.vItems) {
        // Messages sent while controls are created can run code that destroys the dialog, so its
        // existence is checked before each one.
        if (!::IsWindow(hDlg))
            return nullptr;
        int cx = MulDivInt(it.x, base.cx, 4), cy = MulDivInt(it.y, base.cy, 8);
        int cw = MulDivInt(it.cx, base.cx, 4), ch = MulDivInt(it.cy, base.cy, 8);
        // The control id travels in the menu parameter, as is usual for child windows. WS_CHILD is
        // forced and WS_POPUP removed whatever the template says.
        HWND c = CreateWindowEx(it.dwExStyle | WS_EX_NOPARENTNOTIFY, it.strClass.c_str(),
            it.bTitleIsOrdinal ? "" : it.strTitle.c_str(), (it.dwStyle | WS_CHILD) & ~WS_POPUP, cx, cy, cw, ch, hDlg,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(it.dwId)), inst, nullptr);
        // One control that cannot be created fails the whole dialog, so callers never get a partly
        // filled one.
        if (!c) {
            HostLog("【CreateDialog】control %u of class %s was not created", static_cast<unsigned>(it.dwId),
                it.strClass.c_str());
            ::DestroyWindow(hDlg);
            return nullptr;
        }
        // Template order is the tab order: each control goes below the ones before it.
        ::SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        ::SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // A numeric title on a Static names an icon resource. If it cannot be loaded the control
        // stays without one and the creation goes on.
        if (it.bTitleIsOrdinal && it.strClass == "Static") {
            if (HICON icon = LoadIcon(inst, MAKEINTRESOURCE(it.wTitleOrdinal)))
                ::SendMessage(c, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        }
    }
    HWND first = ::GetNextDlgTabItem(hDlg, nullptr, FALSE);
    // Sent after all controls exist, so the handler can reach each of them by id.
    LRESULT focus = ::SendMessage(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init);
    if (!::IsWindow(hDlg))
        return nullptr;
    // Nonzero asks the dialog manager to place the focus. The first tab stop is looked up again
    // because the handler may have disabled or hidden controls. Zero means the handler chose the
    // focus itself, and that choice is only recorded.
    if (focus) {
        first = ::GetNextDlgTabItem(hDlg, nullptr, FALSE);
        WithState(hDlg, [&](DialogState& s) { s.hLastFocus = first; });
        // A dialog that is not to be shown yet just remembers the control; RestoreFocus applies it
        // on activation.
        if (first && (t.dwStyle & WS_VISIBLE))
            DlgSetFocus(hDlg, first);
    } else {
        HWND f = ::GetFocus();
        if (f && ::IsChild(hDlg, f))
            WithState(hDlg, [&](DialogState& s) { s.hLastFocus = f; });
    }
    // The second test skips the call when the WM_INITDIALOG handler has already shown the window.
    if ((t.dwStyle & WS_VISIBLE) && !(::GetWindowLong(hDlg, GWL_STYLE) & WS_VISIBLE))
        ::ShowWindow(hDlg, SW_SHOWNORMAL);
    return hDlg;
}

// The modal loop shared by DialogBox and CDialog::DoModal: runs until the dialog ends or goes.
bool RunDialogLoop(HWND hDlg, bool (*pretranslate)(HWND, MSG*))
{
    // Counts this loop in the thread's modal depth on every way out, including the early return.
    const ModalLoopScope counted;
    while (::IsWindow(hDlg)) {
        DialogState s;
        // The flag is tested before waiting, so a dialog that was ended during WM_INITDIALOG
        // leaves at once and does not block in GetMessage.
        if (!GetState(hDlg, &s) || s.bEnded)
            break;
        MSG m;
        // WM_QUIT is posted again with its exit code so that the enclosing loop ends too;
        // otherwise this loop would swallow the program's exit.
        if (!::GetMessage(&m, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(m.wParam));
            return false;
        }
        // A true result means the message is dealt with and must not be dispatched a second time.
        if (pretranslate && pretranslate(hDlg, &m))
            continue;
        if (!::IsDialogMessage(hDlg, &m)) {
            ::TranslateMessage(&m);
            ::DispatchMessage(&m);
        }
    }
    return true;
}

// Disables the top-level window above hParent and returns it only if it was enabled before. With
// nested dialogs, the inner one therefore does not enable an owner that the outer one had
// disabled.
HWND DisableOwner(HWND hParent)
{
    HWND owner = hParent ? ::GetAncestor(hParent, GA_ROOT) : nullptr;
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        return owner;
    }
    return nullptr;
}

// The depth belongs to the calling thread; modal loops on other threads are not counted.
int GetModalLoopDepth() { return t_nModalLoops; }

ModalLoopScope::ModalLoopScope() { ++t_nModalLoops; }

ModalLoopScope::~ModalLoopScope() { --t_nModalLoops; }

// Called by the window manager's clean-up of a dialog.
void ForgetDialog(HWND hDlg)
{
    DialogState s;
    {
        std::lock_guard<std::mutex> g(StateLock());
        auto it = States().find(hDlg);
        if (it == States().end())
            return;
        // The entry is copied and erased under the lock, and the font is deleted after it. Calling
        // this twice for one window is harmless, since the second call finds no entry; DefDlgProc
        // can do so for WM_NCDESTROY.
        s = it->second;
        States().erase(it);
    }
    if (s.bOwnFont && s.hFont)
        DeleteObject(s.hFont);
}

} // namespace host::user

using namespace host;
using namespace host::user;

// Offers each message to the dialog procedure first and applies the dialog manager's own behaviour
// when that declines. For a CDialog the stored procedure is null, so only the default part runs.
LRESULT DefDlgProc(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp)
{
    // A copy, so no lock is held while the dialog procedure runs and sends messages of its own.
    // For an unknown window the defaults remain, and WM_GETFONT then answers null.
    DialogState s;
    bool known = GetState(hDlg, &s);
    // The result slot is zeroed before the call, so a procedure that handles a message without
    // setting a result does not return the answer to an earlier message.
    if (known && s.proc) {
        ::SetWindowLong(hDlg, DWLP_MSGRESULT, 0);
        INT_PTR r = s.proc(hDlg, msg, wp, lp);
        if (msg == WM_NCDESTROY)
            ForgetDialog(hDlg);
        // WM_INITDIALOG returns here even with FALSE, because CreateDialogFrom needs that answer
        // to leave the focus alone; the default case below would turn it into TRUE.
        if (r || msg == WM_INITDIALOG) {
            if (DirectResult(msg))
                return r;
            // The procedure may have destroyed the window, and then there is no result slot left
            // to read.
            if (::IsWindow(hDlg))
                return ::GetWindowLong(hDlg, DWLP_MSGRESULT);
            return 0;
        }
    }
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_SETFONT:
        // Only the handle is recorded. CreateDialogFrom sends the font to each control separately.
        WithState(hDlg, [&](DialogState& st) { st.hFont = reinterpret_cast<HFONT>(wp); });
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s.hFont);
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wp);
        // The brush is requested by message, so a dialog procedure can colour the background by
        // answering WM_CTLCOLORDLG; a null answer falls back to the button face colour.
        HBRUSH b = reinterpret_cast<HBRUSH>(::SendMessage(hDlg, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(hDlg)));
        if (!b)
            b = GetSysColorBrush(COLOR_BTNFACE);
        RECT rc;
        ::GetClientRect(hDlg, &rc);
        FillRect(dc, &rc, b);
        return 1;
    }
    case DM_GETDEFID: {
        // An id set explicitly wins. Otherwise the first child in tab order that shows the default
        // look supplies it.
        if (s.nDefId)
            return MAKELONG(s.nDefId, DC_HASDEFID);
        for (HWND h : ChildrenInOrder(hDlg))
            if (DlgCode(h) & DLGC_DEFPUSHBUTTON)
                return MAKELONG(::GetDlgCtrlID(h), DC_HASDEFID);
        return 0;
    }
    case DM_SETDEFID: {
        // Read before the new id is stored, since DefaultId would report the new one afterwards.
        UINT old = DefaultId(hDlg);
        WithState(hDlg, [&](DialogState& st) { st.nDefId = static_cast<UINT>(wp); });
        HWND oldBtn = old ? ::GetDlgItem(hDlg, static_cast<int>(old)) : nullptr;
        HWND newBtn = wp ? ::GetDlgItem(hDlg, static_cast<int>(wp)) : nullptr;
        // A button is restyled only if it currently has the opposite look, which spares repaints
        // and leaves controls that are not push buttons alone.
        if (oldBtn && oldBtn != newBtn && (DlgCode(oldBtn) & DLGC_DEFPUSHBUTTON))
            ::SendMessage(oldBtn, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        if (newBtn && (DlgCode(newBtn) & DLGC_UNDEFPUSHBUTTON))
            ::SendMessage(newBtn, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return TRUE;
    }
    case WM_NEXTDLGCTL: {
        HWND target;
        HWND focus = ::GetFocus();
        // The low word of lp tells how to read wp: nonzero makes it the handle of the target, zero
        // makes it a direction, with nonzero meaning backwards.
        if (LOWORD(lp))
            target = reinterpret_cast<HWND>(wp);
        else
            target = ::GetNextDlgTabItem(hDlg, focus && ::IsChild(hDlg, focus) ? focus : nullptr, wp != 0);
        // A handle that is not inside this dialog is ignored, so the message cannot push the focus
        // to another window.
        if (target && ::IsChild(hDlg, target))
            DlgSetFocus(hDlg, target);
        return 0;
    }
    case WM_CLOSE: {
        HWND cancel = ::GetDlgItem(hDlg, IDCANCEL);
        // Closing is turned into a Cancel command and the window is not destroyed here. A disabled
        // Cancel button blocks it; without such a button the command is still posted, with a null
        // control.
        if (!cancel || ::IsWindowEnabled(cancel))
            ::PostMessage(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_ACTIVATE:
        // On deactivation the focus is noted while it is still inside the dialog, so that the next
        // activation can return to the same control.
        if (LOWORD(wp) == WA_INACTIVE) {
            HWND f = ::GetFocus();
            if (f && ::IsChild(hDlg, f))
                WithState(hDlg, [&](DialogState& st) { st.hLastFocus = f; });
        } else {
            RestoreFocus(hDlg);
        }
        return 0;
    case WM_SETFOCUS:
        RestoreFocus(hDlg);
        return 0;
    case WM_NCDESTROY:
        ForgetDialog(hDlg);
        return ::DefWindowProc(hDlg, msg, wp, lp);
    }
    return ::DefWindowProc(hDlg, msg, wp, lp);
}

HWND CreateDialogIndirectParam(HINSTANCE inst, LPCDLGTEMPLATE tpl, HWND parent, DLGPROC proc, LPARAM init)
{
    DialogTemplate t;
    // Templates in memory carry no size: read at most what a template can hold.
    if (!tpl || !ParseDialogTemplate(static_cast<const BYTE*>(tpl), 0x10000, &t))
        return nullptr;
    return CreateDialogFrom(t, inst, parent, proc, init, nullptr);
}

HWND CreateDialogParam(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc, LPARAM init)
{
    DWORD size = 0;
    const BYTE* p = FindDialogTemplate(inst, name, &size);
    DialogTemplate t;
    // A missing template and a malformed one report the same error code.
    if (!p || !ParseDialogTemplate(p, size, &t)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return CreateDialogFrom(t, inst, parent, proc, init, nullptr);
}

// Runs a dialog that has just been created and destroys it at the end. Returns the EndDialog
// value, or -1 when creation failed or the window went away without leaving its state behind.
static INT_PTR RunModal(HWND hDlg, HWND parent)
{
    if (!hDlg)
        return -1;
    // Done after creation, so a dialog that could not be created never leaves its owner disabled.
    HWND owner = DisableOwner(parent);
    // Recorded so that EndDialog can enable the owner before it hides the dialog.
    WithState(hDlg, [&](DialogState& s) { s.hModalOwner = owner; });
    if (::IsWindow(hDlg) && !::IsWindowVisible(hDlg))
        ::ShowWindow(hDlg, SW_SHOWNORMAL);
    RunDialogLoop(hDlg, nullptr);
    // Must come before DestroyWindow, because the state is erased during WM_NCDESTROY.
    DialogState s;
    INT_PTR r = GetState(hDlg, &s) ? s.nResult : -1;
    // Covers a dialog that was destroyed or quit without EndDialog; after a normal end it just
    // repeats the call.
    if (owner)
        ::EnableWindow(owner, TRUE);
    if (::IsWindow(hDlg)) {
        // The owner is activated while the dialog still exists, so activation does not drift to
        // some other window when the dialog is destroyed.
        if (owner && ::GetActiveWindow() == hDlg)
            ::SetActiveWindow(owner);
        ::DestroyWindow(hDlg);
    }
    return r;
}

INT_PTR DialogBoxIndirectParam(HINSTANCE inst, LPCDLGTEMPLATE tpl, HWND parent, DLGPROC proc, LPARAM init)
{
    return RunModal(CreateDialogIndirectParam(inst, tpl, parent, proc, init), parent);
}

INT_PTR DialogBoxParam(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc, LPARAM init)
{
    return RunModal(CreateDialogParam(inst, name, parent, proc, init), parent);
}

HWND host::user::CreateDialogFromTemplate(
    const DialogTemplate& t, HINSTANCE inst, HWND parent, DLGPROC proc, LPARAM init)
{
    return CreateDialogFrom(t, inst, parent, proc, init, nullptr);
}

INT_PTR host::user::DialogBoxFromTemplate(
    const DialogTemplate& t, HINSTANCE inst, HWND parent, DLGPROC proc, LPARAM init)
{
    return RunModal(CreateDialogFrom(t, inst, parent, proc, init, nullptr), parent);
}

// Marks the dialog as ended and hides it, but does not destroy it; for a modal dialog that follows
// once the loop has returned. FALSE means the window is not a known dialog.
BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    bool found = false;
    HWND owner = nullptr;
    // The owner is taken out of the state, so a second call does not enable it again. The window
    // calls wait until the lock is released, as the messages they send come back to code that
    // takes it.
    WithState(hDlg, [&](DialogState& s) {
        s.bEnded = true;
        s.nResult = nResult;
        owner = s.hModalOwner;
        s.hModalOwner = nullptr;
        found = true;
    });
    if (!found)
        return FALSE;
    // The owner is enabled before the dialog hides, so the activation passes to it rather than
    // leaving the program without an active window.
    if (owner && ::IsWindow(owner))
        ::EnableWindow(owner, TRUE);
    ::ShowWindow(hDlg, SW_HIDE);
    // Wake the modal loop, which checks the flag between messages.
    ::PostMessage(hDlg, WM_NULL, 0, 0);
    return TRUE;
}

// Finds the next usable WS_TABSTOP control after hCtl, wrapping at the end. When there is none it
// returns hCtl, which may be null.
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    std::vector<HWND> v = ChildrenInOrder(hDlg);
    if (v.empty())
        return nullptr;
    // Reversing the list lets the forward search below serve for the backward direction as well.
    if (bPrevious)
        std::reverse(v.begin(), v.end());
    // A null hCtl, or one that is not a direct child, starts the search at the first entry, or at
    // the last control when going backwards.
    size_t start = 0;
    auto at = std::find(v.begin(), v.end(), hCtl);
    if (hCtl && at != v.end())
        start = static_cast<size_t>(at - v.begin()) + 1;
    // With three controls and hCtl the third, start is 3 and 3 % 3 = 0, so the search goes on at
    // the first. The control itself is tried last.
    for (size_t k = 0; k < v.size(); ++k) {
        HWND h = v[(start + k) % v.size()];
        if (IsUsable(h) && (::GetWindowLong(h, GWL_STYLE) & WS_TABSTOP))
            return h;
    }
    return hCtl;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    std::vector<HWND> v = ChildrenInOrder(hDlg);
    auto at = std::find(v.begin(), v.end(), hCtl);
    if (at == v.end())
        return hCtl;
    size_t i = static_cast<size_t>(at - v.begin());
    // The group runs from its WS_GROUP control to the control before the next one.
    size_t first = i;
    // Without any WS_GROUP before the control, the group starts at the first child.
    while (first > 0 && !(::GetWindowLong(v[first], GWL_STYLE) & WS_GROUP))
        --first;
    size_t last = i;
    while (last + 1 < v.size() && !(::GetWindowLong(v[last + 1], GWL_STYLE) & WS_GROUP))
        ++last;
    size_t n = last - first + 1;
    for (size_t k = 1; k <= n; ++k) {
        // Offsets count from the start of the group. In a group of three, going back from the
        // first gives (0 + 3 - 1) % 3 = 2, the last one. Adding n before subtracting k keeps the
        // unsigned value from going below zero.
        size_t off = bPrevious ? (i - first + n - k) % n : (i - first + k) % n;
        HWND h = v[first + off];
        if (IsUsable(h))
            return h;
    }
    return hCtl;
}

// Turns navigation keys into focus changes and commands, and dispatches everything else for the
// dialog itself. TRUE therefore means the message is finished and the caller must not dispatch it
// again.
BOOL IsDialogMessage(HWND hDlg, LPMSG m)
{
    if (!m || !::IsWindow(hDlg) || (m->hwnd != hDlg && !::IsChild(hDlg, m->hwnd)))
        return FALSE;
    if (m->message == WM_KEYDOWN || m->message == WM_CHAR) {
        LRESULT code = DlgCode(m->hwnd, m->wParam, m);
        // A control that asks for this very message gets it through the normal dispatch, ahead of
        // all dialog keys.
        if (!(code & DLGC_WANTMESSAGE)) {
            HWND focus = ::GetFocus();
            // Focus outside the dialog counts as none, so Tab then starts from the first control.
            if (focus && !::IsChild(hDlg, focus))
                focus = nullptr;
            if (m->message == WM_CHAR) {
                // The characters for Tab, Enter and Escape are dropped here and do not reach the
                // control, apart from a Tab the control has asked for with DLGC_WANTTAB.
                if (m->wParam == '\t' || m->wParam == '\r' || m->wParam == 27)
                    if (!(m->wParam == '\t' && (code & DLGC_WANTTAB)))
                        return TRUE;
            } else {
                switch (m->wParam) {
                case VK_TAB:
                    // Leaving the switch leads to the translate and dispatch at the end, so the
                    // control receives the Tab as input.
                    if (code & DLGC_WANTTAB)
                        break;
                    DlgSetFocus(hDlg, ::GetNextDlgTabItem(hDlg, focus, (::GetKeyState(VK_SHIFT) & 0x8000) != 0));
                    return TRUE;
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    if ((code & DLGC_WANTARROWS) || !focus)
                        break;
                    bool back = m->wParam == VK_LEFT || m->wParam == VK_UP;
                    HWND next = ::GetNextDlgGroupItem(hDlg, focus, back);
                    // A group with a single usable control gives the same one back, and then
                    // nothing moves.
                    if (next && next != focus) {
                        DlgSetFocus(hDlg, next);
                        // Moving onto an automatic radio button also clicks it, so the selection
                        // follows the arrows. A plain radio button only gets the focus.
                        if (DlgCode(next) & DLGC_RADIOBUTTON) {
                            LONG_PTR bs = ::GetWindowLong(next, GWL_STYLE) & BS_TYPEMASK;
                            if (bs == BS_AUTORADIOBUTTON)
                                ::SendMessage(next, BM_CLICK, 0, 0);
                        }
                    }
                    return TRUE;
                }
                case VK_RETURN: {
                    UINT id = 0;
                    // Enter goes to the focused push button first, then to the dialog's default
                    // id, and finally to IDOK.
                    if (focus && IsPushButton(focus))
                        id = static_cast<UINT>(::GetDlgCtrlID(focus));
                    else if (!(id = DefaultId(hDlg)))
                        id = IDOK;
                    HWND ctl = ::GetDlgItem(hDlg, static_cast<int>(id));
                    // A disabled button swallows the key. If no control has the id, the command is
                    // still sent with a null handle, so a dialog without an OK button can react.
                    if (ctl && !::IsWindowEnabled(ctl))
                        return TRUE;
                    ::SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
                    return TRUE;
                }
                // Escape is a Cancel command under the same conditions as Enter: blocked by a
                // disabled button, sent even without one.
                case VK_ESCAPE: {
                    HWND ctl = ::GetDlgItem(hDlg, IDCANCEL);
                    if (ctl && !::IsWindowEnabled(ctl))
                        return TRUE;
                    ::SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
                    return TRUE;
                }
                }
            }
        }
    }
    ::TranslateMessage(m);
    ::DispatchMessage(m);
    return TRUE;
}

// Converts dialog units to pixels in place with this dialog's own base. At 6 by 12, a right of 40
// becomes 40 * 6 / 4 = 60 and a bottom of 16 becomes 16 * 12 / 8 = 24.
BOOL MapDialogRect(HWND hDlg, LPRECT rc)
{
    DialogState s;
    if (!rc || !GetState(hDlg, &s))
        return FALSE;
    rc->left = MulDivInt(rc->left, s.base.cx, 4);
    rc->right = MulDivInt(rc->right, s.base.cx, 4);
    rc->top = MulDivInt(rc->top, s.base.cy, 8);
    rc->bottom = MulDivInt(rc->bottom, s.base.cy, 8);
    return TRUE;
}

// Packs the units for the default 9 points, width 6 in the low word and height 12 in the high
// word. A dialog with its own font can differ, and MapDialogRect takes that into account.
LONG GetDialogBaseUnits()
{
    SIZE b = DialogBaseUnits(nullptr, 9);
    return MAKELONG(b.cx, b.cy);
}

LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT msg, WPARAM wp, LPARAM lp)
{
    HWND h = ::GetDlgItem(hDlg, id);
    return h ? ::SendMessage(h, msg, wp, lp) : 0;
}

BOOL SetDlgItemText(HWND hDlg, int id, LPCSTR text)
{
    HWND h = ::GetDlgItem(hDlg, id);
    return h ? ::SetWindowText(h, text) : FALSE;
}

UINT GetDlgItemText(HWND hDlg, int id, LPSTR text, int max)
{
    HWND h = ::GetDlgItem(hDlg, id);
    if (!h) {
        // The buffer is emptied for a missing control, so callers such as GetDlgItemInt can read
        // it regardless.
        if (text && max > 0)
            text[0] = 0;
        return 0;
    }
    return static_cast<UINT>(::GetWindowText(h, text, max));
}

BOOL SetDlgItemInt(HWND hDlg, int id, UINT value, BOOL bSigned)
{
    char buf[16];
    // The same bits print differently: 0xFFFFFFFF gives -1 when signed and 4294967295 when not.
    if (bSigned)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    else
        std::snprintf(buf, sizeof buf, "%u", value);
    return ::SetDlgItemText(hDlg, id, buf);
}

// Accepts spaces around a decimal number, and a minus sign only when bSigned is set. Any failure
// returns 0, so a real zero can be told apart only through ok.
UINT GetDlgItemInt(HWND hDlg, int id, BOOL* ok, BOOL bSigned)
{
    char buf[32];
    ::GetDlgItemText(hDlg, id, buf, sizeof buf);
    const char* p = buf;
    while (*p == ' ')
        ++p;
    bool neg = false;
    if (bSigned && *p == '-') {
        neg = true;
        ++p;
    }
    if (*p < '0' || *p > '9') {
        if (ok)
            *ok = FALSE;
        return 0;
    }
    unsigned long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<unsigned>(*p++ - '0');
        // Checked after each digit, so v stays far below the 64-bit limit however long the text
        // is.
        if (v > 0xFFFFFFFFull) {
            if (ok)
                *ok = FALSE;
            return 0;
        }
    }
    while (*p == ' ')
        ++p;
    // The signed range is not symmetric: -2147483648 is accepted while 2147483648 is refused.
    // Characters left over after the number fail as well.
    if (*p || (bSigned && v > (neg ? 0x80000000ull : 0x7FFFFFFFull))) {
        if (ok)
            *ok = FALSE;
        return 0;
    }
    if (ok)
        *ok = TRUE;
    // Negated in 64 bits because 2147483648 does not fit an int; 5 with a minus sign returns
    // 0xFFFFFFFB.
    return neg ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND hDlg, int id, UINT check)
{
    HWND h = ::GetDlgItem(hDlg, id);
    if (!h)
        return FALSE;
    ::SendMessage(h, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int id)
{
    HWND h = ::GetDlgItem(hDlg, id);
    return h ? static_cast<UINT>(::SendMessage(h, BM_GETCHECK, 0, 0)) : 0;
}

// Both ends of the id range are included. A check id outside it clears all the buttons, and ids
// without a control are passed over.
BOOL CheckRadioButton(HWND hDlg, int first, int last, int check)
{
    for (int id = first; id <= last; ++id)
        ::CheckDlgButton(hDlg, id, id == check ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

// --- the class library -------------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND h = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC) : nullptr;
    // A missing control fails the whole exchange, which UpdateData reports, and the null result
    // tells the DDX functions to skip their transfer.
    if (!h) {
        HostLog("【CDataExchange::PrepareCtrl】no control %d", nIDC);
        Fail();
    }
    return h;
}

// Binds a member object to its control. UpdateData runs many times over a dialog's life, so an
// object that already has a window is left as it is.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (rControl.m_hWnd)
        return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (h && !rControl.SubclassWindow(h)) {
        HostLog("【DDX_Control】control %d is already bound", nIDC);
        pDX->Fail();
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h)
        return;
    if (pDX->m_bSaveAndValidate) {
        // One more than the text length makes room for the terminator. ReleaseBuffer then sets the
        // string's length from what was written.
        int n = ::GetWindowTextLength(h);
        LPSTR buf = value.GetBuffer(n + 1);
        ::GetWindowText(h, buf, n + 1);
        value.ReleaseBuffer();
    } else {
        ::SetWindowText(h, value);
    }
}

// When the text is not a valid signed number the exchange fails and value keeps its old content.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h)
        return;
    if (pDX->m_bSaveAndValidate) {
        BOOL ok = FALSE;
        UINT v = ::GetDlgItemInt(pDX->m_pDlgWnd->m_hWnd, nIDC, &ok, TRUE);
        if (ok)
            value = static_cast<int>(v);
        else
            pDX->Fail();
    } else {
        ::SetDlgItemInt(pDX->m_pDlgWnd->m_hWnd, nIDC, static_cast<UINT>(value), TRUE);
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h)
        return;
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
    else
        ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// Maps a radio group to an index, with nIDC being the group's first button. Saving gives -1 when
// none is checked, and loading -1 unchecks them all.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    HWND first = pDX->PrepareCtrl(nIDC);
    if (!first)
        return;
    std::vector<HWND> v = ChildrenInOrder(::GetParent(first));
    auto at = std::find(v.begin(), v.end(), first);
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    for (auto it = at; it != v.end(); ++it) {
        const LONG_PTR style = ::GetWindowLong(*it, GWL_STYLE);
        // The first control usually carries WS_GROUP itself, so only a later one marks the start
        // of the next group.
        if (it != at && (style & WS_GROUP))
            break;
        const LONG_PTR type = style & BS_TYPEMASK;
        // Other controls inside the group are skipped without being counted, so a label between
        // two buttons does not shift the index.
        if (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON)
            continue;
        if (pDX->m_bSaveAndValidate) {
            // The value < 0 test keeps the first checked button if several are checked.
            if (::SendMessage(*it, BM_GETCHECK, 0, 0) == BST_CHECKED && value < 0)
                value = index;
        } else {
            ::SendMessage(*it, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

// WM_INITDIALOG and the OK and Cancel commands reach the virtual handlers from here, which is how
// derived classes take part without a dialog procedure.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_MESSAGE(WM_SETFONT, HandleSetFont)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate))
    , m_nIDHelp(nIDTemplate)
    , m_pParentWnd(pParentWnd)
{
}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName)
    , m_pParentWnd(pParentWnd)
{
}

// Destroys a window that is still there, so it cannot outlive the object its messages are sent to.
CDialog::~CDialog()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

HINSTANCE CDialog::GetTemplateModule() const { return m_hTemplateModule ? m_hTemplateModule : AfxGetResourceHandle(); }

// Creation step shared by Create, CreateIndirect and DoModal. m_bModal must be set before the
// call, since it decides whether the window may show itself. An object that already has a window
// is refused.
BOOL CDialog::CreateFromTemplate(const BYTE* tpl, DWORD size, CWnd* pParentWnd)
{
    if (m_hWnd)
        return FALSE;
    DialogTemplate t;
    if (!tpl || !ParseDialogTemplate(tpl, size, &t))
        return FALSE;
    // This changes the member for good; DoModal puts the old value back afterwards.
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (m_bModal)
        t.dwStyle &= ~WS_VISIBLE; // shown by the modal loop once the owner is disabled
    // No dialog procedure is passed: the object is bound during creation and gets its messages
    // through its message map.
    HWND h = CreateDialogFrom(t, GetTemplateModule(), parent, nullptr, 0, this);
    // Creation can fail after the object was attached. Dropping the dead handle lets a later
    // Create get past the check at the top.
    if (!h && m_hWnd && !::IsWindow(m_hWnd))
        m_hWnd = nullptr;
    return h != nullptr && h == m_hWnd;
}

BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd* pParentWnd)
{
    // A null name keeps the one given to the constructor.
    if (lpszTemplateName)
        m_lpszTemplateName = lpszTemplateName;
    DWORD size = 0;
    const BYTE* p = FindDialogTemplate(GetTemplateModule(), m_lpszTemplateName, &size);
    if (!p) {
        HostLog("【CDialog::Create】no dialog template");
        return FALSE;
    }
    m_bModal = FALSE;
    return CreateFromTemplate(p, size, pParentWnd);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd)
{
    m_bModal = FALSE;
    return CreateFromTemplate(static_cast<const BYTE*>(lpDialogTemplate), 0x10000, pParentWnd);
}

namespace {

// Inside the modal loop a message first walks PreTranslateMessage from its window up to the dialog;
// one for another window goes to the application's as the main loop would.
bool ModalPretranslate(HWND hDlg, MSG* m)
{
    // FALSE from the walk lets RunDialogLoop go on with IsDialogMessage.
    if (m->hwnd == hDlg || ::IsChild(hDlg, m->hwnd))
        return CWnd::WalkPreTranslateTree(hDlg, m) != FALSE;
    CWinApp* app = AfxGetApp();
    return app && app->PreTranslateMessage(m);
}

} // namespace

// Creates the dialog, runs it until it ends and destroys its window before returning, so the
// object can be used for another DoModal. Returns -1 when the template is missing or the creation
// fails.
INT_PTR CDialog::DoModal()
{
    DWORD size = 0;
    const BYTE* p = FindDialogTemplate(GetTemplateModule(), m_lpszTemplateName, &size);
    if (!p) {
        HostLog("【CDialog::DoModal】no dialog template");
        return -1;
    }
    m_bModal = TRUE;
    // Stays -1 if the window disappears without EndDialog having been called.
    m_nModalResult = -1;
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    // Without a parent window the application's main window becomes the owner and is disabled
    // during the loop.
    if (!parent) {
        CWnd* main = AfxGetMainWnd();
        parent = main ? main->m_hWnd : nullptr;
    }
    // CreateFromTemplate overwrites m_pParentWnd. Restoring it keeps the main window fallback from
    // sticking to the object.
    CWnd* savedParent = m_pParentWnd;
    if (!CreateFromTemplate(p, size, parent ? CWnd::FromHandle(parent) : nullptr)) {
        m_pParentWnd = savedParent;
        m_bModal = FALSE;
        return -1;
    }
    m_pParentWnd = savedParent;
    HWND owner = DisableOwner(parent);
    // A local handle serves the loop and the clean-up, so they do not depend on m_hWnd staying set
    // when the window is destroyed.
    HWND hDlg = m_hWnd;
    WithState(hDlg, [&](DialogState& s) { s.hModalOwner = owner; });
    if (::IsWindow(hDlg) && !::IsWindowVisible(hDlg)) {
        // OnInitDialog may already have called EndDialog, and then the dialog is never shown.
        DialogState s;
        if (GetState(hDlg, &s) && !s.bEnded)
            ::ShowWindow(hDlg, SW_SHOWNORMAL);
    }
    RunDialogLoop(hDlg, ModalPretranslate);
    DialogState s;
    // When the state is already gone, the value that CDialog::EndDialog put in the member remains
    // the result.
    if (GetState(hDlg, &s))
        m_nModalResult = s.nResult;
    if (owner)
        ::EnableWindow(owner, TRUE);
    if (::IsWindow(hDlg)) {
        if (owner && ::GetActiveWindow() == hDlg)
            ::SetActiveWindow(owner);
        ::DestroyWindow(hDlg);
    }
    m_bModal = FALSE;
    return m_nModalResult;
}

// The result is also kept in the object, where it survives the window's state. A modeless dialog
// is only hidden by this and still has to be destroyed.
void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    ::EndDialog(m_hWnd, nResult);
}

// Loads the controls from the members through DoDataExchange. TRUE leaves the initial focus to the
// dialog manager; an override that sets the focus itself should return FALSE.
BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed validation keeps the dialog open with the user's input in place.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// TRUE copies the controls into the members and FALSE goes the other way. Returns FALSE without a
// window or when some DDX step marked the exchange as failed.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    if (!m_hWnd)
        return FALSE;
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return dx.m_bFailed ? FALSE : TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (!m_hWnd || !pMsg)
        return FALSE;
    // Only keyboard messages go to the dialog manager here; everything else dispatches as usual.
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST)
        return FALSE;
    // IsDialogMessage dispatches what it accepts, so TRUE here tells the loop to leave the message
    // alone.
    return ::IsDialogMessage(m_hWnd, pMsg);
}

// A zero lParam makes WM_NEXTDLGCTL read wParam as a direction: 0 here for the next control, 1
// below for the previous one.
void CDialog::NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0); }

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    // The nonzero lParam marks wParam as a window handle, not a direction.
    if (pWndCtrl)
        ::SendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), 1);
}

void CDialog::SetDefID(UINT nID) { ::SendMessage(m_hWnd, DM_SETDEFID, nID, 0); }

// The id is in the low word; the high word holds DC_HASDEFID when there is a default, and the
// whole value is 0 when there is none.
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }

// The return value travels back to CreateDialogFrom, where it decides who sets the first focus.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

LRESULT CDialog::HandleSetFont(WPARAM wParam, LPARAM)
{
    // The default handling comes first, so the dialog's state already holds the new font when
    // OnSetFont runs.
    Default();
    if (wParam)
        OnSetFont(CFont::FromHandle(reinterpret_cast<HFONT>(wParam)));
    return 0;
}
