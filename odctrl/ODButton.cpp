/*
 * Draws a button that works as push button, check box or radio button, with pictures and colours
 * from a theme. LoadTheme fills static values shared by the buttons, and ApplyThemeImages and
 * ApplyKindImages carry them into one object. PreSubclassWindow must read the kind from the window
 * style before it overwrites it with the owner-draw type; from then on kind and check state live
 * in members. Mouse, focus and click handlers change those members and ask for a repaint, and
 * DrawItem then layers background, border, picture and text.
 */
#include "odctrl/ODButton.h"

#include "host/gdi/brush.h"
#include "host/gdi/region.h"
#include "host/gdi/text.h"
#include "host/user/dialog.h"
#include "odctrl/ODCtrl.h"
#include "skin/GdiHelpers.h"

#include <cstring>
#include <new>

IMPLEMENT_DYNAMIC(CODButton, CButton)

COLORREF CODButton::s_crColors[ODBTN_COLOR_COUNT] = {
    GetSysColor(COLOR_BTNFACE),
    GetSysColor(COLOR_BTNTEXT),
    GetSysColor(COLOR_BTNFACE),
    GetSysColor(COLOR_BTNTEXT),
    GetSysColor(COLOR_BTNFACE),
    GetSysColor(COLOR_BTNTEXT),
    GetSysColor(COLOR_BTNTEXT),
    GetSysColor(COLOR_BTNHIGHLIGHT),
    GetSysColor(COLOR_BTNSHADOW),
    GetSysColor(COLOR_BTNTEXT),
    GetSysColor(COLOR_BTNTEXT),
    GetSysColor(COLOR_BTNTEXT),
    GetSysColor(COLOR_BTNTEXT),
    GetSysColor(COLOR_BTNTEXT),
    GetSysColor(COLOR_BTNTEXT),
};
// Until a theme is loaded the picture numbers are 0, which ThemeBitmap turns into no picture at
// all.
int CODButton::s_nImageChecked = 0;
int CODButton::s_nImageUnchecked = 0;
// All bits set is the same value as kNoColor, so the checked picture is drawn opaque by default.
// The other keys start at 0, which is black and a real transparent colour.
COLORREF CODButton::s_crTransChecked = static_cast<COLORREF>(-1);
COLORREF CODButton::s_crTransUnchecked = 0;
COLORREF CODButton::s_crTransRadioed = 0;
COLORREF CODButton::s_crTransUnradioed = 0;
COLORREF CODButton::s_crTransOut = 0;
COLORREF CODButton::s_crTransIn = 0;
int CODButton::s_nImageRadioed = 0;
int CODButton::s_nImageUnradioed = 0;
int CODButton::s_nImageOut = 0;
int CODButton::s_nImageIn = 0;
int CODButton::s_nSizeToContent = 1;
int CODButton::s_nMakeIrregular = 0;


namespace {

// RGB() leaves the top byte zero, so no colour built with it can equal this marker.
constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);
constexpr const char* kSection = "ODButton";
// Entry i names the theme key for s_crColors[i], so the order must match the ODBTN_ indices. A
// missing entry would compile and leave a null key at the end.
constexpr const char* kColorKeys[ODBTN_COLOR_COUNT] = { "ColorBkIn", "ColorFgIn", "ColorBkOut", "ColorFgOut",
    "ColorBkFocus", "ColorFgFocus", "ColorSolidBorder", "Color3DTopLeft", "Color3DBottomRight", "ColorCheckFgIn",
    "ColorCheckFgOut", "ColorCheckFgFocus", "ColorRadioFgIn", "ColorRadioFgOut", "ColorRadioFgFocus" };

// Integers go through the colour reader by way of casts. The current value is passed as the
// fallback, as in ReadColor.
void ReadInt(const char* key, int* value)
{
    *value = static_cast<int>(ODGetColor(kSection, key, static_cast<COLORREF>(*value)));
}

void ReadColor(const char* key, COLORREF* value) { *value = ODGetColor(kSection, key, *value); }

// Picture 0 means none.
HBITMAP ThemeBitmap(int number) { return number ? ODLoadBitmap(number, "ZKImage") : nullptr; }

// These handle values are requests, not bitmaps: they ask SetBitmaps to make the second picture by
// darkening the first. They must be recognised before anything treats the handle as a GDI object.
bool IsDarkenRequest(HBITMAP out)
{
    return out == ODBTN_DARKEN_IN || out == reinterpret_cast<HBITMAP>(static_cast<INT_PTR>(-3));
}

// The window's region in client coordinates, or null.
HRGN ClientRegion(HWND hWnd)
{
    // GetWindowRgn copies into a region that must already exist, hence the empty one. On success
    // the copy goes to the caller, who deletes it.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(hWnd, rgn) == ERROR) {
        DeleteObject(rgn);
        return nullptr;
    }
    RECT win;
    GetWindowRect(hWnd, &win);
    // The region counts from the window's corner, painting from the client area's. With the window
    // at (100, 100) and the client corner at (101, 101) on screen, the shift is (-1, -1).
    POINT origin { 0, 0 };
    ClientToScreen(hWnd, &origin);
    OffsetRgn(rgn, win.left - origin.x, win.top - origin.y);
    return rgn;
}

