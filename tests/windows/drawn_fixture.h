// What a game window drew, part by part: a part of its image against its background picture (or
// what lies under the part) with only that part drawn over it, in the window's colours and faces.
#pragma once

#include "host/user/paint.h"
#include "table/AnimationMgr.h"
#include "table/ThemeManager.h"

#include <functional>

namespace drawn_test {

inline SIZE PictureSize(HBITMAP hbm)
{
    BITMAP bm {};
    GetObject(hbm, sizeof bm, &bm);
    return { bm.bmWidth, bm.bmHeight };
}

// A line of text as the game windows draw theirs: one line, vertically centred, transparent.
inline void Text(HDC dc, const CString& text, RECT rc, UINT nAlign, COLORREF cr)
{
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, cr);
    DrawText(dc, text, text.GetLength(), &rc, nAlign | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// A text's size in a face.
inline SIZE Extent(HGDIOBJ hFont, const CString& text)
{
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, hFont);
    SIZE extent {};
    GetTextExtentPoint32(screen, text, text.GetLength(), &extent);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return extent;
}

// The place a text takes from a point, and the text drawn there as the windows draw theirs
// (transparent, from its top-left corner).
inline RECT TextPlace(HGDIOBJ hFont, POINT at, const CString& text)
{
    const SIZE s = Extent(hFont, text);
    return { at.x, at.y, at.x + s.cx, at.y + s.cy };
}
inline void TextAt(HDC dc, HGDIOBJ hFont, POINT at, const CString& text, COLORREF cr)
{
    SelectObject(dc, hFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, cr);
    TextOut(dc, at.x, at.y, text, text.GetLength());
}

// The pixels of a window's image in rc that differ from what draw paints on a blank of rc's size
// (in window coordinates).
inline int Differs(HDC hdcImage, const RECT& rc, const std::function<void(HDC)>& draw)
{
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    HGDIOBJ oldFont = GetCurrentObject(dc, OBJ_FONT);
    SetViewportOrgEx(dc, -rc.left, -rc.top, nullptr);
    draw(dc);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            differ += GetPixel(dc, x, y) != GetPixel(hdcImage, rc.left + x, rc.top + y);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBmp);
    DeleteObject(bmp);
    DeleteDC(dc);
    return differ;
}

// The same over the window's background picture, which lies at the window's origin.
inline int Differs(CThemeManager& theme, CAnimationMgr* pAnimations, HDC hdcImage, const char* pszPicture,
    const RECT& rc, const std::function<void(HDC)>& draw)
{
    return Differs(hdcImage, rc, [&](HDC dc) {
        {
            CAnimLock lock(pAnimations);
            theme.DrawBitmap(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, theme.GetBitmap(pszPicture),
                rc.left, rc.top, SRCCOPY);
        }
        draw(dc);
    });
}

} // namespace drawn_test
