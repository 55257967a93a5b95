/*
 * Keeps the one installed table frame in a plain pointer and forwards requests for animations, the
 * theme, messages, sounds and overlay layers through it, doing nothing while no frame is
 * installed.
 */
#include "table/TableFrame.h"

#include "table/GameView.h"

namespace {
ITableFrame* g_pTableFrame = nullptr;
}

ITableFrame* GetTableFrame() { return g_pTableFrame; }

// The previous frame is returned, which lets a caller put it back after a temporary swap; the
// pointer is borrowed and not deleted here.
ITableFrame* SetTableFrame(ITableFrame* pFrame)
{
    ITableFrame* pOld = g_pTableFrame;
    g_pTableFrame = pFrame;
    return pOld;
}

CAnimationMgr* TableAnimations()
{
    CGameView* pView = g_pTableFrame ? g_pTableFrame->GetGameView() : nullptr;
    return pView ? pView->GetAnimationTable() : nullptr;
}

CThemeManager* TableTheme() { return g_pTableFrame ? g_pTableFrame->GetTheme() : nullptr; }

void PostToTableFrame(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (HWND hWnd = g_pTableFrame ? g_pTableFrame->GetFrameHwnd() : nullptr)
        PostMessage(hWnd, nMsg, wParam, lParam);
}

void PostSoundToTableFrame(int nKind, int nId)
{
    if (g_pTableFrame && !g_pTableFrame->DropsSoundRequests())
        PostToTableFrame(WM_PLAY_SOUND_FX, static_cast<WPARAM>(nKind), static_cast<LPARAM>(nId));
}

void AddTableFrameLayers(DWORD dwLayers, const RECT* prcArea)
{
    if (CGameView* pView = g_pTableFrame ? g_pTableFrame->GetGameView() : nullptr)
        pView->AddFrameLayers(dwLayers, prcArea);
}
