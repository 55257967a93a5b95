/*
 * Implements a single-line edit control that paints itself and keeps its text as bytes, where a
 * byte with the high bit set pairs with the one after it. Input and commands change the text,
 * caret and selection, then adjust the scroll offset, invalidate the window and post EN_CHANGE to
 * the parent. Painting goes through a memory DC in the order background, content, frame. Positions
 * are byte offsets that must fall on character boundaries, so moves go through CharEnd and
 * CharStartBefore. Appearance comes from one shared theme set, which each control copies into its
 * own members.
 */
#include "odctrl/ODEdit.h"

#include "host/gdi/brush.h"
#include "host/gdi/draw.h"
#include "host/gdi/pen.h"
#include "host/gdi/text.h"
#include "host/user/dataobject.h"
#include "host/user/dialog.h"
#include "host/user/sysinfo.h"
#include "odctrl/ODCtrl.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

IMPLEMENT_DYNAMIC(CODEdit, CWnd)


namespace {

constexpr UINT kBlinkTimer = 9001;
constexpr UINT kPwdImageTimer = 9002;
constexpr UINT kBkImageTimer = 9003;
constexpr UINT kBlinkPeriod = 500;
const char* const kSection = "ODEdit";

// The cast matters where char is signed, since a high byte would then be negative.
bool HighBit(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }

// A font made from a LOGFONT and selected for the life of the object.
class ScopedFont {
public:
    // The old object is kept only if both the DC and the font exist. m_hOld is initialised from
    // m_hFont, so the order in which the members are declared must stay.
    ScopedFont(CDC* dc, const LOGFONT& lf)
        : m_pDC(dc)
        , m_hFont(CreateFontIndirect(&lf))
        , m_hOld(dc && m_hFont ? dc->SelectObject(static_cast<HGDIOBJ>(m_hFont)) : nullptr)
    {
    }
    ~ScopedFont()
    {
        // The old font goes back in first, because GDI objects must not be deleted while selected
        // in a DC.
        if (m_hOld)
            m_pDC->SelectObject(m_hOld);
        if (m_hFont)
            DeleteObject(m_hFont);
    }
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;

private:
    CDC* m_pDC;
    HFONT m_hFont;
    HGDIOBJ m_hOld;
};

// Gives the width of n bytes in the font now selected, so callers hold a ScopedFont around it.
// Empty runs are answered without asking GDI.
int Extent(CDC* dc, const char* s, int n)
{
    if (n <= 0)
        return 0;
    return dc->GetTextExtent(s, n).cx;
}

} // namespace

// Built from system colours on the first call and then shared by all edits. The reference lets
// LoadTheme overwrite it in place.
CODEdit::ThemeValues& CODEdit::Theme()
{
    static ThemeValues s_theme = [] {
        ThemeValues t {};
        t.crDisableText = GetSysColor(COLOR_WINDOWTEXT);
        t.crText = GetSysColor(COLOR_WINDOWTEXT);
        t.crBkgnd = GetSysColor(COLOR_WINDOW);
        t.crDisableBkgnd = GetSysColor(COLOR_GRAYTEXT);
        t.crSelText = GetSysColor(COLOR_WINDOW);
        t.crSelBkgnd = GetSysColor(COLOR_HIGHLIGHT);
        t.crCaret = GetSysColor(COLOR_WINDOWTEXT);
        t.crBorder = GetSysColor(COLOR_WINDOWTEXT);
        t.nCaretWidth = 1;
        t.nBorderWidth = 1;
        t.bUsePwdImg = 0;
        t.nBkMode = 0;
        ODCopyText(t.szPwdChar, sizeof t.szPwdChar, "*");
        ODCopyText(t.szMenuText[0], sizeof t.szMenuText[0], "剪切");
        ODCopyText(t.szMenuText[1], sizeof t.szMenuText[1], "复制");
        ODCopyText(t.szMenuText[2], sizeof t.szMenuText[2], "粘贴");
        ODCopyText(t.szMenuText[3], sizeof t.szMenuText[3], "删除");
        ODCopyText(t.szMenuText[4], sizeof t.szMenuText[4], "全选");
        return t;
    }();
    return s_theme;
}

// Changes only the shared set. A control that already exists shows the new values after its
// ApplyTheme has run, for instance on the theme message. The caret's colour and width are not read
// here and keep their defaults.
void CODEdit::LoadTheme()
{
    ThemeValues& t = Theme();
    t.crDisableText = ODGetColor(kSection, "DisableTextColor", t.crDisableText);
    t.crText = ODGetColor(kSection, "TextColor", t.crText);
    t.crBkgnd = ODGetColor(kSection, "BkgndColor", t.crBkgnd);
    t.crDisableBkgnd = ODGetColor(kSection, "DisableBkgndColor", t.crDisableBkgnd);
    t.crSelText = ODGetColor(kSection, "SelTextColor", t.crSelText);
    t.crSelBkgnd = ODGetColor(kSection, "SelBkgndColor", t.crSelBkgnd);
    t.crBorder = ODGetColor(kSection, "BorderColor", t.crBorder);
    t.nBorderWidth = ODGetInt(kSection, "BorderWidth", t.nBorderWidth);
    t.bUsePwdImg = ODGetInt(kSection, "UsePwdImg", t.bUsePwdImg);
    t.nBkMode = ODGetInt(kSection, "BkMode", t.nBkMode);
    ODReadText(kSection, "PwdChar", t.szPwdChar, sizeof t.szPwdChar);
    ODReadText(kSection, "BkImg", t.szBkImg, sizeof t.szBkImg);
    ODReadText(kSection, "PwdImg", t.szPwdImg, sizeof t.szPwdImg);
    static const char* const kMenuKeys[5] = { "MenuCut", "MenuCopy", "MenuPaste", "MenuClear", "MenuSelAll" };
    for (int i = 0; i < 5; ++i)
        ODReadText(kSection, kMenuKeys[i], t.szMenuText[i], sizeof t.szMenuText[i]);
}

