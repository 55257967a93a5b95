// The exchange panel: a small shaped popup over the table with three picture buttons, of which
// the middle one opens the exchange page the server named (game message 0xB120) in the user's
// browser; the other two do nothing. A right click hides it.
#pragma once

#include "skin/SkinButton.h"
#include "windows/BackBuffer.h"
#include "windows/GameWindowSet.h"

class CMainFrame;

class CExchangeWnd : public CWnd, public IGameWindow {
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDC_FIRST = 188,
        IDC_OPEN = 189,
        IDC_THIRD = 190,
        kRegionBand = 20,
    };

    explicit CExchangeWnd(CMainFrame* pOwner);
    ~CExchangeWnd() override;

    // The hidden popup owned by the frame; FALSE (logged) when it or a part of it cannot be made.
    BOOL Create();
    // Placed at the theme's rcWnd and shown with its picture composed again.
    void ShowAtLayout();
    void ApplyTheme() override;
    void Compose();
    // The frame's exchange address as it stands now: opened in the user's browser when it is an
    // http or https address, refused with a log line otherwise.
    void OnBtnOpenUrl();

    CMainFrame* m_pOwner;
    CSkinButton m_btnFirst;
    CSkinButton m_btnThird;
    CSkinButton m_btnOpen;
    CBackBuffer m_back;
    RECT m_rcWnd {};

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnClose();
    afx_msg void OnBtnNothing();
};
