/*
 * Tests CX86Filter, an interpreter that runs a 32-bit x86 routine over a byte buffer and an
 * integer state. Assembled filter routines are compared with C++ versions of the same arithmetic,
 * and single instructions with a table worked out by hand and, on x86-64, with the real processor.
 * Further tables check which fault ends a run and where, and random code checks that a run ends
 * within its step budget. RunOn is the usual way in, and RunOne builds on it by wrapping one
 * instruction in code that loads and stores the registers. The last test covers CX86Spending,
 * which limits steps over many calls.
 */
#include "platform/X86Filter.h"

#include "x86_routines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Takes the array by reference so that its length comes from the type; a pointer parameter would
// lose it.
template <size_t N> Bytes Code(const unsigned char (&a)[N]) { return Bytes(a, a + N); }

// The buffer and the state are both changed in place, so a caller that needs the input afterwards
// must copy it first. An empty buffer goes in with length 0.
X86Result RunOn(const Bytes& code, Bytes& data, int& state)
{
    return CX86Filter::Run(
        code.data(), static_cast<UINT>(code.size()), data.data(), static_cast<int>(data.size()), &state);
}

// Rotates left for n from 0 to 31. Zero is handled apart, since it would shift right by 32, which
// is undefined in C++.
DWORD Rol(DWORD v, unsigned n) { return n ? (v << n) | (v >> (32 - n)) : v; }

// C++ references of the assembled filters.
void RefXorKey(Bytes& d, DWORD& s)
{
    // The low byte of the state is the key. The state moves on without looking at the data, so a
    // second pass from the same start restores the input. From state 1, the byte is XORed with 1
    // and the state becomes 8 + 0x9E3779B9 = 0x9E3779C1.
    for (BYTE& b : d) {
        b ^= static_cast<BYTE>(s);
        s = Rol(s, 3) + 0x9E3779B9u;
    }
}

// The carry out of the 8-bit addition goes into the state. With byte 0xF0 and state 0x20 the sum
// is 0x110: the byte becomes 0x10, and the state becomes 0x20 + 0x10 + 1 = 0x31, rotated left by 5
// to 0x620.
void RefAddCarry(Bytes& d, DWORD& s)
{
    for (BYTE& b : d) {
        unsigned t = b + (s & 0xFF);
        b = static_cast<BYTE>(t);
        s = Rol(s + b + (t >> 8), 5);
    }
}

// The low three bits of the state give the rotation, and the rotated byte feeds the next state.
// With byte 0x81 and state 1 the byte becomes 0x03 and the state 1 + 2 * 3 + 1 = 8, so the next
// byte is not rotated at all.
void RefRotateState(Bytes& d, DWORD& s)
{
    for (BYTE& b : d) {
        unsigned r = s & 7;
        b = static_cast<BYTE>(r ? (b << r) | (b >> (8 - r)) : b);
        s = s + 2u * b + 1;
    }
}

// Computes the table entry instead of looking it up: entry i is i * 167 + 13 modulo 256. Since 167
// is odd, the 256 entries are all different. Byte 3 with state 1 gives index 2 and 347 - 256 = 91.
void RefTableLookup(Bytes& d, DWORD& s)
{
    for (BYTE& b : d) {
        unsigned i = (b ^ s) & 0xFF;
        b = static_cast<BYTE>(i * 167 + 13);
        ++s;
    }
}

// Subtracts bits 16 to 23 of the state and then advances it by a linear congruential step. The
// unsigned arithmetic wraps at 32 bits, as the registers do.
void RefHelperCall(Bytes& d, DWORD& s)
{
    for (BYTE& b : d) {
        b = static_cast<BYTE>(b - ((s >> 16) & 0xFF));
        s = s * 1103515245u + 12345u;
    }
}

// The state is read but not changed, so repeated calls go on filling with the same byte.
void RefFillByte(Bytes& d, DWORD& s)
{
    for (BYTE& b : d)
        b = static_cast<BYTE>(s);
}

// Moves the stream one byte later, with the low byte of the state as the carrier between calls.
// With 0xAA there, the data 01 02 03 becomes AA 01 02, and 03 waits in the state. The upper 24
// bits are kept.
void RefDelayByte(Bytes& d, DWORD& s)
{
    for (BYTE& b : d) {
        BYTE in = b;
        b = static_cast<BYTE>(s);
        s = (s & 0xFFFFFF00u) | in;
    }
}

// Adds a counter that grows by one with each byte; the sum uses its value before the increment and
// keeps the low 8 bits.
void RefSelfMod(Bytes& d, DWORD& s)
{
    for (BYTE& b : d)
        b = static_cast<BYTE>(b + s++);
}

// Writes n / 8 dwords of the state from the front and as many of its complement from the back.
// With 19 bytes that is two each: bytes 0 to 7 and 11 to 18 are written, and 8 to 10 stay. Below 8
// bytes nothing changes.
void RefStosdFill(Bytes& d, DWORD& s)
{
    size_t n = d.size(), k = n / 8;
    for (size_t i = 0; i < k; ++i) {
        memcpy(&d[4 * i], &s, 4);
        DWORD t = ~s;
        memcpy(&d[n - 4 - 4 * i], &t, 4);
    }
}

// Repeats the first k bytes, 1 to 8 of them, over the rest of the buffer. The copy must run
// upwards byte by byte, because its source may be a byte it has just written: with k = 3, "abcxyz"
// becomes "abcabc". A memmove would give another result.
void RefSmear(Bytes& d, DWORD& s)
{
    size_t k = (s & 7) + 1;
    for (size_t i = k; i < d.size(); ++i)
        d[i] = d[i - k];
}

// Leaves the data alone and returns two results in the state. The low half is the first position
// of the sought byte, or the length if it is absent; the high half is how many bytes the two
// halves of the buffer have in common from their starts. For 5 6 5 7 and the byte 6, both are 1
// and the state is 0x00010001.
void RefScan(Bytes& d, DWORD& s)
{
    size_t n = d.size(), idx = n;
    for (size_t i = 0; i < n; ++i)
        if (d[i] == static_cast<BYTE>(s)) {
            idx = i;
            break;
        }
    size_t half = n / 2, common = 0;
    while (common < half && d[common] == d[half + common])
        ++common;
    s = static_cast<DWORD>((idx & 0xFFFF) | (common << 16));
}

// Pairs an assembled routine with the C++ function that must give the same data and the same final
// state.
struct FilterCase {
    const char* name;
    Bytes code;
    void (*ref)(Bytes&, DWORD&);
    bool bStream; // carries its position in the state: any chunking gives the whole result
};

// The last three are not streams, because their results depend on where the buffer begins and
// ends: one writes from both ends, one starts over from the first bytes of each call, and one
// returns positions.
std::vector<FilterCase> FilterCases()
{
    return {
        { "xor_key", Code(k_x86_xor_key), RefXorKey, true },
        { "add_carry", Code(k_x86_add_carry), RefAddCarry, true },
        { "rotate_state", Code(k_x86_rotate_state), RefRotateState, true },
        { "table_lookup", Code(k_x86_table_lookup), RefTableLookup, true },
        { "helper_call", Code(k_x86_helper_call), RefHelperCall, true },
        { "fill_byte", Code(k_x86_fill_byte), RefFillByte, true },
        { "delay_byte", Code(k_x86_delay_byte), RefDelayByte, true },
        { "selfmod", Code(k_x86_selfmod), RefSelfMod, true },
        { "stosd_fill", Code(k_x86_stosd_fill), RefStosdFill, false },
        { "smear", Code(k_x86_smear), RefSmear, false },
        { "scan", Code(k_x86_scan), RefScan, false },
    };
}

// Uses one draw per byte. The callers seed their generators with constants, so a failing case
// comes back on the next run.
Bytes RandomBytes(std::mt19937& rng, size_t n)
{
    Bytes v(n);
    for (BYTE& b : v)
        b = static_cast<BYTE>(rng());
    return v;
}

