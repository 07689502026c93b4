#include "readers/ogg/PageCRC.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define TAGSCOPE_OGG_CLMUL 1
#endif

namespace tagscope {

namespace {

constexpr std::uint32_t Polynomial = 0x04C11DB7;

// Tables[k][b]: the CRC of the byte b followed by k zero bytes.
using CRCTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CRCTables MakeTables() {
    CRCTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k) c = c & 0x80000000u ? c << 1 ^ Polynomial : c << 1;
        t[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i) t[k][i] = t[k - 1][i] << 8 ^ t[0][t[k - 1][i] >> 24];
    return t;
}

constexpr CRCTables Tables = MakeTables();

std::uint32_t BE32At(const std::uint8_t* P) {
    return std::uint32_t(P[0]) << 24 | std::uint32_t(P[1]) << 16 | std::uint32_t(P[2]) << 8 | P[3];
}

std::uint32_t Bytewise(std::uint32_t C, const std::uint8_t* P, std::size_t N) {
    for (std::size_t i = 0; i < N; ++i) C = C << 8 ^ Tables[0][(C >> 24) ^ P[i]];
    return C;
}

std::uint32_t Sliced(std::uint32_t C, const std::uint8_t* P, std::size_t N) {
    for (; N >= 8; P += 8, N -= 8) {
        const std::uint32_t a = C ^ BE32At(P), b = BE32At(P + 4);
        C = Tables[7][a >> 24] ^ Tables[6][a >> 16 & 255] ^ Tables[5][a >> 8 & 255] ^
            Tables[4][a & 255] ^ Tables[3][b >> 24] ^ Tables[2][b >> 16 & 255] ^
            Tables[1][b >> 8 & 255] ^ Tables[0][b & 255];
    }
    return Bytewise(C, P, N);
}

#ifdef TAGSCOPE_OGG_CLMUL

// x^N mod the polynomial: what a bit N places before the end adds to the CRC.
constexpr std::uint64_t XPowerMod(int N) {
    std::uint32_t r = Polynomial;  // x^32
    for (int i = 32; i < N; ++i) r = r & 0x80000000u ? r << 1 ^ Polynomial : r << 1;
    return r;
}

// 0: no carry-less multiplication; 1: of 128 bits (PCLMULQDQ); 2: also of 256 (VPCLMULQDQ with
// AVX2, the operating system saving the registers).
int CarrylessMultiply() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_PCLMUL) == 0 || (c & bit_SSSE3) == 0)
        return 0;
    const bool avx = (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0;
    unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
    if (!avx || __get_cpuid_count(7, 0, &a7, &b7, &c7, &d7) == 0) return 1;
    if ((b7 & bit_AVX2) == 0 || (c7 & bit_VPCLMULQDQ) == 0) return 1;
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 6) == 6 ? 2 : 1;
}

// The bytes in the opposite order.
__attribute__((target("ssse3"))) inline __m128i Reversed(__m128i X) {
    return _mm_shuffle_epi8(X, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// The bytes as one polynomial of 128 bits, the first byte's top bit the highest term.
__attribute__((target("ssse3"))) inline __m128i Load(const std::uint8_t* P) {
    return Reversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P)));
}

// X moved forward by the distance whose constants K holds (high: x^(D+64), low: x^D mod the
// polynomial): a value of at most 96 bits with the same remainder.
__attribute__((target("pclmul"))) inline __m128i Fold(__m128i X, __m128i K) {
    return _mm_xor_si128(_mm_clmulepi64_si128(X, K, 0x11), _mm_clmulepi64_si128(X, K, 0x00));
}

// N >= 64. Four lanes of 16 bytes folded over 64 bytes a round (the multiplications of one
// lane wait for each other, those of four do not), then into one; what remains of 16 bytes,
// and the last value's own CRC, from the tables.
__attribute__((target("pclmul,ssse3"))) std::uint32_t
Multiplied(std::uint32_t C, const std::uint8_t* P, std::size_t N) {
    const __m128i by512 =
        _mm_set_epi64x(std::int64_t(XPowerMod(512 + 64)), std::int64_t(XPowerMod(512)));
    const __m128i by128 =
        _mm_set_epi64x(std::int64_t(XPowerMod(128 + 64)), std::int64_t(XPowerMod(128)));
    // The CRC so far stands for the message's first 32 bits.
    __m128i x0 = _mm_xor_si128(Load(P), _mm_set_epi32(int(C), 0, 0, 0));
    __m128i x1 = Load(P + 16), x2 = Load(P + 32), x3 = Load(P + 48);
    for (P += 64, N -= 64; N >= 64; P += 64, N -= 64) {
        x0 = _mm_xor_si128(Fold(x0, by512), Load(P));
        x1 = _mm_xor_si128(Fold(x1, by512), Load(P + 16));
        x2 = _mm_xor_si128(Fold(x2, by512), Load(P + 32));
        x3 = _mm_xor_si128(Fold(x3, by512), Load(P + 48));
    }
    __m128i x = _mm_xor_si128(Fold(x0, by128), x1);
    x = _mm_xor_si128(Fold(x, by128), x2);
    x = _mm_xor_si128(Fold(x, by128), x3);
    for (; N >= 16; P += 16, N -= 16) x = _mm_xor_si128(Fold(x, by128), Load(P));
    alignas(16) std::array<std::uint8_t, 16> last{};
    _mm_store_si128(reinterpret_cast<__m128i*>(last.data()), Reversed(x));
    return Sliced(Sliced(0, last.data(), last.size()), P, N);
}

