// Field editors of the format-list facility: one number or text to its
// columns, and one field of columns back to a number.
//
// Numbers are converted exactly (format_decimal.cpp), which is what a
// Fortran run time prints for a REAL*4: the exact binary value rounded to
// the last digit shown (an exact tie goes to the even digit, as glibc and
// gfortran do).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calculator/records/format_internal.h"

namespace fmt_detail {

// Room for any float in fixed form: 39 integer digits, the point, at most
// 60 decimals (the parser's limit) and a sign.
constexpr size_t kNumberBuffer = 128;
// Blanks that follow the fixed form of a G field, standing where the
// exponent of the E form would be.
constexpr int32_t kGeneralTrail = 4;

void Record::append(const char* s, size_t n) {
    if (n_ + n <= kInline) {
        std::memcpy(small_ + n_, s, n);
    } else {
        if (n_ <= kInline) big_.assign(small_, n_);
        big_.append(s, n);
    }
    n_ += n;
}

void Record::fill(char c, size_t n) {
    if (n_ + n <= kInline) {
        std::memset(small_ + n_, c, n);
    } else {
        if (n_ <= kInline) big_.assign(small_, n_);
        big_.append(n, c);
    }
    n_ += n;
}

namespace {

void stars(Record& r, int32_t w) { r.fill('*', static_cast<size_t>(w)); }

// Right-aligns sign + body in w columns; returns false when it does not fit.
bool placeRight(Record& r, int32_t w, bool negative, const char* body, size_t n) {
    const size_t need = n + (negative ? 1 : 0);
    if (need > static_cast<size_t>(w)) return false;
    r.fill(' ', static_cast<size_t>(w) - need);
    if (negative) r.append("-", 1);
    r.append(body, n);
    return true;
}

bool allZeroDigits(const char* s) {
    for (; *s; ++s)
        if (*s >= '1' && *s <= '9') return false;
    return true;
}

}  // namespace

void editInteger(Record& r, int32_t w, int32_t v) {
    char buf[16];
    int n = 0;
    if (v < 0) buf[n++] = '-';
    // The magnitude as unsigned: -2147483648 has no positive int32_t.
    uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    char rev[12];
    int k = 0;
    do {
        rev[k++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m);
    while (k) buf[n++] = rev[--k];
    if (n > w) {
        stars(r, w);
        return;
    }
    r.fill(' ', static_cast<size_t>(w - n));
    r.append(buf, static_cast<size_t>(n));
}

void editFixed(Record& r, int32_t w, int32_t d, float v) {
    if (!std::isfinite(v)) {
        stars(r, w);
        return;
    }
    const float a = std::fabs(v);
    char buf[kNumberBuffer];
    int n = fixedText(a, d, buf, sizeof buf - 1);
    if (n < 0 || n >= static_cast<int>(sizeof buf) - 1) {
        stars(r, w);
        return;
    }
    if (d == 0) buf[n++] = '.';  // the point is written also without decimals
    buf[n] = '\0';
    // A negative number that rounds to zero prints without its sign.
    const bool negative = v < 0 && !allZeroDigits(buf);
    if (placeRight(r, w, negative, buf, static_cast<size_t>(n))) return;
    // The leading zero of a number below 1 is dropped when that makes it fit.
    if (d > 0 && buf[0] == '0' && placeRight(r, w, negative, buf + 1, static_cast<size_t>(n - 1))) return;
    stars(r, w);
}

void editExponent(Record& r, int32_t w, int32_t d, int32_t scale, float v) {
    if (!std::isfinite(v)) {
        stars(r, w);
        return;
    }
    // With scale factor k <= 0 the mantissa is 0.(-k zeros)(d+k digits);
    // with 0 < k < d+2 it has k digits before the point and d-k+1 after.
    const int32_t significant = scale <= 0 ? d + scale : d + 1;
    if (significant <= 0 || scale >= d + 2) {
        stars(r, w);
        return;
    }
    const float a = std::fabs(v);
    char digits[kNumberBuffer];
    int32_t exponent = 0;  // of the value written as 0.ddd: value = 0.ddd * 10^exponent
    significantDigits(a, significant, digits, exponent);
    if (a != 0.0f) exponent += 1;  // from D.DDD * 10^e to 0.DDDD * 10^(e+1)
    // Exponent written after the mantissa; zero has the exponent 0 whatever
    // the scale factor.
    const int32_t shown = a != 0.0f ? exponent - scale : 0;

    char body[kNumberBuffer + 16];
    size_t n = 0;
    if (scale <= 0) {
        body[n++] = '0';
        body[n++] = '.';
        for (int32_t k = 0; k < -scale; ++k) body[n++] = '0';
        std::memcpy(body + n, digits, static_cast<size_t>(significant));
        n += static_cast<size_t>(significant);
    } else {
        std::memcpy(body + n, digits, static_cast<size_t>(scale));
        n += static_cast<size_t>(scale);
        body[n++] = '.';
        std::memcpy(body + n, digits + scale, static_cast<size_t>(significant - scale));
        n += static_cast<size_t>(significant - scale);
    }
    const int32_t mag = shown < 0 ? -shown : shown;
    if (mag <= 99) {
        body[n++] = 'E';
        body[n++] = shown < 0 ? '-' : '+';
        body[n++] = static_cast<char>('0' + mag / 10);
        body[n++] = static_cast<char>('0' + mag % 10);
    } else if (mag <= 999) {
        // Three exponent digits take the place of the letter.
        body[n++] = shown < 0 ? '-' : '+';
        body[n++] = static_cast<char>('0' + mag / 100);
        body[n++] = static_cast<char>('0' + mag / 10 % 10);
        body[n++] = static_cast<char>('0' + mag % 10);
    } else {
        stars(r, w);
        return;
    }
    const bool negative = v < 0 && a != 0.0f;
    if (placeRight(r, w, negative, body, n)) return;
    if (scale <= 0 && placeRight(r, w, negative, body + 1, n - 1)) return;
    stars(r, w);
}

void editGeneral(Record& r, int32_t w, int32_t d, int32_t scale, float v) {
    if (!std::isfinite(v)) {
        stars(r, w);
        return;
    }
    const float a = std::fabs(v);
    // Zero lies below 0.1 and so takes the exponent form, as in the
    // original Fortran 77 rule (later Fortran prints it fixed).
    if (a != 0.0f && w > kGeneralTrail) {
        // The decision uses the value rounded to d significant digits:
        // 10^(k-1) <= rounded < 10^k, fixed form with d-k decimals for 0 <= k <= d.
        char digits[kNumberBuffer];
        int32_t e = 0;
        significantDigits(a, d, digits, e);
        const int32_t k = e + 1;
        if (k >= 0 && k <= d) {
            editFixed(r, w - kGeneralTrail, d - k, v);
            r.fill(' ', kGeneralTrail);
            return;
        }
    }
    editExponent(r, w, d, scale, v);
}

void editChars(Record& r, int32_t w, const char* s, int32_t len) {
    if (len < 0) len = 0;
    if (w == 0) {
        r.append(s, static_cast<size_t>(len));
    } else if (w <= len) {
        r.append(s, static_cast<size_t>(w));  // the leftmost w characters
    } else {
        r.fill(' ', static_cast<size_t>(w - len));
        r.append(s, static_cast<size_t>(len));
    }
}

bool readInteger(const char* field, int32_t w, int32_t& v) {
    int64_t value = 0;
    bool negative = false, sign = false, digit = false;
    for (int32_t k = 0; k < w; ++k) {
        const char c = field[k];
        if (c == ' ') continue;
        if ((c == '+' || c == '-') && !sign && !digit) {
            sign = true;
            negative = c == '-';
        } else if (c >= '0' && c <= '9') {
            digit = true;
            value = value * 10 + (c - '0');
            if (value > 2147483648LL) return false;
        } else {
            return false;
        }
    }
    if (sign && !digit) return false;
    if (negative) value = -value;
    if (value > 2147483647LL) return false;
    v = static_cast<int32_t>(value);
    return true;
}

bool readReal(const char* field, int32_t w, int32_t d, int32_t scale, float& v, bool* range) {
    // Gather the number without blanks as "[-]digits[.digits]e[-]exp" for strtof.
    constexpr int32_t kExpLimit = 100000;  // far past float's range, keeps the sum from overflowing
    char text[kNumberBuffer * 4];
    size_t n = 0;
    int32_t k = 0;
    auto skip = [&]() {
        while (k < w && field[k] == ' ') ++k;
    };
    skip();
    if (k == w) {
        v = 0.0f;
        return true;
    }
    if (field[k] == '+' || field[k] == '-') {
        if (field[k] == '-') text[n++] = '-';
        ++k;
        skip();
    }
    int32_t digits = 0;
    bool nonZero = false;  // a digit other than 0: the number is not zero
    bool point = false;
    for (; k < w; ++k) {
        const char c = field[k];
        if (c == ' ') continue;
        if (c >= '0' && c <= '9') {
            if (n + 1 >= sizeof text - 16) return false;
            text[n++] = c;
            ++digits;
            nonZero = nonZero || c != '0';
        } else if (c == '.' && !point) {
            point = true;
            text[n++] = '.';
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    int32_t exponent = 0;
    bool hasExponent = false;
    if (k < w) {
        const char c = field[k];
        bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
        if (!letter && c != '+' && c != '-') return false;
        if (letter) ++k;
        skip();
        bool negative = false;
        if (k < w && (field[k] == '+' || field[k] == '-')) {
            negative = field[k] == '-';
            ++k;
        } else if (!letter) {
            return false;
        }
        int32_t expDigits = 0;
        for (; k < w; ++k) {
            const char e = field[k];
            if (e == ' ') continue;
            if (e < '0' || e > '9') return false;
            ++expDigits;
            if (exponent < kExpLimit) exponent = exponent * 10 + (e - '0');
        }
        if (expDigits == 0) return false;
        if (negative) exponent = -exponent;
        hasExponent = true;
    }
    // Without a point the digits are scaled by 10^-d; a scale factor kP
    // applies to a field without an exponent.
    if (!point) exponent -= d;
    if (!hasExponent) exponent -= scale;
    std::snprintf(text + n, 16, "e%d", exponent);
    const float x = std::strtof(text, nullptr);
    if (range) *range = !std::isfinite(x) || (x == 0.0f && nonZero);
    if (!std::isfinite(x)) return false;
    // A number too small for a real (1.e-300) is no number the calculator
    // can take: read as 0 it would mean something else (a chamber pressure
    // of 0 starts a new propellant).
    if (x == 0.0f && nonZero) return false;
    v = x;
    return true;
}

}  // namespace fmt_detail
