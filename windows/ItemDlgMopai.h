// The draw-again item window (item 11005): the tries left of a limited number; each press of
// the again button asks the server for another draw, the last one or cancel ends the item.
#pragma once

#include "windows/ItemWnd.h"

class CItemDlgMopai : public CItemWnd {
    DECLARE_MESSAGE_MAP()
public:
    enum { IDC_AGAIN = 167, IDC_CANCEL = 168 };

    explicit CItemDlgMopai(CMainFrame* pFrame);

    // Shown at its place with both buttons enabled and no try used.
    void ShowRequest(int nSeconds, int nItem, int nValueLow, int nValueHigh, int nTries);
    // The server's result for the draw (1 the item ends, 0 it stays active).
    void SetResultFlag(int nValue) { m_nResultFlag = nValue; }
    // The again button.
    void EnableOk(BOOL bEnable);
    void Dismiss() { OnBtnCancel(); }
    void ApplyTheme() override;

    CSkinButton m_btnAgain;
    CSkinButton m_btnCancel;
    int m_nSeconds = 0;
    int m_nItem = 0;
    int m_anValue[2] = {};
    int m_nTries = 0;
    int m_nUsed = 0;
    int m_nResultFlag = 1;

protected:
    void Compose(HDC hdc) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnBtnAgain();
    afx_msg void OnBtnCancel();

private:
    void Hide();
    // The stored values forgotten, the result flag back to 1.
    void Forget();
    // Hidden, the item reported with the result flag, the values forgotten.
    void End();
};
