/*
 * Holds the rows, columns and tree nodes of a list window together with its fonts, colours and
 * pictures. The cells of a row are packed into one string, one field per column, which GetItem
 * unpacks and SetItem rewrites through the field functions. A row number is an index into m_rows,
 * while m_displayOrder says which row stands at which position; flat inserts edit that order
 * directly and tree changes rebuild it from the links under m_root. In virtual mode no rows are
 * stored: the parent window is asked by notification and its answers wait in a small cache. Create
 * and PreSubclassWindow both lead to Initialize, which makes the header that InsertColumn needs.
 */
#include "odctrl/ODListCtrl.h"

#include "host/base/codepage.h"
#include "host/base/error.h"
#include "host/sys/registry.h"
#include "host/user/sysinfo.h"
#include "odctrl/ODColumnListBox.h"
#include "odctrl/ODCtrl.h"
#include "platform/LogFile.h"
#include "skin/Dib16.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

IMPLEMENT_DYNCREATE(CODListCtrl, CWnd)

COLORREF CODListCtrl::s_aThemeColours[ODLC_COUNT] = {
    GetSysColor(COLOR_WINDOW),
    GetSysColor(COLOR_HIGHLIGHT),
    GetSysColor(COLOR_BTNFACE),
    GetSysColor(COLOR_WINDOWTEXT),
    GetSysColor(COLOR_HIGHLIGHTTEXT),
    GetSysColor(COLOR_WINDOWTEXT),
    GetSysColor(COLOR_BTNFACE),
    GetSysColor(COLOR_BTNFACE),
    GetSysColor(COLOR_3DLIGHT),
    GetSysColor(COLOR_BTNSHADOW),
    GetSysColor(COLOR_BTNHIGHLIGHT),
    GetSysColor(COLOR_3DDKSHADOW),
    0,
};
// The picture ids are shared by all lists: LoadTheme rereads them, and Initialize and ApplyTheme
// load each list's own pictures from them.
int CODListCtrl::s_nBkImageID = 0;
int CODListCtrl::s_nTopLeftImageID = 0;
int CODListCtrl::s_nTopImageID = 0;
int CODListCtrl::s_nLeftImageID = 0;


namespace {

constexpr char kSection[] = "ODListCtrl";
// Ends each field of a row text, so a stored cell text must not contain this byte; StorableText
// cuts the text before it.
constexpr char kSeparator = '|';
// Counted in bytes without the terminator. The char[256] buffers of the item functions are sized
// to hold exactly this much plus the zero.
constexpr int kMaxCellText = 255;
// A row's slot is its number modulo this value, so rows 5 and 133 share a slot and cannot be
// cached together.
constexpr int kCacheSlots = 128;
// Indexed by colour number, so the names must stay in the order of s_aThemeColours. The tree line
// colour comes after them and has no key.
const char* const kColourKeys[ODLC_TREELINE] = { "ColorBackground", "ColorBkSelected", "ColorBkSelectedNoFocus",
    "ColorText", "ColorTextSelected", "ColorTextSelectedNoFocus", "ColorGrid", "Color3DFace", "Color3DLight",
    "Color3DShadow", "Color3DHilight", "Color3DDarkShadow" };

// The empty field, formatted once for every list.
const std::string& EmptyField()
{
    // The lambda runs on the first call only. All five numbers are -1, which is the pattern
    // ParseField reports as a blank field.
    static const std::string s_field = [] {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "(-1,-1,-1,-1,-1)%c", kSeparator);
        return std::string(buffer);
    }();
    return s_field;
}

// A cell text as it can be stored: up to the first separator and at most 255 bytes, never
// splitting a two-byte character (whose trail byte may be the separator's).
std::string StorableText(const char* text)
{
    std::string out;
    if (!text)
        return out;
    size_t i = 0;
    while (text[i]) {
        const BYTE c = static_cast<BYTE>(text[i]);
        // A lead byte counts as two bytes only if another byte follows, so a text that ends in a
        // lone lead byte cannot carry the loop past the terminator.
        const size_t n = IsDBCSLeadByte(c) && text[i + 1] ? 2 : 1;
        // The length test uses the whole character: with 254 bytes taken, a two-byte character
        // would make 256, so the text ends at 254. Stopping at a trail byte equal to the separator
        // lets the other functions find field ends with a plain byte search.
        if (text[i] == kSeparator || (n == 2 && text[i + 1] == kSeparator) || i + n > size_t(kMaxCellText))
            break;
        i += n;
    }
    out.assign(text, i);
    return out;
}

// Start of field n, or npos.
size_t LocateField(const std::string& text, int n)
{
    // Skips n separators: in "A|B|C|" field 2 starts at offset 4. For n equal to the field count
    // the result is the text's size, not npos, which lets InsertField append; readers must test
    // for that case themselves.
    if (n < 0)
        return std::string::npos;
    size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        pos = text.find(kSeparator, pos);
        if (pos == std::string::npos)
            return pos;
        ++pos;
    }
    return pos;
}

// A null cell is stored with length -1 (no text) and an empty string with length 0 (text that is
// empty), and GetItem reports the two differently. For example image 3 with text "ab" and the rest
// unset gives "(3,-1,-1,-1,2)ab|".
std::string FormatField(int image, int overlay, int kind, int colour, const char* cell)
{
    const std::string body = cell ? StorableText(cell) : std::string();
    const int length = cell ? static_cast<int>(body.size()) : -1;
    // Five ints of at most 11 characters, four commas, two brackets and the zero need 62 bytes, so
    // the head is not cut.
    char head[80];
    std::snprintf(head, sizeof head, "(%d,%d,%d,%d,%d)", image, overlay, kind, colour, length);
    return head + body + kSeparator;
}

