/*
 * Fills a view with a container window that holds a scroll control. The style bits taken before
 * the view's window exists are used when the first initial update builds the container and then
 * the control inside it; from then on size and focus changes pass down from the view.
 */
#include "odctrl/ODScrollView.h"

IMPLEMENT_DYNCREATE(CODScrollView, CView)

BEGIN_MESSAGE_MAP(CODScrollView, CView)
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CODScrollView::CODScrollView()
    : m_bCreated(0)
    , m_dwCtrlStyle(0)
{
}

CODScrollView::~CODScrollView()
{
    if (m_ctrl.m_hWnd)
        m_ctrl.DestroyWindow();
    if (m_container.m_hWnd)
        m_container.DestroyWindow();
}

BOOL CODScrollView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CView::PreCreateWindow(cs))
        return FALSE;
    // Only the low word, the class-specific style bits, is kept; OnInitialUpdate adds the window
    // styles the control needs.
    m_dwCtrlStyle = static_cast<DWORD>(cs.style) & 0xFFFF;
    return TRUE;
}

void CODScrollView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    if (!m_bCreated) {
        if (CODScrollCtrl* ctrl = GetScrollCtrl()) {
            m_dwCtrlStyle |= WS_CHILD | WS_VISIBLE | WS_TABSTOP;
            RECT rc;
            GetClientRect(&rc);
            if (!m_container.Create(&rc, this, 0, WS_CHILD | WS_VISIBLE))
                AfxThrowMemoryException();
            if (!ctrl->Create(m_dwCtrlStyle, rc, &m_container, 0))
                AfxThrowMemoryException();
            m_container.m_pChild = ctrl;
        }
    }
    m_bCreated = 1;
}

void CODScrollView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    CODScrollCtrl* ctrl = GetScrollCtrl();
    // WM_SIZE also arrives while the view is being created, before there is a container to move.
    if (m_bCreated && ctrl && ctrl->m_hWnd) {
        RECT rc;
        GetClientRect(&rc);
        m_container.MoveWindow(&rc, TRUE);
    }
}

void CODScrollView::OnSetFocus(CWnd*)
{
    CODScrollCtrl* ctrl = GetScrollCtrl();
    if (m_bCreated && ctrl && ctrl->m_hWnd)
        ctrl->SetFocus();
}

BOOL CODScrollView::OnEraseBkgnd(CDC*) { return TRUE; }
