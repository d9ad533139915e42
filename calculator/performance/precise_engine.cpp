// The precise method's states: the chamber, the frozen line and the
// shifting line, every one from the Gibbs-minimisation engine, started from
// what the case itself gives (never from the case before), and the
// figures of the performance block from them.
//
// The frozen line holds the chamber composition, its condensed products in
// their chamber phase: a particle that leaves the chamber liquid has no time
// to crystallise in the nozzle (a frozen flow is one too fast for any
// reaction, and freezing is one), and NASA CEA holds them so. Beyond its
// data such a phase is continued with the heat capacity at their end.
#include "calculator/performance/precise_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "calculator/performance/additional_figures.h"
#include "calculator/performance/performance.h"
#include "calculator/performance/precise_isentrope.h"
#include "calculator/records/format_records.h"

namespace {

constexpr double kFirstChamberT = 3800.0;  // K: the start of every chamber search
constexpr double kExitTExponent = 0.25;    // d ln T / d ln P of a first frozen guess
constexpr double kMostStartStep = 0.3;     // largest move of a start's ln T along the isentrope

gibbs::Target targetOf(const CalcState& S) {
    gibbs::Target t;
    t.b0.resize(size_t(S.NEL));
    for (int32_t j = 1; j <= S.NEL; ++j) t.b0[size_t(j - 1)] = S.BGA(j);
    t.P = S.PC;
    t.h0 = S.HPROP;
    return t;
}

// The key of a state's condensed set.
uint64_t phasesOf(const gibbs::State& st) {
    uint64_t key = 0;
    for (size_t c = 0; c < st.in.size(); ++c)
        if (st.in[c]) key = key * 1000003u + uint64_t(c + 1);
    return key;
}

IsentropePoint pointOf(const gibbs::Mixture& m, uint64_t phases = 0) {
    IsentropePoint s;
    s.phases = phases;
    s.ok = std::isfinite(m.H) && std::isfinite(m.V) && m.V > 0.0;
    s.x = std::log(m.P);
    s.T = m.T;
    s.P = m.P;
    s.H = m.H;
    s.V = m.V;
    s.gammaS = m.gammaS;
    s.dlnT = m.dlnT;
    return s;
}

// Figures of mode M from its exit and throat states.
void lineFigures(CalcState& S, int32_t M, double H0, const IsentropePoint& e, const IsentropePoint& t,
                 bool found, bool exitIsThroat) {
    PerformanceWork& W = S.perf;
    W.ISP[M] = float(kImpulsePerRootCal * std::sqrt(std::max(H0 - e.H, 0.0) / S.WTOT));
    W.EXT[M] = float(e.T);
    W.THROATFOUND[M] = found;
    W.THROATSOUND[M] = found && t.H < H0;
    if (!W.THROATSOUND[M]) {
        // Only the impulse, its density impulse and the exit are printed.
        W.PSTAR[M] = W.TSTAR[M] = W.OPTEX[M] = W.ISEX[M] = 0.0f;
        throatFigures(S, M, std::numeric_limits<float>::quiet_NaN());
        return;
    }
    const double AE = e.V / std::sqrt(H0 - e.H);
    const double ASTAR = t.V / std::sqrt(H0 - t.H);
    W.PSTAR[M] = float(t.P);
    W.TSTAR[M] = float(t.T);
    W.OPTEX[M] = float(AE / ASTAR);
    W.ISEX[M] = exitIsThroat ? float(t.gammaS) : float(2.0 * (H0 - t.H) / (kCalPerLitreAtm * t.P * t.V));
    W.THROAT[M] = FlowState{float(t.T), float(t.P), float(t.H), float(t.V)};
    throatFigures(S, M, float(ASTAR));
}

// The shifting isentrope: each state from the last one found, its
// temperature moved along the isentrope's slope there.
class ShiftingLine {
public:
    ShiftingLine(const PreciseCase& c, double PC)
        : p(c.problem), t(c.chamberTarget), cur(c.chamber), curX(std::log(PC)), curSlope(c.chamberMix.dlnT) {
        t.given = gibbs::Given::SP;
    }
    IsentropePoint operator()(double x) {
        if (step(x)) return pointOf(cur.mix, phasesOf(cur));
        // Where neither start converges (the condensed set changes too much
        // on the way), the states between, each from the one before.
        const gibbs::State kept = cur;
        const double keptX = curX, keptSlope = curSlope;
        const int32_t n = int32_t(std::ceil(std::fabs(x - curX) / kSubStep));
        const double from = curX;
        for (int32_t k = 1; k <= n; ++k)
            if (!step(from + (x - from) * k / n)) {
                cur = kept;
                curX = keptX;
                curSlope = keptSlope;
                return IsentropePoint{};
            }
        return pointOf(cur.mix, phasesOf(cur));
    }

