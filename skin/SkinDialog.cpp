/*
 * Gives a dialog a frame, caption and caption buttons drawn from skin pictures in place of the
 * system's. OnCreate reads the settings and loads the pictures, so SetSkinName has to come before
 * the window exists; OnSize then places the buttons and cuts the window's shape. Since a skinned
 * window's client area covers the whole window, OnNcHitTest decides what a point counts as, and
 * its codes bring the mouse to the non-client handlers, which pass it to CSysButtonSet. A clicked
 * button answers with a posted WM_COMMAND. Frame regions are shared between dialogs through a
 * cache behind a mutex.
 */
#include "skin/SkinDialog.h"

#include "host/sys/profile.h"
#include "host/user/sysinfo.h"
#include "platform/LogFile.h"
#include "platform/SkinPaths.h"
#include "skin/CoolButton.h"
#include "skin/GdiHelpers.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The section that holds the values shared by the dialogs; a dialog's own section is this name
// with an underscore and the skin name added.
const char kCommon[] = "ZKDLG";

struct RegionEntry {
    std::string strName;
    HRGN hRgn;
};

std::mutex& CacheLock()
{
    // A static inside the function is built on first use, so the cache also works when called
    // during the start-up of other statics.
    static std::mutex s_lock;
    return s_lock;
}

std::vector<std::unique_ptr<RegionEntry>>& Cache()
{
    static std::vector<std::unique_ptr<RegionEntry>> s_list;
    return s_list;
}

// Folds only the letters A to Z, so the result does not depend on the locale; other bytes must
// match exactly.
bool SameNoCase(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

RECT Rc(int l, int t, int r, int b) { return RECT { l, t, r, b }; }

// PtInRect leaves out the right and bottom edges, so two rectangles that touch never both claim a
// point.
bool In(const RECT& rc, POINT pt) { return PtInRect(&rc, pt) != FALSE; }

// The part of src within the cell, moved by (dx, dy); a new region.
HRGN Cut(HRGN src, const RECT& cell, int dx, int dy)
{
    HRGN part = CreateRectRgnIndirect(&cell);
    CombineRgn(part, part, src, RGN_AND);
    OffsetRgn(part, dx, dy);
    return part;
}

// A skin value: the dialog's own section's when ownFirst asks for it, else (or when it is empty)
// the common section's.
bool ReadSkinText(LPCSTR section, LPCSTR key, bool ownFirst, char* out)
{
    // Cleared first, so that without ownFirst the test below goes straight to the common section.
    // The buffer must hold 260 characters.
    out[0] = 0;
    if (ownFirst)
        GetPrivateProfileString(section, key, "", out, 260, g_skinPaths.szSkinIni);
    if (!out[0])
        GetPrivateProfileString(kCommon, key, "", out, 260, g_skinPaths.szSkinIni);
    return out[0] != 0;
}

// The active background's picture name: the dialog's own, else the common one, else the
// built-in name.
void BackgroundName(LPCSTR section, char* out)
{
    if (!ReadSkinText(section, "backgrdbmp", true, out))
        std::strcpy(out, "dialogBK.jpg");
}

// The picture file of a caption button, empty when the skin names none.
std::string CaptionButtonFile(LPCSTR section, LPCSTR key)
{
    char value[260];
    return ReadSkinText(section, key, true, value) ? std::string(g_skinPaths.szSkinFolder) + value : std::string();
}

} // namespace

// --- region cache ----------------------------------------------------------------------------

HRGN SkinRegionCache::Find(LPCSTR name)
{
    // The handle found still belongs to the cache: a caller may copy from it but must not delete
    // it or give it to SetWindowRgn.
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> g(CacheLock());
    for (auto& e : Cache())
        if (SameNoCase(e->strName, name))
            return e->hRgn;
    return nullptr;
}

// From here on the cache keeps the handle. A name is not checked for duplicates; the newest entry
// goes to the front, so Find meets it first.
void SkinRegionCache::Add(LPCSTR name, HRGN rgn)
{
    if (!name || !rgn)
        return;
    std::lock_guard<std::mutex> g(CacheLock());
    auto& list = Cache();
    if (list.size() == list.capacity())
        list.reserve(list.size() + 10);
    list.insert(list.begin(), std::make_unique<RegionEntry>(RegionEntry { name, rgn }));
}

int SkinRegionCache::Count()
{
    std::lock_guard<std::mutex> g(CacheLock());
    return static_cast<int>(Cache().size());
}

// --- the skin's check -----------------------------------------------------------------------

