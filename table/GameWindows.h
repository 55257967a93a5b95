// How the table window reaches the game windows, which live in the room above the table: one
// interface that that room installs at start-up, with a default here that makes hidden plain
// windows (and an item service over the item server's class), so the table window stands
// before the game windows are built. The frame shows, hides and moves the windows as windows;
// everything else goes through this interface.
#pragma once

#include "host/com/itemserver.h"
#include "host/user/afxwin.h"
#include "platform/MsgHeader.h"
#include "rules/MahJongRecords.h"

class CMainFrame;
class CZKAdCtrl;
struct UserSettings;

enum GameWindowKind {
    // Made by the frame's creation, in this order.
    GAMEWND_PHRASE, // CThemeSoundWnd
    GAMEWND_HELP, // CHelpWnd
    GAMEWND_CALLSETUP, // CDlgCallSetup, template 121
    GAMEWND_MULTIPLE, // CDlgMultipleScore
    GAMEWND_AWARD, // CDlgAward, a child
    GAMEWND_WINFAIL, // CDlgWinFail
    GAMEWND_EXCHANGE, // CExchangeWnd
    // Made later, by the table's set-up and the hand's end.
    GAMEWND_RESULT, // CResultWnd
    GAMEWND_SCORE, // CScoreWnd
    GAMEWND_FANHELPER, // CFanHelperWnd
    GAMEWND_ITEM_FINDINFO,
    GAMEWND_ITEM_YESNO, // CItemDlgYesno
    GAMEWND_ITEM_MOPAI, // CItemDlgMopai
    GAMEWND_COUNT
};

// The item service (CItem): not a window. Interfaces it hands out carry a reference the caller
// releases.
class IItemService {
public:
    virtual ~IItemService() = default;
    // The item server's main interface, or null while there is none.
    virtual IItemServer* GetItemServer() = 0;
    // Its second interface (the toolbar's drawing), or null.
    virtual IItemServer2* GetItemServer2() = 0;
    // TRUE when the item service set the cursor.
    virtual BOOL ApplyCursor() { return FALSE; }

    // The item server made and connected; FALSE (logged) when there is none.
    virtual BOOL CreateItemServer() { return FALSE; }
    virtual void UpdateAccount() { }
    // Items 11000 to 11008 off.
    virtual void DisableAllItems() { }
    virtual void ActivateItem(int nItem) { (void)nItem; }
    virtual int SetItemState(int nItem, int nState) { return (void)nItem, (void)nState, 0; }
    // 0xB05C: {state, n, ids[n]}; the number of ids set.
    virtual int SetItemStates(const MsgHeader* pRecord) { return (void)pRecord, 0; }
    // The items shown at each screen position.
    virtual void ClearSeatItems() { }
    virtual void AddSeatItem(int nScreenPos, int nItem) { (void)nScreenPos, (void)nItem; }
    virtual int GetSeatItemCount(int nScreenPos) { return (void)nScreenPos, 0; }
    // The i-th item at a screen position, or -1.
    virtual int GetSeatItem(int nScreenPos, int i) { return (void)nScreenPos, (void)i, -1; }
    // An item use's steps and its result.
    virtual void ClearUseResult() { }
    virtual void OnUseReply(const MsgHeader* pRecord) { (void)pRecord; }
    virtual void OnUseResult(const MsgHeader* pRecord) { (void)pRecord; }
    // A target of an item is being picked; the kind of target (1 a seat).
    virtual BOOL IsSelecting() { return FALSE; }
    virtual int GetCurrentKind() { return 0; }
    // A left click on the table while picking or while an item window is open (client point).
    virtual void OnTableClick(POINT pt) { (void)pt; }
    // A right click ends the pick.
    virtual void CancelSelection(POINT pt) { (void)pt; }
};

class IGameWindows {
public:
    // The window of that kind with the frame as owner (a child for the award window), hidden;
    // null when it cannot be made.
    virtual CWnd* Create(int nKind, CMainFrame* pFrame) = 0;
    // Destroys the window and deletes its object.
    virtual void Destroy(int nKind, CWnd* pWnd) = 0;
    // The window takes the current theme again.
    virtual void ApplyTheme(int nKind, CWnd* pWnd) = 0;
    virtual IItemService* CreateItemService(CMainFrame* pFrame) = 0;

    // Entry points of single windows.
    virtual void SetPendingContinue(CWnd* pMultiple) { (void)pMultiple; }
    virtual void SendCurrentChoice(CWnd* pMultiple) { (void)pMultiple; }
    virtual void Dismiss(int nKind, CWnd* pItemWnd) { (void)nKind, (void)pItemWnd; }
    virtual void ShowCallSetupAtLayout(CWnd* pCallSetup, BOOL bShow) { (void)pCallSetup, (void)bShow; }
    virtual void ShowHelp(CWnd* pHelp, int nFan) { (void)pHelp, (void)nFan; }
    // The help window's page address (a server's address, opened only through the link check).
    virtual void SetHelpPage(CWnd* pHelp, LPCSTR pszUrl) { (void)pHelp, (void)pszUrl; }

