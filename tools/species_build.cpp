// Which NASA products become species records, and how.
#include "tools/species_build.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "calculator/state/calc_state.h"
#include "tools/prune_rules.h"
#include "tools/species_names.h"

namespace species_build {
namespace {

constexpr double kCountTolerance = 1e-6;  // a NASA count this close to an integer is one
constexpr double kMinSpan = 1.0;          // K: a phase must exist over at least this above 298.15 K
constexpr int kSplitCandidates = 16;      // evenly spaced split points tried for a condensed phase
// Tops of the second gas range tried in turn, K; the lowest still covers
// every chamber temperature of ordinary propellants.
constexpr double kGasTops[] = {6000.0, 5500.0, 5000.0, 4500.0, 4000.0, 3500.0, 3000.0};
// Split points of the gas ranges tried in turn, K: 1000 first.
constexpr double kGasSplits[] = {1000.0, 1500.0, 2000.0, 2500.0};
constexpr double kGoodFit = 0.1;      // a fit this fraction of its limits needs no other split
constexpr int kMaxPieceDepth = 3;     // a condensed phase is cut into at most 8 pieces
constexpr double kMinPiece = 4.0;     // K: no piece is cut shorter

// ELTAB number of a NASA symbol (upper case), 0 for the electron, -1 if none.
int32_t elementNumber(const std::string& sym) {
    if (sym == "E") return 0;
    const std::string padded = (sym + "  ").substr(0, 2);
    for (int32_t k = 1; k <= kElementNumbers; ++k)
        if (padded == ELTAB[k]) return k;
    return -1;
}

// Formula pairs (count, element) with the charge last; false with a reason.
bool mapFormula(const nasa::Entry& e, std::vector<std::pair<int32_t, int32_t>>& pairs, std::string& why) {
    int32_t charge = 0;
    for (const auto& [sym, cnt] : e.formula) {
        const double r = std::round(cnt);
        if (std::fabs(cnt - r) > kCountTolerance || r == 0) {
            why = "non-integer atom count of " + sym;
            return false;
        }
        const int32_t k = elementNumber(sym);
        if (k < 0) {
            why = "element " + sym + " is not in the element table";
            return false;
        }
        if (k == 0)
            charge -= static_cast<int32_t>(r);  // NASA counts electrons: one electron is charge -1
        else
            pairs.emplace_back(static_cast<int32_t>(r), k);
    }
    if (charge != 0) pairs.emplace_back(charge, 0);
    if (pairs.size() > static_cast<size_t>(kMaxPairs)) {
        why = "more than 7 formula pairs";
        return false;
    }
    return true;
}

// GIBBS blends two joined ranges linearly within this many kelvin of their
// common bound; the fits are checked there as GIBBS evaluates them.
constexpr double kBlendHalfWidth = 10.0;

// A check within the limits does not change the choice among the splits;
// one outside them rules the split out.
double gate(double ratio) { return ratio > 1.0 ? ratio : 0.0; }

struct Fitted {
    shomate::Coeffs c[2];
    double lo[2], hi[2];
    shomate::Errors e[2];
    shomate::Errors blend;  // in the band where GIBBS blends the two ranges
    // the ranges on their own, the blend left aside
    double apartScore() const { return std::max(e[0].score(), e[1].score()); }
    double score() const { return std::max(apartScore(), gate(blend.score())); }
};

void fitRanges(const shomate::Target& f, double lo, double split, double hi, Fitted& out,
               double looseFrom = shomate::kNoLoose) {
    out.lo[0] = lo;
    out.hi[0] = split;
    out.lo[1] = split;
    out.hi[1] = hi;
    for (int m = 0; m < 2; ++m) {
        out.c[m] = shomate::fit(f, out.lo[m], out.hi[m], looseFrom);
        out.e[m] = shomate::check(out.c[m], f, out.lo[m], out.hi[m], looseFrom);
    }
    out.blend = shomate::checkBlend(out.c[0], out.c[1], f, split, kBlendHalfWidth, lo, hi, looseFrom);
}

// One range only: the second is a copy that GIBBS never reaches (it does not
// join the first, so nothing is blended and T above the top is penalised).
void fitSingle(const shomate::Target& f, double lo, double hi, Fitted& out, double looseFrom = shomate::kNoLoose) {
    out.lo[0] = out.lo[1] = lo;
    out.hi[0] = out.hi[1] = hi;
    out.c[0] = out.c[1] = shomate::fit(f, lo, hi, looseFrom);
    out.e[0] = out.e[1] = shomate::check(out.c[0], f, lo, hi, looseFrom);
    out.blend = shomate::Errors();
}

std::string errorsText(const shomate::Errors& e) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "fit misses the limits: dCp %.3f dH %.1f dS %.4f dG %.1f", e.cp, e.h, e.s, e.g);
    return buf;
}


