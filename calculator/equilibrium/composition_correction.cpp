// One correction pass over the composition: every non-basis species in turn
// is moved towards the equilibrium of its own formation reaction from the
// basis species, the basis species moving along the reaction so that the
// element balance stays exact; a basis species that falls below the species
// just moved is exchanged for it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "calculator/equilibrium/equilibrium.h"
#include "calculator/equilibrium/equilibrium_constants.h"
#include "calculator/equilibrium/reaction_terms.h"
#include "calculator/equilibrium/minor_gas.h"
#include "calculator/records/format_records.h"

namespace {

// Bounds of a reaction extent when no basis species limits it.
constexpr float kNoBound = 1.0e15f;
// Damping of the Newton steps: half a step in the first outer iteration,
// a twentieth less in each of the following ones, never below 0.05.
constexpr float kDampStart = 0.5f;
constexpr float kDampDrop = 20.0f;
constexpr float kDampMin = 0.05f;
// Step fraction when the derivative is zero (a condensed species needing no
// gaseous basis species): go nearly all the way the basis bounds allow.
constexpr float kFullStep = 0.999999f;
constexpr float kZeroDerivative = 1.0e-7f;
// Equilibrium tolerance of a reaction residual (dimensionless, ln units).
constexpr float kResidualTol = 8.0e-5f;
// Condensed species at most WTOT * 1e-7 with an unfavourable reaction are
// reset to the trace amount instead of being stepped down further.
constexpr float kCondensedSmall = 1.0e-7f;
// Minor gases small against the reaction's range (1 %) are substituted
// directly; while they are, the upper bound of a step is cut to 1.1 %.
constexpr float kMinorBound = 0.011f;
// A gas at TOLX and its equilibrium amount below TOLX make at most 2 TOLX:
// on a reaction whose 1 % range is below that, a Newton step from TOLX can
// be followed by the substitution back to TOLX.
constexpr float kFloorCycle = 2.0f;
// Direct substitution is skipped when within 0.08 % of the equilibrium amount.
// A move of 1/10000 of the amount or more keeps the iteration going.
constexpr float kSignificant = 1.0e-4f;
// A non-positive amount is put back to just above the trace amount.
constexpr float kRepair = 1.001f;
// A basis species below 99 % of the species just moved leaves the basis.
constexpr float kExchange = 0.99f;
// Largest gas-mole change the coupled term counts: a real reaction changes a
// few moles; a coefficient beyond the integer range comes from a degenerate
// basis and must not be truncated to an integer as it stands.
constexpr float kGasChangeLimit = 1.0e9f;

// a / b with IEEE's answer for b = 0 (a signed infinity, or NaN for 0 / 0)
// formed without the division: a zero basis amount is an expected state of
// the passes (its species' step becomes 0 and it is exchanged), and builds
// that trap division by zero must not stop there.
float quotient(float a, float b) {
    if (b != 0.0f) return a / b;
    if (a == 0.0f || std::isnan(a)) return std::numeric_limits<float>::quiet_NaN();
    return std::copysign(std::numeric_limits<float>::infinity(), a) * std::copysign(1.0f, b);
}

// min and max with fmin/fmax's answer for a NaN operand (the other one),
// inline: the passes take several per species.
inline float minf(float a, float b) { return (a < b || b != b) ? a : b; }
inline float maxf(float a, float b) { return (a > b || b != b) ? a : b; }

// The logarithm of a species amount, taken again only when the amount's bit
// pattern has changed since the last time for that species (most amounts
// stay put from one pass to the next).
inline float lnAmount(CalcState& S, int32_t j, float x) { return cachedLog(S.solver.lnCache, j, x); }

// The basis amounts during a pass, with their logarithms and which of them
// are gases: each species' reaction needs them, and they change only when a
// step moves a basis amount or the basis itself changes. A basis amount at or
// below 0 takes the logarithm 0, so that its term adds nothing.
struct BasisLogs {
    float x[kMaxElements + 1];
    float ln[kMaxElements + 1];
    bool gas[kMaxElements + 1];
    // The amount in double precision where it is a finite number, else
    // -infinity: no coefficient finds room in it (stillAtTrace).
    double room[kMaxElements + 1];
    void refresh(CalcState& S, int32_t k) {
        const int32_t b = S.IBAS(k);
        const float xb = S.X(b);
        x[k] = xb;
        ln[k] = xb > 0.0f ? lnAmount(S, b, xb) : 0.0f;
        gas[k] = b <= S.NG;
        room[k] = xb <= std::numeric_limits<float>::max() ? double(xb) : -std::numeric_limits<double>::infinity();
    }
    void refreshAll(CalcState& S) {
        for (int32_t k = 1; k <= S.NEL; ++k) refresh(S, k);
    }
};

template <int32_t NEL>
void gatherTerms(const CalcState& S, ReactionTerms& t) {
    static_assert(ReactionTerms::kRows == kMaxSpecies + 1 && ReactionTerms::kCols == kMaxElements,
                  "one row of terms per species, one column per component");
    for (int32_t j = 1; j <= S.NS; ++j) gatherRow<NEL>(S, t, j);
    t.species = S.NS;
    t.components = NEL;
}

// True when the gathered terms are where RCOEF has its non-zero coefficients.
template <int32_t NEL>
bool termsMatch(const CalcState& S, const ReactionTerms& t) {
    for (int32_t j = 1; j <= S.NS; ++j) {
        int32_t n = 0;
        for (int32_t k = 1; k <= NEL; ++k) {
            const float c = S.RCOEF(j, k);
            if (c == 0.0f) continue;
            if (n >= t.n[j] || t.k[j][n] != k) return false;
            ++n;
        }
        if (n != t.n[j]) return false;
    }
    return true;
}

// The terms of RCOEF as it stands: the gathered ones unless stale or of
// another species table. Builds with run-time checks verify them against
// RCOEF: a routine that writes RCOEF without marking them stale stops there.
template <int32_t NEL>
const ReactionTerms& currentTerms(CalcState& S) {
    ReactionTerms& t = S.solver.terms;
    if (t.species != S.NS || t.components != NEL || S.NS < 1) {
        gatherTerms<NEL>(S, t);
    } else if (TARVO_INDEX_CHECK && !termsMatch<NEL>(S, t)) {
        std::fprintf(stderr, "internal error: reaction coefficients changed without notice\n");
        std::abort();
    }
    return t;
}

// TWID's sum over the reaction of species J, the terms summed in the order
// of the components as TWID sums them (a basis logarithm of 0 adds an exact
// zero, which changes nothing), and V as SETUP forms it. NEL is a template
// argument so that the loop unrolls completely.
template <int32_t NEL>
inline float reactionSum(const CalcState& S, const ReactionTerms& t, const BasisLogs& logs,
                         Vec1<float, kMaxElements>& V, int32_t J) {
    float sv = 0.0f, sl = 0.0f;
    for (int32_t k = 1; k <= NEL; ++k) V(k) = 0.0f;
    const float* row = &S.RCOEF(J, 1);
    const int32_t n = t.n[J];
    for (int32_t e = 0; e < n; ++e) {
        const int32_t k = t.k[J][e];
        const float c = row[k - 1];
        if (logs.gas[k]) {
            V(k) = c;
            sv += c;
            sl += c * logs.ln[k];
        }
    }
    return sl + sv * S.X(S.NSV);
}

// SETUP's bounds of the reaction extent of species J. Formed only when the
// visit needs them (a minor gas's range, or a step): a species found at
// equilibrium from its residual alone does not.
template <int32_t NEL>
inline void reactionBounds(const CalcState& S, const ReactionTerms& t, const BasisLogs& logs, float& DLO, float& DHI,
                           int32_t J) {
    float dhi = kNoBound, dlo = -kNoBound;
    const float* row = &S.RCOEF(J, 1);
    const int32_t n = t.n[J];
    for (int32_t e = 0; e < n; ++e) {
        const int32_t k = t.k[J][e];
        const float c = row[k - 1];
        const float q = logs.x[k] / c;
        if (c > 0.0f) {
            dhi = minf(dhi, q);
        } else if (c < 0.0f) {
            dlo = maxf(dlo, q);
        }
    }
    DHI = dhi;
    DLO = dlo;
}

// The visit of a gas held at the trace amount whose equilibrium amount is
// below it, decided without the reaction's bounds: the most frequent visit
// of a pass (most gases of a large species set are not formed at the
// state), and one that changes nothing but the species' status. The full
// step would take the minor-gas branch (lnpn + a >= 5, as there), find the
// substituted amount at the floor (ln xeq at most -80, or below ln TOLX by
// more than 2e-3: minorGasOutcome's Floor) and leave X at TOLX, where it
// is. Floor needs the range of the reaction to exceed 1.9981 X / 0.01 by
// the margin there; every basis amount of the reaction at least 256 TOLX
// times its coefficient gives that with room for the roundings of the
// quotients, without forming them: TOLX 256 |c| <= x, the product exact in
// double precision (24 bits each, TOLX well inside the exponent range) and
// so formed as (TOLX 256) |c|. True when the visit is that one (the caller
// sets the status to 1 and goes on); false leaves the decision to the full
// step. TWID's sum is formed as reactionSum forms it.
template <int32_t NEL>
inline bool stillAtTrace(const CalcState& S, const ReactionTerms& t, const BasisLogs& logs, int32_t J, float lnpn,
                         float lnTolx, TraceThreshold& threshold) {
    constexpr double kRoom = 256.0;
    const double tolx256 = double(S.TOLX) * kRoom;
    float sv = 0.0f, sl = 0.0f;
    double least = std::numeric_limits<double>::infinity();  // the least room of the reaction's components
    const float* row = &S.RCOEF(J, 1);
    const int32_t n = t.n[J];
    for (int32_t e = 0; e < n; ++e) {
        const int32_t k = t.k[J][e];
        const float c = row[k - 1];
        least = std::min(least, logs.room[k]);
        if (logs.gas[k]) {
            sv += c;
            sl += c * logs.ln[k];
        }
    }
    // Room for the largest coefficient in the least room is room for all;
    // otherwise each coefficient is tested in its own.
    if (!(tolx256 * double(t.peak[J]) <= least)) {
        for (int32_t e = 0; e < n; ++e) {
            const int32_t k = t.k[J][e];
            if (!(tolx256 * std::fabs(double(row[k - 1])) <= logs.room[k])) return false;
        }
    }
    const float a = S.DGRT(J) - (sl + sv * lnpn);
    const bool floor = a >= threshold.at(lnpn, lnTolx);
    // Builds with run-time checks take the outcome itself as well.
    if (TARVO_INDEX_CHECK && floor != traceOutcome(lnpn, a, lnTolx)) {
        std::fprintf(stderr, "internal error: trace threshold %.9g disagrees at residual %.9g\n",
                     double(threshold.at(lnpn, lnTolx)), double(a));
        std::abort();
    }
    return floor;
}

}  // namespace

