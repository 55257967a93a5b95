// Fan listing: one record per counted fan (or per occurrence) with the tiles that make it, and the
// built-in fan texts. Evaluations may come from the server, so every count is clamped before use.
#include "rules/MahJongJudge.h"

#include "host/sys/crt.h"
#include "platform/LogFile.h"
#include "rules/MahJongTile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Turns a counted evaluation into a list of fan records, and gives a fan's name and points as
// text. GetFanRecords refills the shared count blocks m_FanMelds and m_FanTiles, then walks the
// fan slots in id order and calls the bound recorder of each fan whose count is positive.
// RecordFan picks at compile time between one record per occurrence, one record without tiles, and
// one record listing groups. The recorders read the shared blocks, so they must run after the
// refill, and BindFanRecorders must have filled the table before that.
enum {
    // Four kongs of four codes fill a record exactly. AddCode and AddGroup drop whatever goes past
    // this.
    RECORD_TILES = 16,
    SHAPE_TILES_READ = 14,
    SPECIAL_SHAPE_GROUPS = 14, // a groupCount that means the tiles are in shapeTiles
};

bool IsSuitType(int type) { return type >= TILE_TYPE_SUIT0 && type <= TILE_TYPE_SUIT2; }
bool IsPair(const MeldInfo& g) { return g.type == MELD_PAIR; }
bool IsChow(const MeldInfo& g) { return g.type == MELD_CHOW; }
bool IsKong(const MeldInfo& g) { return g.type == MELD_EXPOSED_KONG || g.type == MELD_CONCEALED_KONG; }
int LeadType(const MeldInfo& g) { return g.tiles[0].type; }
int LeadRank(const MeldInfo& g) { return g.tiles[0].rank; }
// The tiles of a chow need not be in rank order, so the start is the lowest of the three: ranks 4,
// 2, 3 give 2.
int ChowStart(const MeldInfo& g) { return std::min(g.tiles[0].rank, std::min(g.tiles[1].rank, g.tiles[2].rank)); }
bool IsChowAt(const MeldInfo& g, int suit, int start)
{
    return IsChow(g) && LeadType(g) == suit && ChowStart(g) == start;
}
int WindRank(int code) { return TileCodeRank(code); }

// The callers multiply in long long, so a huge count saturates here at the int limits and does not
// overflow.
int ClampInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

FanRecord NewRecord(int id, int points)
{
    FanRecord r;
    // Clearing the whole record sets tileCount to 0, so the first added code lands in slot 0, and
    // the unused slots read as code 0.
    memset(&r, 0, sizeof(r));
    r.fanId = id;
    r.points = points;
    return r;
}

void AddCode(FanRecord* r, int code)
{
    // A full record drops the code silently.
    if (r->tileCount < RECORD_TILES)
        r->tiles[r->tileCount++] = code;
}

void AddGroup(FanRecord* r, const MeldInfo& g)
{
    // The room passed shrinks as the record fills, so a group that does not fit is cut short and a
    // full record gets nothing.
    r->tileCount += CMahJongJudge::CopyMeldCodes(&g, r->tiles + r->tileCount, RECORD_TILES - r->tileCount);
}

// The groups a recorder walks: the first groupCount of them, at most the array.
struct GroupView {
    // Borrowed from the evaluation, so a view must not outlive it. The callers clamp n before
    // building the view, as the loops do not check it again.
    const MeldInfo* p;
    int n;
    const MeldInfo* begin() const { return p; }
    const MeldInfo* end() const { return p + n; }
};

// Takes all the matching groups in array order, so three equal chows are listed three times.
// FirstGroup is the one to use when a single copy is wanted.
template <class Pred> void AddGroupsIf(FanRecord* r, GroupView groups, Pred pred)
{
    for (const MeldInfo& g : groups) {
        if (pred(g))
            AddGroup(r, g);
    }
}

// The result points into the evaluation's own array, and is null when no group matches.
template <class Pred> const MeldInfo* FirstGroup(GroupView groups, Pred pred)
{
    for (const MeldInfo& g : groups) {
        if (pred(g))
            return &g;
    }
    return nullptr;
}

