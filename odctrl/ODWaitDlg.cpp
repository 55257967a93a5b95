/*
 * Runs two skinned dialogs: one shows a moving progress bar and a picture while something is
 * awaited, the other asks a question with up to three buttons and an optional countdown. Each
 * class keeps one shared set of theme values, which LoadTheme must fill before a dialog is
 * constructed, because the constructor already takes the template id and the picture from it.
 * OnInitDialog then arranges the controls and starts the timers, OnTimer moves the bar, countdown
 * and picture on, and DrawClient paints the picture where its hidden static stands.
 */
#include "odctrl/ODWaitDlg.h"

#include "host/user/msgbox.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODThemeMgr.h"

#include <algorithm>
#include <cstring>


namespace {

const char* const kWaitSection = "ODWaitDlg";
const char* const kMsgSection = "ODMsgDlg";
constexpr UINT kWaitImageTimer = 1002;
constexpr UINT kIconTimer = 1003;

// A control's rectangle in the dialog's client coordinates; false without the control.
bool ItemRect(CWnd& dlg, int id, RECT* out)
{
    // Without the control the output stays as it was, so m_rcImage and m_rcIcon keep the empty
    // rectangle their constructors gave them.
    HWND item = ::GetDlgItem(dlg.m_hWnd, id);
    if (!item)
        return false;
    ::GetWindowRect(item, out);
    ::MapWindowPoints(nullptr, dlg.m_hWnd, reinterpret_cast<POINT*>(out), 2);
    return true;
}

} // namespace

// ---- wait dialog

CODWaitDlg::ThemeValues& CODWaitDlg::Theme()
{
    // Built on first use, with everything zero but the button id, and returned by reference so
    // that LoadTheme can write into it.
    static ThemeValues s_theme = [] {
        ThemeValues t {};
        t.nBtnId = 2;
        return t;
    }();
    return s_theme;
}

void CODWaitDlg::LoadTheme()
{
    ThemeValues& t = Theme();
    t.nImageId = ODGetInt(kWaitSection, "ImageID", t.nImageId);
    t.nTextId = ODGetInt(kWaitSection, "TextID", t.nTextId);
    t.nDialogId = ODGetInt(kWaitSection, "DialogID", t.nDialogId);
    t.nBtnId = ODGetInt(kWaitSection, "BtnID", t.nBtnId);
    t.nProgressId = ODGetInt(kWaitSection, "ProgressID", t.nProgressId);
    ODReadText(kWaitSection, "Image", t.szImage, sizeof t.szImage);
    t.nMode = ODGetInt(kWaitSection, "Mode", t.nMode);
}

