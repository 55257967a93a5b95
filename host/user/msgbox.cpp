/*
 * Builds a modal message box as a dialog template computed from the text, runs it and returns the
 * id of the button that ended it. The plain and the application-captioned calls end in
 * MessageBoxCountdown, which first lets AnsweredUnseen settle the box where no screen is seen,
 * then measures, lays out and runs the template with BoxProc. The two share one BoxState on the
 * stack of MessageBoxCountdown, alive as long as the modal call. ButtonsOf decides the buttons for
 * the layout, the default answer and Escape alike, so these always agree.
 */
#include "host/user/msgbox.h"

#include "host/base/codepage.h"
#include "host/base/hostlog.h"
#include "host/display/desktop.h"
#include "host/gdi/font.h"
#include "host/gdi/text.h"
#include "host/sys/file.h"
#include "host/user/button.h"
#include "host/user/controls.h"
#include "host/user/icon.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Posted to the box once its modal loop runs, for the shown hook.
const UINT kShown = WM_APP + 0x3F0;
// The ids of the box's statics stay clear of the button ids, small numbers from IDOK on, because
// BoxProc looks buttons up by id.
const int kIconId = 20;
const int kCountId = 21;
const int kTextId = 0xFFFF;
const UINT_PTR kCountTimer = 1;

// What the box procedure keeps of its box.
struct BoxState {
    // The whole MB_* value of the call, decoded again whenever the buttons, icon or default are
    // needed.
    UINT type;
    int nSeconds; // left of the countdown; 0: none
};

// Null when no hook is set. Atomic, as the thread that sets the hook need not be the one showing a
// box.
std::atomic<host::MessageBoxShownFn> s_pfnShown { nullptr };

struct Button {
    int id;
    const char* caption;
};

// The order is left to right on the box, the tab order and the order MB_DEFBUTTONn counts in.
// Unknown types get a single OK, so the list is never empty and index 0 is valid.
std::vector<Button> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return { { IDOK, "OK" }, { IDCANCEL, "Cancel" } };
    case MB_ABORTRETRYIGNORE:
        return { { IDABORT, "&Abort" }, { IDRETRY, "&Retry" }, { IDIGNORE, "&Ignore" } };
    case MB_YESNOCANCEL:
        return { { IDYES, "&Yes" }, { IDNO, "&No" }, { IDCANCEL, "Cancel" } };
    case MB_YESNO:
        return { { IDYES, "&Yes" }, { IDNO, "&No" } };
    case MB_RETRYCANCEL:
        return { { IDRETRY, "&Retry" }, { IDCANCEL, "Cancel" } };
    default:
        return { { IDOK, "OK" } };
    }
}

// Null means no icon: the layout then creates no icon control and BoxProc sets none.
LPCSTR IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return IDI_HAND;
    case MB_ICONQUESTION:
        return IDI_QUESTION;
    case MB_ICONEXCLAMATION:
        return IDI_EXCLAMATION;
    case MB_ICONASTERISK:
        return IDI_ASTERISK;
    default:
        return nullptr;
    }
}

// The button the box starts on: the one MB_DEFBUTTONn names, the first when there is no such.
int DefaultButtonOf(UINT type)
{
    const std::vector<Button> buttons = ButtonsOf(type);
    // MB_DEFBUTTON2 is 0x100, so the shift gives index 1, IDNO in a Yes/No box. MB_DEFBUTTON3
    // gives 2, past the end of those two buttons, and falls back to IDYES.
    size_t def = (type & MB_DEFMASK) >> 8;
    return buttons[def < buttons.size() ? def : 0].id;
}