// Copies at most size - 1 bytes and terminates the buffer: "hello" into a buffer of 4 becomes
// "hel". A null buffer or a size below 1 writes nothing.
void CopyOut(char* buffer, int size, const char* text, size_t length)
{
    if (!buffer || size <= 0)
        return;
    const size_t n = std::min(length, static_cast<size_t>(size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The row text codec.

std::string CODListCtrl::EmptyRowText(int fields)
{
    // A row must have one field per column, because ReplaceField fails for a field that does not
    // exist.
    std::string text;
    for (int i = 0; i < fields; ++i)
        text += EmptyField();
    return text;
}

// Returns TRUE only if the field exists and holds something. The out values are written for a
// blank field too, each as -1, although the result is then FALSE. Any out pointer may be null,
// which GetRowRecord uses to test merely whether a cell is filled. The buffer is left alone when
// the field has no text, so callers empty it first.
BOOL CODListCtrl::ParseField(const std::string& text, int n, int* image, int* overlay, int* kind, int* colour,
    int* length, char* buffer, int size)
{
    const size_t start = LocateField(text, n);
    if (start == std::string::npos || start >= text.size())
        return FALSE;
    int v[5] = { -1, -1, -1, -1, -1 };
    if (std::sscanf(text.c_str() + start, "(%d,%d,%d,%d,%d)", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5)
        return FALSE;
    if (image)
        *image = v[0];
    if (overlay)
        *overlay = v[1];
    if (kind)
        *kind = v[2];
    if (colour)
        *colour = v[3];
    if (length)
        *length = v[4] < 0 ? -1 : v[4];
    // Tested after the out values are set, so a caller that ignores the result still receives the
    // -1 values.
    if (v[0] == -1 && v[1] == -1 && v[2] == -1 && v[3] == -1 && v[4] < 0)
        return FALSE;
    // The text is whatever lies between the first closing bracket and the separator; the stored
    // length only tells whether there is text. A bracket inside the cell text does no harm, since
    // the one that ends the numbers comes first.
    if (v[4] >= 0 && buffer && size > 0) {
        const size_t open = text.find(')', start);
        const size_t end = text.find(kSeparator, start);
        if (open == std::string::npos || end == std::string::npos || open > end) {
            buffer[0] = '\0';
        } else {
            CopyOut(buffer, size, text.c_str() + open + 1, end - open - 1);
        }
    }
    return TRUE;
}

BOOL CODListCtrl::InsertField(std::string& text, int n, int image, int overlay, int kind, int colour, const char* cell)
{
    // The new field goes in front of field n and later fields move up by one. With n equal to the
    // field count it is appended; a larger n fails.
    const size_t at = LocateField(text, n);
    if (at == std::string::npos)
        return FALSE;
    text.insert(at, FormatField(image, overlay, kind, colour, cell));
    return TRUE;
}

BOOL CODListCtrl::DeleteField(std::string& text, int n)
{
    const size_t at = LocateField(text, n);
    if (at == std::string::npos || at >= text.size())
        return FALSE;
    // The separator is erased along with the field, so the next field takes over number n.
    const size_t end = text.find(kSeparator, at);
    if (end == std::string::npos)
        return FALSE;
    text.erase(at, end - at + 1);
    return TRUE;
}

BOOL CODListCtrl::ReplaceField(std::string& text, int n, int image, int overlay, int kind, int colour, const char* cell)
{
    // on failure the text stays as it was
    std::string copy = text;
    // The new field is put before the old one, which then has number n + 1 and is removed: "A|B|"
    // with n = 1 passes through "A|X|B|" to "A|X|". For n equal to the field count the insert
    // works but the delete fails, so a replacement cannot add a field.
    if (!InsertField(copy, n, image, overlay, kind, colour, cell) || !DeleteField(copy, n + 1))
        return FALSE;
    text.swap(copy);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// The header.

BEGIN_MESSAGE_MAP(CODListHeader, CODHeaderCtrl)
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

BOOL CODListHeader::SetColumnWidths(int item, int minWidth, int maxWidth)
{
    // The record is read first and written back whole, so that its other members keep their
    // values.
    ColumnRecord record;
    if (!GetColumnInfo(item, &record))
        return FALSE;
    record.nMinWidth = minWidth;
    record.nMaxWidth = maxWidth;
    return SetColumnInfo(item, record);
}

// Offers the click to the list's parent before the default handling. The column sent is the id
// kept in the header item's lParam, not the item's position, and is -1 when the click hit no item.
// A nonzero answer from the parent ends the handling here.
void CODListHeader::OnRButtonDown(UINT flags, CPoint point)
{
    HDHITTESTINFO hit {};
    hit.pt = point;
    const int item = HitTest(&hit);
    int column = -1;
    if (item >= 0) {
        HDITEM hdi {};
        hdi.mask = HDI_LPARAM;
        if (GetItem(item, &hdi))
            column = static_cast<int>(hdi.lParam);
    }
    // The cast gives null when the parent window is not a CODListCtrl, and the click then goes
    // straight to the base class.
    auto* list = dynamic_cast<CODListCtrl*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
    if (list) {
        ODListColumnNotify nm;
        nm.hdr.code = static_cast<UINT>(ODLN_HEADERRCLICK);
        nm.column = column;
        if (list->Notify(&nm.hdr))
            return;
    }
    CODHeaderCtrl::OnRButtonDown(flags, point);
}

// ---------------------------------------------------------------------------------------------
// Construction and lifecycle.

BEGIN_MESSAGE_MAP(CODListCtrl, CWnd)
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_MESSAGE(WM_SETFONT, OnSetFont)
ON_WM_NCCALCSIZE()
ON_WM_NCPAINT()
ON_WM_SETCURSOR()
ON_WM_WINDOWPOSCHANGING()
ON_MESSAGE(WM_QUERYNEWPALETTE, OnQueryNewPalette)
ON_MESSAGE(WM_PALETTECHANGED, OnPaletteChanged)
ON_MESSAGE(WM_SYSCOLORCHANGE, OnSysColorChange)
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_GETDLGCODE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_MESSAGE(WM_SETTINGCHANGE, OnSettingChange)
ON_MESSAGE(LVM_FINDITEMA, OnFindItem)
ON_MESSAGE(LVM_GETITEMTEXTA, OnGetItemText)
ON_MESSAGE(LVM_SETITEMTEXTA, OnSetItemText)
END_MESSAGE_MAP()

CODListCtrl::CODListCtrl()
    : m_cache(kCacheSlots)
    , m_pTopLeftImage(new CDib16)
    , m_pLeftImage(new CDib16)
    , m_pTopImage(new CDib16)
{
    // The root is a member and stands for no stored row, hence -2. Its level 0 gives top-level
    // nodes level 1, and it is kept expanded so that they are shown.
    m_root.row = -2;
    m_root.spanColumn = -1;
    m_root.expanded = TRUE;
    m_root.level = 0;
    // A starting font only; Initialize replaces it with the parent window's font if the parent
    // reports one.
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof m_lfNormal, &m_lfNormal);
    m_lfBold = m_lfNormal;
    m_lfBold.lfWeight = FW_BOLD;
    std::copy(std::begin(s_aThemeColours), std::end(s_aThemeColours), m_colours);
    m_nWheelLines = ReadWheelScrollLines();
    // CS_DBLCLKS is needed for the window to receive double-click messages at all.
    ODRegisterWndClass("ODListCtrl", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS);
}

CODListCtrl::~CODListCtrl()
{
    // The window goes first, while the rows and images still exist, because its destruction can
    // run OnDestroy and through it DeleteAllItems.
    if (m_hWnd)
        DestroyWindow();
    if (m_header.m_hWnd)
        m_header.DestroyWindow();
    if (m_hHeaderFont)
        DeleteObject(m_hHeaderFont);
    if (m_hFontNormal)
        DeleteObject(m_hFontNormal);
    if (m_hFontBold)
        DeleteObject(m_hFontBold);
    m_palette.DeleteObject();
    delete m_pBkImage;
    delete m_pTopLeftImage;
    delete m_pLeftImage;
    delete m_pTopImage;
    delete m_pImageList;
    delete m_pStateImageList;
    // DeleteAllItems leaves the root without children, so this loop frees only nodes that did not
    // pass through it. The next pointer is read before FreeNode deletes the node that holds it.
    for (ODListNode* child = m_root.firstChild; child;) {
        ODListNode* next = child->nextSibling;
        FreeNode(child);
        child = next;
    }
}

BOOL CODListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // Set before the window is made so that PreSubclassWindow, when it runs during creation,
    // leaves the set-up to this method and Initialize does not run twice.
    m_bCreatedByCreate = TRUE;
    if (!CWnd::CreateEx(0, "ODListCtrl", nullptr, style, rect.left, rect.top, rect.right - rect.left,
            rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)))) {
        theLog.Printf("【CODListCtrl::Create】the list window could not be created");
        return FALSE;
    }
    return Initialize();
}

void CODListCtrl::PreSubclassWindow()
{
    CWnd::PreSubclassWindow();
    // This is the path for a window that was not made by Create, such as a dialog control. The
    // method has no return value, so a failed set-up is reported by an exception.
    if (!m_bCreatedByCreate && !Initialize())
        AfxThrowMemoryException();
    if (::GetWindowLong(m_hWnd, GWL_STYLE) & ODLS_NOSORT)
        m_header.ShowSortArrows(FALSE, TRUE);
}

// Sets up an existing window: header, style, fonts, layout, colours, then pictures. An existing
// header is kept. Only a header that cannot be made counts as failure.
BOOL CODListCtrl::Initialize()
{
    ODSetWindowProps(m_hWnd, "ODListCtrl", ODPROP_LISTCTRL);
    if (!m_header.m_hWnd) {
        const RECT none {};
        if (!m_header.Create(WS_CHILD | HDS_HORZ | HDS_BUTTONS | HDS_DRAGDROP | HDS_FULLDRAG, none, this, 0)) {
            theLog.Printf("【CODListCtrl::Initialize】the header could not be created");
            return FALSE;
        }
    }
    // The list starts with its parent's font. Only the description is copied, so the parent's
    // handle stays the parent's.
    if (HWND parent = ::GetParent(m_hWnd)) {
        if (HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessage(parent, WM_GETFONT, 0, 0)))
            GetObject(font, sizeof m_lfNormal, &m_lfNormal);
    }
    // the style first: grid lines make the rows a pixel taller
    m_dwStyle = static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE));
    ApplyFont(CreateFontIndirect(&m_lfNormal));
    // The header gets a font object of its own, because ApplyFont deletes and replaces the list's
    // fonts whenever the font or image list changes.
    HFONT headerFont = CreateFontIndirect(&m_lfNormal);
    m_header.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(headerFont), FALSE);
    // The old font is deleted only after the header has been given the new one, so the header does
    // not keep a deleted handle.
    if (m_hHeaderFont)
        DeleteObject(m_hHeaderFont);
    m_hHeaderFont = headerFont;
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    Layout(rc.right, rc.bottom);
    // Also clears the own-colour marks, so colours set with SetColour before this point are lost.
    ResetColours();
    SetBkImage(ODLoadBitmap(s_nBkImageID, "ZKImage"));
    SetBorderImages(TRUE, ODLoadBitmap(s_nTopLeftImageID, "ZKImage"), ODLoadBitmap(s_nLeftImageID, "ZKImage"),
        ODLoadBitmap(s_nTopImageID, "ZKImage"));
    return TRUE;
}

void CODListCtrl::OnDestroy()
{
    // Done while the window still exists, because Notify needs its handle and parent to report
    // each deleted row. A virtual list owns no rows to report.
    if (!(m_dwStyle & ODLS_VIRTUAL))
        DeleteAllItems();
    CWnd::OnDestroy();
}

