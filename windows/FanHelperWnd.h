// The fan calculator: the player tries out a winning hand and sees the fans it would score. It
// opens with the own hand, melds and flowers; tiles are replaced through the tile picker, melds
// built from the hand and dissolved through a context menu, the situation chosen with five
// option boxes, and the game's own judge evaluates the hand, whose fans are listed two to a row.
// The hand model (the hand, melds, flowers and kind counts) works apart from the window.
#pragma once

#include "host/user/button.h"
#include "rules/MahJongRecords.h"
#include "skin/SkinButton.h"
#include "windows/BackBuffer.h"
#include "windows/GameWindowSet.h"
#include "windows/TilePickerDlg.h"

#include <vector>

class CMahJongPlayer;
class CSkinScrollBar;
class CThemeManager;

#define IDR_FANHELPER_MENU 131
#define ID_FANHELPER_CHOW 40004
#define ID_FANHELPER_PUNG 40005
#define ID_FANHELPER_KONG 40006
#define ID_FANHELPER_CONCEALED_KONG 40007
#define IDS_FANHELPER_HINT 13237
#define IDS_FANHELPER_POINTS 13103
#define IDS_FAN_NAME_FIRST 13000

class CFanHelperWnd : public CWnd, public IGameWindow {
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDC_CALCULATE = 151,
        IDC_RESET = 152,
        IDC_CLOSE = 153,
        IDC_SELF_DRAWN = 154,
        IDC_LAST_OF_WALL = 155,
        IDC_LAST_OF_KIND = 156,
        IDC_KONG_DRAW = 157,
        IDC_ROB_KONG = 158,
        IDC_CLEAR = 164,
        IDC_SCROLLBAR = 165,
        kHandMax = 20,
        kMeldMax = 6,
        kFlowerMax = 8,
        kKinds = 34,
        kOptions = 5,
        kLinesShown = 8,
        kTileWidth = 20,
        kMeldWidth = 63,
        kLastTileGap = 265, // the last hand tile's offset, 5 pixels after the 14th place
        kRegionBand = 20,
        kOverlayAlpha = 80,
        kPickerHeight = 95,
        kPickerFlip = 140, // clicks this far right of the hand open the picker to their left
    };
    // The menu items a hand tile allows, one bit each.
    enum { MENU_CHOW = 1, MENU_PUNG = 2, MENU_KONG = 4, MENU_CONCEALED_KONG = 8 };
    // Drawing styles of a tile.
    enum { STYLE_STANDING, STYLE_LAID, STYLE_BACK };
    static constexpr COLORREF kNameColour = 0xEEE0CD;
    static constexpr COLORREF kPointsColour = 0x00BFFF;
    static constexpr COLORREF kNoWinColour = 0x00FF00;
    static constexpr COLORREF kHintColour = 0xEEE0CD;

    explicit CFanHelperWnd(CMainFrame* pFrame);
    ~CFanHelperWnd() override;

    // The hidden popup "FanHelper" owned by the frame.
    BOOL Create();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Only when it exists, the frame is visible and it is hidden: at the layout's place, shown
    // with the command; SW_SHOW loads the own hand again.
    void ShowAtLayout(int nShowCmd);
    void OnBtnReset();
    void ResetHand();
    void OnBtnClose();
    void EnableReset(BOOL bEnable);
    void SetResetBlink(BOOL bBlink);
    void ApplyTheme() override;

    void Calculate();
    // The judge's verdict on the record, the fan lines, the bar and the drawing.
    void Evaluate(HandInfo* pHand);
    void OnOption(UINT nId);
    void OnBtnClearResult();
    void DrawResults();
    void DrawHint();
    // No meld built here, and the own player has declared ready.
    BOOL OwnFlagApplies() const;

    // ---- The hand model ----
    // type * 9 + rank for the suits and winds, 31 + rank for the dragons; -1 for flowers,
    // seasons and tiles that name no kind.
    static int KindIndex(int nType, int nRank);
    static int KindIndex(const TileInfo& t) { return KindIndex(t.type, t.rank); }
    // A tile a hand can hold: a suit or an honour of a real rank.
    static BOOL IsHandTile(const TileInfo& t) { return t.code != 0 && KindIndex(t) >= 0; }
    static BOOL IsFlowerTile(const TileInfo& t) { return t.type == 5 || t.type == 6; }
    BOOL IsWildKind(const TileInfo& t) const;
    // Ascending by type * 16 + rank, then the wild kind's tiles to the front.
    void SortTiles(TileInfo* pTiles, int n) const;
    int HitHandTile(int x) const;
    int HitMeld(int x) const;
    // The lowest copy (1 to 4) of the kind that no calculator tile but pExcept holds; 0 when all
    // four are held.
    int FreeCopy(int nType, int nRank, const TileInfo* pExcept) const;
    // A picked face put in place of hand tile nIndex; FALSE (nothing changed) for a fifth tile of
    // a kind, with *pFifth set, or for an index or face that is not there.
    BOOL ReplaceTile(int nIndex, const PickedTile& picked, BOOL* pFifth);
    // The items the tile at nIndex allows (MENU_ bits); the selection remembers the tile and its
    // chow partners.
    UINT MenuItemsFor(int nIndex);
    // The meld of a menu command from the selection, checked again; FALSE when it no longer
    // applies.
    BOOL BuildMeld(UINT nCommand);
    BOOL DissolveMeld(int nMeld);
    // FALSE when the hand cannot be judged: a flower, an empty or impossible tile, or more tiles
    // than the record holds.
    BOOL MakeHandInfo(HandInfo* pHand) const;
    int GetWinFlags() const;
    int GetKindCount(int nType, int nRank) const;

    TileInfo m_aHand[kHandMax] {};
    MeldInfo m_aMelds[kMeldMax] {};
    TileInfo m_aFlowers[kFlowerMax] {};
    int m_nFlowerCount = 0;
    int m_nMeldCount = 0;
    int m_nHandCount = 14;
    int m_nSeatWind = 0;
    int m_nRoundWind = 0;
    int m_anKindCount[kKinds] {};
    int m_anSelect[3] {};
    CSkinButton m_btnCalculate, m_btnReset, m_btnClose, m_btnClear;
    CButton m_abtnOption[kOptions];
    CSkinScrollBar* m_pScrollBar = nullptr;
    CMainFrame* m_pFrame;
    CBackBuffer m_back;
    RECT m_rcHand {};
    RECT m_rcHandTiles {};
    int m_anOption[kOptions] {};
    int m_nFirstLine = 0;
    std::vector<FanRecord> m_vFanLines;
    int m_nResult = 0;
    EvalResult m_eval {};
    int m_bResetBlink = 0;
    // The wild tile appended to the loaded hand, which counts in no kind (0 once it is gone).
    int m_nUncountedCode = 0;
    // A meld was built here since the hand was loaded.
    BOOL m_bMeldBuilt = FALSE;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnDestroy();
    afx_msg void OnWindowPosChanged(WINDOWPOS* lpwndpos);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnClose();
    afx_msg LRESULT OnScrollPos(WPARAM wParam, LPARAM lParam);
    afx_msg void OnOptionCommand(UINT nId);

private:
    CThemeManager* Theme() const;
    // The hand rectangles from the layout's first tile, before any meld.
    void PlaceHandRects();
    void MoveHandRects(int nMelds);
    void SkinButtons(CThemeManager* pTheme);
    void DrawBackground();
    void DrawHand(HDC hdc, int x, int y);
    void DrawTile(HDC hdc, int x, int y, const TileInfo& t, int nStyle);
    // The face cell of the tile in "FanHelperTile.bmp"; FALSE for a tile that is not drawn.
    static BOOL TileImageCell(const TileInfo& t, int nStyle, int* pColumn, int* pRow);
    void BlitFromTheme(HDC hdc, int x, int y, int cx, int cy, HBITMAP hbm, int xSrc, int ySrc);
    void DrawNoWin(HDC hdc);
    void RaiseKind(int nType, int nRank);
    void LowerKind(int nType, int nRank);
    void RemoveHandTiles(const int* anIndex, int n);
};
