// The rules engine: win evaluation over every decomposition of a hand, with wild tiles standing
// for any tile, and fan counting in the order the fan-order file gives.
#pragma once

#include "host/base/types.h"
#include "rules/MahJongRecords.h"
#include "rules/MahJongTile.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class CMeldDecomposer;
namespace handsplit {
struct SlotKeys;
struct WildStep;
} // namespace handsplit
struct PlainHand;
struct SplitStep;
struct CountedHand;
struct CountedSetUp;
struct FusedCountStart;
struct FusedCandidate;
struct FusedList;
struct FusedLists;
struct FusedReadings;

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
    FAN_NO_WILD = 92, // its points do not count towards a hand's minimum
    WILD_NONE = 0xFFFF,
};

// What the acceptance rule looks for.
enum {
    ACCEPT_SUIT0 = 1, // then 2 and 4 for the other suits
    ACCEPT_TERMINAL_OR_HONOUR = 8,
    ACCEPT_PUNG_OR_DRAGON = 16,
    ACCEPT_ALL = 31,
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
    // The total a win counts towards the hand's minFans: its fan total less fan 92's points times
    // its count and less the hand's flowers.
    long long WeighWin(const EvalResult* pResult, const HandInfo* pHand) const;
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
    // By the code's kind, so a wild tile given another kind's type and rank is still wild.
    int IsWild(const TileInfo* pTile) const
    {
        if (!pTile || m_nWildCode == 0 || m_nWildCode == WILD_NONE || pTile->code == 0)
            return 0;
        return ((pTile->code ^ m_nWildCode) & 0xFF0) == 0 ? 1 : 0;
    }
    int IsWildKind(int type, int rank) const
    {
        if (m_nWildCode == 0 || m_nWildCode == WILD_NONE)
            return 0;
        return ((type * 16 + rank) << 4) == (m_nWildCode & 0xFF0) ? 1 : 0;
    }
    void AssignWildKind(TileInfo* pTile, int nKindIndex, bool bUnused) const;
    static void SetTileKind(TileInfo* pTile, int type, int rank);
    static int IsSameKind(const TileInfo* a, const TileInfo* b);
    static int GetKindIndex(int type, int rank);
    static int GetKindIndex(const TileInfo* pTile) { return GetKindIndex(pTile->type, pTile->rank); }
    int CheckHandSize(const HandInfo* pHand) const;
    // The size part of CheckHandSize: tile and meld counts that make a complete hand.
    int CheckHandCounts(const HandInfo* pHand) const
    {
        if (!pHand || static_cast<unsigned>(pHand->meldCount) > 4 || pHand->tileCount < 2
            || pHand->tileCount + 3 * pHand->meldCount != m_nHandSize)
            return 2;
        // n % 3 == 2, as a bit of 2, 5, 8, ... for the counts a hand can hold.
        const unsigned n = static_cast<unsigned>(pHand->tileCount);
        if (n < 32 ? !(0x24924924u >> n & 1) : n % 3 != 2)
            return 2;
        return 0;
    }
    void CountForShape(const EvalResult* pResult, MeldCountBlock* pMelds, TileCountBlock* pTiles);
    // CountMelds without the groups at two indices (-1: none).
    void CountMeldsExcept(
        const MeldInfo* pGroups, int nSkip1, int nSkip2, MeldCountBlock* pMelds, TileCountBlock* pTiles) const;
    // CountFans on m_FanMelds and m_FanTiles as the caller filled them.
    int CountFansOnBlocks(EvalResult* pResult);
    // Whether each fan a count starts with has the evaluator BuildFanTable gives it (or none): what
    // the searches with wild tiles know of those evaluators holds only then.
    bool StartFansAsBuilt() const;
    // Inline where the place is known: the wait fans ask it for every reading of a split.
    int FindTileInGroups(int nCode, const MeldInfo* pGroups, int* pGroup, int* pPos, int* pType, int* pRank) const
    {
        if (nCode == 0 || !pGroups || pGroups != m_pWinGroups || nCode != m_nWinCode)
            return SearchTileInGroups(nCode, pGroups, pGroup, pPos, pType, pRank);
        return TileAt(pGroups, m_nWinGroup, m_nWinPos, pGroup, pPos, pType, pRank);
    }
    // The tile at a place (group < 0: none) and where it is.
    static int TileAt(const MeldInfo* pGroups, int nGroup, int nPos, int* pGroup, int* pPos, int* pType, int* pRank)
    {
        if (nGroup < 0)
            return 0;
        const TileInfo& t = pGroups[nGroup].tiles[nPos];
        if (pGroup)
            *pGroup = nGroup;
        if (pPos)
            *pPos = nPos;
        if (pType)
            *pType = t.type;
        if (pRank)
            *pRank = t.rank;
        return 1;
    }
    int SearchTileInGroups(int nCode, const MeldInfo* pGroups, int* pGroup, int* pPos, int* pType, int* pRank) const;

