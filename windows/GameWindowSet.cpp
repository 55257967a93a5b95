/*
 * Sends a call that names a window kind to the code for that kind. Theme changes and placements of
 * other kinds fall back to the table's default answers, item calls for them do nothing, and Create
 * gives null. What Create returns must go back through Destroy, which destroys the window and
 * deletes the object, at once or after a running dialog or menu has ended. InstallGameWindows
 * hooks the set, the exit dialog and the tile picker into the table.
 */
#include "windows/GameWindowSet.h"

#include "skin/SkinDialog.h"
#include "table/MahJongApp.h"
#include "table/ModalRun.h"
#include "windows/DlgExit.h"
#include "windows/Item.h"
#include "windows/TilePickerDlg.h"

#include <vector>

CWnd* CGameWindowSet::Create(int nKind, CMainFrame* pFrame)
{
    // A missing frame and an unknown kind both give null, as a window that could not be made does,
    // so callers need one test only.
    if (!pFrame)
        return nullptr;
    switch (nKind) {
    case GAMEWND_PHRASE:
        return CreatePhrase(pFrame);
    case GAMEWND_HELP:
        return CreateHelp(pFrame);
    case GAMEWND_CALLSETUP:
        return CreateCallSetup(pFrame);
    case GAMEWND_MULTIPLE:
        return CreateMultiple(pFrame);
    case GAMEWND_AWARD:
        return CreateAward(pFrame);
    case GAMEWND_WINFAIL:
        return CreateWinFail(pFrame);
    case GAMEWND_EXCHANGE:
        return CreateExchange(pFrame);
    case GAMEWND_RESULT:
        return CreateResult(pFrame);
    case GAMEWND_SCORE:
        return CreateScore(pFrame);
    case GAMEWND_FANHELPER:
        return CreateFanHelper(pFrame);
    case GAMEWND_ITEM_FINDINFO:
        return CreateFindInfo(pFrame);
    case GAMEWND_ITEM_YESNO:
        return CreateYesno(pFrame);
    case GAMEWND_ITEM_MOPAI:
        return CreateMopai(pFrame);
    default:
        return nullptr;
    }
}

BOOL CGameWindowSet::CheckDialogSkin(CString* pFailed)
{
    // The skinned dialogs of the game windows with the push buttons they take from the skin.
    struct Dialog {
        LPCSTR name;
        std::vector<LPCSTR> buttons;
    };
    const Dialog dialogs[] = { { "CallSetup", {} }, { "Charge", { "IDOK" } }, { "Config", { "IDOK", "IDCANCEL" } },
        { "exit", { "IDCTRUSTEXIT", "IDCANCEL" } } };
    // The leading :: is needed: the plain name would find this member, which hides the free
    // function. The first dialog that fails ends the check.
    for (const Dialog& d : dialogs)
        if (!::CheckDialogSkin(d.name, d.buttons.data(), static_cast<int>(d.buttons.size()), pFailed))
            return FALSE;
    return TRUE;
}

// A deferred call runs this method again with the same pointer, so the caller must give up its
// pointer after the first call whether or not the object is gone yet.
void CGameWindowSet::Destroy(int nKind, CWnd* pWnd)
{
    if (!pWnd)
        return;
    // A window whose dialog or menu still runs returns into it: hidden now, gone afterwards.
    if (CModalRun::DeferWithdrawal(pWnd, [this, nKind, pWnd] { Destroy(nKind, pWnd); }))
        return;
    // Destroyed before the delete, while the object is still whole and its class's own handlers
    // can run.
    if (pWnd->m_hWnd)
        pWnd->DestroyWindow();
    delete pWnd;
}

void CGameWindowSet::ApplyTheme(int nKind, CWnd* pWnd)
{
    // A cast across to a second base class: it succeeds just for windows that also derive from
    // IGameWindow, and a null pWnd takes the default path.
    if (auto* wnd = dynamic_cast<IGameWindow*>(pWnd))
        wnd->ApplyTheme();
    else
        Plain()->ApplyTheme(nKind, pWnd);
}

void CGameWindowSet::Dismiss(int nKind, CWnd* pItemWnd)
{
    if (nKind == GAMEWND_ITEM_YESNO)
        DismissYesno(pItemWnd);
    else if (nKind == GAMEWND_ITEM_MOPAI)
        DismissMopai(pItemWnd);
}

void CGameWindowSet::EnableItemOk(int nKind, CWnd* pItemWnd, BOOL bEnable)
{
    switch (nKind) {
    case GAMEWND_ITEM_FINDINFO:
        EnableFindInfoOk(pItemWnd, bEnable);
        break;
    case GAMEWND_ITEM_YESNO:
        EnableYesnoOk(pItemWnd, bEnable);
        break;
    case GAMEWND_ITEM_MOPAI:
        EnableMopaiOk(pItemWnd, bEnable);
        break;
    default:
        break;
    }
}

void CGameWindowSet::ShowAtLayout(int nKind, CWnd* pWnd)
{
    if (nKind == GAMEWND_EXCHANGE)
        ShowExchangeAtLayout(pWnd);
    else if (nKind == GAMEWND_PHRASE)
        ShowPhraseAtLayout(pWnd);
    else
        Plain()->ShowAtLayout(nKind, pWnd);
}

void InstallGameWindows()
{
    // Static because the table is given its address and calls it long after this function has
    // returned.
    static CGameWindowSet s_windows;
    SetGameWindows(&s_windows);
    SetExitDialogRunner(&RunExitDialog);
    CItem::SetTilePicker(&RunTilePicker);
}
