// A view of the class library's document/view frame that shows one list control filling it, in a
// scroll-bar container that gives the list the library's own bars.
#pragma once

#include "odctrl/ODListCtrl.h"
#include "odctrl/SBContainerWnd.h"

class CODListView : public CView {
    DECLARE_DYNCREATE(CODListView)
    DECLARE_MESSAGE_MAP()
public:
    CODListView();
    ~CODListView() override;
    static CView* CreateObject() { return new CODListView; }

    // The view's creation style's low word becomes the list's own style bits.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The first one creates the container and the list; later ones create nothing.
    void OnInitialUpdate() override;
    void OnDraw(CDC*) override { }
    // The list shown; a derived view answering another list makes the view create nothing.
    virtual CODListCtrl* GetListCtrl() { return &m_list; }

    BOOL IsInitialised() const { return m_bInitialised; }
    CSBContainerWnd& GetContainer() { return m_container; }

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }

    BOOL m_bInitialised = FALSE;
    DWORD m_dwListStyle = 0;
    CSBContainerWnd m_container;
    CODListCtrl m_list;
};