BEGIN_MESSAGE_MAP(CODEdit, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_CHAR()
ON_WM_KEYDOWN()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_TIMER()
ON_WM_SETCURSOR()
ON_WM_GETDLGCODE()
ON_WM_ENABLE()
ON_WM_CONTEXTMENU()
ON_MESSAGE(WM_GETTEXT, OnGetText)
ON_MESSAGE(WM_GETTEXTLENGTH, OnGetTextLength)
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_MESSAGE(WM_CUT, OnCutMessage)
ON_MESSAGE(WM_COPY, OnCopyMessage)
ON_MESSAGE(WM_PASTE, OnPasteMessage)
ON_MESSAGE(WM_CLEAR, OnClearMessage)
END_MESSAGE_MAP()

CODEdit::CODEdit()
    : m_dwStyle(0)
    , m_nCaret(0)
    , m_bCaretOn(TRUE)
    , m_bFocused(FALSE)
    , m_nCellPad(1)
    , m_menu(FALSE)
    , m_nSelStart(-1)
    , m_nSelAnchor(-1)
    , m_nSelLen(0)
    , m_bTracking(FALSE)
    , m_nScroll(0)
    , m_nDragAnchor(0)
{
    // The copy must come first because the text margin depends on the border width: a border of 1
    // gives 1 / 2 + 2 = 2, a border of 4 gives 4.
    CopyThemeValues();
    m_logFont = ODDefaultLogFont(-12);
    m_nTextLeft = m_nBorderWidth < 1 ? 2 : m_nBorderWidth / 2 + 2;
    ODRegisterWndClass("ODEDIT", CS_HREDRAW | CS_VREDRAW);
}

CODEdit::~CODEdit()
{
    // The window is destroyed while the object's members still exist, since messages sent during
    // destruction may reach its handlers.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

// ---- creation

BOOL CODEdit::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
    UINT nID, void* pContext)
{
    ApplyTheme();
    dwStyle |= WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP;
    // Stored before the window is made, because messages handled during creation may already
    // consult it.
    m_dwStyle = dwStyle;
    const BOOL ok = CWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext);
    if (!ok)
        return FALSE;
    // Needs the window handle, as the search starts from the control's parent.
    InheritDialogFont();
    // OnCreate calls this too, so its steps have to bear being repeated on the same window.
    SetUpWindow();
    return ok;
}

int CODEdit::OnCreate(LPCREATESTRUCT cs)
{
    ApplyTheme();
    m_dwStyle = static_cast<DWORD>(cs->style) | WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
    // Returning -1 makes window creation fail.
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    SetUpWindow();
    return 0;
}

// Gives each image its own timer id, by which OnTimer knows which animation to advance.
void CODEdit::SetUpWindow()
{
    m_imgBk.SetDrawMode(1);
    m_imgBk.SetOwner(this, kBkImageTimer, TRUE);
    m_imgPwd.SetOwner(this, kPwdImageTimer, TRUE);
    // The skin frame is the border: the system's goes, and the client area covers the window.
    if (GetStyle() & WS_BORDER)
        ModifyStyle(WS_BORDER, 0, SWP_FRAMECHANGED);
    ODSetWindowProps(m_hWnd, "ODEdit", ODPROP_EDIT);
}

// Swaps a dialog item for this control, with the same id, place and parent. The old item is
// destroyed only once the new one exists, so a failed creation leaves the dialog as it was.
BOOL CODEdit::ReplaceDlgItem(DWORD style, UINT id, CWnd* parent)
{
    if (!parent)
        return FALSE;
    CWnd* old = parent->GetDlgItem(static_cast<int>(id));
    if (!old)
        return FALSE;
    // Handle and rectangle are taken while the old window exists; the rectangle is then turned
    // into parent coordinates, as a child window needs.
    const HWND oldWnd = old->m_hWnd;
    RECT rc;
    old->GetWindowRect(&rc);
    parent->ScreenToClient(&rc);
    const BOOL ok = Create("ODEDIT", nullptr, style, rc, parent, id, nullptr);
    if (ok) {
        ::SetWindowPos(m_hWnd, oldWnd, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
        ::DestroyWindow(oldWnd);
    }
    return ok;
}

// Takes style, id and parent from the existing window, so the replacement inherits flags such as
// ES_NUMBER.
BOOL CODEdit::ReplaceDlgItem(HWND item)
{
    if (!::IsWindow(item))
        return FALSE;
    return ReplaceDlgItem(static_cast<DWORD>(::GetWindowLong(item, GWL_STYLE)), static_cast<UINT>(::GetDlgCtrlID(item)),
        CWnd::FromHandle(::GetParent(item)));
}

// ---- theme and font

void CODEdit::CopyThemeValues()
{
    const ThemeValues& t = Theme();
    m_clrDisableText = t.crDisableText;
    m_clrText = t.crText;
    m_clrDisableBkgnd = t.crDisableBkgnd;
    m_clrBkgnd = t.crBkgnd;
    m_clrSelText = t.crSelText;
    m_clrSelBkgnd = t.crSelBkgnd;
    m_clrCaret = t.crCaret;
    m_clrBorder = t.crBorder;
    m_nCaretWidth = t.nCaretWidth;
    m_nBorderWidth = t.nBorderWidth;
    m_bUsePwdImg = t.bUsePwdImg;
    m_nBkMode = t.nBkMode;
    // The sizes are those of the destination members, so the arrays in ThemeValues must be at
    // least as large.
    std::memcpy(m_szPwdChar, t.szPwdChar, sizeof m_szPwdChar);
    std::memcpy(m_szBkImg, t.szBkImg, sizeof m_szBkImg);
    std::memcpy(m_szPwdImg, t.szPwdImg, sizeof m_szPwdImg);
    std::memcpy(m_szMenuText, t.szMenuText, sizeof m_szMenuText);
}

// Makes the theme take effect on this control: values first, then the frame and images derived
// from them. It also runs before a window exists, which is why the parent step tests the handle.
void CODEdit::ApplyTheme()
{
    CopyThemeValues();

    SetColor(m_clrBorder, 0);
    const RECT widths { m_nBorderWidth, m_nBorderWidth, m_nBorderWidth, m_nBorderWidth };
    SetBorderWidths(nullptr, &widths);

    // Password images are loaded only when they can be used; otherwise an earlier image is
    // dropped, and UsesPasswordImages then falls back to the mask character.
    if (IsPassword() && m_bUsePwdImg)
        ODLoadImageSpec(m_szPwdImg, &m_imgPwd);
    else
        m_imgPwd.Clear();
    if (m_nBkMode == 1) {
        ODLoadImageSpec(m_szBkImg, &m_imgBk);
        m_imgBk.SetDrawMode(1);
    } else {
        m_imgBk.Clear();
    }
    // In mode 2 the parent shows through, so its area behind the control has to be redrawn as
    // well. The window rectangle is mapped from screen to parent coordinates and shrunk by the
    // borders.
    if (m_nBkMode == 2 && ::IsWindow(m_hWnd)) {
        const HWND parent = ::GetParent(m_hWnd);
        if (::IsWindow(parent)) {
            RECT rc;
            GetWindowRect(&rc);
            ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
            rc.left += m_anBorder[0];
            rc.top += m_anBorder[1];
            rc.right -= m_anBorder[2];
            rc.bottom -= m_anBorder[3];
            ::InvalidateRect(parent, &rc, TRUE);
        }
    }
}

void CODEdit::SetFont(const LOGFONT* font, BOOL redraw)
{
    if (!font)
        return;
    // Only the description is kept. Measuring and drawing create the font from it each time, so
    // there is no handle to replace here.
    m_logFont = *font;
    if (redraw)
        Repaint();
}

// Looks for a font in three places: the nearest dialog above, then the direct parent, then the
// system's icon title font. A dialog without a font ends the climb, so an outer dialog is not
// asked.
void CODEdit::InheritDialogFont()
{
    auto fontOf = [](HWND wnd, LOGFONT* out) {
        // WM_GETFONT returns null for a window that uses the system font, which counts as no font
        // here.
        const HFONT font = reinterpret_cast<HFONT>(::SendMessage(wnd, WM_GETFONT, 0, 0));
        return font && ::GetObject(font, sizeof(LOGFONT), out) > 0;
    };
    LOGFONT lf {};
    for (HWND up = ::GetParent(m_hWnd); up; up = ::GetParent(up)) {
        char cls[16] = "";
        ::GetClassName(up, cls, sizeof cls);
        // "#32770" is the window class of standard dialogs.
        if (std::strcmp(cls, "#32770") == 0) {
            if (fontOf(up, &lf)) {
                SetFont(&lf, TRUE);
                return;
            }
            break;
        }
    }
    const HWND parent = ::GetParent(m_hWnd);
    if (fontOf(parent ? parent : m_hWnd, &lf)) {
        SetFont(&lf, TRUE);
        return;
    }
    SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof m_logFont, &m_logFont, 0);
}

