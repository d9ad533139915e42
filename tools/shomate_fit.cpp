// Least-squares Shomate fits with a Lawson reweighting towards the minimax fit.
// Every residual row is divided by its limit, so Cp, H, S and G = H - TS count
// alike and the worst of them is what the reweighting lowers.
#include "tools/shomate_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace shomate {
namespace {

constexpr int kTerms = 7;
constexpr int kLawsonPasses = 40;        // reweighting passes; the best pass is kept
// A fit whose worst deviation is this fraction of its limit needs no reweighting.
constexpr double kGoodEnough = 0.1;
constexpr double kRankTolerance = 1e-11; // columns below this (relative) are dropped
// The ends of a range are sampled this far inside, K: where NASA's Cp steps at
// an interval bound, each range is fitted to its own side of the step.
constexpr double kInside = 1e-6;
constexpr double kCheckStep = 0.5;       // K between the points a fit is checked at
constexpr int kStoredDigits = 7;         // significant digits kept before the float store

// The seven basis functions of Cp, H and S at theta.
void basis(double th, double (&cp)[kTerms], double (&h)[kTerms], double (&s)[kTerms]) {
    const double th2 = th * th, th3 = th2 * th, th4 = th3 * th, lt = std::log(th);
    const double cpv[kTerms] = {1.0, th, th2, th3, 1.0 / th2, 0.0, 0.0};
    const double hv[kTerms] = {th, th2 / 2.0, th3 / 3.0, th4 / 4.0, -1.0 / th, 1.0, 0.0};
    const double sv[kTerms] = {lt, th, th2 / 2.0, th3 / 3.0, -1.0 / (2.0 * th2), 0.0, 1.0};
    for (int j = 0; j < kTerms; ++j) {
        cp[j] = cpv[j];
        h[j] = 1000.0 * hv[j];
        s[j] = sv[j];
    }
}

// Weighted least squares A x = b (A row-major, m x kTerms) by Householder QR
// with column pivoting; columns that add nothing (short ranges) stay 0.
void solveLeastSquares(std::vector<double>& A, std::vector<double>& b, double (&x)[kTerms]) {
    const size_t m = b.size();
    auto a = [&](size_t i, int j) -> double& { return A[i * kTerms + j]; };
    double scale[kTerms];
    for (int j = 0; j < kTerms; ++j) {
        double n = 0;
        for (size_t i = 0; i < m; ++i) n += a(i, j) * a(i, j);
        scale[j] = n > 0 ? 1.0 / std::sqrt(n) : 0.0;
        for (size_t i = 0; i < m; ++i) a(i, j) *= scale[j];
    }
    int perm[kTerms];
    for (int j = 0; j < kTerms; ++j) perm[j] = j;
    double rdiag[kTerms] = {};
    int rank = 0;
    double first = 0;
    std::vector<double> v(m);
    for (int k = 0; k < kTerms; ++k) {
        // pivot: the remaining column of largest norm below row k
        int best = k;
        double bestNorm = -1;
        for (int j = k; j < kTerms; ++j) {
            double n = 0;
            for (size_t i = k; i < m; ++i) n += a(i, j) * a(i, j);
            if (n > bestNorm) {
                bestNorm = n;
                best = j;
            }
        }
        if (best != k) {
            for (size_t i = 0; i < m; ++i) std::swap(a(i, k), a(i, best));
            std::swap(perm[k], perm[best]);
        }
        const double norm = std::sqrt(bestNorm);
        if (k == 0) first = norm;
        if (!(norm > kRankTolerance * first)) break;
        const double alpha = a(k, k) > 0 ? -norm : norm;
        for (size_t i = k; i < m; ++i) v[i] = a(i, k);
        v[k] -= alpha;
        double vv = 0;
        for (size_t i = k; i < m; ++i) vv += v[i] * v[i];
        if (vv > 0) {
            for (int j = k; j < kTerms; ++j) {
                double d = 0;
                for (size_t i = k; i < m; ++i) d += v[i] * a(i, j);
                const double f = 2.0 * d / vv;
                for (size_t i = k; i < m; ++i) a(i, j) -= f * v[i];
            }
            double d = 0;
            for (size_t i = k; i < m; ++i) d += v[i] * b[i];
            const double f = 2.0 * d / vv;
            for (size_t i = k; i < m; ++i) b[i] -= f * v[i];
        }
        rdiag[k] = a(k, k);
        rank = k + 1;
    }
    double y[kTerms] = {};
    for (int k = rank - 1; k >= 0; --k) {
        double s = b[k];
        for (int j = k + 1; j < rank; ++j) s -= a(k, j) * y[j];
        y[k] = s / rdiag[k];
    }
    for (int j = 0; j < kTerms; ++j) x[j] = 0;
    for (int k = 0; k < rank; ++k) x[perm[k]] = y[k] * scale[perm[k]];
}

// Rounds to kStoredDigits significant digits, then to float: a last-bit
// difference of the double fit between builds cannot reach the stored value.
float storeValue(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*e", kStoredDigits - 1, v);
    return std::strtof(buf, nullptr);
}

}  // namespace