// SETUP: for non-basis species J, V(k) = RCOEF(J,k) on the gaseous basis
// species (0 on condensed ones) and the range DLO..DHI of J's reaction
// extent before some basis species is used up (+-1e15 when nothing limits
// it). Reads NEL, NG, IBAS, RCOEF, X. No flags.
void SETUP(CalcState& S, Vec1<float, kMaxElements>& V, float& DLO, float& DHI, int32_t J) {
    float dhi = kNoBound, dlo = -kNoBound;
    for (int32_t k = 1; k <= S.NEL; ++k) {
        const float c = S.RCOEF(J, k);
        const int32_t b = S.IBAS(k);
        const float q = S.X(b) / (c != 0.0f ? c : 1.0f);
        V(k) = (b <= S.NG && c != 0.0f) ? c : 0.0f;
        dhi = c > 0.0f ? minf(dhi, q) : dhi;
        dlo = c < 0.0f ? maxf(dlo, q) : dlo;
    }
    DHI = dhi;
    DLO = dlo;
}

// TWID: sum over the components of V(k) ln p_k, the basis partial pressures
// in atm: sum V(k) ln X(IBAS(k)) + (sum V(k)) X(NSV). Basis amounts at or
// below 0 are left out of the logarithmic sum. Reads NEL, IBAS, X.
float TWID(CalcState& S, const Vec1<float, kMaxElements>& V) {
    float sv = 0.0f, sl = 0.0f;
    for (int32_t k = 1; k <= S.NEL; ++k) {
        const float v = V(k);
        if (v == 0.0f) continue;
        sv += v;
        const float xb = S.X(S.IBAS(k));
        if (xb > 0.0f) sl += v * std::log(xb);
    }
    return sl + sv * S.X(S.NSV);
}

