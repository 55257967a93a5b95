// The help window: the game's local help pages in the hosted web browser, at its start page or
// at one fan's section, in a shaped popup that is dragged by its own surface, with a close button
// and a line at the bottom that carries the game's title.
#pragma once

#include "skin/LinkStatic.h"
#include "skin/SkinButton.h"
#include "skin/WebBrowser.h"
#include "windows/BackBuffer.h"
#include "windows/GameWindowSet.h"

class CMainFrame;

class CHelpWnd : public CWnd, public IGameWindow {
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDC_CLOSE = 137,
        IDC_BROWSER = 1,
        IDC_LINK = 0xFFFF,
        kLinkWidth = 110,
        kLinkHeight = 30,
        kRegionBand = 20,
        kPageBytes = 256, // the server's page address: 255 bytes and the terminator
    };

    explicit CHelpWnd(CMainFrame* pOwner);
    ~CHelpWnd() override;

    // The hidden popup owned by the frame; FALSE (logged) when it or a part of it cannot be made.
    BOOL Create();
    // Fan id 0 to 100, or -1 for the start page: navigates there, then shows the window at the
    // theme's ptWnd (screen coordinates). Nothing before the window exists.
    void ShowHelp(int nFan);
    void Navigate(int nFan);
    // "file://" + the program's folder + "/help/index.html", with "#fan_%03d" for a fan.
    static CString HelpAddress(int nFan);
    // The page address the server named; kept, never opened.
    void SetHelpPage(LPCSTR pszUrl);
    void ApplyTheme() override;
    // The game's title: the language file's "MahJong", else string 4.
    static CString GameTitle();

    CMainFrame* m_pOwner;
    CBackBuffer m_back;
    int m_nWidth = 0, m_nHeight = 0;
    CSkinButton m_btnClose;
    CWebBrowser m_browser;
    CLinkStatic m_link;
    RECT m_rcLink {};
    char m_szServerPage[kPageBytes] = {};
    // The window's own picture under the link, as the link's background.
    HBRUSH m_hbrLink = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnClose();
    afx_msg void OnBtnClose();

private:
    void MakeLinkBrush();
};
