// The base player of the game object: hand, melds, discards and flowers under the player's own lock.
#pragma once

#include "host/base/types.h"
#include "host/sys/sync.h"
#include "rules/MahJongRecords.h"

#include <cstddef>

class CMahJongTile;

// The part of one seat's record in the table's base-information message that the player keeps.
struct SeatRecord {
    char szUserName[20];
    char szNickName[20];
    int nVoiceVariant;
    int nPoints;
    int nPoints2;
    int nSeatValue;
};
enum { SEAT_RECORD_BYTES = 56 };
static_assert(sizeof(SeatRecord) == SEAT_RECORD_BYTES);
static_assert(offsetof(SeatRecord, nSeatValue) == 52);

// Returns the bytes read (56), or 0 when the buffer is short.
size_t DecodeSeatRecord(const BYTE* buf, size_t size, SeatRecord* rec);

// The fields of the hand-result message that the player reads, decoded from the whole frame.
struct HandResultFields {
    int bDrawn; // the hand ended without a winner
    int anScoreChange[4];
    int anSecondValue[4];
};
enum {
    RESULT_DRAWN_OFFSET = 8,
    RESULT_SCORE_OFFSET = 24,
    RESULT_SECOND_OFFSET = 40,
    RESULT_MIN_BYTES = 56,
};

// Returns 1, or 0 when the frame is too short to hold the fields.
int DecodeHandResult(const BYTE* frame, size_t size, HandResultFields* out);

// State bits set by the table client.
enum {
    PLAYER_STATE_OFFLINE = 0x04,
    PLAYER_STATE_AUTOPLAY = 0x20,
    PLAYER_STATE_LEFT = 0x40,
};

enum {
    PLAYER_MAX_HAND = 17,
    PLAYER_MAX_MELDS = 6,
    PLAYER_MAX_DISCARDS = 48,
    PLAYER_MAX_FLOWERS = 8,
};

class CMahJongPlayer {
public:
    CMahJongPlayer(int nSeat, int nPlayerCount);
    virtual ~CMahJongPlayer();
    CMahJongPlayer(const CMahJongPlayer&) = delete;
    CMahJongPlayer& operator=(const CMahJongPlayer&) = delete;

    virtual void SetReadyState(int nState, int bSelfDrawOnly, int bKongAllowed);
    virtual void Reset();
    virtual int IsAutoPlay();
    virtual CMahJongTile* ChooseDiscard();
    virtual void AddFlower(CMahJongTile* pTile);
    virtual void DrawTile(CMahJongTile* pTile, int nDrawKind);
    virtual void Discard(CMahJongTile* pTile, int nFlag);
    virtual void Chow(CMahJongTile* pClaimed, CMahJongTile** ppTiles, int nFromSeat);
    virtual void Pung(CMahJongTile* pClaimed, CMahJongTile** ppTiles, int nFromSeat);
    virtual void Kong(CMahJongTile* pClaimed, CMahJongTile** ppTiles, int nCount, int nFromSeat);
    virtual int ReplaceHandCodes(const int* pOldCodes, const int* pNewCodes, int n);

    void SetUserInfo(const SeatRecord* pRecord);
    void AddGameResult(const HandResultFields* pResult);
    void ClearState(int nBits);
    int IsUnattended() const;
    int AddAllowance(int n);
    int IsActionAllowed(int nKind, int nSeat) const;

    CMahJongTile* FindFlowerInHand();
    CMahJongTile* FindHandTile(int nCode, int bFromEnd);
    CMahJongTile* FindDiscardTile(int nCode);
    CMahJongTile* FindMeldTile(int nCode);
    CMahJongTile* FindKongFourthTile(int nCode);

    void SetHand(const int* pCodes, int nCount, int nCurCode);
    CMahJongTile* SortHand();
    void GetHandInfo(HandInfo* pInfo);

    int AddMeld(int nType, CMahJongTile** ppTiles, int nCount);
    void AddToHand(CMahJongTile* pTile);
    void RemoveFromHand(CMahJongTile* pTile);
    void AddDiscard(CMahJongTile* pTile);
    void AddFlowerTile(CMahJongTile* pTile);
    CMahJongTile* PopLastDiscard();

    void Lock() { EnterCriticalSection(&m_csLock); }
    void Unlock() { LeaveCriticalSection(&m_csLock); }

    char m_szUserName[20];
    char m_szNickName[20];
    int m_nVoiceVariant;
    int m_nVoiceSet;
    int m_nSeatValue;
    int m_nSeat;
    int m_nOrder;
    int m_nWind;
    int m_nReserved;
    CMahJongTile* m_apHand[PLAYER_MAX_HAND];
    int m_nHandCount;
    CMahJongTile* m_pCurTile;
    CMahJongTile* m_apMeld[PLAYER_MAX_MELDS][4];
    int m_anMeldType[PLAYER_MAX_MELDS];
    int m_nMeldCount;
    int m_nOpenMeldCount;
    CMahJongTile* m_apDiscard[PLAYER_MAX_DISCARDS];
    int m_nDiscardCount;
    CMahJongTile* m_apFlower[PLAYER_MAX_FLOWERS];
    int m_nFlowerCount;
    int m_nWallStacks;
    int m_nAllowance;
    int m_nStateValue;
    int m_nStateBits;
    int m_nStateData[2];
    int m_bHandKnown;
    int m_nClientData[2];
    int m_nReadyState;
    int m_bSelfDrawOnly;
    int m_bKongAllowed;
    int m_nScore;
    int m_nPoints;
    int m_nPoints2;
    int m_nWins;
    int m_nLosses;
    int m_nDraws;
    int m_nClientIndex;
    int m_nChowRun;
    int m_nPungRun;
    int m_nKongRun;
    CRITICAL_SECTION m_csLock;
    int m_nDiscardTotal;
};

// Discard-choice distance: 500 for unrelated tiles, 1 for the same rank, else 10 per rank step.
int TileDistance(const CMahJongTile* a, const CMahJongTile* b);
// Hand order: wild tiles first, then ascending full code.
int CompareHandTiles(const CMahJongTile* a, const CMahJongTile* b);
// The discard of an automatic turn for a hand of 3n + 2 tiles (else null). In hand order each
// tile scores its distance to both neighbours (500 at either end), a wild tile 0; the highest
// score of at least 1 wins, the later tile among equals. With no such tile (all wild): pDrawn
// when given, else the last tile. The tiles are read, not reordered.
CMahJongTile* ChooseDiscardTile(CMahJongTile* const* ppTiles, int nCount, CMahJongTile* pDrawn);