LRESULT CODEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message id comes from a function and is not a constant, so it is compared here. The
    // message still goes on to the base class.
    if (message == ODGetThemeMessage()) {
        ApplyTheme();
        Repaint();
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

// ---- the text model

char CODEdit::PasswordChar() const
{
    // Only printable ASCII serves as a mask, because the mask must be one whole byte: a setting
    // that starts with 0xA1 yields '*'.
    const unsigned char c = static_cast<unsigned char>(m_szPwdChar[0]);
    return c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '*';
}

// The masked text has as many bytes as the real one, so offsets for caret and selection fit both.
// A two-byte character therefore shows as two marks.
CString CODEdit::ShownText() const
{
    if (!IsPassword())
        return m_strText;
    return CString(PasswordChar(), m_strText.GetLength());
}

// Scans from the start, because a trail byte may have its high bit set too and cannot be told from
// a lead byte alone. In B0 A1 41, index 1 is a trail byte and index 2 is not. A high byte at the
// very end has no partner and counts as a single character.
BOOL CODEdit::IsTrailByte(const char* text, int index)
{
    if (!text || index < 0)
        return FALSE;
    const int n = static_cast<int>(std::strlen(text));
    int i = 0;
    while (i < n) {
        if (i == index)
            return FALSE;
        if (HighBit(text[i]) && i + 1 < n) {
            if (i + 1 == index)
                return TRUE;
            i += 2;
        } else {
            ++i;
        }
    }
    return FALSE;
}

// pos has to be a character start; from the middle of a pair the result would be out of step. At
// or past the end it returns the length.
int CODEdit::CharEnd(int pos) const
{
    const int n = m_strText.GetLength();
    if (pos >= n)
        return n;
    const char* s = m_strText;
    return pos + ((HighBit(s[pos]) && pos + 1 < n) ? 2 : 1);
}

// Walks forward from 0, since pairs cannot be recognised backwards. For 41 B0 A1 and pos 3 the
// steps are 0, 1, 3, so the answer is 1.
int CODEdit::CharStartBefore(int pos) const
{
    int i = 0;
    while (i < pos) {
        const int next = CharEnd(i);
        if (next >= pos)
            return i;
        i = next;
    }
    return 0;
}

BOOL CODEdit::IsBoundary(int pos) const
{
    return pos <= 0 || pos >= m_strText.GetLength() || !IsTrailByte(m_strText, pos);
}

// A selection has a fixed end (m_nSelAnchor), a left edge (m_nSelStart) and a signed length that
// is negative when it runs left of the anchor. The value -1 means not set.
void CODEdit::DropSelection()
{
    m_nSelStart = -1;
    m_nSelAnchor = -1;
    m_nSelLen = 0;
}

// Deletes the selected bytes and puts the caret where they began. It neither scrolls, repaints nor
// notifies, which lets OnKeyDown do each once for the whole key. The clamps keep a stale selection
// inside the text.
int CODEdit::RemoveSelectedBytes()
{
    const int n = m_strText.GetLength();
    const int start = std::clamp(m_nSelStart, 0, n);
    const int count = std::min(std::abs(m_nSelLen), n - start);
    m_strText.Delete(start, count);
    m_nCaret = start;
    DropSelection();
    return count;
}

// Adds scrolling and repainting to RemoveSelectedBytes but sends no EN_CHANGE; that is left to the
// caller, who may go on to insert text.
BOOL CODEdit::DeleteSelection()
{
    if (!HasSelection())
        return FALSE;
    const int count = RemoveSelectedBytes();
    m_nDragAnchor = m_nCaret;
    ScrollToCaretLeft();
    Repaint();
    return count > 0;
}

void CODEdit::InsertAtCaret(const CString& bytes)
{
    // With 42 after the caret, inserting the single byte B0 turns B0 42 into one character, so the
    // loop below moves the caret one byte further.
    m_strText.Insert(m_nCaret, bytes);
    m_nCaret += bytes.GetLength();
    // Bytes ending in a lead byte pair it with the byte after them: the caret goes behind the pair.
    while (!IsBoundary(m_nCaret))
        ++m_nCaret;
}

// Replaces the whole text and sets the caret at its end, without posting EN_CHANGE. A null pointer
// changes nothing, while an empty string clears the text. Line breaks are trimmed at both ends
// only.
void CODEdit::SetText(const char* text)
{
    if (!m_hWnd || !::IsWindow(m_hWnd) || !text)
        return;
    DropSelection();
    CString s(text);
    s.Trim("\r\n");
    m_strText = s;
    m_nCaret = m_strText.GetLength();
    CDC* dc = GetDC();
    const int a = m_strText.IsEmpty() ? 0 : GetCaretX(dc, m_strText);
    ReleaseDC(dc);
    RECT rc;
    GetClientRect(&rc);
    const int w = rc.right - rc.left;
    if (a - m_nScroll > w)
        m_nScroll = a - w;
    if (a - m_nScroll < m_nTextLeft)
        m_nScroll = a - m_nTextLeft;
    // Text that fits needs no scrolling. This also undoes the negative offset which the step above
    // gives an empty text, where a is 0.
    if (a < w)
        m_nScroll = 0;
    Repaint();
}

// Returns the number of bytes copied. It hands out the real text even in a password edit, so Copy
// and Cut test for that first.
int CODEdit::GetSelText(CString& out) const
{
    if (!HasSelection()) {
        out.Empty();
        return 0;
    }
    const int n = m_strText.GetLength();
    const int start = std::clamp(m_nSelStart, 0, n);
    out = m_strText.Mid(start, std::min(std::abs(m_nSelLen), n - start));
    return out.GetLength();
}

// ---- geometry

RECT CODEdit::GetTextArea() const
{
    // Without a window the client rectangle stays zero, so the callers get a rectangle with
    // nothing inside.
    RECT rc {};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &rc);
    return ODDeflateRect(rc, RECT { m_anBorder[0], m_anBorder[1], m_anBorder[2], m_anBorder[3] });
}