namespace {

// True for an ion or the electron: a species with a count on the charge
// pseudo-element.
bool chargedSpecies(const CalcState& S, int32_t j) {
    for (int32_t i = 1; i <= S.NEL; ++i)
        if (S.IEL(i) == 0 && S.ASP(i, j) != 0.0f) return true;
    return false;
}

// The species of status kStepped in increasing order into LIST(1..n); returns n.
// Four statuses at a time where the machine compares four at once.
int32_t steppedSpecies(const CalcState& S, int32_t* list) {
    int32_t n = 0;
    int32_t j = 1;
#if defined(__SSE2__)
    const __m128i stepped = _mm_set1_epi32(kStepped);
    for (; j + 3 <= S.NS; j += 4) {
        const __m128i st = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&S.ISTAT(j)));
        int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(st, stepped)));
        while (mask != 0) {
            list[++n] = j + __builtin_ctz(unsigned(mask));
            mask &= mask - 1;
        }
    }
#endif
    for (; j <= S.NS; ++j)
        if (S.ISTAT(j) == kStepped) list[++n] = j;
    return n;
}

// The body of TWITCH for NEL components.
template <int32_t NEL>
void correctionPass(CalcState& S, float& P, int32_t MODE) {
    static const FormatList fCoupled("(2I6,1P5E13.3)");
    static const FormatList fStatus("('0',80I1)");
    Vec1<float, kMaxElements> V;

    const float damp = maxf(kDampMin, kDampStart - float(S.ITER - 1) / kDampDrop);
    float gas = 0.0f;
    for (int32_t j = 1; j <= S.NG; ++j) gas += S.X(j);
    S.X(S.NSV) = std::log(P / gas);
    BasisLogs logs;
    logs.refreshAll(S);
    const ReactionTerms* terms = &currentTerms<NEL>(S);
    TraceThreshold threshold;
    // The trace amount's logarithm, as the minor-gas step takes it for a
    // species at TOLX; the shortcut for such species holds where TOLX is a
    // normal float well inside the range the bounds above rely on.
    const bool traceShortcut = S.TOLX > 1.0e-27f && S.TOLX < 1.0e6f;
    const float lnTolx = traceShortcut ? std::log(S.TOLX) : 0.0f;
    const bool traceLogSmall = std::fabs(lnTolx) < 128.0f;
    const double lnFloor = S.TOLX > 0.0f ? std::log(double(S.TOLX)) : -std::numeric_limits<double>::infinity();
    const bool raisedFloor = S.TOLX > TRACEAMOUNT(S);  // the final performance step's floor

    // A partial pass visits the species stepped last (status 9), in order:
    // listed here once instead of being looked for among all of them. A
    // basis species released during the pass takes status 9 and joins the
    // list when its turn is still to come.
    int32_t stepped[kMaxSpecies + 1];
    int32_t nStepped = MODE != 0 ? steppedSpecies(S, stepped) : 0;
    // Read once: the pass changes none of them.
    const bool shortcut = traceShortcut && traceLogSmall;
    const int32_t ng = S.NG;
    const float tolx = S.TOLX;
    const float lnpnPass = S.X(S.NSV);
    int32_t at = 0;
    for (int32_t next = 1;; ++next) {
        int32_t j;
        if (MODE == 0) {
            if (next > S.NS) break;
            j = next;
        } else {
            if (++at > nStepped) break;
            j = stepped[at];
        }
        if (S.ISTAT(j) <= kBasis) continue;
        if (MODE != 0 && S.ISTAT(j) != kStepped) continue;
        if (shortcut && j <= ng && S.X(j) == tolx && stillAtTrace<NEL>(S, *terms, logs, j, lnpnPass, lnTolx, threshold)) {
            S.ISTAT(j) = kAtEquilibrium;
            continue;
        }
        float f = damp;
        float dlo = 0.0f, dhi = 0.0f;
        bool haveBounds = false;
        auto needBounds = [&] {
            if (haveBounds) return;
            reactionBounds<NEL>(S, *terms, logs, dlo, dhi, j);
            haveBounds = true;
        };
        const float twid = reactionSum<NEL>(S, *terms, logs, V, j);
        const float lnpn = S.X(S.NSV);
        float dx = 0.0f;
        bool bounded = true;   // a Newton step or a reset: bounds and flag 4 apply
        bool newton = false;
        float a = 0.0f, dd = 0.0f;
        float xeq = 0.0f;
        bool belowFloor = false;  // a minor gas whose equilibrium amount is below TOLX

        if (S.X(j) <= 0.0f) {
            dx = S.TOLX - kRepair * S.X(j);
        } else {
            a = S.DGRT(j) - twid;
            S.ISTAT(j) = kAtEquilibrium;
            if (j > S.NG) {
                // Condensed species at activity 1: the residual itself.
                if (std::fabs(a) < kResidualTol) continue;
                if (a < 0.0f || S.X(j) > S.WTOT * kCondensedSmall) {
                    newton = true;
                } else {
                    if (S.X(j) == S.TOLX) continue;
                    dx = S.TOLX - S.X(j);
                }
            } else {
                if (lnpn + a >= kMinorGasLog) {
                    const double lnx = -(double(lnpn) + double(a));
                    const double lneq = lnx > kMinorGasFloorLog ? lnx : kMinorGasFloorLog;  // fmax
                    needBounds();
                    const float range = minf(-dlo, dhi);
                    const float share = quotient(S.X(j), range);
                    if (share < kMinorShare) dhi = kMinorBound * range;
                    const MinorGas m = minorGasOutcome(
                        S.X(j), [&S, j] { return lnAmount(S, j, S.X(j)); }, lneq, range, S.TOLX, share);
                    belowFloor = raisedFloor && lneq < lnFloor && kMinorShare * range < kFloorCycle * S.TOLX;
                    if (m == MinorGas::Unchanged) continue;
                    if (m == MinorGas::Floor) {
                        xeq = S.TOLX;
                        bounded = false;
                    } else if (m == MinorGas::Undecided) {
                        xeq = float(std::exp(lneq));
                        if (quotient(S.X(j) + xeq, range) <= kMinorShare) {
                            xeq = maxf(xeq, S.TOLX);
                            bounded = false;
                        }
                    }
                }
                if (bounded) {
                    a = lnAmount(S, j, S.X(j)) + a + lnpn;
                    if (std::fabs(a) <= kResidualTol) continue;
                    dd = 1.0f / S.X(j);
                    newton = true;
                }
            }
        }

        if (newton) {
            for (int32_t k = 1; k <= NEL; ++k) {
                const float v = V(k);
                if (v != 0.0f) dd += quotient(v * v, S.X(S.IBAS(k)));
            }
            float wcpl = 0.0f;
            if (S.IOPT(kCoupledDerivative) != 0) {
                // Coupled derivative of the condensed-phase balance: the
                // reaction's entropy change moves the temperature with it.
                int32_t ig = j <= S.NG ? 1 : 0;
                for (int32_t k = 1; k <= NEL; ++k)
                    if (S.IBAS(k) <= S.NG)
                        ig = int32_t(minf(maxf(float(ig) - S.RCOEF(j, k), -kGasChangeLimit), kGasChangeLimit));
                float sj = S.SMOL(j);
                for (int32_t k = 1; k <= NEL; ++k) sj -= S.SMOL(S.IBAS(k)) * S.RCOEF(j, k);
                wcpl = std::fmax(0.0f, float(ig) / S.GASMOL / kGasConstant * sj);
                // Amplification of a coupling term comparable to the derivative;
                // a small coupling term is taken as it is.
                float fac = 1.0f;
                if (wcpl > 0.5f * dd) fac = 1.5f;
                if (wcpl > dd) fac = 3.0f;
                if (wcpl > 1.5f * dd) fac = 5.0f;
                wcpl = wcpl * fac;
                if (S.IOPT(kTraceCoupled) != 0) WRITE(S, S.IOUT, fCoupled, {j, ig, wcpl, dd, P, a});
            }
            if (dd == 0.0f) {
                dd = kZeroDerivative;
                f = kFullStep;
            }
            dx = -a / (dd + wcpl);
            dx = maxf(dx, -f * S.X(j));
            S.ISTAT(j) = kStepped;
        }

        if (bounded) {
            needBounds();
            dx = maxf(dx, f * dlo);
            dx = minf(dx, f * dhi);
            // At the final performance step's floor, ten times the case's own,
            // a neutral minor gas whose equilibrium amount is below the floor,
            // on a reaction whose range is under 200 TOLX, stops at TOLX,
            // where its direct substitution would put it. There a Newton
            // step from TOLX can take it below 1 % of the range, the
            // substitution of the next full pass puts it back, and the two
            // alternate without end. The gases of an element present in
            // traces are all such gases at that floor, and the element moved
            // each time kept its other species from settling: every
            // equilibrium there ran into the iteration limit. Ions keep the
            // plain step (their amounts follow the charge balance), and so
            // do the chamber and exhaust searches at the case's own floor.
            if (belowFloor && !chargedSpecies(S, j)) dx = maxf(dx, minf(0.0f, S.TOLX - S.X(j)));
            if (std::fabs(dx) >= kSignificant * S.X(j) && S.X(j) + dx > S.TOLX) SLITE(S, kSignificantMove);
            S.X(j) = S.X(j) + dx;
        } else {
            if (std::fabs(1.0f - S.X(j) / xeq) < kSubstTol) continue;
            dx = xeq - S.X(j);
            S.ISTAT(j) = kSetDirectly;
            S.X(j) = xeq;
        }

        int32_t cand = 0, candK = 0;
        float candX = 0.0f;
        const int32_t nterms = terms->n[j];
        for (int32_t e = 0; e < nterms; ++e) {
            const int32_t k = terms->k[j][e];
            const float c = S.RCOEF(j, k);
            const int32_t b = S.IBAS(k);
            S.X(b) = S.X(b) - dx * c;
            logs.refresh(S, k);
            if (S.X(b) < kExchange * S.X(j) && (cand == 0 || S.X(b) <= candX)) {
                cand = b;
                candK = k;
                candX = S.X(b);
            }
        }
        if (cand != 0) {
            TABLO(S, cand, j, candK);
            logs.refreshAll(S);
            terms = &currentTerms<NEL>(S);
            if (MODE != 0 && cand > j && S.ISTAT(cand) == kStepped) {
                int32_t i = ++nStepped;
                while (i > at + 1 && stepped[i - 1] > cand) {
                    stepped[i] = stepped[i - 1];
                    --i;
                }
                stepped[i] = cand;
            }
        }
    }

    if (S.IOPT(kTraceExchange) == 1) {
        ValueList st;
        for (int32_t j = 1; j <= S.NS; ++j) st.add(S.ISTAT(j));
        WRITE(S, S.IOUT, fStatus, st);
    }
}

}  // namespace