    // Candidate pairs as index pairs into the sorted tiles; returns how many (at most n + 1).
    int FindPairCandidates(const TileInfo* pTiles, int n, int nWild, int (*pOut)[2]) const;
    int FindBestDecomposition(const TileInfo* pTiles, int n, int nWild, int nMeldCount, EvalResult* pResult);
    // pFused (a fused count's start, made): only the best total and its groups are wanted, and the
    // readings are counted through the fused count's lists.
    int ExpandWildGroups(int nMeldCount, EvalResult* pResult, CountedSetUp* pFused = nullptr);
    int PassesAcceptanceRule(const EvalResult* pResult) const;
    // What the acceptance rule finds among groups: ACCEPT_SUIT0 << suit, ACCEPT_TERMINAL_OR_HONOUR
    // and ACCEPT_PUNG_OR_DRAGON; a win needs all of them (ACCEPT_ALL).
    static int SeenByAcceptanceRule(const MeldInfo* pGroups, int nGroups);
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

    // Runs the evaluator bound to one fan id on a prepared evaluation, the counting blocks filled
    // as a count fills them; the countable flags stay as the caller left them. 0 for an unbound id.
    int RunEvaluator(int id, const EvalResult* pResult);

    // Evaluators of every other fan.
    int EvalBigFourWinds(const EvalResult* pResult); // 0
    int EvalBigThreeDragons(const EvalResult* pResult); // 1
    int EvalAllGreen(const EvalResult* pResult); // 2
    int EvalNineGates(const EvalResult* pResult); // 3
    int EvalFourKongs(const EvalResult* pResult); // 4
    int EvalSevenShiftedPairs(const EvalResult* pResult); // 5
    int EvalKnittedHands(const EvalResult* pResult); // 6 and 33
    int EvalAllTerminals(const EvalResult* pResult); // 7
    int EvalLittleFourWinds(const EvalResult* pResult); // 8
    int EvalLittleThreeDragons(const EvalResult* pResult); // 9
    int EvalAllHonours(const EvalResult* pResult); // 10
    int EvalFourConcealedPungs(const EvalResult* pResult); // 11
    int EvalPureTerminalChows(const EvalResult* pResult); // 12
    int EvalQuadrupleChow(const EvalResult* pResult); // 13
    int EvalFourPureShiftedPungs(const EvalResult* pResult); // 14
    int EvalFourPureShiftedChows(const EvalResult* pResult); // 15
    int EvalThreeKongs(const EvalResult* pResult); // 16
    int EvalAllTerminalsAndHonours(const EvalResult* pResult); // 17
    int EvalSevenPairs(const EvalResult* pResult); // 18
    int EvalGreaterHonoursKnitted(const EvalResult* pResult); // 19
    int EvalAllEvenPungs(const EvalResult* pResult); // 20
    int EvalPureTripleChow(const EvalResult* pResult); // 22
    int EvalPureShiftedPungs(const EvalResult* pResult); // 23
    int EvalUpperTiles(const EvalResult* pResult); // 24
    int EvalMiddleTiles(const EvalResult* pResult); // 25
    int EvalLowerTiles(const EvalResult* pResult); // 26
    int EvalPureStraight(const EvalResult* pResult); // 27
    int EvalThreeSuitedTerminalChows(const EvalResult* pResult); // 28
    int EvalPureShiftedChows(const EvalResult* pResult); // 29
    int EvalAllFives(const EvalResult* pResult); // 30
    int EvalTriplePung(const EvalResult* pResult); // 31
    int EvalThreeConcealedPungs(const EvalResult* pResult); // 32
    int EvalKnittedStraight(const EvalResult* pResult); // 34
    int EvalUpperFour(const EvalResult* pResult); // 35
    int EvalLowerFour(const EvalResult* pResult); // 36
    int EvalThreeWinds(const EvalResult* pResult); // 37
    int EvalMixedStraight(const EvalResult* pResult); // 38
    int EvalReversibleTiles(const EvalResult* pResult); // 39
    int EvalMixedTripleChow(const EvalResult* pResult); // 40
    int EvalMixedShiftedPungs(const EvalResult* pResult); // 41
    int EvalOwnKongWin(const EvalResult* pResult); // 45
    int EvalRobbingKong(const EvalResult* pResult); // 46
    int EvalMixedShiftedChows(const EvalResult* pResult); // 49
    int EvalTwoConcealedKongs(const EvalResult* pResult); // 52
    int EvalTwoDragonPungs(const EvalResult* pResult); // 53
    int EvalOutsideHand(const EvalResult* pResult); // 54
    int EvalNoMeldsSelfDrawn(const EvalResult* pResult); // 55
    int EvalTwoExposedKongs(const EvalResult* pResult); // 56
    int EvalLastOfKind(const EvalResult* pResult); // 57
    int EvalNoMelds(const EvalResult* pResult); // 58
    int EvalAllChows(const EvalResult* pResult); // 62
    int EvalDoublePung(const EvalResult* pResult); // 64
    int EvalTwoConcealedPungs(const EvalResult* pResult); // 65
    int EvalAllSimples(const EvalResult* pResult); // 67
    int EvalMixedDoubleChow(const EvalResult* pResult); // 69
    int EvalShortStraight(const EvalResult* pResult); // 70
    int EvalTwoTerminalChows(const EvalResult* pResult); // 71
    int EvalTerminalOrWindPungs(const EvalResult* pResult); // 72
    int EvalOneVoidedSuit(const EvalResult* pResult); // 74
    int EvalNoHonours(const EvalResult* pResult); // 75
    int EvalFourWindsGreenPair(const EvalResult* pResult); // 81
    int EvalWildKong(const EvalResult* pResult); // 85
    int EvalEightFlowers(const EvalResult* pResult); // 86
    int EvalMixedFourPungs(const EvalResult* pResult); // 89
    int EvalMixedFourChows(const EvalResult* pResult); // 90
    int EvalMixedThreePungs(const EvalResult* pResult); // 91
    int EvalNoWild(const EvalResult* pResult); // 92
    int EvalMixedDragon(const EvalResult* pResult); // 93
    int EvalMixedThreeChows(const EvalResult* pResult); // 94
    int EvalReadyDeclared(const EvalResult* pResult); // 95
    int EvalTwoFiveEightPair(const EvalResult* pResult); // 96
    int EvalFourFlowers(const EvalResult* pResult); // 97
    int EvalFourSeasons(const EvalResult* pResult); // 98
    int EvalSeatFlowers(const EvalResult* pResult); // 99