// The pixels of the text in the box's font, wrapped at maxWidth.
SIZE MeasureText(const char* text, int maxWidth)
{
    HDC dc = CreateCompatibleDC(nullptr);
    // The face and size must match the template's font, or the text control would not fit its
    // text: 9 points at 96 dpi are 9 * 96 / 72 = 12 pixels.
    HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
    HGDIOBJ old = SelectObject(dc, font);
    RECT rc { 0, 0, maxWidth, 0 };
    DrawText(dc, text, -1, &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    // Empty text still gets a control of one pixel by one line.
    return SIZE { std::max<LONG>(rc.right - rc.left, 1), std::max<LONG>(rc.bottom - rc.top, 12) };
}

INT_PTR CALLBACK BoxProc(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        const BoxState* state = reinterpret_cast<const BoxState*>(lp);
        const UINT type = state->type;
        // The later messages reach the state through this pointer, so it is stored before the
        // timer starts.
        SetWindowLongPtr(hDlg, DWLP_USER, lp);
        if (state->nSeconds > 0) {
            SetDlgItemInt(hDlg, kCountId, static_cast<UINT>(state->nSeconds), FALSE);
            // With 5 seconds the box first shows 5, then one less on each tick, and ends on the
            // fifth tick.
            SetTimer(hDlg, kCountTimer, 1000, nullptr);
        }
        if (LPCSTR icon = IconOf(type))
            SendDlgItemMessage(hDlg, kIconId, STM_SETICON, reinterpret_cast<WPARAM>(LoadIcon(nullptr, icon)), 0);
        const int defId = DefaultButtonOf(type);
        SendMessage(hDlg, DM_SETDEFID, static_cast<WPARAM>(defId), 0);
        // The focus is set by hand, and the FALSE returned below keeps the dialog manager from
        // moving it to the first control.
        SetFocus(GetDlgItem(hDlg, defId));
        PostMessage(hDlg, kShown, 0, 0);
        return FALSE;
    }
    case WM_TIMER: {
        auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtr(hDlg, DWLP_USER));
        if (wp != kCountTimer || !state || state->nSeconds <= 0)
            return FALSE;
        SetDlgItemInt(hDlg, kCountId, static_cast<UINT>(--state->nSeconds), FALSE);
        if (state->nSeconds == 0) {
            // Running out is the default button's answer.
            KillTimer(hDlg, kCountTimer);
            EndDialog(hDlg, DefaultButtonOf(state->type));
        }
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wp);
        // BN_CLICKED is 0, so a cancel command from Escape, whose high word is 0, passes this test
        // as well.
        if (HIWORD(wp) != BN_CLICKED)
            return FALSE;
        const auto* state = reinterpret_cast<const BoxState*>(GetWindowLongPtr(hDlg, DWLP_USER));
        // In a Yes/No box the command is swallowed and the box stays open, since neither answer
        // means cancel.
        if (id == IDCANCEL && !GetDlgItem(hDlg, IDCANCEL)) {
            // Escape or the close box: only a box with nothing but OK takes it.
            if (state && ButtonsOf(state->type).size() == 1) {
                KillTimer(hDlg, kCountTimer);
                EndDialog(hDlg, IDOK);
            }
            return TRUE;
        }
        // A command whose id belongs to no control does not end the box.
        if (GetDlgItem(hDlg, id)) {
            KillTimer(hDlg, kCountTimer);
            EndDialog(hDlg, id);
        }
        return TRUE;
    }
    default:
        if (msg == kShown) {
            if (host::MessageBoxShownFn fn = s_pfnShown.load())
                fn(hDlg);
            return TRUE;
        }
        return FALSE;
    }
}

std::string ApplicationName()
{
    // Without a named application object the executable's file name serves, less its directory and
    // extension.
    if (CWinApp* app = AfxGetApp(); app && app->m_pszAppName && *app->m_pszAppName)
        return app->m_pszAppName;
    char path[MAX_PATH] = "";
    GetModuleFileName(nullptr, path, sizeof path);
    std::string name = path;
    // With no separator find_last_of gives npos, and npos + 1 is 0, so the whole name is kept.
    name = name.substr(name.find_last_of("\\/") + 1);
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

} // namespace

int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    return host::MessageBoxCountdown(hWnd, lpText, lpCaption, uType, 0);
}