    // The last state found.
    const gibbs::State& state() const { return cur; }

private:
    static constexpr double kSubStep = 0.1;  // ln P between the states of a step that failed
    // The state at x from the last one: false when none is found.
    bool step(double x) {
        t.P = std::exp(x);
        gibbs::State st = cur;
        if (cur.alongKnown)
            gibbs::moveAlong(p, st, x - curX);
        else
            st.T = cur.T * std::exp(std::max(-kMostStartStep, std::min(kMostStartStep, curSlope * (x - curX))));
        if (!gibbs::solve(p, t, st)) {
            // From the last state as it was, where the moved start does not converge.
            st = cur;
            if (!gibbs::solve(p, t, st)) return false;
        }
        cur = st;
        curX = x;
        if (std::isfinite(st.mix.dlnT) && st.mix.dlnT > 0.0) curSlope = st.mix.dlnT;
        return true;
    }

    const gibbs::Problem& p;
    gibbs::Target t;
    gibbs::State cur;
    double curX, curSlope;
};

// The shifting exit at the target's pressure reached along the isentrope
// from the chamber in steps of at most kAlongStep in ln P, each state from
// the one before: for an exit whose condensed set the direct start from the
// chamber does not reach.
constexpr double kAlongStep = 0.5;
bool exitAlongTheLine(const PreciseCase& c, const gibbs::Target& t, gibbs::State& exit) {
    ShiftingLine line(c, c.chamberTarget.P);
    const double xc = std::log(c.chamberTarget.P), xe = std::log(t.P);
    const int32_t n = std::max(1, int32_t(std::ceil((xc - xe) / kAlongStep)));
    for (int32_t k = 1; k <= n; ++k)
        if (!line(xc - (xc - xe) * k / n).ok) return false;
    exit = line.state();
    return gibbs::solve(c.problem, t, exit);
}

// Pressures below the chamber's, as fractions of it, at which an exit given
// by its area ratio looks for the lower end of its throat's bracket: the
// first where the mass flux falls again.
constexpr double kThroatBracketEnds[] = {0.05, 1.0e-3, 1.0e-5};

// The exit of a line given by its area ratio (option column 11): the
// throat between the chamber and the first bracket end past it, then the
// state of the area ratio below it. False when either is not found.
bool exitAtAreaRatio(const IsentropeAt& at, const CalcState& S, double H0, double gamma0, uint64_t chamberPhases,
                     IsentropePoint& exit) {
    const double xc = std::log(double(S.PC));
    for (double f : kThroatBracketEnds) {
        const IsentropePoint low = at(xc + std::log(f));
        if (!low.ok) return false;
        IsentropePoint th;
        bool exitIsThroat = false;
        if (!sonicState(at, H0, xc, gamma0, low, chamberPhases, th, exitIsThroat)) return false;
        if (exitIsThroat) continue;  // the mass flux still grows there: further down
        return areaExit(at, H0, th, double(S.perf.EXITAREA), exit);
    }
    return false;
}

// A state of a line for the block of additional figures: the entropy the
// chamber's, the gas moles P V / (R T) with R in the engine's l atm, the
// velocity from the enthalpy drop.
FigureState figureOf(const IsentropePoint& s, double H0, double s0, double gammaS, float wtot) {
    FigureState f{};
    f.P = float(s.P);
    f.T = float(s.T);
    f.H = float(s.H);
    f.S = float(s0);
    f.V = float(s.V);
    f.gasMoles = float(s.P * s.V * double(kCalPerLitreAtm) / (gibbs::kR * s.T));
    f.weight = wtot;
    f.velocity = float(std::sqrt(double(kTwiceJoulesPerCal) * std::max(H0 - s.H, 0.0) / double(wtot)));
    f.gammaS = float(gammaS);
    f.M1n = f.weight / f.gasMoles;
    return f;
}

// perf.FIGURES[M] from the chamber and the line's throat and exit: on the
// frozen line every exponent the frozen one (the chamber's too), on the
// shifting line the equilibrium one.
void keepPreciseLineFigures(CalcState& S, const PreciseCase& c, int32_t M) {
    PerformanceWork& W = S.perf;
    LineFigures& L = W.FIGURES[M];
    L = LineFigures{};
    const gibbs::Mixture& ch = c.chamberMix;
    const double H0 = ch.H, s0 = ch.S;
    const double chamberGamma = M == 0 ? ch.cpFrozen / (ch.cpFrozen - gibbs::kR * ch.gas) : ch.gammaS;
    const IsentropePoint& e = c.exit[M];
    L.filled = e.ok;
    if (!L.filled) return;
    L.chamber = figureOf(pointOf(ch), H0, s0, chamberGamma, S.WTOT);
    L.chamber.velocity = 0.0f;
    L.exit = figureOf(e, H0, s0, e.gammaS, S.WTOT);
    L.throatKnown = W.THROATSOUND[M] && c.throat[M].ok;
    if (L.throatKnown) L.throat = figureOf(c.throat[M], H0, s0, c.throat[M].gammaS, S.WTOT);
    L.areaRatio = W.OPTEX[M];
    L.cstar = lineCstar(S, M);
}

// The chamber the thread found last, for the expansion that follows it on
// the same thread: it is the same state as finding it again.
struct LastChamber {
    const CalcState* S = nullptr;
    int32_t icase = -1, table = -1, ns = -1;
    float pc = 0.0f, hprop = 0.0f, wtot = 0.0f;
    PreciseCase c;
    bool valid = false;
    bool matches(const CalcState& s) const {
        return valid && S == &s && icase == s.reader.ICASE && table == s.speciesTable && ns == s.NS &&
               pc == s.PC && hprop == s.HPROP && wtot == s.WTOT;
    }
};
thread_local LastChamber lastChamber;

}  // namespace

