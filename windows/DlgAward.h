// The award panel on the table: what the server awards in a hand, a named fan or tile with its
// value on the first line and a text with a second value on the second, each value with a short
// sprite beside it. A hidden child of the frame named "Award", drawn from a back buffer of its
// own; a click on the fan's name opens the help at that fan.
#pragma once

#include "host/user/afxwin.h"
#include "platform/MsgHeader.h"
#include "windows/BackBuffer.h"
#include "windows/GameWindowSet.h"

class CDlgAward : public CWnd, public IGameWindow {
    DECLARE_MESSAGE_MAP()
public:
    enum { TIMER_FIRST = 1, TIMER_SECOND = 2, TIMER_THIRD = 3 };
    static constexpr UINT kFrameMs = 200;
    static constexpr int kBackWidth = 150;
    static constexpr int kBackHeight = 125;
    static constexpr int kFirstFan = 0;
    static constexpr int kLastFan = 100;
    static constexpr int kFanTool = 0; // the tooltip's id over the fan's name
    static constexpr UINT kFanNames = 13000; // + fan id
    static constexpr UINT kAwardTexts = 13210; // + kind
    static constexpr UINT kCountFormat = 13211;
    static constexpr UINT kFanTip = 13218;
    static constexpr UINT kValueFormat = 13219;

    explicit CDlgAward(CMainFrame* pFrame);
    ~CDlgAward() override;

    // The hidden child "Award" of the frame; FALSE when the window or its back buffer cannot be made.
    BOOL Create();
    // 0xB00B with seat -1: fills the fields of its kind, places, shows and draws the panel.
    void ShowAward(const MsgHeader* pRecord);
    // 0xB00B: the kind's sprite when the value is not 0, else the third.
    void StartAnimation(const MsgHeader* pRecord);
    // Kind -1 the third sprite, 0 and 1 the first, others the second; from frame 0 every 200 ms.
    void StartFrameTimer(int nKind);
    // Both lines and the fan emptied, the panel hidden.
    void Reset();
    void ApplyTheme() override;
    // The back buffer composed from the fields.
    void Redraw();

    // The short name of the tile of a code; empty for a code that names no tile.
    CString TileName(int nCode) const;

    CMainFrame* m_pFrame;
    CBackBuffer m_back;
    CString m_strFirst;
    int m_nFirstValue = 0;
    CString m_strSecond;
    int m_nSecondValue = 0;
    RECT m_rcFanName {};
    int m_nFanId = -1;
    HBITMAP m_hbmFan = nullptr;
    int m_anCounter[3] = { -1, -1, -1 };

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);

private:
    void FillFan(int nFan, int nValue);
    // The fan's tooltip and picture dropped.
    void DropFanTool();
    // The panel's size: the layout's rectangle within the back buffer.
    SIZE PanelSize() const;
};
