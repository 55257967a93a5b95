/*
 * Shows message and question boxes, skinned or plain, on behalf of the platform. Two hooks pick
 * the box class by the skin setting, run it modally and turn to the host's box when it cannot be
 * made. The classes share field setup, layout, button handling and countdown through templates, so
 * a change there reaches both. In OnInitDialog, PrepareBox must run after the base class has
 * attached the controls and before the window is centred, since it sizes the window. A button or
 * the expired countdown ends the box and leaves the answer in m_nChosen.
 */
#include "skin/DlgMsgBox.h"

#include "host/base/codepage.h"
#include "host/sys/module.h"
#include "host/sys/profile.h"
#include "host/user/icon.h"
#include "host/user/sysinfo.h"
#include "platform/LogFile.h"
#include "platform/MessageBox.h"
#include "platform/SkinPaths.h"
#include "skin/GdiHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The low four bits of type choose the set, with the numbers of the Windows MB_ constants. Entries
// from nButtons on are 0 or null and stand for no button.
MsgBoxButtons MsgBoxButtonSet(UINT type)
{
    switch (type & 0xF) {
    case 1:
        return { 2, { IDOK, IDCANCEL, 0 }, { 29700, 29706, 0 }, { "IDOK", "IDCANCEL", nullptr } };
    case 2:
        return { 3, { IDABORT, IDRETRY, IDIGNORE }, { 29701, 29702, 29703 }, { "IDABORT", "IDRETRY", "IDIGNORE" } };
    case 3:
        return { 3, { IDYES, IDNO, IDCANCEL }, { 29704, 29705, 29706 }, { "IDYES", "IDNO", "IDCANCEL" } };
    case 4:
        return { 2, { IDYES, IDNO, 0 }, { 29704, 29705, 0 }, { "IDYES", "IDNO", nullptr } };
    case 5:
        return { 2, { IDRETRY, IDCANCEL, 0 }, { 29702, 29706, 0 }, { "IDRETRY", "IDCANCEL", nullptr } };
    default:
        // Set 0, and the undefined sets, which no caller passes: a single OK.
        return { 1, { IDOK, 0, 0 }, { 29700, 0, 0 }, { "IDOK", nullptr, nullptr } };
    }
}

// 0x30, no icon bits and unknown values all end in the exclamation icon.
LPCSTR MsgBoxSystemIcon(UINT type)
{
    switch (type & 0xF0) {
    case 0x10:
        return IDI_HAND;
    case 0x20:
        return IDI_QUESTION;
    case 0x40:
        return IDI_ASTERISK;
    default:
        return IDI_EXCLAMATION;
    }
}

namespace {

// One line of a box text: [begin, end), and where the next begins (null after the last). Lines
// break where the text control breaks them: at CR or LF, with a CR or LF right after it in the
// same break, and at backslash-n; a double-byte character is never taken apart.
struct BoxLine {
    const char* begin;
    const char* end;
    const char* next;
};

// With three LF between a and b, the first break takes two of them and the next line is empty and
// ends at the third: a, an empty line, b. Two LF give no empty line. A text that ends in a break
// still yields a last empty line.
BoxLine LineAt(const char* p)
{
    const char* e = p;
    // In some double-byte code pages the backslash value occurs as a second byte, so pairs are
    // stepped over whole. The test of e[1] keeps a lone lead byte at the end from jumping past the
    // terminator.
    while (*e && *e != '\r' && *e != '\n' && !(e[0] == '\\' && e[1] == 'n'))
        e += IsDBCSLeadByte(static_cast<BYTE>(*e)) && e[1] ? 2 : 1;
    const char* next = nullptr;
    if (*e == '\\') {
        next = e + 2;
    } else if (*e) {
        next = e + 1;
        if (*next == '\r' || *next == '\n')
            ++next;
    }
    return { p, e, next };
}

SIZE LineExtent(HDC hdc, const char* p, size_t n)
{
    SIZE sz { 0, 0 };
    // An empty line is as high as a space.
    if (n == 0)
        ::GetTextExtentPoint32(hdc, " ", 1, &sz);
    else
        ::GetTextExtentPoint32(hdc, p, static_cast<int>(n), &sz);
    return sz;
}

} // namespace

