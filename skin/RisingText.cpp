#include "skin/RisingText.h"

CRisingText::CRisingText()
    : m_bDone(1)
    , m_rcDirty {}
    , m_rcCur {}
    , m_rcPrev {}
    , m_rcStart {}
    , m_pParent(nullptr)
    , m_nEndPercent(0)
    , m_nStartPercent(0)
    , m_nCenterX(0)
    , m_nDuration(0)
    , m_pOldFont(nullptr)
    , m_dStep(0)
    , m_nSteps(0)
    , m_nStep(0)
    , m_crText(0)
    , m_crOutline(0)
    , m_pOldBitmap(nullptr)
{
}

CRisingText::~CRisingText() { Release(); }
BOOL CRisingText::Start(LPCSTR, CWnd*, int, int, int, int, CFont*, COLORREF, COLORREF) { return FALSE; }
BOOL CRisingText::Step() { return FALSE; }
BOOL CRisingText::IsFarEnough() const { return TRUE; }
void CRisingText::Draw(CDC*) const { }
void CRisingText::Release() { }
