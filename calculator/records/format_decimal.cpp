// Exact decimal conversion of float values for the field editors.
//
// A report writes thousands of numbers per sweep, and the C library's
// conversion costs several hundred nanoseconds a number. A float is
// M * 2^E with M below 2^24, so M * 10^p / 2^-E (or M * 2^E / 10^-p) is an
// exact ratio of integers that fits 128 bits for every value a report shows:
// dividing and rounding ties to even gives the same digits as the library's
// correctly rounded "%.*f" and "%.*e". Values outside that range (beyond
// about 10^19 digits of result) take the library path.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "calculator/records/format_internal.h"

namespace fmt_detail {

namespace {

using u128 = unsigned __int128;

constexpr int kMaxPow = 38;       // 10^38 < 2^127
constexpr int kUsableBits = 126;  // keep one bit spare for the doubled remainder

struct Pow10Table {
    u128 v[kMaxPow + 1];
    constexpr Pow10Table() : v() {
        u128 x = 1;
        for (int k = 0; k <= kMaxPow; ++k) {
            v[k] = x;
            x *= 10;
        }
    }
};
constexpr Pow10Table kPow10;

int bitLength(u128 x) {
    const uint64_t hi = static_cast<uint64_t>(x >> 64);
    if (hi) return 128 - __builtin_clzll(hi);
    const uint64_t lo = static_cast<uint64_t>(x);
    return lo ? 64 - __builtin_clzll(lo) : 0;
}

// q = a * 10^p rounded to an integer, ties to even, exactly. False when the
// value is outside the exact range or q does not fit 64 bits.
bool scaledRound(float a, int32_t p, uint64_t& q) {
    uint32_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const uint32_t biased = (bits >> 23) & 0xffu;
    const uint64_t M = biased ? ((bits & 0x7fffffu) | 0x800000u) : (bits & 0x7fffffu);
    // a = M * 2^e; the exponent bias of a float is 127 and its fraction has 23 bits.
    const int32_t e = biased ? static_cast<int32_t>(biased) - 150 : -149;
    if (p > kMaxPow || -p > kMaxPow) return false;
    u128 num = M;
    if (p >= 0) {
        if (bitLength(num) + bitLength(kPow10.v[p]) > kUsableBits) return false;
        num *= kPow10.v[p];
    }
    u128 whole, rest, den;
    if (p >= 0 && e < 0) {
        // Dividing by a power of two: a shift.
        if (-e > kUsableBits) return false;
        whole = num >> -e;
        rest = num & ((static_cast<u128>(1) << -e) - 1);
        den = static_cast<u128>(1) << -e;
    } else {
        den = p >= 0 ? 1 : kPow10.v[-p];
        if (e >= 0) {
            if (bitLength(num) + e > kUsableBits) return false;
            num <<= e;
        } else {
            if (bitLength(den) - e > kUsableBits) return false;
            den <<= -e;
        }
        whole = num / den;
        rest = num % den;
    }
    const u128 twice = rest << 1;
    if (twice > den || (twice == den && (whole & 1))) ++whole;
    if (whole >> 64) return false;
    q = static_cast<uint64_t>(whole);
    return true;
}

// Decimal digits of v, at least `width` of them (leading zeros); returns the count.
int32_t putDigits(uint64_t v, int32_t width, char* out) {
    char tmp[24];
    int32_t n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n < width) tmp[n++] = '0';
    for (int32_t k = 0; k < n; ++k) out[k] = tmp[n - 1 - k];
    return n;
}

constexpr uint64_t kPow10u64[] = {1ULL,
                                  10ULL,
                                  100ULL,
                                  1000ULL,
                                  10000ULL,
                                  100000ULL,
                                  1000000ULL,
                                  10000000ULL,
                                  100000000ULL,
                                  1000000000ULL,
                                  10000000000ULL,
                                  100000000000ULL,
                                  1000000000000ULL,
                                  10000000000000ULL,
                                  100000000000000ULL,
                                  1000000000000000ULL,
                                  10000000000000000ULL,
                                  100000000000000000ULL,
                                  1000000000000000000ULL};
constexpr int32_t kMaxU64Pow = 18;

}  // namespace

int32_t fixedText(float a, int32_t d, char* out, size_t cap) {
    uint64_t q = 0;
    if (d <= kMaxU64Pow && a < 1e18f && scaledRound(a, d, q) && cap > 24) {
        const uint64_t unit = kPow10u64[d];
        int32_t n = putDigits(q / unit, 1, out);
        if (d > 0) {
            out[n++] = '.';
            n += putDigits(q % unit, d, out + n);
        }
        out[n] = '\0';
        return n;
    }
    return std::snprintf(out, cap, "%.*f", d, static_cast<double>(a));
}

void significantDigits(float a, int32_t s, char* digits, int32_t& e10) {
    if (a == 0.0f) {
        std::memset(digits, '0', static_cast<size_t>(s));
        digits[s] = '\0';
        e10 = 0;
        return;
    }
    if (s <= kMaxU64Pow - 1) {
        int32_t e = static_cast<int32_t>(std::floor(std::log10(static_cast<double>(a))));
        // The estimate may be one off next to a power of ten: correct it.
        for (int tries = 0; tries < 4; ++tries) {
            uint64_t q = 0;
            if (!scaledRound(a, s - 1 - e, q)) break;
            if (q >= kPow10u64[s]) {
                ++e;
            } else if (q < kPow10u64[s - 1]) {
                --e;
            } else {
                putDigits(q, s, digits);
                digits[s] = '\0';
                e10 = e;
                return;
            }
        }
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "%.*e", s - 1, static_cast<double>(a));
    int32_t k = 0;
    const char* p = buf;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[k++] = *p;
    digits[k] = '\0';
    e10 = static_cast<int32_t>(std::strtol(p + 1, nullptr, 10));
}

}  // namespace fmt_detail