// All three conditions are needed: an image that failed to load leaves the edit showing mask
// characters.
BOOL CODEdit::UsesPasswordImages() const { return IsPassword() && m_bUsePwdImg && !m_imgPwd.IsEmpty(); }

// One cell holds the caret gap, a pad on both sides and the image: caret 1, pad 1 and a 16 pixel
// frame make 1 + 2 + 16 = 19.
int CODEdit::PasswordCellStep() const { return m_nCaretWidth + 2 * m_nCellPad + m_imgPwd.GetFrameSize().cx; }

// Password images have no text height of their own, so the caret takes its height from the font.
int CODEdit::FontHeight(CDC* dc)
{
    ScopedFont font(dc, m_logFont);
    TEXTMETRIC tm {};
    dc->GetTextMetrics(&tm);
    return tm.tmHeight;
}

// Gives the position just behind the caret, measured from the left of the text area and before
// scrolling. With margin 2, 30 pixels of text and a caret 1 wide it is 2 + 30 + 1 + 1 = 34. The
// scroll methods compare this with the visible width.
int CODEdit::GetCaretX(CDC* dc, const CString& text)
{
    int width = 0;
    const int caret = std::clamp(m_nCaret, 0, text.GetLength());
    if (UsesPasswordImages()) {
        width = caret * PasswordCellStep();
    } else if (dc) {
        ScopedFont font(dc, m_logFont);
        if (IsPassword()) {
            const char c = PasswordChar();
            width = caret * Extent(dc, &c, 1);
        } else {
            width = Extent(dc, text, caret);
        }
    }
    return m_nTextLeft + width + m_nCaretWidth + 1;
}

// Raises the scroll offset just enough to show the caret at the right edge: with a = 130, a width
// of 100 and offset 0 it becomes 30. It is meant for moves to the right.
void CODEdit::ScrollToCaretRight()
{
    if (!m_hWnd)
        return;
    CDC* dc = GetDC();
    const int a = m_strText.IsEmpty() ? 0 : GetCaretX(dc, m_strText);
    ReleaseDC(dc);
    const RECT area = GetTextArea();
    const int w = area.right - area.left;
    if (a - m_nScroll > w)
        m_nScroll = a - w;
    if (a < w)
        m_nScroll = 0;
}

// The counterpart for moves to the left: a caret hidden on the left is brought back to the text
// margin by lowering the offset.
void CODEdit::ScrollToCaretLeft()
{
    if (!m_hWnd)
        return;
    CDC* dc = GetDC();
    const int a = m_strText.IsEmpty() ? 0 : GetCaretX(dc, m_strText);
    ReleaseDC(dc);
    const RECT area = GetTextArea();
    const int w = area.right - area.left;
    if (a - m_nScroll < m_nTextLeft)
        m_nScroll = a - m_nTextLeft;
    if (a < w)
        m_nScroll = 0;
}

// Turns an x relative to the text area into the offset of a character start. With characters 10
// wide and no scrolling, x = 14 fails against 10, passes against 20 and yields the second
// character. Beyond the last one it yields the text length.
int CODEdit::CharFromPos(int x)
{
    const int n = m_strText.GetLength();
    if (n == 0 || !m_hWnd)
        return 0;
    const bool images = UsesPasswordImages();
    const int step = images ? PasswordCellStep() : 0;
    CDC* dc = GetDC();
    int result = n;
    {
        ScopedFont font(dc, m_logFont);
        const CString shown = ShownText();
        // Extents are summed character by character, so a long text is measured once.
        int right = 0;
        for (int i = 0; i < n;) {
            // Steps through the stored text but measures the shown one, which works because both
            // have the same length. A two-byte character counts as one stop even when masked.
            const int end = CharEnd(i);
            if (images)
                right = step * end;
            else
                right += Extent(dc, static_cast<const char*>(shown) + i, end - i);
            if (x < right - m_nScroll) {
                result = i;
                break;
            }
            i = end;
        }
    }
    ReleaseDC(dc);
    return result;
}

// ---- clipboard and commands