// Takes ownership of the font, which must not be the current m_hFontNormal since that one is
// deleted here. With null, a font is made from m_lfNormal. The bold font, row height and state
// image size all follow from it, so this must run again when the style or image list changes the
// row height.
void CODListCtrl::ApplyFont(HFONT font)
{
    if (font)
        GetObject(font, sizeof m_lfNormal, &m_lfNormal);
    m_lfBold = m_lfNormal;
    m_lfBold.lfWeight = FW_BOLD;
    if (m_hFontNormal)
        DeleteObject(m_hFontNormal);
    if (m_hFontBold)
        DeleteObject(m_hFontBold);
    m_hFontNormal = font ? font : CreateFontIndirect(&m_lfNormal);
    m_hFontBold = CreateFontIndirect(&m_lfBold);
    TEXTMETRIC tm {};
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = SelectObject(dc, m_hFontNormal);
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    // With a text height of 13 and no external leading a row is 15 high, or 16 with horizontal
    // grid lines. An image cell 16 high raises it to 17, and the state image then becomes 15 by
    // 15.
    m_nRowHeight = tm.tmHeight + tm.tmExternalLeading + 2;
    if (m_dwStyle & ODLS_HGRID)
        ++m_nRowHeight;
    if (m_pImageList)
        m_nRowHeight = std::max(m_nRowHeight, m_cyImage + 1);
    m_cxStateImage = m_cyStateImage = m_nRowHeight - 2;
}

