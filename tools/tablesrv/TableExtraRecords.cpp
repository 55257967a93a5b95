/*
 * Builds and reads the payloads of the table server's additional messages. Each encoder joins
 * words, names and nested records into one byte string and hands it to EncodeFrame with the
 * message id and, for some replies, a status. The decoders check the payload's length before they
 * read at fixed offsets, and a refused frame leaves the output untouched. The snapshot uses fixed
 * slots, so its fields keep their offsets, while other lists send a count and just that many
 * entries. Nothing is kept between calls, but the order of the appended fields is the wire layout.
 */
#include "tools/tablesrv/TableExtraRecords.h"

#include <algorithm>

namespace tavktest {

namespace {

// The words of a list, padded with fill to its slots (the list cut to them).
Bytes Slots(const std::vector<int>& v, size_t slots, int fill = 0)
{
    Bytes p;
    for (size_t i = 0; i < slots; ++i)
        p += I32(i < v.size() ? v[i] : fill);
    return p;
}

// The code is followed by its bits 8 to 11 and its bits 4 to 7: 0x123 gives 0x123, 1, 2. The
// shifts bind tighter than the masks.
Bytes TileInfo(int code) { return I32(code) + I32(code >> 8 & 0xF) + I32(code >> 4 & 0xF); }

// A step: its kind, its count and its five picks.
Bytes Step(const ItemStep& s)
{
    Bytes p = I32(s.kind) + I32(s.count);
    for (int pick : s.picks)
        p += I32(pick);
    return p;
}

// A step takes 28 bytes: kind, count and five picks of 4 bytes each. The size is tested for all n
// steps before the list is cleared, so a short payload leaves the old list in place.
bool ReadSteps(const Bytes& b, size_t at, size_t n, std::vector<ItemStep>* out)
{
    if (b.size() < at + 28 * n)
        return false;
    out->clear();
    for (size_t i = 0; i < n; ++i, at += 28) {
        ItemStep s;
        s.kind = ReadI32(b, at);
        s.count = ReadI32(b, at + 4);
        for (size_t k = 0; k < ITEM_PICKS; ++k)
            s.picks[k] = ReadI32(b, at + 8 + 4 * k);
        out->push_back(s);
    }
    return true;
}

// The low word comes first. Both halves pass through uint32_t because a negative low half would
// otherwise spread its sign over the high one: low 0xFFFFFFFF with high 0 must read as 4294967295,
// not -1.
long long ReadI64(const Bytes& b, size_t at)
{
    const uint64_t lo = static_cast<uint32_t>(ReadI32(b, at)), hi = static_cast<uint32_t>(ReadI32(b, at + 4));
    return static_cast<long long>(hi << 32 | lo);
}

// The inverse of ReadI64, low word first; the unsigned copy makes the shift and the cuts well
// defined for negative values.
Bytes I64(long long v)
{
    const uint64_t u = static_cast<uint64_t>(v);
    return U32(static_cast<uint32_t>(u)) + U32(static_cast<uint32_t>(u >> 32));
}

} // namespace

Bytes EncodeBounce(int seat, uint32_t options, const std::vector<int>& faces)
{
    Bytes p = I32(seat) + U32(options) + I32(static_cast<int>(faces.size()));
    for (int f : faces)
        p += I32(f);
    return EncodeFrame(TBL_BOUNCE, p);
}

Bytes EncodeAward(int seat, int value, int kind, int argument)
{
    return EncodeFrame(TBL_AWARD, I32(seat) + I32(0) + I32(value) + I32(kind) + I32(argument));
}

// The grant travels in the frame's status and not in the payload, which has the same three words
// either way.
Bytes EncodeMoreTimeReply(bool granted, int seat, int seconds, int left)
{
    return EncodeFrame(TBL_MORE_TIME_REPLY, I32(seat) + I32(seconds) + I32(left), granted ? 1 : 0);
}

Bytes EncodeFanHelperItem(bool open) { return EncodeFrame(TBL_FAN_HELPER, I32(open ? 1 : 0)); }

Bytes EncodeTableSnapshot(const TableSnapshot& s)
{
    // Writes one field for all seats in seat order, so the snapshot is stored by field and not as
    // one record per seat.
    auto seats = [&](auto field) {
        Bytes p;
        for (const SnapshotSeat& seat : s.seats)
            p += I32(field(seat));
        return p;
    };
    // These 15 words fill 60 bytes. With four seats the wall stacks bring it to 76, the two words
    // after them to 84 and the three seat fields to 132, the offset noted below. A word added or
    // dropped here moves everything behind it.
    Bytes p = I32(s.phase) + I32(s.handNumber) + I32(s.roundWind) + I32(s.roundValue) + I32(s.roundIndex) + I32(0)
        + I32(0) + I32(s.currentSeat) + I32(s.lastDiscard) + I32(s.kongSeat) + I32(s.kongTile) + I32(0) + I32(0)
        + I32(s.breakSeat) + I32(s.dice);
    p += seats([](const SnapshotSeat& x) { return x.wallStacks; });
    p += I32(s.indicator) + I32(s.wild);
    p += seats([](const SnapshotSeat& x) { return x.stateBits; });
    p += seats([](const SnapshotSeat& x) { return x.readyState; });
    p += seats([](const SnapshotSeat& x) { return x.firstTurn; });
    p += I32(s.handShown) + I32(0) + I32(0) + I32(s.selfDrawOnly) + I32(s.kongAllowed); // +132 to +148
    p += seats([](const SnapshotSeat& x) { return x.handCount; });
    // Only the own hand's codes are sent; the other seats have just a count. The counts come from
    // the seats and not from this list's size, so the caller must keep the two in step.
    p += Slots(s.ownHand, 20);
    // The count gets the same cap as the slots below, so it never promises more melds than are
    // written.
    p += seats(
        [](const SnapshotSeat& x) { return static_cast<int>(std::min<size_t>(x.melds.size(), SNAPSHOT_MELDS)); });
    for (const SnapshotSeat& seat : s.seats)
        for (size_t m = 0; m < SNAPSHOT_MELDS; ++m) {
            // An empty slot is filled from a default meld, which keeps the block the same size
            // however many melds a seat has.
            const SnapshotMeld meld = m < seat.melds.size() ? seat.melds[m] : SnapshotMeld();
            for (int code : meld.codes)
                p += TileInfo(code);
            p += I32(meld.type);
        }
    // Counts and slots are cut alike: with 60 discards the count says 48 and the first 48 are
    // sent.
    p += seats([](const SnapshotSeat& x) { return static_cast<int>(std::min<size_t>(x.discards.size(), 48)); });
    for (const SnapshotSeat& seat : s.seats)
        p += Slots(seat.discards, 48);
    p += seats([](const SnapshotSeat& x) { return static_cast<int>(std::min<size_t>(x.flowers.size(), 8)); });
    for (const SnapshotSeat& seat : s.seats)
        p += Slots(seat.flowers, 8);
    p += seats([](const SnapshotSeat& x) { return x.lastScore; });
    p += seats([](const SnapshotSeat& x) { return x.wins; });
    p += seats([](const SnapshotSeat& x) { return x.losses; });
    p += seats([](const SnapshotSeat& x) { return x.draws; });
    p += seats([](const SnapshotSeat& x) { return x.callIndex; });
    // These pairs use the same meld index as the blocks above but have their own slot number; a
    // slot with no meld is two zeros.
    for (const SnapshotSeat& seat : s.seats)
        for (size_t m = 0; m < SNAPSHOT_SOURCES; ++m) {
            const bool has = m < seat.melds.size();
            p += I32(has ? seat.melds[m].claimed : 0) + I32(has ? seat.melds[m].source : 0);
        }
    p += I32(s.bankerRun);
    return EncodeFrame(TBL_SNAPSHOT, p);
}

Bytes EncodeExchangeUrl(const std::string& url) { return EncodeFrame(TBL_EXCHANGE_URL, url + '\0'); }

Bytes EncodeExchangeReply(uint32_t status, const std::string& userName, int beans, int coins)
{
    return EncodeFrame(TBL_EXCHANGE_REPLY, Name(userName, NAME_BYTES) + I32(beans) + I32(coins), status);
}

Bytes EncodeCharge(int coins, int beans)
{
    // The beans travel in 16 bits, twice, so only 0 to 65535 arrive unchanged; the coins are full
    // words.
    const uint16_t b = static_cast<uint16_t>(beans);
    return EncodeFrame(TBL_CHARGE, I32(coins) + I32(coins) + U16(b) + U16(b) + U16(0) + U16(0));
}

Bytes EncodeBuyReply(uint32_t status, const std::string& userName, int beans, int bought, int total)
{
    // Total and bought are 16-bit fields on either side of the 32-bit beans, and the zero fields
    // between them hold the offsets.
    const Bytes p = Name(userName, NAME_BYTES) + Bytes(8, '\0') + U16(0) + U16(static_cast<uint16_t>(total))
        + I32(beans) + Bytes(4, '\0') + U16(static_cast<uint16_t>(bought)) + U16(0);
    return EncodeFrame(TBL_BUY_REPLY, p, status);
}

Bytes EncodeItemBar(bool on) { return EncodeFrame(TBL_ITEM_BAR, I32(on ? 1 : 0)); }

Bytes EncodeItemStates(int state, const std::vector<int>& items)
{
    return EncodeFrame(TBL_ITEM_STATES, I32(state) + I32(static_cast<int>(items.size())) + Slots(items, items.size()));
}

Bytes EncodeReplaceTiles(const std::vector<int>& oldCodes, const std::vector<int>& newCodes)
{
    // The shorter list sets the count: three old codes and two new ones send two pairs. All old
    // codes come first, then all new ones, so both halves must have n entries.
    const size_t n = std::min(oldCodes.size(), newCodes.size());
    return EncodeFrame(TBL_REPLACE_TILES, I32(static_cast<int>(n)) + Slots(oldCodes, n) + Slots(newCodes, n));
}

Bytes EncodeItemUseReply(const ItemUseReply& r)
{
    // One capped number serves the count, the steps and the prompts, so they always agree.
    const size_t n = std::min<size_t>(r.steps.size(), ITEM_STEPS_MAX);
    Bytes p = I32(r.item) + I64(r.value) + I32(r.window) + I32(0) + I32(r.seconds) + Name(r.userName, 40)
        + I32(static_cast<int>(n));
    for (size_t i = 0; i < n; ++i)
        p += Step(r.steps[i]);
    // Prompts follow for window 0 alone, one zero-ended text per step. A missing prompt is sent as
    // an empty text, so later prompts stay with their steps.
    if (r.window == 0)
        for (size_t i = 0; i < n; ++i)
            p += (i < r.prompts.size() ? r.prompts[i] : std::string()) + '\0';
    return EncodeFrame(TBL_ITEM_USE_REPLY, p, 1);
}

Bytes EncodeItemUseResult(const ItemUseResult& r)
{
    const Bytes p = Name(r.userName, 40) + I32(r.source) + I32(r.target) + I32(r.item) + I32(r.noEffect) + I32(r.result)
        + U32(r.restriction) + I32(r.effects) + I32(r.effect[0]) + I32(r.effect[1]);
    return EncodeFrame(TBL_ITEM_RESULT, p, 1);
}

bool DecodeItemDirectUse(const WireFrame& f, ItemUse* out)
{
    // 64 bytes is the fixed part that both use messages share; anything longer is accepted here
    // and ignored.
    if (f.payload.size() < 64)
        return false;
    out->item = ReadI32(f.payload, 0);
    out->value = ReadI64(f.payload, 8);
    // Read as an unsigned byte, so 0xFF becomes 255 and not -1.
    out->seat = static_cast<unsigned char>(f.payload[16]);
    out->userName = ReadName(f.payload, 18, NAME_BYTES);
    out->currentStep = 0;
    // Cleared so that an ItemUse filled by an earlier request keeps no old steps.
    out->steps.clear();
    return true;
}

bool DecodeItemUseRequest(const WireFrame& f, ItemUse* out)
{
    if (f.payload.size() < 64)
        return false;
    // The number of steps follows from the length, which must fit exactly: 120 bytes give 2 steps,
    // while 121 also divides to 2 but is refused. A bare 64 bytes is a request without steps.
    const size_t n = (f.payload.size() - 64) / 28;
    if (n > ITEM_STEPS_MAX || f.payload.size() != 64 + 28 * n)
        return false;
    out->item = ReadI32(f.payload, 0);
    out->value = ReadI64(f.payload, 8);
    out->seat = static_cast<unsigned char>(f.payload[16]);
    out->userName = ReadName(f.payload, 18, NAME_BYTES);
    out->currentStep = ReadI32(f.payload, 60);
    return ReadSteps(f.payload, 64, n, &out->steps);
}

bool DecodeBarHello(const WireFrame& f, int* version)
{
    if (f.payload.size() < 4)
        return false;
    *version = ReadI32(f.payload, 0);
    return true;
}

Bytes EncodeBarItems(const std::vector<BarItem>& items, int account1, int account2)
{
    // Both account values stand before the count, so they are sent even when the bar has no items.
    Bytes p = I32(account1) + I32(account2) + I32(static_cast<int>(items.size()));
    for (const BarItem& i : items)
        p += I32(i.item) + I32(i.count) + I32(i.price) + I32(i.cell) + I32(i.aims ? 1 : 0) + Name(i.name, 16);
    return EncodeFrame(TBL_BAR_ITEMS, p);
}

Bytes EncodeBarUsed(int item, int countLeft, int delta1, int delta2)
{
    return EncodeFrame(TBL_BAR_USED, I32(item) + I32(countLeft) + I32(delta1) + I32(delta2));
}

} // namespace tavktest
