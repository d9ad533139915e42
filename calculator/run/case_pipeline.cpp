// Cases computed side by side: see case_pipeline.h.
#include "calculator/run/case_pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "calculator/input/input.h"
#include "calculator/run/report_segment.h"
#include "calculator/run/thread_use.h"
#include "calculator/state/state_copy.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// Cases written by the loop but not yet to the report, beyond one per
// worker: the loop goes on while the workers' expansions are under way, and
// one case more waiting for a worker starts another. Each of them holds a
// copy of the state, whose memory is slow to touch the first time, so no
// more of them are made than the expansions need.
constexpr int32_t kCasesAhead = 2;

// Thrown out of a run-time error of the case input when an expansion under
// way failed: the case is read again once the state is that expansion's.
struct ReadAgain {
    CaseCarry carry;
};

// How long writeReady waits for expansions.
enum class Wait { None, First, All };

}  // namespace

// One case of the run: the lines its case loop wrote (heading, tables,
// chamber), and its expansion when it runs on a worker.
struct CaseSlot {
    Segment report, console;      // the case loop's lines
    bool written = false;         // its lines are in the report
    bool gone = false;            // written whole, the expansion's lines too, and off the list
    bool again = false;           // read again after its lines were written: they are not written twice
    CaseCarry carryAfter{0.0f, false};
    long inputAfter = -1;         // case input position after its PUTIN
    // The expansion.
    bool hasJob = false;
    std::unique_ptr<CalcState> W;
    ChamberState chamber{0.0f, 0.0f, 0.0f};
    Segment jobReport, jobConsole;
    std::shared_ptr<CaseSlot> before;  // the expansion whose ratios this one takes
    bool done = false;                 // under the pipeline's lock from here on
    std::atomic<bool> donePosted{false};  // done, for a look without the lock
    bool ratioReady[2] = {false, false};
    std::atomic<bool> ratioPosted[2] = {{false}, {false}};  // ratioReady, for a wait that spins first
    float ratio[2] = {0.0f, 0.0f};
    std::condition_variable ratioGiven;  // the next expansion waits here for ratio
};

namespace {

// Rounds of pauseBriefly a waiting thread spins before it sleeps, some
// 100 microseconds: waking a sleeping thread takes the waker a system call
// and the sleeper about as long again.
constexpr int32_t kIdleSpins = 1000;

// A few cycles' rest for a spinning thread, which lets the other thread of
// its core run.
inline void pauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
    for (int k = 0; k < 8; ++k) __builtin_ia32_pause();
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

}  // namespace

struct CasePipeline::Impl {
    int32_t workers;
    ExpandCase expand;
    mutable std::mutex lock;
    std::condition_variable work, finished, spawnWork;
    std::deque<std::shared_ptr<CaseSlot>> queue;  // expansions not yet started
    std::vector<std::thread> threads;  // the workers (under lock: the spawner adds them)
    std::thread spawner;               // starts the workers the loop asks for
    int32_t asked = 0;                 // workers asked for, started or to be (the loop's own)
    int32_t toStart = 0;               // of them, those not yet running (under lock)
    int32_t spawnWanted = 0;           // of them, those the spawner has yet to start (under lock)
    int32_t idle = 0;      // workers waiting for an expansion
    int32_t sleeping = 0;  // of them, those asleep on `work`
    std::atomic<int32_t> spinning{0};  // workers spinning for an expansion, not counted in idle
    std::atomic<bool> stopping{false};
    std::atomic<bool> queued{false};  // the queue holds an expansion (read while spinning)
    int32_t outstanding = 0;  // expansions queued or running, dropped ones included
    std::deque<std::shared_ptr<CaseSlot>> slots;  // closed cases not yet written, in case order
    std::shared_ptr<CaseSlot> open;               // the case the loop is in
    std::shared_ptr<CaseSlot> lastJob;            // the expansion the next one takes its ratios from
    int32_t writtenAfterLastJob = 0;              // cases after it written to the report
    int32_t readAgain = 0;                        // cases to come whose lines are written already
    std::vector<std::unique_ptr<CalcState>> spare;  // states for the loop's copies (under lock)
    std::vector<std::unique_ptr<CalcState>> finishedStates;  // states expansions ended in, for workers (under lock)
    HandOverRule rule;                            // when an expansion goes to a worker (under lock)
    bool toWorkers = false;                       // the last expansion went to a worker
    FILE* realReport = nullptr;
    FILE* realConsole = nullptr;
    const FILE* seekChecked = nullptr;  // the case input last checked for positioning
    bool seekable = false;
    CalcState* M = nullptr;  // the loop's state while a case is open (for the run-time error)