// The width is that of the widest line, the height the sum of the lines plus 2 for each: three
// lines of 16 give 54. Null text counts as one empty line.
SIZE MeasureMsgBoxText(HDC hdc, LPCSTR text)
{
    SIZE total { 0, 0 };
    for (const char* p = text ? text : ""; p;) {
        const BoxLine line = LineAt(p);
        const SIZE sz = LineExtent(hdc, line.begin, static_cast<size_t>(line.end - line.begin));
        if (sz.cx > total.cx)
            total.cx = sz.cx;
        total.cy += sz.cy + 2;
        p = line.next;
    }
    return total;
}

// Cuts lines to maxWidth and stops at the line that would pass maxHeight. With 40 available and
// lines of 16 + 2, two take 36 and the third would make 54, so the second is cut anew and the text
// ends there. The first line is kept even if it is too high.
std::string FitMsgBoxText(HDC hdc, LPCSTR text, int maxWidth, int maxHeight)
{
    std::string out;
    size_t lastLine = 0, lastLength = 0; // the last kept line in out
    int height = 0;
    bool changed = false;
    for (const char* p = text ? text : ""; p;) {
        const BoxLine line = LineAt(p);
        const size_t n = static_cast<size_t>(line.end - line.begin);
        const std::string piece = CutTextToWidth(hdc, line.begin, n, maxWidth);
        changed = changed || piece.size() != n;
        // The same height rule as in MeasureMsgBoxText, which measures the result afterwards; the
        // two must stay in step.
        const int h = LineExtent(hdc, piece.data(), piece.size()).cy + 2;
        if (height + h > maxHeight && height > 0) {
            // The rest does not fit: the last line shown says so.
            const std::string last = out.substr(lastLine, lastLength);
            // Takes off the last line together with its break, as no line follows it now.
            out.resize(lastLine);
            out += CutTextToWidth(hdc, last.data(), last.size(), maxWidth, true);
            return out;
        }
        lastLine = out.size();
        lastLength = piece.size();
        out += piece;
        height += h;
        // The line's own break, so the box draws what it measured.
        if (line.next)
            out.append(line.end, line.next);
        p = line.next;
    }
    return changed ? out : std::string(text ? text : "");
}

