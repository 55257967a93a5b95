// The table's game object: the rules game object with what a table on screen needs: the game
// configuration, the hand and round values shown, the pending action request and the own claim
// and ready results, the wall's display table, the large last discard, the deal worker, and the
// drawing of walls and table with the animations of the walls and of a revealed hand.
//
// Records are whole frames as the socket hands them (header, then the payload); each operation
// reads its fields with bounds checks and changes nothing when a field is missing or out of range.
#pragma once

#include "host/base/types.h"
#include "rules/MahJongJudge.h"
#include "rules/MahJongObj.h"
#include "table/AnimationMgr.h"
#include "table/GameMsgRecords.h"
#include "table/GameView.h"

#include <vector>

class CMahjongClientTile;
class CMahjongClientPlayer;
struct MsgHeader;
class CGameFrame;

enum {
    CLIENT_VERSION = 1001,
    LAST_DISCARD_NONE = 255,
    MAX_CLAIMS = 5,
    DEAL_PAUSE_MS = 125,
};

// What the ready message carries of the fan tree and the client.
struct FanTreeInfo {
    int nVersion;
    int nByteSum;
    int nClientVersion;
};

class CMahjongClientObj : public CMahJongObj, public IAnimListener, public IGameViewModel {
public:
    CMahjongClientObj();
    ~CMahjongClientObj() override;

    void Reset() override;
    int OnInitInstance(MahJongInitParam* pParam) override;
    int OnExitInstance() override;
    CMahJongTile* CreateTile(int nIndex) override;
    CMahJongPlayer* CreatePlayer(int nSeat, int nPlayerCount) override;
    // A move's writes (codes, hands, walls) happen inside the animation table's lock, which the
    // render thread draws in.
    void LockMoves() override;
    void UnlockMoves() override;

    void OnAnimEvent(DWORD dwEvent, AnimEntry* pEntry) override;
    void Draw(HDC hdc, AnimEntry* pEntry) override;

    // Handlers' operations; each returns FALSE and logs when the record is malformed.
    BOOL SetGameConfig(const MsgHeader* pRecord);
    BOOL OnSeatReady(const MsgHeader* pRecord);
    BOOL SetSeatOrder(const MsgHeader* pRecord);
    BOOL ApplyWind(const MsgHeader* pRecord);
    BOOL SetSeatHand(const MsgHeader* pRecord);
    BOOL ApplyHandResult(const MsgHeader* pRecord);
    BOOL StartShuffle(const MsgHeader* pRecord);
    // The shuffle record fits the table: every seat's stacks, and no more than the wall holds.
    BOOL CheckShuffle(const MsgHeader* pRecord, ShuffleRecord* pOut) const;
    BOOL StartDeal(const MsgHeader* pRecord);
    BOOL ShowWildTile(const MsgHeader* pRecord);
    BOOL ApplySnapshot(const MsgHeader* pRecord);
    BOOL ApplyWinReply(const MsgHeader* pRecord);
    void ShowLastDiscard(int nSeat, int nCode, int nMark);
    void CountSeenTile(CMahJongTile* pTile);
    void GetFanTreeInfo(FanTreeInfo* pOut) const;
    void ResetActionState();

    // The action request to a seat and the own-win claim (MahjongClientObjAction.cpp).
    // 1 when the request is not the own seat's or nothing more is needed (an onlooker, a
    // flower declared); 0 when the own answer is offered, given or the pass sent.
    int OnActionRequest(const MsgHeader* pRecord);
    // The own hand for the judge, with the last discard as its current tile on a claim request.
    void BuildHandInfo(HandInfo* pHand);
    // Kind 1 chow, 2 pung, 4 kong, 16 win from the source seat, by the permission bytes and the
    // own ready state.
    BOOL IsClaimAllowed(int nKind, int nSource);
    // The win result (0 a win, 1 below the minimum fans, 2 none) and the 0xB01C frame.
    int EvaluateWinClaim(HandInfo* pHand, CGameFrame* pClaim);
    // The ready list of the own hand for the call choice; the ready result.
    int GetCallReadyInfo();
    // The first n tiles (1 to 4) all of the wild tile's kind.
    BOOL IsAllWild(CMahJongTile* const* ppTiles, int n) const;
    // WM_PLAYER_RELAYOUT: a seat's tiles are done flying; its hand is laid out again with motion.
    void OnPlayerRelayout(int nSeat);

    int GetWinResult(EvalResult* pOut) const;
    int GetReadyResult(std::vector<ReadyInfo>* pOut) const;
    // The ready list taken over (null empties it) under the animation table's lock: the call
    // panel reads it on the render thread.
    void SetReadyList(std::vector<ReadyInfo>* pList);
    // The ready test's answer, which the render thread reads for the call panel.
    void SetReadyResult(int nResult);
    int GetRemainingCount(int nCode) const;
    int GetRoundWind() const { return m_nPrevailingWind; }
    CMahjongClientTile* GetLastDiscardTile() const { return m_pLastDiscardTile; }
    void CountOwnHandKinds();
    void GetFanRecords(const EvalResult* pResult, std::vector<FanRecord>* pList);
    int SendMsg(MsgHeader* pRecord);

