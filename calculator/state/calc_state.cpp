// Element symbols and atomic weights by element number, and the start-up
// state of the calculation.
#include "calculator/state/calc_state.h"

#include <cstring>

// Two constant tables looked up directly by element number, and two routines that give a CalcState
// its starting values and record its first failure. Index 0 is filler in both tables, so position
// alone ties a symbol to its weight: ELTAB[8] "O " goes with AW[8] 16.0.
const char ELTAB[kElementNumbers + 1][3] = {
    "  ",
    "H ", "HE", "LI", "BE", "B ", "C ", "N ", "O ", "F ", "NE",
    "NA", "MG", "AL", "SI", "P ", "S ", "CL", "AR", "K ", "CA",
    "SC", "TI", "V ", "CR", "MN", "FE", "CO", "NI", "CU", "ZN",
    "GA", "GE", "AS", "SE", "BR", "KR", "RB", "SR", "Y ", "ZR",
    "NB", "MO", "TC", "RU", "RH", "PD", "AG", "CD", "IN", "SN",
    "SB", "TE", "I ", "XE", "CS", "BA", "LA", "CE", "PR", "ND",
    "PM", "SM", "EU", "GD", "TB", "DY", "HO", "ER", "TM", "YB",
    "LU", "HF", "TA", "W ", "RE", "OS", "IR", "PT", "AU", "HG",
    "TL", "PB", "BI", "PO", "AT", "RN", "FR", "RA", "AC", "TH",
    "PA", "U ", "NP", "U6", "U5", "U1", "U2", "U3", "U4", "FM",
};

// Pseudo-elements can repeat another entry's weight: 95, "U5", has carbon's 12.011.
const float AW[kElementNumbers + 1] = {
    0.0f,
    1.008f, 4.003f, 6.94f, 9.013f, 10.82f, 12.011f, 14.008f, 16.0f, 19.0f, 20.183f,
    22.991f, 24.32f, 26.98f, 28.09f, 30.975f, 32.066f, 35.457f, 39.944f, 39.1f, 40.08f,
    44.96f, 47.9f, 50.95f, 52.01f, 54.94f, 55.85f, 58.94f, 58.71f, 63.54f, 65.38f,
    69.72f, 72.6f, 74.92f, 78.96f, 79.916f, 83.8f, 85.48f, 87.63f, 88.91f, 91.22f,
    92.91f, 95.95f, 99.0f, 101.1f, 102.91f, 106.4f, 107.88f, 112.41f, 114.82f, 118.7f,
    121.76f, 127.61f, 126.91f, 131.3f, 132.91f, 137.36f, 138.92f, 140.13f, 140.91f, 144.27f,
    147.0f, 150.35f, 152.0f, 157.26f, 158.93f, 162.51f, 164.94f, 167.27f, 168.94f, 173.04f,
    174.99f, 178.5f, 180.95f, 183.86f, 186.22f, 190.2f, 192.2f, 195.09f, 197.0f, 200.61f,
    204.39f, 207.21f, 208.99f, 210.0f, 210.0f, 222.0f, 2.014f, 226.0f, 92.906f, 232.0f,
    231.0f, 238.0f, 237.0f, 237.0f, 12.011f, 9.013f, 10.82f, 24.32f, 26.98f, 253.0f,
};

void initCalcState(CalcState& S) {
    // Must come first, as it would wipe the stream settings below. Text fields start as NUL bytes,
    // not blanks: trimmedLength gives 0 for them, yet equals("") is false.
    std::memset(static_cast<void*>(&S), 0, sizeof S);
    S.IOUT = kReport;
    S.io.console = stdout;
    S.io.report = stdout;
    S.io.reportIsConsole = 1;
    S.io.caseInput = stdin;
}

void CASEERR(CalcState& S, const char* WHY) {
    // Until IFAIL is 0 again, later calls change nothing.
    if (S.IFAIL != 0) return;
    S.IFAIL = 1;
    // Text::set cuts longer reasons at 40 characters; null leaves blanks.
    S.FAILWHY.set(WHY);
}
