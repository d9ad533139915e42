// Input of the calculator: settings and files, the case reader, the
// ingredient database and the propellant's element system.
#pragma once

#include <cstdint>

#include "calculator/state/calc_state.h"

// Settings file "setup.rix": drive code and species file name into S.
void READSETUP(CalcState& S);
// Attach the database, species and case-input streams; show the banner and wait for Enter.
void OPENFL(CalcState& S);
// Wait for Enter: one console line, its content ignored; an ended input passes at once.
void WAITCR(CalcState& S);
// Attach the report stream to the file RPTNAM, or to the printer when PMODE is 'N' or 'Q'.
void OPENOT(CalcState& S, char& PMODE, Text<30>& RPTNAM);
// Date and time texts of the case heading.
void DATETIME(CalcState& S, Text<11>& DATTXT, Text<14>& TIMTXT);
// System clock: hour 0-23, minute, second, hundredths; and year, month 1-12, day.
void GETTIM(int16_t& IH, int16_t& IM, int16_t& IS, int16_t& IHS);
void GETDAT(int16_t& IY, int16_t& IMO, int16_t& ID);

// Next case into the shared state; IEND = 1 asks the driver to end the run.
void PUTIN(CalcState& S, int32_t& IEND);
// Read database record ICODE into ingredient slot I (name, formula, heat of formation, density).
void READDB(CalcState& S, int32_t& ICODE, int32_t& I);
// Element system and composition matrix from the ingredients' formulas.
void STOICH(CalcState& S, int32_t& IERR);
// Keep the propellant's whole element system for the cases that follow.
void SAVEEL(CalcState& S);
// Element system and species table of a case: the elements its weights leave at zero gram-atoms are left out.
void CASEEL(CalcState& S, int32_t& IERR);

// Warnings about input that reads but most likely not as meant (standard
// error only, the report unchanged); see input_checks.cpp. Each takes the
// line just read. The option line's text past its digits is a run-time error.
void CHECKOPTIONS(CalcState& S, int32_t line, int32_t columnsRead);
void CHECKTEXTLINE(CalcState& S, int32_t line, int32_t columnsRead, const char* meaning);
void CHECKCOUNTS(CalcState& S, int32_t line);
void CHECKTEMPERATURE(CalcState& S, int32_t line, float TINGR);
void CHECKCODES(CalcState& S, int32_t line, int32_t NDB);
void CHECKUSER(CalcState& S, int32_t i, int32_t line);
void CHECKCASE(CalcState& S, int32_t line, float PCREAD, float PEREAD, bool givesWeights);
// At the end of a run whose cases the counts of line 3 gave: a line of the
// case input past them that holds text (a case line more than counted).
void CHECKUNREAD(CalcState& S);

// End of the run: close the report and, when it went to the print command,
// wait for it. Returns the exit status: 0, or 2 when printing failed.
int32_t ENDRUN(CalcState& S);