// The cast drops the fraction: 255 with factor 0.25 gives 191.25, stored as 191. Factor 0 keeps
// the value and 1 gives black.
BYTE Darken(BYTE v, double factor) { return static_cast<BYTE>(v * (1.0 - factor)); }

} // namespace

// Returns a new 32-bit bitmap that the caller deletes, or null on failure. The source is copied
// into a DIB section first, so the pixels can be changed directly in memory and the original stays
// as it was.
HBITMAP DarkenBitmap(HBITMAP bitmap, int width, int height, COLORREF transparent, double factor)
{
    if (!bitmap || width <= 0 || height <= 0)
        return nullptr;
    // Written as a negated test so that NaN is caught too. An unusable factor becomes 0, which
    // yields a plain copy.
    if (!(factor > 0.0 && factor <= 1.0))
        factor = 0.0;
    void* bits = nullptr;
    HBITMAP out = CreateDibSection(width, height, 32, &bits);
    if (!out || !bits) {
        if (out)
            DeleteObject(out);
        return nullptr;
    }
    HDC src = CreateCompatibleDC(nullptr);
    HDC dst = CreateCompatibleDC(nullptr);
    bool ok = false;
    if (src && dst) {
        HGDIOBJ oldSrc = SelectObject(src, bitmap);
        HGDIOBJ oldDst = SelectObject(dst, out);
        // SelectObject returns null when a bitmap cannot be selected, for instance because another
        // DC holds it; that counts as failure here.
        ok = oldSrc && oldDst && BitBlt(dst, 0, 0, width, height, src, 0, 0, SRCCOPY);
        SelectObject(src, oldSrc);
        // The result has to leave this DC before it is returned, since a bitmap can be selected
        // into just one DC at a time.
        SelectObject(dst, oldDst);
    }
    if (src)
        DeleteDC(src);
    if (dst)
        DeleteDC(dst);
    if (!ok) {
        DeleteObject(out);
        return nullptr;
    }
    // the section is top-down 0x00RRGGBB
    const uint32_t key = (GetRValue(transparent) << 16) | (GetGValue(transparent) << 8) | GetBValue(transparent);
    auto* px = static_cast<uint32_t*>(bits);
    // The sides are widened before multiplying, so a large bitmap does not overflow int.
    for (size_t i = 0, n = static_cast<size_t>(width) * static_cast<size_t>(height); i < n; ++i) {
        // Drops the unused high byte, which the key does not have, so that it cannot spoil the
        // comparison.
        const uint32_t p = px[i] & 0xFFFFFF;
        // The marker needs its own test: kNoColor would produce the key 0xFFFFFF, and white pixels
        // would then stay undarkened. Pixels of the transparent colour are left alone so that they
        // still match the key when drawn.
        if (transparent != kNoColor && p == key)
            continue;
        px[i] = (static_cast<uint32_t>(Darken(static_cast<BYTE>(p >> 16), factor)) << 16)
            | (static_cast<uint32_t>(Darken(static_cast<BYTE>(p >> 8), factor)) << 8)
            | Darken(static_cast<BYTE>(p), factor);
    }
    return out;
}

// Returns where the picture goes and takes its space out of textArea. With an item of 100 by 30,
// org (3, 3) and a 16 by 16 picture, align 0 with text puts the picture at (3, 7) and starts the
// text at 19. A picture larger than the item gets a negative centring offset and hangs over on
// both sides.
RECT ButtonPictureRect(int align, BOOL hasText, const RECT& item, RECT* textArea, POINT org, int cx, int cy)
{
    const int w = item.right - item.left, h = item.bottom - item.top;
    const int centreX = item.left + (w - cx) / 2, centreY = item.top + (h - cy) / 2;
    POINT at { item.left, item.top };
    switch (align) {
    case 0:
        if (hasText) {
            at = POINT { item.left + org.x, centreY };
            textArea->left += org.x + cx;
        } else {
            at = POINT { centreX, centreY };
        }
        break;
    case 1:
        if (hasText) {
            at = POINT { centreX, item.top + org.y };
            textArea->top += cy;
        } else {
            at = POINT { centreX, centreY };
        }
        break;
    case 2:
        if (hasText) {
            at = POINT { item.right - org.x - cx, centreY };
            const int oldLeft = textArea->left;
            // The text gets what is left of the picture. For an item and text area from 0 to 100,
            // org.x 3 and cx 16, the picture starts at 81 and the text runs from 3 to 81.
            textArea->left = org.x;
            textArea->right = textArea->right - oldLeft - org.x - cx;
        } else {
            at = POINT { centreX, item.top };
        }
        break;
    // Align 3 ends up here: the picture sits in the item's top left corner and the text area is
    // untouched, so the text is drawn over the picture.
    default:
        break;
    }
    return RECT { at.x, at.y, at.x + cx, at.y + cy };
}

