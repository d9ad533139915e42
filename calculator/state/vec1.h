// Small 1-based arrays and fixed-length blank-padded texts.
//
// The calculator's algorithms count species, elements and ingredients from 1,
// so its arrays do too: slot 0 exists and is never used. In Debug builds every
// index is checked and a bad one aborts with the array's bounds; Release builds
// compile the accessors to a plain load.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef NDEBUG
#define TARVO_INDEX_CHECK 1
#else
#define TARVO_INDEX_CHECK 0
#endif

[[noreturn]] inline void indexFault(long i, long n) {
    std::fprintf(stderr, "tarvo: internal error: index %ld outside 1..%ld\n", i, n);
    std::abort();
}

// Vec1<T, N>: elements 1..N.
template <typename T, int N>
struct Vec1 {
    T v[N + 1];
    T& operator()(int32_t i) {
        if (TARVO_INDEX_CHECK && (i < 1 || i > N)) indexFault(i, N);
        return v[i];
    }
    const T& operator()(int32_t i) const {
        if (TARVO_INDEX_CHECK && (i < 1 || i > N)) indexFault(i, N);
        return v[i];
    }
    static constexpr int32_t size() { return N; }
    T* at1() { return &v[1]; }  // first element, for sections of consecutive slots
};

// Mat1<T, R, C>: elements (1..R, 1..C), stored row by row.
template <typename T, int R, int C>
struct Mat1 {
    T v[R + 1][C + 1];
    T& operator()(int32_t i, int32_t j) {
        if (TARVO_INDEX_CHECK && (i < 1 || i > R)) indexFault(i, R);
        if (TARVO_INDEX_CHECK && (j < 1 || j > C)) indexFault(j, C);
        return v[i][j];
    }
    const T& operator()(int32_t i, int32_t j) const {
        if (TARVO_INDEX_CHECK && (i < 1 || i > R)) indexFault(i, R);
        if (TARVO_INDEX_CHECK && (j < 1 || j > C)) indexFault(j, C);
        return v[i][j];
    }
};

// Text<N>: an N-character field, blank-padded, not NUL-terminated.
template <int N>
struct Text {
    char c[N];
    static constexpr int len = N;
    void set(const char* s) {
        size_t n = s ? std::strlen(s) : 0;
        if (n > size_t(N)) n = N;
        std::memcpy(c, s, n);
        std::memset(c + n, ' ', N - n);
    }
    void blank() { std::memset(c, ' ', N); }
    bool equals(const char* s) const {  // whole field against s padded with blanks
        size_t n = std::strlen(s);
        if (n > size_t(N)) return false;
        if (std::memcmp(c, s, n) != 0) return false;
        for (size_t k = n; k < size_t(N); ++k)
            if (c[k] != ' ') return false;
        return true;
    }
    int trimmedLength() const {  // length without trailing blanks
        int n = N;
        while (n > 0 && (c[n - 1] == ' ' || c[n - 1] == '\0')) --n;
        return n;
    }
};