LRESULT CODListCtrl::OnSetFont(WPARAM wParam, LPARAM lParam)
{
    LRESULT r = Default();
    // The sender's font is only described into m_lfNormal and a private copy is made, so the
    // sender keeps its handle and may delete it.
    HFONT given = reinterpret_cast<HFONT>(wParam);
    LOGFONT lf {};
    if (given && GetObject(given, sizeof lf, &lf))
        m_lfNormal = lf;
    ApplyFont(CreateFontIndirect(&m_lfNormal));
    // The low word of lParam is the redraw flag of WM_SETFONT. Without it the new row height is
    // stored but the layout is left as it was.
    if (LOWORD(lParam)) {
        RECT rc;
        ::GetClientRect(m_hWnd, &rc);
        Layout(rc.right, rc.bottom);
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Theme and colours.

void CODListCtrl::LoadTheme()
{
    // Reads into the colours shared by all lists, passing each present value along. A list shows
    // the result only after ApplyTheme has copied it into m_colours.
    for (int i = 0; i < ODLC_TREELINE; ++i)
        s_aThemeColours[i] = ODGetColor(kSection, kColourKeys[i], s_aThemeColours[i]);
    s_aThemeColours[ODLC_TREELINE] = 0;
    s_nBkImageID = ODGetInt(kSection, "BkImageID", s_nBkImageID);
    s_nTopLeftImageID = ODGetInt(kSection, "TopLeftImageID", s_nTopLeftImageID);
    s_nTopImageID = ODGetInt(kSection, "TopImageID", s_nTopImageID);
    s_nLeftImageID = ODGetInt(kSection, "LeftImageID", s_nLeftImageID);
}

void CODListCtrl::ApplyTheme()
{
    // Colours set through SetColour are marked as the list's own and survive a theme change; the
    // others are taken afresh.
    for (int i = 0; i < ODLC_COUNT; ++i)
        if (!m_bOwnColour[i])
            m_colours[i] = i == ODLC_TREELINE ? 0 : s_aThemeColours[i];
    if (m_hWnd)
        Invalidate(TRUE);
    SetBkImage(ODLoadBitmap(s_nBkImageID, "ZKImage"));
    SetBorderImages(TRUE, ODLoadBitmap(s_nTopLeftImageID, "ZKImage"), ODLoadBitmap(s_nLeftImageID, "ZKImage"),
        ODLoadBitmap(s_nTopImageID, "ZKImage"));
}

LRESULT CODListCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message number comes from a function call, so it is compared here instead of standing in
    // the message map. LoadTheme must come before ApplyTheme, which copies what it read. The
    // message still goes on to the base class.
    if (message == ODGetThemeMessage()) {
        LoadTheme();
        ApplyTheme();
        Invalidate(TRUE);
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

void CODListCtrl::ResetColours()
{
    // Drops the marks as well as the values, so the next ApplyTheme reaches every colour again.
    std::copy(std::begin(s_aThemeColours), std::end(s_aThemeColours), m_colours);
    std::fill(std::begin(m_bOwnColour), std::end(m_bOwnColour), FALSE);
}

void CODListCtrl::SetColour(int which, COLORREF colour)
{
    // A number out of range is ignored without a report. A valid one is marked as the list's own
    // even if the colour equals the theme's.
    if (which < 0 || which >= ODLC_COUNT)
        return;
    m_colours[which] = colour;
    m_bOwnColour[which] = TRUE;
    RepaintAll();
}

COLORREF CODListCtrl::GetColour(int which) const
{
    return which >= 0 && which < ODLC_COUNT ? m_colours[which] : CLR_INVALID;
}

BOOL CODListCtrl::IsOwnColour(int which) const { return which >= 0 && which < ODLC_COUNT && m_bOwnColour[which]; }

void CODListCtrl::SetColourTableEntry(int index, COLORREF colour)
{
    if (index < 0)
        return;
    // The table grows to reach the index and the gap is filled with 0, which is black: index 5 in
    // an empty table makes six entries. The palette is not rebuilt here.
    if (static_cast<size_t>(index) >= m_colourTable.size())
        m_colourTable.resize(static_cast<size_t>(index) + 1, 0);
    m_colourTable[static_cast<size_t>(index)] = colour;
}

COLORREF CODListCtrl::GetColourTableEntry(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_colourTable.size() ? m_colourTable[static_cast<size_t>(index)]
                                                                           : CLR_INVALID;
}

LRESULT CODListCtrl::OnSysColorChange(WPARAM wParam, LPARAM lParam)
{
    return CWnd::DefWindowProc(WM_SYSCOLORCHANGE, wParam, lParam);
}

// Takes ownership of the bitmap and deletes it on success and on failure alike. Null just removes
// the present picture. The result on success is that of CreatePalette, so it is FALSE for an empty
// colour table even though the picture has been installed.
BOOL CODListCtrl::SetBkImage(HBITMAP bitmap)
{
    delete m_pBkImage;
    m_pBkImage = nullptr;
    m_cxBkImage = m_cyBkImage = 0;
    if (!bitmap)
        return FALSE;
    auto* image = new (std::nothrow) CDib16;
    if (!image || !image->CreateFromBitmap(bitmap)) {
        theLog.Printf("【CODListCtrl::SetBkImage】the background picture could not be read");
        delete image;
        DeleteObject(bitmap);
        return FALSE;
    }
    m_pBkImage = image;
    m_cxBkImage = image->m_nWidth;
    m_cyBkImage = image->m_nHeight;
    DeleteObject(bitmap);
    const BOOL r = CreatePalette();
    RepaintAll();
    return r;
}

// The three image objects live as long as the list and are only emptied and refilled; a null
// handle leaves its image empty. The bitmaps are read, and the caller keeps them unless bDelete is
// set.
void CODListCtrl::SetBorderImages(BOOL bDelete, HBITMAP topLeft, HBITMAP left, HBITMAP top)
{
    const HBITMAP given[3] = { topLeft, left, top };
    CDib16* images[3] = { m_pTopLeftImage, m_pLeftImage, m_pTopImage };
    for (int i = 0; i < 3; ++i) {
        images[i]->Destroy();
        if (given[i])
            images[i]->CreateFromBitmap(given[i]);
    }
    // Runs after all three images have been read, because the same handle may serve for more than
    // one of them.
    if (bDelete)
        for (int i = 0; i < 3; ++i) {
            // each handle once, however often it was given
            if (!given[i] || (i > 0 && given[i] == given[0]) || (i > 1 && given[i] == given[1]))
                continue;
            DeleteObject(given[i]);
        }
    if (m_hWnd)
        Invalidate(TRUE);
}

BOOL CODListCtrl::CreatePalette()
{
    // The old palette is released first, so a FALSE result leaves the list without one.
    m_palette.DeleteObject();
    size_t extra = 0;
    std::vector<RGBQUAD> pictureColours;
    // our pictures are 16-bit: they bring no colour table
    const size_t entries = m_colourTable.size() + extra;
    if (entries == 0)
        return FALSE;
    if (entries > 256) {
        // a halftone spread for the screen
        std::vector<BYTE> buffer(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
        auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = 216;
        // Six steps of 51 for each of red, green and blue make 6 * 6 * 6 = 216 entries. Entry 100
        // has the steps 2, 4 and 4 and so the colour (102, 204, 204).
        for (int i = 0; i < 216; ++i)
            lp->palPalEntry[i] = PALETTEENTRY { BYTE(i / 36 * 51), BYTE(i / 6 % 6 * 51), BYTE(i % 6 * 51), 0 };
        return m_palette.CreatePalette(lp);
    }
    // LOGPALETTE already contains one entry, so the buffer has room for one more than is used.
    std::vector<BYTE> buffer(sizeof(LOGPALETTE) + entries * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(entries);
    for (size_t i = 0; i < m_colourTable.size(); ++i) {
        const COLORREF c = m_colourTable[i];
        lp->palPalEntry[i] = PALETTEENTRY { GetRValue(c), GetGValue(c), GetBValue(c), 0 };
    }
    (void)pictureColours;
    return m_palette.CreatePalette(lp);
}

void CODListCtrl::SetImageList(CDibImageList* list)
{
    // The list owns its image list and deletes the old one, so without this test setting the same
    // pointer again would delete the object being kept.
    if (list == m_pImageList)
        return;
    delete m_pImageList;
    m_pImageList = list;
    m_cxImage = list ? list->m_nCellWidth : 0;
    m_cyImage = list ? list->m_nCellHeight : 0;
    // The row height depends on the cell height of the images, and ApplyFont is where it is worked
    // out.
    if (m_hWnd)
        ApplyFont(CreateFontIndirect(&m_lfNormal));
    RepaintAll();
}

void CODListCtrl::SetStateImageList(CDibImageList* list)
{
    // Same ownership as SetImageList. The row height is untouched because state images take their
    // size from it.
    if (list == m_pStateImageList)
        return;
    delete m_pStateImageList;
    m_pStateImageList = list;
    RepaintAll();
}

void CODListCtrl::SetCompareFunction(ODListCompareFunc fn, LPARAM data)
{
    // Used by CompareItems from now on in place of the built-in comparison. Rows already in the
    // list are not sorted again.
    m_pfnCompare = fn;
    m_compareData = data;
}

void CODListCtrl::RepaintAll()
{
    // While automatic redraw is off, changes are stored without any repaint request.
    if (m_hWnd && m_bAutoRedraw)
        Invalidate(FALSE);
}

// ---------------------------------------------------------------------------------------------
// Item access.

DWORD CODListCtrl::GetStyle() const
{
    // The low 16 bits come from m_dwStyle, as Initialize read them, and the high 16 from the
    // window as it is now. Without a window the high half is 0.
    const DWORD window = m_hWnd ? static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)) : 0;
    return (m_dwStyle & 0xFFFF) | (window & 0xFFFF0000);
}

CODListHeader* CODListCtrl::GetHeaderCtrl() { return HeaderIfMade(); }

int CODListCtrl::GetItemCount() const
{
    // Counts stored rows, including those hidden under collapsed nodes, so it can be larger than
    // m_nDisplayCount.
    return (m_dwStyle & ODLS_VIRTUAL) ? m_nDisplayCount : static_cast<int>(m_rows.size());
}

ODListColumn* CODListCtrl::Column(int column)
{
    // The pointer leads into the vector and may be invalid after the next InsertColumn.
    return column >= 0 && static_cast<size_t>(column) < m_columns.size() ? &m_columns[static_cast<size_t>(column)]
                                                                         : nullptr;
}

BOOL CODListCtrl::GetColumn(int column, ODListColumn* out) const
{
    if (column < 0 || static_cast<size_t>(column) >= m_columns.size() || !out)
        return FALSE;
    *out = m_columns[static_cast<size_t>(column)];
    return TRUE;
}

// The mask works both ways: on entry it names what is wanted, on return what the row has. Text is
// copied only when asked for, while the other values are filled in regardless. Row -1 is the entry
// row. A negative column passes the range test and yields the row's own values with the cell
// values at -1.
BOOL CODListCtrl::GetItem(ODListItem* r)
{
    if (!r || r->row < -1 || r->row >= GetItemCount() || r->column >= static_cast<int>(m_columns.size()))
        return FALSE;
    ODListRow* record = GetRowRecord(r->row, r->column, r->mask);
    if (!record)
        return FALSE;
    const UINT asked = r->mask;
    r->mask = 0;
    r->bkColour = record->bkColourIndex;
    if (r->bkColour >= 0)
        r->mask |= ODLIF_BKCOLOR;
    r->extraHeight = record->extraHeight;
    if (r->extraHeight)
        r->mask |= ODLIF_EXTRAHEIGHT;
    r->indent = record->indent;
    if (r->indent >= 0)
        r->mask |= ODLIF_INDENT;
    char* buffer = (asked & ODLIF_TEXT) ? r->text : nullptr;
    if (!buffer)
        r->text = nullptr;
    else if (r->textMax > 0)
        buffer[0] = '\0';
    int length = -1;
    r->image = r->overlay = r->stateImage = r->textColour = -1;
    ParseField(record->text, r->column, &r->image, &r->overlay, &r->stateImage, &r->textColour, &length, buffer,
        buffer ? r->textMax : 0);
    // The length decides, not the buffer: a stored empty string counts as text, a cell with length
    // -1 does not.
    if (buffer && length >= 0)
        r->mask |= ODLIF_TEXT;
    if (r->image >= 0)
        r->mask |= ODLIF_IMAGE;
    if (r->overlay >= 0)
        r->mask |= ODLIF_OVERLAY;
    if (r->stateImage >= 0)
        r->mask |= ODLIF_STATEIMAGE;
    if (r->textColour >= 0)
        r->mask |= ODLIF_TEXTCOLOR;
    r->mask |= ODLIF_STATE | ODLIF_PARAM;
    r->state = record->state;
    r->itemData = record->itemData;
    return TRUE;
}

// Changes only what the mask names. The cell's present values are read first and the whole field
// is written anew from the mixture. Refused for virtual lists, whose data belongs to the parent.
BOOL CODListCtrl::SetItem(const ODListItem* r, BOOL updateScroll)
{
    if (!r || (m_dwStyle & ODLS_VIRTUAL) || r->column < 0)
        return FALSE;
    char current[256] = "";
    ODListItem cur;
    cur.mask = ODLIF_TEXT | ODLIF_STATE;
    cur.row = r->row;
    cur.column = r->column;
    cur.text = current;
    cur.textMax = sizeof current;
    if (!GetItem(&cur))
        return FALSE;
    // Stays null when neither the caller nor the cell has a text. A caller that sets ODLIF_TEXT
    // with a null pointer therefore removes the text instead of storing an empty one.
    const char* text = nullptr;
    if (r->mask & ODLIF_TEXT)
        text = r->text;
    else if (cur.mask & ODLIF_TEXT)
        text = current;
    ODListRow* record = GetRowRecord(r->row, r->column, 0);
    if (!record)
        return FALSE;
    // The work is done on a copy, so the stored row is unchanged if ReplaceField fails.
    ODListRow updated = *record;
    const int colour = (r->mask & ODLIF_TEXTCOLOR) ? r->textColour : cur.textColour;
    const int image = (r->mask & ODLIF_IMAGE) ? r->image : cur.image;
    const int overlay = (r->mask & ODLIF_OVERLAY) ? r->overlay : cur.overlay;
    const int kind = (r->mask & ODLIF_STATEIMAGE) ? r->stateImage : cur.stateImage;
    if (r->mask & ODLIF_BKCOLOR)
        updated.bkColourIndex = r->bkColour;
    if (r->mask & ODLIF_EXTRAHEIGHT)
        updated.extraHeight = r->extraHeight;
    if (r->mask & ODLIF_INDENT)
        updated.indent = r->indent;
    if (r->mask & ODLIF_PARAM)
        updated.itemData = r->itemData;
    // The bits in ODLIS_OWNBITS keep their stored values whatever the caller passes. All other
    // state bits are replaced, not merged.
    if (r->mask & ODLIF_STATE)
        updated.state = (r->state & ~ODLIS_OWNBITS) | (record->state & ODLIS_OWNBITS);
    if (!ReplaceField(updated.text, r->column, image, overlay, kind, colour, text))
        return FALSE;
    SetRowRecord(r->row, &updated);
    if (m_bAutoRedraw && m_hWnd) {
        if (updateScroll)
            UpdateScroll(1, GetScrollPosition(1, FALSE));
        RedrawRow(r->row, -2);
    }
    return TRUE;
}

int CODListCtrl::GetItemText(int row, int column, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // Emptied before anything can fail, so the caller gets a valid string in each case. The result
    // is the number of bytes that fitted, not the full length of the cell.
    buffer[0] = '\0';
    char text[256] = "";
    ODListItem item;
    item.mask = ODLIF_TEXT;
    item.row = row;
    item.column = column;
    item.text = text;
    item.textMax = sizeof text;
    if (column < 0 || !GetItem(&item) || !(item.mask & ODLIF_TEXT))
        return 0;
    const size_t length = std::strlen(text);
    CopyOut(buffer, size, text, length);
    return static_cast<int>(std::strlen(buffer));
}

CString CODListCtrl::GetItemText(int row, int column)
{
    char text[256] = "";
    GetItemText(row, column, text, sizeof text);
    return CString(text);
}

BOOL CODListCtrl::SetItemText(int row, int column, const char* text)
{
    ODListItem item;
    item.mask = ODLIF_TEXT;
    item.row = row;
    item.column = column;
    item.text = const_cast<char*>(text);
    return SetItem(&item, TRUE);
}

// For stored rows this is a pointer into m_rows, or null for a row out of range; adding a row may
// move it. For virtual lists it is a cache slot that is filled on demand and can be taken over by
// another row with the same remainder, so the pointer should not be kept across further lookups.
ODListRow* CODListCtrl::GetRowRecord(int row, int column, UINT mask)
{
    if (!(m_dwStyle & ODLS_VIRTUAL)) {
        if (row == -1)
            return &m_entryRow;
        if (row < 0 || static_cast<size_t>(row) >= m_rows.size())
            return nullptr;
        return &m_rows[static_cast<size_t>(row)];
    }
    ODListRow* record = m_bCacheEnabled ? CacheLookup(row) : nullptr;
    if (!record) {
        // With the cache off each call comes this way and asks the parent again. The slot may
        // still hold another row's text, so it is reset to blank fields before the request.
        record = CacheClaim(row);
        record->text = EmptyRowText(static_cast<int>(m_columns.size()));
        record->bkColourIndex = -1;
        record->extraHeight = 0;
        record->indent = -1;
        record->state = 0;
        RequestRowData(record, row, column, mask);
        return record;
    }
    // A cell that was fetched before is not blank, because RequestRowData stores at least an empty
    // text. Only a blank field leads to another request, so the columns of a row are fetched one
    // by one as they are needed.
    if (column < 0 || ParseField(record->text, column, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0))
        return record;
    RequestRowData(record, row, column, mask);
    return record;
}

void CODListCtrl::SetRowRecord(int row, const ODListRow* record)
{
    if ((m_dwStyle & ODLS_VIRTUAL) || !record)
        return;
    // Row -1 goes to the entry row, and any other row outside m_rows is ignored.
    ODListRow* target = row == -1                                ? &m_entryRow
        : (row >= 0 && static_cast<size_t>(row) < m_rows.size()) ? &m_rows[static_cast<size_t>(row)]
                                                                 : nullptr;
    if (!target)
        return;
    target->text = record->text;
    target->bkColourIndex = record->bkColourIndex;
    target->extraHeight = record->extraHeight;
    target->indent = record->indent;
    target->state = record->state;
    target->itemData = record->itemData;
    target->node = record->node;
}

// Asks the parent for one cell, or with a negative column for the row's own values only. The
// result tells that the question was asked, not that it was answered: if the notification is
// masked out, the preset values are recorded.
BOOL CODListCtrl::RequestRowData(ODListRow* record, int row, int column, UINT mask)
{
    if (!record || !m_hWnd || !::GetParent(m_hWnd))
        return FALSE;
    ODListDispInfo info;
    info.hdr.code = static_cast<UINT>(ODLN_GETDISPINFO);
    info.item.mask = mask;
    info.item.row = row;
    info.item.column = column;
    info.item.text = nullptr;
    // The presets count when the parent leaves a requested member alone, because its mask bit is
    // then still set. An untouched image, for instance, stays at -1, meaning none.
    info.item.textColour = info.item.image = info.item.stateImage = info.item.bkColour = info.item.indent = -1;
    info.item.extraHeight = 0;
    info.item.state = 0;
    info.item.itemData = 0;
    info.item.overlay = 0;
    if (column >= 0) {
        info.item.text = info.szText;
        info.item.textMax = sizeof info.szText;
        info.item.mask |= ODLIF_TEXT;
    }
    Notify(&info.hdr);
    const ODListItem& a = info.item;
    if (column >= 0) {
        // the answer is read only within its own buffer
        info.szText[sizeof info.szText - 1] = '\0';
        // An answer counts only if it was written into szText. If the parent points the text
        // elsewhere, the cell is stored as empty; it is not null, so the field counts as fetched.
        const char* text = a.text == info.szText ? info.szText : "";
        ReplaceField(record->text, column, (a.mask & ODLIF_IMAGE) ? a.image : -1,
            (a.mask & ODLIF_OVERLAY) ? a.overlay : -1, (a.mask & ODLIF_STATEIMAGE) ? a.stateImage : -1,
            (a.mask & ODLIF_TEXTCOLOR) ? a.textColour : -1, text);
    }
    record->bkColourIndex = (a.mask & ODLIF_BKCOLOR) ? a.bkColour : -1;
    record->extraHeight = (a.mask & ODLIF_EXTRAHEIGHT) ? a.extraHeight : 0;
    record->state = (a.mask & ODLIF_STATE) ? a.state : 0;
    record->indent = (a.mask & ODLIF_INDENT) ? a.indent : -1;
    return TRUE;
}

// The double remainder brings negative numbers into range as well: row 300 goes to slot 300 - 256
// = 44. The slot's key must match, since other rows use the same slot. The entry row is kept
// outside the slots with a flag of its own.
ODListRow* CODListCtrl::CacheLookup(int row)
{
    if (row == -1)
        return m_bEntryRowCached ? &m_entryRow : nullptr;
    CacheSlot& slot = m_cache[static_cast<size_t>(((row % kCacheSlots) + kCacheSlots) % kCacheSlots)];
    return slot.key == row ? &slot.record : nullptr;
}

ODListRow* CODListCtrl::CacheClaim(int row)
{
    if (row == -1) {
        m_bEntryRowCached = TRUE;
        return &m_entryRow;
    }
    // Takes the slot from whichever row had it, without clearing the record; the caller must fill
    // it.
    CacheSlot& slot = m_cache[static_cast<size_t>(((row % kCacheSlots) + kCacheSlots) % kCacheSlots)];
    slot.key = row;
    return &slot.record;
}

void CODListCtrl::CacheInvalidate(int row)
{
    // -2 empties all slots but leaves the entry row, which has to be dropped separately with -1. A
    // single row is dropped only if it is the one its slot holds at present.
    if (row == -2) {
        for (CacheSlot& slot : m_cache)
            slot.key = -2;
    } else if (row == -1) {
        m_bEntryRowCached = FALSE;
    } else if (row >= 0) {
        CacheSlot& slot = m_cache[static_cast<size_t>(row % kCacheSlots)];
        if (slot.key == row)
            slot.key = -2;
    }
}

// Sends a notification to the parent and returns its answer. It returns 0 when there is no parent
// or the code is masked out, which callers cannot tell from a parent that answered 0. The send is
// synchronous, so callers may keep the record on the stack.
LRESULT CODListCtrl::Notify(NMHDR* record)
{
    if (!record || !m_hWnd)
        return 0;
    const int code = static_cast<int>(record->code);
    // Code -2048 uses bit 0, -2049 bit 1 and so on; codes 32 apart share a bit, so -2080 is
    // switched together with -2048.
    const int bit = ((-2048 - code) % 32 + 32) % 32;
    HWND parent = ::GetParent(m_hWnd);
    if (!(m_dwNotifyMask & (1u << bit)) || !parent)
        return 0;
    // The sender is filled in only if the caller left it empty.
    if (!record->hwndFrom) {
        record->hwndFrom = m_hWnd;
        record->idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(m_hWnd));
    }
    return ::SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(record->idFrom), reinterpret_cast<LPARAM>(record));
}

int CODListCtrl::ReadWheelScrollLines()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 3;
    char buffer[128] = "";
    // One byte is held back for the zero added below, because a registry string can come without
    // one. A missing key or value gives 3 lines.
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    const LONG r = RegQueryValueEx(key, "WheelScrollLines", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS)
        return 3;
    buffer[std::min<DWORD>(size, sizeof buffer - 1)] = '\0';
    return static_cast<int>(std::strtol(buffer, nullptr, 10));
}

