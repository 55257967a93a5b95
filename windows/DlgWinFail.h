// The refused win's fan list: when the server turns down the own win claim, a small shaped popup
// "WinFail" shows for a while the fans the client's own evaluation counted in the claimed hand,
// three rows at a time with a scroll bar when there are more, their points and the total.
#pragma once

#include "host/user/afxwin.h"
#include "rules/MahJongRecords.h"
#include "windows/BackBuffer.h"
#include "windows/GameWindowSet.h"

#include <vector>

class CSkinScrollBar;

class CDlgWinFail : public CWnd, public IGameWindow {
    DECLARE_MESSAGE_MAP()
public:
    enum { TIMER_COUNTDOWN = 1 };
    static constexpr UINT kCountdownMs = 1000;
    static constexpr int kRows = 3;
    static constexpr UINT kFanNames = 13000; // + fan id
    static constexpr UINT kPointsFormat = 13103;

    explicit CDlgWinFail(CMainFrame* pFrame);
    ~CDlgWinFail() override;

    // The hidden popup "WinFail" owned by the frame; FALSE when it cannot be made.
    BOOL Create();
    // The evaluation's fans from the first, shown for nSeconds (-1: until a click).
    void ShowFans(const EvalResult* pEval, int nSeconds);
    void ApplyTheme() override;
    // The back buffer composed, once an evaluation is set.
    void Redraw();

    CMainFrame* m_pFrame;
    CBackBuffer m_back;
    int m_nSeconds = 0;
    CSkinScrollBar* m_pScrollBar = nullptr;
    const EvalResult* m_pEval = nullptr;
    std::vector<FanRecord> m_vFans;
    int m_nFirstRow = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnScrollPos(WPARAM wParam, LPARAM lParam);
};
