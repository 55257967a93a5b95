// The find window: what a finding item found, a number for each other seat at that seat's side,
// one for the own place and one tile, shown for a countdown.
#pragma once

#include "platform/MsgHeader.h"
#include "windows/ItemWnd.h"

class CMahjongClientTile;

class CItemFindInfo : public CItemWnd {
    DECLARE_MESSAGE_MAP()
public:
    enum { IDC_CLOSE = 162, VALUES = 5 };
    static constexpr COLORREF kValueColour = RGB(205, 224, 238);

    explicit CItemFindInfo(CMainFrame* pFrame);
    ~CItemFindInfo() override;

    // 0x8000B061: the values and the tile; FALSE (nothing changed) for a record too short.
    BOOL SetInfo(const MsgHeader* pRecord);
    // Shown for nSeconds (-1: until closed).
    void ShowInfo(int nSeconds);
    void EnableOk(BOOL bEnable);
    void ApplyTheme() override;

    CSkinButton m_btnClose;
    CMahjongClientTile* m_pTile = nullptr;
    int m_nCountdown = 0;
    int m_anValue[VALUES] = {};

protected:
    void Compose(HDC hdc) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnBtnClose();
};
