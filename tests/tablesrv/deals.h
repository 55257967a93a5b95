// Fixed walls for the local table server: the codes in the order its wall gives them, a hand
// the own seat wins after a pung, and a hand nobody can claim in, so the wall runs out.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <vector>

namespace tablesrv_deals {

inline int NextSeat(int seat) { return seat == 0 ? 3 : seat - 1; }

// The codes in the order the server's wall gives them: three passes of four tiles a seat from
// the banker on, the banker's two last tiles, one each for the others, then the draws as given.
inline std::vector<int> DealOrder(int banker, const std::vector<int> hands[4], const std::vector<int>& draws)
{
    std::vector<int> order;
    std::size_t at[4] = {};
    auto give = [&](int seat, int n) {
        for (int i = 0; i < n && at[seat] < hands[seat].size(); ++i)
            order.push_back(hands[seat][at[seat]++]);
    };
    for (int pass = 0; pass < 3; ++pass)
        for (int k = 0, s = banker; k < 4; ++k, s = NextSeat(s))
            give(s, 4);
    for (int k = 0, s = banker; k < 4; ++k, s = NextSeat(s))
        give(s, k == 0 ? 2 : 1);
    order.insert(order.end(), draws.begin(), draws.end());
    return order;
}

// The own seat (0, the banker) holds 99m 123s 456p 78p 55s and two winds. Seat 3 throws 9m, which
// the own seat pungs; seat 1, the seat before it, throws 9p, on which it wins. No robot holds a
// pair, so none of them claims.
struct WinningDeal {
    std::vector<int> hands[4] = {
        { 0x081, 0x082, 0x101, 0x111, 0x121, 0x231, 0x241, 0x251, 0x261, 0x271, 0x141, 0x142, 0x301, 0x331 },
        { 0x002, 0x013, 0x022, 0x032, 0x042, 0x052, 0x062, 0x072, 0x102, 0x112, 0x123, 0x132, 0x203 },
        { 0x311, 0x321, 0x401, 0x411, 0x421, 0x012, 0x031, 0x051, 0x071, 0x122, 0x162, 0x182, 0x202 },
        { 0x001, 0x011, 0x021, 0x083, 0x131, 0x143, 0x151, 0x161, 0x171, 0x181, 0x201, 0x211, 0x221 },
    };
    // In the order of the main hand: seat 3 twice (the pung gives the turn back to it), 2, 1.
    std::vector<int> draws = { 0x232, 0x061, 0x041, 0x281 };
    std::vector<int> Order() const { return DealOrder(0, hands, draws); }
};

// Seat 2 is the banker and throws its lone red dragon first; the own seat (0) holds two more,
// for a pung, or the other three, for an exposed kong as well. Nobody else holds a red dragon
// and no hand wins on it.
struct FirstDiscardDeal {
    explicit FirstDiscardDeal(bool bKong)
    {
        hands[0] = { 0x402, 0x403, 0x061, 0x071, 0x081, 0x151, 0x161, 0x171, 0x221, 0x231, 0x241, 0x301 };
        hands[0].push_back(bKong ? 0x404 : 0x311);
    }
    std::vector<int> hands[4] = {
        {},
        { 0x002, 0x012, 0x022, 0x032, 0x042, 0x052, 0x062, 0x072, 0x082, 0x102, 0x112, 0x122, 0x132 },
        { 0x001, 0x011, 0x021, 0x031, 0x041, 0x051, 0x101, 0x111, 0x121, 0x131, 0x141, 0x201, 0x211, 0x401 },
        { 0x003, 0x013, 0x023, 0x033, 0x043, 0x053, 0x063, 0x073, 0x083, 0x103, 0x113, 0x123, 0x133 },
    };
    static constexpr int kBanker = 2;
    static constexpr int kThrown = 0x401;
    std::vector<int> Order() const { return DealOrder(kBanker, hands, {}); }
};

// Every robot holds one tile of a kind at most, so nobody claims and the wall runs out; the own
// seat (the banker) gets the rest, its last sixteen staying in the wall's dead end.
struct DrawnDeal {
    std::vector<int> hands[4], draws[4];
    DrawnDeal()
    {
        std::map<int, int> copies;
        auto code = [&](int kind) {
            const int type = kind < 27 ? kind / 9 : kind < 31 ? 3 : 4;
            const int rank = kind < 27 ? kind % 9 : kind < 31 ? kind - 27 : kind - 31;
            return type << 8 | rank << 4 | ++copies[kind];
        };
        const int first[4] = { 0, 4, 2, 0 };
        for (int seat = 1; seat < 4; ++seat)
            for (int k = 0; k < 30; ++k)
                (k < 13 ? hands[seat] : draws[seat]).push_back(code(first[seat] + k));
        for (int kind = 0; kind < 34; ++kind)
            while (copies[kind] < 4) {
                const int c = code(kind);
                (hands[0].size() < 14 ? hands[0] : draws[0]).push_back(c);
            }
    }
    // Draws in turn from seat 3.
    std::vector<int> Order() const
    {
        std::vector<int> order;
        for (std::size_t round = 0; round < 17; ++round)
            for (int seat : { 3, 2, 1, 0 })
                if (round < draws[seat].size() && (seat != 0 || round < 16))
                    order.push_back(draws[seat][round]);
        order.insert(order.end(), draws[0].begin() + 16, draws[0].end());
        return DealOrder(0, hands, order);
    }
};

// Robots' hands that never claim and never win: thirteen suit tiles of distinct kinds, none of the
// codes of the hands or of the reserved ones (the back's, the draws) and none of the kinds to avoid. A simple robot
// throws the most isolated tile, so with such a hand it throws every honour or flower it draws.
inline void FillRobotHands(std::vector<int> hands[4], const std::set<int>& avoidKinds, const std::vector<int>& reserved)
{
    std::set<int> used(reserved.begin(), reserved.end());
    for (int s = 0; s < 4; ++s)
        used.insert(hands[s].begin(), hands[s].end());
    for (int seat = 1; seat < 4; ++seat)
        for (int k = 0; k < 27 && hands[seat].size() < 13; ++k) {
            const int kind = (k + 9 * seat) % 27;
            const int base = (kind / 9) << 8 | (kind % 9) << 4;
            bool taken = avoidKinds.count(base) != 0;
            for (int c : hands[seat])
                taken |= (c & 0xFF0) == base;
            for (int copy = 1; copy <= 4 && !taken; ++copy)
                if (!used.count(base | copy)) {
                    hands[seat].push_back(base | copy);
                    used.insert(base | copy);
                    break;
                }
        }
}

// Whoever deals wins at once: the banker's fourteen tiles are 123m 456m 789m 123p and a pair of
// 5p, and no robot holds a pair to claim with before it.
struct BankerWinsDeal {
    std::vector<int> hands[4]
        = { { 0x001, 0x011, 0x021, 0x031, 0x041, 0x051, 0x061, 0x071, 0x081, 0x101, 0x111, 0x121, 0x141, 0x142 }, {},
              {}, {} };
    BankerWinsDeal() { FillRobotHands(hands, {}, {}); }
    std::vector<int> Order() const { return DealOrder(0, hands, {}); }
};

// A short hand for whoever deals. The banker throws its lone east wind, which the seat after it
// pungs with its pair, throwing its north; the three others draw and throw a lone honour each,
// and the seat after the banker draws the second 9m: 123m 456p 789s and the pair of 9m beside
// the pung win. The wild tile is a green dragon, which nobody holds.
struct QuickWinDeal {
    std::vector<int> hands[4] = {
        { 0x201, 0x211, 0x221, 0x231, 0x241, 0x251, 0x161, 0x171, 0x181, 0x031, 0x041, 0x051, 0x061, 0x301 },
        { 0x002, 0x012, 0x022, 0x032, 0x042, 0x052, 0x062, 0x072, 0x101, 0x111, 0x121, 0x132, 0x142 },
        { 0x003, 0x013, 0x023, 0x033, 0x043, 0x053, 0x063, 0x073, 0x083, 0x152, 0x162, 0x172, 0x182 },
        { 0x302, 0x303, 0x001, 0x011, 0x021, 0x131, 0x141, 0x151, 0x261, 0x271, 0x281, 0x081, 0x331 },
    };
    std::vector<int> back = { 0x402 };
    std::vector<int> Order() const { return DealOrder(0, hands, { 0x311, 0x321, 0x401, 0x082 }); }
};

// Flowers, seasons and the wild tile. The own seat (0, the banker) holds 123m 456p 789s, two red
// dragons, the wild 4s (the back's indicator 3s), a north wind and a plum. It lays the plum out at
// once and draws an east wind from the back; it throws the north. Seat 3 draws an orchid, lays it
// out and draws a red dragon from the back, which it throws: the own seat pungs it and throws the
// east. Seat 3's south completes the hand with the wild tile as the second south.
struct WildFlowerDeal {
    std::vector<int> hands[4]
        = { { 0x001, 0x011, 0x021, 0x231, 0x241, 0x251, 0x161, 0x171, 0x181, 0x401, 0x402, 0x131, 0x331, 0x501 }, {},
              {}, {} };
    std::vector<int> back = { 0x121, 0x301, 0x403 };
    std::vector<int> draws = { 0x511, 0x311 };
    WildFlowerDeal() { FillRobotHands(hands, { 0x130 }, { 0x121, 0x301, 0x403, 0x511, 0x311 }); }
    std::vector<int> Order() const { return DealOrder(0, hands, draws); }
};

// Every kind of kong. The own seat (0, the banker) holds four east winds, three red dragons, two
// green ones, 1m 9m 1s 9p and a bamboo. It lays the bamboo out, makes the concealed kong of the
// easts and throws 1m; seat 3 throws the fourth red, which the own seat kongs, throwing 9m; seat
// 3 throws a green, which it pungs, throwing 1s; after three robot winds it draws the last green
// and adds it to the pung. Every replacement comes from the back, after the indicator 3p.
struct KongDeal {
    std::vector<int> hands[4]
        = { { 0x301, 0x302, 0x303, 0x304, 0x401, 0x402, 0x403, 0x411, 0x412, 0x001, 0x081, 0x101, 0x281, 0x521 }, {},
              {}, {} };
    std::vector<int> back = { 0x221, 0x181, 0x271, 0x011, 0x111 };
    std::vector<int> draws = { 0x404, 0x413, 0x321, 0x322, 0x323, 0x414, 0x324, 0x331, 0x332, 0x333 };
    KongDeal()
    {
        std::vector<int> reserved = back;
        reserved.insert(reserved.end(), draws.begin(), draws.end());
        FillRobotHands(hands, { 0x230 }, reserved);
    }
    std::vector<int> Order() const { return DealOrder(0, hands, draws); }
};

// A robbed kong. The own seat (0, the banker) holds 123m 456p 78s 55m, two red dragons, 9s and a
// north wind; it throws the 9s, which seat 3 pungs with its pair, throwing its red dragon; the own
// seat pungs that and throws the north (or declares ready with it), waiting on 6s and 9s. Seat 3
// draws the last 9s and adds it to its pung: the own seat robs it.
struct RobDeal {
    std::vector<int> hands[4]
        = { { 0x001, 0x011, 0x021, 0x231, 0x241, 0x251, 0x161, 0x171, 0x041, 0x042, 0x402, 0x403, 0x183, 0x331 }, {},
              {}, { 0x181, 0x182, 0x401 } };
    std::vector<int> draws = { 0x184 };
    RobDeal() { FillRobotHands(hands, { 0x180, 0x150 }, draws); }
    std::vector<int> Order() const { return DealOrder(0, hands, draws); }
};

} // namespace tablesrv_deals