namespace {

// A control that the template lacks counts as 0 by 0, so the layout works without it.
SIZE ControlSize(CWnd* dlg, int id)
{
    RECT rc { 0, 0, 0, 0 };
    HWND h = ::GetDlgItem(dlg->m_hWnd, id);
    if (h)
        ::GetWindowRect(h, &rc);
    return SIZE { rc.right - rc.left, rc.bottom - rc.top };
}

void PlaceControl(CWnd* dlg, int id, int x, int y, int cx, int cy)
{
    if (HWND h = ::GetDlgItem(dlg->m_hWnd, id))
        ::MoveWindow(h, x, y, cx, cy, TRUE);
}

void ShowControl(CWnd* dlg, int id, int show)
{
    if (HWND h = ::GetDlgItem(dlg->m_hWnd, id))
        ::ShowWindow(h, show);
}

const int kButtonIds[3] = { IDC_MSGBOX_BTN1, IDC_MSGBOX_BTN2, IDC_MSGBOX_BTN3 };

// What both boxes share: buttons, default, measuring, layout, answer fields and countdown.
// Skinned boxes pass their inner-area offsets; the plain box passes zeros.
template <class Box> void PrepareBox(Box* box, const RECT* inner, BOOL iconShown)
{
    const bool skinned = inner != nullptr;
    MsgBoxButtons set = MsgBoxButtonSet(box->m_nType);
    box->m_nButtons = set.nButtons;
    for (int i = 0; i < 3; ++i) {
        box->m_nResult[i] = set.nResult[i];
        if (i < set.nButtons) {
            CString caption;
            caption.LoadString(set.nCaption[i]);
            ::SetDlgItemText(box->m_hWnd, kButtonIds[i], caption);
            ShowControl(box, kButtonIds[i], SW_SHOW);
        }
        // A button beyond the set keeps the template's state (the templates hide them).
    }

    box->m_nDefaultResult = box->m_nResult[0];
    // -1 stands for unknown default bits: the first button gets the focus. -2 means the wanted
    // button is not in the set, as with type 0x201 and its two buttons: focus and default id are
    // left alone. In both cases the default result is that of the first button.
    int defIndex = -1;
    switch (box->m_nType & 0xF00) {
    case 0:
        defIndex = 0;
        break;
    case 0x100:
        defIndex = box->m_nButtons >= 2 ? 1 : -2;
        break;
    case 0x200:
        defIndex = box->m_nButtons == 3 ? 2 : -2;
        break;
    default:
        break;
    }
    if (defIndex >= 0) {
        box->m_nDefaultResult = box->m_nResult[defIndex];
        // DM_SETDEFID decides what Enter presses; WM_NEXTDLGCTL moves the focus and the default
        // border with it.
        box->SendMessage(DM_SETDEFID, static_cast<WPARAM>(kButtonIds[defIndex]));
        box->SendMessage(
            WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(box->m_hWnd, kButtonIds[defIndex])), TRUE);
    } else if (defIndex == -1) {
        box->SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(box->m_hWnd, kButtonIds[0])), TRUE);
    }

    SIZE icon = ControlSize(box, IDC_MSGBOX_ICON);
    SIZE btn = ControlSize(box, IDC_MSGBOX_BTN1);
    SIZE count = ControlSize(box, IDC_MSGBOX_COUNTDOWN);
    int L = 0, T = 0, Ri = 0, Bi = 0;
    if (skinned) {
        RECT client;
        ::GetClientRect(box->m_hWnd, &client);
        L = inner->left;
        T = inner->top;
        Ri = client.right - inner->right;
        Bi = client.bottom - inner->bottom;
        // OnPaintFore paints the icon at 32 by 32, so a larger control must not stretch the
        // layout.
        if (icon.cx > 32)
            icon.cx = 32;
        if (icon.cy > 32)
            icon.cy = 32;
    }
    const int n = box->m_nButtons;
    // The answer field takes a row one button high plus a gap of 8, and no room when there is
    // none.
    const int extra = box->m_bAnswer ? btn.cy + 8 : 0;
    const DWORD style = static_cast<DWORD>(::GetWindowLong(box->m_hWnd, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLong(box->m_hWnd, GWL_EXSTYLE));
    const int buttonsWidth = n * (btn.cx + 10) + 54;
    struct Layout {
        int iconY, textL, textT, content, width;
        RECT win;
    };
    // Turns a text size into positions and a window size without touching a window, so it can run
    // first on a probe and then on the real text. The lower of icon and text is centred against
    // the other: icon 32 and text 16 put the text at T + 8 + 14 / 2 = T + 15 and make content 48.
    auto layout = [&](SIZE text) {
        Layout o;
        o.iconY = T + 8;
        o.textL = skinned ? (iconShown ? 2 * L + icon.cx + 16 : L + 8) : icon.cx + 16;
        o.textT = T + 8;
        if (icon.cy > text.cy + 2) {
            o.textT = T + 8 + (icon.cy - text.cy - 2) / 2;
            o.content = icon.cy + 16;
        } else {
            o.iconY = T + 8 + (text.cy + 2 - icon.cy) / 2;
            o.content = text.cy + (skinned ? 18 : 26);
        }
        o.width = o.textL + text.cx + 8;
        if (o.width < buttonsWidth)
            o.width = buttonsWidth;
        o.win = { 0, 0, skinned ? o.width + L + Ri : o.width,
            skinned ? T + 8 + o.content + extra + btn.cy + Bi : o.content + extra + btn.cy + 8 };
        // For the plain box win is the client size up to here, and Windows adds title and frame.
        // The skinned box has its borders in L, T, Ri and Bi already.
        if (!skinned)
            ::AdjustWindowRectEx(&o.win, style, FALSE, exStyle);
        return o;
    };

    // The box never outgrows the work area: the text keeps the lines and the width that fit.
    RECT work { 0, 0, 0, 0 };
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    // The probe is so large that the text, not the buttons or the icon, sets the size; window
    // minus probe is then the fixed part. If the probe window is 100080 wide, a work area of 1920
    // leaves 1840 for the text.
    const int probe = 100000;
    const Layout big = layout(SIZE { probe, probe });
    const int maxTextW = (work.right - work.left) - ((big.win.right - big.win.left) - probe);
    const int maxTextH = (work.bottom - work.top) - ((big.win.bottom - big.win.top) - probe);

    SIZE text { 0, 0 };
    HDC hdc = ::GetDC(box->m_hWnd);
    if (hdc) {
        // The text must be measured in the dialog's own font, or lines would be cut at the wrong
        // place.
        HGDIOBJ oldFont = box->m_pFont ? ::SelectObject(hdc, box->m_pFont->m_hObject) : nullptr;
        const std::string fitted = FitMsgBoxText(hdc, box->m_strText, maxTextW, maxTextH);
        // The control got the full text from the data exchange, so a cut text is set there again.
        // Keeping it in m_strText makes the measuring below and later exchanges use the same text.
        if (fitted != static_cast<LPCSTR>(box->m_strText)) {
            theLog.Printf("【%s::OnInitDialog】a text of %d bytes is cut to what the screen holds",
                skinned ? "CDlgMsgBox" : "CDlgMsgBoxPlain", box->m_strText.GetLength());
            box->m_strText = fitted.c_str();
            ::SetDlgItemText(box->m_hWnd, IDC_MSGBOX_TEXT, box->m_strText);
        }
        text = MeasureMsgBoxText(hdc, box->m_strText);
        if (oldFont)
            ::SelectObject(hdc, oldFont);
        ::ReleaseDC(box->m_hWnd, hdc);
    } else {
        SkipPaint(box->m_hWnd, skinned ? "CDlgMsgBox::OnInitDialog" : "CDlgMsgBoxPlain::OnInitDialog", false);
    }

    const Layout o = layout(text);
    PlaceControl(box, IDC_MSGBOX_ICON, L + 8, o.iconY, icon.cx, icon.cy);
    PlaceControl(box, IDC_MSGBOX_TEXT, o.textL, o.textT, text.cx, text.cy + 2);
    // Both answer fields get the same place; which one shows is settled further down.
    PlaceControl(box, IDC_MSGBOX_ANSWER1, o.textL, o.textT + text.cy + 2 + 4, text.cx, btn.cy);
    PlaceControl(box, IDC_MSGBOX_ANSWER2, o.textL, o.textT + text.cy + 2 + 4, text.cx, btn.cy);
    const int btnY = (skinned ? T : 0) + o.content + extra;
    // Two buttons 75 wide need 2 * 85 + 54 = 224. At that width they start at 32 and 117 and end
    // at 192, and a countdown 20 wide is centred in the remaining 32, at 198.
    int x = (o.width - buttonsWidth) / 2 + 32;
    int right = x;
    for (int i = 0; i < n; ++i) {
        PlaceControl(box, kButtonIds[i], x, btnY, btn.cx, btn.cy);
        right = x + btn.cx;
        x += btn.cx + 10;
    }
    PlaceControl(box, IDC_MSGBOX_COUNTDOWN, right + (o.width - right - count.cx) / 2, btnY + (btn.cy - count.cy) / 2,
        count.cx, count.cy);
    ::SetWindowPos(
        box->m_hWnd, nullptr, 0, 0, o.win.right - o.win.left, o.win.bottom - o.win.top, SWP_NOZORDER | SWP_NOACTIVATE);

    if (!box->m_bAnswer) {
        ShowControl(box, IDC_MSGBOX_ANSWER1, SW_HIDE);
        ShowControl(box, IDC_MSGBOX_ANSWER2, SW_HIDE);
    } else if (box->m_bAltAnswer) {
        ShowControl(box, IDC_MSGBOX_ANSWER1, SW_HIDE);
        ShowControl(box, IDC_MSGBOX_ANSWER2, SW_SHOW);
    } else {
        // 29853 keeps the template's state; the templates hide it, as it lies where 29852 does.
        ShowControl(box, IDC_MSGBOX_ANSWER1, SW_SHOW);
    }

    // The first number shows at once; timer 1 then reaches BoxTick through WindowProc every
    // second.
    if (box->m_nCountdown > 0) {
        ::SetTimer(box->m_hWnd, 1, 1000, nullptr);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d", box->m_nCountdown);
        ::SetDlgItemText(box->m_hWnd, IDC_MSGBOX_COUNTDOWN, buf);
    }
}

