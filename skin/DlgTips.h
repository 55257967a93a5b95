// The tips popup: a modeless bitmap-framed window that shows a page the server sends, in the
// web browser control. Every request rebuilds the window at the size it asks for.
#pragma once

#include "skin/FrameBmpDialog.h"
#include "skin/WebBrowser.h"

#define IDD_TIPS 29663
#define IDC_TIPS_BROWSER 101

class CDlgTips : public CFrameBmpDialog {
public:
    explicit CDlgTips(CWnd* pParent = nullptr);
    ~CDlgTips() override;

    // Rebuilds the window and its browser at cx x cy (kept between the frame's own size and the
    // work area); FALSE when the window, a frame bitmap or the browser cannot be made.
    BOOL Open(int cx, int cy);
    void SetSize(int cx, int cy);
    // A non-empty title makes the caption "温馨提示 - " + title.
    void SetTitle(CString title);
    // FALSE without a window or a browser.
    BOOL Navigate(CString address);

    CString m_strUrl;
    CWebBrowser m_wndBrowser;
    CString m_strTitle;
    RECT m_rcBrowser;
    int m_cx, m_cy;
    CFont m_fontTitle;

    void DrawFrame() override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    // The browser's event: the page asks to close its window.
    void OnWindowClosing(BOOL bIsChildWindow, BOOL* pCancel);
};