    void RelayoutAfterTheme();
    // The table view's model: the players on the overlay, the table on the background.
    void DrawPlayers(HDC hdc) override;
    void DrawTable(HDC hdc) override;
    // The configuration's description (+0), base score and cap (+136, +140), options and
    // minimum fans.
    void GetMiniHelp(MiniHelpInfo* pInfo) override;
    void DrawWalls(HDC hdc);

    // The game configuration (header included); payload offsets lie 8 bytes further.
    int ConfigInt(int nPayloadOffset) const;
    DWORD GetOptions() const { return static_cast<DWORD>(ConfigInt(128)); }
    int GetGameType() const { return m_InitParam.nGameType; }
    int GetFullHand() const { return m_nFullHand; }
    int GetPlayerCount() const;
    CMahjongClientPlayer* GetClientPlayer(int nSeat);
    CMahjongClientPlayer* GetOwnPlayer();
    int GetOwnSeat() const;
    // The wall display table: per player two slots a stack from its wall start.
    CMahJongTile** GetWallDisplay() { return m_apWallDisplay; }
    CMahjongClientTile* GetWildIndicator() const { return m_pWildIndicator; }
    // The deal worker runs: resumes of the server's messages wait until it ends.
    BOOL IsDealing() const;
    // Waits for the deal worker (serving sent messages meanwhile).
    void JoinDealWorker();
    // Stops the deal worker at its next step and waits for it: the frame goes. Once stopped, the
    // worker looks up nothing through the frame, sends nothing and resumes nothing.
    void StopDealWorker();
    // Lays the tile objects into the wall's positions 0 .. wall length - 1.
    void LayWall();
    // A wall tile taken as TakeWallTile takes it, and gone from the wall's display.
    CMahJongTile* TakeShownWallTile(int bFromFront, int nSkip);
    void ForgetWallTile(CMahJongTile* pTile);

    BYTE m_abConfig[GAME_CONFIG_KEPT];
    int m_nClientVersion;
    int m_nHandNumber;
    int m_nRoundWind;
    int m_nRoundValue;
    int m_nRoundIndex;
    int m_nRequestId;
    int m_nRequestFlags;
    int m_anDealCodes[DEAL_MAX_CODES];
    CMahjongClientTile* m_pLastDiscardTile;
    CAnimationMgr* m_pMoveTable = nullptr; // the table whose lock the move in progress holds
    int m_nLastDiscardPos;
    int m_nWinResult;
    EvalResult m_evaluation;
    int m_nReadyResult;
    std::vector<ReadyInfo> m_vReadyInfo;
    int m_nClaimCount;
    MeldInfo m_aClaims[MAX_CLAIMS];
    int m_anOwnKinds[OBJ_SHOWN_KINDS];
    int m_bOwnHandVisible;
    int m_nFullHand;
    int m_nLargestStacks;
    int m_nDealCount;
    CMahjongClientTile* m_pWildIndicator;
    CMahJongTile* m_apWallDisplay[OBJ_MAX_TILES];

protected:
    static DWORD WINAPI DealThreadProc(LPVOID pParam);
    void RunDeal();
    // One step of the deal worker (a test watches each one).
    virtual void DealTo(CMahjongClientPlayer* pPlayer, int nTiles, BOOL bBankerExtra);
    void ClearWallDisplayOf(CMahjongClientPlayer* pPlayer);
    // The box of a seat's wall tiles' places: where the overlay last showed them (bShown), else
    // where they come to rest; FALSE when one has no place to come to (under the table's lock).
    BOOL GetWallBox(CMahjongClientPlayer* pPlayer, BOOL bShown, RECT* pBox);
    // A step of the walls, fn, asks for the overlay where each seat's wall was and now lies.
    template <class Fn> void StepWalls(Fn fn);
    void TakeWildIndicator(int bFromFront, int nSkip, int nIndicator, int nWild, BOOL bAnimate);
    void PlaceWildIndicator();
    void DrawLastDiscard(HDC hdc);
    void DrawRoundPictures(HDC hdc);
    // A shuffle or a wall building on the table draws the walls over the overlay (table's lock).
    BOOL WallsDrawnAbove() const;

    HANDLE m_hDealThread;
    volatile LONG m_bDealing;
    volatile LONG m_bDealResuming; // the worker's last resume runs: the records it held are handled
    volatile LONG m_bStopDeal; // the object or the frame goes: the worker ends at its next step
    BOOL IsDealStopped() const;
    IMsgSender* m_pSender;
};