template <class Box> void BoxButton(Box* box, int index)
{
    // A command from a button outside the set is ignored; its result would be 0.
    if (index >= box->m_nButtons)
        return;
    if (box->m_nCountdown > 0)
        ::KillTimer(box->m_hWnd, 1);
    // Stored before the box ends, because OnOK closes an MFC dialog with IDOK whichever button was
    // pressed. It is used with an answer field since it first fetches the edit texts into the
    // members.
    box->m_nChosen = box->m_nResult[index];
    if (box->m_bAnswer)
        box->OnOK();
    else
        box->EndDialog(box->m_nResult[index]);
}

// The timer's second; TRUE when the box ended.
template <class Box> void BoxTick(Box* box)
{
    if (box->m_nCountdown <= 0)
        return;
    // Starting at 3, the box shows 2, 1, 0 and ends on the third tick.
    --box->m_nCountdown;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", box->m_nCountdown);
    ::SetDlgItemText(box->m_hWnd, IDC_MSGBOX_COUNTDOWN, buf);
    if (box->m_nCountdown > 0)
        return;
    ::KillTimer(box->m_hWnd, 1);
    // Mouse capture held by the box is given back before its window goes.
    if (::GetCapture() == box->m_hWnd)
        ::ReleaseCapture();
    // Running out is the default answer, with no answer text.
    box->m_nChosen = box->m_nDefaultResult;
    box->m_strAnswer1.Empty();
    box->m_strAnswer2.Empty();
    box->EndDialog(box->m_nDefaultResult);
}

