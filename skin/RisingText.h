// One rising text: a text that moves up over a window from a start height to an end height in
// steps of 100 ms, outlined in one colour and filled with another.
#pragma once

#include "host/user/afxwin.h"

class CRisingText {
public:
    CRisingText();
    ~CRisingText();
    CRisingText(const CRisingText&) = delete;
    CRisingText& operator=(const CRisingText&) = delete;

    // Zero arguments take the defaults: end 20 and start 70 percent of the parent's client
    // height, centre at half its width, 3000 ms.
    BOOL Start(LPCSTR text, CWnd* pParent, int endPercent, int startPercent, int centerX, int durationMs, CFont* pFont,
        COLORREF crText, COLORREF crOutline);
    // One step up; FALSE (and idle) after the last.
    BOOL Step();
    // Idle, or risen by more than its height and a fifth.
    BOOL IsFarEnough() const;

    CString m_strText;
    int m_bDone; // idle: finished or never started
    RECT m_rcDirty;
    RECT m_rcCur;
    RECT m_rcPrev;
    RECT m_rcStart;
    CWnd* m_pParent;
    int m_nEndPercent, m_nStartPercent;
    int m_nCenterX;
    int m_nDuration;
    CFont m_font;
    CFont* m_pOldFont;
    double m_dStep;
    int m_nSteps;
    int m_nStep;
    CDC m_dcMem;
    COLORREF m_crText, m_crOutline;
    CBitmap m_bmp;
    CGdiObject* m_pOldBitmap;
    CPen m_pen;
    CBrush m_brush;

private:
    void Release();
    // What the memory DC held before; restored by handle, since the wrappers of the two
    // pointers above are the class library's temporary ones and do not outlive a message.
    HGDIOBJ m_hOldFont = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
};
