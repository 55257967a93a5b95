// The score history: a small grid over the table with a row per hand played (its label and each
// seat's change) and the running totals last, the players' names over their columns with the
// own column tinted, and below the grid the winning hand of the selected row as tile pictures.
#pragma once

#include "host/base/cstring.h"
#include "rules/MahJongRecords.h"
#include "skin/SkinButton.h"
#include "windows/BackBuffer.h"
#include "windows/GameWindowSet.h"

#include <vector>

class CMainFrame;
class CMahjongClientTile;
class CSkinScrollBar;

struct ScoreRow {
    char szLabel[16];
    int anScore[4]; // by seat; the running sums in the totals row
    EvalResult eval; // all zero without one
    int nWildCode; // the game's wild tile when the row was added, 0 for none
};
static_assert(sizeof(ScoreRow) == 1196);

class CScoreWnd : public CWnd, public IGameWindow {
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDC_CLOSE = 137,
        IDC_SCROLLBAR = 138,
        kMaxSprites = 26,
        kRegionBand = 20,
        kReservedRows = 9,
        kDefaultOffset = 20, // "ScoreDefault.bmp" stands this far right of its point
    };
    static constexpr COLORREF kHighlight = RGB(161, 214, 177);
    static constexpr COLORREF kOwnColumn = RGB(155, 203, 234);
    static constexpr COLORREF kTextColour = RGB(60, 40, 20);

    explicit CScoreWnd(CMainFrame* pOwner);
    ~CScoreWnd() override;

    // The hidden popup owned by the frame; FALSE (logged) when it or a part of it cannot be made.
    BOOL Create();
    // A row before the totals: the hand's number, each seat's change, the evaluation or null.
    void AddHandRow(int nHand, const int* anScore, const EvalResult* pEval);
    // Shown with the last hand selected, only while the frame is shown and this window is not;
    // 1 when shown.
    int ShowAtLayout();
    void ApplyTheme() override;
    // The seat's user name; shortened, a name of more than 12 bytes becomes its first 9 bytes (8
    // where 9 would split a character) and "...".
    CString GetPlayerName(int nSeat, BOOL bShorten) const;
    static CString ShortenName(const char* pszName, size_t nWidth, BOOL bShorten);
    // The visible row offset under a client point, or -1.
    int HitCell(POINT pt) const;
    void Redraw();
    // The layout values of the theme, the integers at their defaults when 0 or below.
    void ReadLayout();

    CMainFrame* m_pOwner;
    CSkinScrollBar* m_pScrollBar = nullptr;
    CSkinButton m_btnClose;
    CBackBuffer m_back;
    std::vector<ScoreRow> m_rows;
    int m_nFirstRow = 0;
    int m_nSelected = -1;
    HBRUSH m_hbrHighlight = nullptr;
    HBRUSH m_hbrOwnColumn = nullptr;
    CMahjongClientTile* m_apSprite[kMaxSprites] = {};
    int m_nSprites = 0;

    RECT m_rcWnd {};
    POINT m_ptList {};
    POINT m_ptTile {};
    int m_nRowHeight = 16;
    int m_nFirstColWidth = 73;
    int m_nColWidth = 80;
    int m_nMaxRow = 9;
    RECT m_rcScrollBar {};
    RECT m_rcOkBtn {};
    POINT m_ptDefault {};
    BOOL m_bCutLogged = FALSE;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnClose();
    afx_msg void OnBtnClose();
    afx_msg LRESULT OnScrollPos(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetToolTipText(WPARAM wParam, LPARAM lParam);

private:
    int SeatCount() const;
    void DrawHand(HDC hdc, const ScoreRow& row);
    void DrawDefault(HDC hdc);
};