void loadState(CalcState& S, const gibbs::Problem& p, const gibbs::State& st, const gibbs::Mixture& m) {
    // The functions of every species at once, as the engine evaluates them.
    static thread_local std::vector<gibbs::Functions> fs;
    fs.resize(size_t(p.ns));
    gibbs::functionsAll(p, st.T, fs.data());
    for (int32_t k = 0; k < p.ns; ++k) {
        S.X(k + 1) = float(gibbs::moles(p, st, k));
        const gibbs::Functions& f = fs[size_t(k)];
        S.CPMOL(k + 1) = float(f.cp * gibbs::kR);
        S.HMOL(k + 1) = float(f.h * gibbs::kR * st.T);
        S.SMOL(k + 1) = float(f.s * gibbs::kR);
        S.GMOL(k + 1) = float((f.h - f.s) * gibbs::kR * st.T);
    }
    S.GASMOL = float(m.gas);
    S.CPMIX = float(m.cpFrozen);
    S.X(S.NSV) = float(m.P / m.gas);
    S.TK = float(st.T);
}

bool preciseChamber(CalcState& S, PreciseCase& c, float& SCH) {
    c.problem = gibbs::problemFrom(S);
    c.chamberTarget = targetOf(S);
    gibbs::Target& t = c.chamberTarget;
    if (S.IOPT(kFixedTemperature) != 0) {
        t.given = gibbs::Given::TP;
        t.T = S.PE;
    } else {
        t.given = gibbs::Given::HP;
    }
    // The starts, tried in turn: each depends on the case alone. A chamber
    // whose condensed products decide its temperature (a metal boiling, an
    // oxide melting) can run into a set of them that holds no state, from
    // which a later test of the set or a cooler start keeps clear.
    struct Start {
        double T;
        int32_t earlyTests;
    };
    // The last three for nearly gas-free thermite chambers at low pressure
    // (Fe2O3/Al at 1 psia), which the others do not reach.
    static const Start kStarts[] = {{kFirstChamberT, 3}, {kFirstChamberT, 12}, {2000.0, 3}, {2000.0, 30},
                                    {1200.0, 3},         {1200.0, 30},         {2600.0, 3}, {2600.0, 30},
                                    {5000.0, 3}};
    // First from the major products of the elements; then the even starts.
    gibbs::majorProductsStart(c.problem, t, t.given == gibbs::Given::TP ? t.T : kFirstChamberT, c.chamber);
    bool found = gibbs::solve(c.problem, t, c.chamber);
    for (const Start& s : kStarts) {
        if (found) break;
        gibbs::startState(c.problem, t, t.given == gibbs::Given::TP ? t.T : s.T, c.chamber);
        found = gibbs::solve(c.problem, t, c.chamber, s.earlyTests);
        if (found) break;
    }
    if (!found) {
        CASEERR(S, "NO EQUILIBRIUM FOUND IN THE CHAMBER");
        return false;
    }
    c.chamberMix = c.chamber.mix;
    loadState(S, c.problem, c.chamber, c.chamberMix);
    SCH = float(c.chamberMix.S);
    t.s0 = c.chamberMix.S;
    LastChamber& last = lastChamber;
    last.S = &S;
    last.icase = S.reader.ICASE;
    last.table = S.speciesTable;
    last.ns = S.NS;
    last.pc = S.PC;
    last.hprop = S.HPROP;
    last.wtot = S.WTOT;
    last.c = c;
    last.valid = true;
    return true;
}