template <class Box> void InitFields(Box* box, int answer, LPCSTR text, UINT type, int countdown)
{
    box->m_strText = text ? text : "";
    // The top bit is no style: RunQuestion takes it, as a negative type, for the choice of the
    // second answer field.
    box->m_nType = type & 0x7FFFFFFF;
    box->m_nCountdown = countdown > 0 ? countdown : 0;
    box->m_nButtons = 1;
    box->m_nResult[0] = IDOK;
    box->m_nResult[1] = box->m_nResult[2] = 0;
    box->m_nDefaultResult = IDOK;
    box->m_pFont = nullptr;
    box->m_bAltAnswer = 0;
    box->m_bAnswer = answer;
    box->m_nChosen = 0;
}

CString LoadText(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

template <class Box> int CommandButton(WPARAM wParam)
{
    // Enter sends the default button's id with BN_CLICKED as well, so keyboard and mouse arrive
    // here alike.
    if (HIWORD(wParam) != BN_CLICKED)
        return -1;
    for (int i = 0; i < 3; ++i)
        if (LOWORD(wParam) == kButtonIds[i])
            return i;
    return -1;
}

} // namespace

// --- plain box ---

CDlgMsgBoxPlain::CDlgMsgBoxPlain(int answer, LPCSTR text, UINT type, int countdown)
    : CDialog(IDD_MSGBOX_PLAIN)
{
    InitFields(this, answer, text, type, countdown);
}

CDlgMsgBoxPlain::CDlgMsgBoxPlain(LPCSTR text, UINT type, int countdown)
    : CDlgMsgBoxPlain(0, text, type, countdown)
{
}