// ---------------------------------------------------------------------------------------------
// Display order, state and focus.

int CODListCtrl::DisplayToRow(int displayRow) const
{
    // Virtual lists have no order of their own, so both numbers are the same. Negative values pass
    // through, which keeps -1 for the entry row and -2 for no row.
    if ((m_dwStyle & ODLS_VIRTUAL) || displayRow < 0)
        return displayRow;
    if (static_cast<size_t>(displayRow) >= m_displayOrder.size())
        return -2;
    return m_displayOrder[static_cast<size_t>(displayRow)];
}

// The reverse of DisplayToRow. A row that is not shown, for example under a collapsed node, gives
// -2. With the order {2, 0, 1}, row 0 stands at position 1.
int CODListCtrl::RowToDisplay(int row)
{
    if (row == -1 || (m_dwStyle & ODLS_VIRTUAL))
        return row;
    if (m_displayOrder.empty())
        return -2;
    // The map is built on the first question after a change, so a series of inserts does not pay
    // for it each time. Code that changes m_displayOrder must set m_bOrderMapDirty, or old
    // positions are returned.
    if (m_bOrderMapDirty || m_orderMap.empty()) {
        m_orderMap.clear();
        for (size_t i = 0; i < m_displayOrder.size(); ++i)
            m_orderMap[m_displayOrder[i]] = static_cast<int>(i);
        m_bOrderMapDirty = FALSE;
    }
    auto it = m_orderMap.find(row);
    return it == m_orderMap.end() ? -2 : it->second;
}

UINT CODListCtrl::GetRowState(int displayRow)
{
    ODListItem item;
    item.mask = ODLIF_STATE;
    item.row = DisplayToRow(displayRow);
    // For a virtual list this also fetches the cell of column 0 if it is not cached yet.
    item.column = 0;
    return GetItem(&item) ? item.state : 0;
}