void AddFirstChowAt(FanRecord* r, GroupView groups, int suit, int start)
{
    // With two equal chows the first is listed. When there is none, the record stays as it was.
    if (const MeldInfo* g = FirstGroup(groups, [&](const MeldInfo& m) { return IsChowAt(m, suit, start); }))
        AddGroup(r, *g);
}

void AddFirstChowStartingAt(FanRecord* r, GroupView groups, int start)
{
    // Unlike AddFirstChowAt this ignores the suit, as the mixed fans 93 and 94 let their chows lie
    // in any suits.
    if (const MeldInfo* g = FirstGroup(groups, [&](const MeldInfo& m) { return IsChow(m) && ChowStart(m) == start; }))
        AddGroup(r, *g);
}

void AddFirstPungAt(FanRecord* r, GroupView groups, int suit, int rank)
{
    auto pred = [&](const MeldInfo& m) {
        return CMahJongJudge::IsPungOrKong(&m) && LeadType(m) == suit && LeadRank(m) == rank;
    };
    if (const MeldInfo* g = FirstGroup(groups, pred))
        AddGroup(r, *g);
}

bool HasChow(const MeldCountBlock& m, int suit, int start)
{
    // A chow starts at rank 6 at the latest (6, 7, 8). The range test comes before the array read,
    // so callers may probe a start past the end and get false. The suit is not checked.
    return start >= 0 && start <= 6 && m.chowStarts[suit][start] > 0;
}

bool HasPung(const MeldCountBlock& m, int suit, int rank)
{
    return rank >= 0 && rank <= 8 && m.pungKinds[suit][rank] > 0;
}

bool ChowInSomeSuit(const MeldCountBlock& m, int start)
{
    return HasChow(m, 0, start) || HasChow(m, 1, start) || HasChow(m, 2, start);
}

bool PungInSomeSuit(const MeldCountBlock& m, int rank)
{
    return HasPung(m, 0, rank) || HasPung(m, 1, rank) || HasPung(m, 2, rank);
}

// The first suit with at least 9 tiles, or -1.
int LongSuit(const TileCountBlock& t)
{
    // Three melds in one suit take at least nine tiles, so a one-suit fan of three melds can lie
    // nowhere else. With at most 18 tiles in a hand no more than one suit matters in practice, and
    // the first is taken.
    for (int s = 0; s < 3; s++) {
        if (t.typeTiles[s] >= 9)
            return s;
    }
    return -1;
}

// The stepped search over three suits, without its stop at an earlier empty suit: the three
// (suit, rank) pairs of the match, or false.
bool SteppedSearch(const MeldCountBlock& melds, const TileCountBlock& tiles, bool onChows, int (*pOut)[2])
{
    // One search serves both fans: a "rank" below is a chow's start or a pung's rank.
    auto has = [&](int suit, int rank) { return onChows ? HasChow(melds, suit, rank) : HasPung(melds, suit, rank); };
    int s = -1;
    // Look for a suit holding nothing but one meld: three tiles, or four when a pung may be a
    // kong. Of four melds and a pair, three melds fill the three suits, and the remaining meld and
    // the pair can enlarge two suits at most, so a match leaves such a suit.
    for (int i = 0; i < 3 && s < 0; i++) {
        int n = tiles.typeTiles[i];
        if (onChows ? n == 3 : (n == 3 || n == 4))
            s = i;
    }
    if (s < 0)
        return false;
    int top = onChows ? 6 : 8;
    int r = -1;
    // The suit holds one meld, so the first hit is its rank. A suit whose three tiles are a pung
    // gives no hit in a chow search.
    for (int i = 0; i <= top && r < 0; i++) {
        if (has(s, i))
            r = i;
    }
    if (r < 0)
        return false;
    int a = (s + 1) % 3;
    int b = (s + 2) % 3;
    int cand[3][2];
    int nCand = 0;
    // The known meld may be the lowest, middle or highest of the run. For rank 3 the other two
    // ranks are tried as 4 and 5, then 2 and 4, then 1 and 2, each pair only if it stays within 0
    // to top.
    if (r + 2 <= top)
        cand[nCand][0] = r + 1, cand[nCand++][1] = r + 2;
    if (r >= 1 && r + 1 <= top)
        cand[nCand][0] = r - 1, cand[nCand++][1] = r + 1;
    if (r >= 2)
        cand[nCand][0] = r - 2, cand[nCand++][1] = r - 1;
    for (int c = 0; c < nCand; c++) {
        int x = cand[c][0];
        int y = cand[c][1];
        int xs = -1;
        // The two remaining ranks may lie in the two other suits either way round.
        if (has(a, x) && has(b, y))
            xs = a;
        else if (has(b, x) && has(a, y))
            xs = b;
        if (xs < 0)
            continue;
        // The lone suit's meld comes first, so the pairs are not sorted by rank: a run of 2, 3, 4
        // found from 3 comes out as 3, 2, 4.
        pOut[0][0] = s, pOut[0][1] = r;
        pOut[1][0] = xs, pOut[1][1] = x;
        pOut[2][0] = xs == a ? b : a, pOut[2][1] = y;
        return true;
    }
    return false;
}

