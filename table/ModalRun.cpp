#include "table/ModalRun.h"

#include "host/user/dialog.h"
#include "host/user/timer.h"

#include <utility>
#include <vector>

namespace {

// The user-interface thread's runs, innermost first, and what waits for their end (only that
// thread runs them).
CModalRun* s_pInnermost = nullptr;
std::vector<std::function<void()>> s_vWaiting;
UINT_PTR s_nTimer = 0;

void CALLBACK OnRunsEnded(HWND, UINT, UINT_PTR, DWORD) { CModalRun::CarryOutWithdrawals(); }

} // namespace

CModalRun::CModalRun(CWnd* pStarter)
    : m_pStarter(pStarter)
    , m_pOuter(s_pInnermost)
{
    s_pInnermost = this;
}

CModalRun::~CModalRun()
{
    s_pInnermost = m_pOuter;
    // The deletions wait for the message loop: the starter's handler is still on the stack here.
    if (!s_pInnermost && !s_vWaiting.empty() && !s_nTimer)
        s_nTimer = ::SetTimer(nullptr, 0, 0, &OnRunsEnded);
}

BOOL CModalRun::IsAnyRunning() { return s_pInnermost || host::user::GetModalLoopDepth() > 0; }

BOOL CModalRun::DeferWithdrawal(CWnd* pWnd, std::function<void()> fnDestroy)
{
    BOOL bStarted = FALSE;
    for (CModalRun* run = s_pInnermost; run && pWnd; run = run->m_pOuter)
        if (run->m_pStarter == pWnd) {
            run->m_bWithdrawn = TRUE;
            bStarted = TRUE;
        }
    if (!bStarted)
        return FALSE;
    if (pWnd->m_hWnd && ::IsWindow(pWnd->m_hWnd))
        pWnd->ShowWindow(SW_HIDE);
    s_vWaiting.push_back(std::move(fnDestroy));
    return TRUE;
}

void CModalRun::CarryOutWithdrawals()
{
    if (s_nTimer) {
        ::KillTimer(nullptr, s_nTimer);
        s_nTimer = 0;
    }
    // A run begun since then keeps its starter's window; the next end carries out the rest.
    if (s_pInnermost)
        return;
    std::vector<std::function<void()>> due;
    due.swap(s_vWaiting);
    for (auto& fn : due)
        fn();
}