bool preciseChamberAgain(CalcState& S, PreciseCase& c, float& SCH) {
    if (lastChamber.matches(S)) {
        c = std::move(lastChamber.c);
        lastChamber.valid = false;
        loadState(S, c.problem, c.chamber, c.chamberMix);
        SCH = float(c.chamberMix.S);
        return true;
    }
    c.problem = gibbs::problemFrom(S);
    c.chamberTarget = targetOf(S);
    gibbs::Target& t = c.chamberTarget;
    t.given = S.IOPT(kFixedTemperature) != 0 ? gibbs::Given::TP : gibbs::Given::HP;
    t.T = S.IOPT(kFixedTemperature) != 0 ? S.PE : S.TK;
    const gibbs::Problem& p = c.problem;
    gibbs::State& st = c.chamber;
    gibbs::startState(p, t, S.TK, st);
    if (S.GASMOL > 0.0f) st.lnN = std::log(double(S.GASMOL));
    for (int32_t j = 0; j < p.ng; ++j)
        st.lnn[size_t(j)] = S.X(j + 1) > 0.0f ? std::log(double(S.X(j + 1))) : st.lnN - 300.0;
    for (int32_t k = p.ng; k < p.ns; ++k) {
        st.in[size_t(k - p.ng)] = S.X(k + 1) > 0.0f ? 1 : 0;
        st.nc[size_t(k - p.ng)] = S.X(k + 1);
    }
    if (!gibbs::solve(p, t, st)) return preciseChamber(S, c, SCH);
    c.chamberMix = st.mix;
    loadState(S, p, st, c.chamberMix);
    SCH = float(c.chamberMix.S);
    t.s0 = c.chamberMix.S;
    return true;
}

bool preciseFrozenLine(CalcState& S, PreciseCase& c) {
    const gibbs::Problem& p = c.problem;
    const double H0 = c.chamberMix.H, s0 = c.chamberMix.S;
    double T = c.chamber.T * std::pow(S.PE / S.PC, kExitTExponent);
    gibbs::Frozen frozen(p, c.chamber);
    auto at = [&](double x) {
        const double P = std::exp(x);
        IsentropePoint s;
        if (!frozen.solveT(P, s0, T)) return s;
        return pointOf(frozen.mixture(T, P));
    };
    const double gamma0 = c.chamberMix.cpFrozen / (c.chamberMix.cpFrozen - gibbs::kR * c.chamberMix.gas);
    IsentropePoint e;
    if (exitByAreaRatio(S)) {
        T = c.chamber.T;
        if (!exitAtAreaRatio(at, S, H0, gamma0, 0, e)) {
            CASEERR(S, "NO EXIT STATE AT THE GIVEN AREA RATIO");
            return false;
        }
    } else {
        e = at(std::log(double(S.PE)));
    }
    if (!e.ok) {
        CASEERR(S, "NO FROZEN STATE FOUND AT THE EXIT");
        return false;
    }
    T = c.chamber.T;
    IsentropePoint t;
    bool exitIsThroat = false;
    const bool found = sonicState(at, H0, std::log(double(S.PC)), gamma0, e, 0, t, exitIsThroat);
    lineFigures(S, 0, H0, e, t, found, exitIsThroat);
    if (exitByAreaRatio(S) && S.perf.THROATSOUND[0]) S.perf.OPTEX[0] = S.perf.EXITAREA;
    c.throat[0] = t;
    c.exit[0] = e;
    c.lineFound[0] = found;
    if (additionalFigures(S)) keepPreciseLineFigures(S, c, 0);
    return true;
}