BOOL CheckDialogSkin(LPCSTR name, const LPCSTR* keys, int nKeys, CString* pFailed)
{
    char section[256];
    std::snprintf(section, sizeof section, "ZKDLG_%s", name ? name : "");
    // Each picture and whether the skin names it (else a built-in name stands in).
    std::vector<std::pair<std::string, bool>> pictures;
    char value[260];
    // Asked before BackgroundName, which writes the built-in name into the same buffer when the
    // skin gives none.
    const bool named = ReadSkinText(section, "backgrdbmp", true, value);
    BackgroundName(section, value);
    pictures.emplace_back(std::string(g_skinPaths.szSkinFolder) + value, named);
    // A close button has no built-in picture. When the skin names none the path is empty, and the
    // check below fails on it.
    pictures.emplace_back(CaptionButtonFile(section, "titleclose"), true);
    for (int i = 0; i < nKeys; ++i) {
        BOOL five = FALSE;
        // The temporary string from SkinPicture lives to the end of this statement, long enough
        // for the pair to copy the path. Here value only receives the text; what counts is whether
        // the key was found.
        pictures.emplace_back(static_cast<LPCSTR>(CCoolButton::SkinPicture(section, keys[i], &five)),
            ReadSkinText(section, keys[i], true, value));
    }
    for (const auto& [file, byName] : pictures) {
        CZKBitmap picture;
        // Each picture is really loaded, not just looked up, and the first one that fails ends the
        // check.
        if (!file.empty() && picture.LoadFile(file.c_str()))
            continue;
        // Blames the picture when the skin named it, and the settings file when the name is
        // missing there or a built-in one stood in.
        const char* failed = byName && !file.empty() ? file.c_str() : g_skinPaths.szSkinIni;
        theLog.Printf("【CheckDialogSkin】[%s] has no picture %s: %s", section, file.c_str(), failed);
        if (pFailed)
            *pFailed = failed;
        return FALSE;
    }
    return TRUE;
}

// --- caption buttons -------------------------------------------------------------------------

BOOL CSysButtonSet::AddButton(UINT nCmd, LPCSTR section, LPCSTR key, CSkinDialog*, int, int, int nHitCode)
{
    if (m_nCount >= 15)
        return FALSE;
    const std::string path = CaptionButtonFile(section, key);
    if (path.empty())
        return FALSE;
    // The entry is filled in place, but m_nCount goes up only at the end, so a picture that fails
    // to load leaves the slot free for the next call.
    SysButtonEntry& e = m_Buttons[m_nCount];
    e.bmp.DeleteObject();
    if (!e.bmp.LoadFile(path.c_str())) {
        theLog.Printf("【CSysButtonSet::AddButton】cannot load %s", path.c_str());
        return FALSE;
    }
    SIZE sz {};
    e.bmp.GetSize(&sz);
    e.nCmd = nCmd;
    // The strip holds four cells side by side: a picture of 72 by 18 gives a button of 18 by 18.
    // The button stays at the origin until MoveTo places it.
    e.rc = Rc(0, 0, sz.cx / 4, sz.cy);
    e.bVisible = 1;
    e.nState = 0;
    e.nHitCode = nHitCode;
    e.bUseAlt = 0;
    ++m_nCount;
    return TRUE;
}

BOOL CSysButtonSet::SetAltImage(HBITMAP hBitmap, int index)
{
    if (index < 0 || index >= m_nCount)
        return FALSE;
    // The entry takes over the new bitmap and deletes it later, so the caller must not. A null
    // handle just removes the old picture and counts as success.
    m_Buttons[index].bmpAlt.DeleteObject();
    return hBitmap ? m_Buttons[index].bmpAlt.Attach(hBitmap) : TRUE;
}

BOOL CSysButtonSet::LoadAltImage(LPCSTR path, int index)
{
    if (index < 0 || index >= m_nCount)
        return FALSE;
    m_Buttons[index].bmpAlt.DeleteObject();
    return m_Buttons[index].bmpAlt.LoadFile(path);
}

BOOL CSysButtonSet::UseAltImage(BOOL bUse, int index)
{
    // Without an alternate picture the switch is refused and the button keeps its look.
    if (index < 0 || index >= m_nCount || !m_Buttons[index].bmpAlt.m_hObject)
        return FALSE;
    if (m_Buttons[index].bUseAlt != (bUse ? 1 : 0)) {
        m_Buttons[index].bUseAlt = bUse ? 1 : 0;
        Redraw(index);
    }
    return TRUE;
}

void CSysButtonSet::ShowButton(int nCmdShow, int index)
{
    if (m_nCount == 0 || index < 0 || index >= m_nCount)
        return;
    // Only SW_SHOW shows the button; any other value hides it.
    m_Buttons[index].bVisible = nCmdShow == SW_SHOW ? 1 : 0;
    if (m_pOwner && m_pOwner->m_hWnd)
        m_pOwner->InvalidateRect(&m_Buttons[index].rc, TRUE);
}

