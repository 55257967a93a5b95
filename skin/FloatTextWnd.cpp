/*
 * Feeds queued texts into a ring of ten rising-text effects drawn over the parent window. Enqueue
 * copies a text into a ring of ten entries and tries StartNext at once; entries that must wait are
 * retried by the timer handler, which runs at 100 ms. That handler also steps the running effects,
 * invalidates their united dirty area on the parent, and stops the timer when none is running.
 * Create has to come first, because StartText fails without a window and StartNext then frees the
 * entry all the same.
 */
#include "skin/FloatTextWnd.h"

#include "host/base/strings.h"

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

CFloatTextWnd::~CFloatTextWnd()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

BOOL CFloatTextWnd::Create(CWnd* pParent)
{
    if (!pParent || !::IsWindow(pParent->m_hWnd))
        return FALSE;
    // A hidden child: it only carries the timer; the texts rise over the parent.
    return CreateEx(0, nullptr, "", WS_CHILD, 0, 0, 0, 0, pParent->m_hWnd, nullptr);
}

BOOL CFloatTextWnd::AddText(LPCSTR text)
{
    // An entry with an empty first byte reads as free, so an empty text must not enter the queue.
    if (!text || !*text)
        return FALSE;
    return Enqueue(text);
}

BOOL CFloatTextWnd::Enqueue(LPCSTR text)
{
    // A text still waiting at the write index means the ring has come full circle and is full.
    if (!text || m_szQueue[m_nQueueIn][0])
        return FALSE;
    lstrcpyn(m_szQueue[m_nQueueIn], text, sizeof m_szQueue[m_nQueueIn]);
    m_nQueueIn = (m_nQueueIn + 1) % 10;
    StartNext();
    if (m_hWnd)
        SetTimer(FLOATTEXT_TIMER, 100, nullptr);
    return TRUE;
}

BOOL CFloatTextWnd::StartNext()
{
    if (!m_szQueue[m_nQueueOut][0])
        return TRUE;
    // The effect started last sits one before the next slot: for slot 0 that is (0 + 9) % 10 = 9.
    const CRisingText& last = m_Effects[(m_nNextEffect + 9) % 10];
    if (!last.IsFarEnough())
        return FALSE;
    StartText(m_szQueue[m_nQueueOut]);
    // Shown or dropped, the entry is free again.
    m_szQueue[m_nQueueOut][0] = 0;
    m_nQueueOut = (m_nQueueOut + 1) % 10;
    return TRUE;
}

BOOL CFloatTextWnd::StartText(LPCSTR text)
{
    if (!m_hWnd || !::IsWindow(m_hWnd))
        return FALSE;
    CWnd* parent = GetParent();
    if (!parent)
        return FALSE;
    // Made at the first text and reused afterwards, from the parent's font with height, weight and
    // face replaced. A parent that answers WM_GETFONT with null makes the start fail.
    if (!m_font.m_hObject) {
        HFONT parentFont = reinterpret_cast<HFONT>(parent->SendMessage(WM_GETFONT));
        LOGFONT lf {};
        if (!parentFont || !::GetObject(parentFont, sizeof lf, &lf))
            return FALSE;
        lf.lfHeight = -20;
        lf.lfWeight = 1000;
        lstrcpyn(lf.lfFaceName, "楷体_GB2312", sizeof lf.lfFaceName);
        if (!m_font.CreateFontIndirect(&lf))
            return FALSE;
    }
    // -1 means not set; the default 0xFFFF is yellow, since a COLORREF keeps red in its low byte.
    if (m_crText == static_cast<COLORREF>(-1))
        m_crText = 0xFFFF;
    if (m_crOutline == static_cast<COLORREF>(-1))
        m_crOutline = 0;
    if (m_nDuration == 0)
        m_nDuration = 7000;
    CRisingText& slot = m_Effects[m_nNextEffect];
    if (!slot.m_bDone)
        return FALSE;
    if (!slot.Start(
            text, parent, m_nEndPercent, m_nStartPercent, m_nCenterX, m_nDuration, &m_font, m_crText, m_crOutline))
        return FALSE;
    SetTimer(FLOATTEXT_TIMER, 100, nullptr);
    m_nNextEffect = (m_nNextEffect + 1) % 10;
    return TRUE;
}

void CFloatTextWnd::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == FLOATTEXT_TIMER) {
        StartNext();
        bool any = false;
        RECT dirty { 0, 0, 0, 0 };
        // The next slot is the oldest one, so stepping runs from the oldest text to the newest.
        for (int i = 0; i < 10; ++i) {
            CRisingText& effect = m_Effects[(m_nNextEffect + i) % 10];
            if (effect.m_bDone)
                continue;
            effect.Step();
            ::UnionRect(&dirty, &dirty, &effect.m_rcDirty);
            any = true;
        }
        if (!any)
            KillTimer(FLOATTEXT_TIMER);
        else if (CWnd* parent = GetParent())
            parent->InvalidateRect(&dirty, TRUE);
    }
    Default();
}
