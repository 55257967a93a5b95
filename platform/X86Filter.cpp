/*
 * Interprets a 32-bit x86 routine over a data block without handing its bytes to the processor.
 * CX86Filter::Run checks the arguments and gives the machine a private copy of the code and a call
 * frame; Step then executes one instruction after another until the routine returns to the
 * sentinel or a fault is recorded. Guest addresses pass range checks, so the routine reaches its
 * copy, the stack, the data and four state bytes. Data is changed in place, even by a run that
 * later faults, while the state is handed back only without a fault. CX86Spending tracks the cost
 * of recent calls.
 */
#include "platform/X86Filter.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Bit positions are those of the real EFLAGS register, so pushf and popf can move the value
// without translation.
enum : DWORD {
    F_CF = 0x001,
    F_PF = 0x004,
    F_AF = 0x010,
    F_ZF = 0x040,
    F_SF = 0x080,
    F_TF = 0x100,
    F_IF = 0x200,
    F_DF = 0x400,
    F_OF = 0x800,
    // The six flags that Alu rewrites; the direction flag is left out because arithmetic must not
    // touch it.
    F_ARITH = F_CF | F_PF | F_AF | F_ZF | F_SF | F_OF,
};

// The order is the processor's register numbering, so a field from an opcode or ModRM byte indexes
// m_reg directly. For byte operands, 4 to 7 mean AH, CH, DH and BH instead.
enum { EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI };

// The order matches bits 3 to 5 of the one-byte ALU opcodes and the ModRM field of opcodes 0x80 to
// 0x83, so both serve as the operation without a table.
enum { ALU_ADD, ALU_OR, ALU_ADC, ALU_SBB, ALU_AND, ALU_SUB, ALU_XOR, ALU_CMP };

// Size 4 is treated apart because shifting a 32-bit value by 32 is undefined; size 2 gives 0xFFFF.
constexpr DWORD Mask(unsigned sz) { return sz == 4 ? 0xFFFFFFFFu : (1u << (sz * 8)) - 1; }
constexpr DWORD SignBit(unsigned sz) { return 1u << (sz * 8 - 1); }

int32_t SignExtend(DWORD v, unsigned sz)
{
    // 0x80 with size 1 becomes -128, that is 0xFFFFFF80 as a DWORD.
    if (sz == 1)
        return static_cast<int8_t>(v);
    if (sz == 2)
        return static_cast<int16_t>(v);
    return static_cast<int32_t>(v);
}

bool Within(DWORD addr, unsigned n, DWORD base, DWORD size)
{
    // An address below the base wraps to a huge offset and fails the first test. Comparing size -
    // off with n avoids a sum that could overflow: with size 16, offset 14 takes 2 bytes but not
    // 4.
    DWORD off = addr - base;
    return off < size && size - off >= n;
}

// A register or memory operand decoded from a ModRM byte.
struct Operand {
    bool bReg;
    unsigned nReg;
    DWORD dwAddr;
};

// One call's machine: registers, the private regions and the decoder's cursor.
class CX86Machine {
public:
    X86Result Run(
        BYTE* pCopy, const BYTE* pCode, UINT nCodeLen, BYTE* pData, DWORD nLen, DWORD& dwState, ULONGLONG budget);

private:
    // Faults are sticky: the first one wins, later memory writes are dropped and the run stops
    // after the current instruction.
    void Fault(X86Fault fault, DWORD dwAddress = 0)
    {
        // Keeping the first fault matters because decoding may go on with zeros after it and raise
        // others.
        if (m_result.fault != X86_OK)
            return;
        m_result.fault = fault;
        // The start of the instruction is reported, not the byte where decoding stopped.
        m_result.dwEip = m_dwInsn;
        m_result.dwAddress = dwAddress;
    }
    bool Faulted() const { return m_result.fault != X86_OK; }

    BYTE* Map(DWORD addr, unsigned n);
    DWORD ReadMem(DWORD addr, unsigned sz);
    void WriteMem(DWORD addr, unsigned sz, DWORD v);

    BYTE Fetch();
    DWORD FetchImm(unsigned sz);
    // The byte is sign-extended, so 0xFE becomes 0xFFFFFFFE and adding it moves back by 2.
    DWORD FetchSImm8() { return static_cast<DWORD>(static_cast<int8_t>(Fetch())); }
    Operand DecodeModRM(unsigned& nRegField);

    DWORD GetReg(unsigned r, unsigned sz) const;
    void SetReg(unsigned r, unsigned sz, DWORD v);
    DWORD Read(const Operand& op, unsigned sz) { return op.bReg ? GetReg(op.nReg, sz) : ReadMem(op.dwAddr, sz); }
    void Write(const Operand& op, unsigned sz, DWORD v)
    {
        if (op.bReg)
            SetReg(op.nReg, sz, v);
        else
            WriteMem(op.dwAddr, sz, v);
    }

    void Push(DWORD v, unsigned sz);
    DWORD Pop(unsigned sz);

    bool Flag(DWORD f) const { return (m_dwFlags & f) != 0; }
    void SetFlag(DWORD f, bool b) { m_dwFlags = b ? (m_dwFlags | f) : (m_dwFlags & ~f); }
    void SetSZP(DWORD res, unsigned sz);
    bool Cond(unsigned cc) const;

    DWORD Alu(unsigned op, DWORD a, DWORD b, unsigned sz);
    DWORD IncDec(DWORD a, bool bDec, unsigned sz);
    DWORD Shift(unsigned op, DWORD a, unsigned cnt, unsigned sz);
    DWORD DoubleShift(bool bLeft, DWORD dst, DWORD src, unsigned cnt, unsigned sz);
    void MulDiv(unsigned op, DWORD src, unsigned sz);
    DWORD Imul(DWORD a, DWORD b, unsigned sz);
    void BitTest(unsigned op, const Operand& dst, DWORD bit, bool bRegOffset, unsigned sz);

    void Jump(DWORD target);
    void Call(DWORD target, unsigned sz);
    void Return(unsigned sz, DWORD nRelease);
    void StringOp(BYTE op, unsigned sz);

    void Step();
    void StepTwoByte();

    DWORD m_reg[8] = {};
    DWORD m_dwEip = 0;
    DWORD m_dwFlags = 0;

    BYTE* m_code = nullptr; // the routine's private copy
    DWORD m_nCode = 0;
    // The guest stack lies inside the object, so a machine is at least that large; CX86Filter::Run
    // creates it on the heap.
    BYTE m_stack[CX86Filter::STACK_SIZE];
    // Little-endian bytes of the caller's state value, which the guest sees at STATE_ADDR.
    BYTE m_state[4] = {};
    BYTE* m_pData = nullptr;
    DWORD m_nData = 0;

    // The instruction being decoded: its start, the fetch cursor and its prefixes.
    DWORD m_dwInsn = 0;
    DWORD m_dwPos = 0;
    // Set by prefix 0x66: full-size operands are 2 bytes instead of 4 and branch targets are cut
    // to 16 bits.
    bool m_bOp16 = false;
    BYTE m_nRep = 0;
    // Tells Step that m_dwEip already holds the next address and must not move on to m_dwPos.
    bool m_bBranched = false;
    bool m_bDone = false;

    X86Result m_result;
};

