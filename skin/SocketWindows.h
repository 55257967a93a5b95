// The skinned window kit's windows for the socket: the wait notices, the tips popup and the
// floating-text window behind the socket's own interface.
#pragma once

#include "platform/SocketWindows.h"
#include "skin/DlgTips.h"

// The tips popup the socket holds; the dialog is reachable for its callers' checks.
class CSocketTipsPopup : public ITipsPopup {
public:
    explicit CSocketTipsPopup(CWnd* pParent);
    BOOL Open(int cx, int cy) override;
    void SetTitle(LPCSTR title) override;
    BOOL Navigate(LPCSTR url) override;

    CDlgTips m_dlg;
};

// Makes these the socket's windows; the application calls it at start-up beside
// InstallSkinMessageBoxes.
void InstallSkinSocketWindows();
