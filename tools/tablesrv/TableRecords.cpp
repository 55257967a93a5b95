/*
 * Builds the payloads of the table's outgoing messages and takes incoming ones apart. The encoders
 * append four-byte integers, two-byte integers and fixed-width names in wire order and hand the
 * bytes to EncodeFrame with a message id, so the order of the terms is the format itself. The
 * decoders check the payload's length first, then read fixed offsets; on a short payload they
 * return false and leave the caller's output as it was. The functions share no state, so they can
 * be called in any order. What the values mean in the game is left to the caller.
 */
#include "tools/tablesrv/TableRecords.h"

#include <algorithm>

namespace tavktest {

Bytes I32(int v) { return U32(static_cast<uint32_t>(v)); }

// There is no bounds check here: the caller must have made sure that four bytes exist from this
// offset on.
int ReadI32(const Bytes& b, size_t at)
{
    // The lowest byte comes first on the wire, so the loop starts at the last one: 2C 01 00 00
    // gives 300. The sum is unsigned and each byte is cast to unsigned char, so bytes of 0x80 and
    // above are not sign-extended into the others; FF FF FF FF becomes -1 only in the final cast.
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return static_cast<int>(v);
}

// Cuts the text to one byte less than the field, so that a zero always fits behind it: a width of
// 20 keeps at most 19 bytes. The width must be at least 1, or the subtraction wraps around.
Bytes Name(const std::string& text, size_t width) { return Padded(text.substr(0, width - 1), width); }

std::string ReadName(const Bytes& b, size_t at, size_t width)
{
    // A field without any zero is taken whole, since find then gives npos and substr accepts that
    // as a length.
    const Bytes name = b.substr(at, width);
    return name.substr(0, name.find('\0'));
}

Bytes EncodeLoginReply(const std::vector<LoginSeat>& seats, uint16_t value)
{
    // The seat count takes 16 bits here, not the usual 32, and shares the first four bytes with
    // the value. Each seat then adds 48 bytes: id, two names of 20 and a zero word.
    Bytes p = U16(static_cast<uint16_t>(seats.size())) + U16(value);
    for (const LoginSeat& s : seats)
        p += U32(s.id) + Name(s.userName, 20) + Name(s.secondName, 20) + U32(0);
    p += U32(0); // the first block, empty
    return EncodeFrame(TBL_REPLY | TBL_LOGIN, p, 1);
}

Bytes EncodeBaseInfo(const BaseInfo& info)
{
    // Nine integers lead, the last being the record size announced to the reader. Each record
    // below comes to 56 bytes (two names of 20 and four integers), so a change to its fields must
    // go together with SEAT_BYTES.
    Bytes p = I32(info.gameType) + I32(info.gameValue) + I32(static_cast<int>(info.seats.size())) + I32(info.tileSets)
        + I32(info.gameValue2) + I32(info.stacksPerGrab) + I32(info.grabPasses) + I32(info.bankerSkip)
        + I32(SEAT_BYTES);
    for (const TableSeat& s : info.seats)
        p += Name(s.userName, 20) + Name(s.secondName, 20) + I32(s.voiceSet) + I32(s.balance) + I32(s.balance2)
            + I32(s.value);
    return EncodeFrame(TBL_BASE_INFO, p);
}

Bytes EncodeGameConfig(int options, int minFans, int moreTimeRequests, int tableFee)
{
    // The block starts zeroed and has a fixed size; each replace swaps four bytes for four, so the
    // other offsets never move. An insert or a longer value would shift all that follows.
    Bytes p(GAME_CONFIG_BYTES, '\0');
    p.replace(128, 4, I32(options));
    p.replace(144, 4, I32(moreTimeRequests));
    p.replace(148, 4, I32(minFans));
    p.replace(160, 4, I32(tableFee));
    return EncodeFrame(TBL_GAME_CONFIG, p);
}

Bytes EncodeSeatOrder(const int order[4], int banker, uint32_t permission)
{
    Bytes p;
    for (int s = 0; s < 4; ++s)
        p += I32(order[s]);
    return EncodeFrame(TBL_SEAT_ORDER, p + I32(banker) + U32(permission));
}

Bytes EncodeSetWind(int wind) { return EncodeFrame(TBL_SET_WIND, I32(wind)); }

Bytes EncodeReadyReply(const ReadyReply& r)
{
    return EncodeFrame(TBL_REPLY | TBL_READY,
        I32(r.seat) + I32(r.voiceSet) + I32(r.handShown) + I32(r.value) + I32(r.banker) + I32(r.handNumber)
            + I32(r.roundWind) + I32(r.roundValue) + I32(r.roundIndex) + I32(r.bankerRun),
        1);
}

Bytes EncodeGameState(int first, int second) { return EncodeFrame(TBL_GAME_STATE, I32(first) + I32(second)); }

Bytes EncodeShuffle(const int stacks[4])
{
    Bytes p = I32(0) + I32(0);
    for (int s = 0; s < 4; ++s)
        p += I32(stacks[s]);
    return EncodeFrame(TBL_SHUFFLE, p);
}

Bytes EncodeDeal(int banker, int dice, const std::vector<int>& codes)
{
    // The count that is sent is the capped one, so it matches the codes that follow even when the
    // list was longer.
    const size_t n = std::min<size_t>(codes.size(), DEAL_MAX_CODES);
    Bytes p = I32(banker) + I32(dice) + I32(static_cast<int>(n));
    for (size_t i = 0; i < n; ++i)
        p += I32(codes[i]);
    return EncodeFrame(TBL_DEAL, p);
}

Bytes EncodeNotice(int subCode, int value) { return EncodeFrame(TBL_NOTICE, I32(subCode) + I32(value)); }

Bytes EncodeActionRequest(int seat, int requestId, int flags, int seconds)
{
    return EncodeFrame(TBL_ACTION_REQUEST, I32(seat) + I32(requestId) + I32(flags) + I32(seconds));
}

Bytes EncodeDraw(int seat, int kind, int fromFront, int skip, int code)
{
    return EncodeFrame(TBL_DRAW, I32(seat) + I32(kind) + I32(fromFront) + I32(skip) + I32(code));
}

Bytes EncodeDiscard(int seat, int requestId, int code, int mark)
{
    return EncodeFrame(TBL_DISCARD, I32(seat) + I32(requestId) + I32(code) + I32(mark));
}

Bytes EncodeMeld(uint32_t id, int seat, int requestId, int claimed, const int codes[3])
{
    // Melds of different types share this layout; only the id passed in tells them apart.
    return EncodeFrame(id, I32(seat) + I32(requestId) + I32(claimed) + I32(codes[0]) + I32(codes[1]) + I32(codes[2]));
}

Bytes EncodeWinReply(const WinReply& r)
{
    Bytes p = I32(r.claimer) + I32(r.source) + I32(r.tileCode) + I32(r.winFlags)
        + I32(static_cast<int>(r.handCodes.size())) + I32(r.durationMs);
    for (int code : r.handCodes)
        p += I32(code);
    // The status travels as EncodeFrame's third argument, not within the payload.
    return EncodeFrame(TBL_REPLY | TBL_WIN, p, r.status);
}

Bytes EncodeHandResult(const HandResult& r)
{
    Bytes p = I32(r.drawn) + I32(r.winner) + I32(r.discarder) + I32(r.tileCode);
    for (int v : r.scoreChange)
        p += I32(v);
    for (int v : r.total)
        p += I32(v);
    // The four counts come before the hands and are capped like them. Each hand then fills all
    // RESULT_HAND_SLOTS, with zeros after its last code: a hand of 3 codes sends count 3 and still
    // takes the full width. That keeps the fields behind the hands at fixed offsets.
    for (const std::vector<int>& hand : r.hands)
        p += I32(static_cast<int>(std::min<size_t>(hand.size(), RESULT_HAND_SLOTS)));
    for (const std::vector<int>& hand : r.hands)
        for (size_t i = 0; i < RESULT_HAND_SLOTS; ++i)
            p += I32(i < hand.size() ? hand[i] : 0);
    p += I32(r.countdown);
    for (int v : r.seatValue)
        p += I32(v);
    for (int v : r.seatFlag)
        p += I32(v);
    p += I32(r.continueDelay);
    // The buffer must have its full size before the call, because EncodeEvalResult writes straight
    // into its storage.
    Bytes eval(EVALRESULT_BYTES, '\0');
    EncodeEvalResult(r.eval, reinterpret_cast<BYTE*>(eval.data()), eval.size());
    p += eval + Bytes(28, '\0');
    return EncodeFrame(TBL_HAND_RESULT, p);
}

Bytes EncodeFlower(int seat, int requestId, int code)
{
    return EncodeFrame(TBL_FLOWER, I32(seat) + I32(requestId) + I32(code));
}

Bytes EncodeWildTile(int fromFront, int skip, int indicator, int wild)
{
    return EncodeFrame(TBL_WILD_TILE, I32(fromFront) + I32(skip) + I32(indicator) + I32(0) + I32(wild));
}

Bytes EncodeKong(int seat, int requestId, int code, int kind, const int codes[4])
{
    Bytes p = I32(seat) + I32(requestId) + I32(code) + I32(kind);
    for (int i = 0; i < 4; ++i)
        p += I32(codes[i]);
    return EncodeFrame(TBL_KONG, p);
}

Bytes EncodeCall(const CallNotice& c)
{
    return EncodeFrame(TBL_CALL,
        I32(c.seat) + I32(c.requestId) + I32(c.discard) + I32(c.selfDrawOnly) + I32(c.kongAllowed) + I32(c.readyState)
            + I32(c.mark));
}

Bytes EncodeMultiplierOffer(int seat, int base, int shown, int selectable, int seconds)
{
    // Three numbers share one word: base in the upper 16 bits, then a byte each for shown and
    // selectable. Base 2, shown 3 and selectable 1 give 0x00020301. The masks keep a negative or
    // large value from spilling into its neighbours: -1 becomes 0xFF.
    const uint32_t packed
        = static_cast<uint32_t>(base) << 16 | static_cast<uint32_t>(shown & 0xFF) << 8 | (selectable & 0xFF);
    return EncodeFrame(TBL_MULTIPLIER, I32(seat) + U32(packed) + I32(seconds));
}

Bytes EncodeMultiplierResult(const int index[4], int base)
{
    Bytes p;
    for (int s = 0; s < 4; ++s)
        p += I32(index[s]);
    return EncodeFrame(TBL_REPLY | TBL_MULTIPLIER, p + I32(base), 1);
}

Bytes EncodeAutoPlayReport(int kind, const std::string& userName)
{
    return EncodeFrame(TBL_AUTOPLAY_REPORT, U16(static_cast<uint16_t>(kind)) + U16(0) + Name(userName, NAME_BYTES), 1);
}

Bytes EncodeQuitReply(const std::string& userName)
{
    return EncodeFrame(TBL_QUIT_REPLY, Name(userName, NAME_BYTES), 1);
}

// The word is the whole message: it goes in EncodeFrame's third argument and the payload stays
// empty.
Bytes EncodeOptionWord(uint32_t word) { return EncodeFrame(TBL_OPTION_WORD, Bytes(), word); }

bool DecodeLoginRequest(const WireFrame& f, LoginRequest* out)
{
    if (f.payload.size() < 108)
        return false;
    out->userName = ReadName(f.payload, 0, 20);
    // The seat is a 16-bit number, low byte first, so ReadI32 would also take in the two bytes
    // after it.
    out->seat = static_cast<unsigned char>(f.payload[102]) | static_cast<unsigned char>(f.payload[103]) << 8;
    return true;
}

bool DecodeReadyRequest(const WireFrame& f, ReadyRequest* out)
{
    if (f.payload.size() < 24)
        return false;
    out->seat = ReadI32(f.payload, 0);
    out->watchable = ReadI32(f.payload, 4);
    // The four bytes at offset 8 are skipped.
    out->fanVersion = ReadI32(f.payload, 12);
    out->fanSum = ReadI32(f.payload, 16);
    out->clientVersion = ReadI32(f.payload, 20);
    return true;
}

bool DecodeDiscardRequest(const WireFrame& f, MoveRequest* out)
{
    if (f.payload.size() < 16)
        return false;
    *out = MoveRequest();
    // The output was reset above, so codes, which this message does not carry, holds its defaults
    // and nothing from an earlier request.
    out->seat = ReadI32(f.payload, 0);
    out->requestId = ReadI32(f.payload, 4);
    out->code = ReadI32(f.payload, 8);
    return true;
}

bool DecodeMeldRequest(const WireFrame& f, MoveRequest* out)
{
    if (f.payload.size() < 24)
        return false;
    out->seat = ReadI32(f.payload, 0);
    out->requestId = ReadI32(f.payload, 4);
    out->code = ReadI32(f.payload, 8);
    // The three codes lie at offsets 12, 16 and 20, so the last ends exactly at the 24 bytes
    // checked above.
    for (int i = 0; i < 3; ++i)
        out->codes[i] = ReadI32(f.payload, 12 + 4 * static_cast<size_t>(i));
    return true;
}

bool DecodePassReply(const WireFrame& f, MoveRequest* out)
{
    if (f.payload.size() < 12)
        return false;
    *out = MoveRequest();
    out->seat = ReadI32(f.payload, 0);
    out->requestId = ReadI32(f.payload, 4);
    return true;
}

bool DecodeWinClaim(const WireFrame& f, WinClaim* out)
{
    // The reads below reach byte 20, so WIN_CLAIM_BYTES must not drop below that.
    if (f.payload.size() < WIN_CLAIM_BYTES)
        return false;
    out->seat = ReadI32(f.payload, 0);
    out->requestId = ReadI32(f.payload, 4);
    out->source = ReadI32(f.payload, 8);
    out->tileCode = ReadI32(f.payload, 12);
    out->shape = ReadI32(f.payload, 16);
    return true;
}

bool DecodeFlowerRequest(const WireFrame& f, MoveRequest* out)
{
    if (f.payload.size() < 12)
        return false;
    *out = MoveRequest();
    out->seat = ReadI32(f.payload, 0);
    out->requestId = ReadI32(f.payload, 4);
    out->code = ReadI32(f.payload, 8);
    return true;
}

bool DecodeKongRequest(const WireFrame& f, KongRequest* out)
{
    if (f.payload.size() < 32)
        return false;
    out->seat = ReadI32(f.payload, 0);
    out->requestId = ReadI32(f.payload, 4);
    out->code = ReadI32(f.payload, 8);
    out->kind = ReadI32(f.payload, 12);
    // Four codes from offset 16 end at byte 32, the length required above.
    for (int i = 0; i < 4; ++i)
        out->codes[i] = ReadI32(f.payload, 16 + 4 * static_cast<size_t>(i));
    return true;
}

bool DecodeCallRequest(const WireFrame& f, CallRequest* out)
{
    if (f.payload.size() < 20)
        return false;
    out->seat = ReadI32(f.payload, 0);
    out->requestId = ReadI32(f.payload, 4);
    out->code = ReadI32(f.payload, 8);
    out->option1 = ReadI32(f.payload, 12);
    out->option2 = ReadI32(f.payload, 16);
    return true;
}

bool DecodeMultiplierChoice(const WireFrame& f, MultiplierChoice* out)
{
    // Twelve bytes are required although only the first eight are used.
    if (f.payload.size() < 12)
        return false;
    out->seat = ReadI32(f.payload, 0);
    out->index = ReadI32(f.payload, 4);
    return true;
}

bool DecodeAutoPlayRequest(const WireFrame& f, AutoPlayRequest* out)
{
    if (f.payload.size() < 4 + NAME_BYTES)
        return false;
    out->mode = ReadI32(f.payload, 0);
    // The name starts behind the four-byte mode, the same place EncodeAutoPlayReport gives it
    // after its two 16-bit values.
    out->userName = ReadName(f.payload, 4, NAME_BYTES);
    return true;
}

// The seat is not checked against a range. OnMoreTime compares it with the own seat, and for a
// short frame it logs the -1 it had set beforehand.
bool DecodeSeat(const WireFrame& f, int* seat)
{
    if (f.payload.size() < 4)
        return false;
    *seat = ReadI32(f.payload, 0);
    return true;
}

} // namespace tavktest