shomate::Errors worstOf(shomate::Errors w, const Fitted& f) {
    for (int m = 0; m < 2; ++m) {
        w.cp = std::max(w.cp, f.e[m].cp);
        w.h = std::max(w.h, f.e[m].h);
        w.s = std::max(w.s, f.e[m].s);
        w.g = std::max(w.g, f.e[m].g);
        w.ratio = std::max(w.ratio, f.e[m].ratio);
    }
    for (const shomate::Errors* x : {&f.blend}) {
        w.cp = std::max(w.cp, x->cp);
        w.h = std::max(w.h, x->h);
        w.s = std::max(w.s, x->s);
        w.g = std::max(w.g, x->g);
        w.ratio = std::max(w.ratio, x->ratio);
    }
    return w;
}

// Gas ranges: 298.15-1000 K and 1000-6000 K. A gas that cannot meet the
// limits so (electronic excitation makes some Cp curves too bent for one
// fit over 1000-6000 K) moves the split up; failing that, the limits above
// 4000 K are wider (shomate::kLooseFactor). Failing that too, the gas is cut
// into consecutive records as a condensed phase is: the first ends at the
// highest top where two ranges still meet the limits, the rest of its data
// up to 6000 K follows in further records (fitCondensed, further below).
bool fitGasTop(const shomate::Target& f, double lo, double top, double looseFrom, Fitted& fit, Fitted& best,
               bool& first) {
    for (double split : kGasSplits) {
        if (lo < split && top > split) {
            fitRanges(f, lo, split, top, fit, looseFrom);
        } else if (split == kGasSplits[0]) {
            fitSingle(f, lo, top, fit, looseFrom);
        } else {
            continue;
        }
        if (first || fit.score() < best.score()) best = fit;
        first = false;
        if (fit.score() <= 1.0) return true;
    }
    return false;
}

bool fitCondensed(const shomate::Target& f, const std::vector<double>& bounds, double lo, double hi,
                  std::vector<Fitted>& pieces, int depth = 0);

bool fitGas(const shomate::Target& f, double lo, double hi, std::vector<Fitted>& pieces) {
    bool first = true;
    Fitted fit, best;
    pieces.clear();
    for (double top : kGasTops) {
        const double h2 = std::min(hi, top);
        if (fitGasTop(f, lo, h2, shomate::kNoLoose, fit, best, first) ||
            (top == kGasTops[0] && h2 > shomate::kLooseFrom && fitGasTop(f, lo, h2, shomate::kLooseFrom, fit, best, first))) {
            pieces.push_back(fit);
            const double end = std::min(hi, kGasTops[0]);
            if (h2 >= end) return true;
            // the rest: one range if that meets the limits, else as a condensed phase
            fitSingle(f, h2, end, fit);
            if (fit.score() <= 1.0) {
                pieces.push_back(fit);
                return true;
            }
            return fitCondensed(f, {}, h2, end, pieces);
        }
        if (h2 <= kTsplitGas) break;
    }
    pieces.push_back(best);
    return false;
}

// The two ranges of a condensed phase (or of a piece of one), split where
// they fit best: at one of NASA's interval bounds, or on an even grid.
// `apart`, when given, receives the split whose two ranges fit best on their
// own, the blend band left aside.
void fitTwoRanges(const shomate::Target& f, const std::vector<double>& bounds, double lo, double hi, Fitted& fit,
                  Fitted* apart = nullptr) {
    std::vector<double> splits;
    for (double s : bounds)
        if (s > lo + kMinSpan && s < hi - kMinSpan) splits.push_back(s);
    for (int k = 1; k < kSplitCandidates; ++k) splits.push_back(lo + (hi - lo) * k / kSplitCandidates);
    bool first = true;
    for (double s : splits) {
        Fitted trial;
        fitRanges(f, lo, s, hi, trial);
        if (apart && (first || trial.apartScore() < apart->apartScore())) *apart = trial;
        if (first || trial.score() < fit.score()) fit = trial;
        first = false;
        if (fit.score() < kGoodFit) break;
    }
}

// A condensed phase whose Cp has a lambda peak or a step (magnetic and
// order-disorder transitions) may need more than two ranges: it is then cut
// into consecutive pieces, each a record of its own, at NASA's bound nearest
// the middle (or the middle). Where two ranges meet the limits each on its
// own but not in the band where GIBBS blends them (a step in NASA's H, as
// ALN(L) has at 2700 K, or a short range inside the band), they become two
// records of one range each, which GIBBS does not blend. The pieces join at
// equal G, as phases do.
bool fitCondensed(const shomate::Target& f, const std::vector<double>& bounds, double lo, double hi,
                  std::vector<Fitted>& pieces, int depth) {
    Fitted fit, apart;
    fitTwoRanges(f, bounds, lo, hi, fit, &apart);
    if (fit.score() <= 1.0) {
        pieces.push_back(fit);
        return true;
    }
    if (apart.apartScore() <= 1.0) {
        for (int m = 0; m < 2; ++m) {
            Fitted one;
            one.c[0] = one.c[1] = apart.c[m];
            one.lo[0] = one.lo[1] = apart.lo[m];
            one.hi[0] = one.hi[1] = apart.hi[m];
            one.e[0] = one.e[1] = apart.e[m];
            pieces.push_back(one);
        }
        return true;
    }
    if (depth >= kMaxPieceDepth || hi - lo < kMinPiece) {
        pieces.push_back(fit);
        return false;
    }
    double cut = 0.5 * (lo + hi);
    double bestDistance = HUGE_VAL;
    for (double s : bounds)
        if (s > lo + kMinSpan && s < hi - kMinSpan && std::fabs(s - 0.5 * (lo + hi)) < bestDistance) {
            bestDistance = std::fabs(s - 0.5 * (lo + hi));
            cut = s;
        }
    return fitCondensed(f, bounds, lo, cut, pieces, depth + 1) && fitCondensed(f, bounds, cut, hi, pieces, depth + 1);
}

}  // namespace