// A null result tells the caller to fall back on Default(). The null brush leaves the background
// behind the text unpainted and, as a stock object, needs no deleting.
HBRUSH ODTransparentStatic(CDC* dc, UINT type)
{
    if (type != CTLCOLOR_STATIC || !dc)
        return nullptr;
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

BEGIN_MESSAGE_MAP(CODWaitDlg, CODDialog)
ON_WM_TIMER()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

HBRUSH CODWaitDlg::OnCtlColor(CDC* dc, CWnd*, UINT type)
{
    if (HBRUSH b = ODTransparentStatic(dc, type))
        return b;
    return reinterpret_cast<HBRUSH>(Default());
}

CODWaitDlg::CODWaitDlg(const CString& text, CWnd* parent)
    : CODDialog(static_cast<UINT>(Theme().nDialogId), parent)
    , m_nMode(Theme().nMode)
    , m_strText(text)
    , m_nInterval(50)
    , m_rcImage {}
{
    // The template comes from the skin's resource library.
    SetTemplateModule(ODThemeMgr().GetResourceLibrary());
    ODLoadImageSpec(Theme().szImage, &m_imgWait);
}

BOOL CODWaitDlg::OnInitDialog()
{
    CODDialog::OnInitDialog();
    const ThemeValues& t = Theme();
    if (!m_strText.IsEmpty())
        SetDlgItemText(t.nTextId, m_strText);
    // The bar takes the place of its placeholder; the picture is drawn where its static was.
    RECT rc;
    // The rectangle is read before the placeholder is destroyed, and the bar takes over its id.
    // Without a placeholder no bar is made, which OnTimer notices by the missing m_hWnd.
    if (ItemRect(*this, t.nProgressId, &rc)) {
        ::DestroyWindow(::GetDlgItem(m_hWnd, t.nProgressId));
        m_progress.Create(WS_CHILD | WS_VISIBLE, rc, this, static_cast<UINT>(t.nProgressId));
    }
    if (ItemRect(*this, t.nImageId, &m_rcImage))
        ::ShowWindow(::GetDlgItem(m_hWnd, t.nImageId), SW_HIDE);
    m_imgWait.SetOwner(this, kWaitImageTimer, TRUE);
    m_imgWait.Play();
    SetTimer(kTimer, m_nInterval, nullptr);
    return TRUE;
}

void CODWaitDlg::DrawClient(CDC* dc)
{
    if (!m_imgWait.IsEmpty())
        m_imgWait.Draw(dc, &m_rcImage, 0);
}

void CODWaitDlg::OnTimer(UINT_PTR id)
{
    if (id == kTimer && m_progress.m_hWnd) {
        int lower = 0, upper = 0;
        m_progress.GetRange(&lower, &upper);
        int p = m_progress.GetPos();
        // Modes 0 and 1 put the bar back to the other end and leave the step as it is. With a
        // range of 0 to 100 and a step of 10, mode 0 goes from 100 to 0 and on to 10 in the same
        // tick.
        if (m_nMode == 0) {
            if (p >= upper)
                m_progress.SetPos(lower);
        } else if (m_nMode == 1) {
            if (p <= lower)
                m_progress.SetPos(upper);
        } else {
            // back and forth by one unit a tick, whatever step was set before
            if (p >= upper)
                m_progress.SetStep(-1);
            p = m_progress.GetPos();
            if (p <= lower)
                m_progress.SetStep(1);
        }
        m_progress.StepIt();
    } else if (id == kWaitImageTimer) {
        m_imgWait.Step();
    }
    CODDialog::OnTimer(id);
}

// ---- message dialog

CODMsgDlg::ThemeValues& CODMsgDlg::Theme()
{
    static ThemeValues s_theme = [] {
        ThemeValues t {};
        t.anBtnId[0] = 1;
        t.anBtnId[1] = 2;
        t.anBtnId[2] = 6;
        t.anBtnId[3] = 7;
        return t;
    }();
    return s_theme;
}

void CODMsgDlg::LoadTheme()
{
    ThemeValues& t = Theme();
    t.nImageId = ODGetInt(kMsgSection, "ImageID", t.nImageId);
    t.nTextId = ODGetInt(kMsgSection, "TextID", t.nTextId);
    t.nDialogId = ODGetInt(kMsgSection, "DialogID", t.nDialogId);
    static const char* const kButtons[4] = { "Btn1ID", "Btn2ID", "Btn3ID", "Btn4ID" };
    for (int i = 0; i < 4; ++i)
        t.anBtnId[i] = ODGetInt(kMsgSection, kButtons[i], t.anBtnId[i]);
    // The order must agree with the constants that index szText: the constructor reads the picture
    // entries by kIconWarning and its like, OnInitDialog the comma-separated captions by kOk and
    // its like.
    static const char* const kKeys[kTexts] = { "MB_ICONWARNING", "MB_ICONINFORMATION", "MB_ICONQUESTION", "MB_ICONSTOP",
        "MB_ABORTRETRYIGNORE", "MB_OKCANCEL", "MB_RETRYCANCEL", "MB_YESNO", "MB_YESNOCANCEL", "MB_OK" };
    for (int i = 0; i < kTexts; ++i)
        ODReadText(kMsgSection, kKeys[i], t.szText[i], sizeof t.szText[i]);
}

BEGIN_MESSAGE_MAP(CODMsgDlg, CODDialog)
ON_WM_TIMER()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

HBRUSH CODMsgDlg::OnCtlColor(CDC* dc, CWnd*, UINT type)
{
    if (HBRUSH b = ODTransparentStatic(dc, type))
        return b;
    return reinterpret_cast<HBRUSH>(Default());
}

CODMsgDlg::CODMsgDlg(const CString& text, const CString& caption, UINT type, int countdown, CWnd* parent)
    : CODDialog(static_cast<UINT>(Theme().nDialogId), parent)
    , m_strCaption(caption)
    , m_nCountdown(countdown)
    , m_strText(text)
    , m_nType(type)
    , m_anResult {}
    , m_rcIcon {}
{
    SetTemplateModule(ODThemeMgr().GetResourceLibrary());
    // Stays -1 for a type without an icon; no picture is loaded then, and DrawClient skips an
    // empty one.
    int icon = -1;
    switch (type & MB_ICONMASK) {
    case MB_ICONWARNING:
        icon = kIconWarning;
        break;
    case MB_ICONINFORMATION:
        icon = kIconInformation;
        break;
    case MB_ICONQUESTION:
        icon = kIconQuestion;
        break;
    case MB_ICONSTOP:
        icon = kIconStop;
        break;
    }
    if (icon >= 0)
        ODLoadImageSpec(Theme().szText[icon], &m_imgIcon);
}

BOOL CODMsgDlg::OnInitDialog()
{
    CODDialog::OnInitDialog();
    const ThemeValues& t = Theme();
    SetDlgItemText(t.nTextId, m_strText);
    if (ItemRect(*this, t.nImageId, &m_rcIcon))
        ::ShowWindow(::GetDlgItem(m_hWnd, t.nImageId), SW_HIDE);

    // The buttons of the type, with the skin's captions or the usual ones, centred along the bottom.
    struct Set {
        // Answers go by button position, and 0 marks a position this type does not use.
        int key;
        int results[3];
        const char* captions;
    };
    static const Set kSets[6] = {
        { kOk, { IDOK }, "确定" },
        { kOkCancel, { IDOK, IDCANCEL }, "确定,取消" },
        { kAbortRetryIgnore, { IDABORT, IDRETRY, IDIGNORE }, "中止,重试,忽略" },
        { kYesNoCancel, { IDYES, IDNO, IDCANCEL }, "是,否,取消" },
        { kYesNo, { IDYES, IDNO }, "是,否" },
        { kRetryCancel, { IDRETRY, IDCANCEL }, "重试,取消" },
    };
    // The table stands in the order of the MB_ type values, from MB_OK at 0 to MB_RETRYCANCEL at
    // 5. The limit keeps a higher type inside it, so 6 is shown as retry and cancel.
    const UINT kind = std::min<UINT>(m_nType & MB_TYPEMASK, 5);
    const Set& set = kSets[kind];
    const char* captions = t.szText[set.key][0] ? t.szText[set.key] : set.captions;
    char parts[3][512] = {};
    SplitString(',', captions, 3, parts[0], parts[1], parts[2]);
    int shown = 0;
    RECT first {};
    for (int i = 0; i < 4; ++i) {
        HWND button = ::GetDlgItem(m_hWnd, t.anBtnId[i]);
        if (!button)
            continue;
        // The check on i comes first because results and parts have three entries for four
        // buttons; the fourth is hidden. For MB_YESNO, with all buttons in the template,
        // m_anResult becomes IDYES, IDNO, 0, 0.
        const bool used = i < 3 && set.results[i] != 0;
        m_anResult[i] = used ? set.results[i] : 0;
        ::ShowWindow(button, used ? SW_SHOW : SW_HIDE);
        if (!used)
            continue;
        ::SetWindowText(button, parts[i]);
        if (shown++ == 0)
            ItemRect(*this, t.anBtnId[i], &first);
    }
    if (shown > 0) {
        RECT client;
        GetClientRect(&client);
        const int w = first.right - first.left, gap = 8;
        // The first shown button gives width and height of place for all. In a client area 300
        // wide, two buttons of 80 take 168, so they start at 66 and 154.
        int x = (client.right - (shown * w + (shown - 1) * gap)) / 2;
        for (int i = 0; i < 4; ++i)
            if (m_anResult[i]) {
                ::SetWindowPos(::GetDlgItem(m_hWnd, t.anBtnId[i]), nullptr, x, first.top, 0, 0,
                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                x += w + gap;
            }
    }

    m_imgIcon.SetOwner(this, kIconTimer, TRUE);
    m_imgIcon.Play();
    // Zero or less means no time limit. A countdown of 3 starts the title with "3 " and ends the
    // dialog on the third tick, a second apart.
    if (m_nCountdown > 0) {
        CString title;
        title.Format("%d ", m_nCountdown);
        SetWindowText(title + m_strCaption);
        SetTimer(kTimer, 1000, nullptr);
    } else {
        SetWindowText(m_strCaption);
    }
    return TRUE;
}

void CODMsgDlg::DrawClient(CDC* dc)
{
    if (!m_imgIcon.IsEmpty())
        m_imgIcon.Draw(dc, &m_rcIcon, 0);
}

BOOL CODMsgDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const ThemeValues& t = Theme();
    if (lParam) {
        for (int i = 0; i < 4; ++i)
            if (m_anResult[i] && id == t.anBtnId[i] && reinterpret_cast<HWND>(lParam) == ::GetDlgItem(m_hWnd, id)) {
                EndDialog(m_anResult[i]);
                return TRUE;
            }
    } else if (id == IDOK || id == IDCANCEL) {
        // Enter answers with the first button; Escape with Cancel, or OK for a box with only OK.
        int answer = 0;
        // Enter stops at the first button in use, Escape looks for IDCANCEL. For MB_YESNO, Escape
        // finds no answer, and the TRUE below keeps the command from the base class, so the box
        // stays open.
        for (int i = 0; i < 4 && !answer; ++i)
            if (id == IDOK)
                answer = m_anResult[i];
            else if (m_anResult[i] == IDCANCEL)
                answer = IDCANCEL;
        if (!answer && id == IDCANCEL && (m_nType & MB_TYPEMASK) == MB_OK)
            answer = IDOK;
        if (answer)
            EndDialog(answer);
        return TRUE;
    }
    return CODDialog::OnCommand(wParam, lParam);
}

void CODMsgDlg::OnTimer(UINT_PTR id)
{
    if (id == kTimer) {
        --m_nCountdown;
        if (m_nCountdown <= 0) {
            // The timer goes first, so no further tick can end the dialog again; -1 sets a timeout
            // apart from the buttons' answers.
            KillTimer(kTimer);
            EndDialog(-1);
        }
        // The countdown goes in as a number, never as a format: the caption is text.
        TxtMovItem item;
        // The item is read first so that its colours, font and spacing survive the change of text.
        // If the title has no such item, GetItem and SetItem both do nothing.
        m_title.m_text.GetItem(0, 0, item);
        item.strText.Format("%d ", m_nCountdown);
        item.strText += m_strCaption;
        m_title.m_text.SetItem(0, 0, item);
        RepaintTitle();
    } else if (id == kIconTimer) {
        m_imgIcon.Step();
    }
    CODDialog::OnTimer(id);
}