// Turns a guest address into a host pointer, or records a memory fault and returns null. An access
// has to lie completely in one region; the pointer is good for n bytes from there.
BYTE* CX86Machine::Map(DWORD addr, unsigned n)
{
    if (Within(addr, n, CX86Filter::CODE_BASE, m_nCode))
        return m_code + (addr - CX86Filter::CODE_BASE);
    if (Within(addr, n, CX86Filter::STACK_BASE, CX86Filter::STACK_SIZE))
        return m_stack + (addr - CX86Filter::STACK_BASE);
    if (Within(addr, n, CX86Filter::DATA_BASE, m_nData))
        return m_pData + (addr - CX86Filter::DATA_BASE);
    if (Within(addr, n, CX86Filter::STATE_ADDR, 4))
        return m_state + (addr - CX86Filter::STATE_ADDR);
    Fault(X86_MEMORY, addr);
    return nullptr;
}

DWORD CX86Machine::ReadMem(DWORD addr, unsigned sz)
{
    const BYTE* p = Map(addr, sz);
    if (!p)
        return 0;
    DWORD v = 0;
    // Assembled byte by byte, so neither alignment nor the host's byte order matters: 78 56 34 12
    // reads as 0x12345678.
    for (unsigned i = 0; i < sz; ++i)
        v |= static_cast<DWORD>(p[i]) << (8 * i);
    return v;
}

