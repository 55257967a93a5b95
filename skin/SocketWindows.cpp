/*
 * Hands the socket code its windows through abstract interfaces. InstallSkinSocketWindows
 * registers one static factory, and each create call returns a new object that the factory does
 * not keep, so its lifetime is up to the caller.
 */
#include "skin/SocketWindows.h"

#include "skin/DlgWait.h"
#include "skin/FloatTextWnd.h"

namespace {

// One notice class for both forms; only the dialog differs.
template <class Dialog> class CWaitNotice : public IWaitNotice {
public:
    explicit CWaitNotice(BOOL bCanCancel)
        : m_bCanCancel(bCanCancel)
    {
    }
    // The cancel choice is fixed at creation and goes along with each text shown.
    void ShowTextId(UINT stringId) override { m_dlg.ShowTextId(stringId, m_bCanCancel); }
    BOOL IsCancelled() const override { return m_dlg.IsCancelled(); }

private:
    Dialog m_dlg { nullptr, 0, nullptr };
    BOOL m_bCanCancel;
};

class CSkinSocketWindows : public ISocketWindows {
public:
    IWaitNotice* CreateWaitNotice(BOOL bSkinned, BOOL bCanCancel) override
    {
        if (bSkinned)
            return new CWaitNotice<CDlgWait>(bCanCancel);
        return new CWaitNotice<CDlgWaitPlain>(bCanCancel);
    }
    ITipsPopup* CreateTipsPopup(CWnd* pParent) override { return new CSocketTipsPopup(pParent); }
    BOOL AddFloatText(CWnd* pFloatWnd, LPCSTR text) override
    {
        // A null pointer or a window of another class fails the cast, and the caller gets FALSE.
        auto* wnd = dynamic_cast<CFloatTextWnd*>(pFloatWnd);
        return wnd ? wnd->AddText(text) : FALSE;
    }
};

CSkinSocketWindows s_windows;

} // namespace

CSocketTipsPopup::CSocketTipsPopup(CWnd* pParent)
    : m_dlg(pParent)
{
}

BOOL CSocketTipsPopup::Open(int cx, int cy) { return m_dlg.Open(cx, cy); }

void CSocketTipsPopup::SetTitle(LPCSTR title) { m_dlg.SetTitle(title); }

BOOL CSocketTipsPopup::Navigate(LPCSTR url) { return m_dlg.Navigate(url); }

void InstallSkinSocketWindows() { SetSocketWindows(&s_windows); }