void CSysButtonSet::GetBounds(RECT* out) const
{
    if (!out)
        return;
    // The span runs from the first button to the last, so it relies on the row that MoveTo lays
    // out. Hidden buttons count as well.
    if (m_nCount == 0) {
        *out = Rc(0, 0, 0, 0);
        return;
    }
    *out = Rc(
        m_Buttons[0].rc.left, m_Buttons[0].rc.top, m_Buttons[m_nCount - 1].rc.right, m_Buttons[m_nCount - 1].rc.bottom);
}

void CSysButtonSet::MoveTo(int x, int y)
{
    // Lays the buttons out from left to right, each keeping its size. From x 100, with widths of
    // 18 and a spacing of 2, they take 100 to 118 and 120 to 138. A hidden button keeps its place.
    for (int i = 0; i < m_nCount; ++i) {
        RECT& rc = m_Buttons[i].rc;
        int w = rc.right - rc.left, h = rc.bottom - rc.top;
        rc = Rc(x, y, x + w, y + h);
        x += w + m_nSpacing;
    }
}

int CSysButtonSet::HitTest(int x, int y) const
{
    POINT pt { x, y };
    // Where buttons overlap the first one wins. The value -2 stands for no button, and OnNcHitTest
    // tests for it to go on to the caption.
    for (int i = 0; i < m_nCount; ++i)
        if (m_Buttons[i].bVisible && In(m_Buttons[i].rc, pt))
            return m_Buttons[i].nHitCode;
    return -2;
}

void CSysButtonSet::Redraw(int index)
{
    // The index is not checked here; callers pass one they have tested. The button is drawn later,
    // by the dialog's OnPaint.
    if (m_pOwner && m_pOwner->m_hWnd)
        m_pOwner->InvalidateRect(&m_Buttons[index].rc, FALSE);
}

BOOL CSysButtonSet::OnMouseMove(int, int x, int y)
{
    POINT pt { x, y };
    BOOL any = FALSE;
    for (int i = 0; i < m_nCount; ++i) {
        SysButtonEntry& e = m_Buttons[i];
        bool over = e.bVisible && In(e.rc, pt);
        // The states are also the cell numbers in the strip: 0 normal, 1 under the pointer, 2
        // pressed. All buttons are visited, even after a hit, so that the one just left returns to
        // 0.
        int state = over ? (m_bPressed ? 2 : 1) : 0;
        any = any || over;
        if (state != e.nState) {
            e.nState = state;
            Redraw(i);
        }
    }
    return any;
}

BOOL CSysButtonSet::OnLButtonDown(int, int x, int y)
{
    POINT pt { x, y };
    // Set ahead of the search and taken back when no button is hit, so a press elsewhere does not
    // make later moves show a button as pressed.
    m_bPressed = 1;
    for (int i = 0; i < m_nCount; ++i) {
        SysButtonEntry& e = m_Buttons[i];
        if (e.bVisible && In(e.rc, pt)) {
            e.nState = 2;
            Redraw(i);
            return TRUE;
        }
    }
    m_bPressed = 0;
    return FALSE;
}

BOOL CSysButtonSet::OnLButtonUp(int, int x, int y)
{
    POINT pt { x, y };
    m_bPressed = 0;
    for (int i = 0; i < m_nCount; ++i) {
        SysButtonEntry& e = m_Buttons[i];
        if (e.bVisible && In(e.rc, pt)) {
            e.nState = 0;
            Redraw(i);
            // Posted, not sent, so the command runs after this mouse message is finished; closing
            // the dialog from within it would pull the window away under the handler.
            if (m_pOwner && m_pOwner->m_hWnd)
                m_pOwner->PostMessage(WM_COMMAND, e.nCmd, 0);
            return TRUE;
        }
    }
    return FALSE;
}

void CSysButtonSet::BeginPaint(CDC* dc)
{
    if (!dc)
        return;
    // The visible buttons are cut out of the clip so the background does not paint over them,
    // which avoids flicker. Each call needs its EndPaint, which restores the clip and then draws
    // the buttons.
    m_nSavedDC = dc->SaveDC();
    for (int i = 0; i < m_nCount; ++i)
        if (m_Buttons[i].bVisible)
            dc->ExcludeClipRect(&m_Buttons[i].rc);
}

void CSysButtonSet::EndPaint(CDC* dc)
{
    if (!dc)
        return;
    // The clip must be restored before drawing, since it still excludes the very rectangles the
    // buttons are drawn into. The value -1 means that nothing is saved.
    if (m_nSavedDC != -1) {
        dc->RestoreDC(m_nSavedDC);
        m_nSavedDC = -1;
    }
    for (int i = 0; i < m_nCount; ++i) {
        const SysButtonEntry& e = m_Buttons[i];
        if (!e.bVisible)
            continue;
        const CZKBitmap& strip = e.bUseAlt && e.bmpAlt.m_hObject ? e.bmpAlt : e.bmp;
        // The size comes from the main strip, so an alternate strip needs cells of the same size.
        // With a width of 18, state 2 is copied from x 36.
        int w = e.rc.right - e.rc.left, h = e.rc.bottom - e.rc.top;
        int state = e.nState < 0 || e.nState > 2 ? 0 : e.nState;
        BltBitmap(dc, static_cast<HBITMAP>(strip.m_hObject), e.rc.left, e.rc.top, state * w, 0, w, h);
    }
}

