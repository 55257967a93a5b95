/*
 * Draws the table canvas layer by layer: the background with picture, table, mini-help and
 * caption, then the overlay with players and choices, and the sprites through their entries'
 * listeners. Init stores the owner and starts the render thread on the animation table; the
 * destructor stops it. Both layer draws ask the owner for the model anew, so a view without a game
 * shows just the background picture. The active flag crosses threads through interlocked calls:
 * SetActive changes it and invalidates, and EndFrame reads it to decide whether the title goes on
 * before Flip.
 */
#include "table/GameView.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/dc.h"
#include "host/gdi/text.h"
#include "host/sys/interlocked.h"
#include "platform/LaunchParams.h"
#include "platform/ResourceCheck.h"
#include "platform/SafeFormat.h"

#include <algorithm>

namespace {

constexpr LPCSTR kMainWnd = "MainWnd";

// A null or unreadable bitmap gives 0 by 0, so a caller can use the size without a test of its
// own.
SIZE BitmapSize(HBITMAP hbm)
{
    BITMAP bm {};
    if (!hbm || !GetObject(hbm, sizeof bm, &bm))
        return SIZE { 0, 0 };
    return SIZE { bm.bmWidth, bm.bmHeight };
}

// One line of the panel, vertically centred in its box.
void DrawLine(HDC hdc, const CString& text, const RECT& rc)
{
    RECT box = rc;
    DrawText(hdc, text, text.GetLength(), &box, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

} // namespace

CGameView::CGameView() = default;

CGameView::~CGameView()
{
    // Before the table goes: the thread ticks it.
    StopRenderThread();
}

BOOL CGameView::Init(StageInit* pInit)
{
    if (!CLayeredStage::Init(pInit))
        return FALSE;
    // Stored before the render thread starts, because the draw calls made on that thread read it.
    m_pOwner = static_cast<IGameViewOwner*>(pInit->pOwner);
    StartRenderThread(&m_animMgr, kFrameInterval);
    return TRUE;
}

void CGameView::GetViewRect(RECT* pRect)
{
    if (!pRect)
        return;
    // Without a theme there is no chat panel position to end at, so the base class decides.
    if (!m_pTheme) {
        CLayeredStage::GetViewRect(pRect);
        return;
    }
    *pRect = RECT { 0, 0, m_pTheme->Rect(kMainWnd, "rcChatDlg").left, 768 };
}

void CGameView::EndFrame()
{
    if (!IsActive() && m_pTheme) {
        HBITMAP hbm = m_pTheme->GetBitmap("notactivatetitle.bmp");
        const SIZE size = BitmapSize(hbm);
        HDC hdc;
        {
            // The lock covers only the choice of the back buffer's DC; the drawing itself runs
            // outside it.
            CAutoCriticalSection lock(&m_csBuffer);
            hdc = m_hdcBuf[m_nBack];
        }
        // Pixels in the key colour are left out, so the frame shows through there. This has to
        // come before Flip, or the title would miss the frame being shown.
        DrawTransparent(hdc, 0, 0, size.cx, size.cy, hbm, 0, 0, kKeyColour);
    }
    Flip();
}

void CGameView::DrawBackground(HDC hdc, const RECT* rcView, const RECT*)
{
    if (!m_pTheme || !rcView)
        return;
    m_pTheme->DrawBitmap(hdc, 0, 0, rcView->right - rcView->left, rcView->bottom - rcView->top,
        m_pTheme->GetBitmap("mainback.bmp"), 0, 0, SRCCOPY);
    IGameViewModel* pModel = m_pOwner ? m_pOwner->GetGameModel() : nullptr;
    if (!pModel)
        return;
    pModel->DrawTable(hdc);
    // This first call returns the font the DC came with. The second SelectObject below returns
    // only the theme's font, so its result is dropped and the original is put back at the end.
    HGDIOBJ hOldFont = SelectObject(hdc, m_pTheme->GetFont(IGameViewTheme::FONT_SECOND));
    SetBkMode(hdc, TRANSPARENT);
    DrawMiniHelp(hdc, pModel);
    SelectObject(hdc, m_pTheme->GetFont(IGameViewTheme::FONT_FIRST));
    DrawCaption(hdc);
    if (hOldFont)
        SelectObject(hdc, hOldFont);
}

void CGameView::DrawMiniHelp(HDC hdc, IGameViewModel* pModel)
{
    MiniHelpInfo info;
    pModel->GetMiniHelp(&info);
    if (!info.bShow)
        return;
    const RECT rcPanel = m_pTheme->Rect(kMainWnd, "rcMiniHelp");
    m_pTheme->DrawBitmap(hdc, rcPanel.left, rcPanel.top, rcPanel.right - rcPanel.left, rcPanel.bottom - rcPanel.top,
        m_pTheme->GetBitmap("minihelp.bmp"), 0, 0, SRCCOPY);
    SetTextColor(hdc, kMiniHelpColour);
    const POINT pt = m_pTheme->Point(kMainWnd, "ptFirstText");
    const int w = m_pTheme->Number(kMainWnd, "nLineWidth");
    const int h = m_pTheme->Number(kMainWnd, "nLineHeight");

    // A description wider than the line wraps, centred on a box 8 pixels taller each way.
    const CString& desc = info.strDescription;
    SIZE ext {};
    GetTextExtentPoint32(hdc, desc, desc.GetLength(), &ext);
    if (ext.cx > w) {
        const RECT box { pt.x, pt.y - 8, pt.x + w, pt.y + h + 8 };
        RECT measured = box;
        // DT_CALCRECT draws nothing and changes the rectangle it is given, hence the copy. With a
        // line height of 16 the box is 32 high: a text of 24 starts 4 pixels down, while one of 40
        // would give -4 and is held at the top of the box.
        const int textHeight
            = DrawText(hdc, desc, desc.GetLength(), &measured, DT_LEFT | DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
        RECT at = box;
        at.top += std::max(0, ((box.bottom - box.top) - textHeight) / 2);
        DrawText(hdc, desc, desc.GetLength(), &at, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    } else {
        DrawLine(hdc, desc, RECT { pt.x, pt.y, pt.x + w, pt.y + h });
    }

    // The two option bits choose from different pairs: with no bits set the third line is the
    // standard text and the fifth the "off" text; with 0x110 the third is the "on" text and the
    // fifth the standard one.
    const CString lines[] = {
        FormatStringId(IDS_MINIHELP_SCORE, "dd", info.anScore[0], info.anScore[1]),
        LoadResourceText((info.dwOptions & MINIHELP_OPTION_LINE3) ? IDS_MINIHELP_OPTION_ON : IDS_MINIHELP_STANDARD),
        FormatStringId(IDS_MINIHELP_MINFAN, "d", info.nMinFan),
        LoadResourceText((info.dwOptions & MINIHELP_OPTION_LINE5) ? IDS_MINIHELP_STANDARD : IDS_MINIHELP_OPTION_OFF),
    };
    int y = pt.y;
    for (const CString& line : lines) {
        // Stepping before drawing leaves the first row to the description: from y 100 with height
        // 16 these lines start at 116, 132, 148 and 164.
        y += h;
        DrawLine(hdc, line, RECT { pt.x, y, pt.x + w, y + h });
    }
}

void CGameView::DrawCaption(HDC hdc)
{
    // Seat numbers 0 to 3 get the player's caption, 4 and above the onlooker's.
    const bool bOnlooker = g_launchParams.nSeat >= 4;
    // The names come from the hall: arguments, never formats.
    const CString caption = FormatStringId(bOnlooker ? IDS_CAPTION_ONLOOKER : IDS_CAPTION_PLAYER, "sss",
        g_versionInfo.szProgramVersion, g_launchParams.szNickName, g_launchParams.szUserName);
    RECT rc = m_pTheme->Rect(kMainWnd, "rcCaption");
    SetTextColor(hdc, kCaptionColour);
    DrawText(hdc, caption, caption.GetLength(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void CGameView::DrawOverlay(HDC hdc, const RECT*, const RECT*)
{
    IGameViewModel* pModel = m_pOwner ? m_pOwner->GetGameModel() : nullptr;
    if (!pModel)
        return;
    // An exception in one call skips the calls after it but does not leave this method. The owner
    // needs no test here, since the model could only have come from it.
    try {
        pModel->DrawPlayers(hdc);
        m_pOwner->DrawMeldChoices(hdc);
        m_pOwner->DrawReadyHints(hdc);
    } catch (...) {
        // The overlay is left as far as it got.
    }
}

void CGameView::DrawSprite(HDC hdc, const RECT*, AnimEntry* pEntry)
{
    if (pEntry && pEntry->pListener)
        pEntry->pListener->Draw(hdc, pEntry);
}

void CGameView::SetActive(BOOL bActive)
{
    // The exchange hands back the previous value in the same step, so a repeated call with the
    // same state invalidates nothing.
    const LONG was = InterlockedExchange(&m_bActive, bActive ? 1 : 0);
    // The title goes on or off with the next frame, not with the next change of the table, and
    // over the whole caption: beyond the view's rectangle a paint meanwhile may have shown it.
    if ((was != 0) != (bActive != FALSE))
        InvalidateWhole(LAYER_SPRITE);
}

BOOL CGameView::IsActive() const
{
    // Exchanging 0 for 0 never alters the flag; it is an atomic read. The cast is needed because
    // the call takes a pointer to non-const.
    return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_bActive), 0, 0) != 0;
}
