// States along an isentrope of the precise method, in x = ln P, and the two
// searches on them: the throat (the greatest mass flux) and the nozzle rows
// (the pressures of given area ratios).
#pragma once

#include <cstdint>
#include <functional>

struct IsentropePoint {
    bool ok = false;
    double x = 0, T = 0, P = 0, H = 0, V = 0, gammaS = 0;  // ln atm, K, atm, cal, litres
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

// The state past the throat where the flow area is `ratio` times the
// throat's, from the guess x0. False when not found.
bool areaState(const IsentropeAt& at, double H0, const IsentropePoint& throat, double ratio, double x0,
               IsentropePoint& out);