std::string symbolOf(int32_t element) {
    if (element == 0) return "E";
    std::string s = ELTAB[element];
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

shomate::Target nasaTarget(const std::vector<const nasa::Entry*>& parts) {
    const bool gas = parts.front()->phase == 0;
    return [parts, gas](double T, double& cp, double& h, double& s) {
        const nasa::Interval* r = nullptr;
        for (const nasa::Entry* e : parts) {
            r = nasa::intervalAt(*e, T);
            if (r) break;
        }
        if (!r) r = T < parts.front()->ranges.front().tlo ? &parts.front()->ranges.front() : &parts.back()->ranges.back();
        double cpR, hRT, sR;
        nasa::cpHs(*r, T, cpR, hRT, sR);
        const double R = nasa::kR / nasa::kCal;
        cp = cpR * R;
        h = hRT * R * T;
        s = sR * R - (gas ? kBarToAtmEntropy : 0.0);
    };
}

void buildAll(const std::vector<nasa::Entry>& entries, std::vector<Built>& built, std::vector<LeftOut>& left) {
    std::vector<Built> gases, condensed;
    std::set<std::string> taken;
    for (size_t i = 0; i < entries.size(); ++i) {
        const nasa::Entry& e = entries[i];
        if (e.reactant) continue;
        // a condensed phase may be given as consecutive entries of one name
        std::vector<const nasa::Entry*> parts{&e};
        while (e.phase != 0 && i + 1 < entries.size() && entries[i + 1].name == e.name &&
               !entries[i + 1].reactant && !entries[i + 1].ranges.empty())
            parts.push_back(&entries[++i]);
        if (e.ranges.empty()) {
            left.push_back({e.name, "no temperature intervals"});
            continue;
        }
        Built b;
        b.nasaName = e.name;
        b.gas = e.phase == 0;
        std::string why;
        if (!mapFormula(e, b.pairs, why)) {
            left.push_back({e.name, why});
            continue;
        }
        why = prune_rules::reasonToLeaveOut(e, b.pairs);
        if (!why.empty()) {
            left.push_back({e.name, why});
            continue;
        }
        const double tlo = parts.front()->ranges.front().tlo, thi = parts.back()->ranges.back().thi;
        double lo = std::max(kTlow, tlo);
        const double hi = b.gas ? std::min(kThighGas, thi) : thi;
        // A phase that exists only below 298.15 K (ice) keeps NASA's own
        // range: it is what the cold end of a long expansion condenses to.
        if (!b.gas && hi - lo < kMinSpan) lo = tlo;
        if (hi - lo < kMinSpan) {
            left.push_back({e.name, "exists only below 298.15 K"});
            continue;
        }
        const shomate::Target f = nasaTarget(parts);
        std::vector<Fitted> pieces;
        bool ok;
        if (b.gas) {
            ok = fitGas(f, lo, hi, pieces);
        } else {
            std::vector<double> bounds;
            for (const nasa::Entry* p : parts)
                for (const nasa::Interval& r : p->ranges)
                    if (r.thi > lo + kMinSpan && r.thi < hi - kMinSpan) bounds.push_back(r.thi);
            pieces.clear();
            ok = fitCondensed(f, bounds, lo, hi, pieces);
        }
        if (!ok) {
            shomate::Errors w;
            for (const Fitted& fit : pieces) w = worstOf(w, fit);
            left.push_back({e.name, errorsText(w)});
            continue;
        }
        for (size_t n = 0; n < pieces.size(); ++n) {
            const Fitted& fit = pieces[n];
            Built piece = b;
            piece.name = species_names::uniqueName(e.name, !b.gas, taken);
            if (piece.name.empty()) {
                left.push_back({e.name, "no free short name"});
                continue;
            }
            piece.dhf = static_cast<float>(e.hf / (1000.0 * nasa::kCal));
            for (int m = 0; m < 2; ++m) {
                piece.fit[m] = fit.c[m];
                piece.tmin[m] = static_cast<float>(fit.lo[m]);
                piece.tmax[m] = static_cast<float>(fit.hi[m]);
            }
            // Two records of one gas must not both exist at their common
            // bound: the equilibrium would count the gas twice there. The
            // further piece starts at the next float above it.
            if (b.gas && n > 0) piece.tmin[0] = std::nextafter(piece.tmin[0], HUGE_VALF);
            piece.worst = worstOf(shomate::Errors(), fit);
            (b.gas ? gases : condensed).push_back(piece);
        }
    }
    built = gases;
    built.insert(built.end(), condensed.begin(), condensed.end());
}

}  // namespace species_build
