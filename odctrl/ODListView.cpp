/*
 * Fills a view with a list control held in a container window. The list's style bits are recorded
 * before the view's window exists, the first OnInitialUpdate builds container and list, and from
 * then on resizing goes to the container and focus to the list.
 */
#include "odctrl/ODListView.h"

IMPLEMENT_DYNCREATE(CODListView, CView)

BEGIN_MESSAGE_MAP(CODListView, CView)
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CODListView::CODListView() = default;

CODListView::~CODListView()
{
    if (m_list.m_hWnd)
        m_list.DestroyWindow();
    if (m_container.m_hWnd)
        m_container.DestroyWindow();
}

BOOL CODListView::PreCreateWindow(CREATESTRUCT& cs)
{
    const BOOL r = CView::PreCreateWindow(cs);
    // Keeps the low word, where control-specific styles live; the WS_ bits are added at creation.
    m_dwListStyle = static_cast<DWORD>(cs.style) & 0xFFFF;
    return r;
}

void CODListView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    // Skipped on repeated calls, and when GetListCtrl supplies a list other than m_list.
    if (!m_bInitialised && GetListCtrl() == &m_list) {
        const DWORD style = m_dwListStyle | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        RECT rc;
        GetClientRect(&rc);
        if (!m_container.Create(&rc, this, 0, WS_CHILD | WS_VISIBLE))
            AfxThrowMemoryException();
        if (!m_list.Create(style, rc, &m_container, 0))
            AfxThrowMemoryException();
        m_container.m_pChild = &m_list;
    }
    m_bInitialised = TRUE;
}

void CODListView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    // WM_SIZE can arrive before OnInitialUpdate has created the container.
    if (m_bInitialised && m_container.m_hWnd) {
        RECT rc;
        GetClientRect(&rc);
        m_container.MoveWindow(&rc, TRUE);
    }
}

void CODListView::OnSetFocus(CWnd*)
{
    CODListCtrl* list = GetListCtrl();
    if (m_bInitialised && list && list->m_hWnd)
        list->SetFocus();
}