void CSysButtonSet::Destroy()
{
    // Runs over all the entries, not just the counted ones, because a slot past the count may
    // still hold a picture.
    for (SysButtonEntry& e : m_Buttons) {
        e.bmp.DeleteObject();
        e.bmpAlt.DeleteObject();
    }
    m_nCount = 0;
}

// --- the dialog ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSkinDialog, CDialog)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_NCCALCSIZE()
ON_WM_NCPAINT()
ON_WM_NCHITTEST()
ON_WM_WINDOWPOSCHANGED()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONUP()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_NCMOUSEMOVE()
ON_WM_SIZE()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
ON_WM_ACTIVATE()
ON_WM_GETMINMAXINFO()
ON_WM_COPYDATA()
ON_COMMAND(IDC_SKINDLG_CLOSE, OnTitleClose)
ON_COMMAND(IDC_SKINDLG_MAX, OnMaxButton)
END_MESSAGE_MAP()

CSkinDialog::CSkinDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : CDialog(nIDTemplate, pParentWnd)
{
}

CSkinDialog::~CSkinDialog()
{
    // Destroyed while this is still a CSkinDialog, so that OnDestroy runs with the members intact.
    // The frame region is left alone, as it belongs to the cache.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    m_SysButtons.Destroy();
    m_fontTitle.DeleteObject();
    m_bmpActive.DeleteObject();
    m_bmpInactive.DeleteObject();
}

void CSkinDialog::SetSkinName(LPCSTR name)
{
    std::snprintf(m_szSkinSection, sizeof m_szSkinSection, "ZKDLG_%s", name ? name : "");
}

void CSkinDialog::GetClientArea(RECT* out) const
{
    if (!out)
        return;
    ::GetClientRect(m_hWnd, out);
    // The client area of a skinned window includes the drawn frame, so the frame is taken off
    // here. A window of 400 by 300 with a border of 4 and a caption of 20 leaves (4, 20) to (396,
    // 296).
    if (!IsSkinned())
        return;
    out->left += m_nBorderWidth;
    out->right -= m_nBorderWidth;
    out->bottom -= m_nBorderWidth;
    out->top += m_bCaption ? m_nCaptionHeight : m_nBorderWidth;
}

bool CSkinDialog::ReadText(LPCSTR key, bool ownFirst, char* out) const
{
    return ReadSkinText(m_szSkinSection, key, ownFirst, out);
}

int CSkinDialog::ReadInt(LPCSTR key, int def) const
{
    // The common value serves as the default for the dialog's own, which gives the order own
    // section, common section, def.
    int common = static_cast<int>(GetPrivateProfileInt(kCommon, key, def, g_skinPaths.szSkinIni));
    return static_cast<int>(GetPrivateProfileInt(m_szSkinSection, key, common, g_skinPaths.szSkinIni));
}

COLORREF CSkinDialog::ReadColour(LPCSTR key, COLORREF def) const
{
    COLORREF common = ReadIniColor(kCommon, key, def, g_skinPaths.szSkinIni);
    return ReadIniColor(m_szSkinSection, key, common, g_skinPaths.szSkinIni);
}

