// How many threads a run uses, and when an expansion is worth handing to one
// of them.
#pragma once

#include <chrono>
#include <cstdint>

using Clock = std::chrono::steady_clock;

inline double microsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// The hand-over rule, from the times of the run's expansions. Not locked:
// the case pipeline holds its own lock around it.
class HandOverRule {
public:
    // Expansions timed in the loop before any goes to a worker.
    static constexpr int32_t kTimedFirst = 3;

    HandOverRule();
    // One more expansion took `micros` (the time its thread spent on it).
    void timed(double micros);
    // True when the next expansion should go to a worker; `onWorkers` tells
    // whether the last one went to one.
    bool worthAThread(bool onWorkers) const;

private:
    double meanMicros_ = -1.0;  // running mean of the expansions' times (none yet: < 0)
    int32_t timedFirst_ = 0;    // expansions timed in the loop at the run's start
    double firstTimes_[kTimedFirst] = {};  // their times
    double threshold_;          // mean time from which an expansion is worth a worker
};

// Test seams: the threshold of the hand-over rule, in microseconds, for the
// runs that start after the call (a negative value restores the measured
// one: 0 sends every expansion after the first timed ones to a worker), and
// the count of expansions computed on workers since the program started.
void setHandOverThresholdForTests(double micros);
int64_t expansionsOnWorkers();
// Counts one expansion computed on a worker.
void countWorkerExpansion();

// Threads for a run, the case loop's own among them: TARVO_THREADS when it
// holds a whole number from 1 to 64, else the processors the system offers
// (at most 16).
int32_t expansionThreads();
