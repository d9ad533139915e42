// The run's thread count and the expansions' hand-over rule: see thread_use.h.
#include "calculator/run/thread_use.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/process.h"

namespace {

constexpr int32_t kMostThreads = 64;     // TARVO_THREADS above this is not taken
constexpr int32_t kDefaultThreads = 16;  // at most this many unless asked for

// An expansion takes a worker when it takes longer than this on average
// (the median of the run's first three, then a running mean): shorter ones
// cost less in the loop's own thread than the copy of the state, the
// report segments and the hand-overs, some 10 to 15 microseconds a case. A
// gas-only propellant's expansion takes 10 to 60 microseconds, one with
// condensed products 100 or more, up to a millisecond where they change
// phase; the lightest ones (hydrogen and oxygen, some 15) stay in the loop.
constexpr double kWorthAThread = 30.0;
// Share of the threshold down to which expansions stay on workers.
constexpr double kStayOnWorkers = 0.4;
// Weight of the newest expansion in the running mean of their times.
constexpr double kMeanWeight = 0.25;

std::atomic<double> thresholdForTests{-1.0};  // < 0: kWorthAThread
std::atomic<int64_t> workerExpansions{0};

}  // namespace

void setHandOverThresholdForTests(double micros) { thresholdForTests.store(micros); }
int64_t expansionsOnWorkers() { return workerExpansions.load(); }
void countWorkerExpansion() { workerExpansions.fetch_add(1, std::memory_order_relaxed); }

HandOverRule::HandOverRule() {
    const double t = thresholdForTests.load();
    threshold_ = t < 0.0 ? kWorthAThread : t;
}

// The first expansions of a run are computed in the loop, to time them;
// the median of them starts the mean (the very first one also reads in
// what the run touches for the first time, and a run's cases alternate
// between short and long expansions as often as not).
void HandOverRule::timed(double micros) {
    if (timedFirst_ < kTimedFirst) {
        firstTimes_[timedFirst_++] = micros;
        if (timedFirst_ == kTimedFirst) {
            std::sort(firstTimes_, firstTimes_ + kTimedFirst);
            meanMicros_ = firstTimes_[kTimedFirst / 2];
        }
        return;
    }
    meanMicros_ = meanMicros_ + kMeanWeight * (micros - meanMicros_);
}

// Once expansions go to workers they stay there down to 40 % of the
// threshold: the first expansions of a run take longer than the later
// ones, and going to and fro costs more than either way.
bool HandOverRule::worthAThread(bool onWorkers) const {
    if (timedFirst_ < kTimedFirst) return false;
    return meanMicros_ >= (onWorkers ? threshold_ * kStayOnWorkers : threshold_);
}

int32_t expansionThreads() {
    if (const char* v = std::getenv("TARVO_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (end != v && *end == '\0' && n >= 1 && n <= kMostThreads) return int32_t(n);
    }
    const int32_t n = processorCount();
    return n < 1 ? 1 : (n > kDefaultThreads ? kDefaultThreads : n);
}