BEGIN_MESSAGE_MAP(CODButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_KILLFOCUS()
ON_WM_CANCELMODE()
ON_WM_ACTIVATE()
ON_WM_ENABLE()
ON_WM_GETDLGCODE()
ON_MESSAGE(BM_SETSTYLE, OnSetStyle)
ON_MESSAGE(BM_SETCHECK, OnSetCheckMessage)
ON_MESSAGE(BM_GETCHECK, OnGetCheckMessage)
ON_WM_CTLCOLOR_REFLECT()
ON_MESSAGE(WM_SYSCOLORCHANGE, OnSysColorChange)
ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
ON_WM_CREATE()
END_MESSAGE_MAP()

CODButton::CODButton()
    : m_bMouseOver(FALSE)
    , m_bTransparent(FALSE)
    , m_bPressed(FALSE)
    , m_bFocused(FALSE)
    , m_bDisabled(FALSE)
    , m_bDefault(FALSE)
    , m_bCheckBox(FALSE)
    , m_bRadio(FALSE)
    , m_nAlign(0)
    , m_bDrawBorder(TRUE)
    , m_bColorSet {}
    , m_logFont {}
    , m_ptImageOrg { 3, 3 }
    , m_ptPressedOffset { 1, 1 }
    , m_ptTextOffset { 0, 0 }
    , m_bThemeImages(TRUE)
    , m_bCenterText(TRUE)
    , m_pBkSnapshot(nullptr)
    , m_nCheck(0)
{
    std::memcpy(m_crColors, s_crColors, sizeof m_crColors);
    // Both slots own a CDib16 from here to the destructor, empty or not. EmptyPictures, HasPicture
    // and LoadPicture use the pointer without a null check because of this.
    for (ButtonPicture& p : m_pictures)
        p = ButtonPicture { new CDib16, 0, 0, kNoColor };
}

CODButton::~CODButton()
{
    // The window goes first, while this object's handlers and pictures still exist, because
    // destroying it sends messages that can reach them.
    if (m_hWnd)
        DestroyWindow();
    for (ButtonPicture& p : m_pictures)
        delete p.m_pDib;
    delete m_pBkSnapshot;
}

// Refreshes the shared statics and nothing else; a button shows the new values after
// ApplyThemeImages. The current value is the fallback for each key, so a missing key keeps what
// the previous theme set.
void CODButton::LoadTheme()
{
    for (int i = 0; i < ODBTN_COLOR_COUNT; ++i)
        ReadColor(kColorKeys[i], &s_crColors[i]);
    ReadInt("ImageBtnChecked", &s_nImageChecked);
    ReadInt("ImageBtnUnchecked", &s_nImageUnchecked);
    ReadColor("TransBtnChecked", &s_crTransChecked);
    ReadColor("TransBtnUnchecked", &s_crTransUnchecked);
    ReadColor("TransBtnRadioed", &s_crTransRadioed);
    ReadColor("TransBtnUnradioed", &s_crTransUnradioed);
    ReadColor("TransBtnOut", &s_crTransOut);
    ReadColor("TransBtnIn", &s_crTransIn);
    ReadInt("ImageBtnRadioed", &s_nImageRadioed);
    ReadInt("ImageBtnUnradioed", &s_nImageUnradioed);
    ReadInt("ImageBtnOut", &s_nImageOut);
    ReadInt("ImageBtnIn", &s_nImageIn);
    ReadInt("SetSizeToContent", &s_nSizeToContent);
    ReadInt("DefaultMakeIrregular", &s_nMakeIrregular);
}

// The setters may run before there is a window; they then just store their values. No erase is
// requested, since DrawItem paints the background itself.
void CODButton::Repaint()
{
    if (m_hWnd)
        Invalidate(FALSE);
}

// Runs when the object is attached to its window. It settles the kind, the font and the theme
// pictures, and turns the button into an owner-drawn one.
void CODButton::PreSubclassWindow()
{
    // Must be read before the SetWindowLong call below, which wipes the type bits. The kind cannot
    // be recovered from the window afterwards.
    const DWORD style = GetStyle();
    const DWORD type = style & 0x1F;
    if (type & 0x2)
        m_bCheckBox = TRUE;
    else if ((style & 0xF) == BS_AUTORADIOBUTTON)
        m_bRadio = TRUE;
    ApplyKindImages();
    if (type == BS_DEFPUSHBUTTON)
        m_bDefault = TRUE;
    ::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>((style & ~0x1Fu) | BS_OWNERDRAW));
    ::SetWindowPos(
        m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    bool fromDialog = false;
    if (HWND parent = ::GetParent(m_hWnd)) {
        char cls[16] = "";
        ::GetClassName(parent, cls, sizeof cls);
        // The class name of standard dialogs. Such a parent is asked for its font so that the
        // button matches the other controls; if it has none, the default font is used.
        if (std::strcmp(cls, "#32770") == 0) {
            HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessage(parent, WM_GETFONT, 0, 0));
            fromDialog = font && ::GetObject(font, sizeof m_logFont, &m_logFont) > 0;
        }
    }
    if (!fromDialog)
        m_logFont = ODDefaultLogFont(-14);
    ODSetWindowProps(m_hWnd, "ODButton", ODPROP_BUTTON);
    CButton::PreSubclassWindow();
}

