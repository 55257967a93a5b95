// The library's self-drawn combo box: a face with an edit part and a drop button, and a drop-down
// popup that hosts a list box in a scroll-bar container. It speaks the system's combo-box
// notifications to its parent and can take the place of a dialog's standard combo box.
#pragma once

#include "host/user/controls.h"
#include "odctrl/ODButton.h"
#include "odctrl/ODEdit.h"
#include "odctrl/ODListBox.h"
#include "odctrl/ODNcMgrWnd.h"
#include "odctrl/SBContainerWnd.h"

class CODComboBox;

// What both drop-downs do with the container that fills them: follow the popup's size, and take
// the wheel (TRUE), or FALSE without a container.
void ODComboPopupSized(CSBContainerWnd* container, int cx, int cy);
BOOL ODComboPopupWheel(CSBContainerWnd* container, UINT keys, short delta, CPoint point);

// The drop-down: a borderless-class popup owned by the combo box's parent window.
class CODComboLB : public CODNcMgrWnd {
    DECLARE_DYNCREATE(CODComboLB)
    DECLARE_MESSAGE_MAP()
public:
    CODComboLB();
    ~CODComboLB() override;
    static CODComboLB* CreateObject() { return new CODComboLB; }
    // The class the popup is made of: class style 0, no cursor, no brush.
    static LPCSTR WindowClass();

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnKillFocus(CWnd* newFocus);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg BOOL OnMouseWheel(UINT keys, short delta, CPoint point);

    // Created and owned by the popup.
    CSBContainerWnd* m_pContainer;
    CODListBox* m_pList;
    // The combo box that drops it down.
    CODComboBox* m_pOwner;

protected:
    void Hide();
};

class CODComboBox : public CODNcMgrWnd {
    DECLARE_DYNAMIC(CODComboBox)
    DECLARE_MESSAGE_MAP()
public:
    static constexpr UINT kButtonId = 4317;
    static constexpr UINT kEditId = 4318;

    CODComboBox();
    ~CODComboBox() override;

    virtual BOOL ReplaceDlgItemByHandle(HWND hItem);
    virtual BOOL ReplaceDlgItem(UINT id, CWnd* dialog);
    virtual BOOL Create(DWORD style, const RECT* rect, CWnd* parent, UINT id);
    virtual CODComboLB* GetComboLB() { return &m_comboLB; }
    virtual CODEdit* GetEdit() { return &m_edit; }
    virtual CODButton* GetButton() { return &m_button; }
    virtual void DrawSelection(CDC* dc, const RECT* rect);

    // -1 (0 for the data and the count) without a list.
    int AddString(const char* text);
    int GetCount();
    int GetCurSel();
    int SetCurSel(int index);
    int SetItemData(int index, DWORD data);
    DWORD GetItemData(int index);
    void SetButtonWidth(int width);
    // Closes an open popup (cancelled or not) or opens a closed one.
    void ToggleDropDown(BOOL cancel);
    void SetDroppedState(BOOL dropped, BOOL cancel);
    BOOL GetDroppedState() const { return m_bDropped; }
    BOOL IsDropDownList() const { return (GetStyle() & 3) == CBS_DROPDOWNLIST; }
    int GetDropWidth() const { return m_nDropWidth; }
    int GetDropHeight() const { return m_nDropHeight; }

    static void LoadTheme();
    virtual void ApplyTheme();
    // Whether the loaded skin gives the drop button its pictures; else FALSE with the file at
    // fault: the skin INI (no section, no picture number) or the resource library (no picture).
    static BOOL CheckTheme(CString* pFailed);

    // "ColorBk", "ImageDropBtnIn" and "ImageDropBtnOut" of section "ODComboBox".
    static COLORREF s_crBk;
    static int s_nImageDropBtnIn;
    static int s_nImageDropBtnOut;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg void OnDropButton();
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnCbGetCurSel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCbSetCurSel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetText(WPARAM size, LPARAM buffer);
    afx_msg LRESULT OnGetTextLength(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM text);

    // Sends the parent WM_COMMAND with the code.
    void Notify(WORD code);
    void RepaintEdit();
    // A chosen item's text into the edit part, and the face repainted when it draws the text.
    void TakeIntoFace(const char* text);
    // The popup closes on a focus loss: when the left button is going down on the drop button,
    // that press must not open it again.
    void NoteFocusLoss();

protected:
    void PreSubclassWindow() override;
    // The popup, the button and the edit part, then the height layout.
    BOOL CreateParts();
    // The drop-down and its pieces; a variant drops down another popup.
    virtual CWnd* GetPopupWnd() { return &m_comboLB; }
    virtual BOOL CreatePopup(HWND parent);
    virtual CSBContainerWnd* GetPopupContainer() { return m_comboLB.m_pContainer; }
    virtual BOOL HasPopupList() { return List() != nullptr; }
    // Just before and after the popup is shown when it opens.
    virtual void BeforeDropping();
    virtual void AfterDropping() { }
    // The drop button's pictures and the face's colour from the class-wide values given.
    void ApplyThemeValues(COLORREF bk, int imageIn, int imageOut);
    // Reads the "ODComboBox" skin section into the given values (each kept when its key is missing).
    static void ReadThemeValues(COLORREF* bk, int* imageIn, int* imageOut);
    void HidePopup();
    CODListBox* List() { return m_comboLB.m_pList; }
    BOOL IsPassword() const;

    CODComboLB m_comboLB;
    CODEdit m_edit;
    CODButton m_button;
    int m_nDropWidth;
    int m_nDropHeight;
    BOOL m_bDropped;
    int m_nButtonWidth;
    int m_nFaceHeight;
    COLORREF m_crBk;
    BOOL m_bSwallowPress;
};