    Impl(int32_t n, ExpandCase e) : workers(n), expand(e) {}

    // One more worker while every one there is busy and an expansion waits
    // for one (a run of light expansions needs few). A thread of its own
    // starts them: starting a thread takes the starter tens of
    // microseconds, which the loop's chambers would wait for.
    void addWorkerIfBusy() {
        if (asked >= workers) return;
        if (asked == 0) spawner = std::thread([this] { spawnerLoop(); });
        {
            std::lock_guard<std::mutex> g(lock);
            if (asked > 0 && (toStart > 0 || idle > 0 || spinning.load(std::memory_order_acquire) > 0 || queue.empty()))
                return;
            ++toStart;
            ++spawnWanted;
        }
        ++asked;
        spawnWork.notify_one();
    }

    void spawnerLoop() {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            spawnWork.wait(g, [this] { return stopping || spawnWanted > 0; });
            if (stopping) return;
            --spawnWanted;
            g.unlock();
            std::thread t([this] { workerLoop(); });
            g.lock();
            threads.push_back(std::move(t));
        }
    }

    void workerLoop() {
        // Its own state, and one spare copy for the loop, touched here: the
        // first touch of a state's memory is slow, and the loop's thread is
        // the one that sets the pace.
        std::unique_ptr<CalcState> own(new CalcState());
        {
            std::unique_ptr<CalcState> extra(new CalcState());
            std::lock_guard<std::mutex> g(lock);
            spare.push_back(std::move(extra));
            --toStart;
        }
        for (;;) {
            std::shared_ptr<CaseSlot> s;
            // A short spin first: the next case is often nearly ready, and
            // a sleeping worker costs the loop a system call to wake. A
            // worker that another one beat to a case spins on for what is
            // left of its spin.
            int32_t spins = 0;
            for (;;) {
                spinning.fetch_add(1, std::memory_order_acq_rel);
                while (spins < kIdleSpins && !queued.load(std::memory_order_acquire) &&
                       !stopping.load(std::memory_order_acquire)) {
                    pauseBriefly();
                    ++spins;
                }
                spinning.fetch_sub(1, std::memory_order_acq_rel);
                std::unique_lock<std::mutex> g(lock);
                if (queue.empty() && !stopping && spins < kIdleSpins) continue;
                ++idle;
                if (queue.empty() && !stopping) {
                    ++sleeping;
                    work.wait(g, [this] { return stopping || !queue.empty(); });
                    --sleeping;
                }
                --idle;
                if (queue.empty()) return;
                s = queue.front();
                queue.pop_front();
                queued.store(!queue.empty(), std::memory_order_release);
                break;
            }
            runJob(*s, own);
            {
                std::lock_guard<std::mutex> g(lock);
                s->done = true;
                s->donePosted.store(true, std::memory_order_release);
                s->before.reset();
                --outstanding;
            }
            finished.notify_all();
        }
    }

    // The ratio handed from the expansion before (none: the state's own, as
    // the loop left it after a re-read or a failed case). `waited` adds up
    // the time spent waiting for it.
    struct Handover : RatioHandover {
        Impl& p;
        CaseSlot* self;                     // the expansion's slot (none in the loop's thread)
        std::shared_ptr<CaseSlot> before;   // the expansion it takes the ratios from
        bool taken[2] = {false, false};
        double waited = 0.0;
        Handover(Impl& pipe, CaseSlot* slot, std::shared_ptr<CaseSlot> from)
            : p(pipe), self(slot), before(std::move(from)) {}
        void take(CalcState& S, int32_t m) override {
            if (taken[m]) return;
            taken[m] = true;
            if (!before) return;
            const Clock::time_point t0 = Clock::now();
            CaseSlot& b = *before;
            // The expansion before is usually about to hand it over: a
            // short spin saves the sleep and the wake-up, which can take
            // longer than a light expansion's balance.
            for (int32_t k = 0; k < kIdleSpins && !b.ratioPosted[m].load(std::memory_order_acquire); ++k)
                pauseBriefly();
            // Posted: the ratio was written before, and stays as it is.
            if (!b.ratioPosted[m].load(std::memory_order_acquire)) {
                std::unique_lock<std::mutex> g(p.lock);
                b.ratioGiven.wait(g, [&b, m] { return b.ratioReady[m]; });
            }
            S.balance.CPRS[m] = b.ratio[m];
            waited += microsSince(t0);
        }
        void give(const CalcState& S, int32_t m) override {
            if (!self) return;
            {
                std::lock_guard<std::mutex> g(p.lock);
                if (self->ratioReady[m]) return;
                self->ratio[m] = S.balance.CPRS[m];
                self->ratioReady[m] = true;
                self->ratioPosted[m].store(true, std::memory_order_release);
            }
            self->ratioGiven.notify_all();
        }
        // A mode the expansion never balanced keeps the ratio it was handed.
        void finish(CalcState& S) {
            for (int32_t m = 0; m < 2; ++m) {
                take(S, m);
                give(S, m);
            }
        }
    };

    // Each worker computes on a state of its own, into which the job's copy
    // is read at once: read piecemeal by the expansion, the copy another
    // processor wrote comes over a cache line at a time and costs more than
    // the reading in one stream. The copy then goes back to the loop, which
    // so writes its copies into states that only it writes and the workers
    // only read; the worker's next state is one an expansion ended in.
    void runJob(CaseSlot& s, std::unique_ptr<CalcState>& own) {
        countWorkerExpansion();
        if (!own) {
            std::lock_guard<std::mutex> g(lock);
            if (!finishedStates.empty()) {
                own = std::move(finishedStates.back());
                finishedStates.pop_back();
            }
        }
        if (!own) own.reset(new CalcState(*s.W));
        else copyCaseState(*own, *s.W);
        std::swap(own, s.W);
        {
            std::lock_guard<std::mutex> g(lock);
            spare.push_back(std::move(own));
        }
        CalcState& W = *s.W;
        W.io.report = s.jobReport.fp;
        W.io.console = s.jobConsole.fp;
        const Clock::time_point t0 = Clock::now();
        Handover h(*this, &s, s.before);
        expand(W, s.chamber, h);
        h.finish(W);
        timed(microsSince(t0) - h.waited);
        std::fflush(s.jobReport.fp);
        std::fflush(s.jobConsole.fp);
    }

    // A copy of the loop's state for an expansion, from the spare ones when
    // there is one (a state is too large to allocate for every case).
    std::unique_ptr<CalcState> copyOf(const CalcState& S) {
        std::unique_ptr<CalcState> W;
        {
            std::lock_guard<std::mutex> g(lock);
            if (!spare.empty()) {
                W = std::move(spare.back());
                spare.pop_back();
            }
        }
        if (!W) return std::unique_ptr<CalcState>(new CalcState(S));
        copyCaseState(*W, S);
        return W;
    }

    // Slot s's end state back to the workers once nothing needs it: its
    // lines are written and the next expansion will not start from it.
    void retire(const std::shared_ptr<CaseSlot>& s) {
        if (!s || !s->hasJob || !s->written || s == lastJob) return;
        {
            // The worker swaps its own state in until it is done.
            std::lock_guard<std::mutex> g(lock);
            if (!s->done) return;
        }
        if (!s->W || s->jobReport.fp) return;
        std::lock_guard<std::mutex> g(lock);
        finishedStates.push_back(std::move(s->W));
    }

    void setLastJob(std::shared_ptr<CaseSlot> s) {
        std::shared_ptr<CaseSlot> old = std::move(lastJob);
        lastJob = std::move(s);
        writtenAfterLastJob = 0;
        retire(old);
    }

    // Writes the lines of the cases whose turn has come, in order, up to and
    // including `until` when given. Wait::First waits for the first case's
    // expansion, Wait::All for every one. A failed expansion takes the state
    // back to its end (true returned): the cases after it started from a
    // state that assumed it did not fail.
    bool writeReady(CalcState& S, CaseCarry& carry, Wait wait, const CaseSlot* until = nullptr) {
        // Nothing after `until` is written: those cases are to be read again.
        if (until && until->gone) return false;
        bool first = true;
        while (!slots.empty()) {
            std::shared_ptr<CaseSlot> s = slots.front();
            if (!s->written) {
                // A case read again whose lines are in the report already
                // (see readAgainAfter) leaves them there.
                FILE* report = s->again ? nullptr : realReport;
                FILE* console = s->again ? nullptr : realConsole;
                s->report.writeTo(report);
                s->console.writeTo(console);
                s->written = true;
            }
            if (s->hasJob) {
                {
                    // Done is looked at without the lock first: the workers
                    // take it often, and most looks find the case done or
                    // go on without waiting.
                    const bool waitHere = wait == Wait::All || (wait == Wait::First && first);
                    if (!s->donePosted.load(std::memory_order_acquire)) {
                        if (!waitHere) return false;
                        std::unique_lock<std::mutex> g(lock);
                        finished.wait(g, [&s] { return s->done; });
                    }
                }
                s->jobReport.writeTo(s->again ? nullptr : realReport);
                s->jobConsole.writeTo(s->again ? nullptr : realConsole);
                if (s->W->IFAIL != 0) {
                    readAgainAfter(S, carry, s);
                    return true;
                }
            }
            first = false;
            s->gone = true;
            if (lastJob && s != lastJob && lastJob->gone) ++writtenAfterLastJob;
            slots.pop_front();
            retire(s);
            if (s.get() == until) break;
        }
        return false;
    }

    // The state becomes the end state of slot s's expansion and the case
    // input is read on from there; every later case is dropped. Cases after
    // the last expansion may have been written already (cases that end
    // without one, while that expansion had been written): they are
    // computed again for the state they leave, their lines not written twice.
    void readAgainAfter(CalcState& S, CaseCarry& carry, std::shared_ptr<CaseSlot> s) {
        readAgain = s == lastJob ? writtenAfterLastJob : 0;
        dropAll();
        copyCaseState(S, *s->W);
        restoreStreams(S);
        std::fseek(S.io.caseInput, s->inputAfter, SEEK_SET);
        carry.TC = s->carryAfter.TC;
        carry.fresh = s->W->IFAIL != 0;
        setLastJob(nullptr);
        retire(s);
    }

    // Every case not yet written is dropped, its expansion not started or
    // its lines thrown away when it ends.
    void dropAll() {
        {
            std::lock_guard<std::mutex> g(lock);
            // Expansions start in case order, so none under way waits for
            // the ratios of one still queued.
            outstanding -= int32_t(queue.size());
            queue.clear();
            queued.store(false, std::memory_order_release);
        }
        slots.clear();
        open.reset();
    }

    void waitOutstanding() {
        std::unique_lock<std::mutex> g(lock);
        finished.wait(g, [this] { return outstanding == 0; });
    }

    // The loop's own streams, while no case is open.
    void restoreStreams(CalcState& S) {
        S.io.report = realReport;
        S.io.console = realConsole;
        S.io.runErrorFirst = nullptr;
        S.io.runErrorFirstContext = nullptr;
        M = nullptr;
    }

    void closeOpen(CalcState& S, const CaseCarry& carry) {
        open->carryAfter = carry;
        open->inputAfter = std::ftell(S.io.caseInput);
        slots.push_back(open);
        open.reset();
        restoreStreams(S);
    }

    void timed(double micros) {
        std::lock_guard<std::mutex> g(lock);
        rule.timed(micros);
    }
    bool worthAThread() const {
        std::lock_guard<std::mutex> g(lock);
        return rule.worthAThread(toWorkers);
    }

    static void onRunError(void* context);
};