TEST(X86Filter, AssembledFiltersAgreeWithReferences)
{
    std::mt19937 rng(20);
    for (const FilterCase& fc : FilterCases()) {
        SCOPED_TRACE(fc.name);
        for (int trial = 0; trial < 40; ++trial) {
            // The first four trials have lengths 0 to 3, where loops and halves are most easily
            // wrong. Later ones go up to 299, and up to 4999 in trials 8, 16, 24 and 32.
            size_t n = trial < 4 ? static_cast<size_t>(trial) : rng() % (trial % 8 == 0 ? 5000 : 300);
            Bytes data = RandomBytes(rng, n);
            if (trial % 5 == 1 && n > 4) // repeats, so that scans and compares find matches
                for (size_t i = n / 2; i < n; ++i)
                    data[i] = data[i - n / 2];
            DWORD s0 = static_cast<DWORD>(rng());
            // Copied before the run, because RunOn overwrites the data.
            Bytes want = data;
            DWORD wantState = s0;
            fc.ref(want, wantState);

            int state = static_cast<int>(s0);
            X86Result r = RunOn(fc.code, data, state);
            // The fault is checked first, since after one the data comparison would say little;
            // the message gives the position in the code.
            ASSERT_EQ(r.fault, X86_OK) << CX86Filter::FaultName(r.fault) << " at " << std::hex << r.dwEip;
            ASSERT_EQ(data, want) << "length " << n;
            ASSERT_EQ(static_cast<DWORD>(state), wantState) << "length " << n;
        }
    }
}

// Runs the same bytes once as a whole and once in random pieces, carrying the state from piece to
// piece. Equal data and equal final state show that nothing but the state links the calls.
TEST(X86Filter, StreamFiltersGiveTheSameResultInAnyChunking)
{
    std::mt19937 rng(21);
    for (const FilterCase& fc : FilterCases()) {
        if (!fc.bStream)
            continue;
        SCOPED_TRACE(fc.name);
        for (int trial = 0; trial < 10; ++trial) {
            Bytes whole = RandomBytes(rng, 1 + rng() % 600);
            Bytes chunked = whole;
            DWORD s0 = static_cast<DWORD>(rng());
            int stateWhole = static_cast<int>(s0), stateChunked = stateWhole;
            ASSERT_EQ(RunOn(fc.code, whole, stateWhole).fault, X86_OK);
            for (size_t pos = 0; pos < chunked.size();) {
                // About one piece in nine is empty, which must leave the state as it was. The
                // others are 1 to 40 bytes, cut to what is left.
                size_t len = std::min<size_t>(chunked.size() - pos, rng() % 9 == 0 ? 0 : 1 + rng() % 40);
                // Each piece is run in a buffer of its own, so the routine can't reach its
                // neighbours.
                Bytes part(chunked.begin() + pos, chunked.begin() + pos + len);
                ASSERT_EQ(RunOn(fc.code, part, stateChunked).fault, X86_OK);
                std::copy(part.begin(), part.end(), chunked.begin() + pos);
                pos += len;
            }
            EXPECT_EQ(chunked, whole);
            EXPECT_EQ(stateChunked, stateWhole);
        }
    }
}

// ---- Flags ----

constexpr DWORD CF = 0x001, PF = 0x004, AF = 0x010, ZF = 0x040, SF = 0x080, OF = 0x800;
// The six status flags at their EFLAGS positions. Masks of this kind remove those that an
// instruction leaves undefined.
constexpr DWORD ARITH = CF | PF | AF | ZF | SF | OF;

// The four general registers and the flags, in the order in which the harness keeps them in the
// data buffer.
struct Regs {
    DWORD a, b, c, d, f;
};

// Runs one instruction between the harness head and tail: {eax, ebx, ecx, edx, eflags} in and out.
Regs RunOne(const Bytes& op, const Regs& in, X86Fault* pFault = nullptr)
{
    Bytes code = Code(k_x86_alu_head);
    code.insert(code.end(), op.begin(), op.end());
    code.insert(code.end(), std::begin(k_x86_alu_tail), std::end(k_x86_alu_tail));
    // Five dwords that serve as input and output: the head loads the registers from them, and the
    // tail stores them back.
    Bytes data(20);
    // Bit 1 of EFLAGS reads as 1 on x86, so it is set in the input as well.
    DWORD v[5] = { in.a, in.b, in.c, in.d, in.f | 0x2 };
    memcpy(data.data(), v, sizeof(v));
    int state = 0;
    X86Result r = RunOn(code, data, state);
    // A caller that passes pFault judges the fault itself; otherwise a fault fails the test here.
    if (pFault)
        *pFault = r.fault;
    else
        EXPECT_EQ(r.fault, X86_OK) << CX86Filter::FaultName(r.fault);
    memcpy(v, data.data(), sizeof(v));
    return Regs { v[0], v[1], v[2], v[3], v[4] };
}

// Turns flags into text so that a mismatch can be read directly: 0x041 becomes "CF|ZF", and no
// flag at all becomes "-". Bits outside the six are ignored.
std::string FlagText(DWORD f)
{
    std::string s;
    const std::pair<DWORD, const char*> names[]
        = { { CF, "CF" }, { PF, "PF" }, { AF, "AF" }, { ZF, "ZF" }, { SF, "SF" }, { OF, "OF" } };
    for (auto& [bit, name] : names)
        if (f & bit)
            s += std::string(s.empty() ? "" : "|") + name;
    return s.empty() ? "-" : s;
}

// One instruction with its registers before and after. In most rows eax is the destination, ebx
// the source and cl the count. For the first row, 0x7FFFFFFF + 1 is 0x80000000: SF and OF for the
// changed sign, AF for the carry out of bit 3, and PF because the low byte, the one parity looks
// at, is 0.
struct AluCase {
    const char* name;
    Bytes op;
    Regs in;
    Regs out;
    DWORD mask; // the flags the architecture defines for this case
};

