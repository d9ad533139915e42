// States along an isentrope of the precise method, in x = ln P, and the two
// searches on them: the throat (the greatest mass flux) and the nozzle rows
// (the pressures of given area ratios).
#pragma once

#include <cstdint>
#include <functional>

struct IsentropePoint {
    bool ok = false;
    double x = 0, T = 0, P = 0, H = 0, V = 0, gammaS = 0;  // ln atm, K, atm, cal, litres
    double dlnT = 0;      // d ln T / d ln P along the isentrope
    uint64_t phases = 0;  // which condensed species the state holds (a key: equal sets, equal keys)
};

// The state of the isentrope at x = ln P.
using IsentropeAt = std::function<IsentropePoint(double x)>;

// d ln(mass flux) / d ln P of a state: 1 / gamma_s - P V / (2 (H0 - H)),
// zero at the throat, where the velocity is the speed of sound.
double fluxSlope(double H0, const IsentropePoint& s);

// The throat between the exit `exitState` and the chamber (ln P xc, exponent
// gamma0 for the first probe, condensed set chamberPhases). exitIsThroat
// when the mass flux still grows at the exit. False when no throat is found.
bool sonicState(const IsentropeAt& at, double H0, double xc, double gamma0, const IsentropePoint& exitState,
                uint64_t chamberPhases, IsentropePoint& throat, bool& exitIsThroat);

// The states past the throat where the flow area is 2, 3, ... rows times
// the throat's, into out[1..] (out[0] the throat): computed states every
// kNodeStep in ln P from the throat down, closer where the condensed set
// changes between two of them, and between them the cubic of each of
// ln T, ln V and H with the slopes the states give (dH = V dP, d ln V =
// -d ln P / gamma_s). Returns the rows found (the table ends where a state
// is not found).
int32_t areaRows(const IsentropeAt& at, double H0, const IsentropePoint& throat, int32_t rows,
                 IsentropePoint* out);

// The state past the throat where the flow area is `ratio` (above 1) times
// the throat's, computed on the isentrope: a bracket from the throat down
// in steps of kNodeStep in ln P, closed by false position on ln P with the
// Illinois halving. False when a state is not found before the bracket closes.
bool areaExit(const IsentropeAt& at, double H0, const IsentropePoint& throat, double ratio, IsentropePoint& exit);