int CSkinDialog::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // The dialog's own creation comes first; a result of -1 from here or below makes the window
    // creation fail.
    if (Default() == -1)
        return -1;
    if (!IsSkinned())
        return 0;
    char value[260];
    char path[MAX_PATH * 2];
    // Active background: own, then common, then the built-in name; required.
    BackgroundName(m_szSkinSection, value);
    // Kept aside because the buffer is used again below; the name is the key of the frame region
    // in the cache.
    std::string activeName = value;
    std::snprintf(path, sizeof path, "%s%s", g_skinPaths.szSkinFolder, value);
    m_bmpActive.DeleteObject();
    if (!m_bmpActive.LoadFile(path)) {
        theLog.Printf("【CSkinDialog::OnCreate】cannot load the background %s", path);
        return -1;
    }
    // Inactive background: the own section's "backgrdbmp", else the common "backgrdbmpNA".
    value[0] = 0;
    GetPrivateProfileString(m_szSkinSection, "backgrdbmp", "", value, sizeof value, g_skinPaths.szSkinIni);
    if (!value[0])
        GetPrivateProfileString(kCommon, "backgrdbmpNA", "", value, sizeof value, g_skinPaths.szSkinIni);
    if (!value[0])
        std::strcpy(value, "dialogBKNA.jpg");
    std::snprintf(path, sizeof path, "%s%s", g_skinPaths.szSkinFolder, value);
    m_bmpInactive.DeleteObject();
    // Unlike the active one this picture may be missing: OnPaint then uses the active background
    // in both cases.
    if (!m_bmpInactive.LoadFile(path))
        m_bmpInactive.DeleteObject();
    SIZE bk {};
    m_bmpActive.GetSize(&bk);
    // The background is a grid of three by three cells, so one of 90 by 90 pixels has cells of 30
    // by 30. CreateFrameRgn takes the corners from it.
    m_sizeCell = SIZE { bk.cx / 3, bk.cy / 3 };
    m_bAnomalyFrame = ReadInt("AnomalyFrame", 1);
    // Read from the dialog's own section only, so the common section cannot make dialogs
    // resizable.
    m_bResize = static_cast<int>(GetPrivateProfileInt(m_szSkinSection, "Resize", 0, g_skinPaths.szSkinIni));
    m_bUseTitleMax = ReadInt("usetitlemax", 0);
    if (m_bAnomalyFrame) {
        // Dialogs with the same background share one region, which is worked out only for the
        // first of them.
        m_hFrameRgn = SkinRegionCache::Find(activeName.c_str());
        if (!m_hFrameRgn) {
            m_hFrameRgn = BitmapToRegionAt(static_cast<HBITMAP>(m_bmpActive.m_hObject), 0, 0);
            SkinRegionCache::Add(activeName.c_str(), m_hFrameRgn);
        }
    }
    if (m_hCtlBrush)
        DeleteObject(m_hCtlBrush);
    m_hCtlBrush = CreateSolidBrush(ReadColour("ctrlcolor", 0x808080));
    m_crCtlText = ReadColour("ctrltextcolor", 0xFFFFFF);
    m_nBorderWidth = ReadInt("BorderWidth", 4);
    m_nCaptionHeight = ReadInt("CaptionHeight", 20);
    if (ReadText("title", true, value))
        SetWindowText(value);
    char face[260];
    if (!ReadText("titlefont", true, face))
        LoadString(AfxGetResourceHandle(), 29931, face, sizeof face);
    m_fontTitle.DeleteObject();
    m_fontTitle.CreateFont(12, 6, 0, 0, 500, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    m_crTitle = ReadColour("titlecolor", 0xFFFFFF);
    // The maximise button is added first and so gets index 0. If it cannot be added, the close
    // button takes that index.
    m_nMaxButton = 0;
    m_SysButtons.SetOwner(this);
    if (m_bUseTitleMax
        && m_SysButtons.AddButton(IDC_SKINDLG_MAX, m_szSkinSection, "titlemax", this, 0, 0, HTMAXBUTTON)) {
        value[0] = 0;
        GetPrivateProfileString(kCommon, "titlerestore", "", value, sizeof value, g_skinPaths.szSkinIni);
        const char* file = value;
        // A value with a comma gives the file after it: "a, b.bmp" yields "b.bmp". Without a comma
        // the whole value is the file name.
        if (const char* comma = std::strchr(value, ',')) {
            file = comma + 1;
            while (*file == ' ')
                ++file;
        }
        if (*file) {
            std::snprintf(path, sizeof path, "%s%s", g_skinPaths.szSkinFolder, file);
            m_SysButtons.LoadAltImage(path, m_nMaxButton);
        }
    }
    // The close button is required, so a skin without one stops the dialog from opening.
    if (!m_SysButtons.AddButton(IDC_SKINDLG_CLOSE, m_szSkinSection, "titleclose", this, 0, 0, HTCLOSE)) {
        theLog.Printf("【CSkinDialog::OnCreate】no close button in %s", m_szSkinSection);
        return -1;
    }
    RECT bounds;
    m_SysButtons.GetBounds(&bounds);
    m_SysButtons.MoveTo(
        lpCreateStruct->cx - (bounds.right - bounds.left) - ReadInt("SysBtnRight", 6), ReadInt("SysBtnTop", 3));
    ::SetWindowLong(m_hWnd, GWL_USERDATA, SKINDLG_USERDATA_MARK);
    return 0;
}