void AddFlowersOfType(FanRecord* r, const EvalResult* e, int type)
{
    // The count is brought within the array before it bounds the loop.
    int n = std::clamp(e->flowerCount, 0, static_cast<int>(HAND_MAX_FLOWERS));
    for (int i = 0; i < n; i++) {
        if (e->flowers[i].type == type)
            AddCode(r, e->flowers[i].code);
    }
}

constexpr bool IsInsertedWithoutTiles(int id)
{
    // Their records are placed by points through InsertFanRecord, where the other fans without
    // tiles are appended. ListsNoTiles falls back on this list, so an id added here needs no entry
    // there.
    return id == 81 || id == 82 || id == 83 || id == 84 || id == 86 || id == 87 || id == 88 || id == 92 || id == 95;
}

} // namespace

int CMahJongJudge::CopyMeldCodes(const MeldInfo* pGroup, int* pDest, int nRoom)
{
    // A null group or destination copies nothing.
    if (!pGroup || !pDest)
        return 0;
    int n = 0;
    // Both bounds are tested before the tile is read. A code of 0 ends the group, so a pair gives
    // two codes, a pung three and a kong four.
    while (n < 4 && n < nRoom && pGroup->tiles[n].code != 0) {
        pDest[n] = pGroup->tiles[n].code;
        n++;
    }
    return n;
}

int CMahJongJudge::IsPungOrKong(const MeldInfo* pGroup)
{
    return pGroup->type == MELD_PUNG || pGroup->type == MELD_EXPOSED_KONG || pGroup->type == MELD_CONCEALED_KONG;
}

int CMahJongJudge::IsTerminalOrWindPung(const MeldInfo* pGroup)
{
    // Kongs pass as well as pungs. The tests below look at the first tile, which stands for the
    // whole group.
    if (!IsPungOrKong(pGroup))
        return 0;
    int type = LeadType(*pGroup);
    int rank = LeadRank(*pGroup);
    // The conditional covers the whole "or": a wind of any rank gives 1, a suit pung gives 1 at
    // rank 0 or 8, and a dragon pung gives 0.
    return type == TILE_TYPE_WIND || (IsSuitType(type) && (rank == 0 || rank == 8)) ? 1 : 0;
}

void CMahJongJudge::InsertFanRecord(std::vector<FanRecord>* pList, const FanRecord& record)
{
    // The record goes before the first one with fewer points, so after equals: 24 put into 88, 24,
    // 2 lands between 24 and 2. Other recorders append without sorting, so the search may stop at
    // a low record that has higher ones behind it.
    auto it = std::find_if(pList->begin(), pList->end(), [&](const FanRecord& r) { return r.points < record.points; });
    pList->insert(it, record);
}

// Points shown for a record of this id: most fans their table points, a few times their count.
int CMahJongJudge::RecordPoints(int id, const EvalResult* pResult) const
{
    // Widened before multiplying, as the count may be any int.
    long long points = m_aFan[id].points;
    long long count = pResult->fanCount[id];
    // The multiplied fans have one record for all their occurrences. With table points of 4 and a
    // count of 2, fan 60 shows 8.
    switch (id) {
    case 59:
    case 60:
    case 66:
    case 73:
    case 99:
        return ClampInt(points * count);
    case 61:
        // The count itself is the points here, which matches the product while the table gives fan
        // 61 one point, as BuildFanTable does.
        return pResult->fanCount[id];
    default:
        return m_aFan[id].points;
    }
}

