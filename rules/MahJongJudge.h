// The rules engine: win evaluation over every decomposition of a hand, with wild tiles standing
// for any tile, and fan counting in the order the fan-order file gives.
#pragma once

#include "host/base/types.h"
#include "rules/MahJongRecords.h"

#include <utility>
#include <vector>

class CMeldDecomposer;

// Counts of a hand or of a decomposition, read by the fan counting and the evaluators.
struct TileCountBlock {
    int wildCount;
    int typeCount;
    int typeTiles[5];
    int kindTiles[35];
    int handTypeCount;
    int handTypeTiles[5];
    int handKindCount;
    int handKindTiles[35];
    int noChow;
};
static_assert(sizeof(TileCountBlock) == 85 * 4);

struct MeldCountBlock {
    int chowCount;
    int pungCount; // pungs and kongs
    int chowStarts[3][7];
    int pungKinds[5][9];
};
static_assert(sizeof(MeldCountBlock) == 68 * 4);

class CMahJongJudge;
typedef int (CMahJongJudge::*FanEvaluator)(const EvalResult* pResult);
typedef int (CMahJongJudge::*FanRecorder)(const EvalResult* pResult, std::vector<FanRecord>* pList);

struct FanEntry {
    int points;
    FanEvaluator evaluator; // null: never evaluated, counts as 0
    FanRecorder recorder;
};

enum {
    FAN_ID_MAX = 100,
    FAN_LIST_MODES = 9,
    FAN_LIST_COLOURS = 6,
    FAN_NO_FAN = 42, // scored when nothing else counts
    WILD_NONE = 0xFFFF,
};

// ClaimFlags: the kinds of claim FindClaims looks for; other bits of the word are not read.
enum {
    CLAIM_CHOW = 0x1,
    CLAIM_PUNG = 0x2,
    CLAIM_KONG = 0x4,
    CLAIM_ROOM = 5, // the caller's room for claims
};

// Built-in fan names (GBK) for ids 0 to 99; null for any other id.
const char* GetFanName(int id);

class CMahJongJudge {
public:
    explicit CMahJongJudge(int nParam);
    virtual ~CMahJongJudge();
    CMahJongJudge(const CMahJongJudge&) = delete;
    CMahJongJudge& operator=(const CMahJongJudge&) = delete;

    // Builds the fan and kind tables and reads ".\fans.dat"; 0 when it gave no list.
    virtual int Init();
    // 0: the hand wins and the result holds its best reading; 2: no win.
    virtual int Evaluate(HandInfo* pHand, EvalResult* pResult);
    // For each discard that leaves a win, the winning kinds with their fan totals: 0 ready, 1 only
    // wins below minFans, 2 not ready. Sorts the hand; a 3n + 1 hand gains the placeholder at tiles[0].
    virtual int GetReadyInfo(HandInfo* pHand, std::vector<ReadyInfo>* pOut);
    virtual void SetWildTile(int nCode, int nUnused);
    // Built-in name and "%d番" of ids 0 to 99; 0, writing nothing, for other ids or short buffers.
    virtual int GetFanText(int id, char* pszName, int nNameSize, char* pszPoints, int nPointsSize);
    virtual int CountFans(EvalResult* pResult);
    // Claims on tiles[0] with the other concealed tiles, at most nRoom written; the rest are dropped with a log line.
    virtual int FindChows(HandInfo* pHand, MeldInfo* pOut, int nRoom);
    virtual int FindPungs(HandInfo* pHand, MeldInfo* pOut, int nRoom);
    virtual int FindKongs(HandInfo* pHand, MeldInfo* pOut, int nRoom);
    virtual void SortTiles(TileInfo* pTiles, int n);
    virtual void CountTiles(const TileInfo* pTiles, int n, TileCountBlock* pBlock);
    virtual void CountMelds(const MeldInfo* pGroups, MeldCountBlock* pMelds, TileCountBlock* pTiles);

    void SetParams(int nMode, int nValue);
    int IsWild(const TileInfo* pTile) const;
    int IsWildKind(int type, int rank) const;
    void AssignWildKind(TileInfo* pTile, int nKindIndex, bool bUnused) const;
    static void SetTileKind(TileInfo* pTile, int type, int rank);
    static int IsSameKind(const TileInfo* a, const TileInfo* b);
    static int GetKindIndex(int type, int rank);
    static int GetKindIndex(const TileInfo* pTile) { return GetKindIndex(pTile->type, pTile->rank); }
    int CheckHandSize(const HandInfo* pHand) const;
    void CountForShape(const EvalResult* pResult, MeldCountBlock* pMelds, TileCountBlock* pTiles);
    int FindTileInGroups(int nCode, const MeldInfo* pGroups, int* pGroup, int* pPos, int* pType, int* pRank) const;