int CODButton::OnCreate(LPCREATESTRUCT cs) { return CButton::OnCreate(cs); }

LRESULT CODButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The theme message's number is obtained at run time, so it is compared here. The message is
    // still passed on afterwards.
    if (message == ODGetThemeMessage()) {
        LoadTheme();
        ApplyThemeImages();
        Repaint();
    }
    return CButton::DefWindowProc(message, wParam, lParam);
}

// Takes over theme colours except those marked in m_bColorSet. Pictures are reloaded just while
// m_bThemeImages holds, so a picture supplied by a caller survives a theme change.
void CODButton::ApplyThemeImages()
{
    for (int i = 0; i < ODBTN_COLOR_COUNT; ++i)
        if (!m_bColorSet[i])
            m_crColors[i] = s_crColors[i];
    Repaint();
    if (!m_bThemeImages)
        return;
    ApplyKindImages();
}

// Sets pictures and look for the button's kind from the shared theme values. Check boxes and radio
// buttons get left-aligned text and no pressed shift; push buttons get the picture under the text
// and may take its size.
void CODButton::ApplyKindImages()
{
    if (m_bCheckBox || m_bRadio) {
        if (m_bCheckBox)
            SetBitmaps(TRUE, ThemeBitmap(s_nImageChecked), s_crTransChecked, ThemeBitmap(s_nImageUnchecked),
                s_crTransUnchecked);
        else
            SetBitmaps(TRUE, ThemeBitmap(s_nImageRadioed), s_crTransRadioed, ThemeBitmap(s_nImageUnradioed),
                s_crTransUnradioed);
        m_bCenterText = FALSE;
        SetTextOffset(2, 0);
        SetDrawBorder(FALSE, FALSE);
        SetPressedOffset(0, 0);
        SetDrawTransparent(FALSE);
        // Relies on the in, out and focus colours of a kind having consecutive indices, in that
        // order.
        const int first = m_bCheckBox ? ODBTN_CHECK_FG_IN : ODBTN_RADIO_FG_IN;
        SetColor(ODBTN_FG_IN, s_crColors[first], TRUE);
        SetColor(ODBTN_FG_OUT, s_crColors[first + 1], TRUE);
        SetColor(ODBTN_FG_FOCUS, s_crColors[first + 2], TRUE);
    } else {
        SetBitmaps(TRUE, ThemeBitmap(s_nImageIn), s_crTransIn, ThemeBitmap(s_nImageOut), s_crTransOut);
        SetAlign(3, TRUE);
        if (s_nSizeToContent > 0)
            SizeToContent(s_nMakeIrregular);
        SetDrawBorder(FALSE, TRUE);
    }
    // SetBitmaps clears this flag whenever it is given a first picture, as a caller's picture is
    // meant to stay. Here the pictures came from the theme, so the flag is set again; without this
    // the next theme change would skip them.
    m_bThemeImages = TRUE;
}

void CODButton::EmptyPictures()
{
    for (ButtonPicture& p : m_pictures)
        p.m_pDib->Destroy();
}

BOOL CODButton::HasPicture(int slot) const { return m_pictures[slot].m_pDib->m_pBits != nullptr; }

// Size and transparent colour are stored after the bitmap has been read, so they change on success
// alone.
BOOL CODButton::LoadPicture(int slot, HBITMAP bitmap, COLORREF transparent)
{
    ButtonPicture& p = m_pictures[slot];
    int cx = 0, cy = 0;
    if (!GetBitmapSize(bitmap, &cx, &cy) || !p.m_pDib->CreateFromBitmap(bitmap))
        return FALSE;
    p.m_cx = cx;
    p.m_cy = cy;
    p.m_crTransparent = transparent;
    return TRUE;
}