// A run-time error of the case input in an open case, before it writes
// anything: every case before it is written first, as a run of one case
// after another has them before the error's lines, and the error then goes
// on with the report itself. Should an expansion among them have failed,
// the case is read again from that expansion's end state instead, and the
// error comes (or not) when the input is read there.
void CasePipeline::Impl::onRunError(void* context) {
    Impl& p = *static_cast<Impl*>(context);
    CalcState& S = *p.M;
    CaseCarry carry{0.0f, false};
    if (p.open) p.closeOpen(S, carry);
    const bool again = p.writeReady(S, carry, Wait::All);
    p.waitOutstanding();
    if (again) throw ReadAgain{carry};
}

// The loop's own thread is one of the run's threads: the others are workers.
CasePipeline::CasePipeline(int32_t threads, ExpandCase expand) : impl_(new Impl(threads - 1, expand)) {}

CasePipeline::~CasePipeline() {
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        impl_->stopping = true;
    }
    impl_->work.notify_all();
    impl_->spawnWork.notify_all();
    // No worker is added once the spawner has ended.
    if (impl_->spawner.joinable()) impl_->spawner.join();
    for (auto& t : impl_->threads) t.join();
}

bool CasePipeline::canSplit(const CalcState& S) const {
    if (impl_->workers < 1 || S.NCASE == 0) return false;
    if (!S.io.report || S.io.reportIsConsole || !S.io.caseInput) return false;
    if (S.io.runErrorHook || S.solver.equilibriumHook) return false;
    // Cases whose expansions are short run as one after another, with
    // nothing to copy or hand over.
    if (impl_->slots.empty() && !impl_->lastJob && impl_->readAgain == 0 && !impl_->worthAThread()) return false;
    if (impl_->seekChecked != S.io.caseInput) {
        impl_->seekChecked = S.io.caseInput;
        impl_->seekable = std::ftell(S.io.caseInput) >= 0;
    }
    return impl_->seekable;
}

