// Moving text: rows of text items (plain text or links with tips, colours and fonts of their own)
// drawn into a rectangle of an owner window, each row sliding sideways at its own speed and the
// block sliding up or down, both wrapping around seamlessly. It is not a window: the owner draws
// it in its paint and steps it on its own timer, or, without an owner window, a thread of the
// object's own steps it.
#pragma once

#include "host/user/afxwin.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

struct TxtMovItem {
    CString strText;
    CString strLink;
    CString strTip;
    COLORREF crNormal = static_cast<COLORREF>(-1); // -1: the object's colour
    COLORREF crHot = static_cast<COLORREF>(-1);
    COLORREF crVisited = static_cast<COLORREF>(-1);
    LOGFONT* pFont = nullptr; // not owned; null: the object's font
    int nSpacing = 0; // pixels before the item
    int nFlags = kPlain;

    enum { kPlain = 1, kLink = 2, kHot = 0x10, kVisited = 0x20 };
};

struct TxtMovRow {
    std::vector<TxtMovItem> vItems;
    int nTopGap = 0;
    float fSpeed = 0.0f; // pixels per step
    int nWrapGap = 0; // added to the length of the row's wrap cycle
    int nAlign = 0; // 0 left, 1 centre, 2 right
};

class CODTxtMov {
public:
    enum { kNormal, kFocus, kLink, kLinkFocus, kVisited, kColours };
    // Section "ODTxtMov": the colours of plain text, hot text, links, hot links and visited links.
    static COLORREF s_crTheme[kColours];
    static void LoadTheme();

    CODTxtMov();
    virtual ~CODTxtMov();
    CODTxtMov(const CODTxtMov&) = delete;
    CODTxtMov& operator=(const CODTxtMov&) = delete;

    // Each colour that was not set by SetColor takes the theme's.
    virtual void ApplyTheme();
    // One step on the owner's timer; on the object's own thread, the whole movement.
    virtual int Step();
    virtual BOOL Run(BOOL start);
    // With a drawing context: measures and draws. Without one: invalidates where the rows are.
    virtual void Draw(CDC* dc, const RECT* rect);
    virtual void Invalidate(const RECT* rect, BOOL erase);
    virtual void Update();

    // One row per line ("\n"); an empty line in the middle becomes a single space.
    void SetText(const CString& text);
    void Clear();
    void ParseText(const CString& text);
    int AddRow(int topGap, int alignment, float speed, int wrapGap);
    void AddItem(int row, const CString& text, const CString& link, const CString& tip, int spacing,
        COLORREF normal = static_cast<COLORREF>(-1), COLORREF hot = static_cast<COLORREF>(-1),
        COLORREF visited = static_cast<COLORREF>(-1), LOGFONT* font = nullptr);
    void SetItem(int row, int item, const TxtMovItem& from);
    void GetItem(int row, int item, TxtMovItem& to);
    // invalidateMode 1 repaints the client area, 0 sends WM_NCPAINT (text in a non-client area).
    void SetOwner(CWnd* owner, UINT timerId, BOOL invalidateMode);
    void SetRunning(BOOL run);
    BOOL IsRunning() const { return m_bRunning; }
    void SetMouse(BOOL inside, const POINT* point);
    // which: 1 the link, 2 the tip, any other the text of the item under the mouse.
    BOOL GetHotText(CString& out, int which);
    void MarkHotVisited();

    // Setters the interface leaves to the implementer.
    void SetColor(int index, COLORREF colour);
    COLORREF GetColor(int index) const;
    void SetFont(const LOGFONT& font) { m_lf = font; }
    const LOGFONT& GetFont() const { return m_lf; }
    void SetDefaultRow(int topGap, int alignment);
    // Vertical alignment 0 top, 1 centre, 2 bottom; gap added to the vertical wrap cycle.
    void SetVertical(int alignment, int gap, float speed);
    void SetStepPeriod(int ms) { m_nStepPeriod.store(ms); }
    int GetStepPeriod() const { return m_nStepPeriod.load(); }
    void SetRowSpeed(int row, float speed, int wrapGap);

    int GetRowCount();
    int GetItemCount(int row);
    float GetRowOffset(int row);
    float GetVerticalOffset();
    int GetRowWidth(int row);
    POINT GetHotPosition();
    BOOL IsOnOwnThread() const { return m_thread.joinable(); }
    // What the movement thread waits on between its steps.
    HANDLE GetWakeEvent() const { return m_hWake; }

protected:
    bool OwnerTimer() const;
    bool OwnerIsWindow() const;
    void StepOnce();
    void Measure(CDC* dc);
    void DrawRows(CDC* dc, const RECT& rc, int y);
    void DrawRow(CDC* dc, const RECT& rc, int row, int y);
    void DrawSegment(CDC* dc, const RECT& rc, int row, int x, int y);
    // The item's font with the underline of its kind.
    LOGFONT ItemFont(const TxtMovItem& item) const;
    COLORREF ItemColour(const TxtMovItem& item) const;
    void ThreadBody();
    void StopThread();

    COLORREF m_crColour[kColours];
    BOOL m_bOverridden[kColours];
    LOGFONT m_lf;
    int m_nDefaultRowGap;
    int m_nDefaultRowAlign;
    int m_nVertAlign;
    int m_nVertGap;
    float m_fVertSpeed;
    std::atomic<int> m_nStepPeriod;
    CWnd* m_pOwner;
    BOOL m_bOwnerTimer;
    BOOL m_bInvalidateMode;
    UINT m_nTimerId;
    int m_nHotRow;
    int m_nHotItem;
    BOOL m_bMouseInside;
    POINT m_ptMouse;
    BOOL m_bRunning;
    RECT m_rcLast;
    std::vector<int> m_vRowWidths;
    std::vector<int> m_vRowHeights;
    int m_nTotalHeight;
    float m_fVertOffset;
    std::vector<float> m_vRowOffsets;
    std::vector<TxtMovRow> m_vRows;
    std::thread m_thread;

    // Rows, offsets and measures, shared with the movement thread: held by Step, Draw and every
    // change of the rows.
    std::recursive_mutex m_lock;
    // The thread waits on it for the step period, on whatever clock is in force.
    HANDLE m_hWake;
    std::atomic<bool> m_bStop;
};
