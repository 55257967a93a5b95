// The base game object of one table: players, tiles, the wall, the turn state and the judge.
// The table client derives its own object from it and feeds it the server's move messages.
#pragma once

#include "host/base/types.h"

#include <cstddef>

class CMahJongTile;
class CMahJongPlayer;
class CMahJongJudge;
struct MsgHeader;

// The table window's send interface; the game object only keeps the pointer for its derived class.
class IMsgSender {
public:
    virtual int SendMsg(MsgHeader* pRecord, int nReserved) = 0;

protected:
    ~IMsgSender() = default;
};

// Filled by the table client from the base-information message.
struct MahJongInitParam {
    int nGameType;
    int nGameValue;
    int nPlayerCount;
    int nTileSets; // TILESET_* bits
    int nGameValue2;
    int nStacksPerGrab;
    int nGrabPasses;
    int nBankerSkip;
    int nJudgeParam;
    IMsgSender* pMsgSender;
    int nReserved;
};

enum {
    TILESET_SUIT0 = 0x01,
    TILESET_SUIT1 = 0x02,
    TILESET_SUIT2 = 0x04,
    TILESET_WINDS = 0x08,
    TILESET_DRAGONS = 0x10,
    TILESET_FLOWERS = 0x20,
    TILESET_SEASONS = 0x40,
};

enum {
    OBJ_MAX_PLAYERS = 4,
    OBJ_MAX_TILES = 144, // every set, flowers and seasons included
    OBJ_KIND_ROWS = 42,
    OBJ_SHOWN_KINDS = 34,
    OBJ_CLIENT_WORDS = 9,
    DRAW_KIND_KONG = 4,
    KONG_FLAG_CONCEALED = 0x1,
    KONG_FLAG_ADDED = 0x2,
};

struct TileKindRow {
    int nType;
    int nRank;
    int nUsed; // tiles of the kind the table client has counted as seen
    int nCopies;
};

// The move messages, read from the whole received frame (an 8-byte header: id, payload length).
enum {
    MSG_MOVE_FLOWER = 0xB015,
    MSG_MOVE_DISCARD = 0xB016,
    MSG_MOVE_DRAW = 0xB017,
    MSG_MOVE_CHOW = 0xB019,
    MSG_MOVE_PUNG = 0xB01A,
    MSG_MOVE_KONG = 0xB01B,
    MOVE_FRAME_HEADER = 8,
};

struct FlowerMove {
    int nSeat;
    int nCode;
};
struct DiscardMove {
    int nSeat;
    int nTurnId;
    int nCode;
    int nFlag;
};
struct DrawMove {
    int nSeat;
    int nKind;
    int bFromFront;
    int nSkip;
    int nCode;
};
struct ClaimMove { // chow and pung
    int nSeat;
    int nClaimed;
    int anCodes[3];
};
struct KongMove {
    int nSeat;
    int nCode;
    int nFlags;
    int anCodes[4];
};

// The bytes of a frame that its header covers, or 0 when the header is missing or claims more
// than the buffer holds.
size_t MoveFrameLength(const void* pFrame, size_t nAvail);
// Each returns 1, or 0 when the frame is too short for its fields.
int DecodeFlowerMove(const void* pFrame, size_t nAvail, FlowerMove* pOut);
int DecodeDiscardMove(const void* pFrame, size_t nAvail, DiscardMove* pOut);
int DecodeDrawMove(const void* pFrame, size_t nAvail, DrawMove* pOut);
int DecodeClaimMove(const void* pFrame, size_t nAvail, ClaimMove* pOut);
int DecodeKongMove(const void* pFrame, size_t nAvail, KongMove* pOut);

class CMahJongObj {
public:
    CMahJongObj();
    virtual ~CMahJongObj();
    CMahJongObj(const CMahJongObj&) = delete;
    CMahJongObj& operator=(const CMahJongObj&) = delete;

    virtual void Reset();
    virtual int OnInitInstance(MahJongInitParam* pParam);
    virtual int OnExitInstance();
    virtual CMahJongTile* CreateTile(int nIndex);
    virtual CMahJongPlayer* CreatePlayer(int nSeat, int nPlayerCount);
    // Held around each move operation below: a derived object whose tiles another thread draws
    // takes the lock that drawing holds, so a move's writes never meet a drawing. None here.
    virtual void LockMoves() { }
    virtual void UnlockMoves() { }

    int InitInstance(MahJongInitParam* pParam);
    int ExitInstance();

    CMahJongPlayer* GetPlayer(int nSeat);
    CMahJongPlayer* GetPlayerByOrder(int nPos);
    CMahJongPlayer* GetPlayerByName(const char* pszName);
    int GetNextSeat(int nSeat);
    void SetDiscarder(int nSeat);
    int IsKongTile(int nCode) const;