int host::MessageBoxCountdown(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, int nSeconds)
{
    using host::user::DialogItem;
    if (int answer = 0; AnsweredUnseen(lpCaption, lpText, uType, nSeconds, &answer))
        return answer;
    const char* text = lpText ? lpText : "";
    const std::vector<Button> buttons = ButtonsOf(uType);

    // Laid out in pixels, written in dialog units of the template font.
    const SIZE base = host::user::DialogBaseUnits("宋体", 9);
    // A dialog unit is a quarter of the base width or an eighth of the base height. Rounding up
    // keeps a control from coming out smaller than asked: with a base of 6 by 12, a width of 75
    // pixels gives 50 units, and a height of 23 gives 16 units, which is 24 pixels.
    auto ux = [&](int px) { return static_cast<short>((px * 4 + base.cx - 1) / base.cx); };
    auto uy = [&](int px) { return static_cast<short>((px * 8 + base.cy - 1) / base.cy); };
    const int margin = 12, iconSize = 32, buttonW = 75, buttonH = 23, gap = 6;
    const bool hasIcon = IconOf(uType) != nullptr;
    const SIZE textSize = MeasureText(text, 420);
    const int textX = margin + (hasIcon ? iconSize + margin : 0);
    const int bodyH = std::max<int>(textSize.cy, hasIcon ? iconSize : 0);
    // The lower of text and icon is centred on the other: one 12-pixel line beside the 32-pixel
    // icon starts at 12 + (32 - 12) / 2 = 22.
    const int textY = margin + (bodyH - textSize.cy) / 2;
    const int rowW = static_cast<int>(buttons.size()) * (buttonW + gap) - gap;
    const int countW = nSeconds > 0 ? 24 : 0; // the seconds left, right of the buttons
    // The button row is centred, so room for the countdown is reserved on both sides although it
    // stands only on the right.
    const int clientW = std::max<int>(textX + textSize.cx + margin, rowW + 2 * (margin + countW));
    const int buttonY = margin + bodyH + margin + 4;
    const int clientH = buttonY + buttonH + margin;

    host::user::DialogTemplate t;
    t.dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_VISIBLE;
    t.cx = ux(clientW);
    t.cy = uy(clientH);
    t.strTitle = lpCaption ? lpCaption : "Error";
    t.bHasFont = true;
    t.wPointSize = 9;
    t.wWeight = FW_NORMAL;
    t.bCharSet = GB2312_CHARSET;
    t.strFace = "宋体";
    auto add = [&](const char* cls, const char* title, DWORD style, int id, int x, int y, int w, int h) {
        DialogItem it;
        it.strClass = cls;
        it.strTitle = title;
        it.dwStyle = WS_CHILD | WS_VISIBLE | style;
        it.dwId = static_cast<DWORD>(id);
        it.x = ux(x);
        it.y = uy(y);
        it.cx = ux(w);
        it.cy = uy(h);
        t.vItems.push_back(it);
    };
    // Buttons first: template order is the tab order.
    int x = (clientW - rowW) / 2;
    for (const Button& b : buttons) {
        add("Button", b.caption, WS_TABSTOP | BS_PUSHBUTTON, b.id, x, buttonY, buttonW, buttonH);
        x += buttonW + gap;
    }
    // After the loop x is one gap past the last button, which is where the countdown goes.
    if (countW)
        add("Static", "", SS_CENTER | SS_NOPREFIX, kCountId, x, buttonY + (buttonH - 12) / 2, countW, 12);
    if (hasIcon)
        add("Static", "", SS_ICON, kIconId, margin, margin + (bodyH - iconSize) / 2, iconSize, iconSize);
    add("Static", text, SS_LEFT | SS_NOPREFIX, kTextId, textX, textY, textSize.cx + 2, textSize.cy);

    BoxState state { uType, std::max(0, nSeconds) };
    const INT_PTR r = host::user::DialogBoxFromTemplate(t, nullptr, hWnd, &BoxProc, reinterpret_cast<LPARAM>(&state));
    // A negative result means the dialog failed; callers see 0, which is no button's id.
    return r < 0 ? 0 : static_cast<int>(r);
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT) { return host::AfxMessageBoxCountdown(lpszText, nType, 0); }

int host::AfxMessageBoxCountdown(LPCSTR lpszText, UINT nType, int nSeconds)
{
    HWND owner = nullptr;
    // Before there is a main window the owner stays null and the box is modal over nothing.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd)
        owner = app->m_pMainWnd->GetSafeHwnd();
    return MessageBoxCountdown(owner, lpszText, ApplicationName().c_str(), nType, nSeconds);
}

std::string host::MessageBoxCaption() { return ApplicationName(); }

void host::WriteBoxOut(LPCSTR lpCaption, LPCSTR lpText)
{
    const std::string line = std::string(lpCaption ? lpCaption : "") + ": " + (lpText ? lpText : "");
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    HostLog("【MessageBox】%s", line.c_str());
    std::string utf8;
    GbkToUtf8(line, utf8, true);
    std::fprintf(stderr, "%s\n", utf8.c_str());
    std::fflush(stderr);
}

// The answer is written only when the result is true. The text is written out in both unseen
// cases, also when a countdown box goes on to run.
bool host::AnsweredUnseen(LPCSTR lpCaption, LPCSTR lpText, UINT uType, int nSeconds, int* pAnswer)
{
    if (display::DisplaySeen())
        return false;
    WriteBoxOut(lpCaption, lpText);
    CWnd* main = AfxGetMainWnd();
    if (nSeconds > 0 && main && main->m_hWnd && IsWindow(main->m_hWnd))
        return false;
    *pAnswer = DefaultButtonOf(uType);
    return true;
}

void host::SetMessageBoxShownHook(MessageBoxShownFn fn) { s_pfnShown.store(fn); }

namespace {
std::atomic<int> s_nBeeps { 0 };
} // namespace

BOOL MessageBeep(UINT)
{
    ++s_nBeeps;
    return TRUE;
}

int host::MessageBeepCount() { return s_nBeeps.load(); }
