// The game windows as the table reaches them: this room's side of IGameWindows
// (table/GameWindows.h), installed before the application starts.
//
// Each window kind lives apart from the others:
// 1. The window in files of its own, windows/<Class>.h and .cpp, named after its class without
//    the C (CResultWnd in windows/ResultWnd.*). When it re-reads the theme it also derives from
//    IGameWindow, whose ApplyTheme the set calls after a theme change.
// 2. In windows/<Class>.cpp, the kind's members of CGameWindowSet, declared below under the
//    kind's heading: its Create<Kind> (the window made hidden with the frame as owner, null when
//    it cannot be made) and its entry points, each casting the CWnd* it gets to the window's class
//    with dynamic_cast (a window of another class casts to null and is left alone).
// The dispatch by kind (Create, Destroy, ApplyTheme and the entry points that take a kind) stays
// in windows/GameWindowSet.cpp and calls the members; windows are destroyed and deleted there.
#pragma once

#include "table/GameWindows.h"

// A game window that takes the current theme again.
class IGameWindow {
public:
    virtual void ApplyTheme() = 0;

protected:
    ~IGameWindow() = default;
};

class CGameWindowSet : public IGameWindows {
public:
    CWnd* Create(int nKind, CMainFrame* pFrame) override;
    void Destroy(int nKind, CWnd* pWnd) override;
    void ApplyTheme(int nKind, CWnd* pWnd) override;
    void Dismiss(int nKind, CWnd* pItemWnd) override;
    void EnableItemOk(int nKind, CWnd* pItemWnd, BOOL bEnable) override;
    void ShowAtLayout(int nKind, CWnd* pWnd) override;
    BOOL CheckDialogSkin(CString* pFailed) override;

    // GAMEWND_PHRASE: the voice-phrase picker, CThemeSoundWnd (ThemeSoundWnd.cpp).
    CWnd* CreatePhrase(CMainFrame* pFrame);
    void ShowPhraseAtLayout(CWnd* pPhrase);

    // GAMEWND_HELP: the help window, CHelpWnd (HelpWnd.cpp).
    CWnd* CreateHelp(CMainFrame* pFrame);
    void ShowHelp(CWnd* pHelp, int nFan) override;
    void SetHelpPage(CWnd* pHelp, LPCSTR pszUrl) override;

    // GAMEWND_CALLSETUP and the other small dialogs: CDlgCallSetup (DlgCallSetup.cpp), the charge
    // dialog CDlgCharge (DlgCharge.cpp) and the settings dialog CDlgConfig (DlgConfig.cpp).
    CWnd* CreateCallSetup(CMainFrame* pFrame);
    void ShowCallSetupAtLayout(CWnd* pCallSetup, BOOL bShow) override;
    void GetCallSetupOptions(CWnd* pCallSetup, int* pOption1, int* pOption2) override;
    int RunCharge(CMainFrame* pFrame, const MsgHeader* pRecord) override;
    int RunSettingsDialog(CMainFrame* pFrame, UserSettings* pSettings) override;

    // GAMEWND_MULTIPLE: the multiplier choice, CDlgMultipleScore (DlgMultipleScore.cpp).
    CWnd* CreateMultiple(CMainFrame* pFrame);
    void SetPendingContinue(CWnd* pMultiple) override;
    void SendCurrentChoice(CWnd* pMultiple) override;
    void ShowMultipleChoice(CWnd* pMultiple, DWORD dwChoice, int nSeconds) override;

    // GAMEWND_AWARD: the award window, CDlgAward, a child of the frame (DlgAward.cpp).
    CWnd* CreateAward(CMainFrame* pFrame);
    void ResetAward(CWnd* pAward) override;
    void ShowAward(CWnd* pAward, const MsgHeader* pRecord) override;
    void StartAwardAnimation(CWnd* pAward, const MsgHeader* pRecord) override;

    // GAMEWND_WINFAIL: the win-or-fail window, CDlgWinFail (DlgWinFail.cpp).
    CWnd* CreateWinFail(CMainFrame* pFrame);
    void ShowWinFailFans(CWnd* pWinFail, const EvalResult* pEval, int nSeconds) override;

    // GAMEWND_EXCHANGE: the exchange panel, CExchangeWnd (ExchangeWnd.cpp).
    CWnd* CreateExchange(CMainFrame* pFrame);
    void ShowExchangeAtLayout(CWnd* pExchange);

    // GAMEWND_RESULT: the hand result window, CResultWnd (ResultWnd.cpp).
    CWnd* CreateResult(CMainFrame* pFrame);
    int ShowResult(CWnd* pResult, const MsgHeader* pRecord) override;
    void SetAdInfo(CWnd* pResult, const MsgHeader* pRecord) override;
    CZKAdCtrl* GetAdControl(CWnd* pResult) override;

    // GAMEWND_SCORE: the score history, CScoreWnd (ScoreWnd.cpp).
    CWnd* CreateScore(CMainFrame* pFrame);
    void AddHandRow(CWnd* pScore, int nHand, const int* anScoreChange, const EvalResult* pEval) override;
    void ShowScoreAtLayout(CWnd* pScore) override;

    // GAMEWND_FANHELPER: the fan calculator, CFanHelperWnd (FanHelperWnd.cpp).
    CWnd* CreateFanHelper(CMainFrame* pFrame);
    void EnableFanHelperReset(CWnd* pFanHelper, BOOL bEnable) override;
    void SetFanHelperResetBlink(CWnd* pFanHelper, BOOL bBlink) override;
    void ShowFanHelperAtLayout(CWnd* pFanHelper) override;

    // The item service, CItem (Item.cpp), and its windows GAMEWND_ITEM_FINDINFO (CItemFindInfo),
    // GAMEWND_ITEM_YESNO (CItemDlgYesno) and GAMEWND_ITEM_MOPAI (CItemDlgMopai), each in its own
    // files.
    IItemService* CreateItemService(CMainFrame* pFrame) override;
    CWnd* CreateFindInfo(CMainFrame* pFrame);
    void ShowFindInfo(CWnd* pFindInfo, const MsgHeader* pRecord, int nSeconds) override;
    void EnableFindInfoOk(CWnd* pFindInfo, BOOL bEnable);
    CWnd* CreateYesno(CMainFrame* pFrame);
    void ShowYesnoRequest(CWnd* pYesno, int nSeconds, int nValue) override;
    void DismissYesno(CWnd* pYesno);
    void EnableYesnoOk(CWnd* pYesno, BOOL bEnable);
    CWnd* CreateMopai(CMainFrame* pFrame);
    void ShowMopaiRequest(CWnd* pMopai, int nSeconds, const int* anValue, int nMode) override;
    void SetMopaiResult(CWnd* pMopai, int nResult) override;
    void DismissMopai(CWnd* pMopai);
    void EnableMopaiOk(CWnd* pMopai, BOOL bEnable);

protected:
    // The table's default answers, for a kind without a theme step or a placement of its own.
    static IGameWindows* Plain() { return GetDefaultGameWindows(); }
    // A window of class W on the frame made by its Create(); null, the object deleted, when it
    // cannot be made.
    template <class W> static CWnd* Make(CMainFrame* pFrame)
    {
        auto* wnd = new W(pFrame);
        if (!wnd->Create()) {
            delete wnd;
            return nullptr;
        }
        return wnd;
    }
};

// The game windows of this room for the table (SetGameWindows) and the exit dialog
// (SetExitDialogRunner): before AfxWinMain.
void InstallGameWindows();