// Fans that list some of the groups and append one record.
int CMahJongJudge::RecordGroupFan(int id, const EvalResult* pResult, std::vector<FanRecord>* pList)
{
    FanRecord r = NewRecord(id, RecordPoints(id, pResult));
    GroupView groups { pResult->groups, ClampedGroupCount(pResult) };
    // The melds come first in the groups array, so this view is its front part, never longer than
    // the groups view. Index own.n is where the other groups begin.
    GroupView own { pResult->groups, std::min(ClampedMeldCount(pResult), groups.n) };
    const TileCountBlock& tiles = m_FanTiles;
    const MeldCountBlock& melds = m_FanMelds;
    switch (id) {
    case 0:
    case 13:
    case 14:
    case 15:
    case 89:
    case 90:
        AddGroupsIf(&r, groups, [](const MeldInfo& g) { return !IsPair(g); });
        break;
    case 1:
    case 9:
        // Testing the first tile alone lets a pair through too, so the dragon pair of fan 9 is
        // listed with its pungs.
        AddGroupsIf(&r, groups, [](const MeldInfo& g) { return LeadType(g) == TILE_TYPE_DRAGON; });
        break;
    case 4:
    case 16:
        AddGroupsIf(&r, groups, [](const MeldInfo& g) { return IsKong(g); });
        break;
    case 8:
        AddGroupsIf(&r, groups, [](const MeldInfo& g) { return LeadType(g) == TILE_TYPE_WIND; });
        break;
    case 11:
        AddGroupsIf(&r, groups, [](const MeldInfo& g) { return IsPungOrKong(&g); });
        break;
    case 22: {
        int t = LongSuit(tiles);
        int start = -1;
        for (int s = 0; t >= 0 && s < 7 && start < 0; s++) {
            // Exactly three chows at one start make this fan, and all three are then listed.
            if (melds.chowStarts[t][s] == 3)
                start = s;
        }
        if (start >= 0)
            AddGroupsIf(&r, groups, [&](const MeldInfo& g) { return IsChowAt(g, t, start); });
        break;
    }
    case 23: {
        int t = LongSuit(tiles);
        int rank = -1;
        // The lowest of three consecutive pung ranks. Stopping at 6 keeps k + 2 within rank 8.
        for (int k = 0; t >= 0 && k <= 6 && rank < 0; k++) {
            if (HasPung(melds, t, k) && HasPung(melds, t, k + 1) && HasPung(melds, t, k + 2))
                rank = k;
        }
        if (rank >= 0) {
            AddGroupsIf(&r, groups, [&](const MeldInfo& g) {
                return IsPungOrKong(&g) && LeadType(g) == t && LeadRank(g) >= rank && LeadRank(g) <= rank + 2;
            });
        }
        break;
    }
    case 27: {
        int t = LongSuit(tiles);
        if (t >= 0) {
            // Starts 0, 3 and 6 cover the nine ranks once. A fourth chow equal to one of them is
            // not listed.
            for (int start : { 0, 3, 6 })
                AddFirstChowAt(&r, groups, t, start);
        }
        break;
    }
    case 29: {
        int t = LongSuit(tiles);
        // The lowest start with two followers wins, and steps of 1 are tried before steps of 2.
        // Chows at 1, 3 and 5 fail step 1 and match step 2. The limits on s keep the last start at
        // 6 or below.
        for (int s = 0; t >= 0 && s <= 4; s++) {
            if (!HasChow(melds, t, s))
                continue;
            int step = 0;
            if (HasChow(melds, t, s + 1) && HasChow(melds, t, s + 2))
                step = 1;
            else if (s <= 2 && HasChow(melds, t, s + 2) && HasChow(melds, t, s + 4))
                step = 2;
            if (step == 0)
                continue;
            for (int k = 0; k < 3; k++)
                AddFirstChowAt(&r, groups, t, s + k * step);
            break;
        }
        break;
    }
    case 31: {
        int rank = -1;
        for (int k = 0; k <= 8 && rank < 0; k++) {
            if (HasPung(melds, 0, k) && HasPung(melds, 1, k) && HasPung(melds, 2, k))
                rank = k;
        }
        if (rank >= 0)
            AddGroupsIf(&r, groups, [&](const MeldInfo& g) { return IsPungOrKong(&g) && LeadRank(g) == rank; });
        break;
    }
    case 32:
    case 65: {
        // Concealed kongs lie among the melds; the concealed pungs are looked for in the groups
        // after them.
        for (const MeldInfo& g : own) {
            if (g.type == MELD_CONCEALED_KONG)
                AddGroup(&r, g);
        }
        bool selfDrawn = (pResult->winFlags & WIN_SELF_DRAWN) != 0;
        for (int i = own.n; i < groups.n; i++) {
            const MeldInfo& g = groups.p[i];
            if (g.type != MELD_PUNG)
                continue;
            bool holdsWinTile = false;
            // A pung holding the winning tile stays out unless the win is self-drawn, since a tile
            // taken from another player completes it as an exposed pung.
            for (int k = 0; k < 3; k++)
                holdsWinTile |= g.tiles[k].code == pResult->winTileCode;
            if (selfDrawn || !holdsWinTile)
                AddGroup(&r, g);
        }
        break;
    }
    case 34:
        // Shape 7 keeps its tiles in shapeTiles, not in groups. Its honour tiles are not part of
        // the fan, so the suit tiles alone are listed.
        if (pResult->shape == 7) {
            for (int i = 0; i < SHAPE_TILES_READ; i++) {
                if (IsSuitType(pResult->shapeTiles[i].type))
                    AddCode(&r, pResult->shapeTiles[i].code);
            }
        } else {
            AddGroupsIf(&r, groups, [](const MeldInfo& g) { return g.type == MELD_KNITTED; });
        }
        break;
    case 37:
        AddGroupsIf(&r, groups, [](const MeldInfo& g) {
            return IsPungOrKong(&g) && (LeadType(g) == TILE_TYPE_WIND || LeadType(g) == TILE_TYPE_DRAGON);
        });
        break;
    case 38:
        // Some suit must hold the chow from 0, and the other two those from 3 and 6 in either
        // order. If suit 1 has the first, a is 2 and b is 0.
        for (int s = 0; s < 3; s++) {
            if (!HasChow(melds, s, 0))
                continue;
            int a = (s + 1) % 3;
            int b = (s + 2) % 3;
            int at3 = -1;
            if (HasChow(melds, a, 3) && HasChow(melds, b, 6))
                at3 = a;
            else if (HasChow(melds, b, 3) && HasChow(melds, a, 6))
                at3 = b;
            if (at3 < 0)
                continue;
            AddFirstChowAt(&r, groups, s, 0);
            AddFirstChowAt(&r, groups, at3, 3);
            AddFirstChowAt(&r, groups, at3 == a ? b : a, 6);
            break;
        }
        break;
    case 40:
        for (int start = 0; start <= 6; start++) {
            if (HasChow(melds, 0, start) && HasChow(melds, 1, start) && HasChow(melds, 2, start)) {
                for (int s = 0; s < 3; s++)
                    AddFirstChowAt(&r, groups, s, start);
                break;
            }
        }
        break;
    case 41:
    case 49: {
        int found[3][2];
        // The same search in two modes: chows for fan 49, pungs or kongs for fan 41. If it finds
        // nothing, the record is still added, without tiles.
        if (SteppedSearch(melds, tiles, id == 49, found)) {
            for (const auto& f : found) {
                if (id == 49)
                    AddFirstChowAt(&r, groups, f[0], f[1]);
                else
                    AddFirstPungAt(&r, groups, f[0], f[1]);
            }
        }
        break;
    }
    case 52:
        AddGroupsIf(&r, groups, [](const MeldInfo& g) { return g.type == MELD_CONCEALED_KONG; });
        break;
    case 53:
    case 61:
        AddGroupsIf(&r, groups, [](const MeldInfo& g) { return IsPungOrKong(&g) && LeadType(g) == TILE_TYPE_DRAGON; });
        break;
    case 56:
        AddGroupsIf(&r, groups, [](const MeldInfo& g) { return g.type == MELD_EXPOSED_KONG; });
        break;
    case 68:
    case 76:
    case 77:
    case 78:
        // The wait fans show the winning tile alone, not the group it completed.
        AddCode(&r, pResult->winTileCode);
        break;
    case 96:
        if (const MeldInfo* g = FirstGroup(groups, [](const MeldInfo& m) { return IsPair(m); }))
            AddGroup(&r, *g);
        break;
    case 97:
        AddFlowersOfType(&r, pResult, TILE_TYPE_FLOWER);
        break;
    case 98:
        AddFlowersOfType(&r, pResult, TILE_TYPE_SEASON);
        break;
    // Inserted by points from here on.
    case 59:
        AddGroupsIf(&r, own, [](const MeldInfo& g) { return g.type == MELD_EXPOSED_KONG; });
        break;
    case 60:
    case 66:
        AddGroupsIf(&r, own, [](const MeldInfo& g) { return g.type == MELD_CONCEALED_KONG; });
        break;
    case 73:
        AddGroupsIf(&r, own, [](const MeldInfo& g) { return g.type == MELD_EXPOSED_KONG; });
        break;
    case 85:
        AddGroupsIf(&r, groups, [&](const MeldInfo& g) { return IsKong(g) && IsWild(&g.tiles[0]); });
        break;
    case 91:
        // Here the three ranks may come from any suits, where SteppedSearch demands three
        // different ones.
        for (int k = 0; k <= 6; k++) {
            if (PungInSomeSuit(melds, k) && PungInSomeSuit(melds, k + 1) && PungInSomeSuit(melds, k + 2)) {
                for (int d = 0; d < 3; d++) {
                    int rank = k + d;
                    auto pred = [&](const MeldInfo& g) { return IsPungOrKong(&g) && LeadRank(g) == rank; };
                    if (const MeldInfo* g = FirstGroup(groups, pred))
                        AddGroup(&r, *g);
                }
                break;
            }
        }
        break;
    case 93:
        for (int start : { 0, 3, 6 })
            AddFirstChowStartingAt(&r, groups, start);
        break;
    case 94:
        // The first run of three consecutive starts is listed and the rest ignored. With k at most
        // 4 the last start is at most 6.
        for (int k = 0; k <= 4; k++) {
            if (ChowInSomeSuit(melds, k) && ChowInSomeSuit(melds, k + 1) && ChowInSomeSuit(melds, k + 2)) {
                for (int d = 0; d < 3; d++)
                    AddFirstChowStartingAt(&r, groups, k + d);
                break;
            }
        }
        break;
    case 99: {
        // A flower belongs to the seat when its rank equals the rank of the seat wind.
        int seat = WindRank(pResult->seatWindCode);
        int n = std::clamp(pResult->flowerCount, 0, static_cast<int>(HAND_MAX_FLOWERS));
        for (int i = 0; i < n; i++) {
            if (pResult->flowers[i].rank == seat)
                AddCode(&r, pResult->flowers[i].code);
        }
        break;
    }
    default:
        break;
    }
    // The choice between inserting and appending is made by this second list of ids, so a fan
    // added to the switch above must be added here too if it is to be placed by points.
    switch (id) {
    case 59:
    case 60:
    case 66:
    case 73:
    case 85:
    case 89:
    case 90:
    case 91:
    case 93:
    case 94:
    case 99:
        InsertFanRecord(pList, r);
        break;
    default:
        pList->push_back(r);
        break;
    }
    return 0;
}

