#include "skin/FrameBmpDialog.h"

BEGIN_MESSAGE_MAP(CFrameBmpDialog, CDialog)
END_MESSAGE_MAP()

CFrameBmpDialog::CFrameBmpDialog(UINT nIDTemplate, CWnd* pParent)
    : CDialog(nIDTemplate, pParent)
    , m_hbmTopLeft(nullptr)
    , m_hbmTop(nullptr)
    , m_hbmTopRight(nullptr)
    , m_hbmLeft(nullptr)
    , m_hbmRight(nullptr)
    , m_hbmBottomLeft(nullptr)
    , m_hbmBottom(nullptr)
    , m_hbmBottomRight(nullptr)
    , m_hbmBackground(nullptr)
    , m_hbmClose(nullptr)
    , m_sizeBackground {}
    , m_sizeLeft {}
    , m_sizeRight {}
    , m_sizeBottom {}
    , m_sizeBottomLeft {}
    , m_sizeBottomRight {}
    , m_sizeTopLeft {}
    , m_sizeTop {}
    , m_sizeTopRight {}
    , m_sizeClose {}
    , m_bCloseHover(0)
    , m_bClosePressed(0)
    , m_bDrawText(1)
    , m_pTitleFont(nullptr)
    , m_crTitle(0)
{
}

CFrameBmpDialog::~CFrameBmpDialog() { }
BOOL CFrameBmpDialog::OnInitDialog() { return CDialog::OnInitDialog(); }
void CFrameBmpDialog::DrawFrame() { }
BOOL CFrameBmpDialog::LoadFrameBitmaps() { return FALSE; }
void CFrameBmpDialog::FreeFrameBitmaps() { }
void CFrameBmpDialog::ApplyRegion() { }
SIZE CFrameBmpDialog::GetMinFrameSize() const { return SIZE { 1, 1 }; }
FrameZones CFrameBmpDialog::GetZones(int, int) const { return FrameZones {}; }
void CFrameBmpDialog::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
void CFrameBmpDialog::OnNcPaint() { Default(); }
BOOL CFrameBmpDialog::OnEraseBkgnd(CDC*) { return TRUE; }
void CFrameBmpDialog::OnPaint() { Default(); }
LRESULT CFrameBmpDialog::OnNcHitTest(CPoint) { return Default(); }
void CFrameBmpDialog::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CFrameBmpDialog::OnNcLButtonUp(UINT, CPoint) { Default(); }
void CFrameBmpDialog::OnNcRButtonUp(UINT, CPoint) { Default(); }
void CFrameBmpDialog::OnSize(UINT, int, int) { Default(); }
void CFrameBmpDialog::OnDestroy() { Default(); }
