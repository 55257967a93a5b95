// Seeds for the filter interpreter's fuzzer: byte-wise routines of 100 to 2,000 bytes as a
// compiler would make them (arguments from the stack, a loop over the data, the state word
// kept and written back), each with some data after it, in the fuzzer's input form: two bytes
// of routine length, the routine, the data.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace x86_fuzz {

using Bytes = std::vector<uint8_t>;

inline void Put(Bytes& b, std::initializer_list<uint8_t> v) { b.insert(b.end(), v); }
inline void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One routine whose loop body holds about bodyBytes of mixing steps.
inline Bytes Routine(size_t bodyBytes, std::mt19937& rng)
{
    Bytes body;
    while (body.size() < bodyBytes) {
        const uint8_t imm = static_cast<uint8_t>(rng());
        switch (rng() % 14) {
        case 0:
            Put(body, { 0x34, imm });
            break; // xor al, imm8
        case 1:
            Put(body, { 0x04, imm });
            break; // add al, imm8
        case 2:
            Put(body, { 0x2C, imm });
            break; // sub al, imm8
        case 3:
            Put(body, { 0xC0, 0xC0, static_cast<uint8_t>(imm & 7) });
            break; // rol al, n
        case 4:
            Put(body, { 0xC0, 0xC8, static_cast<uint8_t>(imm & 7) });
            break; // ror al, n
        case 5:
            Put(body, { 0xF6, 0xD0 });
            break; // not al
        case 6:
            Put(body, { 0xF6, 0xD8 });
            break; // neg al
        case 7:
            Put(body, { 0x01, 0xC6 });
            break; // add esi, eax
        case 8:
            Put(body, { 0x30, 0xF0 });
            break; // xor al, dh (a byte of the state's address)
        case 9:
            Put(body, { 0x69, 0xF6 }), Put32(body, rng() | 1);
            break; // imul esi, esi, imm32
        case 10:
            Put(body, { 0xC1, 0xEE, static_cast<uint8_t>(imm & 31) });
            break; // shr esi, n
        case 11:
            Put(body, { 0x0F, 0xCE });
            break; // bswap esi
        case 12:
            Put(body, { 0x8D, 0x74, 0x46, imm });
            break; // lea esi, [esi + eax*2 + imm8]
        default:
            Put(body, { 0x89, 0xF7, 0x31, 0xF8 });
            break; // mov edi, esi; xor eax, edi
        }
    }
    Bytes r;
    Put(r, { 0x8B, 0x54, 0x24, 0x04 }); // mov edx, [esp+4]: the data
    Put(r, { 0x8B, 0x4C, 0x24, 0x08 }); // mov ecx, [esp+8]: the length
    Put(r, { 0x8B, 0x5C, 0x24, 0x0C }); // mov ebx, [esp+12]: the state word
    Put(r, { 0x8B, 0x33 }); // mov esi, [ebx]
    Put(r, { 0x85, 0xC9 }); // test ecx, ecx
    const size_t loop = r.size() + 6;
    const size_t loopLen = 2 + body.size() + 2 + 1 + 1 + 6; // mov al; body; mov [edx]; inc; dec; jnz
    Put(r, { 0x0F, 0x84 }), Put32(r, static_cast<uint32_t>(loopLen)); // jz past the loop
    Put(r, { 0x8A, 0x02 }); // mov al, [edx]
    r.insert(r.end(), body.begin(), body.end());
    Put(r, { 0x88, 0x02 }); // mov [edx], al
    Put(r, { 0x42 }); // inc edx
    Put(r, { 0x49 }); // dec ecx
    Put(r, { 0x0F, 0x85 }), Put32(r, static_cast<uint32_t>(loop - (r.size() + 4))); // jnz the loop
    Put(r, { 0x89, 0x33 }); // mov [ebx], esi
    Put(r, { 0xC3 }); // ret
    return r;
}

inline std::vector<Bytes> Seeds()
{
    std::mt19937 rng(352);
    std::vector<Bytes> out;
    for (size_t size : { 100u, 150u, 220u, 300u, 450u, 640u, 900u, 1200u, 1600u, 2000u }) {
        const Bytes routine = Routine(size - 40, rng);
        Bytes seed { static_cast<uint8_t>(routine.size()), static_cast<uint8_t>(routine.size() >> 8) };
        seed.insert(seed.end(), routine.begin(), routine.end());
        for (size_t i = 0, n = 16 + rng() % 300; i < n; ++i)
            seed.push_back(static_cast<uint8_t>(rng()));
        out.push_back(seed);
    }
    return out;
}

} // namespace x86_fuzz
