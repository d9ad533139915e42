// Small synthetic species data files for the species tests and benchmarks:
// records are written in the calculator's 152-byte little-endian layout to an
// anonymous temporary file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

struct FitRange {
    float a[7];    // a1..a7
    float dhf;     // heat of formation, kcal/mol
    float tmin, tmax;
};

struct FixtureRecord {
    int32_t phase;                                   // 1 gas, else condensed
    std::string name;                                // at most 8 characters
    std::vector<std::pair<int32_t, int32_t>> pairs;  // (count, element number), at most 7
    FitRange r1, r2;
};

inline void putInt32(unsigned char* p, int32_t v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

inline void putFloat(unsigned char* p, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

inline void encodeRecord(const FixtureRecord& r, unsigned char (&b)[152]) {
    std::memset(b, 0, sizeof b);
    putInt32(b, r.phase);
    std::memset(b + 4, ' ', 8);
    std::memcpy(b + 4, r.name.data(), r.name.size() < 8 ? r.name.size() : 8);
    for (size_t p = 0; p < r.pairs.size() && p < 7; ++p) {
        putInt32(b + 16 + 8 * p, r.pairs[p].first);
        putInt32(b + 20 + 8 * p, r.pairs[p].second);
    }
    const FitRange* ranges[2] = {&r.r1, &r.r2};
    for (int m = 0; m < 2; ++m) {
        unsigned char* q = b + 72 + 40 * m;
        for (int i = 0; i < 7; ++i) putFloat(q + 4 * i, ranges[m]->a[i]);
        putFloat(q + 28, ranges[m]->dhf);
        putFloat(q + 32, ranges[m]->tmin);
        putFloat(q + 36, ranges[m]->tmax);
    }
}

// Writes the header and the records; `lastRecord` overrides the header's
// last record number when not 0. Returns the open file, positioned anywhere.
inline FILE* writeSpeciesFile(const std::vector<FixtureRecord>& recs, int32_t lastRecord = 0) {
    FILE* f = std::tmpfile();
    if (f == nullptr) return nullptr;
    unsigned char b[152];
    std::memset(b, 0, sizeof b);
    putInt32(b, lastRecord != 0 ? lastRecord : int32_t(recs.size()) + 1);
    std::fwrite(b, 1, sizeof b, f);
    for (const FixtureRecord& r : recs) {
        encodeRecord(r, b);
        std::fwrite(b, 1, sizeof b, f);
    }
    std::fflush(f);
    return f;
}

// A plain gas fit: 300-1000 K and 1000-5000 K, contiguous.
inline FixtureRecord gasRecord(const std::string& name, std::vector<std::pair<int32_t, int32_t>> pairs) {
    FixtureRecord r;
    r.phase = 1;
    r.name = name;
    r.pairs = std::move(pairs);
    r.r1 = {{7.0f, 2.0f, -0.5f, 0.05f, 0.02f, -60.0f, 52.0f}, -57.8f, 300.0f, 1000.0f};
    r.r2 = {{12.0f, 1.0f, -0.1f, 0.01f, -0.8f, -64.0f, 47.0f}, -57.8f, 1000.0f, 5000.0f};
    return r;
}
