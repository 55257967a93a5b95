#include "skin/FloatTextWnd.h"

#include <cstring>

BEGIN_MESSAGE_MAP(CFloatTextWnd, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

CFloatTextWnd::CFloatTextWnd()
    : m_nNextEffect(0)
    , m_nQueueIn(0)
    , m_nQueueOut(0)
    , m_nStartPercent(0)
    , m_nEndPercent(0)
    , m_nCenterX(0)
    , m_nDuration(0)
    , m_crText(static_cast<COLORREF>(-1))
    , m_crOutline(static_cast<COLORREF>(-1))
{
    std::memset(m_szQueue, 0, sizeof m_szQueue);
}

CFloatTextWnd::~CFloatTextWnd() { }
BOOL CFloatTextWnd::Create(CWnd*) { return FALSE; }
BOOL CFloatTextWnd::AddText(LPCSTR text) { return text && *text ? Enqueue(text) : FALSE; }
BOOL CFloatTextWnd::Enqueue(LPCSTR) { return FALSE; }
BOOL CFloatTextWnd::StartNext() { return TRUE; }
BOOL CFloatTextWnd::StartText(LPCSTR) { return FALSE; }
void CFloatTextWnd::OnTimer(UINT_PTR) { Default(); }