void evaluate(const Coeffs& c, double T, double& cp, double& h, double& s) {
    double bc[kTerms], bh[kTerms], bs[kTerms];
    basis(T / 1000.0, bc, bh, bs);
    cp = h = s = 0;
    for (int j = 0; j < kTerms; ++j) {
        cp += c.a[j] * bc[j];
        h += c.a[j] * bh[j];
        s += c.a[j] * bs[j];
    }
}

// Target values on a grid of temperatures, computed once per fit.
struct Grid {
    std::vector<double> T, cp, h, s;
};

Grid checkGrid(const Target& f, double tlo, double thi) {
    Grid g;
    auto add = [&](double T) {
        double cp, h, s;
        f(T, cp, h, s);
        g.T.push_back(T);
        g.cp.push_back(cp);
        g.h.push_back(h);
        g.s.push_back(s);
    };
    add(tlo + kInside);
    for (double T = std::floor(tlo) + kCheckStep; T < thi; T += kCheckStep)
        if (T > tlo) add(T);
    add(thi - kInside);
    return g;
}

// How many times the limits are wider at T.
double widening(double T, double looseFrom) { return T > looseFrom ? kLooseFactor : 1.0; }

Errors checkOn(const Coeffs& c, const Grid& g, double looseFrom) {
    Errors e;
    for (size_t i = 0; i < g.T.size(); ++i) {
        double cp, h, s;
        const double T = g.T[i];
        evaluate(c, T, cp, h, s);
        const double dcp = std::fabs(cp - g.cp[i]), dh = std::fabs(h - g.h[i]), ds = std::fabs(s - g.s[i]);
        const double dg = std::fabs((h - T * s) - (g.h[i] - T * g.s[i]));
        e.cp = std::max(e.cp, dcp);
        e.h = std::max(e.h, dh);
        e.s = std::max(e.s, ds);
        e.g = std::max(e.g, dg);
        const double w = widening(T, looseFrom);
        e.ratio = std::max({e.ratio, dcp / (kCpLimit * w), dh / (kHLimit * w), ds / (kSLimit * w), dg / (kGLimit * w)});
    }
    return e;
}

Errors check(const Coeffs& c, const Target& f, double tlo, double thi, double looseFrom) {
    return checkOn(c, checkGrid(f, tlo, thi), looseFrom);
}

Errors checkBlend(const Coeffs& c1, const Coeffs& c2, const Target& f, double split, double halfWidth, double tlo,
                  double thi, double looseFrom) {
    Errors e;
    const double from = std::max(tlo, split - halfWidth), to = std::min(thi, split + halfWidth);
    for (double T = std::floor(from) + kCheckStep; T < to; T += kCheckStep) {
        if (T <= from) continue;
        double cp1, h1, s1, cp2, h2, s2, cpN, hN, sN;
        evaluate(c1, T, cp1, h1, s1);
        evaluate(c2, T, cp2, h2, s2);
        f(T, cpN, hN, sN);
        const double w = (T - (split - halfWidth)) / (2.0 * halfWidth);
        const double cp = (1 - w) * cp1 + w * cp2, h = (1 - w) * h1 + w * h2, s = (1 - w) * s1 + w * s2;
        const double dcp = std::fabs(cp - cpN), dh = std::fabs(h - hN), ds = std::fabs(s - sN);
        const double dg = std::fabs((h - T * s) - (hN - T * sN));
        e.cp = std::max(e.cp, dcp);
        e.h = std::max(e.h, dh);
        e.s = std::max(e.s, ds);
        e.g = std::max(e.g, dg);
        const double v = widening(T, looseFrom);
        e.ratio = std::max({e.ratio, dcp / (kCpLimit * v), dh / (kHLimit * v), ds / (kSLimit * v), dg / (kGLimit * v)});
    }
    return e;
}