    int m_nParamMode;
    int m_nParamValue;
    int m_nWildCode;
    TileCountBlock m_HandCounts;
    int m_nStdFanCount;
    int m_nHandSize;
    int m_nGroupCount;
    std::vector<int> m_aFanList[FAN_LIST_MODES][FAN_LIST_COLOURS];
    // Each list without the ids a count can never reach or that always count 0, in the same order
    // (filled with m_aFanList, after the fan table is built).
    std::vector<int> m_aCountList[FAN_LIST_MODES][FAN_LIST_COLOURS];
    FanEntry m_aFan[FAN_SLOTS];
    const HandInfo* m_pHand;
    TileCountBlock m_FanTiles;
    MeldCountBlock m_FanMelds;
    bool m_abCountable[FAN_SLOTS];
    TileInfo m_aKindTable[KIND_COUNT]; // whoever changes it calls NoteKindTableChanged

    // Checks the kind table once, for the searches that rely on it being as Init makes it.
    void NoteKindTableChanged();

private:
    // Where the winning tile sits in the groups being counted, for FindTileInGroups to answer
    // without a search; null when it has to look.
    const MeldInfo* m_pWinGroups = nullptr;
    int m_nWinCode = 0;
    int m_nWinGroup = -1;
    int m_nWinPos = -1;
    // The fused count's lists, and whether the start fans are as built, made from the fan table
    // and the fan lists alone as they are first needed: dropped whenever either is built again.
    mutable std::unique_ptr<FusedLists> m_pFusedLists;

