// The nested loops that the table window and its game windows run (dialogs, message boxes,
// menus): they go on dispatching the server's frames, so whatever would delete a window that
// such a loop still returns to waits until the loop has returned. The table window's close waits
// while any loop runs (IsAnyRunning). A game window that starts a loop holds a CModalRun over
// it: withdrawn meanwhile, it is only hidden, its deletion is carried out once no run is left,
// and it asks IsStarterWithdrawn before it goes on.
#pragma once

#include "host/user/afxwin.h"

#include <functional>

class CModalRun {
public:
    explicit CModalRun(CWnd* pStarter);
    ~CModalRun();
    CModalRun(const CModalRun&) = delete;
    CModalRun& operator=(const CModalRun&) = delete;

    // The starter was withdrawn during the run: it still exists, but must not go on.
    BOOL IsStarterWithdrawn() const { return m_bWithdrawn; }

    // A run or any other modal loop is on, on this thread.
    static BOOL IsAnyRunning();
    // When the window started a run that is still on: the window is hidden, its runs learn of
    // the withdrawal, fnDestroy is called once no run is left (from the message loop, after the
    // starter's handler has returned), and TRUE. FALSE, doing nothing, otherwise.
    static BOOL DeferWithdrawal(CWnd* pWnd, std::function<void()> fnDestroy);
    // What waited, carried out now when no run is left (the message loop calls it).
    static void CarryOutWithdrawals();

private:
    CWnd* m_pStarter;
    BOOL m_bWithdrawn = FALSE;
    CModalRun* m_pOuter;
};