#define TAGSCOPE_OGG_WIDE __attribute__((target("vpclmulqdq,avx2,pclmul,ssse3")))

// Two blocks of 16 bytes as two polynomials, each as Load gives it.
TAGSCOPE_OGG_WIDE inline __m256i LoadTwo(const std::uint8_t* P) {
    const __m256i reverse = _mm256_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0,
                                            1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(P)), reverse);
}

TAGSCOPE_OGG_WIDE inline __m256i FoldTwo(__m256i X, __m256i K) {
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(X, K, 0x11),
                            _mm256_clmulepi64_epi128(X, K, 0x00));
}

// N >= 128. As above with two values of 128 bits a register: four registers over 128 bytes a
// round.
TAGSCOPE_OGG_WIDE std::uint32_t MultipliedWide(std::uint32_t C, const std::uint8_t* P,
                                               std::size_t N) {
    const auto high = std::int64_t(XPowerMod(1024 + 64)), low = std::int64_t(XPowerMod(1024));
    const __m256i by1024 = _mm256_set_epi64x(high, low, high, low);
    __m256i x0 = _mm256_xor_si256(LoadTwo(P), _mm256_set_epi32(0, 0, 0, 0, int(C), 0, 0, 0));
    __m256i x1 = LoadTwo(P + 32), x2 = LoadTwo(P + 64), x3 = LoadTwo(P + 96);
    for (P += 128, N -= 128; N >= 128; P += 128, N -= 128) {
        x0 = _mm256_xor_si256(FoldTwo(x0, by1024), LoadTwo(P));
        x1 = _mm256_xor_si256(FoldTwo(x1, by1024), LoadTwo(P + 32));
        x2 = _mm256_xor_si256(FoldTwo(x2, by1024), LoadTwo(P + 64));
        x3 = _mm256_xor_si256(FoldTwo(x3, by1024), LoadTwo(P + 96));
    }
    const __m128i by128 =
        _mm_set_epi64x(std::int64_t(XPowerMod(128 + 64)), std::int64_t(XPowerMod(128)));
    __m128i x = _mm256_castsi256_si128(x0);
    for (const __m128i next : {_mm256_extracti128_si256(x0, 1), _mm256_castsi256_si128(x1),
                               _mm256_extracti128_si256(x1, 1), _mm256_castsi256_si128(x2),
                               _mm256_extracti128_si256(x2, 1), _mm256_castsi256_si128(x3),
                               _mm256_extracti128_si256(x3, 1)})
        x = _mm_xor_si128(Fold(x, by128), next);
    for (; N >= 16; P += 16, N -= 16) x = _mm_xor_si128(Fold(x, by128), Load(P));
    alignas(16) std::array<std::uint8_t, 16> last{};
    _mm_store_si128(reinterpret_cast<__m128i*>(last.data()), Reversed(x));
    return Sliced(Sliced(0, last.data(), last.size()), P, N);
}

#undef TAGSCOPE_OGG_WIDE

#endif

}  // namespace

std::uint32_t OggCRCBytewise(std::uint32_t CRC, std::span<const std::uint8_t> B) {
    return Bytewise(CRC, B.data(), B.size());
}

std::uint32_t OggCRCTables(std::uint32_t CRC, std::span<const std::uint8_t> B) {
    return Sliced(CRC, B.data(), B.size());
}

namespace {

int Multiplication() {
#ifdef TAGSCOPE_OGG_CLMUL
    static const int kind = CarrylessMultiply();
    return kind;
#else
    return 0;
#endif
}

}  // namespace

bool OggCRCFoldingAvailable() { return Multiplication() > 0; }

bool OggCRCWideFoldingAvailable() { return Multiplication() > 1; }

std::uint32_t OggCRCFolded(std::uint32_t CRC, std::span<const std::uint8_t> B) {
#ifdef TAGSCOPE_OGG_CLMUL
    if (B.size() >= 64 && Multiplication() > 0) return Multiplied(CRC, B.data(), B.size());
#endif
    return Sliced(CRC, B.data(), B.size());
}

std::uint32_t OggCRCWideFolded(std::uint32_t CRC, std::span<const std::uint8_t> B) {
#ifdef TAGSCOPE_OGG_CLMUL
    if (B.size() >= 128 && Multiplication() > 1) return MultipliedWide(CRC, B.data(), B.size());
#endif
    return OggCRCFolded(CRC, B);
}

std::uint32_t OggPageCRC(std::span<const std::uint8_t> Page) {
    if (Page.size() < 26) {
        std::uint32_t c = 0;
        for (std::size_t i = 0; i < Page.size(); ++i)
            c = OggCRCBytewise(c, std::array<std::uint8_t, 1>{i >= 22 ? std::uint8_t(0) : Page[i]});
        return c;
    }
    constexpr std::array<std::uint8_t, 4> zeros{};
    return OggCRC(OggCRC(OggCRC(0, Page.first(22)), zeros), Page.subspan(26));
}

}  // namespace tagscope