bool preciseShiftingExit(CalcState& S, PreciseCase& c, gibbs::State& exit, float& HE) {
    gibbs::Target t = c.chamberTarget;
    t.given = gibbs::Given::SP;
    t.P = S.PE;
    exit = c.chamber;
    bool solved = false;
    if (exitByAreaRatio(S)) {
        // The exit pressure is that of the area ratio on this line's own isentrope.
        ShiftingLine line(c, double(S.PC));
        IsentropePoint e;
        if (!exitAtAreaRatio(line, S, c.chamberMix.H, c.chamberMix.gammaS, phasesOf(c.chamber), e)) {
            CASEERR(S, "NO EXIT STATE AT THE GIVEN AREA RATIO");
            return false;
        }
        S.PE = float(e.P);
        t.P = S.PE;
        exit.T = e.T;
    } else if (c.chamber.alongKnown) {
        // The chamber moved along its isentrope's slope to the exit pressure:
        // the gases' shift with the pressure and the temperature's together.
        gibbs::moveAlong(c.problem, exit, std::log(double(S.PE) / double(S.PC)));
        solved = gibbs::solve(c.problem, t, exit);
        if (!solved) {
            exit = c.chamber;
            exit.T = c.chamber.T * std::pow(S.PE / S.PC, kExitTExponent);
        }
    } else {
        exit.T = c.chamber.T * std::pow(S.PE / S.PC, kExitTExponent);
    }
    if (!solved && !gibbs::solve(c.problem, t, exit) && !exitAlongTheLine(c, t, exit)) {
        CASEERR(S, "NO EQUILIBRIUM FOUND AT THE EXIT");
        return false;
    }
    const gibbs::Mixture m = exit.mix;
    loadState(S, c.problem, exit, m);
    HE = float(m.H);
    return true;
}

void preciseShiftingFigures(CalcState& S, PreciseCase& c, const gibbs::State& exit, int32_t rows) {
    PerformanceWork& W = S.perf;
    const double H0 = c.chamberMix.H;
    ShiftingLine at(c, double(S.PC));
    const IsentropePoint e = pointOf(exit.mix, phasesOf(exit));
    IsentropePoint th;
    bool exitIsThroat = false;
    const bool found =
        sonicState(at, H0, std::log(double(S.PC)), c.chamberMix.gammaS, e, phasesOf(c.chamber), th, exitIsThroat);
    lineFigures(S, 1, H0, e, th, found, exitIsThroat);
    if (exitByAreaRatio(S) && W.THROATSOUND[1]) W.OPTEX[1] = W.EXITAREA;
    c.throat[1] = th;
    c.exit[1] = e;
    c.lineFound[1] = found;
    if (additionalFigures(S)) keepPreciseLineFigures(S, c, 1);
    W.NTAB = 0;
    W.NTABENDS = false;
    if (!W.THROATSOUND[1]) return;
    const double ASTAR = th.V / std::sqrt(H0 - th.H);
    const double vacuumPerArea = kLitresToCubicMetres / (kThrustFactor * std::sqrt(kTwiceJoulesPerCal * S.WTOT));
    auto putRow = [&](int32_t KE, const IsentropePoint& st) {
        const double ISPOPT = kImpulsePerRootCal * std::sqrt(std::max(H0 - st.H, 0.0) / S.WTOT);
        S.TAB(1, KE) = float(KE);
        S.TAB(2, KE) = float(st.P);
        S.TAB(3, KE) = float(st.T);
        S.TAB(4, KE) = float(ISPOPT);
        S.TAB(5, KE) = float(ISPOPT + KE * ASTAR * st.P * vacuumPerArea);
        W.NTAB = KE;
    };
    if (exitIsThroat) {
        putRow(1, th);
        return;
    }
    IsentropePoint table[kNozzleRows];
    const int32_t n = areaRows(at, H0, th, std::min(rows, kNozzleRows), table);
    for (int32_t KE = 1; KE <= n; ++KE) putRow(KE, table[KE - 1]);
    W.NTABENDS = n < std::min(rows, kNozzleRows);
}

void precisePerformanceBlock(CalcState& S) {
    static const FormatList kMethod(
        "(/' EXPANSION: PRECISE (GIBBS ENGINE), THROAT AT THE GREATEST MASS FLUX;'"
        "/' FROZEN: THE CHAMBER COMPOSITION, CONDENSED PRODUCTS IN THEIR CHAMBER PHASE')");
    PerformanceWork& W = S.perf;
    W.ISPT = W.NTAB >= 1 ? S.TAB(5, 1) : 0.0f;
    WRITE(S, S.IOUT, kMethod, {});
    printPerformance(S);
    if (additionalFigures(S)) printAdditionalFigures(S);
    if (S.IOPT(kBoostTables) <= 0) BOOST(S, S.RHO, W.ISP[1]);
}
