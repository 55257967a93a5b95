// How the table window reaches the game windows, which live in the room above the table: one
// interface that that room installs at start-up, with a default here that makes hidden plain
// windows (and an item service over the item server's class), so the table window stands
// before the game windows are built. The frame shows, hides and moves the windows as windows;
// everything else goes through this interface.
#pragma once

#include "host/com/itemserver.h"
#include "host/user/afxwin.h"
#include "platform/MsgHeader.h"

class CMainFrame;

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

protected:
    ~IGameWindows() = default;
};

// Null puts the default back.
void SetGameWindows(IGameWindows* pWindows);
IGameWindows* GetGameWindows();
// The hidden plain windows, whatever is installed.
IGameWindows* GetDefaultGameWindows();

// The default's item service: the item server made by its class id, its second interface
// asked for, nothing else.
class CDefaultItemService : public IItemService {
public:
    ~CDefaultItemService() override;
    // FALSE, with a log line, when the class is not there or answers neither interface.
    BOOL CreateItemServer();
    IItemServer* GetItemServer() override;
    IItemServer2* GetItemServer2() override;

private:
    IItemServer* m_pServer = nullptr;
    IItemServer2* m_pServer2 = nullptr;
};