void CODEdit::CopyToClipboard(const CString& text)
{
    if (text.IsEmpty() || !OpenClipboard(m_hWnd))
        return;
    // One byte more for the terminating zero that CF_TEXT requires.
    const SIZE_T size = static_cast<SIZE_T>(text.GetLength()) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    char* p = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!p) {
        if (block)
            GlobalFree(block);
        CloseClipboard();
        return;
    }
    std::memcpy(p, static_cast<const char*>(text), size);
    GlobalUnlock(block);
    // The old content is discarded only after the new block is ready, so a failed allocation
    // leaves the clipboard as it was.
    EmptyClipboard();
    // Once the clipboard accepts the block it belongs to the system and must not be freed here.
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

void CODEdit::GetClipboardText(CString& out)
{
    out.Empty();
    COleDataObject data;
    data.AttachClipboard();
    if (!data.IsDataAvailable(CF_TEXT))
        return;
    HGLOBAL block = data.GetGlobalData(CF_TEXT);
    if (!block)
        return;
    const SIZE_T size = GlobalSize(block);
    if (const char* p = static_cast<const char*>(GlobalLock(block))) {
        // The search for the terminator stops at the block's size, in case the text was supplied
        // without one.
        out = CString(p, static_cast<int>(strnlen(p, std::min<SIZE_T>(size, 0x7FFFFFFF))));
        GlobalUnlock(block);
    }
    // GetGlobalData gives the caller a block of its own, which has to be released here.
    GlobalFree(block);
}

void CODEdit::Copy()
{
    CString s;
    if (IsPassword() || GetSelText(s) == 0)
        return;
    CopyToClipboard(s);
}

void CODEdit::Cut()
{
    CString s;
    if (IsReadOnly() || IsPassword() || GetSelText(s) == 0)
        return;
    // The text was fetched above, before the deletion removes it. Read-only and password edits do
    // not get this far.
    CopyToClipboard(s);
    DeleteSelection();
    Repaint();
    NotifyChange();
}

void CODEdit::Paste()
{
    CString clip;
    // Read before anything is deleted, so an empty clipboard leaves the selection in place.
    GetClipboardText(clip);
    if (clip.IsEmpty() || IsPassword() || IsReadOnly())
        return;
    DeleteSelection();
    // DeleteSelection returns early when nothing is selected; this also clears an anchor left
    // without a length.
    DropSelection();
    const CString before = m_strText;
    InsertAtCaret(clip);
    ScrollToCaretRight();
    Repaint();
    if (m_strText != before)
        NotifyChange();
}

// Unlike Cut it works in password edits, since nothing is copied out.
void CODEdit::Clear()
{
    if (IsReadOnly())
        return;
    if (DeleteSelection())
        NotifyChange();
}

void CODEdit::SelectAll()
{
    if (m_strText.IsEmpty()) {
        m_nSelStart = 0;
        return;
    }
    // The anchor is at 0 and the caret at the end, so a following Shift+Left shortens the
    // selection from the right.
    m_nSelStart = 0;
    m_nSelLen = m_strText.GetLength();
    m_nSelAnchor = 0;
    m_nCaret = m_strText.GetLength();
    ScrollToCaretRight();
    Repaint();
}

// The message is posted, not sent, so the parent's handler runs after the current change is
// complete. The parameters are laid out as for a standard edit: id and code in wParam, window in
// lParam.
void CODEdit::NotifyChange()
{
    const HWND parent = ::GetParent(m_hWnd);
    if (::IsWindow(parent))
        ::PostMessage(
            parent, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(m_hWnd), EN_CHANGE), reinterpret_cast<LPARAM>(m_hWnd));
}

BOOL CODEdit::OnCommand(WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case ID_ODEDIT_CUT:
        Cut();
        break;
    case ID_ODEDIT_COPY:
        Copy();
        break;
    case ID_ODEDIT_PASTE:
        Paste();
        break;
    case ID_ODEDIT_CLEAR:
        Clear();
        break;
    case ID_ODEDIT_SELALL:
        SelectAll();
        break;
    }
    // The focus returns to the edit after a menu command, so typing can go on.
    SetFocus();
    return TRUE;
}

void CODEdit::OnContextMenu(CWnd*, CPoint point)
{
    if (point.x == -1 && point.y == -1) {
        // From the keyboard: under the caret.
        const RECT area = GetTextArea();
        CDC* dc = GetDC();
        POINT at { area.left + GetCaretX(dc, m_strText) - m_nScroll, area.bottom };
        ReleaseDC(dc);
        ClientToScreen(&at);
        point = CPoint(at.x, at.y);
    }
    m_menu.Popup(this, 1, FALSE);
    // These ids run in the same order as m_szMenuText. The loop adds the first four; Select All
    // follows after an empty item.
    static const UINT kIds[5] = { ID_ODEDIT_CUT, ID_ODEDIT_COPY, ID_ODEDIT_PASTE, ID_ODEDIT_CLEAR, ID_ODEDIT_SELALL };
    for (int i = 0; i < 4; ++i)
        m_menu.AddItem(m_szMenuText[i], kIds[i], CString(), 0, 0);
    m_menu.AddItem(CString(), 0, CString(), 0, 0);
    m_menu.AddItem(m_szMenuText[4], kIds[4], CString(), 0, 0);
    m_menu.Track(0, point.x, point.y, this);
}

// ---- messages

void CODEdit::Repaint()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        Invalidate(TRUE);
}

// Claims the erasing as done, because OnPaint covers the whole client area from a memory DC;
// erasing first would flicker.
BOOL CODEdit::OnEraseBkgnd(CDC*) { return TRUE; }

// Takes one byte at a time, so a two-byte character arrives in two calls. Control characters such
// as backspace fail the test below; the editing keys are handled in OnKeyDown.
void CODEdit::OnChar(UINT nChar, UINT, UINT)
{
    const unsigned c = nChar & 0xFF;
    bool take = c != 13 && !IsReadOnly();
    // ES_NUMBER admits digits and the minus sign, at any position.
    if (take && (m_dwStyle & ES_NUMBER))
        take = (c >= '0' && c <= '9') || c == '-';
    // 0x80 is taken only as the trail byte of the lead byte just before the caret.
    const bool trail80
        = c == 0x80 && m_nCaret > 0 && HighBit(m_strText[m_nCaret - 1]) && !IsTrailByte(m_strText, m_nCaret - 1);
    if (take && !(std::isprint(static_cast<int>(c)) || c > 0x80 || trail80))
        take = false;
    if (take) {
        // The typed byte replaces the selection, and the deletion moves the caret to the place of
        // insertion.
        DeleteSelection();
        DropSelection();
        m_strText.Insert(m_nCaret, static_cast<char>(c));
        ++m_nCaret;
        m_bCaretOn = TRUE;
        ScrollToCaretRight();
        Repaint();
        NotifyChange();
    }
    Default();
}