// The temporary CString lives until the delegated constructor ends, by which time InitFields has
// copied the text.
CDlgMsgBoxPlain::CDlgMsgBoxPlain(UINT textId, UINT type, int countdown)
    : CDlgMsgBoxPlain(0, LoadText(textId), type, countdown)
{
}

void CDlgMsgBoxPlain::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MSGBOX_TEXT, m_stcText);
    DDX_Control(pDX, IDC_MSGBOX_COUNTDOWN, m_stcCountdown);
    DDX_Control(pDX, IDC_MSGBOX_ICON, m_stcIcon);
    // The plain box attaches its buttons here. The skinned box leaves them out of its exchange, as
    // AttachSkin takes them in OnInitDialog.
    DDX_Control(pDX, IDC_MSGBOX_BTN1, m_btn1);
    DDX_Control(pDX, IDC_MSGBOX_BTN2, m_btn2);
    DDX_Control(pDX, IDC_MSGBOX_BTN3, m_btn3);
    DDX_Text(pDX, IDC_MSGBOX_TEXT, m_strText);
    DDX_Text(pDX, IDC_MSGBOX_ANSWER1, m_strAnswer1);
    DDX_Text(pDX, IDC_MSGBOX_ANSWER2, m_strAnswer2);
}

void CDlgMsgBoxPlain::OnSetFont(CFont* pFont)
{
    // MFC calls this before OnInitDialog, so PrepareBox finds the font to measure with. The
    // pointer is borrowed and not freed here.
    m_pFont = pFont;
    CDialog::OnSetFont(pFont);
}

// Escape and the close command end up here and do nothing: a button or the countdown has to
// answer. A Cancel button of the set goes through BoxButton instead.
void CDlgMsgBoxPlain::OnCancel() { }

BOOL CDlgMsgBoxPlain::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_stcIcon.SetIcon(::LoadIcon(nullptr, MsgBoxSystemIcon(m_nType)));
    m_stcIcon.ShowWindow(SW_SHOW);
    PrepareBox(this, nullptr, TRUE);
    CenterWindow();
    // FALSE tells Windows that the focus is already set, so it does not move it to the first
    // control.
    return FALSE;
}

void CDlgMsgBoxPlain::OnButton1() { OnButton(0); }
void CDlgMsgBoxPlain::OnButton2() { OnButton(1); }
void CDlgMsgBoxPlain::OnButton3() { OnButton(2); }
void CDlgMsgBoxPlain::OnButton(int index) { BoxButton(this, index); }

BOOL CDlgMsgBoxPlain::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (CommandButton<CDlgMsgBoxPlain>(wParam)) {
    case 0:
        OnButton1();
        return TRUE;
    case 1:
        OnButton2();
        return TRUE;
    case 2:
        OnButton3();
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CDlgMsgBoxPlain::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The base class handles the message first, since the tick may end the box.
    LRESULT r = CDialog::WindowProc(message, wParam, lParam);
    if (message == WM_TIMER && wParam == 1)
        BoxTick(this);
    return r;
}

// --- skinned box ---

CDlgMsgBox::CDlgMsgBox(int answer, LPCSTR text, UINT type, int countdown)
    : CSkinDialog(IDD_MSGBOX_SKIN)
    , m_hSkinIcon(nullptr)
{
    InitFields(this, answer, text, type, countdown);
    SetSkinName("MsgBox");
}

CDlgMsgBox::CDlgMsgBox(LPCSTR text, UINT type, int countdown)
    : CDlgMsgBox(0, text, type, countdown)
{
}

CDlgMsgBox::CDlgMsgBox(UINT textId, UINT type, int countdown)
    : CDlgMsgBox(0, LoadText(textId), type, countdown)
{
}

CDlgMsgBox::~CDlgMsgBox()
{
    // An icon loaded from a file is owned by the box. The system icon from LoadIcon is shared,
    // must not be destroyed and is not kept in this member.
    if (m_hSkinIcon)
        ::DestroyIcon(m_hSkinIcon);
}