Coeffs fit(const Target& f, double tlo, double thi, double looseFrom) {
    // Samples evenly spaced about every 10 K, at least 60 over a short range;
    // the functions are smooth, and the result is checked at every kelvin.
    const int n = std::max(60, std::min(500, static_cast<int>((thi - tlo) / 10.0) + 1));
    std::vector<double> rows, rhs;   // rows divided by the limits, not yet weighted
    rows.reserve(4 * n * kTerms);
    for (int i = 0; i < n; ++i) {
        const double T = std::min(thi - kInside, std::max(tlo + kInside, tlo + (thi - tlo) * i / (n - 1)));
        double bc[kTerms], bh[kTerms], bs[kTerms], cp, h, s;
        basis(T / 1000.0, bc, bh, bs);
        f(T, cp, h, s);
        const double w = widening(T, looseFrom);
        const double lcp = kCpLimit * w, lh = kHLimit * w, ls = kSLimit * w, lg = kGLimit * w;
        for (int j = 0; j < kTerms; ++j) rows.push_back(bc[j] / lcp);
        rhs.push_back(cp / lcp);
        for (int j = 0; j < kTerms; ++j) rows.push_back(bh[j] / lh);
        rhs.push_back(h / lh);
        for (int j = 0; j < kTerms; ++j) rows.push_back(bs[j] / ls);
        rhs.push_back(s / ls);
        for (int j = 0; j < kTerms; ++j) rows.push_back((bh[j] - T * bs[j]) / lg);
        rhs.push_back((h - T * s) / lg);
    }
    Grid grid;   // the samples themselves, for the choice among the passes
    for (int i = 0; i < n; ++i) {
        const double T = std::min(thi - kInside, std::max(tlo + kInside, tlo + (thi - tlo) * i / (n - 1)));
        const double w = widening(T, looseFrom);
        grid.T.push_back(T);
        grid.cp.push_back(rhs[4 * i] * (kCpLimit * w));
        grid.h.push_back(rhs[4 * i + 1] * (kHLimit * w));
        grid.s.push_back(rhs[4 * i + 2] * (kSLimit * w));
    }
    const size_t m = rhs.size();
    std::vector<double> w(m, 1.0 / static_cast<double>(m)), A(m * kTerms), b(m);
    Coeffs best;
    double bestScore = HUGE_VAL;
    for (int pass = 0; pass < kLawsonPasses; ++pass) {
        for (size_t i = 0; i < m; ++i) {
            const double sw = std::sqrt(w[i]);
            for (int j = 0; j < kTerms; ++j) A[i * kTerms + j] = rows[i * kTerms + j] * sw;
            b[i] = rhs[i] * sw;
        }
        double x[kTerms];
        solveLeastSquares(A, b, x);
        Coeffs c;
        for (int j = 0; j < kTerms; ++j) c.a[j] = storeValue(x[j]);
        const double score = checkOn(c, grid, looseFrom).score();
        if (score < bestScore) {
            bestScore = score;
            best = c;
        }
        if (score < kGoodEnough) break;
        // Lawson: raise the weight of each row in proportion to its residual.
        double total = 0;
        for (size_t i = 0; i < m; ++i) {
            double v = -rhs[i];
            for (int j = 0; j < kTerms; ++j) v += rows[i * kTerms + j] * x[j];
            w[i] *= std::fabs(v);
            total += w[i];
        }
        if (!(total > 0)) break;
        for (size_t i = 0; i < m; ++i) w[i] /= total;
    }
    return best;
}

}  // namespace shomate
