// Device contexts: memory contexts over a selected bitmap, the display context over the desktop
// surface, attributes, origins, saved states, clipping and device capabilities; and CDC.
#pragma once

#include "host/base/cstring.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/draw.h"
#include "host/gdi/palette.h"
#include "host/gdi/pen.h"
#include "host/gdi/region.h"
#include "host/gdi/text.h"

#include <memory>

#define TRANSPARENT 1
#define OPAQUE 2

#define MM_TEXT 1

#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define TECHNOLOGY 2
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define DT_RASDISPLAY 1
#define RC_BITBLT 1
#define RC_BANDING 2
#define RC_SCALING 4
#define RC_BITMAP64 8
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000

HDC CreateCompatibleDC(HDC hdc);
// "DISPLAY" gives a context over the desktop surface; other drivers fail.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
BOOL DeleteDC(HDC hdc);
int GetDeviceCaps(HDC hdc, int index);

COLORREF SetBkColor(HDC hdc, COLORREF colour);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF colour);
COLORREF GetTextColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt);

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetWindowOrgEx(HDC hdc, LPPOINT pt);
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT pt);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
BOOL LPtoDP(HDC hdc, LPPOINT points, int count);
BOOL DPtoLP(HDC hdc, LPPOINT points, int count);

int SaveDC(HDC hdc);
// A negative level counts back from the latest save.
BOOL RestoreDC(HDC hdc, int saved);

#define DCB_RESET 0x0001
#define DCB_ACCUMULATE 0x0002
#define DCB_SET (DCB_RESET | DCB_ACCUMULATE)
#define DCB_ENABLE 0x0004
#define DCB_DISABLE 0x0008

// The rectangle that drawing reached while accumulation is on (DCB_ENABLE), in logical
// coordinates: what a caller shows of a drawing, and no more.
UINT SetBoundsRect(HDC hdc, const RECT* rc, UINT flags);
UINT GetBoundsRect(HDC hdc, LPRECT rc, UINT flags);

// Clipping regions are in device coordinates; rectangles are logical.
int SelectClipRgn(HDC hdc, HRGN rgn);
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC hdc, int dx, int dy);
int GetClipBox(HDC hdc, LPRECT rc);
// 1 and a copy in rgn when a clip region is set, 0 when none, -1 on error.
int GetClipRgn(HDC hdc, HRGN rgn);
BOOL RectVisible(HDC hdc, const RECT* rc);
BOOL PtVisible(HDC hdc, int x, int y);

namespace host::gdi {
class Bitmap;
// The screen's size: the one the display chose when it opened, else TAVK_SCREEN=WxH, else 1024 x 768.
SIZE ScreenSize();
// TAVK_SCREEN's size when screen names a valid one; else 1024 x 768 when the usable area of the
// host's display holds a window that size (or is not known), 800 x 600 when it does not.
SIZE ChooseScreenSize(const char* screen, const SIZE* usable);
// A TAVK_SCREEN value: "WxH" in whole pixels, no smaller than the table's smaller layout, 800 x
// 600, and at most 8192 either way. False, with the reason, for anything else.
bool ParseScreenSize(const char* screen, SIZE* size, std::string* why);
// The display's choice, made once at start-up before any window exists.
void SetScreenSize(SIZE size);
// A context drawing on a 32-bit surface that its owner keeps (a window's, the desktop's).
HDC CreateSurfaceDC(std::shared_ptr<Bitmap> surface);
// A 32-bit top-down surface of the given size, cleared to black; null when too large.
std::shared_ptr<Bitmap> CreateSurface(int width, int height);
// A surface over pixels its caller keeps (0x00RRGGBB rows, stride bytes apart), as long as the
// surface lives; null for a size or stride that does not fit.
std::shared_ptr<Bitmap> SurfaceOver(void* pixels, int width, int height, int stride);
// The surface that "DISPLAY" contexts draw on; the display installs its desktop here. Until then
// a surface of ScreenSize() is made on first use.
void SetDesktopSurface(std::shared_ptr<Bitmap> surface);
// What a copy reads from a DC over a kept surface instead of the surface itself, when the
// surface's owner shows more than it holds (a window's DC: the window with its children, as on
// the screen). Null from the provider: the surface.
typedef std::shared_ptr<Bitmap> (*SourceViewProvider)(HDC hdc);
void SetSourceViewProvider(SourceViewProvider pfn);
// The bitmap behind the handle when its pixels lie as a surface's do (32 bits, 0x00RRGGBB, top
// row first), so that a window can show it as it stands; else null.
std::shared_ptr<Bitmap> SurfaceOfBitmap(HBITMAP hbm);
// Pixels written from a source, by the transfers and by the screen's composition, since the
// start: what the benchmarks count a frame's full-frame copies by.
uint64_t PixelsCopied();
void CountPixelsCopied(uint64_t n);
// Frames that painters composed (the table's stage counts each of its own), since the start.
uint64_t FramesComposed();
void CountFrameComposed();
// The bounds a DC's drawing reached since the last call, in device coordinates, cleared; false
// when nothing was drawn (or the DC does not note its bounds).
bool TakeDrawnBounds(HDC hdc, RECT* device);
// Pixels of the surface (0x00RRGGBB rows, top first) for a window that owns it.
uint32_t* SurfacePixels(const std::shared_ptr<Bitmap>& surface, int* width, int* height, int* stride);
} // namespace host::gdi

