/*
 * Copies rows of pixels with vector loops chosen at run time. CopyRow hands short rows and
 * backward-overlapping ones to memmove, and the rest to an AVX2 or SSE2 loop that runs forwards.
 * CopyRowKeyed16 lets an AVX2 loop take whole groups of sixteen pixels and finishes the remainder
 * one by one. The AVX2 functions are compiled for that instruction set alone, so they may be
 * entered only after HasAvx2 has said yes.
 */
#include "host/gdi/rowcopy.h"

#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace host {

namespace {

// Below this the library's own vector copy is used; it stays clear of `rep movsb` there.
constexpr size_t kLongRow = 512;

// Needs n of at least 32. For 600 bytes, four blocks of 128 reach 512, two steps of 32 reach 576,
// and the saved tail fills 568 to 600, rewriting eight bytes with the same values. Each block is
// loaded whole before it is stored, which an overlapping source relies on.
__attribute__((target("avx2"))) void CopyForwardAvx2(uint8_t* d, const uint8_t* s, size_t n)
{
    // The last 32 bytes are read before anything is written, so a destination below an
    // overlapping source is safe.
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + n - 32));
    size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
        __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 64));
        __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 96));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 32), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 64), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 96), e);
    }
    for (; i + 32 <= n; i += 32)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(d + i), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + n - 32), tail);
}

// The same scheme with 16-byte vectors, so n must be at least 16 and the tail has to be read first
// here too.
void CopyForwardSse2(uint8_t* d, const uint8_t* s, size_t n)
{
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
        __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 48), e);
    }
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), tail);
}

// Returns how many pixels it handled, a multiple of sixteen, and leaves the rest to the caller.
// Keyed pixels are written back with the destination's old value, so the whole group is stored.
__attribute__((target("avx2"))) size_t CopyKeyed16Avx2(uint16_t* d, const uint16_t* s, size_t n, uint16_t key)
{
    const __m256i vkey = _mm256_set1_epi16(static_cast<short>(key));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        __m256i keyed = _mm256_cmpeq_epi16(v, vkey);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_blendv_epi8(v, old, keyed));
    }
    return i;
}

} // namespace

bool HasAvx2()
{
    // The processor is asked once; later calls, one or more for each row, read the stored answer.
    static const bool s_bAvx2 = __builtin_cpu_supports("avx2");
    return s_bAvx2;
}

void CopyRowKeyed16(uint16_t* dst, const uint16_t* src, size_t count, uint16_t key)
{
    // For 37 pixels the vector loop does 32 and the scalar one the last 5. Without AVX2 the scalar
    // loop does them all.
    size_t i = HasAvx2() ? CopyKeyed16Avx2(dst, src, count, key) : 0;
    for (; i < count; ++i)
        if (src[i] != key)
            dst[i] = src[i];
}

// The unsigned difference tests the overlap in one comparison: a destination 8 bytes after the
// source gives 8 and goes to memmove, while one 8 bytes before wraps to a huge value and may be
// copied forwards.
void CopyRow(void* dst, const void* src, size_t bytes)
{
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    // Short rows, and a destination inside the source after its start (copied backwards).
    if (bytes < kLongRow || reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s) < bytes) {
        std::memmove(d, s, bytes);
        return;
    }
    // At least kLongRow bytes remain here, which meets the minimum length both loops need for
    // their tail.
    if (HasAvx2())
        CopyForwardAvx2(d, s, bytes);
    else
        CopyForwardSse2(d, s, bytes);
}

} // namespace host