    void BuildFanTable();
    void BindFanRecorders();
    template <int... IDS> void BindRecorders(std::integer_sequence<int, IDS...>);
    template <int ID> int RecordFan(const EvalResult* pResult, std::vector<FanRecord>* pList);
    int RecordGroupFan(int id, const EvalResult* pResult, std::vector<FanRecord>* pList);
    int RecordEachFan(int id, const EvalResult* pResult, std::vector<FanRecord>* pList);
    int RecordPoints(int id, const EvalResult* pResult) const;
    // The search of Evaluate: the best accepted reading, made from base, goes to pBest when it scores above pBest.
    // pairKinds (bit per kind index): the pairs worth trying, when counts have ruled the others out.
    int FindBestFrom(const TileInfo* pTiles, int n, int nWild, int nMeldCount, const EvalResult& base,
        EvalResult* pBest, uint64_t pairKinds = ~uint64_t(0));
    static int HasOpenMeld(const HandInfo* pHand)
    {
        for (int i = 0; i < pHand->meldCount; i++) {
            const int t = pHand->melds[i].type;
            if (t == MELD_CHOW || t == MELD_PUNG || t == MELD_EXPOSED_KONG)
                return 1;
        }
        return 0;
    }
    // Evaluate's count and quick test when a wild code is set.
    __attribute__((noinline)) int EvaluateWithWildCode(HandInfo* pHand, EvalResult* pResult);
    // Evaluate past the quick test: the record prepared, then the search (nWild: the wild tiles by
    // their codes; bWildKind: a tile of the wild kind by its type and rank).
    __attribute__((noinline)) int EvaluateSplits(
        HandInfo* pHand, EvalResult* pResult, uint64_t pairKinds, int nWild, bool bWildKind);
    // Evaluate's search for a hand without wild tiles, on its counts: the splits in the
    // decomposer's order, their fans counted from the hand's tile counts and the exposed melds'.
    int EvaluatePlain(const HandInfo* pHand, uint64_t pairKinds, EvalResult* pResult);
    // The best accepted split of h (live: bit per kind held), made in pW (prepared, m_FanTiles filled). Without
    // pBestTotal pW is Evaluate's record and ends with the best split, as FindBestFrom leaves it; with it pW is scratch
    // and the best total (above *pBestTotal) and its count of fan 92 go out.
    int FindBestPlain(const PlainHand& h, uint64_t live, uint64_t pairKinds, const MeldCountBlock& exposed,
        EvalResult* pW, int* pBestTotal, int* pBestNoWild);
    // A split's groups into pW, its melds into m_FanMelds, and where the winning tile went.
    void WritePlainSplit(const PlainHand& h, int nPair, const SplitStep* pSteps, int nDepth,
        const MeldCountBlock& exposed, EvalResult* pW);
    // CountedSetUp of a hand, from the record the search starts from (null: the one PrepareResult
    // makes of the hand).
    void PrepareCounted(const HandInfo* pHand, const EvalResult* pBase, CountedSetUp* pSetUp) const;
    // The counted hand of sorted tiles (n natural, then nWild wild), the winning tile found among them.
    void MakeCountedHand(const TileInfo* pTiles, int n, int nWild, int nMeldCount, CountedHand* pHand) const;
    // bInTables, suitNeed and allNeed from counts, live and keys.
    static void NoteCountedNeeds(CountedHand* pHand);
    // FindBestFrom on counts, for tiles that CanCountSplits: the decomposer's splits in its order,
    // without its copies of tiles, and no search of a pair whose rest cannot split.
    int FindBestCounted(
        const TileInfo* pTiles, int n, int nWild, int nMeldCount, const EvalResult& base, EvalResult* pBest);
    // The same for the ready-hand search, set up once a hand: the best total above *pBestTotal and
    // its count of fan 92 go out.
    int FindBestCountedReady(
        const CountedHand& h, int nMeldCount, CountedSetUp* pSetUp, int* pBestTotal, int* pBestNoWild);
    template <class SetUp>
    int FindBestCountedWith(
        const CountedHand& h, int nMeldCount, SetUp& setUp, EvalResult* pBest, int* pBestTotal, int* pBestNoWild);
    // Natural tiles of the tables' kinds in ascending order, then the wild tiles, as sorting leaves
    // a hand whose only wild-kind tiles are wild.
    bool CanCountSplits(const TileInfo* pTiles, int n, int nWild) const;
    // A split of FindBestCounted into the concealed groups of pW, as the decomposer writes it, and
    // where the winning tile (h.winAt) went.
    void WriteWildSplit(const CountedHand& h, int nPairShape, int nPair, const handsplit::WildStep* pSteps, int nDepth,
        EvalResult* pW, int* pWinGroup, int* pWinPos) const;
    // The ready-hand search's count of a split of one reading, the start fans' evaluators as built:
    // the total CountFansOnBlocks gives, from the split's kinds without writing its groups or
    // counts (INT_MIN: counted the plain way). The start, and a candidate's share, made first.
    void PrepareFusedCount(CountedSetUp* pSetUp) const;
    bool PrepareFusedCandidate(const CountedHand& h, const CountedSetUp& s, FusedCandidate* pCand) const;
    int CountFusedSplit(const CountedHand& h, CountedSetUp* pSetUp, const FusedCandidate& c, int nPairShape, int nPair,
        const handsplit::WildStep* pSteps, int nDepth) const;
    // CountFansOnBlocks' total for a reading whose blocks are counted, through the fused count's lists.
    int CountFusedReading(EvalResult* pReading, CountedSetUp* pSetUp);
    // The same for the readings of the wild group at nWildAt of a split whose other groups are
    // counted in the blocks given: made once (false: counted the plain way), then a reading of
    // nShape (MELD_PAIR, MELD_PUNG or MELD_CHOW) from kind nKind (a chow's lowest) at a time
    // (INT_MIN: counted the plain way); of readings in turn, the first best total (0 and no place
    // when none is above 0).
    bool PrepareFusedReadings(const EvalResult& w, int nWildAt, const MeldCountBlock& melds,
        const TileCountBlock& tiles, FusedReadings* pReadings) const;
    int CountFusedWildReading(const FusedReadings& r, CountedSetUp* pSetUp, int nShape, int nKind) const;
    int CountFusedWildReadings(
        const FusedReadings& r, CountedSetUp* pSetUp, const uint8_t (*pReadings)[2], int nReadings, int* pBestAt) const;
    // A fan list of the fused count (bAllMelded: fan 51 can count), and the one of a hand's start,
    // made when first met.
    void MakeFusedList(int nMode, int nColour, bool bAllMelded, FusedList* pList) const;
    FusedList& FusedListOf(const FusedCountStart& f, int nMode, int nColour) const;
    // A split of one reading: its groups' share of the counting blocks, added.
    void CountSplit(int nPair, const handsplit::WildStep* pSteps, int nDepth);
    // The hand of a ready-hand candidate: rest with the kind k added at nAt of the sorted tiles.
    static void AddCandidate(const CountedHand& rest, int k, const TileInfo* pSorted, int nAt,
        uint64_t exposedKindCodes, CountedHand* pHand);
    // The counted hand of a discard's rest (n natural, then nWild wild, sorted by kinds), from the
    // whole hand's counts, kinds and keys less the discard's kind d (-1: none); winAt is left to
    // AddCandidate. bNeedsNoted: the wait search has set the needs for melds already.
    static void MakeRestHand(const TileInfo* pRest, int n, int nWild, const int* pCounts, uint64_t live,
        const handsplit::SlotKeys& keys, int d, bool bNeedsNoted, CountedHand* pHand);
    // What GetReadyInfo found before its quick answer, for the rest of its analysis.
    struct ReadyStart {
        int* pCounts; // natural tiles per kind
        handsplit::SlotKeys* pKeys;
        uint64_t firstWaits; // of the placeholder's discard, or every kind
        int nWild;
        int nSkipKind;
        int nSeenMelds; // what the acceptance rule sees in the melds, -1 until asked
        bool bSearch;
        bool bOwn;
        bool bWaiting;
    };
    [[gnu::noinline]] int AnalyseReadyHand(HandInfo* pHand, std::vector<ReadyInfo>* pOut, const ReadyStart& start);
    // The wins of one discard of a hand without wild tiles (counts without the discard), on counts.
    void AnalyseDiscardPlain(HandInfo* pHand, int nDiscard, int nFirst, const int* pCounts, uint64_t present,
        uint64_t waits, const MeldCountBlock& exposedMelds, const TileCountBlock& exposedTiles,
        uint64_t exposedKindCodes, int nSeenMelds, EvalResult* pBase, ReadyInfo* pInfo, bool* pAnyBelow);
    // What the exposed melds add to the counting blocks (both zeroed first), as counting their groups
    // does, and to the whole-hand part of a hand count (pWhole, when given), as CountTiles does;
    // returns what the acceptance rule sees in them. Well-formed melds go the short way.
    int ShareOfMelds(
        const HandInfo* pHand, MeldCountBlock* pMelds, TileCountBlock* pTiles, TileCountBlock* pWhole) const;
    // One meld's share of the whole-hand part of a hand count.
    static void AddMeldToWhole(const MeldInfo& m, TileCountBlock* b);
    // The concealed tiles' share (counts of the kinds present) added to a tile block, as counting
    // the groups of any split of them would add it.
    void AddConcealed(const int* pCounts, uint64_t present, TileCountBlock* pTiles) const;
    enum { SORTED_BY_SELECTION, SORTED_BY_KINDS, SORTED_PLAIN };
    // SortTiles' work. With slot keys the tiles are also counted into them:
    // SORTED_PLAIN when every tile is plain (IsPlainTile) and none of the wild kind, so that the
    // keys hold every tile; otherwise the keys are partial and mean nothing. Counting reads the
    // tiles four at a time: with keys, pTiles must have room up to a multiple of four tiles. With
    // keys pHeld gets the kinds held (bit per kind index), when SORTED_PLAIN.
    int SortByKinds(TileInfo* pTiles, int n, handsplit::SlotKeys* pKeys, uint64_t* pHeld); // inline, KindSort.h
    // CountTiles' whole-hand part, from the hand part already counted.
    void AddWholeHandCounts(int n, TileCountBlock* pBlock) const;
    // Zeroes the record and gives it the hand's melds, as Evaluate does before its search.
    static void PrepareResult(const HandInfo* pHand, EvalResult* pResult);
    // Whether the kind table and the wild code are of the plain make that the ready-hand search
    // relies on; the hand's tiles must be plain too (IsPlainTile).
    int CanSearchReadyHand(int nWildCode) const;
    // A tile whose code names its kind and a copy, not a kind table code: where a copy of a kind
    // sits then changes nothing but the codes in the groups.
    static bool IsPlainTile(const TileInfo& t)
    {
        const int copy = t.code & 0xF;
        return copy != 0 && copy != 0xF && IsCountedKind(t.type, t.rank)
            && (t.code & TILE_KIND_MASK) == (t.type << 8 | t.rank << 4);
    }
    bool m_bPlainKindTable = false; // the kind table is as Init makes it
    int PreparePair(const TileInfo* pTiles, int n, int nWild, const int* pCand, MeldInfo* pPair, TileInfo* pRest,
        int* pRestCount, int* pRestWild) const;
    int HandWinFlags() const { return m_pHand ? m_pHand->winFlags : 0; }
    int WinTileCode() const { return m_pHand && m_pHand->tileCount > 0 ? m_pHand->tiles[0].code : 0; }
    int ClampedGroupCount(const EvalResult* pResult) const;
    int ClampedMeldCount(const EvalResult* pResult) const;
    void ClearCountable(std::initializer_list<int> ids);
    // Flowers of a type (-1: flowers and seasons) and a rank (-1: any) among the hand's flowers.
    int CountFlowers(int type, int rank) const;
    // Concealed groups of meld type 2, less one holding another seat's winning tile.
    int CountConcealedPungs(const EvalResult* pResult) const;
};
