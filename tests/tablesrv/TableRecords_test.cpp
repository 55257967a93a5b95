// The table server's records against their layouts, byte for byte.
#include "tools/tablesrv/TableRecords.h"
#include "tools/tablesrv/TableExtraRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tavktest;

namespace {

// "01 b0 00 00": hex bytes, blanks ignored; "z12" is twelve zero bytes.
Bytes H(const std::string& text)
{
    // Hex pairs may be written together, as in "706c61796572" for "player", but a blank must not
    // split a pair.
    Bytes out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
        } else if (text[i] == 'z') {
            // A zero run reaches to the next blank, so a blank has to follow it before more hex.
            // Its count is decimal: "706c61796572 z14" gives a name of 6 letters padded to 20
            // bytes.
            size_t end = i + 1;
            while (end < text.size() && text[end] != ' ')
                ++end;
            out += Bytes(std::stoul(text.substr(i + 1, end - i - 1)), '\0');
            i = end;
        } else {
            out += static_cast<char>(std::stoul(text.substr(i, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// Reads four bytes in the host's order, which matches the little-endian layouts on a little-endian
// machine. memcpy keeps an unaligned offset legal. Nothing checks the range, so the caller must
// know that at + 4 lies within b.
int Word(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return static_cast<int>(v);
}

// Every expected string spells out a whole frame: the id, the payload length, then a status word
// if the id has the reply bit 0x80000000, then the payload. A new field therefore changes the
// length word as well as the bytes after it.
TEST(TableRecords, EncodersGiveTheLayoutsBytes)
{
    const int order[4] = { 3, 2, 1, 0 };
    const int stacks[4] = { 17, 17, 17, 17 };
    // Deliberately not in ascending order: the pung's bytes below must come out as 81, 83, 82, so
    // an encoder that sorted the tiles would fail.
    const int pung[3] = { 0x081, 0x083, 0x082 };
    BaseInfo info;
    info.tileSets = 0x1F;
    info.stacksPerGrab = 2;
    info.grabPasses = 3;
    info.bankerSkip = 3;
    // One seat takes two 20-byte names and four ints, 56 bytes, which is the 0x38 written before
    // it. With the 36 bytes in front of the seat the payload is 92, or 0x5c.
    info.seats.push_back(TableSeat { "p", "q", 1, 2, 3, 4 });
    ReadyReply ready;
    ready.seat = 2;
    ready.banker = 1;
    ready.handNumber = 3;
    ready.roundWind = 1;
    ready.roundIndex = 2;
    WinReply win;
    win.claimer = 0;
    win.source = 1;
    win.tileCode = 0x281;
    win.winFlags = 0x80;
    win.durationMs = 2000;
    // The record carries the number of codes ahead of the duration, so these two give a 2 there
    // and a length of 32 bytes: six ints and two codes.
    win.handCodes = { 0x101, 0x111 };
    struct Case {
        const char* name;
        Bytes got;
        Bytes want;
    } cases[] = {
        { "login reply", EncodeLoginReply({ LoginSeat { 1001, "player", "Player" } }, 2),
            H("00 02 00 80 38 00 00 00 01 00 00 00  01 00 02 00  e9 03 00 00 706c61796572 z14 506c61796572 z14 "
              "00 00 00 00  00 00 00 00") },
        { "base info", EncodeBaseInfo(info),
            H("01 b0 00 00 5c 00 00 00  z8 01 00 00 00 1f 00 00 00 z4 02 00 00 00 03 00 00 00 03 00 00 00 "
              "38 00 00 00  70 z19 71 z19 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00") },
        { "game config", EncodeGameConfig(0x40, 3), H("02 b0 00 00 a4 00 00 00 z128 40 00 00 00 z16 03 00 00 00 z12") },
        { "seat order", EncodeSeatOrder(order, 0, 0x0F0E0002u),
            H("05 b0 00 00 18 00 00 00 03 00 00 00 02 00 00 00 01 00 00 00 z4 z4 02 00 0e 0f") },
        { "wind", EncodeSetWind(1), H("06 b0 00 00 04 00 00 00 01 00 00 00") },
        { "fan calculator", EncodeFanHelperItem(true), H("63 b0 00 00 04 00 00 00 01 00 00 00") },
        { "ready reply", EncodeReadyReply(ready),
            H("03 b0 00 80 28 00 00 00 01 00 00 00 02 00 00 00 z12 01 00 00 00 03 00 00 00 01 00 00 00 z4 "
              "02 00 00 00 z4") },
        { "game state", EncodeGameState(1, 0), H("09 b0 00 00 08 00 00 00 01 00 00 00 z4") },
        { "shuffle", EncodeShuffle(stacks),
            H("10 b0 00 00 18 00 00 00 z8 11 00 00 00 11 00 00 00 11 00 00 00 11 00 00 00") },
        { "deal", EncodeDeal(1, 7, { 0x011, 0x432 }),
            H("12 b0 00 00 14 00 00 00 01 00 00 00 07 00 00 00 02 00 00 00 11 00 00 00 32 04 00 00") },
        { "notice", EncodeNotice(3, 0), H("21 b0 00 00 08 00 00 00 03 00 00 00 z4") },
        { "action request", EncodeActionRequest(0, 5, 0x13, 0),
            H("14 b0 00 00 10 00 00 00 z4 05 00 00 00 13 00 00 00 z4") },
        { "draw", EncodeDraw(3, 0, 1, 0, 0x281),
            H("17 b0 00 00 14 00 00 00 03 00 00 00 z4 01 00 00 00 z4 81 02 00 00") },
        { "discard", EncodeDiscard(2, 9, 0x421, 0),
            H("16 b0 00 00 10 00 00 00 02 00 00 00 09 00 00 00 21 04 00 00 z4") },
        { "pung", EncodeMeld(TBL_PUNG, 0, 3, 0x083, pung),
            H("1a b0 00 00 18 00 00 00 z4 03 00 00 00 83 00 00 00 81 00 00 00 83 00 00 00 82 00 00 00") },
        { "refused win", EncodeWinReply(win),
            H("1c b0 00 80 20 00 00 00 z4 z4 01 00 00 00 81 02 00 00 80 00 00 00 02 00 00 00 d0 07 00 00 "
              "01 01 00 00 11 01 00 00") },
    };
    // Comparing hex dumps instead of raw bytes makes a mismatch readable, and the case's name
    // tells which record failed.
    for (const Case& c : cases)
        EXPECT_EQ(HexDump(c.got), HexDump(c.want)) << c.name;
}

// The size is 8 header bytes and 1612 of payload, the 0x64c in the length word. The offsets below
// count from the start of the frame, header included.
TEST(TableRecords, HandResultPlacesEveryFieldAt1620Bytes)
{
    HandResult r;
    r.winner = 2;
    r.discarder = 1;
    r.tileCode = 0x281;
    for (int s = 0; s < 4; ++s) {
        // Each field has its own tens and each seat its own units, so a swapped field or seat
        // gives a wrong number at a known offset.
        r.scoreChange[s] = 10 + s;
        r.total[s] = 20 + s;
        r.seatValue[s] = 30 + s;
        r.seatFlag[s] = 40 + s;
        r.hands[s] = { 0x100 + s, 0x200 + s };
    }
    r.hands[3].assign(25, 0x333); // cut at 20 slots
    r.countdown = 9;
    r.continueDelay = 5;
    r.eval.fanTotal = 17;
    r.eval.fanCount[61] = 1;
    r.eval.groupCount = 5;
    r.eval.winFlags = 0x80;
    const Bytes b = EncodeHandResult(r);
    // This must stop the test on failure, since the Word calls after it read at fixed offsets
    // without a range check.
    ASSERT_EQ(b.size(), 1620u);
    EXPECT_EQ(b.substr(0, 8), H("08 b0 00 00 4c 06 00 00"));
    EXPECT_EQ(Word(b, 8), 0);
    EXPECT_EQ(Word(b, 12), 2);
    EXPECT_EQ(Word(b, 16), 1);
    EXPECT_EQ(Word(b, 20), 0x281);
    for (size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(Word(b, 24 + 4 * s), static_cast<int>(10 + s));
        EXPECT_EQ(Word(b, 40 + 4 * s), static_cast<int>(20 + s));
        // The tile counts stand apart from the hands. Seat 3's count is the 20 tiles kept, not the
        // 25 given.
        EXPECT_EQ(Word(b, 56 + 4 * s), s == 3 ? 20 : 2);
        // A hand has 20 slots of 4 bytes, hence the step of 80. This reads the second slot and the
        // next line the last one, at 19 * 4 = 76, which stays 0 for a hand of two tiles. The four
        // hands end at 72 + 320 = 392, where the countdown follows.
        EXPECT_EQ(Word(b, 72 + 80 * s + 4), s == 3 ? 0x333 : static_cast<int>(0x200 + s));
        EXPECT_EQ(Word(b, 72 + 80 * s + 76), s == 3 ? 0x333 : 0);
        EXPECT_EQ(Word(b, 396 + 4 * s), static_cast<int>(30 + s));
        EXPECT_EQ(Word(b, 412 + 4 * s), static_cast<int>(40 + s));
    }
    EXPECT_EQ(Word(b, 392), 9);
    EXPECT_EQ(Word(b, 428), 5);
    EXPECT_EQ(Word(b, 432), 17);
    // The evaluation starts at 432 with its fan total, and the counts follow 4 bytes later, so
    // entry 61 is at 436 + 244 = 680.
    EXPECT_EQ(Word(b, 432 + 4 + 4 * 61), 1);
    EXPECT_EQ(Word(b, 432 + 1036), 5);
    EXPECT_EQ(Word(b, 432 + 1156), 0x80);
    // The win flags end at 432 + 1160 = 1592. The remaining 28 bytes up to 1620 must be zero.
    EXPECT_EQ(b.substr(1592), Bytes(28, '\0'));
}

// Most decoders get a payload of exactly the size they need and then the same one a byte shorter,
// which pins the smallest size each accepts.
TEST(TableRecords, DecodersReadTheirFieldsAndRefuseShortPayloads)
{
    // The length is taken from the payload given, so a shortened frame is consistent in itself and
    // is refused for its size alone.
    auto frame = [](uint32_t id, const Bytes& payload) {
        WireFrame f;
        f.id = id;
        f.payload = payload;
        f.len = static_cast<uint32_t>(payload.size());
        return f;
    };
    // 20 + 80 + 2 + 2 + 4 bytes make 108. The last part needs its explicit length of 4, because a
    // plain string literal would end at its first zero byte.
    const Bytes login = Padded("player", 20) + Bytes(80, '\x07') + U16(0) + U16(2) + Bytes("\x03\0\0\0", 4);
    LoginRequest l;
    ASSERT_TRUE(DecodeLoginRequest(frame(TBL_LOGIN, login), &l));
    EXPECT_EQ(l.userName, "player");
    EXPECT_EQ(l.seat, 2);
    EXPECT_FALSE(DecodeLoginRequest(frame(TBL_LOGIN, login.substr(0, 107)), &l));

    // Six words, 24 bytes. 0xFFFFFF00 has to come back as -256, so the sum is read as a signed
    // int.
    const Bytes ready = U32(1) + U32(1) + U32(0) + U32(5) + U32(0xFFFFFF00u) + U32(1001);
    ReadyRequest r;
    ASSERT_TRUE(DecodeReadyRequest(frame(TBL_READY, ready), &r));
    EXPECT_EQ(r.seat, 1);
    EXPECT_EQ(r.fanVersion, 5);
    EXPECT_EQ(r.fanSum, -256);
    EXPECT_EQ(r.clientVersion, 1001);
    EXPECT_FALSE(DecodeReadyRequest(frame(TBL_READY, ready.substr(0, 23)), &r));

    // One payload serves three decoders: all 24 bytes are a pung, the first 16 a discard and the
    // first 12 a pass. They share seat and request, and the first two also the code.
    const Bytes meld = U32(0) + U32(3) + U32(0x083) + U32(0x081) + U32(0x083) + U32(0x082);
    MoveRequest m;
    ASSERT_TRUE(DecodeMeldRequest(frame(TBL_PUNG, meld), &m));
    EXPECT_EQ(m.requestId, 3);
    EXPECT_EQ(m.code, 0x083);
    EXPECT_EQ(m.codes[2], 0x082);
    EXPECT_FALSE(DecodeMeldRequest(frame(TBL_PUNG, meld.substr(0, 23)), &m));
    // m was filled by the pung above and is reused, and the fourth word here is 0x081. The 0
    // expected in codes[0] shows that neither the old meld nor that word is left in it.
    ASSERT_TRUE(DecodeDiscardRequest(frame(TBL_DISCARD, meld.substr(0, 16)), &m));
    EXPECT_EQ(m.code, 0x083);
    EXPECT_EQ(m.codes[0], 0) << "a discard carries no meld";
    EXPECT_FALSE(DecodeDiscardRequest(frame(TBL_DISCARD, meld.substr(0, 15)), &m));
    // A pass is the reply to an action request: the request's id with the reply bit set.
    ASSERT_TRUE(DecodePassReply(frame(TBL_REPLY | TBL_ACTION_REQUEST, meld.substr(0, 12)), &m));
    EXPECT_EQ(m.requestId, 3);
    EXPECT_FALSE(DecodePassReply(frame(TBL_REPLY | TBL_ACTION_REQUEST, meld.substr(0, 11)), &m));

    // Five words and 524 more bytes make 544. The shape 0xFFFFFFFF is read as -1.
    const Bytes claim = U32(0) + U32(10) + U32(1) + U32(0x281) + U32(0xFFFFFFFFu) + Bytes(524, '\0');
    WinClaim w;
    ASSERT_TRUE(DecodeWinClaim(frame(TBL_WIN, claim), &w));
    EXPECT_EQ(w.source, 1);
    EXPECT_EQ(w.tileCode, 0x281);
    EXPECT_EQ(w.shape, -1);
    EXPECT_FALSE(DecodeWinClaim(frame(TBL_WIN, claim.substr(0, 543)), &w));
    int seat = -1;
    // Three bytes cannot hold a 4-byte seat.
    EXPECT_FALSE(DecodeSeat(frame(TBL_REPLY | TBL_DEAL, "abc"), &seat));
}

} // namespace