class CDC {
public:
    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;

    CDC() = default;
    virtual ~CDC()
    {
        if (m_hDC)
            ::DeleteDC(Detach());
    }
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const;
    static CDC* FromHandle(HDC hdc);
    static void DeleteTempMap();
    BOOL Attach(HDC hdc);
    HDC Detach();

    BOOL CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }
    BOOL CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init)
    {
        return Attach(::CreateDC(driver, device, output, init));
    }
    BOOL DeleteDC()
    {
        if (!m_hDC)
            return FALSE;
        return ::DeleteDC(Detach());
    }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }

    CGdiObject* SelectStockObject(int index)
    {
        return CGdiObject::FromHandle(::SelectObject(m_hDC, GetStockObject(index)));
    }
    CGdiObject* SelectObject(CGdiObject* object);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CBitmap* SelectObject(CBitmap* bitmap);
    int SelectObject(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr); }
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    CFont* SelectObject(CFont* font);
    CPalette* SelectPalette(CPalette* palette, BOOL background);
    CFont* GetCurrentFont() const;
    UINT RealizePalette() { return ::RealizePalette(m_hDC); }
    CBitmap* GetCurrentBitmap() const;

    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
    int GetROP2() const { return ::GetROP2(m_hDC); }
    int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
    int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
    int GetStretchBltMode() const { return ::GetStretchBltMode(m_hDC); }
    CPoint SetBrushOrg(int x, int y)
    {
        POINT old {};
        ::SetBrushOrgEx(m_hDC, x, y, &old);
        return CPoint(old.x, old.y);
    }

    CPoint SetWindowOrg(int x, int y)
    {
        POINT old {};
        ::SetWindowOrgEx(m_hDC, x, y, &old);
        return CPoint(old.x, old.y);
    }
    CPoint SetWindowOrg(POINT pt) { return SetWindowOrg(pt.x, pt.y); }
    CPoint GetWindowOrg() const
    {
        POINT pt {};
        ::GetWindowOrgEx(m_hDC, &pt);
        return CPoint(pt.x, pt.y);
    }
    CPoint SetViewportOrg(int x, int y)
    {
        POINT old {};
        ::SetViewportOrgEx(m_hDC, x, y, &old);
        return CPoint(old.x, old.y);
    }
    CPoint SetViewportOrg(POINT pt) { return SetViewportOrg(pt.x, pt.y); }
    CPoint GetViewportOrg() const
    {
        POINT pt {};
        ::GetViewportOrgEx(m_hDC, &pt);
        return CPoint(pt.x, pt.y);
    }
    CPoint OffsetViewportOrg(int dx, int dy)
    {
        POINT old {};
        ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
        return CPoint(old.x, old.y);
    }
    CPoint OffsetWindowOrg(int dx, int dy)
    {
        POINT old {};
        ::OffsetWindowOrgEx(m_hDC, dx, dy, &old);
        return CPoint(old.x, old.y);
    }
    void LPtoDP(LPPOINT pts, int count = 1) const { ::LPtoDP(m_hDC, pts, count); }
    void LPtoDP(LPRECT rc) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(rc), 2); }
    void DPtoLP(LPPOINT pts, int count = 1) const { ::DPtoLP(m_hDC, pts, count); }
    void DPtoLP(LPRECT rc) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(rc), 2); }

    int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr); }
    int SelectClipRgn(CRgn* rgn, int mode)
    {
        return ::ExtSelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr, mode);
    }
    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int IntersectClipRect(LPCRECT rc) { return ::IntersectClipRect(m_hDC, rc->left, rc->top, rc->right, rc->bottom); }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    int ExcludeClipRect(LPCRECT rc) { return ::ExcludeClipRect(m_hDC, rc->left, rc->top, rc->right, rc->bottom); }
    int OffsetClipRgn(int dx, int dy) { return ::OffsetClipRgn(m_hDC, dx, dy); }
    int GetClipBox(LPRECT rc) const { return ::GetClipBox(m_hDC, rc); }
    BOOL RectVisible(LPCRECT rc) const { return ::RectVisible(m_hDC, rc); }
    BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
    BOOL PtVisible(POINT pt) const { return ::PtVisible(m_hDC, pt.x, pt.y); }

    BOOL BitBlt(int x, int y, int cx, int cy, CDC* src, int sx, int sy, DWORD rop)
    {
        return ::BitBlt(m_hDC, x, y, cx, cy, src ? src->m_hDC : nullptr, sx, sy, rop);
    }
    BOOL StretchBlt(int x, int y, int cx, int cy, CDC* src, int sx, int sy, int scx, int scy, DWORD rop)
    {
        return ::StretchBlt(m_hDC, x, y, cx, cy, src ? src->m_hDC : nullptr, sx, sy, scx, scy, rop);
    }
    BOOL TransparentBlt(int x, int y, int cx, int cy, CDC* src, int sx, int sy, int scx, int scy, UINT key)
    {
        return ::TransparentBlt(m_hDC, x, y, cx, cy, src ? src->m_hDC : nullptr, sx, sy, scx, scy, key);
    }
    BOOL AlphaBlend(int x, int y, int cx, int cy, CDC* src, int sx, int sy, int scx, int scy, BLENDFUNCTION bf)
    {
        return ::AlphaBlend(m_hDC, x, y, cx, cy, src ? src->m_hDC : nullptr, sx, sy, scx, scy, bf);
    }
    BOOL PatBlt(int x, int y, int cx, int cy, DWORD rop) { return ::PatBlt(m_hDC, x, y, cx, cy, rop); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT pt) const { return ::GetPixel(m_hDC, pt.x, pt.y); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF SetPixel(POINT pt, COLORREF c) { return ::SetPixel(m_hDC, pt.x, pt.y, c); }
    BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }

    void FillRect(LPCRECT rc, CBrush* brush)
    {
        ::FillRect(m_hDC, rc, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
    }
    void FrameRect(LPCRECT rc, CBrush* brush)
    {
        ::FrameRect(m_hDC, rc, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
    }
    void InvertRect(LPCRECT rc) { ::InvertRect(m_hDC, rc); }
    void DrawFocusRect(LPCRECT rc) { ::DrawFocusRect(m_hDC, rc); }
    void FillSolidRect(LPCRECT rc, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    void Draw3dRect(LPCRECT rc, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    BOOL DrawEdge(LPRECT rc, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rc, edge, flags); }
    BOOL FillRgn(CRgn* rgn, CBrush* brush)
    {
        return ::FillRgn(m_hDC, static_cast<HRGN>(rgn->m_hObject), static_cast<HBRUSH>(brush->m_hObject));
    }
    BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h)
    {
        return ::FrameRgn(m_hDC, static_cast<HRGN>(rgn->m_hObject), static_cast<HBRUSH>(brush->m_hObject), w, h);
    }
    BOOL InvertRgn(CRgn* rgn) { return ::InvertRgn(m_hDC, static_cast<HRGN>(rgn->m_hObject)); }
    BOOL PaintRgn(CRgn* rgn) { return ::PaintRgn(m_hDC, static_cast<HRGN>(rgn->m_hObject)); }

    CPoint MoveTo(int x, int y)
    {
        POINT old {};
        ::MoveToEx(m_hDC, x, y, &old);
        return CPoint(old.x, old.y);
    }
    CPoint MoveTo(POINT pt) { return MoveTo(pt.x, pt.y); }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT pt) { return ::LineTo(m_hDC, pt.x, pt.y); }
    CPoint GetCurrentPosition() const
    {
        POINT pt {};
        ::GetCurrentPositionEx(m_hDC, &pt);
        return CPoint(pt.x, pt.y);
    }
    BOOL Polyline(const POINT* pts, int count) { return ::Polyline(m_hDC, pts, count); }
    BOOL Polygon(const POINT* pts, int count) { return ::Polygon(m_hDC, pts, count); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(LPCRECT rc) { return ::Rectangle(m_hDC, rc->left, rc->top, rc->right, rc->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
    BOOL RoundRect(LPCRECT rc, POINT pt)
    {
        return ::RoundRect(m_hDC, rc->left, rc->top, rc->right, rc->bottom, pt.x, pt.y);
    }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(LPCRECT rc) { return ::Ellipse(m_hDC, rc->left, rc->top, rc->right, rc->bottom); }

    BOOL TextOut(int x, int y, LPCSTR str, int count) { return ::TextOut(m_hDC, x, y, str, count); }
    BOOL TextOut(int x, int y, const CString& str) { return ::TextOut(m_hDC, x, y, str, str.GetLength()); }
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rc, const CString& str, LPINT dx)
    {
        return ::ExtTextOut(m_hDC, x, y, options, rc, str, static_cast<UINT>(str.GetLength()), dx);
    }
    int DrawText(const CString& str, LPRECT rc, UINT format)
    {
        return ::DrawText(m_hDC, str, str.GetLength(), rc, format);
    }
    CSize GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
    CSize GetOutputTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rc, LPCSTR str, UINT count, LPINT dx)
    {
        return ::ExtTextOut(m_hDC, x, y, options, rc, str, count, dx);
    }
    int DrawText(LPCSTR str, int count, LPRECT rc, UINT format) { return ::DrawText(m_hDC, str, count, rc, format); }
    CSize GetTextExtent(LPCSTR str, int count) const
    {
        SIZE s {};
        ::GetTextExtentPoint32(m_hDC, str, count, &s);
        return CSize(s);
    }
    CSize GetOutputTextExtent(LPCSTR str, int count) const { return GetTextExtent(str, count); }
    BOOL GetTextMetrics(LPTEXTMETRIC tm) const { return ::GetTextMetrics(m_hDC, tm); }
    BOOL GetOutputTextMetrics(LPTEXTMETRIC tm) const { return ::GetTextMetrics(m_hDC, tm); }
    int GetTextFace(int count, LPSTR face) const { return ::GetTextFace(m_hDC, count, face); }
    UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
    UINT GetTextAlign() const { return ::GetTextAlign(m_hDC); }
    int SetTextCharacterExtra(int extra) { return ::SetTextCharacterExtra(m_hDC, extra); }
    int GetTextCharacterExtra() const { return ::GetTextCharacterExtra(m_hDC); }
    BOOL GetCharWidth(UINT first, UINT last, LPINT widths) const
    {
        return ::GetCharWidth32(m_hDC, first, last, widths);
    }
};