// Expected values worked out from the architecture's definitions.
const AluCase kAluCases[] = {
    { "add overflow", { 0x01, 0xD8 }, { 0x7FFFFFFF, 1, 0, 0, 0 }, { 0x80000000, 1, 0, 0, SF | OF | AF | PF }, ARITH },
    { "add carry to zero", { 0x01, 0xD8 }, { 0xFFFFFFFF, 1, 0, 0, 0 }, { 0, 1, 0, 0, CF | ZF | AF | PF }, ARITH },
    { "adc carry in", { 0x11, 0xD8 }, { 0xFFFFFFFF, 0, 0, 0, CF }, { 0, 0, 0, 0, CF | ZF | AF | PF }, ARITH },
    { "adc overflow", { 0x11, 0xD8 }, { 0x7FFFFFFF, 0, 0, 0, CF }, { 0x80000000, 0, 0, 0, OF | SF | AF | PF }, ARITH },
    { "sub borrow", { 0x29, 0xD8 }, { 0, 1, 0, 0, 0 }, { 0xFFFFFFFF, 1, 0, 0, CF | SF | AF | PF }, ARITH },
    { "sub overflow", { 0x29, 0xD8 }, { 0x80000000, 1, 0, 0, 0 }, { 0x7FFFFFFF, 1, 0, 0, OF | AF | PF }, ARITH },
    { "sbb borrow in", { 0x19, 0xD8 }, { 5, 5, 0, 0, CF }, { 0xFFFFFFFF, 5, 0, 0, CF | AF | SF | PF }, ARITH },
    { "sbb wraps to zero", { 0x19, 0xD8 }, { 0, 0xFFFFFFFF, 0, 0, CF }, { 0, 0xFFFFFFFF, 0, 0, CF | ZF | PF | AF },
        ARITH },
    { "cmp keeps eax", { 0x39, 0xD8 }, { 3, 5, 0, 0, 0 }, { 3, 5, 0, 0, CF | SF | AF }, ARITH },
    { "and clears CF OF", { 0x21, 0xD8 }, { 0xF0F0, 0x0FF0, 0, 0, CF | OF }, { 0x00F0, 0x0FF0, 0, 0, PF },
        ARITH & ~AF },
    { "xor sign", { 0x31, 0xD8 }, { 0x80000001, 1, 0, 0, 0 }, { 0x80000000, 1, 0, 0, SF | PF }, ARITH & ~AF },
    { "test odd parity", { 0x85, 0xD8 }, { 0x80, 0x80, 0, 0, ZF }, { 0x80, 0x80, 0, 0, 0 }, ARITH & ~AF },
    { "or zero", { 0x09, 0xD8 }, { 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, ZF | PF }, ARITH & ~AF },
    { "neg zero", { 0xF7, 0xD8 }, { 0, 0, 0, 0, CF }, { 0, 0, 0, 0, ZF | PF }, ARITH },
    { "neg minimum", { 0xF7, 0xD8 }, { 0x80000000, 0, 0, 0, 0 }, { 0x80000000, 0, 0, 0, CF | OF | SF | PF }, ARITH },
    { "neg one", { 0xF7, 0xD8 }, { 1, 0, 0, 0, 0 }, { 0xFFFFFFFF, 0, 0, 0, CF | SF | AF | PF }, ARITH },
    { "inc keeps CF", { 0x40 }, { 0x7FFFFFFF, 0, 0, 0, CF }, { 0x80000000, 0, 0, 0, CF | OF | SF | AF | PF }, ARITH },
    { "dec keeps CF clear", { 0x48 }, { 0, 0, 0, 0, 0 }, { 0xFFFFFFFF, 0, 0, 0, SF | AF | PF }, ARITH },
    { "add al", { 0x00, 0xD8 }, { 0x123456FF, 1, 0, 0, 0 }, { 0x12345600, 1, 0, 0, CF | ZF | AF | PF }, ARITH },
    { "add ax", { 0x66, 0x01, 0xD8 }, { 0xABCD7FFF, 1, 0, 0, 0 }, { 0xABCD8000, 1, 0, 0, OF | SF | AF | PF }, ARITH },
    { "add ah", { 0x00, 0xDC }, { 0x0000FF00, 1, 0, 0, 0 }, { 0, 1, 0, 0, CF | ZF | AF | PF }, ARITH },
    { "shl 1", { 0xD3, 0xE0 }, { 0x80000001, 0, 1, 0, 0 }, { 2, 0, 1, 0, CF | OF }, ARITH & ~AF },
    { "shl 0 keeps flags", { 0xD3, 0xE0 }, { 5, 0, 0, 0, CF | ZF }, { 5, 0, 0, 0, CF | ZF }, ARITH },
    { "shl 32 is 0", { 0xD3, 0xE0 }, { 1, 0, 32, 0, OF }, { 1, 0, 32, 0, OF }, ARITH },
    { "shr 1", { 0xD3, 0xE8 }, { 0x80000000, 0, 1, 0, 0 }, { 0x40000000, 0, 1, 0, OF | PF }, ARITH & ~AF },
    { "sar 31", { 0xD3, 0xF8 }, { 0x80000000, 0, 31, 0, 0 }, { 0xFFFFFFFF, 0, 31, 0, SF | PF }, CF | SF | ZF | PF },
    { "sar 1", { 0xD3, 0xF8 }, { 0xFFFFFFFF, 0, 1, 0, OF }, { 0xFFFFFFFF, 0, 1, 0, CF | SF | PF }, ARITH & ~AF },
    { "rol 1", { 0xD3, 0xC0 }, { 0x80000000, 0, 1, 0, ZF }, { 1, 0, 1, 0, ZF | CF | OF }, ARITH },
    { "ror 1", { 0xD3, 0xC8 }, { 1, 0, 1, 0, 0 }, { 0x80000000, 0, 1, 0, CF | OF }, ARITH },
    { "rcl 1", { 0xD3, 0xD0 }, { 0x80000000, 0, 1, 0, 0 }, { 0, 0, 1, 0, CF | OF }, ARITH },
    { "rcl al 9 is none", { 0xD2, 0xD0 }, { 1, 0, 9, 0, CF }, { 1, 0, 9, 0, CF }, ARITH & ~OF },
    { "rcl al 8", { 0xD2, 0xD0 }, { 1, 0, 8, 0, CF }, { 0x80, 0, 8, 0, CF }, ARITH & ~OF },
    { "rcr 1", { 0xD3, 0xD8 }, { 1, 0, 1, 0, CF }, { 0x80000000, 0, 1, 0, CF | OF }, ARITH },
    { "rcr ax 2", { 0x66, 0xD3, 0xD8 }, { 0x55550001, 0, 2, 0, 0 }, { 0x55558000, 0, 2, 0, 0 }, ARITH & ~OF },
    { "rol al 8", { 0xD2, 0xC0 }, { 0x81, 0, 8, 0, 0 }, { 0x81, 0, 8, 0, CF }, ARITH & ~OF },
    { "shl al 9", { 0xD2, 0xE0 }, { 0xFF, 0, 9, 0, 0 }, { 0, 0, 9, 0, ZF | PF }, SF | ZF | PF },
    { "sar al 10", { 0xD2, 0xF8 }, { 0x80, 0, 10, 0, 0 }, { 0xFF, 0, 10, 0, CF | SF | PF }, CF | SF | ZF | PF },
    { "shld 8", { 0x0F, 0xA5, 0xD8 }, { 0x12345678, 0x9ABCDEF0, 8, 0, 0 }, { 0x3456789A, 0x9ABCDEF0, 8, 0, PF },
        CF | SF | ZF | PF },
    { "shrd 4", { 0x0F, 0xAD, 0xD8 }, { 0x12345678, 0x9ABCDEF0, 4, 0, 0 }, { 0x01234567, 0x9ABCDEF0, 4, 0, CF },
        CF | SF | ZF | PF },
    { "shld 1 sign change", { 0x0F, 0xA5, 0xD8 }, { 0x40000000, 0x80000000, 1, 0, 0 },
        { 0x80000001, 0x80000000, 1, 0, OF | SF }, ARITH & ~AF },
    { "shld imm", { 0x0F, 0xA4, 0xD8, 0x04 }, { 0x12345678, 0x9ABCDEF0, 0, 0, 0 }, { 0x23456789, 0x9ABCDEF0, 0, 0, CF },
        CF | SF | ZF | PF },
    { "shrd ax 4", { 0x66, 0x0F, 0xAD, 0xD8 }, { 0x1234, 0xABCD, 4, 0, 0 }, { 0xD123, 0xABCD, 4, 0, SF },
        CF | SF | ZF | PF },
    { "imul overflow", { 0x0F, 0xAF, 0xC3 }, { 0x10000, 0x10000, 0, 0, 0 }, { 0, 0x10000, 0, 0, CF | OF }, CF | OF },
    { "imul -1 * -1", { 0x0F, 0xAF, 0xC3 }, { 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, CF }, { 1, 0xFFFFFFFF, 0, 0, 0 }, CF | OF },
    { "imul three operand", { 0x6B, 0xC3, 0xF9 }, { 0, 6, 0, 0, 0 }, { 0xFFFFFFD6, 6, 0, 0, 0 }, CF | OF },
    { "mul", { 0xF7, 0xE3 }, { 0xFFFFFFFF, 2, 0, 0, 0 }, { 0xFFFFFFFE, 2, 0, 1, CF | OF }, CF | OF },
    { "imul one operand", { 0xF7, 0xEB }, { 0xFFFFFFFE, 3, 0, 0, 0 }, { 0xFFFFFFFA, 3, 0, 0xFFFFFFFF, 0 }, CF | OF },
    { "mul al", { 0xF6, 0xE3 }, { 0x80, 2, 0, 0, 0 }, { 0x0100, 2, 0, 0, CF | OF }, CF | OF },
    { "div", { 0xF7, 0xF3 }, { 0, 3, 0, 1, 0 }, { 0x55555555, 3, 0, 1, 0 }, 0 },
    { "idiv", { 0xF7, 0xFB }, { 0xFFFFFFF9, 2, 0, 0xFFFFFFFF, 0 }, { 0xFFFFFFFD, 2, 0, 0xFFFFFFFF, 0 }, 0 },
    { "div bl", { 0xF6, 0xF3 }, { 0xAB000107, 0x10, 0, 0, 0 }, { 0xAB000710, 0x10, 0, 0, 0 }, 0 },
    { "idiv bx", { 0x66, 0xF7, 0xFB }, { 0x1111FC18, 7, 0, 0x2222FFFF, 0 }, { 0x1111FF72, 7, 0, 0x2222FFFA, 0 }, 0 },
    { "bt register mod 32", { 0x0F, 0xA3, 0xD8 }, { 0x10, 36, 0, 0, ZF }, { 0x10, 36, 0, 0, ZF | CF }, CF | ZF },
    { "bts", { 0x0F, 0xAB, 0xD8 }, { 0, 31, 0, 0, CF }, { 0x80000000, 31, 0, 0, 0 }, CF | ZF },
    { "btr", { 0x0F, 0xB3, 0xD8 }, { 0xFFFFFFFF, 0, 0, 0, 0 }, { 0xFFFFFFFE, 0, 0, 0, CF }, CF | ZF },
    { "btc", { 0x0F, 0xBB, 0xD8 }, { 5, 2, 0, 0, 0 }, { 1, 2, 0, 0, CF }, CF | ZF },
    { "bt imm", { 0x0F, 0xBA, 0xE0, 0x21 }, { 2, 0, 0, 0, 0 }, { 2, 0, 0, 0, CF }, CF | ZF },
    { "bswap", { 0x0F, 0xC8 }, { 0x12345678, 0, 0, 0, 0 }, { 0x78563412, 0, 0, 0, 0 }, ARITH },
    { "cdq", { 0x99 }, { 0x80000000, 0, 0, 0, 0 }, { 0x80000000, 0, 0, 0xFFFFFFFF, 0 }, ARITH },
    { "cwde", { 0x98 }, { 0x12348000, 0, 0, 0, 0 }, { 0xFFFF8000, 0, 0, 0, 0 }, ARITH },
    { "cbw", { 0x66, 0x98 }, { 0x12345680, 0, 0, 0, 0 }, { 0x1234FF80, 0, 0, 0, 0 }, ARITH },
    { "cwd", { 0x66, 0x99 }, { 0x8000, 0, 0, 0x12345678, 0 }, { 0x8000, 0, 0, 0x1234FFFF, 0 }, ARITH },
    { "movsx", { 0x0F, 0xBE, 0xC3 }, { 0, 0x80, 0, 0, 0 }, { 0xFFFFFF80, 0x80, 0, 0, 0 }, ARITH },
    { "movzx", { 0x0F, 0xB7, 0xC3 }, { 0, 0xFFFF8001, 0, 0, 0 }, { 0x8001, 0xFFFF8001, 0, 0, 0 }, ARITH },
    { "setb", { 0x0F, 0x92, 0xC0 }, { 0x12345600, 0, 0, 0, CF }, { 0x12345601, 0, 0, 0, CF }, ARITH },
    { "setle", { 0x0F, 0x9E, 0xC0 }, { 0, 0, 0, 0, SF }, { 1, 0, 0, 0, SF }, ARITH },
    { "cmovz not taken", { 0x0F, 0x44, 0xC3 }, { 1, 2, 0, 0, 0 }, { 1, 2, 0, 0, 0 }, ARITH },
    { "cmovz taken", { 0x0F, 0x44, 0xC3 }, { 1, 2, 0, 0, ZF }, { 2, 2, 0, 0, ZF }, ARITH },
    { "cmc", { 0xF5 }, { 0, 0, 0, 0, CF | ZF }, { 0, 0, 0, 0, ZF }, ARITH },
    { "stc", { 0xF9 }, { 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, CF }, ARITH },
    { "clc", { 0xF8 }, { 0, 0, 0, 0, CF | OF }, { 0, 0, 0, 0, OF }, ARITH },
    { "xchg", { 0x93 }, { 1, 2, 0, 0, 0 }, { 2, 1, 0, 0, 0 }, ARITH },
    { "lea", { 0x8D, 0x44, 0x8B, 0x10 }, { 0, 0x100, 3, 0, 0 }, { 0x11C, 0x100, 3, 0, 0 }, ARITH },
};

