// The library's self-drawn list: one column of text items in the "ODListBox" colours, scrolled by
// the scrolling base (a scroll-bar container's bars when it lives in one), with a hot item that
// follows the mouse and the arrow keys, single, multiple and extended selection, and the system's
// list-box notifications to its parent.
#pragma once

#include "host/user/afxwin.h"
#include "host/user/button.h"
#include "host/user/controls.h"
#include "odctrl/ODScrollCtrl.h"

#include <vector>

// One item as the list keeps it. The list owns its records and their texts; a record handed out
// by GetItem points at the list's own text, valid while the item lives.
struct ODListBoxItem {
    int nHeight; // used with LBS_OWNERDRAWVARIABLE
    char* pszText; // null when the record carries none
    DWORD dwData;
    DWORD dwState; // ODLB_SELECTED
    int nMask; // ODLB_TEXT: pszText is valid
    int nImage; // -1: the list draws no item images
    int nImagePos;
};
constexpr DWORD ODLB_SELECTED = 0x2;
constexpr int ODLB_TEXT = 0x1;
// Sent to the parent just before LBN_SELCHANGE on every click on an item.
constexpr WORD ODLBN_CLICKED = 1006;

class CODListBox : public CODScrollCtrl {
    DECLARE_DYNCREATE(CODListBox)
    DECLARE_MESSAGE_MAP()
public:
    CODListBox();
    ~CODListBox() override;
    static CODListBox* CreateObject() { return new CODListBox; }

    // The index, or -1 when the list cannot grow.
    int AddString(const char* text);
    // Before the item at index (first for index <= 0, last past the end); the record is copied
    // with its state cleared. Returns the number of items less one, or -1.
    int InsertItem(int index, const ODListBoxItem* item);
    int GetCount() const { return static_cast<int>(m_vItems.size()); }
    void GetText(int index, CString& out) const;
    BOOL GetItem(int index, ODListBoxItem* out) const;
    DWORD GetItemData(int index) const;
    void SetItemData(int index, DWORD data);
    // The first selected item, -1 when none.
    int GetCurSel() const;
    // Single-selection lists only; notifies LBN_SELCHANGE; the hot item stays.
    void SetCurSel(int index);
    void SetSel(int index, BOOL select);
    void ClearSelection();
    int GetItemHeight(int index) const;
    // In scroll coordinates.
    void GetItemRect(int index, RECT* out) const;
    BOOL IsItemVisible(int index, RECT* out, BOOL partly);
    // The first item at least partly visible, -1 when none.
    int GetTopIndex();
    // The item under the client point, -1 when none.
    int HitTest(int x, int y);
    void SetTopIndex(int index);
    void GetLogFont(LOGFONT* out) const { *out = m_lf; }
    int GetHotItem() const { return m_nHotItem; }
    void SetNotify(BOOL notify) { m_bNotify = notify; }
    BOOL GetNotify() const { return m_bNotify; }
    COLORREF GetNormalTextColor() const { return m_crNormalText; }

    static void LoadTheme();
    void ApplyTheme();

    // Owner-draw hooks; the list box's own do nothing.
    virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);

    void OnDraw(CDC* dc) override;
    const char* GetClassTag() const override { return "ODListBox"; }
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg UINT OnGetDlgCode();

    static COLORREF s_crNormalBk;
    static COLORREF s_crSelBk;
    static COLORREF s_crNormalText;
    static COLORREF s_crSelText;
    static COLORREF s_crHotText;

protected:
    void Notify(WORD code);
    // The client rectangle in scroll coordinates.
    RECT VisibleArea();
    int ItemTop(int index) const;
    // The first item whose bottom lies below y (the count when none).
    int FirstEndingBelow(int y) const;
    // Asks MeasureItem for the item's height with LBS_OWNERDRAWVARIABLE, else the list's height.
    int MeasureHeight(int index);
    void UpdateTotalHeight();
    BOOL IsMultiSel() const { return (GetStyle() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

    std::vector<ODListBoxItem*> m_vItems;
    int m_nItemHeight;
    int m_nHotItem;
    int m_nAnchor;
    int m_nTopIndex;
    int m_nLastWidth;
    int m_nTotalWidth;
    COLORREF m_crNormalBk;
    COLORREF m_crSelBk;
    COLORREF m_crNormalText;
    COLORREF m_crSelText;
    COLORREF m_crHotText;
    LOGFONT m_lf;
    BOOL m_bNotify;
};
