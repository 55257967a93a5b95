// The item service and its windows (GAMEWND_ITEM_FINDINFO, GAMEWND_ITEM_YESNO, GAMEWND_ITEM_MOPAI)
// until CItem and its windows are built, on the table's plain windows; the file goes when they are
// (windows/GameWindowSet.h).
#include "windows/GameWindowSet.h"

// Forwards each item call to the object Plain() returns, keeping no state here and testing neither
// that object nor the arguments. The three windows share Create and EnableItemOk, told apart by
// the GAMEWND_ITEM_ id, while showing a request goes through a separate call for each.
IItemService* CGameWindowSet::CreateItemService(CMainFrame* pFrame) { return Plain()->CreateItemService(pFrame); }

CWnd* CGameWindowSet::CreateFindInfo(CMainFrame* pFrame) { return Plain()->Create(GAMEWND_ITEM_FINDINFO, pFrame); }

void CGameWindowSet::ShowFindInfo(CWnd* pFindInfo, const MsgHeader* pRecord, int nSeconds)
{
    Plain()->ShowFindInfo(pFindInfo, pRecord, nSeconds);
}

void CGameWindowSet::EnableFindInfoOk(CWnd* pFindInfo, BOOL bEnable)
{
    // The id and the window pointer travel separately and nothing here compares them, so both must
    // name the same window.
    Plain()->EnableItemOk(GAMEWND_ITEM_FINDINFO, pFindInfo, bEnable);
}

CWnd* CGameWindowSet::CreateYesno(CMainFrame* pFrame) { return Plain()->Create(GAMEWND_ITEM_YESNO, pFrame); }

void CGameWindowSet::ShowYesnoRequest(CWnd* pYesno, int nSeconds, int nValue)
{
    Plain()->ShowYesnoRequest(pYesno, nSeconds, nValue);
}

// Shares Dismiss with the mopai window; only the id differs.
void CGameWindowSet::DismissYesno(CWnd* pYesno) { Plain()->Dismiss(GAMEWND_ITEM_YESNO, pYesno); }

void CGameWindowSet::EnableYesnoOk(CWnd* pYesno, BOOL bEnable)
{
    Plain()->EnableItemOk(GAMEWND_ITEM_YESNO, pYesno, bEnable);
}

CWnd* CGameWindowSet::CreateMopai(CMainFrame* pFrame) { return Plain()->Create(GAMEWND_ITEM_MOPAI, pFrame); }

void CGameWindowSet::ShowMopaiRequest(CWnd* pMopai, int nSeconds, const int* anValue, int nMode)
{
    // anValue goes on as a bare pointer with no count, so the caller and the plain windows must
    // agree on its length.
    Plain()->ShowMopaiRequest(pMopai, nSeconds, anValue, nMode);
}

void CGameWindowSet::SetMopaiResult(CWnd* pMopai, int nResult) { Plain()->SetMopaiResult(pMopai, nResult); }

void CGameWindowSet::DismissMopai(CWnd* pMopai) { Plain()->Dismiss(GAMEWND_ITEM_MOPAI, pMopai); }

void CGameWindowSet::EnableMopaiOk(CWnd* pMopai, BOOL bEnable)
{
    Plain()->EnableItemOk(GAMEWND_ITEM_MOPAI, pMopai, bEnable);
}
