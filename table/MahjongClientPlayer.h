// The table's player: the rules player with a place on the screen. It lays its hand, melds,
// discards, wall stacks and flowers out from the theme's points and the tile metrics, draws them
// and its panel, restores itself from a table snapshot, finds the hand tile under the mouse and
// lets its tiles fly when it moves.
//
// Lock order: the animation table's lock before the player's, everywhere (the render thread
// draws inside the table's lock and takes the player's).
#pragma once

#include "host/base/geometry.h"
#include "rules/MahJongPlayer.h"
#include "table/AnimationMgr.h"
#include "table/TableFrame.h"

// Panel strings: the banker count and its face, the multiplier and its faces.
#define IDS_PANEL_BANKER 13228
#define IDS_PANEL_BANKER_FACE 13229
#define IDS_PANEL_MULTIPLIER 13230
#define IDS_PANEL_FACE_OLD 13231
#define IDS_PANEL_FACE 13232

class CMahjongClientObj;
class CMahjongClientTile;
class CThemeManager;
struct ResultRecord;

// Screen positions.
constexpr int SCREEN_LEFT = 0;
constexpr int SCREEN_TOP = 1;
constexpr int SCREEN_RIGHT = 2;
constexpr int SCREEN_OWN = 3;
constexpr int PANEL_ALPHA_DIM = 120;
constexpr int PANEL_ALPHA_NORMAL = 200;
constexpr int PANEL_ALPHA_HIGHLIGHT = 255;
constexpr int PLAYER_STATE_READY_MARK = 0x02;
// The items whose badges a panel shows.
constexpr int ITEM_DOUBLE = 11004;
constexpr int ITEM_TORTOISE = 11006;

class CMahjongClientPlayer : public CMahJongPlayer, public IAnimListener {
public:
    CMahjongClientPlayer(int nSeat, int nPlayerCount);
    ~CMahjongClientPlayer() override;

    void Reset() override;
    // The ready state shows in the badge the render thread draws.
    void SetReadyState(int nState, int bSelfDrawOnly, int bKongAllowed) override;
    int IsAutoPlay() override;
    CMahJongTile* ChooseDiscard() override;
    void AddFlower(CMahJongTile* pTile) override;
    void DrawTile(CMahJongTile* pTile, int nDrawKind) override;
    void Discard(CMahJongTile* pTile, int nFlag) override;
    void Chow(CMahJongTile* pClaimed, CMahJongTile** ppTiles, int nFromSeat) override;
    void Pung(CMahJongTile* pClaimed, CMahJongTile** ppTiles, int nFromSeat) override;
    void Kong(CMahJongTile* pClaimed, CMahJongTile** ppTiles, int nCount, int nFromSeat) override;

    void OnAnimEvent(DWORD dwEvent, AnimEntry* pEntry) override;
    void Draw(HDC hdc, AnimEntry* pEntry) override;

    // The game object whose tiles, wall and configuration the player lays out with.
    void SetGame(CMahjongClientObj* pGame) { m_pGame = pGame; }
    CMahjongClientObj* GetGame() const { return m_pGame; }

    void SetScreenPos(int nOwnOrder);
    int GetScreenPos() const { return m_nScreenPos; }
    void SetState(int nBit, int nValue, const BYTE* pReadyPayload = nullptr, size_t nReadyLen = 0);
    void SetPanelAlpha(BOOL bDim, int nMode);

    // Slot geometry: FALSE and (0, 0) for an index out of range.
    BOOL GetHandSlotPos(int nSlot, POINT* pt) const;
    BOOL GetMeldSlotPos(int nTile, int nMeld, POINT* pt) const;
    BOOL GetDiscardSlotPos(int nIndex, POINT* pt) const;
    BOOL GetWallSlotPos(int nStack, BOOL bUpper, POINT* pt) const;
    // The panel size at which the avatar shows its whole portrait.
    static constexpr int kAvatarPortrait = 76;
    // Where flower icon i of the line lies; FALSE past the line's room.
    BOOL GetFlowerSlotRect(int i, RECT* prc) const;
    // The panel's name lines in the DC's font; the number of lines.
    int GetNameLines(HDC hdc, char (*pszLines)[48], RECT* prcLines) const;

