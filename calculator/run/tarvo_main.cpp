// tarvo: the propellant performance calculator.
#include <memory>

#include "calculator/run/run.h"

int main() {
    // The state is large (species tables of 400 entries); keep it off the stack.
    std::unique_ptr<CalcState> S(new CalcState);
    initCalcState(*S);
    return MAIN(*S);
}
