// Cases computed side by side: the chamber states of a run's cases are found
// one after the other, as each search starts from the case before, while
// the expansions (most of a case's work where condensed products change
// phase) run on other threads, each on its own copy of the state. Every
// report line is written in the order a run of one case after the other
// writes it, from the same numbers.
//
// Why the numbers are the same: a case that does not reuse the previous
// composition starts from the initial estimate, which sets every amount,
// the basis and its reactions afresh, so its chamber does not depend on what
// the previous expansion left behind. What does cross from one expansion to
// the next, the entropy balance's learned heat-capacity ratio, is handed
// over between the expansions in case order (RatioHandover). Where a case
// needs the previous expansion's end state (a case that reuses the previous
// composition, a case after one that failed, a new header), the run waits
// for that expansion, takes its state and reads the case input again from
// there.
#pragma once

#include <cstdint>
#include <memory>

#include "calculator/run/thread_use.h"
#include "calculator/state/calc_state.h"

// What the case loop carries from one case to the next besides the state:
// the chamber temperature that starts the next search, and whether the case
// failed (the next one then starts from nothing learned).
struct CaseCarry {
    float TC;
    bool fresh;
};

// The chamber state an expansion starts from.
struct ChamberState {
    float PRES;  // atm
    float HCH;   // enthalpy, cal
    float SCH;   // entropy, cal/K
    bool pending = false;  // not found yet: the expansion finds it first (the precise method's chambers)
};

// The entropy balance's learned ratio of mode m (0 frozen, 1 shifting) as
// the previous case's expansion left it: `take` before that balance, `give`
// after it (and, for a mode the expansion never balanced, at its end).
class RatioHandover {
public:
    virtual ~RatioHandover() = default;
    virtual void take(CalcState& S, int32_t m) = 0;
    virtual void give(const CalcState& S, int32_t m) = 0;
};

// The calculation of one state alone, as a run of one case after another has it.
class NoHandover : public RatioHandover {
public:
    void take(CalcState&, int32_t) override {}
    void give(const CalcState&, int32_t) override {}
};

// The chamber state of a case printed and expanded (the case loop's own).
using ExpandCase = void (*)(CalcState& S, ChamberState chamber, RatioHandover& ratios);

class CasePipeline {
public:
    // `threads` threads in all, the case loop's own and the workers for the
    // expansions; 1 or less computes every case in the case loop's own
    // thread, as do runs the pipeline cannot take (see canSplit).
    CasePipeline(int32_t threads, ExpandCase expand);
    ~CasePipeline();
    CasePipeline(const CasePipeline&) = delete;
    CasePipeline& operator=(const CasePipeline&) = delete;

    // True when the next case can be split: threads are there, expansions
    // have taken long enough to be worth them (or some are under way), the report
    // goes to a file or the print command (not the console), the case
    // input can be read again from a position, no test hook watches the
    // run, and no header is read next (it may attach another report).
    bool canSplit(const CalcState& S) const;

    // Before the case's PUTIN. Writes the finished cases' lines, waits while
    // too many expansions are under way, and opens the case's own output.
    // Returns true when the state was taken back to an earlier case's end
    // (an expansion failed): the loop then starts that next case again.
    bool openCase(CalcState& S, CaseCarry& carry);

    // PUTIN for the open case. True when a run-time error of the case input
    // came after an expansion under way had failed: the state is then that
    // expansion's end state, and the loop reads on from there.
    bool putIn(CalcState& S, int32_t& IEND, CaseCarry& carry);

    // After PUTIN, for a case that reuses the previous composition: true
    // when the state was taken back to the end of the last expansion under
    // way, from where the case is read again.
    bool takeLastExpansion(CalcState& S, CaseCarry& carry);

    // The open case's chamber state printed and expanded, and the case
    // closed: on a worker while expansions take long enough to be worth
    // it, else here. Only for a case whose expansion balances entropy;
    // other cases expand in the loop and are closed by closeCase.
    void expandCase(CalcState& S, ChamberState chamber, const CaseCarry& carry);
    void closeCase(CalcState& S, const CaseCarry& carry);
    // The same for a case that is not split, timed for that choice.
    void expandHere(CalcState& S, ChamberState chamber);

    // The entropy ratios start again from zero (the loop cleared them).
    void restartRatios();

    // Waits for every expansion and writes every line, the state then with
    // its own streams again. When an expansion was under way, the state
    // becomes the last one's end state and true is returned: the loop then
    // reads on from that case (the cases after it are computed again), so
    // that the state is the one a run of one case after another leaves.
    bool drain(CalcState& S, CaseCarry& carry);

    // Cases whose lines are in the report already though the state is at
    // an earlier case's end (after drain returned true): the loop computes
    // them again without writing them twice.
    int32_t casesWrittenAhead() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