// Replaces both pictures; slot 0 is for the hovered, pressed or checked look and slot 1 for the
// normal one. Returns 0, or 1 when a picture cannot be loaded, and then both slots are empty. With
// deleteAfter the bitmaps are deleted on failure as well, so the caller must not use them again.
DWORD CODButton::SetBitmaps(BOOL deleteAfter, HBITMAP in, COLORREF inTransparent, HBITMAP out, COLORREF outTransparent)
{
    EmptyPictures();
    const bool darken = IsDarkenRequest(out);
    DWORD result = 0;
    if (in) {
        m_bThemeImages = FALSE;
        if (!LoadPicture(0, in, inTransparent)) {
            EmptyPictures();
            result = 1;
        }
    }
    if (!result) {
        HBITMAP darkened = nullptr;
        if (darken && in) {
            darkened = DarkenBitmap(in, m_pictures[0].m_cx, m_pictures[0].m_cy, inTransparent);
            out = darkened;
            outTransparent = inTransparent;
        } else if (darken) {
            // There is no first picture to darken, so the marker is dropped before LoadPicture
            // could take it for a bitmap.
            out = nullptr;
        }
        if (out && !LoadPicture(1, out, outTransparent)) {
            EmptyPictures();
            result = 1;
        }
        if (darkened)
            DeleteObject(darkened);
    }
    if (deleteAfter) {
        if (in)
            DeleteObject(in);
        // Skips a bitmap passed for both pictures, which is already deleted, and the darken case,
        // where out is either the marker or the darkened copy deleted above.
        if (out && out != in && !darken)
            DeleteObject(out);
    }
    if (!result)
        Repaint();
    return result;
}

// Accepts 0 to 3, the cases of ButtonPictureRect; a larger value returns 4 and changes nothing.
DWORD CODButton::SetAlign(BYTE align, BOOL repaint)
{
    if (align > 3)
        return 4;
    m_nAlign = align;
    if (repaint)
        Repaint();
    return 0;
}

DWORD CODButton::SetPressedStyle(BYTE style, BOOL repaint)
{
    if (style == 0)
        m_ptPressedOffset = POINT { 1, 1 };
    else if (style == 1)
        m_ptPressedOffset = POINT { 0, 2 };
    else
        return 6;
    if (repaint)
        Repaint();
    return 0;
}

DWORD CODButton::SetPressedOffset(int x, int y)
{
    m_ptPressedOffset = POINT { x, y };
    return 0;
}

DWORD CODButton::SetImageOrg(int x, int y)
{
    m_ptImageOrg = POINT { x, y };
    return 0;
}

DWORD CODButton::SetTextOffset(int x, int y)
{
    m_ptTextOffset = POINT { x, y };
    return 0;
}

BOOL CODButton::SetCenterText(BOOL center, BOOL repaint)
{
    const BOOL old = m_bCenterText;
    m_bCenterText = center;
    if (repaint)
        Repaint();
    return old;
}

DWORD CODButton::SetDrawBorder(BOOL draw, BOOL repaint)
{
    m_bDrawBorder = draw;
    if (repaint)
        Repaint();
    return 0;
}

// Marks the colour as set by hand, which keeps ApplyThemeImages from replacing it. An index out of
// range returns 3.
DWORD CODButton::SetColor(BYTE index, COLORREF colour, BOOL repaint)
{
    if (index >= ODBTN_COLOR_COUNT)
        return 3;
    m_crColors[index] = colour;
    m_bColorSet[index] = TRUE;
    if (repaint)
        Repaint();
    return 0;
}

// setFlag chooses what happens later: FALSE lets the colours follow theme changes again, TRUE
// freezes the present defaults as if set by hand.
DWORD CODButton::SetDefaultColors(BOOL repaint, BOOL setFlag)
{
    for (int i = 0; i < ODBTN_COLOR_COUNT; ++i) {
        m_crColors[i] = s_crColors[i];
        m_bColorSet[i] = setFlag;
    }
    if (repaint)
        Repaint();
    return 0;
}

// A check box reduces the value to 0 or 1, a radio button stores it as given, and a push button
// ignores the call.
DWORD CODButton::SetCheck(int check, BOOL repaint)
{
    if (m_bCheckBox)
        m_nCheck = check ? 1 : 0;
    else if (m_bRadio)
        m_nCheck = check;
    else
        return 0;
    if (repaint)
        Repaint();
    return 0;
}

// Gives the window the size of picture 0 and, when irregular, its outline too. Without a window or
// that picture it does nothing and still returns 0.
DWORD CODButton::SizeToContent(BOOL irregular)
{
    if (!m_hWnd || !HasPicture(0))
        return 0;
    ::SetWindowRgn(m_hWnd, nullptr, FALSE);
    // The window is now exactly as large as the picture, so an offset would push part of it out of
    // view.
    m_ptImageOrg = POINT { 0, 0 };
    const ButtonPicture& p = m_pictures[0];
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, p.m_cx, p.m_cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    if (irregular) {
        HBITMAP bmp = p.m_pDib->CreateBitmap();
        HRGN rgn = bmp ? BitmapToRegionAt(bmp, 0, 0) : nullptr;
        if (bmp)
            DeleteObject(bmp);
        // The window owns the region from here on, so it is not deleted here, unlike the temporary
        // bitmap. If no region could be made, the button stays rectangular.
        if (rgn)
            ::SetWindowRgn(m_hWnd, rgn, TRUE);
    }
    return 0;
}

// Dropping the snapshot makes the next paint capture the parent again, so calling this also
// refreshes a background that has changed.
void CODButton::SetDrawTransparent(BOOL repaint)
{
    m_bTransparent = TRUE;
    delete m_pBkSnapshot;
    m_pBkSnapshot = nullptr;
    if (repaint)
        Repaint();
}

