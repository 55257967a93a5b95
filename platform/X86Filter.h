// The stream filters that the server installs arrive as 32-bit x86 machine code. They are never run
// natively: CX86Filter interprets the integer subset that compiled byte-stream routines use, in an
// address space of the call's own, and fails closed on anything else.
//
// Address space of one call (fixed addresses, nothing else is mapped):
//   stack       0x00010000 - 0x0001FFFF (64 KiB); on entry ESP = 0x0001FFF0
//   state word  0x00030000 (4 bytes)
//   routine     0x00400000, a private copy, readable and writable; decoding follows writes
//   data        0x01000000, the caller's buffer, changed in place
// On entry [ESP] = the return sentinel 0xFFFF0000 (outside every region), [ESP+4] = the data address,
// [ESP+8] = the length, [ESP+12] = the state word's address; the other registers are 0, DF clear.
// A `ret` that pops the sentinel ends the call; EAX is ignored.
//
// Flags that the architecture leaves undefined get fixed values (the routines we expect never read
// them): AF is cleared by the logic operations, shifts, double shifts and multiplies; multiplies set
// SF, ZF and PF from the low half of the product; a rotate or shift by more than one sets OF by the
// one-bit rule (left: top bit of the result XOR CF; right: the two top bits of the result XORed);
// divides and the bit tests leave the undefined flags as they were; a 16-bit double shift by more
// than 16 shifts through dest:src:dest.
//
// Other choices: pushfd shows IF and bit 1 set; popfd takes the arithmetic flags and DF and ignores
// the rest, except that a set trap flag faults. A rep prefix on an instruction that is not a string
// instruction is ignored (`rep ret`), as the processor does; so are the aliases 0x82, F6/F7 /1 (test)
// and the shift group's /6 (shl). Every segment override faults, the harmless ones too (a padding
// `cs nop` included), and so does 0x67: nothing here needs 16-bit addressing. A string instruction
// with rep counts one instruction per repetition against the budget.
#pragma once

#include "host/base/types.h"

#include <deque>

enum X86Fault {
    X86_OK = 0,
    X86_BAD_CALL, // empty routine, one above 64 KiB, or a negative length
    X86_NO_MEMORY, // the call's address space could not be made
    X86_BAD_OPCODE, // an instruction outside the interpreted set (also the 0x67 prefix, ud2, x87, SSE)
    X86_SYSTEM, // int, int3, into, syscall, sysenter, in, out, hlt, cli, sti, a trap flag set by popfd
    X86_SEGMENT, // a segment override prefix or a segment register operand
    X86_LOCK, // the lock prefix
    X86_FAR, // far call, far jump, far return, iret
    X86_TARGET, // a call, jump or return whose target is outside the routine, or running off its end
    X86_MEMORY, // a read or write that is not wholly inside one mapped region (stack exhaustion too)
    X86_DIVIDE, // division by zero or a quotient that does not fit
    X86_BUDGET, // more than 1,000,000 + 256 per data byte instructions
};

struct X86Result {
    X86Fault fault = X86_OK;
    DWORD dwEip = 0; // the faulting instruction's address (the routine starts at CX86Filter::CODE_BASE)
    DWORD dwAddress = 0; // memory faults: the access's first address; target faults: the target
    ULONGLONG nSteps = 0; // instructions run, every repetition of a string instruction counted
};

class CX86Filter {
public:
    static constexpr DWORD STACK_BASE = 0x00010000;
    static constexpr DWORD STACK_SIZE = 0x10000;
    static constexpr DWORD STATE_ADDR = 0x00030000;
    static constexpr DWORD CODE_BASE = 0x00400000;
    static constexpr DWORD DATA_BASE = 0x01000000;
    static constexpr DWORD RETURN_SENTINEL = 0xFFFF0000;
    static constexpr UINT MAX_ROUTINE = 0x10000;

    // Runs the routine over nLen bytes at pData in place, with *pState as its state word, as the
    // client calls a filter (data, length, &state; the caller cleans the arguments). The state word
    // is written back only when the call succeeds. Safe on any thread; nothing is kept between calls.
    // A budget (0: the call's own) can only lower the call's own; the fuzzer uses it to stay fast.
    static X86Result Run(const BYTE* pCode, UINT nCodeLen, BYTE* pData, int nLen, int* pState, ULONGLONG nBudget = 0);

    // The most instructions one call over nLen bytes may run.
    static ULONGLONG Budget(UINT nLen) { return 1000000ull + 256ull * nLen; }

    // CRC-32 as zip and PNG compute it (reflected 0xEDB88320, initial and final complement).
    static DWORD Crc32(const void* p, size_t n);

    static const char* FaultName(X86Fault fault);

    // The fault log text, with the routine's length and CRC-32, e.g.
    // "filter fault: memory access outside the address space at EIP 0x0040001A, address 0x01000010;
    // routine 96 bytes, CRC-32 0x1C291CA3". The caller puts its own 【Class::Method】 in front.
    // Returns the length written (the text is always terminated and cut to fit).
    static int FormatFault(char* pszBuf, size_t nSize, const BYTE* pCode, UINT nCodeLen, const X86Result& result);
};

// What one direction's filter spent on the last MiB it filtered: beyond each call's budget, at
// most PER_BYTE instructions a byte over that window (about a hundred times what a byte-wise
// cipher needs), so that a routine spending its whole budget on each of many tiny calls cannot
// keep the client busy for minutes.
class CX86Spending {
public:
    static constexpr ULONGLONG WINDOW = 1ull << 20;
    static constexpr ULONGLONG PER_BYTE = 4096;

    // Adds one call; FALSE when the window's instructions pass PER_BYTE a byte.
    BOOL Add(UINT nBytes, ULONGLONG nSteps);
    void Reset();
    ULONGLONG Bytes() const { return m_nBytes; }
    ULONGLONG Steps() const { return m_nSteps; }

private:
    struct Call {
        ULONGLONG nBytes;
        ULONGLONG nSteps;
    };
    std::deque<Call> m_calls;
    ULONGLONG m_nBytes = 0;
    ULONGLONG m_nSteps = 0;
};