// Some rows rest on less familiar rules. Counts are taken modulo 32, so shifting by 32 changes
// neither value nor flags. A byte rotate through carry works on 9 bits, so a count of 9 changes
// nothing. Signed division rounds towards zero: -1000 / 7 is -142 (0xFF72) with remainder -6
// (0xFFFA).
TEST(X86Filter, InstructionTableGivesArchitecturalResultsAndFlags)
{
    for (const AluCase& c : kAluCases) {
        SCOPED_TRACE(c.name);
        Regs r = RunOne(c.op, c.in);
        EXPECT_EQ(r.a, c.out.a);
        EXPECT_EQ(r.b, c.out.b);
        EXPECT_EQ(r.c, c.out.c);
        EXPECT_EQ(r.d, c.out.d);
        // The mask is applied to both sides, so a row need not state flags that the architecture
        // leaves open.
        EXPECT_EQ(FlagText(r.f & c.mask), FlagText(c.out.f & c.mask));
        // The fixed bit must still be set after the flags have been through the interpreter.
        EXPECT_EQ(r.f & 0x2, 0x2u);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same instructions on this machine's processor, as an independent check of the table's
// derivations and of the interpreter on random inputs. Only architecturally defined flags compare.
#define X86_NATIVE(fn, insn)                                                                                           \
    void fn(Regs& r)                                                                                                   \
    {                                                                                                                  \
        uint64_t f = r.f;                                                                                              \
        asm volatile("sub $128, %%rsp\n\tpush %[f]\n\tpopfq\n\t" insn                                                  \
                     "\n\tpushfq\n\tpop %[f]\n\tcld\n\tadd $128, %%rsp"                                                \
                     : "+a"(r.a), "+b"(r.b), "+c"(r.c), "+d"(r.d), [f] "+r"(f)                                         \
                     :                                                                                                 \
                     : "cc", "memory");                                                                                \
        r.f = static_cast<DWORD>(f);                                                                                   \
    }

// Each line defines a function that loads registers and flags, runs the instruction and stores
// them back. The macro first moves rsp down by 128, because its pushes would otherwise overwrite
// the red zone where the compiler may keep locals. It reads the flags before moving rsp back,
// since that addition changes them. The operands are in AT&T order, source first.
X86_NATIVE(NAdd, "addl %%ebx, %%eax")
X86_NATIVE(NAdc, "adcl %%ebx, %%eax")
X86_NATIVE(NSub, "subl %%ebx, %%eax")
X86_NATIVE(NSbb, "sbbl %%ebx, %%eax")
X86_NATIVE(NCmp, "cmpl %%ebx, %%eax")
X86_NATIVE(NAnd, "andl %%ebx, %%eax")
X86_NATIVE(NOr, "orl %%ebx, %%eax")
X86_NATIVE(NXor, "xorl %%ebx, %%eax")
X86_NATIVE(NTest, "testl %%ebx, %%eax")
X86_NATIVE(NNeg, "negl %%eax")
X86_NATIVE(NNot, "notl %%eax")
X86_NATIVE(NInc, "incl %%eax")
X86_NATIVE(NDec, "decl %%eax")
X86_NATIVE(NShl, "shll %%cl, %%eax")
X86_NATIVE(NShr, "shrl %%cl, %%eax")
X86_NATIVE(NSar, "sarl %%cl, %%eax")
X86_NATIVE(NRol, "roll %%cl, %%eax")
X86_NATIVE(NRor, "rorl %%cl, %%eax")
X86_NATIVE(NRcl, "rcll %%cl, %%eax")
X86_NATIVE(NRcr, "rcrl %%cl, %%eax")
X86_NATIVE(NAdd8, "addb %%bl, %%al")
X86_NATIVE(NSbb8, "sbbb %%bl, %%al")
X86_NATIVE(NNeg8, "negb %%bl")
X86_NATIVE(NInc8, "incb %%bl")
X86_NATIVE(NShl8, "shlb %%cl, %%al")
X86_NATIVE(NShr8, "shrb %%cl, %%al")
X86_NATIVE(NSar8, "sarb %%cl, %%al")
X86_NATIVE(NRol8, "rolb %%cl, %%al")
X86_NATIVE(NRor8, "rorb %%cl, %%al")
X86_NATIVE(NRcl8, "rclb %%cl, %%al")
X86_NATIVE(NRcr8, "rcrb %%cl, %%al")
X86_NATIVE(NAdd16, "addw %%bx, %%ax")
X86_NATIVE(NAdc16, "adcw %%bx, %%ax")
X86_NATIVE(NDec16, "decw %%ax")
X86_NATIVE(NShl16, "shlw %%cl, %%ax")
X86_NATIVE(NRol16, "rolw %%cl, %%ax")
X86_NATIVE(NRcl16, "rclw %%cl, %%ax")
X86_NATIVE(NRcr16, "rcrw %%cl, %%ax")
X86_NATIVE(NShld16, "shldw %%cl, %%bx, %%ax")
X86_NATIVE(NShrd16, "shrdw %%cl, %%bx, %%ax")
X86_NATIVE(NShld, "shldl %%cl, %%ebx, %%eax")
X86_NATIVE(NShrd, "shrdl %%cl, %%ebx, %%eax")
X86_NATIVE(NShldImm, "shldl $5, %%ebx, %%eax")
X86_NATIVE(NShrdImm, "shrdl $1, %%ebx, %%eax")
X86_NATIVE(NImul2, "imull %%ebx, %%eax")
X86_NATIVE(NImul3, "imull $-7, %%ebx, %%eax")
X86_NATIVE(NMul, "mull %%ebx")
X86_NATIVE(NImul1, "imull %%ebx")
X86_NATIVE(NMul8, "mulb %%bl")
X86_NATIVE(NImul8, "imulb %%bl")
X86_NATIVE(NMul16, "mulw %%bx")
X86_NATIVE(NImul16, "imulw %%bx")
X86_NATIVE(NBt, "btl %%ebx, %%eax")
X86_NATIVE(NBts, "btsl %%ebx, %%eax")
X86_NATIVE(NBtr, "btrl %%ebx, %%eax")
X86_NATIVE(NBtc, "btcl %%ebx, %%eax")
X86_NATIVE(NBt16, "btw %%bx, %%ax")
X86_NATIVE(NBswap, "bswapl %%eax")
X86_NATIVE(NCdq, "cltd")
X86_NATIVE(NCwde, "cwtl")
X86_NATIVE(NCbw, "cbtw")
X86_NATIVE(NCwd, "cwtd")
X86_NATIVE(NMovsx, "movsbl %%bl, %%eax")
X86_NATIVE(NMovzx, "movzwl %%bx, %%eax")
X86_NATIVE(NSeto, "seto %%al")
X86_NATIVE(NSetno, "setno %%al")
X86_NATIVE(NSetb, "setb %%al")
X86_NATIVE(NSetae, "setae %%al")
X86_NATIVE(NSete, "sete %%al")
X86_NATIVE(NSetne, "setne %%al")
X86_NATIVE(NSetbe, "setbe %%al")
X86_NATIVE(NSeta, "seta %%al")
X86_NATIVE(NSets, "sets %%al")
X86_NATIVE(NSetns, "setns %%al")
X86_NATIVE(NSetp, "setp %%al")
X86_NATIVE(NSetnp, "setnp %%al")
X86_NATIVE(NSetl, "setl %%al")
X86_NATIVE(NSetge, "setge %%al")
X86_NATIVE(NSetle, "setle %%al")
X86_NATIVE(NSetg, "setg %%al")
X86_NATIVE(NCmove, "cmovel %%ebx, %%eax")
X86_NATIVE(NCmovg, "cmovgl %%ebx, %%eax")
X86_NATIVE(NCmc, "cmc")

enum Kind { K_ARITH, K_LOGIC, K_SHIFT, K_SHIFT_SAR, K_ROT, K_DSHIFT, K_MUL, K_BT, K_NONE };

// The encoded bytes and the native function must be the same instruction on the same registers,
// because the test compares all four registers in full.
struct NativeCase {
    const char* name;
    Bytes op;
    void (*native)(Regs&);
    // Selects the rule in DefinedFlags. K_NONE is for instructions whose resulting flags can be
    // compared completely, such as moves that leave them alone.
    Kind kind;
    // The operand width. It matters for shift counts that reach the width and for the 16-bit
    // double shifts.
    unsigned bits;
    int nFixedCount; // an immediate count, or -1 for CL
};

// Returns the flags that may be compared for this instruction and count. For shl8 with ecx = 9 the
// count is past the width of 8, so AF, OF and CF drop out and PF, ZF and SF remain.
DWORD DefinedFlags(const NativeCase& c, DWORD ecx)
{
    // The processor uses just the low five bits of a count, so ecx = 33 shifts by 1 and falls
    // under the rule for 1.
    unsigned cnt = (c.nFixedCount >= 0 ? static_cast<unsigned>(c.nFixedCount) : ecx) & 31;
    switch (c.kind) {
    case K_ARITH:
    case K_NONE:
        return ARITH;
    case K_LOGIC:
        return ARITH & ~AF;
    case K_SHIFT:
    case K_SHIFT_SAR: {
        // A shift by 0 leaves the flags as they were, so the full set can be compared.
        if (cnt == 0)
            return ARITH;
        DWORD m = ARITH & ~AF;
        // OF is defined for shifts by exactly one bit.
        if (cnt != 1)
            m &= ~OF;
        // Once the count reaches the width, CF is undefined for shl and shr. An arithmetic right
        // shift goes on shifting out copies of the sign, so its CF stays defined.
        if (c.kind == K_SHIFT && cnt >= c.bits)
            m &= ~CF;
        return m;
    }
    case K_ROT:
        // Rotates leave SF, ZF, AF and PF untouched, so these can be compared for any count; OF is
        // defined for a single step.
        return cnt == 0 || cnt == 1 ? ARITH : ARITH & ~OF;
    case K_DSHIFT:
        return cnt == 0 ? ARITH : (cnt == 1 ? ARITH & ~AF : ARITH & ~AF & ~OF);
    case K_MUL:
        // SF, ZF, AF and PF are undefined after a multiplication.
        return CF | OF;
    case K_BT:
        // CF receives the tested bit and ZF is left unchanged.
        return CF | ZF;
    }
    return 0;
}

// Runs each instruction 300 times in the interpreter and on the processor with the same input.
// Division is absent from the list: a row for it would need chosen operands, because a divide
// error on the real processor would end the test program.
TEST(X86Filter, InstructionsMatchThisProcessorOnRandomInputs)
{
    const NativeCase cases[] = {
        { "add", { 0x01, 0xD8 }, NAdd, K_ARITH, 32, -1 },
        { "adc", { 0x11, 0xD8 }, NAdc, K_ARITH, 32, -1 },
        { "sub", { 0x29, 0xD8 }, NSub, K_ARITH, 32, -1 },
        { "sbb", { 0x19, 0xD8 }, NSbb, K_ARITH, 32, -1 },
        { "cmp", { 0x39, 0xD8 }, NCmp, K_ARITH, 32, -1 },
        { "and", { 0x21, 0xD8 }, NAnd, K_LOGIC, 32, -1 },
        { "or", { 0x09, 0xD8 }, NOr, K_LOGIC, 32, -1 },
        { "xor", { 0x31, 0xD8 }, NXor, K_LOGIC, 32, -1 },
        { "test", { 0x85, 0xD8 }, NTest, K_LOGIC, 32, -1 },
        { "neg", { 0xF7, 0xD8 }, NNeg, K_ARITH, 32, -1 },
        { "not", { 0xF7, 0xD0 }, NNot, K_NONE, 32, -1 },
        { "inc", { 0x40 }, NInc, K_ARITH, 32, -1 },
        { "dec", { 0x48 }, NDec, K_ARITH, 32, -1 },
        { "shl", { 0xD3, 0xE0 }, NShl, K_SHIFT, 32, -1 },
        { "shr", { 0xD3, 0xE8 }, NShr, K_SHIFT, 32, -1 },
        { "sar", { 0xD3, 0xF8 }, NSar, K_SHIFT_SAR, 32, -1 },
        { "rol", { 0xD3, 0xC0 }, NRol, K_ROT, 32, -1 },
        { "ror", { 0xD3, 0xC8 }, NRor, K_ROT, 32, -1 },
        { "rcl", { 0xD3, 0xD0 }, NRcl, K_ROT, 32, -1 },
        { "rcr", { 0xD3, 0xD8 }, NRcr, K_ROT, 32, -1 },
        { "add8", { 0x00, 0xD8 }, NAdd8, K_ARITH, 8, -1 },
        { "sbb8", { 0x18, 0xD8 }, NSbb8, K_ARITH, 8, -1 },
        { "neg8", { 0xF6, 0xDB }, NNeg8, K_ARITH, 8, -1 },
        { "inc8", { 0xFE, 0xC3 }, NInc8, K_ARITH, 8, -1 },
        { "shl8", { 0xD2, 0xE0 }, NShl8, K_SHIFT, 8, -1 },
        { "shr8", { 0xD2, 0xE8 }, NShr8, K_SHIFT, 8, -1 },
        { "sar8", { 0xD2, 0xF8 }, NSar8, K_SHIFT_SAR, 8, -1 },
        { "rol8", { 0xD2, 0xC0 }, NRol8, K_ROT, 8, -1 },
        { "ror8", { 0xD2, 0xC8 }, NRor8, K_ROT, 8, -1 },
        { "rcl8", { 0xD2, 0xD0 }, NRcl8, K_ROT, 8, -1 },
        { "rcr8", { 0xD2, 0xD8 }, NRcr8, K_ROT, 8, -1 },
        { "add16", { 0x66, 0x01, 0xD8 }, NAdd16, K_ARITH, 16, -1 },
        { "adc16", { 0x66, 0x11, 0xD8 }, NAdc16, K_ARITH, 16, -1 },
        { "dec16", { 0x66, 0x48 }, NDec16, K_ARITH, 16, -1 },
        { "shl16", { 0x66, 0xD3, 0xE0 }, NShl16, K_SHIFT, 16, -1 },
        { "rol16", { 0x66, 0xD3, 0xC0 }, NRol16, K_ROT, 16, -1 },
        { "rcl16", { 0x66, 0xD3, 0xD0 }, NRcl16, K_ROT, 16, -1 },
        { "rcr16", { 0x66, 0xD3, 0xD8 }, NRcr16, K_ROT, 16, -1 },
        { "shld16", { 0x66, 0x0F, 0xA5, 0xD8 }, NShld16, K_DSHIFT, 16, -1 },
        { "shrd16", { 0x66, 0x0F, 0xAD, 0xD8 }, NShrd16, K_DSHIFT, 16, -1 },
        { "shld", { 0x0F, 0xA5, 0xD8 }, NShld, K_DSHIFT, 32, -1 },
        { "shrd", { 0x0F, 0xAD, 0xD8 }, NShrd, K_DSHIFT, 32, -1 },
        { "shld imm", { 0x0F, 0xA4, 0xD8, 0x05 }, NShldImm, K_DSHIFT, 32, 5 },
        { "shrd imm", { 0x0F, 0xAC, 0xD8, 0x01 }, NShrdImm, K_DSHIFT, 32, 1 },
        { "imul2", { 0x0F, 0xAF, 0xC3 }, NImul2, K_MUL, 32, -1 },
        { "imul3", { 0x6B, 0xC3, 0xF9 }, NImul3, K_MUL, 32, -1 },
        { "mul", { 0xF7, 0xE3 }, NMul, K_MUL, 32, -1 },
        { "imul1", { 0xF7, 0xEB }, NImul1, K_MUL, 32, -1 },
        { "mul8", { 0xF6, 0xE3 }, NMul8, K_MUL, 8, -1 },
        { "imul8", { 0xF6, 0xEB }, NImul8, K_MUL, 8, -1 },
        { "mul16", { 0x66, 0xF7, 0xE3 }, NMul16, K_MUL, 16, -1 },
        { "imul16", { 0x66, 0xF7, 0xEB }, NImul16, K_MUL, 16, -1 },
        { "bt", { 0x0F, 0xA3, 0xD8 }, NBt, K_BT, 32, -1 },
        { "bts", { 0x0F, 0xAB, 0xD8 }, NBts, K_BT, 32, -1 },
        { "btr", { 0x0F, 0xB3, 0xD8 }, NBtr, K_BT, 32, -1 },
        { "btc", { 0x0F, 0xBB, 0xD8 }, NBtc, K_BT, 32, -1 },
        { "bt16", { 0x66, 0x0F, 0xA3, 0xD8 }, NBt16, K_BT, 16, -1 },
        { "bswap", { 0x0F, 0xC8 }, NBswap, K_NONE, 32, -1 },
        { "cdq", { 0x99 }, NCdq, K_NONE, 32, -1 },
        { "cwde", { 0x98 }, NCwde, K_NONE, 32, -1 },
        { "cbw", { 0x66, 0x98 }, NCbw, K_NONE, 16, -1 },
        { "cwd", { 0x66, 0x99 }, NCwd, K_NONE, 16, -1 },
        { "movsx", { 0x0F, 0xBE, 0xC3 }, NMovsx, K_NONE, 32, -1 },
        { "movzx", { 0x0F, 0xB7, 0xC3 }, NMovzx, K_NONE, 32, -1 },
        { "seto", { 0x0F, 0x90, 0xC0 }, NSeto, K_NONE, 8, -1 },
        { "setno", { 0x0F, 0x91, 0xC0 }, NSetno, K_NONE, 8, -1 },
        { "setb", { 0x0F, 0x92, 0xC0 }, NSetb, K_NONE, 8, -1 },
        { "setae", { 0x0F, 0x93, 0xC0 }, NSetae, K_NONE, 8, -1 },
        { "sete", { 0x0F, 0x94, 0xC0 }, NSete, K_NONE, 8, -1 },
        { "setne", { 0x0F, 0x95, 0xC0 }, NSetne, K_NONE, 8, -1 },
        { "setbe", { 0x0F, 0x96, 0xC0 }, NSetbe, K_NONE, 8, -1 },
        { "seta", { 0x0F, 0x97, 0xC0 }, NSeta, K_NONE, 8, -1 },
        { "sets", { 0x0F, 0x98, 0xC0 }, NSets, K_NONE, 8, -1 },
        { "setns", { 0x0F, 0x99, 0xC0 }, NSetns, K_NONE, 8, -1 },
        { "setp", { 0x0F, 0x9A, 0xC0 }, NSetp, K_NONE, 8, -1 },
        { "setnp", { 0x0F, 0x9B, 0xC0 }, NSetnp, K_NONE, 8, -1 },
        { "setl", { 0x0F, 0x9C, 0xC0 }, NSetl, K_NONE, 8, -1 },
        { "setge", { 0x0F, 0x9D, 0xC0 }, NSetge, K_NONE, 8, -1 },
        { "setle", { 0x0F, 0x9E, 0xC0 }, NSetle, K_NONE, 8, -1 },
        { "setg", { 0x0F, 0x9F, 0xC0 }, NSetg, K_NONE, 8, -1 },
        { "cmove", { 0x0F, 0x44, 0xC3 }, NCmove, K_NONE, 32, -1 },
        { "cmovg", { 0x0F, 0x4F, 0xC3 }, NCmovg, K_NONE, 32, -1 },
        { "cmc", { 0xF5 }, NCmc, K_NONE, 32, -1 },
    };
    // Values around the sign and carry limits of 8, 16 and 32 bits, which uniformly random numbers
    // would seldom hit.
    const DWORD edges[]
        = { 0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFF80 };
    std::mt19937 rng(22);
    // One draw in three takes an edge value, the others are random over 32 bits.
    auto value = [&] { return rng() % 3 == 0 ? edges[rng() % std::size(edges)] : static_cast<DWORD>(rng()); };
    for (const NativeCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 300; ++i) {
            // The mask keeps control bits such as the trap and direction flags out of what the
            // native code loads into the real flags register.
            Regs in { value(), value(), value(), value(), static_cast<DWORD>(rng()) & ARITH };
            // Half the runs get a count from 0 to 39, which covers small shifts as well as counts
            // above 31 that have to be reduced.
            if (rng() % 2)
                in.c = rng() % 40;
            if (c.kind == K_DSHIFT && c.bits == 16)
                in.c = rng() % 17; // beyond 16 the result is undefined
            Regs want = in;
            c.native(want);
            Regs got = RunOne(c.op, in);
            // Uses the count from the input, as it was when the instruction ran.
            DWORD mask = DefinedFlags(c, in.c);
            // Comparing the full registers also catches a byte or word instruction that disturbs
            // the upper bits.
            ASSERT_EQ(got.a, want.a) << std::hex << in.a << " " << in.b << " " << in.c << " " << in.f;
            ASSERT_EQ(got.b, want.b);
            ASSERT_EQ(got.c, want.c);
            ASSERT_EQ(got.d, want.d);
            ASSERT_EQ(FlagText(got.f & mask), FlagText(want.f & mask))
                << std::hex << in.a << " " << in.b << " " << in.c << " " << in.f;
        }
    }
}
#endif

// ---- Stack, memory forms, entry ----

TEST(X86Filter, EntryStateIsTheClientsCall)
{
    // Eleven dwords, one for each value that the routine reports.
    Bytes data(44);
    int state = 0;
    ASSERT_EQ(RunOn(Code(k_x86_entry_state), data, state).fault, X86_OK);
    DWORD v[11];
    memcpy(v, data.data(), sizeof(v));
    // Four dwords lie below the top of the stack on entry: the return address and the three
    // arguments, which are the buffer's address, its length and the state's address.
    const DWORD esp = CX86Filter::STACK_BASE + CX86Filter::STACK_SIZE - 16;
    // The flags start as 0x202, the fixed bit 1 and the interrupt flag, with the status flags and
    // the direction flag clear.
    const DWORD want[11]
        = { 0, 0, 0, 0x202, 0, 0, esp, CX86Filter::RETURN_SENTINEL, 44, CX86Filter::STATE_ADDR, CX86Filter::DATA_BASE };
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(v[i], want[i]) << "word " << i;
}

TEST(X86Filter, StackAndMemoryForms)
{
    // Seventeen dwords of results; the index in a failure message says which one is wrong.
    Bytes data(68);
    int state = 0;
    X86Result r = RunOn(Code(k_x86_misc), data, state);
    ASSERT_EQ(r.fault, X86_OK) << CX86Filter::FaultName(r.fault) << " at " << std::hex << r.dwEip;
    DWORD v[17];
    memcpy(v, data.data(), sizeof(v));
    const DWORD want[17] = { 0, 8, 31, 0, 0x1234, 0, 0, 0xBBBB, 0, 8, 0x80000000, 0, 2, 0x400, 0x604, 9, 5 };
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(v[i], want[i]) << "word " << i;
}

TEST(X86Filter, WordAndDwordStringForms)
{
    Bytes data(32);
    for (int i = 0; i < 32; ++i)
        data[i] = static_cast<BYTE>(i);
    // The expected buffer starts as a copy, and just bytes 16 to 27 are changed. Comparing the
    // whole buffer also shows that the string instructions wrote nothing outside that range.
    Bytes want = data;
    for (int i = 0; i < 8; ++i)
        want[16 + i] = static_cast<BYTE>(i);
    want[24] = 0;
    want[25] = 1;
    want[26] = 1;
    want[27] = 1;
    int state = 0;
    ASSERT_EQ(RunOn(Code(k_x86_wide_strings), data, state).fault, X86_OK);
    EXPECT_EQ(data, want);
    EXPECT_EQ(state, 0x1C18);
}

TEST(X86Filter, EveryRepetitionCountsAsAnInstruction)
{
    Bytes data(10);
    int state = 0;
    // 8 steps outside the loop and 6 for each of the 10 bytes, 68 in total.
    EXPECT_EQ(RunOn(Code(k_x86_xor_key), data, state).nSteps, 8u + 6u * 10);
    EXPECT_EQ(RunOn(Code(k_x86_fill_byte), data, state).nSteps, 5u + 10);
    Bytes none;
    // A repeated instruction whose count is zero still costs one step, so an empty buffer gives 5
    // + 1.
    EXPECT_EQ(RunOn(Code(k_x86_fill_byte), none, state).nSteps, 5u + 1);
}

TEST(X86Filter, LargestRoutineRunsAndLargerOrEmptyIsRefused)
{
    // One-byte nops with a final ret, so the number of steps equals the number of bytes.
    Bytes code(CX86Filter::MAX_ROUTINE, 0x90);
    code.back() = 0xC3;
    Bytes data(4);
    int state = 7;
    X86Result r = RunOn(code, data, state);
    EXPECT_EQ(r.fault, X86_OK);
    EXPECT_EQ(r.nSteps, CX86Filter::MAX_ROUTINE);
    // One byte above the limit is refused before anything runs, as are an empty routine and a
    // negative length.
    code.push_back(0xC3);
    EXPECT_EQ(RunOn(code, data, state).fault, X86_BAD_CALL);
    Bytes empty;
    EXPECT_EQ(RunOn(empty, data, state).fault, X86_BAD_CALL);
    Bytes ret { 0xC3 };
    EXPECT_EQ(CX86Filter::Run(ret.data(), 1, data.data(), -1, &state).fault, X86_BAD_CALL);
    // The nops leave the state alone, and the refused calls must not write to it.
    EXPECT_EQ(state, 7);
}

// ---- Faults ----

struct AsmFault {
    const char* name;
    Bytes code;
    // The length of the data buffer for the run, which decides where an access goes out of bounds.
    size_t nLen;
    X86Fault fault;
    BYTE opcode; // the first byte of the faulting instruction
};

// Each routine has to stop with its own fault and with EIP on the instruction that caused it, not
// behind it. The data is filled with 0x5A, so the routines don't start from zeros.
TEST(X86Filter, AssembledFaultsStopAtTheFaultingInstruction)
{
    const AsmFault cases[] = {
        { "read past the buffer", Code(k_x86_fault_read_oob), 16, X86_MEMORY, 0x8A },
        { "write straddling the end", Code(k_x86_fault_write_oob), 16, X86_MEMORY, 0xC7 },
        { "int 0x80", Code(k_x86_fault_int80), 8, X86_SYSTEM, 0xCD },
        { "fs override", Code(k_x86_fault_fs), 8, X86_SEGMENT, 0x64 },
        { "divide by zero", Code(k_x86_fault_div0), 8, X86_DIVIDE, 0xF7 },
        { "call outside", Code(k_x86_fault_call_outside), 8, X86_TARGET, 0xFF },
        { "unknown opcode", Code(k_x86_fault_opcode), 8, X86_BAD_OPCODE, 0x0F },
        { "endless loop", Code(k_x86_fault_endless), 10, X86_BUDGET, 0x40 },
    };
    for (const AsmFault& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data(c.nLen, 0x5A);
        int state = 1234;
        X86Result r = RunOn(c.code, data, state);
        ASSERT_EQ(r.fault, c.fault) << CX86Filter::FaultName(r.fault);
        DWORD off = r.dwEip - CX86Filter::CODE_BASE;
        // Guards the index below. The subtraction is unsigned, so an EIP before the code wraps to
        // a large value and fails here too.
        ASSERT_LT(off, c.code.size());
        EXPECT_EQ(c.code[off], c.opcode);
        EXPECT_EQ(state, 1234); // not written back
        EXPECT_LE(r.nSteps, CX86Filter::Budget(static_cast<UINT>(c.nLen)));
    }
}

TEST(X86Filter, FaultDetails)
{
    Bytes data(16);
    int state = 0;
    X86Result r = RunOn(Code(k_x86_fault_read_oob), data, state);
    // The address of the first byte behind the 16-byte buffer.
    EXPECT_EQ(r.dwAddress, CX86Filter::DATA_BASE + 16);
    r = RunOn(Code(k_x86_fault_write_oob), data, state);
    // A dword written at offset 13 covers 13 to 16 and passes the end by one byte. The reported
    // address is the start of the access, not the first byte outside.
    EXPECT_EQ(r.dwAddress, CX86Filter::DATA_BASE + 13);
    EXPECT_EQ(data, Bytes(16)); // no byte of the refused write lands
    r = RunOn(Code(k_x86_fault_call_outside), data, state);
    // For a call, the address is the refused target.
    EXPECT_EQ(r.dwAddress, 0x77E10000u);

    r = RunOn(Code(k_x86_fault_stack), data, state);
    EXPECT_EQ(r.fault, X86_MEMORY);
    // The stack ran full, and the next dword would have gone just below its base.
    EXPECT_EQ(r.dwAddress, CX86Filter::STACK_BASE - 4);

    Bytes none;
    r = RunOn(Code(k_x86_fault_endless), none, state);
    EXPECT_EQ(r.fault, X86_BUDGET);
    // The budget for an empty buffer. Ten bytes raise it by 2560, which is 256 steps per byte, and
    // the endless loop uses it up exactly.
    EXPECT_EQ(r.nSteps, 1000000u);
    Bytes ten(10);
    r = RunOn(Code(k_x86_fault_endless), ten, state);
    EXPECT_EQ(r.nSteps, 1002560u);
}

// Like AsmFault, but with the routine spelled out as bytes and the expected position given as an
// offset.
struct ByteFault {
    const char* name;
    Bytes code;
    X86Fault fault;
    DWORD nOffset; // of the faulting instruction
};

// The offsets count the instructions before the faulting one. In "idiv overflow" a 5-byte mov, the
// 1-byte cdq and another 5-byte mov put idiv at 11; it fails because -2^31 / -1 doesn't fit into
// 32 bits. "Trap flag" pushes 0x100 in 5 bytes and fails in the popfd at 5. "Jump to the sentinel"
// is refused although a ret to that same address is how a routine ends.
TEST(X86Filter, EncodedFaults)
{
    const ByteFault cases[] = {
        { "lock", { 0x90, 0xF0, 0xFF, 0x00, 0xC3 }, X86_LOCK, 1 },
        { "far jump", { 0xEA, 0, 0, 0, 0, 0x08, 0x00 }, X86_FAR, 0 },
        { "far call", { 0x9A, 0, 0, 0, 0, 0x08, 0x00 }, X86_FAR, 0 },
        { "far return", { 0xCB }, X86_FAR, 0 },
        { "iret", { 0xCF }, X86_FAR, 0 },
        { "far indirect call", { 0xFF, 0x1C, 0x24 }, X86_FAR, 0 },
        { "mov from ds", { 0x8C, 0xD8, 0xC3 }, X86_SEGMENT, 0 },
        { "push cs", { 0x0E, 0xC3 }, X86_SEGMENT, 0 },
        { "push fs", { 0x0F, 0xA0, 0xC3 }, X86_SEGMENT, 0 },
        { "ss override", { 0x36, 0x8B, 0x04, 0x24, 0xC3 }, X86_SEGMENT, 0 },
        { "cs override on a nop", { 0x2E, 0x90, 0xC3 }, X86_SEGMENT, 0 },
        { "gs override after operand size", { 0x66, 0x65, 0x8B, 0x00 }, X86_SEGMENT, 0 },
        { "in", { 0xE4, 0x60 }, X86_SYSTEM, 0 },
        { "out", { 0xEE }, X86_SYSTEM, 0 },
        { "int3", { 0xCC }, X86_SYSTEM, 0 },
        { "syscall", { 0x0F, 0x05 }, X86_SYSTEM, 0 },
        { "sysenter", { 0x0F, 0x34 }, X86_SYSTEM, 0 },
        { "hlt", { 0xF4 }, X86_SYSTEM, 0 },
        { "cli", { 0xFA }, X86_SYSTEM, 0 },
        { "trap flag", { 0x68, 0x00, 0x01, 0x00, 0x00, 0x9D, 0xC3 }, X86_SYSTEM, 5 },
        { "address size", { 0x67, 0x8B, 0x00 }, X86_BAD_OPCODE, 0 },
        { "ud2", { 0x0F, 0x0B }, X86_BAD_OPCODE, 0 },
        { "x87", { 0xD9, 0xE8 }, X86_BAD_OPCODE, 0 },
        { "lea of a register", { 0x8D, 0xC0 }, X86_BAD_OPCODE, 0 },
        { "bswap of a word", { 0x66, 0x0F, 0xC8 }, X86_BAD_OPCODE, 0 },
        { "longer than 15 bytes",
            { 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x90, 0xC3 },
            X86_BAD_OPCODE, 0 },
        { "idiv overflow", { 0xB8, 0, 0, 0, 0x80, 0x99, 0xB9, 0xFF, 0xFF, 0xFF, 0xFF, 0xF7, 0xF9 }, X86_DIVIDE, 11 },
        { "idiv byte overflow", { 0x66, 0xB8, 0x80, 0xFF, 0xB3, 0xFF, 0xF6, 0xFB }, X86_DIVIDE, 6 },
        { "div quotient too big", { 0xBA, 1, 0, 0, 0, 0xB9, 1, 0, 0, 0, 0xF7, 0xF1 }, X86_DIVIDE, 10 },
        { "read wrapping the address space", { 0xA1, 0xFE, 0xFF, 0xFF, 0xFF }, X86_MEMORY, 0 },
        { "read straddling the stack top", { 0x8B, 0x05, 0xFE, 0xFF, 0x01, 0x00 }, X86_MEMORY, 0 },
        { "write to address zero", { 0xC6, 0x05, 0, 0, 0, 0, 1 }, X86_MEMORY, 0 },
        { "jump outside", { 0xE9, 0x00, 0x10, 0x00, 0x00 }, X86_TARGET, 0 },
        { "short jump before the start", { 0xEB, 0xF0 }, X86_TARGET, 0 },
        { "return to an outside address", { 0x68, 0, 0, 0, 0x10, 0xC3 }, X86_TARGET, 5 },
        { "jump to the sentinel", { 0xFF, 0x24, 0x24 }, X86_TARGET, 0 },
        { "16-bit jump", { 0x66, 0xE9, 0x00, 0x00 }, X86_TARGET, 0 },
        { "running off the end", { 0x90, 0x90 }, X86_TARGET, 2 },
        { "instruction cut by the end", { 0x90, 0xB8, 0x01 }, X86_TARGET, 1 },
    };
    for (const ByteFault& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data(8);
        int state = 0;
        X86Result r = RunOn(c.code, data, state);
        EXPECT_EQ(r.fault, c.fault) << CX86Filter::FaultName(r.fault);
        // A prefix belongs to its instruction, so EIP stands on the first prefix. After a bad jump
        // or return it stays on that instruction and not on the target.
        EXPECT_EQ(r.dwEip, CX86Filter::CODE_BASE + c.nOffset);
    }
}

TEST(X86Filter, FaultTextNamesLengthAndCrc)
{
    const char check[] = "123456789";
    // The published check value of CRC-32 for these nine digits; an empty input gives 0.
    EXPECT_EQ(CX86Filter::Crc32(check, 9), 0xCBF43926u);
    EXPECT_EQ(CX86Filter::Crc32(check, 0), 0u);

    Bytes code = Code(k_x86_fault_read_oob);
    Bytes data(16);
    int state = 0;
    X86Result r = RunOn(code, data, state);
    char sz[256];
    int n = CX86Filter::FormatFault(sz, sizeof(sz), code.data(), static_cast<UINT>(code.size()), r);
    std::string text(sz);
    // The return value is the length of the text without the terminating zero.
    EXPECT_EQ(n, static_cast<int>(text.size()));
    char want[64];
    snprintf(want, sizeof(want), "routine %u bytes, CRC-32 0x%08X", static_cast<unsigned>(code.size()),
        static_cast<unsigned>(CX86Filter::Crc32(code.data(), code.size())));
    // Searches for the parts and not for the whole sentence, so the wording around them can
    // change.
    EXPECT_NE(text.find(want), std::string::npos) << text;
    snprintf(want, sizeof(want), "EIP 0x%08X", static_cast<unsigned>(r.dwEip));
    EXPECT_NE(text.find(want), std::string::npos) << text;
    EXPECT_NE(text.find(CX86Filter::FaultName(X86_MEMORY)), std::string::npos) << text;

    char small[12];
    n = CX86Filter::FormatFault(small, sizeof(small), code.data(), static_cast<UINT>(code.size()), r);
    // Twelve bytes hold 11 characters and the zero. On truncation the return value is what was
    // written, unlike snprintf, which returns the full length.
    EXPECT_EQ(n, 11);
    EXPECT_EQ(strlen(small), 11u);
}

// ---- Fuzz safety ----

TEST(X86Filter, RandomCodeAlwaysEndsWithinBudget)
{
    // Half the blocks start by pointing the registers at the buffer and the state, so that random
    // memory forms reach mapped memory too.
    const Bytes prologue { 0x8B, 0x74, 0x24, 0x04, 0x8B, 0x4C, 0x24, 0x08, 0x8B, 0x7C, 0x24, 0x0C, 0x89, 0xF3, 0x89,
        0xFA };
    std::mt19937 rng(23);
    int nOk = 0;
    for (int i = 0; i < 3000; ++i) {
        // Odd rounds get the prologue and even rounds start directly with random bytes.
        Bytes code = i % 2 ? prologue : Bytes();
        Bytes tail = RandomBytes(rng, 1 + rng() % 64);
        code.insert(code.end(), tail.begin(), tail.end());
        // Lengths from 0 to 47, so empty buffers occur as well.
        Bytes data = RandomBytes(rng, rng() % 48);
        int state = static_cast<int>(rng());
        X86Result r = RunOn(code, data, state);
        // Whatever the bytes do, the result has to be a normal return or one of the run-time
        // faults. X86_BAD_CALL is excluded because these routines are neither empty nor too long.
        ASSERT_GE(r.fault, X86_OK);
        ASSERT_LE(r.fault, X86_BUDGET);
        ASSERT_NE(r.fault, X86_BAD_CALL);
        ASSERT_LE(r.nSteps, CX86Filter::Budget(static_cast<UINT>(data.size())));
        if (r.fault == X86_OK)
            ++nOk;
    }
    // The number of blocks that returned normally is not checked, since random code may well give
    // few.
    SUCCEED() << nOk << " blocks returned";
}

} // namespace

