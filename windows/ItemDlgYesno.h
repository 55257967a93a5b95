// The yes/no item window: while an item asks for own hand tiles, it shows how many are still
// to pick and up to three of those picked; OK sends the choice, cancel gives the use up.
#pragma once

#include "windows/ItemWnd.h"

class CMahjongClientTile;

class CItemDlgYesno : public CItemWnd {
    DECLARE_MESSAGE_MAP()
public:
    enum { IDC_OK = 165, IDC_CANCEL = 166, TILES = 3 };

    explicit CItemDlgYesno(CMainFrame* pFrame);
    ~CItemDlgYesno() override;

    // Shown at its place, OK disabled, for nRequired picks.
    void ShowRequest(int nSeconds, int nRequired);
    // A pick shown in the first empty sprite (counted even when all three are taken), or taken
    // out of the sprite that shows it.
    void AddTile(int nCode);
    void RemoveTile(int nCode);
    void EnableOk(BOOL bEnable);
    // As cancel: the use given up, marks cleared, hidden.
    void Dismiss() { OnBtnCancel(); }
    void ApplyTheme() override;

    CSkinButton m_btnOK;
    CSkinButton m_btnCancel;
    CMahjongClientTile* m_apTile[TILES] = {};
    int m_anCode[TILES] = { -1, -1, -1 };
    int m_nSeconds = 0;
    int m_nRequired = 0;
    int m_nPicks = 0;

protected:
    void Compose(HDC hdc) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnBtnOK();
    afx_msg void OnBtnCancel();

private:
    // Every sprite emptied and its tile's mark in the own hand cleared.
    void ClearTiles();
    void PlaceTiles();
};