void CODButton::CancelHover()
{
    if (!m_bMouseOver)
        return;
    m_bMouseOver = FALSE;
    Repaint();
}

// Copies the parent's pixels behind the button once and reuses them for later paints. If anything
// needed is missing it draws nothing.
void CODButton::DrawParentBackground(CDC* dc, const RECT& rect)
{
    HWND parent = ::GetParent(m_hWnd);
    if (!parent)
        return;
    if (!m_pBkSnapshot) {
        m_pBkSnapshot = new (std::nothrow) CODDibSnapshot;
        if (!m_pBkSnapshot)
            return;
    }
    if (!m_pBkSnapshot->IsCaptured()) {
        RECT win;
        GetWindowRect(&win);
        // The button's corner in the parent's client coordinates: with the button at (120, 90) on
        // screen and the parent's client corner at (100, 50), this becomes (20, 40).
        POINT at { win.left, win.top };
        ::ScreenToClient(parent, &at);
        RECT client;
        GetClientRect(&client);
        HDC pdc = ::GetDC(parent);
        if (!pdc)
            return;
        m_pBkSnapshot->Capture(CDC::FromHandle(pdc), &client, &at);
        ::ReleaseDC(parent, pdc);
    }
    m_pBkSnapshot->CDib16::Draw(dc->m_hDC, nullptr, rect.left, rect.top);
}

void CODButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dis || !dis->hDC)
        return;
    CDC* itemDC = CDC::FromHandle(dis->hDC);
    HRGN region = ClientRegion(m_hWnd);
    if (region)
        ::ExtSelectClipRgn(dis->hDC, region, RGN_AND);
    {
        // The inner block ends the buffer's life before the clipping below is lifted, so whatever
        // it writes to the item DC on destruction is still cut to the window region. Without a
        // buffer the drawing goes straight to the item DC.
        CODMemDC buffer(itemDC, nullptr, TRUE);
        CDC* dc = buffer.IsBuffered() ? &buffer : itemDC;
        const UINT state = dis->itemState;
        // For check boxes and radio buttons pressed also means checked, which is how DrawPicture
        // comes to choose the checked picture.
        if (m_bCheckBox)
            m_bPressed = (state & ODS_SELECTED) || m_nCheck;
        else if (m_bRadio)
            m_bPressed = (state & ODS_CHECKED) || m_nCheck;
        else
            m_bPressed = (state & ODS_SELECTED) != 0;
        m_bFocused = (state & ODS_FOCUS) != 0;
        m_bDisabled = (state & ODS_DISABLED) != 0;
        RECT item = dis->rcItem;
        dc->SetBkMode(TRANSPARENT);
        if (m_bTransparent)
            DrawParentBackground(dc, item);
        else
            DrawBackground(dc, &item);
        DrawBorder(dc, &item);
        CString text;
        GetWindowText(text);
        RECT textArea = item;
        dc->SetBkColor(RGB(255, 255, 255));
        // Must come before the text, because it reduces textArea by the space the picture takes.
        DrawPicture(dc, !text.IsEmpty(), &item, &textArea, m_bPressed, m_bDisabled);
        if (!text.IsEmpty()) {
            CFont font;
            font.CreateFontIndirect(&m_logFont);
            CFont* old = dc->SelectObject(&font);
            DrawButtonText(dc, text, &item, &textArea, m_bPressed, m_bDisabled);
            // The old font goes back before the local CFont is destroyed, since a font should not
            // be deleted while selected.
            dc->SelectObject(old);
        }
    }
    if (region) {
        ::SelectClipRgn(dis->hDC, nullptr);
        // Selecting a clip region works on a copy, so this one is still ours to delete.
        DeleteObject(region);
    }
}

void CODButton::DrawBackground(CDC* dc, RECT* rect)
{
    // Hover or pressed wins over focus, and focus over the normal colour. kNoColor leaves the
    // background unpainted.
    const COLORREF c = (m_bMouseOver || m_bPressed) ? m_crColors[ODBTN_BK_IN]
        : m_bFocused                                ? m_crColors[ODBTN_BK_FOCUS]
                                                    : m_crColors[ODBTN_BK_OUT];
    if (c == kNoColor)
        return;
    if (HRGN rgn = ClientRegion(m_hWnd)) {
        HBRUSH brush = CreateSolidBrush(c);
        ::FillRgn(dc->m_hDC, rgn, brush);
        DeleteObject(brush);
        DeleteObject(rgn);
        return;
    }
    dc->FillSolidRect(rect, c);
}