    // The hand's end and the table's scores. ShowResult answers the value the hand result's
    // acknowledgement carries (0 while no result window can answer).
    virtual int ShowResult(CWnd* pResult, const MsgHeader* pRecord) { return (void)pResult, (void)pRecord, 0; }
    virtual void SetAdInfo(CWnd* pResult, const MsgHeader* pRecord) { (void)pResult, (void)pRecord; }
    // The result window's advertisement control, or null.
    virtual CZKAdCtrl* GetAdControl(CWnd* pResult) { return (void)pResult, nullptr; }
    // A row of the score window: the hand's number, each seat's change, the evaluation or null.
    virtual void AddHandRow(CWnd* pScore, int nHand, const int* anScoreChange, const EvalResult* pEval)
    {
        (void)pScore, (void)nHand, (void)anScoreChange, (void)pEval;
    }
    virtual void ShowScoreAtLayout(CWnd* pScore) { (void)pScore; }
    virtual void ShowWinFailFans(CWnd* pWinFail, const EvalResult* pEval, int nSeconds)
    {
        (void)pWinFail, (void)pEval, (void)nSeconds;
    }

    // Choices and awards.
    virtual void ShowMultipleChoice(CWnd* pMultiple, DWORD dwChoice, int nSeconds)
    {
        (void)pMultiple, (void)dwChoice, (void)nSeconds;
    }
    virtual void ResetAward(CWnd* pAward) { (void)pAward; }
    virtual void ShowAward(CWnd* pAward, const MsgHeader* pRecord) { (void)pAward, (void)pRecord; }
    // The award's sprite, chosen by the record's value and kind.
    virtual void StartAwardAnimation(CWnd* pAward, const MsgHeader* pRecord) { (void)pAward, (void)pRecord; }
    // The purchase dialog, modal on the frame, with the server's offer.
    virtual int RunCharge(CMainFrame* pFrame, const MsgHeader* pRecord) { return (void)pFrame, (void)pRecord, 0; }

    // The fan calculator's reset button and its place.
    virtual void EnableFanHelperReset(CWnd* pFanHelper, BOOL bEnable) { (void)pFanHelper, (void)bEnable; }
    virtual void SetFanHelperResetBlink(CWnd* pFanHelper, BOOL bBlink) { (void)pFanHelper, (void)bBlink; }
    virtual void ShowFanHelperAtLayout(CWnd* pFanHelper) { (void)pFanHelper; }

    // The item windows.
    virtual void ShowFindInfo(CWnd* pFindInfo, const MsgHeader* pRecord, int nSeconds)
    {
        (void)pFindInfo, (void)pRecord, (void)nSeconds;
    }
    virtual void ShowYesnoRequest(CWnd* pYesno, int nSeconds, int nValue)
    {
        (void)pYesno, (void)nSeconds, (void)nValue;
    }
    virtual void ShowMopaiRequest(CWnd* pMopai, int nSeconds, const int* anValue, int nMode)
    {
        (void)pMopai, (void)nSeconds, (void)anValue, (void)nMode;
    }
    virtual void SetMopaiResult(CWnd* pMopai, int nResult) { (void)pMopai, (void)nResult; }
    // The OK button of an item window.
    virtual void EnableItemOk(int nKind, CWnd* pItemWnd, BOOL bEnable) { (void)nKind, (void)pItemWnd, (void)bEnable; }
    // The call set-up's two options: check box 1004, then 1003 (1 checked, else 0).
    virtual void GetCallSetupOptions(CWnd* pCallSetup, int* pOption1, int* pOption2);
    // The exchange panel and the phrase picker shown where the layout puts them.
    virtual void ShowAtLayout(int nKind, CWnd* pWnd);
    // The settings dialog, modal on the frame, over a copy of the settings: IDOK or IDCANCEL.
    virtual int RunSettingsDialog(CMainFrame* pFrame, UserSettings* pSettings);
    // Whether the dialog skin gives the game windows' skinned dialogs what they are made from;
    // else FALSE with the file at fault. Asked by the start-up, before the connection.
    virtual BOOL CheckDialogSkin(CString* pFailed) { return (void)pFailed, TRUE; }

protected:
    ~IGameWindows() = default;
};

// Null puts the default back.
void SetGameWindows(IGameWindows* pWindows);
IGameWindows* GetGameWindows();
// The hidden plain windows, whatever is installed.
IGameWindows* GetDefaultGameWindows();

// The default's item service: the item server made by its class id, its second interface
// asked for, the simple calls and the seat items; the game windows' item service builds on it.
class CDefaultItemService : public IItemService {
public:
    ~CDefaultItemService() override;
    // FALSE, with a log line, when the class is not there or answers neither interface.
    BOOL CreateItemServer() override;
    IItemServer* GetItemServer() override;
    IItemServer2* GetItemServer2() override;
    void UpdateAccount() override;
    void DisableAllItems() override;
    void ActivateItem(int nItem) override;
    int SetItemState(int nItem, int nState) override;
    int SetItemStates(const MsgHeader* pRecord) override;
    // Only the items the players draw a mark for are kept.
    void ClearSeatItems() override;
    void AddSeatItem(int nScreenPos, int nItem) override;
    int GetSeatItemCount(int nScreenPos) override;
    int GetSeatItem(int nScreenPos, int i) override;

protected:
    // A call's result, logged when it failed.
    HRESULT Check(HRESULT hr, const char* pszCall);

    int m_anSeatItem[4][6] = { { -1, -1, -1, -1, -1, -1 }, { -1, -1, -1, -1, -1, -1 }, { -1, -1, -1, -1, -1, -1 },
        { -1, -1, -1, -1, -1, -1 } };
    IItemServer* m_pServer = nullptr;
    IItemServer2* m_pServer2 = nullptr;
};
