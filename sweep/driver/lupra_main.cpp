// lupra: sweeps a propellant's composition or chamber pressure with the
// calculator tarvo and charts the results.
#include "sweep/driver/run_sequence.h"

int main(int argc, char** argv) { return runLupra(argc, argv); }