void CDlgMsgBox::DoDataExchange(CDataExchange* pDX)
{
    CSkinDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MSGBOX_TEXT, m_stcText);
    DDX_Control(pDX, IDC_MSGBOX_COUNTDOWN, m_stcCountdown);
    DDX_Control(pDX, IDC_MSGBOX_ICON, m_stcIcon);
    DDX_Text(pDX, IDC_MSGBOX_TEXT, m_strText);
    DDX_Text(pDX, IDC_MSGBOX_ANSWER1, m_strAnswer1);
    DDX_Text(pDX, IDC_MSGBOX_ANSWER2, m_strAnswer2);
}

void CDlgMsgBox::OnSetFont(CFont* pFont)
{
    m_pFont = pFont;
    CSkinDialog::OnSetFont(pFont);
}

void CDlgMsgBox::OnCancel() { }

BOOL CDlgMsgBox::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    m_stcText.m_crText = m_crCtlText;

    static const char* const kIconKeys[] = { "ICONHAND", "ICONQUESTION", "ICONEXCLAMATION", "ICONASTERISK" };
    UINT iconBits = m_nType & 0xF0;
    // The index is the icon digit less one: 0x30 gives 2, ICONEXCLAMATION. Values outside 0x10 to
    // 0x40, 0 included, use a key of their own.
    LPCSTR key = iconBits >= 0x10 && iconBits <= 0x40 ? kIconKeys[(iconBits >> 4) - 1] : "IDI_EXCLAMATION";
    char name[MAX_PATH] = {};
    ::GetPrivateProfileString(m_szSkinSection, key, "", name, sizeof name, g_skinPaths.szSkinIni);
    if (name[0]) {
        // Folder and name are joined as they are, so szSkinFolder has to bring its own trailing
        // separator.
        std::string path = std::string(g_skinPaths.szSkinFolder) + name;
        m_hSkinIcon = static_cast<HICON>(::LoadImage(nullptr, path.c_str(), IMAGE_ICON, 64, 64, LR_LOADFROMFILE));
        if (!m_hSkinIcon)
            theLog.Printf("【CDlgMsgBox::OnInitDialog】icon %s cannot be loaded", path.c_str());
    }
    m_stcIcon.SetIcon(m_hSkinIcon ? m_hSkinIcon : ::LoadIcon(nullptr, MsgBoxSystemIcon(m_nType)));
    m_stcIcon.ShowWindow(SW_SHOW);

    MsgBoxButtons set = MsgBoxButtonSet(m_nType);
    CCoolButton* buttons[3] = { &m_btn1, &m_btn2, &m_btn3 };
    // One index ties control id and skin key here, and caption and result in PrepareBox, which
    // runs later and measures the first button.
    for (int i = 0; i < set.nButtons; ++i)
        buttons[i]->AttachSkin(this, kButtonIds[i], m_szSkinSection, set.szKey[i], 0, 0, TRUE);

    RECT inner;
    GetClientArea(&inner);
    PrepareBox(this, &inner, TRUE);
    if (m_nCountdown <= 0)
        m_stcCountdown.ShowWindow(SW_HIDE);
    m_SysButtons.ShowButton(SW_HIDE, 0);
    // OnPaintFore paints the skin's icon, so the control is hidden; its rectangle still gives the
    // place.
    if (m_hSkinIcon)
        m_stcIcon.ShowWindow(SW_HIDE);
    CenterWindow(AfxGetMainWnd());
    return FALSE;
}

void CDlgMsgBox::OnPaintFore(CDC* pDC)
{
    HICON icon = m_hSkinIcon ? m_hSkinIcon : m_stcIcon.GetIcon();
    if (!icon || !pDC)
        return;
    RECT rc;
    // The rectangle comes in screen coordinates and must be turned into the box's own before
    // painting.
    m_stcIcon.GetWindowRect(&rc);
    ScreenToClient(&rc);
    ::DrawIconEx(pDC->m_hDC, rc.left, rc.top, icon, 32, 32, 0, nullptr, DI_NORMAL);
}