// TWITCH: one correction pass at pressure P (atm). MODE 0 visits every
// non-basis species, any other MODE only those with status 9. Sets X(NSV) =
// ln(P / gas total) at the start; moves X and the basis amounts; updates
// ISTAT (1 at equilibrium or reset, 8 set directly, 9 stepped); may exchange
// basis species (TABLO). Reads ITER for the damping, IOPT(kCoupledDerivative) for the coupled
// derivative (SMOL, GASMOL), IOPT(kTraceCoupled)/IOPT(kTraceExchange) for diagnostics. Raises flag 4
// when a species changed by 1/10000 of its amount or more.
void TWITCH(CalcState& S, float& P, int32_t MODE) {
    // One instance of the pass per component count, so that every loop over
    // the components has a fixed length.
    switch (S.NEL) {
        case 0: correctionPass<0>(S, P, MODE); break;
        case 1: correctionPass<1>(S, P, MODE); break;
        case 2: correctionPass<2>(S, P, MODE); break;
        case 3: correctionPass<3>(S, P, MODE); break;
        case 4: correctionPass<4>(S, P, MODE); break;
        case 5: correctionPass<5>(S, P, MODE); break;
        case 6: correctionPass<6>(S, P, MODE); break;
        case 7: correctionPass<7>(S, P, MODE); break;
        case 8: correctionPass<8>(S, P, MODE); break;
        case 9: correctionPass<9>(S, P, MODE); break;
        case 10: correctionPass<10>(S, P, MODE); break;
        case 11: correctionPass<11>(S, P, MODE); break;
        case 12: correctionPass<12>(S, P, MODE); break;
        default: indexFault(S.NEL, kMaxElements);
    }
}
