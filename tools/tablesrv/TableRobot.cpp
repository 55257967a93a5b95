/*
 * Picks the moves of a computer-played seat: its discard, a claim on another seat's tile, a kong
 * of its own, and whether a hand wins. A hand is first boiled down to counts and flags, and one
 * scoring function rates such a summary. The weighing choosers change a copy of the summary as
 * each move would and keep the best score. Near completion the score gives way to the game's
 * judge, which names the winning tiles, and to a count of how many are still unseen. Two choosers
 * skip the scoring and take the first pung or kong they find. Moves go back as tile codes, and the
 * caller plays them.
 */
#include "tools/tablesrv/TableRobot.h"

#include "rules/MahJongJudge.h"
#include "rules/MahJongPlayer.h"
#include "rules/MahJongTile.h"
#include "tools/tablesrv/TableRecords.h"

#include <algorithm>
#include <cstring>

namespace tavktest {

namespace {

// Kinds 0 to 26 are three suits of nine ranks, so kind / 9 is the suit and kind % 9 the rank from
// 0; the honours follow from 27, with the dragons from 31.
const int kKinds = 34;

bool IsFlowerCode(int code) { return TileCodeType(code) >= TILE_TYPE_FLOWER; }

// The fewest steps from complete: 2 a meld missing, 1 a partial meld or pair missing, the pair
// counted once; the usual count of melds, partial melds and a pair over every split of the kinds.
class Distance {
public:
    // The array is used in place, not copied: the search takes tiles out and puts them back, so it
    // must be writable, and it holds its old counts once Best returns. The second argument is the
    // number of melds still to be made.
    Distance(int* counts, int need)
        : m_c(counts)
        , m_need(need)
    {
    }
    // A complete hand gives -1 and a hand one tile short gives 0. With four melds needed, three
    // melds, one partial and a pair come to 2 * 1 - 1 - 1 = 0.
    int Best()
    {
        Search(0, 0, 0, 0);
        return m_best;
    }

private:
    // Each branch removes a group whose lowest kind is i, recurses and restores the counts. It
    // recurses with the same i, so the remaining tiles of that kind can still go into other
    // groups.
    void Search(int i, int melds, int partials, int pair)
    {
        while (i < kKinds && m_c[i] == 0)
            ++i;
        if (i == kKinds) {
            // Melds found after the partials can push the sum past the need, so surplus partials
            // are cut here: with 3 of 4 melds and 2 partials only one counts.
            const int p = std::min(partials, m_need - melds);
            m_best = std::min(m_best, 2 * (m_need - melds) - p - pair);
            return;
        }
        const bool suit = i < 27;
        const int r = i % 9;
        if (melds < m_need) {
            if (m_c[i] >= 3) {
                m_c[i] -= 3;
                Search(i, melds + 1, partials, pair);
                m_c[i] += 3;
            }
            // The rank limit keeps a run inside its suit; without it, ranks 7 and 8 would join up
            // with the next suit or the honours.
            if (suit && r <= 6 && m_c[i + 1] && m_c[i + 2]) {
                --m_c[i], --m_c[i + 1], --m_c[i + 2];
                Search(i, melds + 1, partials, pair);
                ++m_c[i], ++m_c[i + 1], ++m_c[i + 2];
            }
        }
        if (m_c[i] >= 2) {
            m_c[i] -= 2;
            // Two equal tiles are tried both as the hand's pair and as the start of a pung, since
            // either may give the shorter distance.
            if (!pair)
                Search(i, melds, partials, 1);
            if (melds + partials < m_need)
                Search(i, melds, partials + 1, pair);
            m_c[i] += 2;
        }
        if (suit && melds + partials < m_need) {
            if (r <= 7 && m_c[i + 1]) {
                --m_c[i], --m_c[i + 1];
                Search(i, melds, partials + 1, pair);
                ++m_c[i], ++m_c[i + 1];
            }
            if (r <= 6 && m_c[i + 2]) {
                --m_c[i], --m_c[i + 2];
                Search(i, melds, partials + 1, pair);
                ++m_c[i], ++m_c[i + 2];
            }
        }
        // One tile is also left unused. This covers splits where it fits no group, and it empties
        // the kind in the end so that the search moves on.
        --m_c[i];
        Search(i, melds, partials, pair);
        ++m_c[i];
    }