bool CasePipeline::openCase(CalcState& S, CaseCarry& carry) {
    Impl& p = *impl_;
    p.realReport = S.io.report;
    p.realConsole = S.io.console;
    if (p.writeReady(S, carry, Wait::None)) return true;
    while (int32_t(p.slots.size()) >= p.asked + kCasesAhead)
        if (p.writeReady(S, carry, Wait::First)) return true;
    p.open = std::make_shared<CaseSlot>();
    if (p.readAgain > 0) {
        p.open->again = true;
        --p.readAgain;
    }
    p.open->report.open();
    p.open->console.open();
    S.io.report = p.open->report.fp;
    S.io.console = p.open->console.fp;
    S.io.runErrorFirst = &Impl::onRunError;
    S.io.runErrorFirstContext = &p;
    p.M = &S;
    return false;
}

bool CasePipeline::putIn(CalcState& S, int32_t& IEND, CaseCarry& carry) {
    try {
        PUTIN(S, IEND);
    } catch (const ReadAgain& again) {
        carry = again.carry;
        return true;
    }
    return false;
}

bool CasePipeline::takeLastExpansion(CalcState& S, CaseCarry& carry) {
    Impl& p = *impl_;
    if (!p.lastJob) return false;
    std::shared_ptr<CaseSlot> last = p.lastJob;
    p.open.reset();
    p.restoreStreams(S);
    if (!p.writeReady(S, carry, Wait::All, last.get())) p.readAgainAfter(S, carry, last);
    return true;
}