// Each case edits or moves, then scrolls and repaints. Changes made here are found at the end by
// comparing with the text saved at the start, so a key that alters nothing, such as backspace at
// offset 0, posts no EN_CHANGE.
void CODEdit::OnKeyDown(UINT nChar, UINT, UINT)
{
    const bool shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool ctrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
    const CString before = m_strText;
    const int n = m_strText.GetLength();
    // Cut and Paste notify of their own change.
    bool notified = false;
    // Finds the left edge from anchor and signed length: anchor 5 and length -2 give 3. With both
    // reset to -1 and 0 it gives -1, the same state as DropSelection.
    auto startFromAnchor = [this] { m_nSelStart = m_nSelLen < 0 ? m_nSelAnchor + m_nSelLen : m_nSelAnchor; };
    switch (nChar) {
    case VK_BACK:
        if (IsReadOnly())
            break;
        if (HasSelection()) {
            RemoveSelectedBytes();
        } else if (m_nCaret > 0) {
            // Removes a whole character, so both bytes of a pair go together.
            const int from = CharStartBefore(m_nCaret);
            m_strText.Delete(from, m_nCaret - from);
            m_nCaret = from;
            DropSelection();
            m_bCaretOn = TRUE;
        }
        ScrollToCaretLeft();
        Repaint();
        break;
    case VK_END:
        if (shift) {
            // An existing anchor is kept, so a selection begun with other keys is extended from
            // its fixed end.
            if (m_nSelAnchor < 0)
                m_nSelAnchor = m_nCaret;
            m_nSelStart = m_nSelAnchor;
            m_nSelLen = n - m_nSelAnchor;
        } else {
            DropSelection();
        }
        m_nCaret = n;
        m_bCaretOn = TRUE;
        ScrollToCaretRight();
        Repaint();
        break;
    case VK_HOME:
        if (shift) {
            m_nSelStart = 0;
            if (m_nSelAnchor < 0)
                m_nSelAnchor = m_nCaret;
            // Everything from the anchor back to 0 is selected: anchor 4 gives start 0 and length
            // -4.
            m_nSelLen = -m_nSelAnchor;
        } else {
            DropSelection();
        }
        m_nCaret = 0;
        m_bCaretOn = TRUE;
        ScrollToCaretLeft();
        Repaint();
        break;
    case VK_LEFT:
    case VK_UP:
        // At the very start Shift keeps the selection, while the plain key drops it.
        if (m_nCaret <= 0) {
            if (!shift)
                DropSelection();
            Repaint();
            break;
        }
        {
            const int from = CharStartBefore(m_nCaret);
            if (shift) {
                if (m_nSelAnchor < 0)
                    m_nSelAnchor = m_nCaret;
                // The length follows the caret in bytes: Shift+Left over a pair takes 2 off, and
                // Shift+Right over it adds 2 again, which brings the selection back to nothing.
                m_nSelLen -= m_nCaret - from;
            } else {
                m_nSelAnchor = -1;
                m_nSelLen = 0;
            }
            startFromAnchor();
            m_nCaret = from;
        }
        m_bCaretOn = TRUE;
        ScrollToCaretLeft();
        Repaint();
        break;
    case VK_RIGHT:
    case VK_DOWN:
        if (m_nCaret >= n) {
            if (!shift)
                DropSelection();
            Repaint();
            break;
        }
        {
            const int to = CharEnd(m_nCaret);
            if (shift) {
                if (m_nSelAnchor < 0)
                    m_nSelAnchor = m_nCaret;
                m_nSelLen += to - m_nCaret;
            } else {
                m_nSelAnchor = -1;
                m_nSelLen = 0;
            }
            startFromAnchor();
            m_nCaret = to;
        }
        m_bCaretOn = TRUE;
        ScrollToCaretRight();
        Repaint();
        break;
    case VK_DELETE:
        if (IsReadOnly())
            break;
        // Shift+Delete is the older key for Cut, as Shift+Insert and Ctrl+Insert are for Paste and
        // Copy.
        if (shift) {
            Cut();
            notified = true;
            Repaint();
        } else if (HasSelection()) {
            RemoveSelectedBytes();
            ScrollToCaretLeft();
            Repaint();
        } else if (m_nCaret < n) {
            m_strText.Delete(m_nCaret, CharEnd(m_nCaret) - m_nCaret);
            DropSelection();
            Repaint();
        }
        break;
    case VK_INSERT:
        if (IsReadOnly())
            break;
        if (shift && !ctrl) {
            Paste();
            notified = true;
        } else if (ctrl && !shift) {
            Copy();
        }
        break;
    case 'A':
        if (ctrl)
            SelectAll();
        break;
    case 'C':
        if (ctrl)
            Copy();
        break;
    case 'X':
        if (ctrl && !IsReadOnly()) {
            Cut();
            notified = true;
        }
        break;
    case 'V':
        if (ctrl && !IsReadOnly()) {
            Paste();
            notified = true;
        }
        break;
    }
    // Cut and Paste have done their own notifying, and a second message for the same change is
    // avoided.
    if (!notified && m_strText != before)
        NotifyChange();
    Default();
}

void CODEdit::OnLButtonDown(UINT, CPoint point)
{
    // Remembered before the selection is dropped, because its highlight has to be painted away
    // even if the caret stays put.
    const bool dropped = HasSelection();
    DropSelection();
    SetFocus();
    // Capture keeps the mouse messages coming when the drag leaves the window.
    SetCapture();
    m_bTracking = TRUE;
    const int old = m_nCaret;
    m_nCaret = CharFromPos(point.x - GetTextArea().left);
    // The drag start is kept apart from m_nSelAnchor, so a click without movement does not leave a
    // selection anchor.
    m_nDragAnchor = m_nCaret;
    m_bCaretOn = TRUE;
    if (m_nCaret != old || dropped)
        Repaint();
}