    // Candidate pairs as index pairs into the sorted tiles; returns how many (at most n + 1).
    int FindPairCandidates(const TileInfo* pTiles, int n, int nWild, int (*pOut)[2]) const;
    int FindBestDecomposition(const TileInfo* pTiles, int n, int nWild, int nMeldCount, EvalResult* pResult);
    int ExpandWildGroups(int nMeldCount, EvalResult* pResult);
    int PassesAcceptanceRule(const EvalResult* pResult) const;
    // Whether the concealed tiles split into a pair and melds at all, before any reading is scored.
    int HasDecomposition(const TileInfo* pTiles, int nCount);

    // Chows, then pungs, then kongs, as the ClaimFlags ask.
    int FindClaims(HandInfo* pHand, int nFlags, MeldInfo* pOut, int nRoom);

    // Appends (or places by points) one record per counted fan, or per occurrence for a few fans.
    void GetFanRecords(const EvalResult* pResult, std::vector<FanRecord>* pList);
    static void InsertFanRecord(std::vector<FanRecord>* pList, const FanRecord& record);
    static int CopyMeldCodes(const MeldInfo* pGroup, int* pDest, int nRoom);
    static int IsPungOrKong(const MeldInfo* pGroup);
    static int IsTerminalOrWindPung(const MeldInfo* pGroup);

    int LoadFanTree(const char* pszPath);
    static const char* ParseFanIdToken(const char* pszText, int* pId);
    void SelectFanList(const EvalResult* pResult, int* pMode, int* pColour) const;

    const std::vector<int>& GetFanList(int mode, int colour) const { return m_aFanList[mode][colour]; }
    const FanEntry& GetFanEntry(int id) const { return m_aFan[id]; }
    const TileInfo& GetKindEntry(int k) const { return m_aKindTable[k]; }

    // Evaluators of the fans countable when a count starts.
    int EvalAlways0(const EvalResult* pResult);
    int EvalAlways1(const EvalResult* pResult);
    int EvalFullFlush(const EvalResult* pResult); // 21
    int EvalAllMelded(const EvalResult* pResult); // 51
    int EvalExposedDragonKongs(const EvalResult* pResult); // 59
    int EvalConcealedDragonKongs(const EvalResult* pResult); // 60
    int EvalDragonPungs(const EvalResult* pResult); // 61
    int EvalFourOfAKind(const EvalResult* pResult); // 63
    int EvalConcealedKongs(const EvalResult* pResult); // 66
    int EvalTerminalChowWait(const EvalResult* pResult); // 68
    int EvalExposedKongs(const EvalResult* pResult); // 73
    int EvalEdgeWait(const EvalResult* pResult); // 76
    int EvalClosedWait(const EvalResult* pResult); // 77
    int EvalSingleWait(const EvalResult* pResult); // 78

    int m_nParamMode;
    int m_nParamValue;
    int m_nWildCode;
    TileCountBlock m_HandCounts;
    int m_nStdFanCount;
    int m_nHandSize;
    int m_nGroupCount;
    std::vector<int> m_aFanList[FAN_LIST_MODES][FAN_LIST_COLOURS];
    // Each list without the ids a count can never reach, in the same order (filled with m_aFanList).
    std::vector<int> m_aCountList[FAN_LIST_MODES][FAN_LIST_COLOURS];
    FanEntry m_aFan[FAN_SLOTS];
    const HandInfo* m_pHand;
    TileCountBlock m_FanTiles;
    MeldCountBlock m_FanMelds;
    bool m_abCountable[FAN_SLOTS];
    TileInfo m_aKindTable[KIND_COUNT];

private:
    void BuildFanTable();
    void BindFanRecorders();
    template <int... IDS> void BindRecorders(std::integer_sequence<int, IDS...>);
    template <int ID> int RecordFan(const EvalResult* pResult, std::vector<FanRecord>* pList);
    int RecordGroupFan(int id, const EvalResult* pResult, std::vector<FanRecord>* pList);
    int RecordEachFan(int id, const EvalResult* pResult, std::vector<FanRecord>* pList);
    int RecordPoints(int id, const EvalResult* pResult) const;
    int PreparePair(const TileInfo* pTiles, int n, int nWild, const int* pCand, MeldInfo* pPair, TileInfo* pRest,
        int* pRestCount, int* pRestWild) const;
    int HandWinFlags() const { return m_pHand ? m_pHand->winFlags : 0; }
    int WinTileCode() const { return m_pHand && m_pHand->tileCount > 0 ? m_pHand->tiles[0].code : 0; }
    int ClampedGroupCount(const EvalResult* pResult) const;
    int ClampedMeldCount(const EvalResult* pResult) const;
};