void CasePipeline::expandCase(CalcState& S, ChamberState chamber, const CaseCarry& carry) {
    Impl& p = *impl_;
    p.toWorkers = p.worthAThread();
    if (p.toWorkers) {
        std::shared_ptr<CaseSlot> s = p.open;
        s->hasJob = true;
        s->chamber = chamber;
        s->W = p.copyOf(S);
        s->W->io.runErrorFirst = nullptr;
        s->W->io.runErrorFirstContext = nullptr;
        s->jobReport.open();
        s->jobConsole.open();
        s->before = p.lastJob;
        p.setLastJob(s);
        p.closeOpen(S, carry);
        p.addWorkerIfBusy();
        bool wake = false;
        {
            std::lock_guard<std::mutex> g(p.lock);
            p.queue.push_back(s);
            p.queued.store(true, std::memory_order_release);
            ++p.outstanding;
            // A spinning worker takes it without the system call of a wake-up.
            wake = p.sleeping > 0 && p.spinning.load(std::memory_order_acquire) == 0;
        }
        if (wake) p.work.notify_one();
        return;
    }
    // Here, in case order: the ratios from the last expansion on a worker,
    // and from then on the loop's own state holds them.
    const Clock::time_point t0 = Clock::now();
    Impl::Handover h(p, nullptr, p.lastJob);
    p.expand(S, chamber, h);
    h.finish(S);
    const double micros = microsSince(t0) - h.waited;
    p.setLastJob(nullptr);
    p.timed(micros);
    p.closeOpen(S, CaseCarry{carry.TC, S.IFAIL != 0});
}

void CasePipeline::closeCase(CalcState& S, const CaseCarry& carry) {
    if (impl_->open) impl_->closeOpen(S, carry);
}

void CasePipeline::expandHere(CalcState& S, ChamberState chamber) {
    const Clock::time_point t0 = Clock::now();
    NoHandover alone;
    impl_->expand(S, chamber, alone);
    impl_->timed(microsSince(t0));
}

void CasePipeline::restartRatios() { impl_->setLastJob(nullptr); }

bool CasePipeline::drain(CalcState& S, CaseCarry& carry) {
    Impl& p = *impl_;
    if (p.slots.empty() && !p.lastJob) return false;
    bool again = true;
    if (p.lastJob) {
        std::shared_ptr<CaseSlot> last = p.lastJob;
        if (!p.writeReady(S, carry, Wait::All, last.get())) p.readAgainAfter(S, carry, last);
    } else {
        again = p.writeReady(S, carry, Wait::All);
    }
    p.waitOutstanding();
    return again;
}

int32_t CasePipeline::casesWrittenAhead() const { return impl_->readAgain; }