void CODEdit::OnMouseMove(UINT, CPoint point)
{
    if (!m_bTracking || m_strText.IsEmpty())
        return;
    const RECT area = GetTextArea();
    const int p = CharFromPos(point.x - area.left);
    const int oldStart = m_nSelStart, oldLen = m_nSelLen, oldCaret = m_nCaret;
    // Start is the smaller offset and the length keeps the direction: a drag from 6 back to 2
    // gives start 2 and length -4. Setting the anchor as well lets Shift and the arrow keys
    // continue from the drag.
    m_nSelStart = std::min(m_nDragAnchor, p);
    m_nCaret = p;
    m_nSelLen = p - m_nDragAnchor;
    m_nSelAnchor = m_nDragAnchor;
    const int x = point.x - area.left;
    if (x > area.right)
        ScrollToCaretRight();
    else if (x < area.left)
        ScrollToCaretLeft();
    // Many mouse moves stay within one character, and these need no repaint.
    if (m_nSelStart != oldStart || m_nSelLen != oldLen || m_nCaret != oldCaret)
        Repaint();
}

void CODEdit::OnLButtonUp(UINT, CPoint)
{
    m_bTracking = FALSE;
    if (::GetCapture() == m_hWnd)
        ReleaseCapture();
}

void CODEdit::OnLButtonDblClk(UINT, CPoint) { SelectAll(); }

void CODEdit::OnSetFocus(CWnd*)
{
    m_bFocused = TRUE;
    // Starts with the caret visible, so it shows at once and not only after the first half second.
    m_bCaretOn = TRUE;
    Repaint();
    SetTimer(kBlinkTimer, kBlinkPeriod, nullptr);
    Default();
}

void CODEdit::OnKillFocus(CWnd*)
{
    // Losing the focus in the middle of a drag ends it, since the button release may go to another
    // window.
    if (::GetCapture() == m_hWnd)
        ReleaseCapture();
    m_bTracking = FALSE;
    m_bFocused = FALSE;
    KillTimer(kBlinkTimer);
    Repaint();
    Default();
}

// The three timers share this handler. Blinking only flips a flag that the drawing code reads
// together with the focus.
void CODEdit::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kBlinkTimer:
        m_bCaretOn = !m_bCaretOn;
        Repaint();
        break;
    case kPwdImageTimer:
        m_imgPwd.Step();
        Repaint();
        break;
    case kBkImageTimer:
        m_imgBk.Step();
        Repaint();
        break;
    }
}

BOOL CODEdit::OnSetCursor(CWnd*, UINT, UINT)
{
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(&pt);
    const RECT area = GetTextArea();
    if (PtInRect(&area, pt)) {
        ::SetCursor(LoadCursor(nullptr, IDC_IBEAM));
        // TRUE stops further handling, which could otherwise set another cursor. Over the border
        // the default applies.
        return TRUE;
    }
    return static_cast<BOOL>(Default());
}

// Asks a dialog to leave arrows and characters to the edit. Tab is not claimed and still moves
// between controls.
UINT CODEdit::OnGetDlgCode() { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

void CODEdit::OnEnable(BOOL)
{
    DropSelection();
    Repaint();
}

LRESULT CODEdit::OnGetText(WPARAM size, LPARAM buffer)
{
    char* out = reinterpret_cast<char*>(buffer);
    if (IsPassword() || !out || size == 0)
        return 0;
    // size counts the terminating zero, so at most size - 1 bytes are text. For B0 A1 41 and size
    // 2, n is 1, falls inside the pair and drops to 0.
    int n = static_cast<int>(std::min<WPARAM>(static_cast<WPARAM>(m_strText.GetLength()), size - 1));
    // A copy ends on a character boundary.
    if (n < m_strText.GetLength() && !IsBoundary(n))
        --n;
    std::memcpy(out, static_cast<const char*>(m_strText), static_cast<size_t>(n));
    out[n] = 0;
    return n;
}

// Agrees with OnGetText, which gives out no text from a password edit.
LRESULT CODEdit::OnGetTextLength(WPARAM, LPARAM) { return IsPassword() ? 0 : m_strText.GetLength(); }

LRESULT CODEdit::OnSetText(WPARAM, LPARAM text)
{
    // Password edits refuse text set by message; SetText called directly on the object does not
    // have this test.
    if (IsPassword())
        return 0;
    // A failed string allocation throws, and the exception must not pass out through the window
    // procedure.
    try {
        SetText(text ? reinterpret_cast<const char*>(text) : "");
    } catch (const CException&) {
        return 0;
    }
    return 1;
}

LRESULT CODEdit::OnCutMessage(WPARAM, LPARAM)
{
    Cut();
    return 0;
}

LRESULT CODEdit::OnCopyMessage(WPARAM, LPARAM)
{
    Copy();
    return 0;
}

LRESULT CODEdit::OnPasteMessage(WPARAM, LPARAM)
{
    Paste();
    return 0;
}

LRESULT CODEdit::OnClearMessage(WPARAM, LPARAM)
{
    Clear();
    return 0;
}

// ---- painting

void CODEdit::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    {
        RECT client;
        GetClientRect(&client);
        // The inner block ends the life of the memory DC before EndPaint, while the window's DC is
        // still valid.
        CODMemDC mem(CDC::FromHandle(hdc), &client);
        const RECT area = GetTextArea();
        DrawBackground(&mem, &area);
        DrawContent(&mem, &area);
        // Drawn last so that it lies over text that scrolling has moved beyond the text area.
        DrawFrame(&mem, &client);
    }
    ::EndPaint(m_hWnd, &ps);
}

void CODEdit::DrawFrame(CDC* dc, const RECT* client) { CODSkinFrame::Draw(dc, client, 0); }

void CODEdit::DrawContent(CDC* dc, const RECT* area)
{
    if (UsesPasswordImages())
        DrawPasswordImages(dc, area);
    else
        DrawEditText(dc, area);
}