void CODButton::DrawBorder(CDC* dc, RECT* rect)
{
    // WS_BORDER asks for a solid line and rules out the 3D edge, even when the solid colour is
    // kNoColor and nothing is drawn.
    if (GetStyle() & WS_BORDER) {
        const COLORREF c = m_crColors[ODBTN_SOLID_BORDER];
        if (c == kNoColor)
            return;
        HBRUSH brush = CreateSolidBrush(c);
        if (HRGN rgn = ClientRegion(m_hWnd)) {
            ::FrameRgn(dc->m_hDC, rgn, brush, 1, 1);
            DeleteObject(rgn);
        } else {
            ::FrameRect(dc->m_hDC, rect, brush);
        }
        DeleteObject(brush);
        return;
    }
    if (!m_bDrawBorder)
        return;
    // Pressed swaps the two edge colours so that the button looks sunken. With neither press nor
    // hover there is no edge and the button lies flat.
    if (m_bPressed)
        dc->Draw3dRect(rect, m_crColors[ODBTN_3D_BOTTOMRIGHT], m_crColors[ODBTN_3D_TOPLEFT]);
    else if (m_bMouseOver)
        dc->Draw3dRect(rect, m_crColors[ODBTN_3D_TOPLEFT], m_crColors[ODBTN_3D_BOTTOMRIGHT]);
}

void CODButton::DrawPicture(CDC* dc, BOOL hasText, const RECT* item, RECT* textArea, BOOL pressed, BOOL)
{
    // Hover changes the picture of push buttons but not of check boxes and radio buttons, where
    // the picture shows the check state. If slot 1 is empty, slot 0 serves for both looks.
    const bool in = (m_bCheckBox || m_bRadio) ? pressed != FALSE : (pressed || m_bMouseOver);
    const int slot = in ? 0 : (HasPicture(1) ? 1 : 0);
    const ButtonPicture& p = m_pictures[slot];
    RECT rc = ButtonPictureRect(m_nAlign, hasText, *item, textArea, m_ptImageOrg, p.m_cx, p.m_cy);
    if (pressed)
        OffsetRect(&rc, m_ptPressedOffset.x, m_ptPressedOffset.y);
    if (!HasPicture(slot))
        return;
    if (p.m_crTransparent == kNoColor) {
        p.m_pDib->Draw(dc->m_hDC, nullptr, rc.left, rc.top);
    } else {
        p.m_pDib->SetColorKey(p.m_crTransparent);
        p.m_pDib->DrawTransparent(dc->m_hDC, nullptr, rc.left, rc.top);
    }
}