// Builds the window's shape for its present size: the four corners come from the picture's region,
// the rest is filled by two plain bands. The caller owns the new region. Null means that no
// picture region exists, and OnSize then leaves the shape as it is.
HRGN CSkinDialog::CreateFrameRgn()
{
    RECT wr;
    GetWindowRect(&wr);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    if (!m_bAnomalyFrame)
        return CreateRectRgn(0, 0, W, H);
    if (!m_hFrameRgn)
        return nullptr;
    const int cw = m_sizeCell.cx, ch = m_sizeCell.cy;
    // Each corner cell is moved from its place in the picture to its corner of the window. With
    // cells of 30 and a width of 400, the right-hand one starts at 60, is shifted by 310 and ends
    // up at 370 to 400.
    HRGN tl = Cut(m_hFrameRgn, Rc(0, 0, cw, ch), 0, 0);
    // The right-hand corners sit where the painting puts them, at W - cw: one pixel further right
    // would show a column of key colour along their curves and cut off the outline.
    HRGN tr = Cut(m_hFrameRgn, Rc(2 * cw, 0, 3 * cw, ch), -2 * cw + W - cw, 0);
    HRGN bl = Cut(m_hFrameRgn, Rc(0, 2 * ch, cw, 3 * ch), 0, -2 * ch + H - ch);
    HRGN br = Cut(m_hFrameRgn, Rc(2 * cw, 2 * ch, 3 * cw, 3 * ch), -2 * cw + W - cw, -2 * ch + H - ch);
    // The full rectangle cut with the first corner leaves just that corner; the other parts are
    // then added to it.
    HRGN result = CreateRectRgn(0, 0, W, H);
    CombineRgn(result, result, tl, RGN_AND);
    CombineRgn(result, result, tr, RGN_OR);
    CombineRgn(result, result, bl, RGN_OR);
    CombineRgn(result, result, br, RGN_OR);
    // At 400 by 300 the bands cover x 8 to 384 over the full height and y 8 to 284 over the full
    // width. So the picture shapes only what lies outside both: 8 pixels at the left and top, 16
    // at the right and bottom.
    HRGN band = CreateRectRgn(8, 0, W - 16, H);
    CombineRgn(result, result, band, RGN_OR);
    SetRectRgn(band, 0, 8, W, H - 16);
    CombineRgn(result, result, band, RGN_OR);
    DeleteObject(band);
    DeleteObject(tl);
    DeleteObject(tr);
    DeleteObject(bl);
    DeleteObject(br);
    return result;
}

INT_PTR CSkinDialog::DoModal()
{
    // OnCopyData reads this flag: a dialog in its modal loop is shown again even if it was not
    // visible when it was hidden.
    m_bInModal = 1;
    INT_PTR r = CDialog::DoModal();
    m_bInModal = 0;
    return r;
}

void CSkinDialog::OnPaint()
{
    if (!IsSkinned()) {
        Default();
        return;
    }
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (!hdc) {
        SkipPaint(m_hWnd, "CSkinDialog::OnPaint", true);
        return;
    }
    CDC* dc = CDC::FromHandle(hdc);
    OnPaintBack(dc);
    m_SysButtons.BeginPaint(dc);
    RECT rc;
    GetClientRect(&rc);
    bool active = ::GetActiveWindow() == m_hWnd;
    // Chosen at each paint, which is why OnActivate has to invalidate the frame.
    CZKBitmap& bk = !active && m_bmpInactive.m_hObject ? m_bmpInactive : m_bmpActive;
    bk.DrawNineSlice(dc, &rc, 0, TRUE);
    m_SysButtons.EndPaint(dc);
    if (m_bCaption) {
        CString title;
        GetWindowText(title);
        CFont* old = dc->SelectObject(&m_fontTitle);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(m_crTitle);
        CSize ext = dc->GetTextExtent(title, title.GetLength());
        RECT wr;
        GetWindowRect(&wr);
        // Centred over the window's full width and one pixel above the middle of the caption. With
        // a caption of 20 and a text 12 high, y is 3.
        dc->TextOut(((wr.right - wr.left) - ext.cx) / 2, (m_nCaptionHeight - ext.cy) / 2 - 1, title, title.GetLength());
        // The title font must not stay selected in the DC, or it could not be deleted properly
        // later.
        dc->SelectObject(old);
    }
    // Drawn last, so whatever a derived dialog paints here lies on top of the frame and title.
    OnPaintFore(dc);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CSkinDialog::OnEraseBkgnd(CDC* pDC)
{
    // OnPaint covers the window with the background picture, so erasing it first would only cause
    // flicker.
    if (IsSkinned())
        return TRUE;
    return static_cast<BOOL>(DefWindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(pDC ? pDC->m_hDC : nullptr), 0));
}

void CSkinDialog::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*)
{
    // Skinned: the client area is the whole window.
    if (!IsSkinned())
        Default();
}

void CSkinDialog::OnNcPaint()
{
    if (!IsSkinned())
        Default();
}