    int SetWind(int nPrevailingWind);
    void SetWallBreak(int nSeat, int nDice);
    CMahJongTile* TakeWallTile(int bFromFront, int nSkip);
    int GetWallStart(CMahJongPlayer* pPlayer);
    // The position reached, or -1 (no usable wall, no break yet, or a skip beyond one lap).
    int FindWallPos(int bFromFront, int nSkip);

    // The move operations take the whole frame; the one-argument forms trust its header's length.
    CMahJongTile* ApplyFlower(const void* pFrame, size_t nSize);
    CMahJongTile* ApplyDraw(const void* pFrame, size_t nSize);
    CMahJongTile* ApplyDiscard(const void* pFrame, size_t nSize);
    CMahJongTile* ApplyChow(const void* pFrame, size_t nSize);
    CMahJongTile* ApplyPung(const void* pFrame, size_t nSize);
    CMahJongTile* ApplyKong(const void* pFrame, size_t nSize);
    CMahJongTile* ApplyFlower(const void* pFrame);
    CMahJongTile* ApplyDraw(const void* pFrame);
    CMahJongTile* ApplyDiscard(const void* pFrame);
    CMahJongTile* ApplyChow(const void* pFrame);
    CMahJongTile* ApplyPung(const void* pFrame);
    CMahJongTile* ApplyKong(const void* pFrame);

    TileKindRow* GetTileKind(int nType, int nRank);
    CMahJongTile* FindDiscard(int nCode);
    CMahJongTile* FindMeldTile(int nCode);
    static int GetKindIndex(int nCode);
    int AddShownTiles(int nCode, int n);
    int IsLastOfKind(int nCode, int bSelfDrawn) const;
    void ClearKongState();
    int GetWinFlags(int nWinner, int nSource, int nCode);

    // Replaces ".\fans.dat" with the tree the server sent and has the judge read it.
    int SetFanTree(int nVersion, int nByteSum, const void* pData, int nLength);
    static int GetFileSum(const char* pszPath);
    // Removes the fan-order temporaries beside ".\fans.dat" that a client ended during a store
    // left behind: named as a store names them and older than any store takes. The count removed.
    static int RemoveStaleFanTemps();

    // What ends the process when a fan tree cannot be stored; tests put their own in.
    typedef void (*PFN_FATAL_EXIT)(int nExitCode);
    static PFN_FATAL_EXIT SetFatalExitHook(PFN_FATAL_EXIT pfn);

    MahJongInitParam m_InitParam;
    int m_nConfigWord;
    int m_bConfigFlag;
    int m_nConfigValue;
    int m_nMinFans;
    int m_nAllowancePerHand;
    CMahJongPlayer* m_apPlayer[OBJ_MAX_PLAYERS];
    CMahJongJudge* m_pJudge;
    int m_nFanTreeVersion;
    int m_nFanTreeSum;
    CMahJongTile* m_apTile[OBJ_MAX_TILES];
    int m_nWallLength; // used only when even and within 2 to OBJ_MAX_TILES
    TileKindRow m_aKind[OBJ_KIND_ROWS];
    int m_anShown[OBJ_SHOWN_KINDS];
    CMahJongTile* m_apWall[OBJ_MAX_TILES];
    int m_nFront;
    int m_nBack;
    int m_nLastMark;
    int m_nWallReserve;
    int m_anClientWords[OBJ_CLIENT_WORDS];
    int m_nBreakSeat;
    int m_nBreakDice;
    int m_nWildCode; // code of the wild tile's kind, 0 for none
    int m_nClientTurnWord;
    int m_nLastDiscarder;
    CMahJongTile* m_pLastDiscard;
    int m_nCurSeat;
    int m_nLastDrawKind;
    int m_nKongSeat;
    CMahJongTile* m_pKongTile;
    int m_nKongFlags;
    int m_nKongFromSeat;
    int m_nWildKongSeat;
    int m_nBanker;
    int m_nPrevailingWind;
    int m_bWallExhausted;
    int m_abFirstTurn[OBJ_MAX_PLAYERS];

private:
    int PlayerCount() const;
    int UsableWallLength(const char* pszCaller) const;
    int NextBackPos(int nPos) const;
    void RecomputeMarkAfterKong();
    void RestoreKindRows();
    CMahJongPlayer* SeatPlayer(int nSeat, const char* pszCaller);
    // The seat's player while its count of something stays below the limit.
    CMahJongPlayer* SeatPlayerWithRoom(
        int nSeat, int CMahJongPlayer::*pCount, int nLimit, const char* pszWhat, const char* pszCaller);
    CMahJongTile* ApplyClaim(const ClaimMove& move, int bPung);
    int WriteFanTreeOnce(const void* pData, int nLength);
};
