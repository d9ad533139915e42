// A small dense linear system, solved in place.
#pragma once

#include <cstdint>

namespace gibbs {

constexpr int32_t kMostUnknowns = 40;

struct Linear {
    int32_t n = 0;
    double m[kMostUnknowns][kMostUnknowns + 1];  // the matrix, the right-hand side in column n
    void clear(int32_t size);
    // Gaussian elimination with partial pivoting on rows scaled to their
    // largest entry; the solution into x. False when the matrix is singular.
    bool solve(double* x);
};

}  // namespace gibbs
