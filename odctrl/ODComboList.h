// The combo box whose drop-down holds a report list control instead of a list box: the face,
// edit part, drop button, notifications and texts are the combo box's; the list's focused row is
// the selection.
#pragma once

#include "odctrl/ODComboBox.h"
#include "odctrl/ODListCtrl.h"

// The high word of the WM_COMMAND the drop-down sends its owner when Return commits a choice.
constexpr WORD ODCBN_CHOICE = 0xF7FC;

// The drop-down: a popup with a scroll-bar container hosting the list control.
class CODComboLC : public CODNcMgrWnd {
    DECLARE_DYNCREATE(CODComboLC)
    DECLARE_MESSAGE_MAP()
public:
    CODComboLC();
    ~CODComboLC() override;
    static CODComboLC* CreateObject() { return new CODComboLC; }

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnMouseWheel(UINT keys, short delta, CPoint point);
    afx_msg void OnKillFocus(CWnd* newFocus);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);

    // Created and owned by the drop-down.
    CSBContainerWnd* m_pContainer;
    CODListCtrl* m_pList;
    // The combo box that drops it down.
    CODComboBox* m_pOwner;

protected:
    void Hide();
};

class CODComboList : public CODComboBox {
    DECLARE_MESSAGE_MAP()
public:
    CODComboList();
    ~CODComboList() override;

    CODComboLC* GetComboLC() { return &m_comboLC; }
    // The list the rows and columns go into; null before the drop-down is created.
    CODListCtrl* GetListCtrl() { return m_comboLC.m_pList; }

    // The focused row, -1 without a list or a focused row.
    int GetCurSel();
    // Focuses the row and makes it the one selected, takes its first cell into the face and sends
    // CBN_SELCHANGE; -1 without a list or for a row the list cannot focus.
    int SetCurSel(int row);

    static void LoadTheme();
    void ApplyTheme() override;
    void DrawSelection(CDC* dc, const RECT* rect) override;

    // The class-wide copy of the "ODComboBox" values, its own.
    static COLORREF s_crBk;
    static int s_nImageDropBtnIn;
    static int s_nImageDropBtnOut;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg LRESULT OnCbGetCurSel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCbSetCurSel(WPARAM wParam, LPARAM lParam);

protected:
    CWnd* GetPopupWnd() override { return &m_comboLC; }
    BOOL CreatePopup(HWND parent) override;
    CSBContainerWnd* GetPopupContainer() override { return m_comboLC.m_pContainer; }
    BOOL HasPopupList() override { return GetListCtrl() != nullptr; }
    void BeforeDropping() override { }
    void AfterDropping() override;

    CODComboLC m_comboLC;
};
