// A view of the class library's document/view frame that fills itself with a scroll-bar container
// hosting a scroll control, so that the control scrolls with the library's own bars.
#pragma once

#include "odctrl/ODScrollCtrl.h"
#include "odctrl/SBContainerWnd.h"

class CODScrollView : public CView {
    DECLARE_DYNCREATE(CODScrollView)
    DECLARE_MESSAGE_MAP()
public:
    CODScrollView();
    ~CODScrollView() override;
    static CView* CreateObject() { return new CODScrollView; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The first one creates the container and the control; later ones change nothing.
    void OnInitialUpdate() override;
    void OnDraw(CDC*) override { }
    // The hosted control; a derived view may host another.
    virtual CODScrollCtrl* GetScrollCtrl() { return &m_ctrl; }

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);

    BOOL IsCreated() const { return m_bCreated; }
    DWORD GetCtrlStyle() const { return m_dwCtrlStyle; }
    CSBContainerWnd& GetContainer() { return m_container; }

protected:
    int m_bCreated;
    CSBContainerWnd m_container;
    CODScrollCtrl m_ctrl;
    DWORD m_dwCtrlStyle;
};
