// tarvo: the propellant performance calculator.
#include <memory>

#include "calculator/run/run.h"
#include "platform/interrupts.h"

int main(int argc, char** argv) {
    // The state is large (species tables of 400 entries); keep it off the stack.
    std::unique_ptr<CalcState> S(new CalcState);
    initCalcState(*S);
    const int32_t given = COMMANDLINE(*S, argc, argv);
    if (given >= 0) return given;
    catchInterrupts();
    const int32_t status = MAIN(*S);
    if (const int sig = interruptSignal()) endBySignal(sig);
    return status;
}
