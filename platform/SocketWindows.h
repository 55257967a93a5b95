// The windows the socket shows: the login's wait notice, the web tips popup of a popup-page
// message and the texts of a floating-text window. They belong to the skinned window kit, which
// installs them at start-up beside the message boxes. With none installed the socket still
// works: the login shows no notice, a popup page is dropped with a log line and floating texts
// are dropped.
#pragma once

#include "host/base/types.h"

class CWnd;

// The login's notice while it connects; deleting it destroys its window.
class IWaitNotice {
public:
    virtual ~IWaitNotice() = default;
    virtual void ShowTextId(UINT stringId) = 0;
    // The user pressed Cancel (never, where cancelling is not allowed).
    virtual BOOL IsCancelled() const = 0;
};

// The web tips popup; deleting it destroys its window.
class ITipsPopup {
public:
    virtual ~ITipsPopup() = default;
    // Rebuilds the window at cx x cy; FALSE when it cannot be made.
    virtual BOOL Open(int cx, int cy) = 0;
    virtual void SetTitle(LPCSTR title) = 0;
    virtual BOOL Navigate(LPCSTR url) = 0;
};

class ISocketWindows {
public:
    // The skinned or the plain notice, without text yet; null when none can be made.
    virtual IWaitNotice* CreateWaitNotice(BOOL bSkinned, BOOL bCanCancel) = 0;
    // No window yet; null when none can be made.
    virtual ITipsPopup* CreateTipsPopup(CWnd* pParent) = 0;
    // A text for the floating-text window the socket was given; FALSE when it is dropped.
    virtual BOOL AddFloatText(CWnd* pFloatWnd, LPCSTR text) = 0;

protected:
    ~ISocketWindows() = default;
};

// Null takes them away. The object must outlive every socket that uses it.
void SetSocketWindows(ISocketWindows* windows);
ISocketWindows* GetSocketWindows();