LRESULT CSkinDialog::OnNcHitTest(CPoint point)
{
    if (!IsSkinned())
        return Default();
    // A maximised window has no sizing edges. The zones are in screen coordinates, as point is,
    // while the buttons further down need client ones.
    if (m_bResize && !IsZoomed()) {
        struct Zone {
            const RECT* rc;
            int n;
            int code;
        };
        const Zone zones[]
            = { { m_rcTopLeft, 2, HTTOPLEFT }, { m_rcBottomLeft, 2, HTBOTTOMLEFT }, { m_rcTopRight, 2, HTTOPRIGHT },
                  { m_rcBottomRight, 2, HTBOTTOMRIGHT }, { &m_rcLeft, 1, HTLEFT }, { &m_rcRight, 1, HTRIGHT },
                  { &m_rcTop, 1, HTTOP }, { &m_rcBottom, 1, HTBOTTOM }, { &m_rcIcon, 1, HTSYSMENU } };
        // The order matters: the edge strips run the full length of the window and overlap the
        // corners, so the corners are tried first.
        for (const Zone& z : zones)
            for (int i = 0; i < z.n; ++i)
                if (In(z.rc[i], point))
                    return z.code;
    }
    POINT pt = point;
    ScreenToClient(&pt);
    // Asked before the caption, whose rectangle also covers the buttons; the other way round they
    // could only drag the window.
    int hit = m_SysButtons.HitTest(pt.x, pt.y);
    if (hit != -2)
        return hit;
    if (In(m_rcCaption, point))
        return HTCAPTION;
    return Default();
}

void CSkinDialog::OnWindowPosChanged(WINDOWPOS* lpwndpos)
{
    if (IsSkinned()) {
        RECT wr;
        GetWindowRect(&wr);
        // The zones are first laid out from the window's corner. ClientToScreen below can shift
        // them because a skinned window's client area starts at that same corner.
        const int W = wr.right - wr.left, H = wr.bottom - wr.top, B = m_nBorderWidth;
        m_rcTopLeft[0] = Rc(0, 0, B, 20);
        m_rcTopLeft[1] = Rc(0, 0, 20, B);
        m_rcBottomLeft[0] = Rc(0, H - 20, B, H);
        m_rcBottomLeft[1] = Rc(0, H - B, 20, H);
        m_rcTopRight[0] = Rc(W - B, 0, W, 20);
        m_rcTopRight[1] = Rc(W - 20, 0, W, B);
        // Each corner is an L of two strips. At 400 by 300 with a border of 4 this one is (396,
        // 280) to (400, 300) and (380, 296) to (400, 300).
        m_rcBottomRight[0] = Rc(W - B, H - 20, W, H);
        m_rcBottomRight[1] = Rc(W - 20, H - B, W, H);
        m_rcLeft = Rc(0, 0, B, H);
        m_rcRight = Rc(W - B, 0, W, H);
        m_rcTop = Rc(0, 0, W, 4);
        m_rcBottom = Rc(0, H - B, W, H);
        m_rcIcon = Rc(B, B, B + 16, B + 16);
        m_rcCaption = Rc(0, 0, W, m_nCaptionHeight);
        RECT* all[] = { &m_rcTopLeft[0], &m_rcTopLeft[1], &m_rcBottomLeft[0], &m_rcBottomLeft[1], &m_rcTopRight[0],
            &m_rcTopRight[1], &m_rcBottomRight[0], &m_rcBottomRight[1], &m_rcLeft, &m_rcRight, &m_rcTop, &m_rcBottom,
            &m_rcIcon, &m_rcCaption };
        for (RECT* r : all)
            ClientToScreen(r);
    }
    (void)lpwndpos;
    // The default handling is what sends WM_SIZE, and with it OnSize, so the zones are already up
    // to date by then.
    Default();
}

void CSkinDialog::OnNcLButtonDown(UINT nHitTest, CPoint point)
{
    // Non-client messages carry screen coordinates, but the button rectangles are in client ones.
    POINT pt = point;
    ScreenToClient(&pt);
    // A press on a button ends here; passed on, the system would start its own tracking for codes
    // such as HTCLOSE.
    if (IsSkinned() && m_SysButtons.OnLButtonDown(static_cast<int>(nHitTest), pt.x, pt.y))
        return;
    if (nHitTest == HTCAPTION && IsZoomed()) {
        // A maximised window is only activated by its caption.
        SetActiveWindow();
        return;
    }
    Default();
}

void CSkinDialog::OnNcLButtonUp(UINT nHitTest, CPoint point)
{
    POINT pt = point;
    ScreenToClient(&pt);
    if (IsSkinned() && m_SysButtons.OnLButtonUp(static_cast<int>(nHitTest), pt.x, pt.y))
        return;
    Default();
}

void CSkinDialog::OnNcMouseMove(UINT nHitTest, CPoint point)
{
    POINT pt = point;
    ScreenToClient(&pt);
    // When the pointer is over no button the call still resets their states, and the message goes
    // on to the default handling.
    if (IsSkinned() && m_SysButtons.OnMouseMove(static_cast<int>(nHitTest), pt.x, pt.y))
        return;
    Default();
}