// Chooses between the parent's picture, an image and a plain fill. Image mode without a loaded
// image falls through to the fill, so the area does not stay unpainted.
void CODEdit::DrawBackground(CDC* dc, const RECT* area)
{
    const BOOL enabled = IsWindowEnabled();
    const HWND parent = ::GetParent(m_hWnd);
    if (m_nBkMode == 2 && ::IsWindow(parent)) {
        RECT rc;
        GetWindowRect(&rc);
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
        // The text area's top left corner in the parent's coordinates, which tells the snapshot
        // what part of the parent lies behind.
        const POINT at { rc.left + m_anBorder[0], rc.top + m_anBorder[1] };
        HDC parentDC = ::GetDC(parent);
        m_bkSnapshot.Draw(dc, CDC::FromHandle(parentDC), area, &at);
        ::ReleaseDC(parent, parentDC);
        return;
    }
    if (m_nBkMode == 1 && !m_imgBk.IsEmpty()) {
        m_imgBk.Draw(dc, area, enabled ? 0 : 1);
        return;
    }
    dc->FillSolidRect(area, enabled ? m_clrBkgnd : m_clrDisableBkgnd);
}

// Draws the text in up to three runs, before, inside and after the selection, each placed by the
// measured width of those before it. Offsets come from the stored text but are valid for the
// masked one too.
void CODEdit::DrawEditText(CDC* dc, const RECT* area)
{
    const BOOL enabled = IsWindowEnabled();
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldText = dc->SetTextColor(enabled ? m_clrText : m_clrDisableText);
    ScopedFont font(dc, m_logFont);
    TEXTMETRIC tm {};
    dc->GetTextMetrics(&tm);
    const int h = tm.tmHeight;
    // Centres the line: an area 20 high and a font height of 12 leave 4 above it.
    const int y = area->top + (area->bottom - area->top - h) / 2;
    const int x0 = area->left + m_nTextLeft - m_nScroll;
    const CString shown = ShownText();
    const char* s = shown;
    const int n = shown.GetLength();
    if (HasSelection()) {
        const int start = std::clamp(m_nSelStart, 0, n);
        const int count = std::min(std::abs(m_nSelLen), n - start);
        dc->TextOut(x0, y, s, start);
        const int w1 = Extent(dc, s, start);
        // Opaque mode lets the selected run paint its own highlight. It has to be switched back
        // before the rest is drawn over the background.
        dc->SetBkMode(OPAQUE);
        const COLORREF oldBk = dc->SetBkColor(m_clrSelBkgnd);
        dc->SetTextColor(m_clrSelText);
        dc->TextOut(x0 + w1, y, s + start, count);
        const int w2 = Extent(dc, s + start, count);
        dc->SetBkMode(TRANSPARENT);
        dc->SetBkColor(oldBk);
        dc->SetTextColor(m_clrText);
        dc->TextOut(x0 + w1 + w2, y, s + start + count, n - start - count);
    } else {
        dc->TextOut(x0, y, s, n);
    }
    // The caret needs both the visible blink phase and the focus. Its offset uses the same margin
    // and scroll as the text, so it stands exactly between characters.
    if (m_bCaretOn && m_bFocused) {
        int cx;
        if (IsPassword()) {
            const char c = PasswordChar();
            cx = std::clamp(m_nCaret, 0, n) * Extent(dc, &c, 1);
        } else {
            cx = Extent(dc, s, std::clamp(m_nCaret, 0, n));
        }
        cx += m_nTextLeft;
        DrawCaretLine(dc, area->left + cx - m_nScroll, y, h);
    }
    dc->SetTextColor(oldText);
    dc->SetBkMode(oldMode);
}

void CODEdit::DrawCaretLine(CDC* dc, int x, int y, int height)
{
    // Inverting what lies under it keeps the caret visible on any background.
    CPen pen(PS_SOLID, m_nCaretWidth, m_clrCaret);
    CPen* oldPen = dc->SelectObject(&pen);
    // R2_NOT disregards the pen's colour, so here the pen decides only the line's width.
    const int oldRop = dc->SetROP2(R2_NOT);
    dc->MoveTo(x, y);
    dc->LineTo(x, y + height);
    dc->SetROP2(oldRop);
    // The old pen is selected again before pen is destroyed at the end of the function.
    dc->SelectObject(oldPen);
}

// Shows one image for each stored byte, at the spacing CharFromPos and GetCaretX assume. All three
// rely on PasswordCellStep, so the spacing must be changed there.
void CODEdit::DrawPasswordImages(CDC* dc, const RECT* area)
{
    const SIZE frame = m_imgPwd.GetFrameSize();
    const int step = PasswordCellStep();
    const int pad = m_nCellPad;
    const int x = area->left + m_nTextLeft - m_nScroll;
    // With an area 20 high, a frame of 16 and pad 1, top is 2 - 2 = 0 and bottom is 4 + 16 = 20;
    // the cell between them runs from 2 to 18.
    const int top = area->top + (area->bottom - area->top - frame.cy) / 2 - 2 * pad;
    const int bottom = top + 4 * pad + frame.cy;
    const int n = m_strText.GetLength();
    auto cell = [&](int i) {
        // With step 19, caret 1 and pad 1, the first cell spans x + 2 to x + 18, exactly the 16
        // pixels of the frame.
        return RECT { x + i * step + m_nCaretWidth + pad, top + 2 * pad, x + (i + 1) * step - pad, bottom - 2 * pad };
    };
    for (int i = 0; i < n; ++i) {
        const RECT rc = cell(i);
        m_imgPwd.Draw(dc, &rc, 0);
    }
    if (HasSelection()) {
        const int start = std::clamp(m_nSelStart, 0, n);
        const int end = std::min(n, start + std::abs(m_nSelLen));
        for (int i = start; i < end; ++i) {
            // The highlight covers the image drawn in the first pass, so that image is drawn again
            // on top.
            dc->FillSolidRect(x + i * step, top, step, bottom - top, m_clrSelBkgnd);
            const RECT rc = cell(i);
            m_imgPwd.Draw(dc, &rc, 0);
        }
    }
    if (m_bCaretOn && m_bFocused) {
        const int h = FontHeight(dc);
        const int y = area->top + (area->bottom - area->top - h) / 2;
        // The caret stands at the left edge of a cell, in the gap its width reserves there.
        DrawCaretLine(dc, x + std::clamp(m_nCaret, 0, n) * step, y, h);
    }
}