void CX86Machine::WriteMem(DWORD addr, unsigned sz, DWORD v)
{
    // After a fault the value may come from a failed read, so it must not reach the data.
    if (Faulted())
        return;
    BYTE* p = Map(addr, sz);
    if (!p)
        return;
    for (unsigned i = 0; i < sz; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

BYTE CX86Machine::Fetch()
{
    // Instructions are read from the routine only, at most 15 bytes each, as the processor allows.
    if (Faulted())
        return 0;
    // The prefixes count too, since m_dwInsn is where the first of them stands; this also bounds a
    // run of prefixes.
    if (m_dwPos - m_dwInsn >= 15) {
        Fault(X86_BAD_OPCODE);
        return 0;
    }
    DWORD off = m_dwPos - CX86Filter::CODE_BASE;
    // Running off the end of the routine is reported as a bad target, with the address of the byte
    // asked for.
    if (off >= m_nCode) {
        Fault(X86_TARGET, m_dwPos);
        return 0;
    }
    ++m_dwPos;
    return m_code[off];
}

DWORD CX86Machine::FetchImm(unsigned sz)
{
    DWORD v = 0;
    for (unsigned i = 0; i < sz; ++i)
        v |= static_cast<DWORD>(Fetch()) << (8 * i);
    return v;
}

// Reads the ModRM byte and what follows it in encoding order: SIB byte, then displacement. An
// immediate stands behind these bytes, so it has to be fetched after this call. The middle field
// goes to nRegField and is a register or an opcode extension. The address is computed but not
// accessed, so lea and the long nop can use it without a memory fault.
Operand CX86Machine::DecodeModRM(unsigned& nRegField)
{
    BYTE modrm = Fetch();
    unsigned mod = modrm >> 6, rm = modrm & 7;
    nRegField = (modrm >> 3) & 7;
    if (mod == 3)
        return Operand { true, rm, 0 };
    DWORD addr = 0;
    // rm 4 means that a SIB byte follows; index 4 in it means no index. For [EBX + ECX*4 + 8] the
    // scale field is 2, so ECX is shifted left by 2.
    if (rm == 4) {
        BYTE sib = Fetch();
        unsigned scale = sib >> 6, index = (sib >> 3) & 7, base = sib & 7;
        if (index != ESP)
            addr = m_reg[index] << scale;
        // With mod 0 a base of EBP stands for a plain 32-bit displacement; the same holds for rm 5
        // without a SIB byte below.
        if (base == EBP && mod == 0)
            addr += FetchImm(4);
        else
            addr += m_reg[base];
    } else if (rm == EBP && mod == 0) {
        addr = FetchImm(4);
    } else {
        addr = m_reg[rm];
    }
    if (mod == 1)
        addr += FetchSImm8();
    else if (mod == 2)
        addr += FetchImm(4);
    return Operand { false, 0, addr };
}

DWORD CX86Machine::GetReg(unsigned r, unsigned sz) const
{
    // Byte numbers 4 to 7 are the high bytes of registers 0 to 3: number 5 is CH, bits 8 to 15 of
    // ECX.
    if (sz == 1)
        return r < 4 ? (m_reg[r] & 0xFF) : ((m_reg[r - 4] >> 8) & 0xFF);
    return m_reg[r] & Mask(sz);
}

void CX86Machine::SetReg(unsigned r, unsigned sz, DWORD v)
{
    if (sz == 4)
        m_reg[r] = v;
    else if (sz == 2)
        m_reg[r] = (m_reg[r] & 0xFFFF0000u) | (v & 0xFFFF);
    else if (r < 4)
        m_reg[r] = (m_reg[r] & 0xFFFFFF00u) | (v & 0xFF);
    else
        m_reg[r - 4] = (m_reg[r - 4] & 0xFFFF00FFu) | ((v & 0xFF) << 8);
}

void CX86Machine::Push(DWORD v, unsigned sz)
{
    // ESP moves after the write went through, so a faulting push leaves it as it was.
    DWORD addr = m_reg[ESP] - sz;
    WriteMem(addr, sz, v);
    if (!Faulted())
        m_reg[ESP] = addr;
}

DWORD CX86Machine::Pop(unsigned sz)
{
    DWORD v = ReadMem(m_reg[ESP], sz);
    if (!Faulted())
        m_reg[ESP] += sz;
    return v;
}

void CX86Machine::SetSZP(DWORD res, unsigned sz)
{
    res &= Mask(sz);
    SetFlag(F_ZF, res == 0);
    SetFlag(F_SF, (res & SignBit(sz)) != 0);
    // Parity covers the low byte alone, whatever the operand size: 3 has two bits set, so the flag
    // is on.
    SetFlag(F_PF, (__builtin_popcount(res & 0xFF) & 1) == 0);
}

// Bits 1 to 3 of the condition code choose the test and bit 0 inverts it: 4 is equal, 5 is not
// equal. Signed less means that SF differs from OF.
bool CX86Machine::Cond(unsigned cc) const
{
    bool b = false;
    switch (cc >> 1) {
    case 0:
        b = Flag(F_OF);
        break;
    case 1:
        b = Flag(F_CF);
        break;
    case 2:
        b = Flag(F_ZF);
        break;
    case 3:
        b = Flag(F_CF) || Flag(F_ZF);
        break;
    case 4:
        b = Flag(F_SF);
        break;
    case 5:
        b = Flag(F_PF);
        break;
    case 6:
        b = Flag(F_SF) != Flag(F_OF);
        break;
    default:
        b = Flag(F_ZF) || Flag(F_SF) != Flag(F_OF);
        break;
    }
    return (cc & 1) ? !b : b;
}

DWORD CX86Machine::Alu(unsigned op, DWORD a, DWORD b, unsigned sz)
{
    const DWORD m = Mask(sz), s = SignBit(sz);
    a &= m;
    b &= m;
    // The carry is taken before the flags are cleared, because adc and sbb need it.
    const DWORD c = Flag(F_CF) ? 1 : 0;
    DWORD res = 0;
    m_dwFlags &= ~F_ARITH;
    switch (op) {
    case ALU_ADD:
    case ALU_ADC: {
        // Summed in 64 bits so the carry out shows: for bytes 0xFF + 1 is 0x100, above the mask,
        // giving result 0 with CF set.
        ULONGLONG wide = static_cast<ULONGLONG>(a) + b + (op == ALU_ADC ? c : 0);
        res = static_cast<DWORD>(wide) & m;
        SetFlag(F_CF, wide > m);
        // Signed overflow: both inputs have the same sign and the result has the other, as 0x7F +
        // 1 = 0x80 in bytes.
        SetFlag(F_OF, ((a ^ res) & (b ^ res) & s) != 0);
        SetFlag(F_AF, ((a ^ b ^ res) & 0x10) != 0);
        break;
    }
    case ALU_SUB:
    case ALU_SBB:
    case ALU_CMP: {
        DWORD borrow = op == ALU_SBB ? c : 0;
        res = (a - b - borrow) & m;
        // Widened so that b plus the borrow cannot wrap: with b = 0xFFFFFFFF and a borrow the sum
        // is 0x100000000, and CF is set for every a.
        SetFlag(F_CF, static_cast<ULONGLONG>(a) < static_cast<ULONGLONG>(b) + borrow);
        SetFlag(F_OF, ((a ^ b) & (a ^ res) & s) != 0);
        SetFlag(F_AF, ((a ^ b ^ res) & 0x10) != 0);
        break;
    }
    case ALU_OR:
        res = a | b;
        break;
    case ALU_AND:
        res = a & b;
        break;
    default:
        res = a ^ b;
        break;
    }
    SetSZP(res, sz);
    return res;
}

DWORD CX86Machine::IncDec(DWORD a, bool bDec, unsigned sz)
{
    // inc and dec leave the carry alone, which multi-word adc loops depend on; Alu overwrites it,
    // so it is put back.
    bool cf = Flag(F_CF);
    DWORD res = Alu(bDec ? ALU_SUB : ALU_ADD, a, 1, sz);
    SetFlag(F_CF, cf);
    return res;
}

// Shift group: 0 rol, 1 ror, 2 rcl, 3 rcr, 4 shl, 5 shr, 6 shl (alias), 7 sar.
DWORD CX86Machine::Shift(unsigned op, DWORD a, unsigned cnt, unsigned sz)
{
    const unsigned bits = sz * 8;
    const DWORD m = Mask(sz), s = SignBit(sz);
    a &= m;
    // The count is taken modulo 32 for the narrower sizes too, and a zero count changes no flag.
    cnt &= 0x1F;
    if (cnt == 0)
        return a;
    DWORD res = a;
    bool cf = Flag(F_CF);
    bool bLeft = false;
    switch (op) {
    case 0: {
        // A full turn leaves the value alone but still sets CF: a byte rotated by 8 gives c = 0.
        unsigned c = cnt % bits;
        if (c)
            res = ((a << c) | (a >> (bits - c))) & m;
        cf = (res & 1) != 0;
        bLeft = true;
        break;
    }
    case 1: {
        unsigned c = cnt % bits;
        if (c)
            res = ((a >> c) | (a << (bits - c))) & m;
        cf = (res & s) != 0;
        break;
    }
    case 2:
    case 3: {
        // Through the carry: a rotation of bits + 1 bits.
        unsigned c = sz == 4 ? cnt : cnt % (bits + 1);
        if (c) {
            // The carry sits above the top bit: for a byte, a is bits 0 to 7 and CF is bit 8, a
            // ring of 9 bits. A byte count of 9 is a whole turn and changes neither value nor
            // carry.
            const ULONGLONG wm = (1ull << (bits + 1)) - 1;
            ULONGLONG v = (static_cast<ULONGLONG>(cf ? 1 : 0) << bits) | a;
            if (op == 2)
                v = ((v << c) | (v >> (bits + 1 - c))) & wm;
            else
                v = ((v >> c) | (v << (bits + 1 - c))) & wm;
            res = static_cast<DWORD>(v) & m;
            cf = ((v >> bits) & 1) != 0;
        }
        bLeft = op == 2;
        break;
    }
    case 4:
    case 6: {
        // The 64-bit value keeps the last bit shifted out at position bits: 0x81 << 1 is 0x102, so
        // the byte result is 0x02 and CF is 1.
        ULONGLONG wide = static_cast<ULONGLONG>(a) << cnt;
        res = static_cast<DWORD>(wide) & m;
        cf = ((wide >> bits) & 1) != 0;
        bLeft = true;
        break;
    }
    case 5:
        res = cnt < 32 ? a >> cnt : 0;
        cf = ((a >> (cnt - 1)) & 1) != 0;
        break;
    default: {
        // Shifting the sign-extended value fills with the sign even when a byte is shifted by more
        // than 7.
        int32_t sa = SignExtend(a, sz);
        res = static_cast<DWORD>(sa >> cnt) & m;
        cf = ((sa >> (cnt - 1)) & 1) != 0;
        break;
    }
    }
    SetFlag(F_CF, cf);
    // Computed from the result for counts above 1 too, where the processor leaves OF undefined.
    if (bLeft)
        SetFlag(F_OF, ((res & s) != 0) != cf);
    else
        SetFlag(F_OF, ((res & s) != 0) != ((res & (s >> 1)) != 0));
    if (op >= 4) {
        SetSZP(res, sz);
        SetFlag(F_AF, false);
    }
    return res;
}

DWORD CX86Machine::DoubleShift(bool bLeft, DWORD dst, DWORD src, unsigned cnt, unsigned sz)
{
    const DWORD m = Mask(sz), s = SignBit(sz);
    dst &= m;
    src &= m;
    cnt &= 0x1F;
    if (cnt == 0)
        return dst;
    ULONGLONG v;
    DWORD res;
    bool cf;
    if (sz == 4) {
        if (bLeft) {
            // The two operands form one 64-bit value that slides past the result window: with cnt
            // = 4 the top 4 bits of src enter at the bottom of dst.
            v = (static_cast<ULONGLONG>(dst) << 32) | src;
            res = static_cast<DWORD>(v >> (32 - cnt));
            cf = ((v >> (64 - cnt)) & 1) != 0;
        } else {
            v = (static_cast<ULONGLONG>(src) << 32) | dst;
            res = static_cast<DWORD>(v >> cnt);
            cf = ((v >> (cnt - 1)) & 1) != 0;
        }
    } else {
        // 48 bits dest:src:dest; counts above 16 are undefined and shift on through it.
        if (bLeft) {
            v = (static_cast<ULONGLONG>(dst) << 32) | (static_cast<ULONGLONG>(src) << 16) | dst;
            res = static_cast<DWORD>(v >> (32 - cnt)) & m;
            cf = ((v >> (48 - cnt)) & 1) != 0;
        } else {
            v = (static_cast<ULONGLONG>(dst) << 32) | (static_cast<ULONGLONG>(src) << 16) | dst;
            res = static_cast<DWORD>(v >> cnt) & m;
            cf = ((v >> (cnt - 1)) & 1) != 0;
        }
    }
    SetFlag(F_CF, cf);
    SetFlag(F_OF, ((res ^ dst) & s) != 0);
    SetSZP(res, sz);
    SetFlag(F_AF, false);
    return res;
}

// Group 3 multiplies and divides: 4 mul, 5 imul, 6 div, 7 idiv, with the accumulator pair.
void CX86Machine::MulDiv(unsigned op, DWORD src, unsigned sz)
{
    const unsigned bits = sz * 8;
    const DWORD m = Mask(sz);
    src &= m;
    DWORD lo = GetReg(EAX, sz);
    // The high half: AH for bytes, else DX or EDX.
    DWORD hi = sz == 1 ? GetReg(4, 1) : GetReg(EDX, sz);
    // Stores a result pair: AH:AL for bytes, else DX:AX or EDX:EAX. Product and quotient go to the
    // low part, the product's high half or the remainder to the high part.
    auto store = [&](DWORD low, DWORD high) {
        if (sz == 1) {
            SetReg(EAX, 2, (low & 0xFF) | ((high & 0xFF) << 8));
        } else {
            SetReg(EAX, sz, low);
            SetReg(EDX, sz, high);
        }
    };
    if (op == 4 || op == 5) {
        ULONGLONG prod;
        bool bOverflow;
        if (op == 4) {
            prod = static_cast<ULONGLONG>(lo) * src;
            // For mul a nonzero high half counts as overflow, for imul a product that its low half
            // cannot hold signed: bytes -1 * 1 give 0xFFFF without overflow.
            bOverflow = (prod >> bits) != 0;
        } else {
            LONGLONG sp = static_cast<LONGLONG>(SignExtend(lo, sz)) * SignExtend(src, sz);
            prod = static_cast<ULONGLONG>(sp);
            bOverflow = sp != SignExtend(static_cast<DWORD>(prod) & m, sz);
        }
        DWORD low = static_cast<DWORD>(prod) & m;
        store(low, static_cast<DWORD>(prod >> bits) & m);
        SetFlag(F_CF, bOverflow);
        SetFlag(F_OF, bOverflow);
        SetSZP(low, sz);
        SetFlag(F_AF, false);
        return;
    }
    if (src == 0) {
        Fault(X86_DIVIDE);
        return;
    }
    if (op == 6) {
        ULONGLONG dividend = sz == 1 ? GetReg(EAX, 2) : ((static_cast<ULONGLONG>(hi) << bits) | lo);
        ULONGLONG q = dividend / src;
        // A quotient wider than the operand is a divide error: AX = 0x0200 divided by 1 in byte
        // form gives 512, above 255.
        if (q > m) {
            Fault(X86_DIVIDE);
            return;
        }
        store(static_cast<DWORD>(q), static_cast<DWORD>(dividend % src));
        return;
    }
    LONGLONG dividend;
    if (sz == 1)
        dividend = static_cast<int16_t>(GetReg(EAX, 2));
    else if (sz == 2)
        dividend = static_cast<int32_t>((hi << 16) | lo);
    else
        dividend = static_cast<LONGLONG>((static_cast<ULONGLONG>(hi) << 32) | lo);
    LONGLONG divisor = SignExtend(src, sz);
    // This quotient would overflow the host's own 64-bit division, so it is caught before it is
    // computed.
    if (divisor == -1 && dividend == INT64_MIN) {
        Fault(X86_DIVIDE);
        return;
    }
    LONGLONG q = dividend / divisor, r = dividend % divisor;
    LONGLONG qmax = (1ll << (bits - 1)) - 1;
    // Bytes allow -128 to 127. C++ truncates towards zero and gives the remainder the dividend's
    // sign, just as idiv does.
    if (q > qmax || q < -qmax - 1) {
        Fault(X86_DIVIDE);
        return;
    }
    store(static_cast<DWORD>(q) & m, static_cast<DWORD>(r) & m);
}

DWORD CX86Machine::Imul(DWORD a, DWORD b, unsigned sz)
{
    const DWORD m = Mask(sz);
    LONGLONG sp = static_cast<LONGLONG>(SignExtend(a & m, sz)) * SignExtend(b & m, sz);
    DWORD res = static_cast<DWORD>(sp) & m;
    bool bOverflow = sp != SignExtend(res, sz);
    SetFlag(F_CF, bOverflow);
    SetFlag(F_OF, bOverflow);
    SetSZP(res, sz);
    SetFlag(F_AF, false);
    return res;
}

// 0 bt, 1 bts, 2 btr, 3 btc. A register bit offset reaches beyond a memory operand, signed.
void CX86Machine::BitTest(unsigned op, const Operand& dst, DWORD bit, bool bRegOffset, unsigned sz)
{
    const unsigned bits = sz * 8;
    Operand target = dst;
    if (!dst.bReg && bRegOffset) {
        // Bit 35 of a dword operand moves on by 4 bytes and becomes bit 3. The arithmetic shift
        // rounds down, so bit -1 moves back 4 bytes and becomes bit 31.
        int32_t off = SignExtend(bit, sz);
        target.dwAddr += static_cast<DWORD>((off >> (sz == 4 ? 5 : 4)) * static_cast<int32_t>(sz));
    }
    bit &= bits - 1;
    DWORD v = Read(target, sz);
    SetFlag(F_CF, ((v >> bit) & 1) != 0);
    if (op == 0)
        return;
    if (op == 1)
        v |= 1u << bit;
    else if (op == 2)
        v &= ~(1u << bit);
    else
        v ^= 1u << bit;
    Write(target, sz, v);
}

void CX86Machine::Jump(DWORD target)
{
    if (m_bOp16)
        target &= 0xFFFF;
    // Unsigned subtraction catches addresses below the base as well. A refused jump leaves m_dwEip
    // as it was.
    if (target - CX86Filter::CODE_BASE >= m_nCode) {
        Fault(X86_TARGET, target);
        return;
    }
    m_dwEip = target;
    m_bBranched = true;
}

void CX86Machine::Call(DWORD target, unsigned sz)
{
    // The target is tested before the push, so a call that faults on it leaves the stack alone.
    DWORD t = m_bOp16 ? (target & 0xFFFF) : target;
    if (t - CX86Filter::CODE_BASE >= m_nCode) {
        Fault(X86_TARGET, t);
        return;
    }
    Push(m_dwPos, sz);
    if (!Faulted())
        Jump(t);
}

void CX86Machine::Return(unsigned sz, DWORD nRelease)
{
    DWORD target = Pop(sz);
    if (Faulted())
        return;
    // The arguments are released after the return address is off the stack. The sentinel is tested
    // ahead of Jump, which accepts nothing outside the routine.
    m_reg[ESP] += nRelease;
    if (sz == 4 && target == CX86Filter::RETURN_SENTINEL) {
        m_bDone = true;
        m_bBranched = true;
        return;
    }
    Jump(target);
}

// movs, cmps, stos, lods, scas; one repetition per step, the instruction restarting until done.
void CX86Machine::StringOp(BYTE op, unsigned sz)
{
    if (m_nRep && m_reg[ECX] == 0)
        return;
    // The negative step is kept as an unsigned value and the addition wraps: -4 is 0xFFFFFFFC.
    const DWORD delta = Flag(F_DF) ? static_cast<DWORD>(-static_cast<int32_t>(sz)) : sz;
    bool bCompare = false;
    switch (op & 0xFE) {
    case 0xA4:
        WriteMem(m_reg[EDI], sz, ReadMem(m_reg[ESI], sz));
        m_reg[ESI] += delta;
        m_reg[EDI] += delta;
        break;
    case 0xA6: {
        DWORD a = ReadMem(m_reg[ESI], sz);
        DWORD b = ReadMem(m_reg[EDI], sz);
        Alu(ALU_CMP, a, b, sz);
        m_reg[ESI] += delta;
        m_reg[EDI] += delta;
        bCompare = true;
        break;
    }
    case 0xAA:
        WriteMem(m_reg[EDI], sz, GetReg(EAX, sz));
        m_reg[EDI] += delta;
        break;
    case 0xAC: {
        DWORD v = ReadMem(m_reg[ESI], sz);
        if (!Faulted())
            SetReg(EAX, sz, v);
        m_reg[ESI] += delta;
        break;
    }
    default: {
        DWORD b = ReadMem(m_reg[EDI], sz);
        Alu(ALU_CMP, GetReg(EAX, sz), b, sz);
        m_reg[EDI] += delta;
        bCompare = true;
        break;
    }
    }
    if (!m_nRep || Faulted())
        return;
    --m_reg[ECX];
    if (m_reg[ECX] == 0)
        return;
    // 0xF3 goes on while the elements are equal, 0xF2 while they differ; for movs, stos and lods
    // both simply repeat.
    if (bCompare && (m_nRep == 0xF3 ? !Flag(F_ZF) : Flag(F_ZF)))
        return;
    // Returning to the instruction's start makes each repetition count as a step against the
    // budget, so a long repeat cannot escape it.
    m_dwEip = m_dwInsn;
    m_bBranched = true;
}

// Executes one instruction, or one repetition of a string instruction. Register writes that depend
// on a memory read or an immediate sit behind a Faulted check, because a failed read yields 0 and
// must not be used; a new handler has to keep to this.
void CX86Machine::Step()
{
    m_dwInsn = m_dwEip;
    m_dwPos = m_dwEip;
    m_bOp16 = false;
    m_nRep = 0;
    m_bBranched = false;

    BYTE b;
    for (;;) {
        b = Fetch();
        if (Faulted())
            return;
        // Prefixes may come in any order; of several repeat prefixes the last one stands.
        if (b == 0x66) {
            m_bOp16 = true;
        } else if (b == 0xF2 || b == 0xF3) {
            m_nRep = b;
        } else if (b == 0xF0) {
            Fault(X86_LOCK);
            return;
        } else if (b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65) {
            Fault(X86_SEGMENT);
            return;
        } else {
            break;
        }
    }
    const unsigned osz = m_bOp16 ? 2 : 4;
    unsigned reg = 0;

    if (b < 0x40 && (b & 7) < 6) {
        // The ALU group: op Eb,Gb / Ev,Gv / Gb,Eb / Gv,Ev / AL,Ib / eAX,Iz.
        unsigned op = b >> 3, form = b & 7;
        unsigned sz = (form & 1) ? osz : 1;
        if (form < 4) {
            Operand ea = DecodeModRM(reg);
            if (Faulted())
                return;
            DWORD a, c;
            // Operand order matters for subtraction and compare: forms 0 and 1 have the ModRM
            // operand as destination, 2 and 3 the register.
            if (form < 2) {
                a = Read(ea, sz);
                c = GetReg(reg, sz);
            } else {
                a = GetReg(reg, sz);
                c = Read(ea, sz);
            }
            if (Faulted())
                return;
            DWORD res = Alu(op, a, c, sz);
            if (op != ALU_CMP) {
                if (form < 2)
                    Write(ea, sz, res);
                else
                    SetReg(reg, sz, res);
            }
        } else {
            DWORD imm = FetchImm(sz);
            if (Faulted())
                return;
            DWORD res = Alu(op, GetReg(EAX, sz), imm, sz);
            if (op != ALU_CMP)
                SetReg(EAX, sz, res);
        }
    } else {
        switch (b) {
        case 0x06:
        case 0x07:
        case 0x0E:
        case 0x16:
        case 0x17:
        case 0x1E:
        case 0x1F:
        case 0x8C:
        case 0x8E:
            Fault(X86_SEGMENT);
            return;
        case 0x0F:
            StepTwoByte();
            break;
        case 0x40 ... 0x4F:
            SetReg(b & 7, osz, IncDec(GetReg(b & 7, osz), b >= 0x48, osz));
            break;
        case 0x50 ... 0x57:
            Push(GetReg(b & 7, osz), osz);
            break;
        case 0x58 ... 0x5F: {
            DWORD v = Pop(osz);
            if (!Faulted())
                SetReg(b & 7, osz, v);
            break;
        }
        case 0x60: {
            // The pushed ESP is its value before the first push.
            DWORD sp = m_reg[ESP];
            for (unsigned r = EAX; r <= EDI; ++r)
                Push(r == ESP ? (sp & Mask(osz)) : GetReg(r, osz), osz);
            break;
        }
        case 0x61: {
            DWORD v[8];
            for (int r = EDI; r >= EAX; --r)
                v[r] = Pop(osz);
            if (Faulted())
                return;
            // The popped ESP slot is thrown away; ESP already stands past the eight values.
            for (unsigned r = EAX; r <= EDI; ++r)
                if (r != ESP)
                    SetReg(r, osz, v[r]);
            break;
        }
        case 0x68:
            Push(FetchImm(osz), osz);
            break;
        case 0x6A:
            Push(FetchSImm8(), osz);
            break;
        case 0x69:
        case 0x6B: {
            Operand ea = DecodeModRM(reg);
            DWORD src = Read(ea, osz);
            DWORD imm = b == 0x69 ? FetchImm(osz) : FetchSImm8();
            if (Faulted())
                return;
            SetReg(reg, osz, Imul(src, imm, osz));
            break;
        }
        case 0x70 ... 0x7F: {
            DWORD rel = FetchSImm8();
            if (!Faulted() && Cond(b & 0xF))
                Jump(m_dwPos + rel);
            break;
        }
        case 0x80 ... 0x83: {
            unsigned sz = b == 0x81 || b == 0x83 ? osz : 1;
            Operand ea = DecodeModRM(reg);
            // 0x81 has a full-size immediate, 0x83 a sign-extended byte, 0x80 and 0x82 a plain
            // byte; 0xFF after 0x83 thus means -1.
            DWORD imm = b == 0x81 ? FetchImm(osz) : (b == 0x83 ? FetchSImm8() : Fetch());
            DWORD a = Read(ea, sz);
            if (Faulted())
                return;
            DWORD res = Alu(reg, a, imm, sz);
            if (reg != ALU_CMP)
                Write(ea, sz, res);
            break;
        }
        case 0x84:
        case 0x85: {
            unsigned sz = b == 0x85 ? osz : 1;
            Operand ea = DecodeModRM(reg);
            DWORD a = Read(ea, sz);
            if (!Faulted())
                Alu(ALU_AND, a, GetReg(reg, sz), sz);
            break;
        }
        case 0x86:
        case 0x87: {
            unsigned sz = b == 0x87 ? osz : 1;
            Operand ea = DecodeModRM(reg);
            DWORD a = Read(ea, sz);
            if (Faulted())
                return;
            DWORD r = GetReg(reg, sz);
            Write(ea, sz, r);
            if (!Faulted())
                SetReg(reg, sz, a);
            break;
        }
        case 0x88:
        case 0x89: {
            unsigned sz = b == 0x89 ? osz : 1;
            Operand ea = DecodeModRM(reg);
            if (!Faulted())
                Write(ea, sz, GetReg(reg, sz));
            break;
        }
        case 0x8A:
        case 0x8B: {
            unsigned sz = b == 0x8B ? osz : 1;
            Operand ea = DecodeModRM(reg);
            DWORD v = Read(ea, sz);
            if (!Faulted())
                SetReg(reg, sz, v);
            break;
        }
        case 0x8D: {
            Operand ea = DecodeModRM(reg);
            if (Faulted())
                return;
            if (ea.bReg) {
                Fault(X86_BAD_OPCODE);
                return;
            }
            SetReg(reg, osz, ea.dwAddr);
            break;
        }
        case 0x8F: {
            // The destination's address is taken after ESP has moved past the popped value.
            DWORD v = Pop(osz);
            Operand ea = DecodeModRM(reg);
            if (Faulted())
                return;
            if (reg != 0) {
                Fault(X86_BAD_OPCODE);
                return;
            }
            Write(ea, osz, v);
            break;
        }
        case 0x90:
            break;
        case 0x91 ... 0x97: {
            DWORD a = GetReg(EAX, osz);
            SetReg(EAX, osz, GetReg(b & 7, osz));
            SetReg(b & 7, osz, a);
            break;
        }
        case 0x98:
            if (m_bOp16)
                SetReg(EAX, 2, static_cast<DWORD>(SignExtend(GetReg(EAX, 1), 1)));
            else
                m_reg[EAX] = static_cast<DWORD>(SignExtend(m_reg[EAX], 2));
            break;
        case 0x99:
            // Fills EDX or DX with copies of the accumulator's sign bit, ready for idiv.
            SetReg(EDX, osz, (GetReg(EAX, osz) & SignBit(osz)) ? 0xFFFFFFFFu : 0);
            break;
        case 0x9A:
        case 0xCA:
        case 0xCB:
        case 0xCF:
        case 0xEA:
            Fault(X86_FAR);
            return;
        case 0x9C:
            // Bit 1 and the interrupt flag read as set, as a program normally sees them; neither
            // is stored in m_dwFlags.
            Push((m_dwFlags & (F_ARITH | F_DF)) | 0x2 | F_IF, osz);
            break;
        case 0x9D: {
            DWORD v = Pop(osz);
            if (Faulted())
                return;
            // Single stepping is not emulated, so a request for it faults instead of being
            // ignored.
            if (v & F_TF) {
                Fault(X86_SYSTEM);
                return;
            }
            m_dwFlags = v & (F_ARITH | F_DF);
            break;
        }
        case 0xA0 ... 0xA3: {
            unsigned sz = (b & 1) ? osz : 1;
            DWORD addr = FetchImm(4);
            if (Faulted())
                return;
            if (b < 0xA2) {
                DWORD v = ReadMem(addr, sz);
                if (!Faulted())
                    SetReg(EAX, sz, v);
            } else {
                WriteMem(addr, sz, GetReg(EAX, sz));
            }
            break;
        }
        case 0xA4 ... 0xA7:
        case 0xAA ... 0xAF:
            StringOp(b, (b & 1) ? osz : 1);
            break;
        case 0xA8:
        case 0xA9: {
            unsigned sz = b == 0xA9 ? osz : 1;
            DWORD imm = FetchImm(sz);
            if (!Faulted())
                Alu(ALU_AND, GetReg(EAX, sz), imm, sz);
            break;
        }
        case 0xB0 ... 0xB7: {
            DWORD imm = Fetch();
            if (!Faulted())
                SetReg(b & 7, 1, imm);
            break;
        }
        case 0xB8 ... 0xBF: {
            DWORD imm = FetchImm(osz);
            if (!Faulted())
                SetReg(b & 7, osz, imm);
            break;
        }
        case 0xC0:
        case 0xC1:
        case 0xD0 ... 0xD3: {
            unsigned sz = (b & 1) ? osz : 1;
            Operand ea = DecodeModRM(reg);
            // 0xC0 and 0xC1 carry the count as a byte, 0xD0 and 0xD1 shift by one, 0xD2 and 0xD3
            // take CL.
            unsigned cnt = b <= 0xC1 ? Fetch() : (b <= 0xD1 ? 1 : GetReg(ECX, 1));
            DWORD a = Read(ea, sz);
            if (Faulted())
                return;
            Write(ea, sz, Shift(reg, a, cnt, sz));
            break;
        }
        case 0xC2: {
            DWORD n = FetchImm(2);
            if (!Faulted())
                Return(osz, n);
            break;
        }
        case 0xC3:
            Return(osz, 0);
            break;
        case 0xC6:
        case 0xC7: {
            unsigned sz = b == 0xC7 ? osz : 1;
            Operand ea = DecodeModRM(reg);
            DWORD imm = FetchImm(sz);
            if (Faulted())
                return;
            if (reg != 0) {
                Fault(X86_BAD_OPCODE);
                return;
            }
            Write(ea, sz, imm);
            break;
        }
        case 0xC8: {
            DWORD nAlloc = FetchImm(2);
            unsigned level = Fetch() & 31;
            if (Faulted())
                return;
            Push(GetReg(EBP, osz), osz);
            // The new frame pointer is the ESP just after the old EBP was pushed. For nesting
            // levels above 1 the outer frame pointers are copied from the old frame before the new
            // one is pushed.
            DWORD frame = m_reg[ESP];
            if (level > 0) {
                for (unsigned i = 1; i < level && !Faulted(); ++i) {
                    m_reg[EBP] -= osz;
                    Push(ReadMem(m_reg[EBP], osz), osz);
                }
                Push(frame, osz);
            }
            if (Faulted())
                return;
            SetReg(EBP, osz, frame);
            m_reg[ESP] -= nAlloc;
            break;
        }
        case 0xC9: {
            m_reg[ESP] = m_reg[EBP];
            DWORD v = Pop(osz);
            if (!Faulted())
                SetReg(EBP, osz, v);
            break;
        }
        case 0xCC ... 0xCE:
        case 0xE4 ... 0xE7:
        case 0xEC ... 0xEF:
        case 0xF1:
        case 0xF4:
        case 0xFA:
        case 0xFB:
        case 0x6C ... 0x6F:
            Fault(X86_SYSTEM);
            return;
        case 0xE0:
        case 0xE1:
        case 0xE2: {
            DWORD rel = FetchSImm8();
            if (Faulted())
                return;
            // The count drops without touching the flags, and 0 wraps to 0xFFFFFFFF, so entering
            // with ECX 0 takes the branch instead of ending the loop.
            --m_reg[ECX];
            bool bTake = m_reg[ECX] != 0;
            if (b == 0xE1)
                bTake = bTake && Flag(F_ZF);
            else if (b == 0xE0)
                bTake = bTake && !Flag(F_ZF);
            if (bTake)
                Jump(m_dwPos + rel);
            break;
        }
        case 0xE3: {
            DWORD rel = FetchSImm8();
            if (!Faulted() && m_reg[ECX] == 0)
                Jump(m_dwPos + rel);
            break;
        }
        case 0xE8: {
            // The distance is signed and counts from the end of the instruction, where m_dwPos
            // stands after the fetch; -5 on a 5-byte call leads back to the call itself.
            DWORD rel = m_bOp16 ? static_cast<DWORD>(SignExtend(FetchImm(2), 2)) : FetchImm(4);
            if (!Faulted())
                Call(m_dwPos + rel, osz);
            break;
        }
        case 0xE9: {
            DWORD rel = m_bOp16 ? static_cast<DWORD>(SignExtend(FetchImm(2), 2)) : FetchImm(4);
            if (!Faulted())
                Jump(m_dwPos + rel);
            break;
        }
        case 0xEB: {
            DWORD rel = FetchSImm8();
            if (!Faulted())
                Jump(m_dwPos + rel);
            break;
        }
        case 0xF5:
            SetFlag(F_CF, !Flag(F_CF));
            break;
        case 0xF6:
        case 0xF7: {
            unsigned sz = b == 0xF7 ? osz : 1;
            Operand ea = DecodeModRM(reg);
            if (Faulted())
                return;
            if (reg < 2) {
                DWORD imm = FetchImm(sz);
                DWORD a = Read(ea, sz);
                if (!Faulted())
                    Alu(ALU_AND, a, imm, sz);
                break;
            }
            DWORD a = Read(ea, sz);
            if (Faulted())
                return;
            if (reg == 2)
                Write(ea, sz, ~a);
            else if (reg == 3)
                Write(ea, sz, Alu(ALU_SUB, 0, a, sz));
            else
                MulDiv(reg, a, sz);
            break;
        }
        case 0xF8:
            SetFlag(F_CF, false);
            break;
        case 0xF9:
            SetFlag(F_CF, true);
            break;
        case 0xFC:
            SetFlag(F_DF, false);
            break;
        case 0xFD:
            SetFlag(F_DF, true);
            break;
        case 0xFE: {
            Operand ea = DecodeModRM(reg);
            if (Faulted())
                return;
            if (reg > 1) {
                Fault(X86_BAD_OPCODE);
                return;
            }
            DWORD a = Read(ea, 1);
            if (!Faulted())
                Write(ea, 1, IncDec(a, reg == 1, 1));
            break;
        }
        case 0xFF: {
            Operand ea = DecodeModRM(reg);
            if (Faulted())
                return;
            if (reg == 3 || reg == 5) {
                Fault(X86_FAR);
                return;
            }
            if (reg == 7) {
                Fault(X86_BAD_OPCODE);
                return;
            }
            // For call, jump and push the value is read before the stack moves, so an operand
            // addressed through ESP uses the old ESP.
            DWORD a = Read(ea, osz);
            if (Faulted())
                return;
            if (reg < 2)
                Write(ea, osz, IncDec(a, reg == 1, osz));
            else if (reg == 2)
                Call(a, osz);
            else if (reg == 4)
                Jump(a);
            else
                Push(a, osz);
            break;
        }
        default:
            // What is not decoded stops the run, floating-point opcodes and the address-size
            // prefix 0x67 among it.
            Fault(X86_BAD_OPCODE);
            return;
        }
    }
    // Falls through to the next instruction unless a branch, return or repetition set m_dwEip
    // itself.
    if (!m_bBranched && !Faulted())
        m_dwEip = m_dwPos;
}

// Handles the opcodes after 0x0F. A return here ends this handler alone; Step then advances
// m_dwEip, unless a jump was taken or a fault recorded.
void CX86Machine::StepTwoByte()
{
    BYTE b = Fetch();
    if (Faulted())
        return;
    const unsigned osz = m_bOp16 ? 2 : 4;
    unsigned reg = 0;
    if (b >= 0x40 && b <= 0x4F) {
        // The source is read whether or not the move happens, as the processor does.
        Operand ea = DecodeModRM(reg);
        DWORD v = Read(ea, osz);
        if (!Faulted() && Cond(b & 0xF))
            SetReg(reg, osz, v);
        return;
    }
    if (b >= 0x80 && b <= 0x8F) {
        DWORD rel = m_bOp16 ? static_cast<DWORD>(SignExtend(FetchImm(2), 2)) : FetchImm(4);
        if (!Faulted() && Cond(b & 0xF))
            Jump(m_dwPos + rel);
        return;
    }
    if (b >= 0x90 && b <= 0x9F) {
        Operand ea = DecodeModRM(reg);
        if (!Faulted())
            Write(ea, 1, Cond(b & 0xF) ? 1 : 0);
        return;
    }
    if (b >= 0xC8 && b <= 0xCF) {
        if (m_bOp16) {
            // Undefined for 16-bit registers.
            Fault(X86_BAD_OPCODE);
            return;
        }
        m_reg[b & 7] = __builtin_bswap32(m_reg[b & 7]);
        return;
    }
    switch (b) {
    case 0x05:
    case 0x34:
    case 0x35:
        Fault(X86_SYSTEM);
        return;
    case 0xA0:
    case 0xA1:
    case 0xA8:
    case 0xA9:
        Fault(X86_SEGMENT);
        return;
    case 0x1F: {
        // The long nop; its operand is decoded, never accessed.
        DecodeModRM(reg);
        return;
    }
    case 0xA3:
    case 0xAB:
    case 0xB3:
    case 0xBB: {
        Operand ea = DecodeModRM(reg);
        // Bits 3 and 4 of the opcode number the operation: 0xA3 gives 0 for bt, 0xBB gives 3 for
        // btc.
        if (!Faulted())
            BitTest((b >> 3) & 3, ea, GetReg(reg, osz), true, osz);
        return;
    }
    case 0xBA: {
        Operand ea = DecodeModRM(reg);
        DWORD imm = Fetch();
        if (Faulted())
            return;
        if (reg < 4) {
            Fault(X86_BAD_OPCODE);
            return;
        }
        BitTest(reg - 4, ea, imm, false, osz);
        return;
    }
    case 0xA4:
    case 0xA5:
    case 0xAC:
    case 0xAD: {
        Operand ea = DecodeModRM(reg);
        unsigned cnt = (b & 1) ? GetReg(ECX, 1) : Fetch();
        DWORD a = Read(ea, osz);
        if (Faulted())
            return;
        Write(ea, osz, DoubleShift(b < 0xA8, a, GetReg(reg, osz), cnt, osz));
        return;
    }
    case 0xAF: {
        Operand ea = DecodeModRM(reg);
        DWORD v = Read(ea, osz);
        if (!Faulted())
            SetReg(reg, osz, Imul(GetReg(reg, osz), v, osz));
        return;
    }
    case 0xB6:
    case 0xB7:
    case 0xBE:
    case 0xBF: {
        // The source size; the 0x66 prefix narrows the destination. A source byte 0x80 becomes
        // 0x00000080 with movzx and 0xFFFFFF80 with movsx.
        unsigned sz = (b & 1) ? 2 : 1;
        Operand ea = DecodeModRM(reg);
        DWORD v = Read(ea, sz);
        if (Faulted())
            return;
        SetReg(reg, osz, b >= 0xBE ? static_cast<DWORD>(SignExtend(v, sz)) : v);
        return;
    }
    default:
        Fault(X86_BAD_OPCODE);
        return;
    }
}

// Sets up the machine and steps it to its end. It expects a fresh object, since the other
// registers, m_bDone and m_result are not reset here.
X86Result CX86Machine::Run(
    BYTE* pCopy, const BYTE* pCode, UINT nCodeLen, BYTE* pData, DWORD nLen, DWORD& dwState, ULONGLONG budget)
{
    m_code = pCopy;
    // Guest writes to the code region change this copy, so the caller's routine stays as it was.
    memcpy(m_code, pCode, nCodeLen);
    m_nCode = nCodeLen;
    memset(m_stack, 0, sizeof(m_stack));
    m_pData = pData;
    m_nData = nLen;
    for (int i = 0; i < 4; ++i)
        m_state[i] = static_cast<BYTE>(dwState >> (8 * i));

    // Room for exactly four DWORDs: the return address and the three arguments. The routine finds
    // its first argument at ESP + 4, as after a cdecl call.
    m_reg[ESP] = CX86Filter::STACK_BASE + CX86Filter::STACK_SIZE - 16;
    WriteMem(m_reg[ESP], 4, CX86Filter::RETURN_SENTINEL);
    WriteMem(m_reg[ESP] + 4, 4, CX86Filter::DATA_BASE);
    WriteMem(m_reg[ESP] + 8, 4, nLen);
    WriteMem(m_reg[ESP] + 12, 4, CX86Filter::STATE_ADDR);
    m_dwEip = CX86Filter::CODE_BASE;
    m_dwFlags = 0;

    while (!m_bDone) {
        // Tested before the step, so at most budget instructions or repetitions run; the fault
        // names the one that was due.
        if (m_result.nSteps >= budget) {
            m_dwInsn = m_dwEip;
            Fault(X86_BUDGET);
            break;
        }
        ++m_result.nSteps;
        Step();
        if (Faulted())
            break;
    }
    if (!Faulted())
        dwState = ReadMem(CX86Filter::STATE_ADDR, 4);
    return m_result;
}

} // namespace

X86Result CX86Filter::Run(const BYTE* pCode, UINT nCodeLen, BYTE* pData, int nLen, int* pState, ULONGLONG nBudget)
{
    X86Result result;
    // An empty data block is accepted, and pData may then be null; the code and the state pointer
    // are required.
    if (!pCode || nCodeLen == 0 || nCodeLen > MAX_ROUTINE || nLen < 0 || (nLen > 0 && !pData) || !pState) {
        result.fault = X86_BAD_CALL;
        return result;
    }
    CX86Machine* pMachine = new (std::nothrow) CX86Machine;
    BYTE* pCopy = new (std::nothrow) BYTE[nCodeLen];
    if (!pMachine || !pCopy) {
        delete pMachine;
        delete[] pCopy;
        result.fault = X86_NO_MEMORY;
        return result;
    }
    DWORD dwState = static_cast<DWORD>(*pState);
    // A caller's budget can lower the limit but not raise it, and 0 asks for the limit derived
    // from the length.
    const ULONGLONG budget = Budget(static_cast<UINT>(nLen));
    result = pMachine->Run(pCopy, pCode, nCodeLen, pData, static_cast<DWORD>(nLen), dwState,
        nBudget && nBudget < budget ? nBudget : budget);
    delete pMachine;
    delete[] pCopy;
    if (result.fault == X86_OK)
        *pState = static_cast<int>(dwState);
    return result;
}

DWORD CX86Filter::Crc32(const void* p, size_t n)
{
    // Built on the first call; the language runs this initialiser once even when several threads
    // arrive together.
    static const auto s_table = [] {
        struct Table {
            DWORD a[256];
        } t {};
        for (DWORD i = 0; i < 256; ++i) {
            DWORD c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.a[i] = c;
        }
        return t;
    }();
    const BYTE* pb = static_cast<const BYTE*>(p);
    // Starting value and final inversion are those of the common CRC-32; an empty input gives 0.
    DWORD crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        crc = s_table.a[(crc ^ pb[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

const char* CX86Filter::FaultName(X86Fault fault)
{
    switch (fault) {
    case X86_OK:
        return "no fault";
    case X86_BAD_CALL:
        return "bad routine or length";
    case X86_NO_MEMORY:
        return "out of memory";
    case X86_BAD_OPCODE:
        return "unsupported instruction";
    case X86_SYSTEM:
        return "system instruction";
    case X86_SEGMENT:
        return "segment override";
    case X86_LOCK:
        return "lock prefix";
    case X86_FAR:
        return "far transfer";
    case X86_TARGET:
        return "control transfer outside the routine";
    case X86_MEMORY:
        return "memory access outside the address space";
    case X86_DIVIDE:
        return "divide error";
    case X86_BUDGET:
        return "instruction budget exhausted";
    }
    return "unknown fault";
}

int CX86Filter::FormatFault(char* pszBuf, size_t nSize, const BYTE* pCode, UINT nCodeLen, const X86Result& result)
{
    if (!pszBuf || nSize == 0)
        return 0;
    char szWhere[64] = "";
    // These two are the faults raised with an address of their own.
    if (result.fault == X86_MEMORY || result.fault == X86_TARGET)
        snprintf(szWhere, sizeof(szWhere), ", address 0x%08X", static_cast<unsigned>(result.dwAddress));
    DWORD crc = pCode ? Crc32(pCode, nCodeLen) : 0;
    int n = snprintf(pszBuf, nSize, "filter fault: %s at EIP 0x%08X%s; routine %u bytes, CRC-32 0x%08X",
        FaultName(result.fault), static_cast<unsigned>(result.dwEip), szWhere, static_cast<unsigned>(nCodeLen),
        static_cast<unsigned>(crc));
    if (n < 0) {
        pszBuf[0] = 0;
        return 0;
    }
    // snprintf returns the length it wanted; after a cut the text holds nSize - 1 characters, so
    // 80 wanted in a 64-byte buffer returns 63.
    return static_cast<size_t>(n) < nSize ? n : static_cast<int>(nSize - 1);
}

// Adds one call to a sliding window of recent calls and tells whether their average cost is within
// PER_BYTE steps per byte. It records and judges; acting on FALSE is up to the caller.
BOOL CX86Spending::Add(UINT nBytes, ULONGLONG nSteps)
{
    // A call over nothing still counts as a byte: it cannot be free.
    const ULONGLONG bytes = nBytes ? nBytes : 1;
    m_calls.push_back({ bytes, nSteps });
    m_nBytes += bytes;
    m_nSteps += nSteps;
    // The oldest calls go while the rest still cover the window.
    while (m_calls.size() > 1 && m_nBytes - m_calls.front().nBytes >= WINDOW) {
        // m_nBytes and m_nSteps are the sums over m_calls, so what leaves the queue leaves them
        // too. The size test above keeps the newest call, however large.
        m_nBytes -= m_calls.front().nBytes;
        m_nSteps -= m_calls.front().nSteps;
        m_calls.pop_front();
    }
    return m_nSteps <= PER_BYTE * m_nBytes;
}

void CX86Spending::Reset()
{
    m_calls.clear();
    m_nBytes = 0;
    m_nSteps = 0;
}