// Fans listed once per occurrence, each record with the fan's points.
int CMahJongJudge::RecordEachFan(int id, const EvalResult* pResult, std::vector<FanRecord>* pList)
{
    // Each record carries the points of one occurrence, so the count is not multiplied in.
    const int points = m_aFan[id].points;
    GroupView groups { pResult->groups, ClampedGroupCount(pResult) };
    const MeldCountBlock& melds = m_FanMelds;
    switch (id) {
    case 63:
        for (int k = 0; k < KIND_COUNT; k++) {
            if (m_FanTiles.kindTiles[k] < 4)
                continue;
            const TileInfo& kind = m_aKindTable[k];
            FanRecord r = NewRecord(id, points);
            // Without groups the fourteen shape tiles are the source, and a kind with four tiles
            // gets its record directly.
            if (pResult->groupCount == SPECIAL_SHAPE_GROUPS) {
                for (int i = 0; i < SHAPE_TILES_READ; i++) {
                    if (IsSameKind(&pResult->shapeTiles[i], &kind))
                        AddCode(&r, pResult->shapeTiles[i].code);
                }
                pList->push_back(r);
                continue;
            }
            for (const MeldInfo& g : groups) {
                if (IsKong(g))
                    continue;
                // The tiles of a kind may be spread over groups, such as a pung of 5 and a chow
                // holding the fourth 5, so each tile is compared rather than the group.
                int n = IsPair(g) ? 2 : 3;
                for (int i = 0; i < n; i++) {
                    if (IsSameKind(&g.tiles[i], &kind))
                        AddCode(&r, g.tiles[i].code);
                }
            }
            // A kind whose four tiles are a kong was skipped above, leaves the record empty and is
            // not listed.
            if (r.tileCount > 0)
                pList->push_back(r);
        }
        break;
    case 64:
        for (int rank = 0; rank <= 8; rank++) {
            // Two or more pungs of one rank give one record that lists them all, so three of them
            // do not give three pairs.
            if (melds.pungKinds[0][rank] + melds.pungKinds[1][rank] + melds.pungKinds[2][rank] < 2)
                continue;
            FanRecord r = NewRecord(id, points);
            AddGroupsIf(&r, groups,
                [&](const MeldInfo& g) { return IsPungOrKong(&g) && IsSuitType(LeadType(g)) && LeadRank(g) == rank; });
            pList->push_back(r);
        }
        break;
    case 69:
        for (int start = 0; start <= 6; start++) {
            // Each HasChow adds 0 or 1, so this asks for exactly two suits. A start found in all
            // three gives no record.
            if (HasChow(melds, 0, start) + HasChow(melds, 1, start) + HasChow(melds, 2, start) != 2)
                continue;
            FanRecord r = NewRecord(id, points);
            for (int s = 0; s < 3; s++)
                AddFirstChowAt(&r, groups, s, start);
            pList->push_back(r);
        }
        break;
    case 70:
        for (int s = 0; s < 3; s++) {
            // Start 3 is the last that leaves room for a second chow. Chows at 0, 3 and 6 in one
            // suit give two records, 0 with 3 and 3 with 6.
            for (int start = 0; start <= 3; start++) {
                if (!HasChow(melds, s, start) || !HasChow(melds, s, start + 3))
                    continue;
                FanRecord r = NewRecord(id, points);
                AddFirstChowAt(&r, groups, s, start);
                AddFirstChowAt(&r, groups, s, start + 3);
                pList->push_back(r);
            }
        }
        break;
    case 71:
        for (int s = 0; s < 3; s++) {
            if (!HasChow(melds, s, 0) || !HasChow(melds, s, 6))
                continue;
            FanRecord r = NewRecord(id, points);
            AddFirstChowAt(&r, groups, s, 0);
            AddFirstChowAt(&r, groups, s, 6);
            pList->push_back(r);
        }
        break;
    case 72: {
        const int* c = pResult->fanCount;
        // When any of these wind fans counted, its wind pungs are already paid for and get no
        // record here.
        bool windFans = c[81] != 0 || c[0] != 0 || c[8] != 0 || c[37] != 0;
        int prevailing = WindRank(pResult->prevailingWindCode);
        int seat = WindRank(pResult->seatWindCode);
        for (const MeldInfo& g : groups) {
            if (!IsTerminalOrWindPung(&g))
                continue;
            // Terminal pungs always pass this test. A wind pung passes when no wind fan counted
            // and it is neither the prevailing wind nor the seat wind.
            if (LeadType(g) == TILE_TYPE_WIND && (windFans || LeadRank(g) == prevailing || LeadRank(g) == seat))
                continue;
            FanRecord r = NewRecord(id, points);
            AddGroup(&r, g);
            pList->push_back(r);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

namespace {

constexpr bool ListsEachOccurrence(int id) { return id == 63 || id == 64 || (id >= 69 && id <= 72); }

constexpr bool ListsNoTiles(int id)
{
    constexpr int ids[] = { 2, 3, 5, 6, 7, 10, 12, 17, 18, 19, 20, 24, 25, 26, 28, 30, 33, 35, 36, 39, 42, 43, 44, 45,
        46, 47, 48, 50, 51, 54, 55, 57, 58, 62, 67, 74, 75, 79, 100 };
    // Evaluated at compile time for RecordFan's branches. An id in neither list goes to
    // RecordGroupFan, whose default case adds no tiles but still appends a record.
    for (int i : ids) {
        if (i == id)
            return true;
    }
    return IsInsertedWithoutTiles(id);
}

} // namespace

// The recorder of one fan id.
template <int ID> int CMahJongJudge::RecordFan(const EvalResult* pResult, std::vector<FanRecord>* pList)
{
    if constexpr (ID == 21) {
        // 清一色 lists nothing at all.
        return 0;
    } else if constexpr (ListsEachOccurrence(ID)) {
        return RecordEachFan(ID, pResult, pList);
    } else if constexpr (ListsNoTiles(ID)) {
        FanRecord r = NewRecord(ID, RecordPoints(ID, pResult));
        if (IsInsertedWithoutTiles(ID))
            InsertFanRecord(pList, r);
        else
            pList->push_back(r);
        return 0;
    } else {
        return RecordGroupFan(ID, pResult, pList);
    }
}

// The fold makes one assignment per id, each taking the address of its own RecordFan instance.
template <int... IDS> void CMahJongJudge::BindRecorders(std::integer_sequence<int, IDS...>)
{
    ((m_aFan[IDS].recorder = &CMahJongJudge::RecordFan<IDS>), ...);
}

void CMahJongJudge::BindFanRecorders()
{
    BindRecorders(std::make_integer_sequence<int, FAN_ID_MAX + 1>());
    // 花牌 is never listed.
    m_aFan[80].recorder = nullptr;
}

// Adds to the list without clearing it, and does nothing if either pointer is null. The shared
// count blocks are left describing this result, so a caller must not expect an earlier count's
// blocks to survive.
void CMahJongJudge::GetFanRecords(const EvalResult* pResult, std::vector<FanRecord>* pList)
{
    if (!pResult || !pList)
        return;
    // Both blocks start empty, as in a count: a special shape fills only the tile block.
    memset(&m_FanMelds, 0, sizeof(m_FanMelds));
    memset(&m_FanTiles, 0, sizeof(m_FanTiles));
    CountForShape(pResult, &m_FanMelds, &m_FanTiles);
    for (int id = 0; id < FAN_SLOTS; id++) {
        // Through a local: GCC 12 miscompiles a member-pointer call on an indexed element under UBSan.
        FanRecorder pfnRecord = m_aFan[id].recorder;
        if (pResult->fanCount[id] > 0 && pfnRecord)
            (this->*pfnRecord)(pResult, pList);
    }
}

int CMahJongJudge::GetFanText(int id, char* pszName, int nNameSize, char* pszPoints, int nPointsSize)
{
    // GetFanName rejects an id without a name, which also guards the table read below.
    const char* name = GetFanName(id);
    if (!name)
        return 0;
    char points[32];
    int len = snprintf(points, sizeof(points), "%d番", m_aFan[id].points);
    int nameLen = static_cast<int>(strlen(name));
    // Each length must be strictly below its size to leave room for the terminating zero. Both are
    // checked before anything is written, so on failure neither buffer changes.
    if (!pszName || !pszPoints || nameLen >= nNameSize || len < 0 || len >= nPointsSize) {
        theLog.Printf("【CMahJongJudge::GetFanText】fan %d: buffers of %d and %d bytes are too small", id, nNameSize,
            nPointsSize);
        return 0;
    }
    memcpy(pszName, name, nameLen + 1);
    memcpy(pszPoints, points, len + 1);
    return 1;
}