// Changes only the bits in mask: state 0 with mask ODLIS_FOCUSED clears the focus bit and nothing
// else.
void CODListCtrl::SetRowState(int displayRow, UINT state, UINT mask)
{
    if (displayRow == -1) {
        m_entryRow.state = (m_entryRow.state & ~mask) | (state & mask);
    } else if (!(m_dwStyle & ODLS_VIRTUAL)) {
        const int row = DisplayToRow(displayRow);
        if (row >= 0 && static_cast<size_t>(row) < m_rows.size()) {
            UINT& s = m_rows[static_cast<size_t>(row)].state;
            s = (s & ~mask) | (state & mask);
        }
    }
    // A virtual list does not store the state of its numbered rows; dropping the cached row makes
    // the next lookup ask the parent again. Position and row number agree there, so the position
    // can serve as the cache key.
    if ((m_dwStyle & ODLS_VIRTUAL) || m_bCacheEnabled)
        CacheInvalidate(displayRow);
}

void CODListCtrl::SetItemState(int row, UINT state, UINT mask)
{
    const int display = RowToDisplay(row);
    if (mask & ODLIS_SELECTED) {
        // m_selection holds row numbers rather than positions, so it stays valid when the order
        // changes. The search keeps a row from being entered twice.
        auto it = std::find(m_selection.begin(), m_selection.end(), row);
        if (state & ODLIS_SELECTED) {
            if (it == m_selection.end())
                m_selection.push_back(row);
        } else if (it != m_selection.end()) {
            m_selection.erase(it);
        }
    }
    SetRowState(display, state, mask);
}

UINT CODListCtrl::GetItemState(int row) { return GetRowState(RowToDisplay(row)); }

int CODListCtrl::GetFocusCell(int* column) const
{
    // Both values are display positions, with -2 for no focused row and -1 for the entry row.
    if (column)
        *column = m_nFocusColumn;
    return m_nFocusRow;
}

