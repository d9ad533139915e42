// Gaussian elimination of the Newton system. Its rows differ in scale by many
// orders (an element of a trace, the charge of a few ions): each row is
// scaled to its largest entry first, so that the pivots compare.
#include "calculator/gibbs/linear.h"

#include <cmath>
#include <utility>

namespace gibbs {

void Linear::clear(int32_t size) {
    n = size;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j <= n; ++j) m[i][j] = 0.0;
}

bool Linear::solve(double* x) {
    for (int32_t i = 0; i < n; ++i) {
        double big = 0.0;
        for (int32_t j = 0; j < n; ++j) big = std::fmax(big, std::fabs(m[i][j]));
        if (!(big > 0.0) || !std::isfinite(big)) return false;
        for (int32_t j = 0; j <= n; ++j) m[i][j] /= big;
    }
    for (int32_t c = 0; c < n; ++c) {
        int32_t piv = c;
        for (int32_t r = c + 1; r < n; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[piv][c])) piv = r;
        if (!(std::fabs(m[piv][c]) > 1.0e-13)) return false;
        if (piv != c)
            for (int32_t j = c; j <= n; ++j) std::swap(m[c][j], m[piv][j]);
        const double inv = 1.0 / m[c][c];
        for (int32_t r = c + 1; r < n; ++r) {
            const double f = m[r][c] * inv;
            if (f == 0.0) continue;
            for (int32_t j = c; j <= n; ++j) m[r][j] -= f * m[c][j];
        }
    }
    for (int32_t r = n - 1; r >= 0; --r) {
        double s = m[r][n];
        for (int32_t j = r + 1; j < n; ++j) s -= m[r][j] * x[j];
        x[r] = s / m[r][r];
        if (!std::isfinite(x[r])) return false;
    }
    return true;
}

}  // namespace gibbs
