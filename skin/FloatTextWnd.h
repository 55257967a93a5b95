// The floating-notice window: texts queued on it rise one after another over its parent, each
// starting when the one before has risen far enough.
#pragma once

#include "skin/RisingText.h"

#define FLOATTEXT_TIMER 13528

class CFloatTextWnd : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    CFloatTextWnd();
    ~CFloatTextWnd() override;

    // Makes the (hidden) window as a child of the parent the texts rise over.
    BOOL Create(CWnd* pParent);
    // FALSE for no text or an empty one, else as Enqueue.
    BOOL AddText(LPCSTR text);
    // FALSE when the queue is full; the text is dropped.
    BOOL Enqueue(LPCSTR text);
    // FALSE while the last started text has not risen far enough.
    BOOL StartNext();
    BOOL StartText(LPCSTR text);

    CRisingText m_Effects[10];
    int m_nNextEffect;
    char m_szQueue[10][256];
    int m_nQueueIn;
    int m_nQueueOut;
    int m_nStartPercent;
    int m_nEndPercent;
    int m_nCenterX;
    int m_nDuration;
    COLORREF m_crText;
    COLORREF m_crOutline;
    CFont m_font;

protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent);
};