void CSkinDialog::OnNcLButtonDblClk(UINT nHitTest, CPoint)
{
    // Swallowed unless it maximises or restores a skinned dialog that allows it.
    if (IsSkinned() && m_bUseTitleMax && nHitTest == HTCAPTION)
        ToggleMaximized();
}

void CSkinDialog::ToggleMaximized() { ShowWindow(IsZoomed() ? SW_RESTORE : SW_MAXIMIZE); }

void CSkinDialog::PlaceButtons()
{
    RECT rc, bounds;
    GetClientRect(&rc);
    m_SysButtons.GetBounds(&bounds);
    // With a client width of 400, a row 38 wide and a right margin of 6, the row starts at 356.
    m_SysButtons.MoveTo(rc.right - (bounds.right - bounds.left) - ReadInt("SysBtnRight", 6), ReadInt("SysBtnTop", 3));
}

void CSkinDialog::OnSize(UINT, int, int)
{
    Default();
    if (!IsSkinned())
        return;
    PlaceButtons();
    // The system owns the region once it is set, so it is not deleted here.
    if (HRGN rgn = CreateFrameRgn())
        SetWindowRgn(rgn, TRUE);
    // Keeps the button's picture in step when the window is maximised or restored by other means
    // than the button.
    if (m_bUseTitleMax)
        m_SysButtons.UseAltImage(IsZoomed(), m_nMaxButton);
    Invalidate(TRUE);
}

HBRUSH CSkinDialog::OnCtlColor(CDC* pDC, CWnd*, UINT nCtlColor)
{
    if (!IsSkinned())
        return reinterpret_cast<HBRUSH>(Default());
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_crCtlText);
    // The dialog itself gets an empty brush so that the skin stays visible. Controls share
    // m_hCtlBrush, which stays the dialog's, so receivers must not delete it.
    if (nCtlColor == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    return m_hCtlBrush;
}

void CSkinDialog::OnDestroy()
{
    if (m_hCtlBrush) {
        DeleteObject(m_hCtlBrush);
        // Cleared so that a later OnCreate does not delete the same handle a second time.
        m_hCtlBrush = nullptr;
    }
    m_fontTitle.DeleteObject();
    Default();
}

void CSkinDialog::OnActivate(UINT, CWnd*, BOOL)
{
    if (IsSkinned()) {
        // Copies, because ScreenToClient changes them in place and the members must stay in screen
        // coordinates.
        RECT zones[] = { m_rcLeft, m_rcRight, m_rcBottom, m_rcCaption };
        for (RECT& z : zones) {
            ScreenToClient(&z);
            InvalidateRect(&z, TRUE);
        }
    }
    Default();
}

void CSkinDialog::OnGetMinMaxInfo(MINMAXINFO* lpMMI)
{
    if (!lpMMI)
        return;
    RECT work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    int h = work.bottom - work.top;
    int screenH = GetSystemMetrics(SM_CYSCREEN);
    // Keeps a maximised window at least one pixel short of the screen: with 1080 lines and no
    // taskbar the height is 1079, while a work area of 1040 stays as it is.
    if (h > screenH - 1)
        h = screenH - 1;
    lpMMI->ptMaxSize = POINT { work.right - work.left, h };
    lpMMI->ptMaxPosition = POINT { work.left, work.top };
    // Lifts the system's minimum size, so a skinned dialog may be smaller than a framed window
    // could be.
    lpMMI->ptMinTrackSize = POINT { 0, 0 };
}

BOOL CSkinDialog::OnCopyData(CWnd*, COPYDATASTRUCT* pCopyDataStruct)
{
    // The upper 24 bits mark the message as meant for these dialogs and the low byte is the
    // command: 0 hides, 1 shows again. An unknown command does nothing but is still answered with
    // TRUE.
    if (!pCopyDataStruct || (pCopyDataStruct->dwData & 0xFFFFFF00u) != SKINDLG_COPYDATA_TAG)
        return static_cast<BOOL>(Default());
    switch (pCopyDataStruct->dwData & 0xFF) {
    case 0:
        m_bWasVisible = (GetStyle() & WS_VISIBLE) ? 1 : 0;
        ShowWindow(SW_HIDE);
        break;
    case 1:
        if (m_bWasVisible || m_bInModal)
            ShowWindow(SW_SHOW);
        break;
    }
    return TRUE;
}

void CSkinDialog::OnTitleClose() { PostMessage(WM_CLOSE); }

void CSkinDialog::OnMaxButton()
{
    // Read before the toggle, which changes the answer. OnSize may already have switched the
    // picture; the second call then redraws nothing.
    bool maximising = !IsZoomed();
    ToggleMaximized();
    m_SysButtons.UseAltImage(maximising, m_nMaxButton);
}