    int* m_c;
    int m_need;
    int m_best = 99;
};

} // namespace

// The concealed tiles as counts per kind, the wild and flower tiles apart, and what the melds
// already give of the acceptance's demands.
struct TableRobot::Shape {
    int counts[kKinds] = {};
    int wild = 0;
    int melds = 0; // melds of every kind
    int exposed = 0; // chows, pungs and exposed kongs
    // Together with the two flags below, these make five demands. The melds set them here, and
    // Value adds what the concealed tiles supply.
    bool suit[3] = {};
    bool terminalOrHonour = false;
    bool pungOrDragon = false;
};

// A wild code of 0 means that no kind is wild, so it is tested before any comparison.
bool TableRobot::IsWild(int code) const { return m_obj.m_nWildCode && IsSameTileKind(code, m_obj.m_nWildCode); }

TableRobot::Shape TableRobot::Look(int seat) const
{
    Shape s;
    CMahJongPlayer* p = m_obj.m_apPlayer[seat];
    for (int i = 0; i < p->m_nHandCount; ++i) {
        const int code = p->m_apHand[i]->m_nCode;
        if (IsFlowerCode(code))
            continue;
        if (IsWild(code))
            ++s.wild;
        else
            ++s.counts[TileKindIndexOfCode(code)];
    }
    for (int m = 0; m < p->m_nMeldCount; ++m) {
        ++s.melds;
        const int type = p->m_anMeldType[m];
        s.exposed += type == MELD_CHOW || type == MELD_PUNG || type == MELD_EXPOSED_KONG ? 1 : 0;
        s.pungOrDragon |= type != MELD_CHOW;
        // Three tiles are enough, as the fourth of a kong is of the same kind and would add
        // nothing to the flags.
        for (int t = 0; t < 3; ++t) {
            const CMahJongTile* tile = p->m_apMeld[m][t];
            if (!tile)
                continue;
            const int type3 = TileCodeType(tile->m_nCode), rank = TileCodeRank(tile->m_nCode);
            if (type3 <= TILE_TYPE_SUIT2)
                s.suit[type3] = true;
            s.terminalOrHonour |= type3 > TILE_TYPE_SUIT2 || rank == 0 || rank == 8;
            s.pungOrDragon |= type3 == TILE_TYPE_DRAGON;
        }
    }
    return s;
}

// Higher is better: the distance first, then what the acceptance still lacks, then how well the
// loose tiles connect.
double TableRobot::Value(const Shape& s) const
{
    int counts[kKinds];
    // Distance needs a writable array, and the summary passed in is const.
    std::memcpy(counts, s.counts, sizeof counts);
    const int need = std::max(0, 4 - s.melds);
    // Each wild tile saves one step, but never beyond complete: a distance of 1 with three wild
    // tiles stays at -1.
    const int distance = std::max(-1, Distance(counts, need).Best() - s.wild);
    bool suit[3] = { s.suit[0], s.suit[1], s.suit[2] };
    bool terminal = s.terminalOrHonour;
    bool pung = s.pungOrDragon;
    int connect = 0;
    for (int k = 0; k < kKinds; ++k) {
        if (!s.counts[k])
            continue;
        if (k < 27)
            suit[k / 9] = true;
        terminal |= k >= 27 || k % 9 == 0 || k % 9 == 8;
        // A concealed pair already counts towards the pung demand, as does a single dragon.
        pung |= k >= 31 || s.counts[k] >= 2;
        if (k < 27) {
            const int r = k % 9;
            // A neighbouring rank adds 2 and a rank two away adds 1. Both tiles of a couple count
            // it, so 4 and 5 of a suit add 4 in all. The rank test keeps the index within the
            // suit.
            for (int d = -2; d <= 2; ++d)
                if (d && r + d >= 0 && r + d <= 8 && s.counts[k + d])
                    connect += 3 - std::abs(d);
        }
        connect += s.counts[k] >= 2 ? 2 : 0;
    }
    const int lacks = (suit[0] ? 0 : 1) + (suit[1] ? 0 : 1) + (suit[2] ? 0 : 1) + (terminal ? 0 : 1) + (pung ? 0 : 1);
    // A step costs 10 and a lack 7, so one step nearer outweighs one lack but not two. Wild tiles
    // also cancel lacks. At distance 1 with one suit missing and no wild tile the score is -17
    // plus the small connection bonus.
    return -10.0 * distance - 7.0 * std::max(0, lacks - s.wild) + 0.05 * connect;
}

int TableRobot::LiveCount(int seat, int kindCode) const
{
    const int k = TileKindIndexOfCode(kindCode);
    int own = 0;
    CMahJongPlayer* p = m_obj.m_apPlayer[seat];
    for (int i = 0; i < p->m_nHandCount; ++i)
        own += IsSameTileKind(p->m_apHand[i]->m_nCode, kindCode) ? 1 : 0;
    return std::max(0, 4 - m_obj.m_anShown[k] - own);
}

// Returns 0 for a win that reaches the minimum fans, 1 for one that falls short, 2 for a tile from
// another seat that cannot complete the hand, and otherwise the judge's own result. Both output
// pointers may be null, and the early return of 2 leaves them unwritten.
int TableRobot::Judge(int seat, int source, int code, EvalResult* pEval, int* pFlags)
{
    CMahJongPlayer* p = m_obj.m_apPlayer[seat];
    HandInfo h;
    std::memset(&h, 0, sizeof h);
    p->GetHandInfo(&h);
    if (source != seat) {
        if (p->m_nHandCount % 3 != 1 || !code)
            return 2;
        // The hand holds 3n + 1 tiles without the claimed one, so that tile goes into slot 0 and
        // raises the count to 3n + 2.
        h.tiles[0] = TileInfo { code, TileCodeType(code), TileCodeRank(code) };
        h.tileCount++;
    }
    h.winFlags = m_obj.GetWinFlags(seat, source, code);
    h.minFans = m_obj.m_nMinFans;
    h.prevailingWindCode = (m_obj.m_nPrevailingWind + 48) << 4;
    EvalResult local;
    EvalResult* e = pEval ? pEval : &local;
    std::memset(e, 0, sizeof *e);
    int r = m_obj.m_pJudge->Evaluate(&h, e);
    if (r == 0 && m_obj.m_pJudge->WeighWin(e, &h) < h.minFans)
        r = 1;
    if (r == 0) {
        // The situation the fan listing reads, which the judge leaves to its caller.
        e->winTileCode = code;
        e->prevailingWindCode = h.prevailingWindCode;
        e->seatWindCode = h.seatWindCode;
        e->winFlags = h.winFlags;
        e->flowerCount = h.flowerCount;
        std::memcpy(e->flowers, h.flowers, sizeof e->flowers);
    }
    if (pFlags)
        *pFlags = h.winFlags;
    return r;
}

// A discard of 0 leaves the whole hand in place. The result is empty when the remaining tiles are
// not 3n + 1 or the judge reports no ready hand.
std::vector<int> TableRobot::Waits(int seat, int discard)
{
    CMahJongPlayer* p = m_obj.m_apPlayer[seat];
    HandInfo h;
    std::memset(&h, 0, sizeof h);
    p->GetHandInfo(&h);
    // The 3n + 1 tiles left after the discard, from tiles[1] on.
    TileInfo rest[HAND_MAX_TILES] = {};
    int n = 0;
    bool skipped = discard == 0;
    for (int i = 0; i < p->m_nHandCount; ++i) {
        const int c = p->m_apHand[i]->m_nCode;
        // Only the first tile with this exact code is dropped; its twins stay in the hand.
        if (!skipped && c == discard) {
            skipped = true;
            continue;
        }
        // One slot is kept free because the tiles move up by one when they are copied back.
        if (n < HAND_MAX_TILES - 1)
            rest[n++] = TileInfo { c, TileCodeType(c), TileCodeRank(c) };
    }
    std::vector<int> waits;
    if (n % 3 != 1)
        return waits;
    std::memset(h.tiles, 0, sizeof h.tiles);
    for (int i = 0; i < n; ++i)
        h.tiles[i + 1] = rest[i];
    h.tileCount = n;
    // The winning tile is still to come, so a self-drawn mark from the present hand must not carry
    // over.
    h.winFlags &= ~WIN_SELF_DRAWN;
    h.minFans = m_obj.m_nMinFans;
    h.prevailingWindCode = (m_obj.m_nPrevailingWind + 48) << 4;
    std::vector<ReadyInfo> ready;
    if (m_obj.m_pJudge->GetReadyInfo(&h, &ready) == 0)
        for (const ReadyInfo& r : ready)
            for (int j = 0; j < r.count; ++j)
                waits.push_back(r.wins[j].tileCode);
    return waits;
}

double TableRobot::BestAfterDiscard(const Shape& s, int seat, int* discard, bool* ready)
{
    CMahJongPlayer* p = m_obj.m_apPlayer[seat];
    double best = -1e9;
    int bestCode = 0;
    bool bestReady = false;
    std::vector<int> tried;
    for (int i = 0; i < p->m_nHandCount; ++i) {
        const int code = p->m_apHand[i]->m_nCode;
        if (IsFlowerCode(code) || IsWild(code))
            continue;
        // Tiles of one kind leave the same summary behind, so one trial per kind is enough.
        if (std::find_if(tried.begin(), tried.end(), [&](int c) { return IsSameTileKind(c, code); }) != tried.end())
            continue;
        tried.push_back(code);
        Shape t = s;
        const int k = TileKindIndexOfCode(code);
        if (t.counts[k] <= 0)
            continue;
        --t.counts[k];
        double v = Value(t);
        bool r = false;
        // At distance 0 with nothing lacking the score is at least 0, while one lack starts from
        // -7 and one more step from -10, hence the cut at -5.
        if (v > -10.0 * 0.5) { // one tile from complete: the judge says whether it really wins
            int live = 0;
            for (int w : Waits(seat, code))
                live += LiveCount(seat, w);
            r = live > 0;
            // A ready hand with 3 live tiles scores 21.5, above anything Value can give, and more
            // live tiles score higher. A wait with no live tile loses 10, the price of a whole
            // step.
            v = r ? 20.0 + 0.5 * live : v - 10.0;
        }
        if (v > best) {
            best = v;
            bestCode = code;
            bestReady = r;
        }
    }
    if (!bestCode) // only wild tiles: the drawn one goes
        bestCode = p->m_pCurTile ? p->m_pCurTile->m_nCode : p->m_apHand[p->m_nHandCount - 1]->m_nCode;
    if (discard)
        *discard = bestCode;
    if (ready)
        *ready = bestReady;
    return best;
}

int TableRobot::ChooseDiscard(int seat, bool* ready)
{
    int code = 0;
    BestAfterDiscard(Look(seat), seat, &code, ready);
    return code;
}

// Returns 0 to pass, leaving codes untouched, or the claim kind with codes filled. The hand as it
// stands is compared with the hand after the claim and its best discard.
int TableRobot::ChooseClaim(int seat, int claimed, bool mayChow, int codes[4])
{
    CMahJongPlayer* p = m_obj.m_apPlayer[seat];
    if (IsWild(claimed) || IsFlowerCode(claimed) || p->m_nReadyState != 0)
        return 0;
    const Shape now = Look(seat);
    const double before = Value(now);
    const int k = TileKindIndexOfCode(claimed);
    // The hand's codes of a kind, wild tiles left out.
    auto take = [&](int kind, int n, int* out) {
        int got = 0;
        for (int i = 0; i < p->m_nHandCount && got < n; ++i) {
            const int c = p->m_apHand[i]->m_nCode;
            if (!IsWild(c) && !IsFlowerCode(c) && TileKindIndexOfCode(c) == kind)
                out[got++] = c;
        }
        return got == n;
    };
    int bestKind = 0;
    // The first exposed meld may cost up to 0.5, while later claims must gain more than 0.01. From
    // a score of -20, a first claim needs more than -20.5 and a later one more than -19.99.
    double best = before + (now.exposed == 0 ? -0.5 : 0.01);
    int bestCodes[4] = {};
    auto weigh = [&](int kind, const int* used, int n, bool kong) {
        Shape t = now;
        for (int i = 0; i < n; ++i)
            --t.counts[TileKindIndexOfCode(used[i])];
        ++t.melds;
        ++t.exposed;
        t.pungOrDragon |= kind != CLAIM_CHOW;
        // The claimed tile is not among the concealed counts, so what it supplies is entered here;
        // otherwise Value would still see it as lacking.
        const int type = TileCodeType(claimed), rank = TileCodeRank(claimed);
        if (type <= TILE_TYPE_SUIT2)
            t.suit[type] = true;
        t.terminalOrHonour |= type > TILE_TYPE_SUIT2 || rank == 0 || rank == 8;
        t.pungOrDragon |= type == TILE_TYPE_DRAGON;
        // A kong draws again; a chow or a pung discards the best tile.
        double v = Value(t);
        if (!kong) {
            // Wild tiles are not tried as discards. If nothing else is left, the score stays at
            // this floor and the claim is dropped.
            v = -1e9;
            for (int j = 0; j < kKinds; ++j)
                if (t.counts[j]) {
                    --t.counts[j];
                    v = std::max(v, Value(t));
                    ++t.counts[j];
                }
        }
        // On equal scores the earlier trial stands, so the order is kong, pung, then chow from the
        // lowest run up.
        if (v > best) {
            best = v;
            bestKind = kind;
            std::memset(bestCodes, 0, sizeof bestCodes);
            bestCodes[0] = claimed;
            for (int i = 0; i < n; ++i)
                bestCodes[i + 1] = used[i];
        }
    };
    int two[3];
    if (take(k, 3, two))
        weigh(CLAIM_KONG, two, 3, true);
    if (take(k, 2, two))
        weigh(CLAIM_PUNG, two, 2, false);
    if (mayChow && k < 27) {
        const int r = k % 9;
        // The lowest rank of the run slides over the claimed tile: rank 0 fits only the run from
        // 0, rank 4 those from 2, 3 and 4.
        for (int lo = r - 2; lo <= r; ++lo) {
            if (lo < 0 || lo + 2 > 8)
                continue;
            int used[2];
            int n = 0;
            bool ok = true;
            for (int x = lo; x <= lo + 2 && ok; ++x)
                if (x != r)
                    ok = take(k - r + x, 1, &used[n++]);
            if (ok)
                weigh(CLAIM_CHOW, used, 2, false);
        }
    }
    if (!bestKind)
        return 0;
    std::memcpy(codes, bestCodes, sizeof bestCodes);
    if (bestKind == CLAIM_CHOW) {
        // In rank order, as a chow is laid.
        std::sort(codes, codes + 3, [](int a, int b) { return TileCodeRank(a) < TileCodeRank(b); });
    }
    return bestKind;
}

// Takes a pung whenever two matching tiles are in hand, without weighing it. The claimed code goes
// in the middle here, whereas ChooseClaim puts it first.
int TableRobot::AnyPung(int seat, int claimed, int codes[4])
{
    CMahJongPlayer* p = m_obj.m_apPlayer[seat];
    if (p->m_nReadyState != 0)
        return 0;
    int found[2];
    int n = 0;
    for (int i = 0; i < p->m_nHandCount && n < 2; ++i)
        if (IsSameTileKind(p->m_apHand[i]->m_nCode, claimed))
            found[n++] = p->m_apHand[i]->m_nCode;
    if (n < 2)
        return 0;
    codes[0] = found[0];
    codes[1] = claimed;
    codes[2] = found[1];
    codes[3] = 0;
    return CLAIM_PUNG;
}

// Takes the first kong found, unweighed, and returns -1 if there is none. Matches are written
// straight into codes, so its contents mean nothing after -1.
int TableRobot::AnyOwnKong(int seat, int* code, int codes[4])
{
    CMahJongPlayer* p = m_obj.m_apPlayer[seat];
    // A kong of one's own needs a hand of 3n + 2 tiles, such as 14 or 11; with 13 it is refused.
    if (p->m_nReadyState != 0 || p->m_nHandCount % 3 != 2)
        return -1;
    for (int i = 0; i < p->m_nHandCount; ++i) {
        const int c = p->m_apHand[i]->m_nCode;
        if (IsFlowerCode(c))
            continue;
        int n = 0;
        for (int j = 0; j < p->m_nHandCount && n < 4; ++j)
            if (IsSameTileKind(p->m_apHand[j]->m_nCode, c))
                codes[n++] = p->m_apHand[j]->m_nCode;
        if (n == 4) {
            *code = codes[0];
            return KONG_FLAG_CONCEALED;
        }
        for (int m = 0; m < p->m_nMeldCount; ++m)
            if (p->m_anMeldType[m] == MELD_PUNG && p->m_apMeld[m][0] && IsSameTileKind(p->m_apMeld[m][0]->m_nCode, c)) {
                *code = c;
                codes[0] = c;
                for (int j = 0; j < 3; ++j)
                    codes[j + 1] = p->m_apMeld[m][j] ? p->m_apMeld[m][j]->m_nCode : 0;
                return KONG_FLAG_ADDED;
            }
    }
    return -1;
}

int TableRobot::ChooseOwnKong(int seat, int* code, int codes[4])
{
    CMahJongPlayer* p = m_obj.m_apPlayer[seat];
    if (p->m_nReadyState != 0 || p->m_nHandCount % 3 != 2)
        return -1;
    const Shape now = Look(seat);
    // A discard that leaves a live wait scores above 20, which Value never reaches, so a kong is
    // then turned down.
    const double before = BestAfterDiscard(now, seat, nullptr, nullptr);
    for (int i = 0; i < p->m_nHandCount; ++i) {
        const int c = p->m_apHand[i]->m_nCode;
        if (IsWild(c) || IsFlowerCode(c))
            continue;
        const int k = TileKindIndexOfCode(c);
        if (now.counts[k] == 4) {
            Shape t = now;
            t.counts[k] = 0;
            ++t.melds;
            t.pungOrDragon = true;
            // No discard is tried, because a kong draws another tile. The small margin lets an
            // equal score pass.
            if (Value(t) >= before - 0.01) {
                int n = 0;
                for (int j = 0; j < p->m_nHandCount; ++j)
                    if (!IsWild(p->m_apHand[j]->m_nCode) && TileKindIndexOfCode(p->m_apHand[j]->m_nCode) == k)
                        codes[n++] = p->m_apHand[j]->m_nCode;
                *code = codes[0];
                return KONG_FLAG_CONCEALED;
            }
        }
        for (int m = 0; m < p->m_nMeldCount; ++m) {
            if (p->m_anMeldType[m] != MELD_PUNG || !p->m_apMeld[m][0] || !IsSameTileKind(p->m_apMeld[m][0]->m_nCode, c))
                continue;
            // The pung already counts as a meld, so only the concealed tile is taken away.
            Shape t = now;
            --t.counts[k];
            if (Value(t) >= before - 0.01) {
                *code = c;
                codes[0] = c;
                for (int j = 0; j < 3; ++j)
                    codes[j + 1] = p->m_apMeld[m][j] ? p->m_apMeld[m][j]->m_nCode : 0;
                return KONG_FLAG_ADDED;
            }
        }
    }
    return -1;
}

} // namespace tavktest