    // The longest motion's time in ms (0 without animation).
    int LayOutHand(BOOL bAnimate, BOOL bSortAll);
    void MoveToDrawnSlot(int nCode);
    void LayHandOpen(BOOL bNormal, BOOL bFaceUp);
    void AddDealtTiles(CMahJongTile** ppTiles, int n);
    int ResetHandSlots();
    void RelayoutAfterTheme();
    void OpenHandForResult(const ResultRecord& result);
    // The snapshot's payload; FALSE when a count or seat of this seat is out of its room.
    BOOL RestoreFromSnapshot(const BYTE* pPayload, size_t nLen, int nOwnSeat);
    static BOOL CheckSnapshotSeat(const BYTE* pPayload, size_t nLen, int nSeat);
    void PlaceWallStack(BOOL bUpper, int nStack, CMahJongTile** ppWall, CMahJongTile** ppDisplay, int dx, int dy);
    void StepShuffleStacks(int nFrame, int nFrames);
    void SlideWall(int nFrame);
    void PlaceAllStacks();

    void DrawTiles(HDC hdc);
    void DrawPanel(HDC hdc);

    int GetHandCount() const { return m_nHandCount; }
    CMahjongClientTile* GetHandTile(int i) const;
    int GetMeldCount() const { return m_nMeldCount; }
    CMahjongClientTile* GetMeldTile(int nMeld, int nTile) const;
    int GetMeldType(int nMeld) const;
    int GetFlowerCount() const { return m_nFlowerCount; }
    CMahjongClientTile* GetFlowerTile(int i) const;
    CMahjongClientTile* GetDiscardTile(int i) const;

    // Selection and marks.
    CMahjongClientTile* HitTestHand(const POINT* pt);
    BOOL SelectByCodes(const int* pCodes, int n);
    CMahjongClientTile* SetTileMark(int nCode, int nValue);
    void ClearTileMarks();
    void CountHandKinds(int* pCounts);
    void PlayAwardSparkle();

    // The screen-position arrays of the theme, by key prefix ("ptHandFirstTile").
    POINT ThemePoint(const char* pszKey) const;
    RECT ThemeRect(const char* pszKey) const;

    int m_nScreenPos;
    BYTE m_nPanelAlpha;
    int m_nDiscardCols;
    int m_nDiscardRows;
    int m_nBankerCount;
    int m_bSavedAlpha;
    BYTE m_nSavedAlpha;
    int m_bMarksSet;
    // Seat fields the rules player has no name for.
    DWORD m_dwClaimPermission;
    int m_bHandShown;
    int m_nMultiplier; // -1 none
    int m_nPlayerValue;

protected:
    int FullHand() const;
    int SortRange(BOOL bSortAll);
    int HandRow() const { return m_nScreenPos; }
    void FollowUp(int nPeriod, int nFrames, BOOL bStart, int* pId);
    void DrawFlowersAndItems(HDC hdc, CThemeManager* pTheme);
    void DrawNames(HDC hdc, CThemeManager* pTheme);
    void DrawRotatedText(HDC hdc, const char* psz, int nHeight, int nWeight, int nFaceId, int x, int y, BOOL bAa);

    CMahjongClientObj* m_pGame;
};

// Takes the animation table's lock, then the player's, and gives both back.
class CPlayerListLock {
public:
    explicit CPlayerListLock(CMahJongPlayer* pPlayer);
    ~CPlayerListLock();
    CPlayerListLock(const CPlayerListLock&) = delete;
    CPlayerListLock& operator=(const CPlayerListLock&) = delete;

private:
    CAnimationMgr* m_pTable;
    CMahJongPlayer* m_pPlayer;
};