BOOL CODListCtrl::SetFocusCell(int displayRow, int displayColumn)
{
    // A column marked ODLCF_NOFOCUS refuses the focus, and nothing has been changed by then.
    const int id = GetColumnId(displayColumn);
    if (id >= 0 && (m_columns[static_cast<size_t>(id)].format & ODLCF_NOFOCUS))
        return FALSE;
    if (displayRow < -2 || displayRow >= m_nDisplayCount || displayColumn < -1
        || displayColumn >= static_cast<int>(m_columnOrder.size()))
        return FALSE;
    // The old row loses its flag only when the focus moves to another row. Row -2 is accepted and
    // takes the focus away: the old flag goes and no row gets it.
    if (m_nFocusRow >= -1 && m_nFocusRow != displayRow) {
        SetRowState(m_nFocusRow, 0, ODLIS_FOCUSED);
        InvalidateRow(m_nFocusRow, -2, FALSE);
    }
    m_nFocusRow = displayRow;
    m_nFocusColumn = displayColumn;
    if (displayRow >= -1) {
        SetRowState(displayRow, ODLIS_FOCUSED, ODLIS_FOCUSED);
        InvalidateRow(displayRow, -2, FALSE);
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Columns.

BOOL CODListCtrl::HasColumn(int column) { return FindColumn(column) >= 0; }

int CODListCtrl::FindColumn(int column)
{
    // The reverse of GetColumnId. It asks the header once for each position, so the result is
    // worth keeping in a loop.
    for (size_t i = 0; i < m_columnOrder.size(); ++i)
        if (GetColumnId(static_cast<int>(i)) == column)
            return static_cast<int>(i);
    return -1;
}

// Columns have three numbers: the id, which is the index into m_columns; the header item; and the
// display position, which indexes m_columnOrder. The way from position to id leads through the
// header item. If the item with id 2 is dragged to the front, GetColumnId(0) gives 2 while its id
// stays the same.
int CODListCtrl::GetColumnId(int displayColumn)
{
    if (displayColumn < 0 || static_cast<size_t>(displayColumn) >= m_columnOrder.size() || !m_header.m_hWnd)
        return -1;
    return ColumnOfHeaderItem(m_columnOrder[static_cast<size_t>(displayColumn)]);
}

int CODListCtrl::ColumnOfHeaderItem(int item)
{
    // InsertColumn stores the id in the item's lParam, so it stays with the item when the header's
    // order changes.
    HDITEM hdi {};
    hdi.mask = HDI_LPARAM;
    if (item < 0 || !m_header.m_hWnd || !m_header.GetItem(item, &hdi))
        return -1;
    return static_cast<int>(hdi.lParam);
}

int CODListCtrl::HeaderItemOfColumn(int column)
{
    if (!m_header.m_hWnd)
        return -1;
    const int count = m_header.GetItemCount();
    for (int i = 0; i < count; ++i)
        if (ColumnOfHeaderItem(i) == column)
            return i;
    return -1;
}

// Copies the header's order into m_columnOrder and keeps the focus on the same column, though its
// position may change. It has to run after the header's items or their order have changed.
void CODListCtrl::SyncColumnOrder()
{
    const int count = m_header.m_hWnd ? m_header.GetItemCount() : 0;
    if (count > 0) {
        m_nFocusColumn = std::min(m_nFocusColumn, count - 1);
        // Read before the order is overwritten, since the old position means something only in the
        // old order. With the focus on position 0 of {0, 1, 2}, the new order {2, 0, 1} puts it on
        // position 1.
        const int focusId = m_columnOrder.empty() ? -1 : GetColumnId(m_nFocusColumn);
        m_columnOrder.assign(static_cast<size_t>(count), 0);
        if (!m_header.GetOrderArray(m_columnOrder.data(), count))
            return;
        m_nFocusColumn = focusId >= 0 ? FindColumn(focusId) : -1;
    } else {
        m_columnOrder.clear();
        m_nFocusColumn = -1;
    }
    if (m_pColumnChooser && m_pColumnChooser->m_hWnd)
        m_pColumnChooser->Refill();
    m_bColumnsChanged = FALSE;
}

// Returns the new column's id, which is its index in m_columns, or -1 without a header or when
// memory runs out. The column is added at the end of the header.
int CODListCtrl::InsertColumn(const char* title, int width, UINT format, int minWidth, int maxWidth)
{
    if (!m_header.m_hWnd)
        return -1;
    const int id = static_cast<int>(m_columns.size());
    // A negative width means the default. A limit of 0 or less means no limit, and the maximum is
    // applied last, so it wins if the two contradict: width 40 with minimum 50 and maximum 45
    // becomes 45.
    if (width < 0)
        width = m_nDefaultColumnWidth;
    if (minWidth > 0)
        width = std::max(width, minWidth);
    if (maxWidth > 0)
        width = std::min(width, maxWidth);
    ODListColumn column;
    column.format = format;
    column.width = width;
    column.minWidth = minWidth;
    column.maxWidth = maxWidth;
    column.title = title ? title : "";
    try {
        m_columns.push_back(column);
        // Each stored row gets a blank field for the new column, because a cell without a field
        // cannot be written later.
        for (ODListRow& row : m_rows)
            row.text += EmptyField();
        m_entryRow.text += EmptyField();
    } catch (const std::bad_alloc&) {
        theLog.Printf("【CODListCtrl::InsertColumn】out of memory for the column");
        return -1;
    }
    HDITEM hdi {};
    hdi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_LPARAM;
    hdi.pszText = const_cast<char*>(static_cast<LPCSTR>(column.title));
    hdi.cxy = width;
    hdi.fmt = static_cast<int>(format & ODLCF_ALIGNMASK) == ODLCF_RIGHT ? HDF_RIGHT
        : (format & ODLCF_ALIGNMASK) == ODLCF_CENTER                    ? HDF_CENTER
                                                                        : HDF_LEFT;
    hdi.fmt |= HDF_STRING;
    hdi.lParam = id;
    const int item = m_header.InsertItem(m_header.GetItemCount(), &hdi);
    if (item < 0) {
        theLog.Printf("【CODListCtrl::InsertColumn】the header refused the column");
        // The column and its fields exist by now, so its id is still returned although no header
        // item shows it.
        return id;
    }
    m_header.SetColumnWidths(item, minWidth, maxWidth);
    m_nTotalWidth += width;
    SyncColumnOrder();
    if (m_bAutoRedraw && m_hWnd) {
        UpdateScroll(0, GetScrollPosition(0, FALSE));
        Invalidate(FALSE);
    }
    return id;
}

// ---------------------------------------------------------------------------------------------
// Rows and tree nodes.

int CODListCtrl::AppendRow()
{
    // Adds the row to the storage only. It is not shown until the caller puts its number into the
    // display order or links a node to it.
    ODListRow row;
    row.text = EmptyRowText(static_cast<int>(m_columns.size()));
    try {
        m_rows.push_back(std::move(row));
    } catch (const std::bad_alloc&) {
        theLog.Printf("【CODListCtrl::AppendRow】out of memory for the row");
        return -1;
    }
    return static_cast<int>(m_rows.size()) - 1;
}

// Adds a row to a flat list and returns its row number, not its position. Tree and virtual lists
// are refused.
int CODListCtrl::InsertRow(const char* text, int position, int after, int column, BOOL ascending)
{
    if ((m_dwStyle & ODLS_VIRTUAL) || (m_dwStyle & ODLS_TREE))
        return -1;
    const int row = AppendRow();
    if (row < 0)
        return -1;
    if (text && column >= 0 && column < static_cast<int>(m_columns.size()))
        ReplaceField(m_rows[static_cast<size_t>(row)].text, column, -1, -1, -1, -1, text);
    // The end is the default for any position value not handled below.
    size_t at = m_displayOrder.size();
    if (position == ODLI_FIRST) {
        at = 0;
    } else if (position == ODLI_SORTED) {
        at = 0;
        while (at < m_displayOrder.size()) {
            const int c = CompareItems(row, column, m_displayOrder[at], column);
            // The search stops at the first row that does not belong before the new one, so a new
            // row goes ahead of its equals. Ascending, "b" passes "a" and stops at "c". The rows
            // must already be in this order for the place to be right.
            if (ascending ? c <= 0 : c >= 0)
                break;
            ++at;
        }
    } else if (position == ODLI_AFTER) {
        // Here after is a display position, not a row number; a negative one puts the row at the
        // top and one that is too large puts it at the end.
        at = after < 0 ? 0 : std::min(static_cast<size_t>(after) + 1, m_displayOrder.size());
    }
    m_displayOrder.insert(m_displayOrder.begin() + static_cast<ptrdiff_t>(at), row);
    m_nDisplayCount = static_cast<int>(m_displayOrder.size());
    m_bOrderMapDirty = TRUE;
    // positions below the new row moved down by one
    if (m_nFocusRow >= static_cast<int>(at))
        ++m_nFocusRow;
    if (m_bAutoRedraw && m_hWnd) {
        UpdateScroll(1, GetScrollPosition(1, FALSE));
        Invalidate(FALSE);
    }
    return row;
}

// Hangs a node among its parent's children. For a sorted insert the node's row must already hold
// its text, because the comparison reads it. An after node that belongs to another parent is
// ignored and the node goes to the end.
void CODListCtrl::LinkNode(
    ODListNode* parent, int position, ODListNode* node, ODListNode* after, int column, BOOL ascending)
{
    node->parent = parent;
    node->nextSibling = nullptr;
    // Points at the link to be changed rather than at a node, so inserting before the first child
    // needs no special case.
    ODListNode** link = &parent->firstChild;
    if (!*link) {
        *link = node;
        return;
    }
    if (position == ODLI_FIRST) {
        node->nextSibling = parent->firstChild;
        parent->firstChild = node;
        return;
    }
    if (position == ODLI_SORTED) {
        // A node with a span column is compared by that column instead of the given one, so two
        // siblings may be compared by different columns.
        const int nodeColumn = node->spanColumn >= 0 ? node->spanColumn : column;
        while (*link) {
            const int otherColumn = (*link)->spanColumn >= 0 ? (*link)->spanColumn : column;
            const int c = CompareItems(node->row, nodeColumn, (*link)->row, otherColumn);
            if (ascending ? c <= 0 : c >= 0)
                break;
            link = &(*link)->nextSibling;
        }
        node->nextSibling = *link;
        *link = node;
        return;
    }
    if (position == ODLI_AFTER && after && after->parent == parent) {
        node->nextSibling = after->nextSibling;
        after->nextSibling = node;
        return;
    }
    while (*link)
        link = &(*link)->nextSibling;
    *link = node;
}

// Makes a row and a node that refer to each other: the node holds the row number and the row
// points to the node. A null parent means the top level. Only tree lists accept nodes.
ODListNode* CODListCtrl::InsertNode(
    ODListNode* parent, const char* text, int position, ODListNode* after, int column, BOOL ascending)
{
    if (!(m_dwStyle & ODLS_TREE) || (m_dwStyle & ODLS_VIRTUAL))
        return nullptr;
    if (!parent)
        parent = &m_root;
    auto* node = new (std::nothrow) ODListNode;
    if (!node)
        return nullptr;
    const int row = AppendRow();
    // The node is made before the row because it is easy to give back if the row fails.
    if (row < 0) {
        delete node;
        return nullptr;
    }
    node->row = row;
    node->level = parent->level + 1;
    m_rows[static_cast<size_t>(row)].node = node;
    if (text && column >= 0 && column < static_cast<int>(m_columns.size()))
        ReplaceField(m_rows[static_cast<size_t>(row)].text, column, -1, -1, -1, -1, text);
    // Comes after the text was stored, which a sorted insert compares, and before the rebuild,
    // which follows the links.
    LinkNode(parent, position, node, after, column, ascending);
    RebuildDisplayOrder();
    if (m_bAutoRedraw && m_hWnd) {
        UpdateScroll(1, GetScrollPosition(1, FALSE));
        Invalidate(FALSE);
    }
    return node;
}

// Walks the tree depth first, so each node is followed at once by its visible descendants.
// Children of a collapsed node are skipped and keep their old indent and flags until they are
// shown again. The call depth equals the depth of the expanded tree.
void CODListCtrl::AddNodeRows(ODListNode* node)
{
    for (ODListNode* child = node->firstChild; child; child = child->nextSibling) {
        ODListRow& row = m_rows[static_cast<size_t>(child->row)];
        row.indent = child->level;
        row.state &= ~(ODLIS_COLLAPSED | ODLIS_EXPANDED);
        // A node without children gets neither flag, whatever its expanded member says.
        if (child->firstChild)
            row.state |= child->expanded ? ODLIS_EXPANDED : ODLIS_COLLAPSED;
        m_displayOrder.push_back(child->row);
        if (child->expanded)
            AddNodeRows(child);
    }
}

// Must run after each change to the links or to an expanded member. Positions change with it, so a
// position kept from before, such as m_nFocusRow, has to be worked out anew.
void CODListCtrl::RebuildDisplayOrder()
{
    m_displayOrder.clear();
    AddNodeRows(&m_root);
    m_nDisplayCount = static_cast<int>(m_displayOrder.size());
    m_bOrderMapDirty = TRUE;
}

ODListNode* CODListCtrl::GetNode(int row)
{
    return row >= 0 && static_cast<size_t>(row) < m_rows.size() ? m_rows[static_cast<size_t>(row)].node : nullptr;
}

// The relations are 0 for the top-level ancestor, 1 for the next sibling, 2 for the previous one,
// 3 for the parent, 4 for the first child and 5 for the node of the focused row. The root itself
// is not handed out; null is returned in its place.
ODListNode* CODListCtrl::GetNextNode(ODListNode* node, int relation)
{
    if (!node)
        return nullptr;
    // ODLI_ROOT is a marker value passed as a pointer, so it must be exchanged for the real root
    // before it is dereferenced.
    if (reinterpret_cast<INT_PTR>(node) == ODLI_ROOT)
        node = &m_root;
    switch (relation) {
    case 0:
        while (node->parent && node->parent != &m_root)
            node = node->parent;
        return node == &m_root ? nullptr : node;
    case 1:
        return node->nextSibling;
    case 2: {
        if (!node->parent || node->parent->firstChild == node)
            return nullptr;
        // Siblings are linked forwards only, so the previous one is found by walking from the
        // first child.
        ODListNode* prev = node->parent->firstChild;
        while (prev && prev->nextSibling != node)
            prev = prev->nextSibling;
        return prev;
    }
    case 3:
        return node->parent == &m_root ? nullptr : node->parent;
    case 4:
        return node->firstChild;
    case 5:
        return GetNode(DisplayToRow(m_nFocusRow));
    default:
        return nullptr;
    }
}

// Action 0 collapses, 1 expands and 2 toggles. The focus must not stay on a hidden row, so it may
// move to an ancestor, and hidden descendants of that ancestor lose their selection.
BOOL CODListCtrl::Expand(ODListNode* node, int action)
{
    if (!(m_dwStyle & ODLS_TREE) || !node || action < 0 || action > 2)
        return FALSE;
    node->expanded = action == 2 ? !node->expanded : action;
    // Kept as a row number because the rebuild changes positions. The old flag is cleared before
    // the rebuild, while m_nFocusRow still points to the right row.
    const int focusRow = DisplayToRow(m_nFocusRow);
    if (m_nFocusRow >= -1)
        SetRowState(m_nFocusRow, 0, ODLIS_FOCUSED);
    RebuildDisplayOrder();
    if (focusRow >= 0) {
        // the focus goes to the row's highest collapsed ancestor when it is hidden
        ODListNode* visible = GetNode(focusRow);
        for (ODListNode* a = visible ? visible->parent : nullptr; a && a != &m_root; a = a->parent)
            if (!a->expanded)
                visible = a;
        if (visible) {
            m_nFocusRow = RowToDisplay(visible->row);
            SetRowState(m_nFocusRow, ODLIS_FOCUSED, ODLIS_FOCUSED);
            // If A holds B, B holds C and the focus is on C, collapsing A moves the focus to A and
            // deselects B and C. If the focused node itself is the collapsed one, its descendants
            // are deselected too.
            if (visible != GetNode(focusRow) || !visible->expanded) {
                std::vector<ODListNode*> stack;
                for (ODListNode* c = visible->firstChild; c; c = c->nextSibling)
                    stack.push_back(c);
                while (!stack.empty()) {
                    ODListNode* n = stack.back();
                    stack.pop_back();
                    // The selection is recorded in two places, the list and the row's state bit,
                    // and both must be cleared.
                    auto it = std::find(m_selection.begin(), m_selection.end(), n->row);
                    if (it != m_selection.end())
                        m_selection.erase(it);
                    m_rows[static_cast<size_t>(n->row)].state &= ~ODLIS_SELECTED;
                    for (ODListNode* c = n->firstChild; c; c = c->nextSibling)
                        stack.push_back(c);
                }
            }
        }
    }
    RefitPage();
    RepaintAll();
    return TRUE;
}

// Chooses a new top position after rows appeared or vanished, and otherwise passes the present one
// to UpdateScroll.
void CODListCtrl::RefitPage()
{
    int top = GetScrollPosition(1, FALSE);
    int first = top, last = -1;
    CountRowsFitting(TRUE, &first, &last, FALSE);
    if (top >= m_nFocusRow || last >= m_nFocusRow - 1) {
        // The last position is cut to the rows that are left: if it was 25 and 10 rows remain, it
        // becomes 9. The second count then supplies the first position belonging to it, or 0 when
        // nothing fits or no row is left.
        int f = -1, l = std::max(last, 0);
        if (l >= m_nDisplayCount)
            l = m_nDisplayCount - 1;
        if (l >= 0 && CountRowsFitting(TRUE, &f, &l, TRUE) > 0)
            top = f;
        else
            top = 0;
    }
    UpdateScroll(1, std::max(top, 0));
}

// Deletes the node with all its descendants but not its siblings, and does not unlink it from its
// parent, which the caller must see to. A stack of its own replaces recursion, so a deep tree does
// not use up the call stack.
void CODListCtrl::FreeNode(ODListNode* node)
{
    std::vector<ODListNode*> stack { node };
    while (!stack.empty()) {
        ODListNode* n = stack.back();
        stack.pop_back();
        // The children are noted before the node is deleted, since the links to them are in the
        // node.
        for (ODListNode* c = n->firstChild; c; c = c->nextSibling)
            stack.push_back(c);
        delete n;
    }
}

BOOL CODListCtrl::DeleteAllItems()
{
    if (m_dwStyle & ODLS_VIRTUAL)
        return FALSE;
    // The parent hears of each row, hidden ones included, before anything is freed. The item data
    // goes along, so the parent can release what it attached.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        ODListNotify nm;
        nm.hdr.code = static_cast<UINT>(ODLN_DELETEROW);
        nm.row = static_cast<int>(i);
        nm.column = 0;
        nm.itemData = m_rows[i].itemData;
        Notify(&nm.hdr);
    }
    for (ODListNode* child = m_root.firstChild; child;) {
        ODListNode* next = child->nextSibling;
        FreeNode(child);
        child = next;
    }
    // FreeNode leaves this link pointing at deleted nodes, so it must be cleared before the tree
    // is walked again.
    m_root.firstChild = nullptr;
    m_displayOrder.clear();
    m_rows.clear();
    m_selection.clear();
    m_orderMap.clear();
    m_bOrderMapDirty = TRUE;
    m_nDisplayCount = 0;
    m_nFocusRow = -2;
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        // The zeroed range and position take the scroll bar back to the start of an empty list.
        SCROLLINFO si {};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_POS;
        SetScrollInfo(SB_VERT, &si, m_bAutoRedraw);
        RepaintAll();
    }
    return TRUE;
}

