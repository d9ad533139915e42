// The species functions in double precision, with the rules of the
// calculator's own table of functions: two fits blended across their common
// bound, continued with the heat capacity at the end of the data above the
// last bound and below the start, and a species outside its data marked so.
#include <cmath>

#include "calculator/gibbs/gibbs.h"

namespace gibbs {
namespace {

constexpr double kReferenceT = 298.16;   // data that begin at or below it extend below it
constexpr double kBlendHalfWidth = 10.0;  // K either side of the common bound of two fits
constexpr double kContiguousGap = 1.0;    // K: two ranges this close are one

struct Cal {
    double cp, h, s;  // cal/(mol K), cal/mol, cal/(mol K)
};

Cal fit(const Fits& f, int32_t m, double T) {
    const double* a = f.a[m];
    const double th = T / 1000.0, th2 = th * th, th3 = th2 * th, th4 = th3 * th;
    const double inv = 1.0 / th, inv2 = inv * inv;
    Cal c;
    c.cp = a[0] + a[1] * th + a[2] * th2 + a[3] * th3 + a[4] * inv2;
    c.h = 1000.0 * (a[0] * th + a[1] * th2 * 0.5 + a[2] * th3 / 3.0 + a[3] * th4 * 0.25 - a[4] * inv + a[5]);
    c.s = a[0] * std::log(th) + a[1] * th + a[2] * th2 * 0.5 + a[3] * th3 / 3.0 - a[4] * inv2 * 0.5 + a[6];
    return c;
}

}  // namespace

Functions functionsAt(const Problem& p, int32_t k, double T) {
    const Fits& f = p.fits[size_t(k)];
    const bool gas = k < p.ng;
    bool inData = true;
    double te = T;
    if (T < f.tmin[0]) {
        te = f.tmin[0];
        if (te > kReferenceT) inData = false;
    }
    int32_t m;
    if (te >= f.tmin[0] && te <= f.tmax[0]) {
        m = 0;
    } else if (te > f.tmin[1] && te <= f.tmax[1]) {
        m = 1;
    } else {
        m = te <= kReferenceT ? 0 : 1;
        // A gas is continued past the end of its data: the few kelvin a
        // chamber may lie above it change its functions little, and without
        // it no gas would exist there; unless another record takes the gas
        // on from there. A condensed phase is not continued.
        if (!(gas && te > f.tmax[1] && p.openTop[size_t(k)])) inData = false;
    }
    Cal c;
    const bool blend = te <= f.tmax[0] + kBlendHalfWidth && te >= f.tmax[0] - kBlendHalfWidth &&
                       std::fabs(f.tmax[0] - f.tmin[1]) <= kContiguousGap;
    if (blend) {
        const Cal c1 = fit(f, 0, te), c2 = fit(f, 1, te);
        const double w = (te - (f.tmax[0] - kBlendHalfWidth)) / (2.0 * kBlendHalfWidth);
        c.cp = (1.0 - w) * c1.cp + w * c2.cp;
        c.h = (1.0 - w) * c1.h + w * c2.h;
        c.s = (1.0 - w) * c1.s + w * c2.s;
    } else if (te > f.tmax[1] && f.tmax[1] > f.tmin[1]) {
        const double tb = f.tmax[1];
        c = fit(f, 1, tb);
        c.h += c.cp * (te - tb);
        c.s += c.cp * std::log(te / tb);
    } else {
        c = fit(f, m, te);
    }
    if (c.cp < 0.0) inData = false;
    if (te != T) {
        c.h += c.cp * (T - te);
        c.s += c.cp * std::log(T / te);
    }
    return Functions{c.cp / kR, c.h / (kR * T), c.s / kR, inData};
}

namespace {

// A condensed species certainly outside its data at T (functionsAt would
// say so): below a start above the reference temperature, or in neither
// range of its fits.
bool outside(const Fits& f, double T) {
    if (T < f.tmin[0]) return f.tmin[0] > kReferenceT;
    return !(T <= f.tmax[0] || (T > f.tmin[1] && T <= f.tmax[1]));
}

// The functions of species list[q] (or q itself without a list) into out[q].
void evaluateMany(const Problem& p, double T, const int32_t* list, int32_t count, Functions* out,
                  const unsigned char* held = nullptr) {
    if (p.direct.size() != size_t(p.ns)) {
        for (int32_t q = 0; q < count; ++q) out[q] = functionsAt(p, list ? list[q] : q, T);
        return;
    }
    // The powers of theta once for every species; a species inside one of
    // its ranges, away from the blend, takes its fit at them directly.
    const double th = T / 1000.0, th2 = th * th, th3 = th2 * th;
    const double inv = 1.0 / th, inv2 = inv * inv, lnth = std::log(th);
    for (int32_t q = 0; q < count; ++q) {
        const int32_t k = list ? list[q] : q;
        const Problem::Direct& d = p.direct[size_t(k)];
        int32_t m = -1;
        if (T >= d.lo0 && T <= d.hi0) m = 0;
        else if (T > d.lo1 && T <= d.hi1 && T >= d.from1) m = 1;
        if (m < 0) {
            if (held && k >= p.ng && !held[k - p.ng] && outside(p.fits[size_t(k)], T)) {
                out[q] = Functions{0.0, 0.0, 0.0, false};
                continue;
            }
            out[q] = functionsAt(p, k, T);
            continue;
        }
        const double* c = d.c[m];
        const double cp = c[0] + c[1] * th + c[2] * th2 + c[3] * th3 + c[4] * inv2;
        const double h = c[5] + c[6] * th + c[7] * th2 + c[8] * th3 + c[9] * inv2 + c[10] * inv;
        const double sv = c[11] * lnth + c[12] * th + c[13] * th2 + c[14] * th3 + c[15] * inv2 + c[16];
        out[q] = Functions{cp, h, sv, cp >= 0.0};
    }
}

}  // namespace

void prepareFunctions(Problem& p) {
    p.direct.resize(size_t(p.ns));
    for (int32_t k = 0; k < p.ns; ++k) {
        const Fits& f = p.fits[size_t(k)];
        Problem::Direct& d = p.direct[size_t(k)];
        // Away from a blend of two contiguous fits each takes its own range.
        const bool apart = std::fabs(f.tmax[0] - f.tmin[1]) > kContiguousGap;
        d.lo0 = f.tmin[0];
        d.hi0 = apart ? f.tmax[0] : f.tmax[0] - kBlendHalfWidth;
        d.lo1 = f.tmin[1];
        d.hi1 = f.tmax[1];
        d.from1 = apart ? std::nextafter(f.tmax[0], 1.0e300) : f.tmax[0] + kBlendHalfWidth;
        for (int32_t m = 0; m < 2; ++m) {
            const double* a = f.a[m];
            double* c = d.c[m];
            // Cp/R over 1, th, th^2, th^3, 1/th^2; H/RT the same and 1/th; S/R
            // over ln th, th, th^2, th^3, 1/th^2 and 1.
            const double r = 1.0 / kR;
            const double v[17] = {a[0], a[1], a[2], a[3], a[4],
                                  a[0], a[1] / 2.0, a[2] / 3.0, a[3] / 4.0, -a[4], a[5],
                                  a[0], a[1], a[2] / 2.0, a[3] / 3.0, -a[4] / 2.0, a[6]};
            for (int32_t n = 0; n < 17; ++n) c[n] = v[n] * r;
        }
    }
}

void functionsAll(const Problem& p, double T, Functions* out) { evaluateMany(p, T, nullptr, p.ns, out); }

void functionsHeld(const Problem& p, double T, const unsigned char* held, Functions* out) {
    evaluateMany(p, T, nullptr, p.ns, out, held);
}

void functionsListed(const Problem& p, double T, const int32_t* list, int32_t n, Functions* out) {
    evaluateMany(p, T, list, n, out);
}

}  // namespace gibbs