void CODButton::DrawButtonText(CDC* dc, const char* text, const RECT*, RECT* textArea, BOOL pressed, BOOL disabled)
{
    if (pressed && !m_bCheckBox && !m_bRadio)
        OffsetRect(textArea, m_ptPressedOffset.x, m_ptPressedOffset.y);
    RECT block = *textArea;
    // Measures the wrapped text first, because DrawText can centre vertically by itself just for
    // single lines. A block of 40 by 12 in an area of 100 by 30 lands at (30, 9) before
    // m_ptTextOffset is added.
    dc->DrawText(text, -1, &block, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    const int bw = block.right - block.left, bh = block.bottom - block.top;
    const int left = m_bCenterText ? textArea->left + (textArea->right - textArea->left - bw) / 2 : textArea->left;
    const int top = textArea->top + (textArea->bottom - textArea->top - bh) / 2;
    block = RECT { left + m_ptTextOffset.x, top + m_ptTextOffset.y, left + m_ptTextOffset.x + bw,
        top + m_ptTextOffset.y + bh };
    dc->SetBkMode(TRANSPARENT);
    // Disabled overrides the other states with a fixed grey; then come hover, focus and the normal
    // colour.
    if (disabled) {
        dc->SetTextColor(RGB(128, 128, 128));
    } else if (m_bMouseOver) {
        dc->SetTextColor(m_crColors[ODBTN_FG_IN]);
        dc->SetBkColor(m_crColors[ODBTN_BK_IN]);
    } else if (m_bFocused) {
        dc->SetTextColor(m_crColors[ODBTN_FG_FOCUS]);
        dc->SetBkColor(m_crColors[ODBTN_BK_FOCUS]);
    } else {
        dc->SetTextColor(m_crColors[ODBTN_FG_OUT]);
        dc->SetBkColor(m_crColors[ODBTN_BK_OUT]);
    }
    dc->DrawText(text, -1, &block, DT_WORDBREAK | DT_CENTER);
}

void CODButton::OnMouseMove(UINT flags, CPoint point)
{
    Default();
    POINT screen = point;
    ClientToScreen(&screen);
    // While the mouse is captured, moves arrive from outside the button as well, so the window
    // under the pointer is looked up. This respects the window region: the cut-off corners of an
    // irregular button do not count as hover.
    const HWND under = ::WindowFromPoint(screen);
    // A drag that began elsewhere does not light up the button. If hover is already on, the code
    // goes on, so that dragging off the button still ends it.
    if ((flags & MK_LBUTTON) && !m_bMouseOver)
        return;
    if (under == m_hWnd) {
        if (!m_bMouseOver) {
            m_bMouseOver = TRUE;
            Repaint();
            // One request yields one WM_MOUSELEAVE, so it is made anew on each entry. Without it a
            // pointer that leaves quickly would leave the hover look behind.
            TRACKMOUSEEVENT tme { sizeof tme, TME_LEAVE, m_hWnd, 0 };
            ::TrackMouseEvent(&tme);
        }
    } else {
        CancelHover();
    }
}

void CODButton::OnMouseLeave() { CancelHover(); }

void CODButton::OnKillFocus(CWnd*)
{
    Default();
    CancelHover();
}

void CODButton::OnCancelMode()
{
    Default();
    CancelHover();
}

void CODButton::OnActivate(UINT state, CWnd*, BOOL)
{
    Default();
    if (state == WA_INACTIVE)
        CancelHover();
}

void CODButton::OnEnable(BOOL enable)
{
    Default();
    if (enable)
        return;
    // The window manager takes the focus from a window it disables before this message, so a
    // focus that is gone was this button's; a focus elsewhere stays where the user put it.
    const HWND focus = ::GetFocus();
    if (!focus || focus == m_hWnd || ::IsChild(m_hWnd, focus)) {
        const HWND parent = ::GetParent(m_hWnd);
        // The search can come back to this button when the dialog has no other tab stop; the focus
        // then goes to the parent.
        const HWND next = parent ? ::GetNextDlgTabItem(parent, m_hWnd, FALSE) : nullptr;
        if (next && next != m_hWnd)
            ::SetFocus(next);
        else if (parent)
            ::SetFocus(parent);
    }
    // A disabled window gets no mouse input, so the hover state is ended here and not left to a
    // later mouse move.
    CancelHover();
}

UINT CODButton::OnGetDlgCode()
{
    UINT code = static_cast<UINT>(Default());
    // The window style now says owner-draw and cannot tell a default button, so the answer to the
    // dialog manager comes from m_bDefault.
    code |= m_bDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON;
    if (m_bRadio)
        code |= DLGC_RADIOBUTTON;
    return code;
}

LRESULT CODButton::OnSetStyle(WPARAM wParam, LPARAM lParam)
{
    const UINT type = static_cast<UINT>(wParam) & 0x1F;
    if (type == BS_DEFPUSHBUTTON)
        m_bDefault = TRUE;
    else if (type == BS_PUSHBUTTON)
        m_bDefault = FALSE;
    // Keeps the button owner-drawn whatever type is asked for. Clearing 0x14 and adding
    // BS_OWNERDRAW (0x0B) turns any value of the five type bits into 0x0B: 0x1F becomes 0x0B, and
    // so does 0x01.
    return DefWindowProc(BM_SETSTYLE, (wParam & ~static_cast<WPARAM>(0x14)) | BS_OWNERDRAW, lParam);
}

LRESULT CODButton::OnSetCheckMessage(WPARAM wParam, LPARAM)
{
    // The indeterminate state, 2, is treated as checked; values other than 1 and 2 uncheck.
    SetCheck(wParam == 1 || wParam == 2 ? 1 : 0, TRUE);
    return 0;
}

LRESULT CODButton::OnGetCheckMessage(WPARAM, LPARAM) { return GetCheck(); }

// A null brush keeps the control's background from being filled before DrawItem paints it. It is a
// stock object, so nobody has to delete it.
HBRUSH CODButton::CtlColor(CDC*, UINT) { return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)); }

LRESULT CODButton::OnSysColorChange(WPARAM, LPARAM)
{
    Default();
    // Takes the shared defaults and clears the marks of colours set by hand, so these follow the
    // theme again.
    SetDefaultColors(TRUE, FALSE);
    return 0;
}

// Updates the check state before the parent hears of the click, so a handler there reads the new
// value.
BOOL CODButton::OnClicked()
{
    SetFocus();
    if (m_bRadio) {
        m_nCheck = 1;
        Repaint();
        const HWND parent = ::GetParent(m_hWnd);
        int guard = 0;
        // Walks the dialog group from this button round to itself and unchecks the other radio
        // buttons. The guard ends the walk after 4096 steps in case the chain does not lead back
        // here.
        for (HWND h = parent ? ::GetNextDlgGroupItem(parent, m_hWnd, FALSE) : nullptr; h && h != m_hWnd && guard < 4096;
             ++guard) {
            // A quick filter by window property; the cast then makes sure that the object really
            // is a CODButton. Other controls in the group are passed over.
            if (::GetProp(h, "ODButton")) {
                auto* other = dynamic_cast<CODButton*>(CWnd::FromHandlePermanent(h));
                if (other && other->m_bRadio && other->m_nCheck)
                    other->SetCheck(0, TRUE);
            }
            const HWND next = ::GetNextDlgGroupItem(parent, h, FALSE);
            // The search returns the same window when it finds no further one, and the loop would
            // then stay on it.
            if (next == h)
                break;
            h = next;
        }
        Repaint();
    } else if (m_bCheckBox) {
        m_nCheck = m_nCheck ? 0 : 1;
        Repaint();
    }
    // FALSE means the reflected notification is not used up here, so BN_CLICKED goes on to the
    // parent.
    return FALSE;
}
