// The records of what the local table server sends beyond the hands themselves (dice, awards,
// more time, the calculator, the table's snapshot, the exchange page and its charge, the items)
// and of what the client and its item bar send for them. Like TableRecords.h they are written
// from their layouts here, not through the client's code; fields are 32-bit little-endian
// integers unless said otherwise, and an encoder returns the whole frame.
#pragma once

#include "tools/tablesrv/TableRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavktest {

enum : uint32_t {
    TBL_AWARD = 0xB00B,
    TBL_BOUNCE = 0xB011,
    TBL_SNAPSHOT = 0xB01D,
    TBL_MORE_TIME = 0xB032,
    TBL_MORE_TIME_REPLY = 0x8000B032u,
    TBL_ITEM_BAR = 0xB05B,
    TBL_ITEM_STATES = 0xB05C,
    TBL_REPLACE_TILES = 0xB060,
    TBL_FAN_HELPER = 0xB063,
    TBL_ITEM_USE = 0xB094,
    TBL_ITEM_USE_REPLY = 0x8000B094u,
    TBL_ITEM_RESULT = 0x8000B095u,
    TBL_EXCHANGE_URL = 0xB120,
    TBL_ITEM_DIRECT_USE = 0x2110,
    TBL_CHARGE = 577,
    TBL_CHARGE_CONFIRMED = 578,
    TBL_EXCHANGE_REPLY = 0x8000023Cu,
    TBL_BUY_REPLY = 0x80000242u,
    // The item bar's own records: its hello through the client (the client sends what the bar
    // hands it), and the answers the client hands on to the bar unread.
    TBL_BAR_HELLO = 0xB0C0,
    TBL_BAR_ITEMS = 0xB0C1,
    TBL_BAR_USED = 0xB0C2,
};

enum {
    OPT_DEFER_BOUNCE = 0x200, // the client keeps the dice back until the wall is built
    BOUNCE_HOLD_LAST = 1 << 27, // the dice rest longer on their faces
    TBL_SNAPSHOT_BYTES = 2300,
    SNAPSHOT_MELDS = 4, // melds a seat
    SNAPSHOT_SOURCES = 6, // meld sources a seat
    ITEM_STEPS_MAX = 4,
    ITEM_PICKS = 5,
    TBL_ITEM_RESULT_BYTES = 76,
};

// 0xB011: the dice thrown from a seat's corner, each landing on its face (1 to 6).
Bytes EncodeBounce(int seat, uint32_t options, const std::vector<int>& faces);

// 0xB00B: seat -1 fills the award panel (value; kind 0 a fan with its id as the argument, 3 the
// wins in a row with their count), another seat only plays the award over it (kind 0 a sparkle
// over its hand, else the award cartoon, with pause 1 holding the table for it).
Bytes EncodeAward(int seat, int value, int kind, int argument);

// 0x8000B032: status 1 grants the seconds to the seat, with the requests it has left.
Bytes EncodeMoreTimeReply(bool granted, int seat, int seconds, int left);
Bytes EncodeFanHelperItem(bool open); // 0xB063

// 0xB01D, the whole table for a client that comes back.
struct SnapshotMeld {
    int type = 0; // MeldType
    int codes[4] = {};
    int claimed = 0; // the claimed tile's code, 0 for none
    int source = 0; // the seat it came from
};
struct SnapshotSeat {
    int stateBits = 0;
    int readyState = 0;
    int firstTurn = 0;
    int wallStacks = 0;
    int handCount = 0;
    std::vector<SnapshotMeld> melds; // at most 4
    std::vector<int> discards; // at most 48
    std::vector<int> flowers; // at most 8
    int lastScore = 0;
    int wins = 0;
    int losses = 0;
    int draws = 0;
    int callIndex = -1; // the discard of the ready declaration, -1 for none
};
struct TableSnapshot {
    int phase = 0; // 0 between hands, 4 playing
    int handNumber = 0;
    int roundWind = 0;
    int roundValue = 0;
    int roundIndex = 0;
    int currentSeat = 0;
    int lastDiscard = 0;
    int kongSeat = -1;
    int kongTile = 0;
    int breakSeat = 0;
    int dice = 0;
    int indicator = 0;
    int wild = 0;
    int handShown = 0; // the own seat's
    int selfDrawOnly = 0;
    int kongAllowed = 0;
    std::vector<int> ownHand; // the drawn tile first, at most 20
    int bankerRun = 0;
    SnapshotSeat seats[4];
};
Bytes EncodeTableSnapshot(const TableSnapshot& s);

// The exchange page's address (0xB120), its answer (0x8000023C: status 1 done, 4 short of
// coins) and the charge offer (577: buy beans for coins), with the purchase's answer
// (0x80000242, status 0 done).
Bytes EncodeExchangeUrl(const std::string& url);
Bytes EncodeExchangeReply(uint32_t status, const std::string& userName, int beans, int coins);
Bytes EncodeCharge(int coins, int beans);
Bytes EncodeBuyReply(uint32_t status, const std::string& userName, int beans, int bought, int total);

// The items.
Bytes EncodeItemBar(bool on); // 0xB05B
Bytes EncodeItemStates(int state, const std::vector<int>& items); // 0xB05C
Bytes EncodeReplaceTiles(const std::vector<int>& oldCodes, const std::vector<int>& newCodes); // 0xB060
struct ItemStep {
    int kind = 0; // 1 a seat, 3 own hand tiles
    int count = 0; // picks required in a reply, made in a request
    int picks[ITEM_PICKS] = { -1, -1, -1, -1, -1 };
};
// 0x8000B094: the steps of a use for this user, with the window it opens (1 yes/no, 3 draw
// again, 0 none) and one prompt a step when there is no window.
struct ItemUseReply {
    int item = 0;
    long long value = 0;
    int window = 0;
    int seconds = -1;
    std::string userName;
    std::vector<ItemStep> steps;
    std::vector<std::string> prompts;
};
Bytes EncodeItemUseReply(const ItemUseReply& r);
// 0x8000B095: who used which item on whom; result 0 done, 1 refused with the restriction bits.
struct ItemUseResult {
    std::string userName;
    int source = 0;
    int target = 0;
    int item = 0;
    int noEffect = 0;
    int result = 0;
    uint32_t restriction = 0;
    int effects = 0;
    int effect[2] = {};
};
Bytes EncodeItemUseResult(const ItemUseResult& r);

// What the client sends for items: the start of a use (0x2110) and the use with its picks
// (0xB094, the steps after the index of the current one).
struct ItemUse {
    int item = 0;
    long long value = 0;
    int seat = 0;
    std::string userName;
    int currentStep = 0;
    std::vector<ItemStep> steps;
};
bool DecodeItemDirectUse(const WireFrame& f, ItemUse* out);
bool DecodeItemUseRequest(const WireFrame& f, ItemUse* out);

// The item bar's hello (its version) and the server's answers: the bar's points and items, each
// with its count, its price in points, its picture's cell in the bar's strip, whether its use
// picks on the table (the bar shows a cross cursor then) and its name (16 bytes); one item used,
// with the count left and the deltas of the points.
struct BarItem {
    int item = 0;
    int count = 0;
    int price = 0;
    int cell = 0;
    bool aims = false;
    std::string name;
};
bool DecodeBarHello(const WireFrame& f, int* version);
Bytes EncodeBarItems(const std::vector<BarItem>& items, int account1, int account2);
Bytes EncodeBarUsed(int item, int countLeft, int delta1, int delta2);

} // namespace tavktest