// Adds up the cost of many calls against the bytes they handled. Two calls of 4000000 steps on
// 1024 bytes average about 3906 steps a byte and pass; a third with 5000000 raises the average to
// about 4232 and is refused. The cipher case costs about 40 steps a byte and passes 30000 times.
TEST(X86Spending, ManyTinyCallsCannotSpendTheirWholeBudgetEachTime)
{
    struct Call {
        UINT bytes;
        ULONGLONG steps;
        int times;
        bool ok; // after the last of them
    };
    struct Case {
        const char* name;
        std::vector<Call> calls;
    };
    const Case cases[] = {
        { "a byte-wise cipher over three MiB", { { 100, 40 * 100 + 30, 30000, true } } },
        { "the whole budget on an 8-byte frame", { { 8, 600001, 1, false } } },
        { "heavy, but below the rate", { { 1024, 4000000, 2, true } } },
        { "heavy a third time", { { 1024, 4000000, 2, true }, { 1024, 5000000, 1, false } } },
        // A burst is forgotten once a MiB of light traffic follows it.
        { "a burst, then a MiB of light calls",
            { { 1024, 4000000, 2, true }, { 1024, 10 * 1024, 1024, true }, { 1024, 4000000, 1, true } } },
        { "empty calls are not free", { { 0, 5000, 1, false } } },
    };
    for (const Case& c : cases) {
        // A new object for each case, so that no spending carries over.
        CX86Spending spending;
        BOOL ok = TRUE;
        // Just the answer of the last Add is kept, so a refusal earlier in the sequence would not
        // be noticed here.
        for (const Call& call : c.calls)
            for (int i = 0; i < call.times; ++i)
                ok = spending.Add(call.bytes, call.steps);
        EXPECT_EQ(ok != FALSE, c.calls.back().ok) << c.name;
        // The byte total it remembers stays bounded however many calls are made: by the window
        // plus one call, the largest of which has 1024 bytes here.
        EXPECT_LE(spending.Bytes(), CX86Spending::WINDOW + 1024) << c.name;
    }
}