void CDlgMsgBox::OnButton1() { OnButton(0); }
void CDlgMsgBox::OnButton2() { OnButton(1); }
void CDlgMsgBox::OnButton3() { OnButton(2); }
void CDlgMsgBox::OnButton(int index) { BoxButton(this, index); }

BOOL CDlgMsgBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (CommandButton<CDlgMsgBox>(wParam)) {
    case 0:
        OnButton1();
        return TRUE;
    case 1:
        OnButton2();
        return TRUE;
    case 2:
        OnButton3();
        return TRUE;
    default:
        return CSkinDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CDlgMsgBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = CSkinDialog::WindowProc(message, wParam, lParam);
    if (message == WM_TIMER && wParam == 1)
        BoxTick(this);
    return r;
}

// --- the platform's hooks ---

namespace {

// A box that cannot be made (no usable dialog skin, no template): the host's own box, which
// needs neither, still shows the text, with the same countdown.
int HostBox(LPCSTR text, UINT type, bool skinned, int countdown)
{
    theLog.Printf("【%s::DoModal】the box cannot be made: the system's box shows the text",
        skinned ? "CDlgMsgBox" : "CDlgMsgBoxPlain");
    // Button, icon and default bits are passed on; other bits of type are dropped.
    return host::AfxMessageBoxCountdown(text ? text : "", type & (MB_TYPEMASK | MB_ICONMASK | MB_DEFMASK), countdown);
}

// The unnamed argument is ignored. DoModal gives -1 when the dialog could not be created, which no
// button result equals.
int SkinMessageBox(LPCSTR text, UINT, UINT type, int timeout)
{
    INT_PTR r;
    if (g_skinPaths.bSkinnedDialogs) {
        CDlgMsgBox box(text, type, timeout);
        r = box.DoModal();
    } else {
        CDlgMsgBoxPlain box(text, type, timeout);
        r = box.DoModal();
    }
    return r == -1 ? HostBox(text, type, g_skinPaths.bSkinnedDialogs, timeout) : static_cast<int>(r);
}

template <class Box> int RunQuestion(Box& box, int type, char** answerText)
{
    // Must be set before DoModal, as PrepareBox reads it while the box opens.
    box.m_bAltAnswer = type < 0;
    INT_PTR r = box.DoModal();
    // Without an answer field DoModal gives the button's own result. With one a button ends in
    // IDOK, so m_nChosen is returned at the end instead.
    if (!answerText)
        return static_cast<int>(r);
    *answerText = nullptr;
    if (r == -1)
        return -1;
    // Joining the two saves asking which field was shown. The text is allocated with malloc and is
    // the caller's to free; the pointer stays null for an empty answer, after a timeout or without
    // memory.
    std::string joined = std::string(static_cast<LPCSTR>(box.m_strAnswer1)) + static_cast<LPCSTR>(box.m_strAnswer2);
    if (!joined.empty()) {
        *answerText = static_cast<char*>(std::malloc(joined.size() + 1));
        if (*answerText)
            std::memcpy(*answerText, joined.c_str(), joined.size() + 1);
    }
    return box.m_nChosen;
}

int SkinQuestionBox(LPCSTR text, int type, int countdown, char** answerText)
{
    // A place for the text is what asks for an answer field.
    int answer = answerText ? 1 : 0;
    UINT flags = static_cast<UINT>(type);
    int r;
    if (g_skinPaths.bSkinnedDialogs) {
        CDlgMsgBox box(answer, text, flags, countdown);
        r = RunQuestion(box, type, answerText);
    } else {
        CDlgMsgBoxPlain box(answer, text, flags, countdown);
        r = RunQuestion(box, type, answerText);
    }
    // Without an answer field: the system's box has none.
    return r == -1 ? HostBox(text, flags & 0x7FFFFFFF, g_skinPaths.bSkinnedDialogs, countdown) : r;
}

// SetMessageBoxHooks is given the address, so the table is a static object that outlives the call.
const MessageBoxHooks kHooks = { SkinMessageBox, SkinQuestionBox };

} // namespace

void InstallSkinMessageBoxes() { SetMessageBoxHooks(&kHooks); }