// Has an effect only on virtual lists, and a negative count is taken as 0. All cached rows are
// dropped, the entry row too, as their contents may no longer match.
void CODListCtrl::SetVirtualCount(int count)
{
    if (!(m_dwStyle & ODLS_VIRTUAL))
        return;
    m_nDisplayCount = std::max(count, 0);
    CacheInvalidate(-2);
    CacheInvalidate(-1);
    if (m_hWnd) {
        // The scroll position is kept within the new count: position 90 with 50 rows becomes 49,
        // and with no rows 0.
        UpdateScroll(1, std::min(GetScrollPosition(1, FALSE), std::max(m_nDisplayCount - 1, 0)));
        RepaintAll();
    }
}

// ---------------------------------------------------------------------------------------------
// Comparison and copying.

int CODListCtrl::CompareItems(int rowA, int columnA, int rowB, int columnB)
{
    // The caller's function decides alone if there is one; it receives row numbers and column ids,
    // not texts.
    if (m_pfnCompare)
        return m_pfnCompare(rowA, columnA, rowB, columnB, m_compareData);
    char a[256] = "", b[256] = "";
    ODListItem ia, ib;
    ia.mask = ib.mask = ODLIF_TEXT | ODLIF_IMAGE | ODLIF_STATEIMAGE;
    ia.row = rowA;
    ia.column = columnA;
    ia.text = a;
    ia.textMax = sizeof a;
    ib.row = rowB;
    ib.column = columnB;
    ib.text = b;
    ib.textMax = sizeof b;
    // GetItem copies each text into its own buffer, so it does not matter if the second row takes
    // over the first one's cache slot.
    const BOOL okA = GetItem(&ia), okB = GetItem(&ib);
    const bool textA = okA && (ia.mask & ODLIF_TEXT), textB = okB && (ib.mask & ODLIF_TEXT);
    // Text decides as soon as one side has it, and a missing text counts as empty and so comes
    // first. The comparison is by bytes, which puts "B" before "a".
    if (textA || textB) {
        const int c = std::strcmp(textA ? a : "", textB ? b : "");
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    int va = okA ? ia.image : -1, vb = okB ? ib.image : -1;
    // Without text the images are compared, but state images take their place as soon as either
    // side has one.
    if ((okA && ia.stateImage >= 0) || (okB && ib.stateImage >= 0)) {
        va = okA ? ia.stateImage : -1;
        vb = okB ? ib.stateImage : -1;
    }
    return va < vb ? -1 : va > vb ? 1 : 0;
}

// Compares two items already in hand and does not use the caller's compare function. Unlike
// CompareItems it treats an empty text as none, so two empty cells are compared by their images. A
// null item gives -1 on either side.
int CODListCtrl::CompareFetchedItems(const ODListItem* a, const ODListItem* b)
{
    if (!a || !b)
        return -1;
    const bool textA = (a->mask & ODLIF_TEXT) && a->text && *a->text;
    const bool textB = (b->mask & ODLIF_TEXT) && b->text && *b->text;
    if (textA || textB) {
        const int c = std::strcmp(textA ? a->text : "", textB ? b->text : "");
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    int va = a->image, vb = b->image;
    if (a->stateImage >= 0 || b->stateImage >= 0) {
        va = a->stateImage;
        vb = b->stateImage;
    }
    return va < vb ? -1 : va > vb ? 1 : 0;
}

// Builds one line of text from the columns in display order. A collapsed node at indent 2 with the
// cells "ab" and "c" and a comma as separator gives "  +ab,c" and a line break.
CString CODListCtrl::GetRowText(int row, char separator)
{
    std::string out;
    for (size_t d = 0; d < m_columnOrder.size(); ++d) {
        // Added before the cell is read, so a cell that cannot be read still keeps its place in
        // the line.
        if (d)
            out += separator;
        char text[256] = "";
        ODListItem item;
        item.mask = ODLIF_TEXT | ODLIF_IMAGE | ODLIF_STATEIMAGE;
        item.row = row;
        item.column = GetColumnId(static_cast<int>(d));
        item.text = text;
        item.textMax = sizeof text;
        if (!GetItem(&item))
            continue;
        if (d == 0 && (m_dwStyle & ODLS_TREE) && item.indent > 0) {
            // Two spaces for each level below the first, then one sign: minus for expanded, plus
            // for collapsed, a space for a node without children.
            for (int i = 1; i < item.indent; ++i)
                out += "  ";
            out += (item.state & ODLIS_EXPANDED) ? '-' : (item.state & ODLIS_COLLAPSED) ? '+' : ' ';
        }
        if (item.mask & ODLIF_TEXT) {
            std::string part = text;
            // A separator inside a cell becomes a space, otherwise the line would seem to have an
            // extra column.
            std::replace(part.begin(), part.end(), separator, ' ');
            out += part;
        } else if (item.image >= 0 || item.stateImage >= 0) {
            // A cell without text is represented by its image number, or by its state image number
            // if it has no image.
            out += std::to_string(item.image >= 0 ? item.image : item.stateImage);
        }
    }
    out += '\n';
    return CString(out.c_str());
}
