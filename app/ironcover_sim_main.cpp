// ironcover-sim: runs any scene headless and deterministically; see the README for its flags.
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/counting_new.h"
#include "app/sim/sim.h"
#include "app/sim/stop_signal.h"

int main(int argc, char** argv) {
    // First of all, so that a signal at any moment of the run finds the store saved.
    const sim::StopSignals signals;
    sim::ParseResult r = sim::ParseArgs(argc, argv);
    if (r.help) {
        std::cout << sim::Usage();
        return 0;
    }
    if (!r.options) {
        std::cerr << "ironcover-sim: " << r.error << "\n" << sim::Usage();
        return 2;
    }
    // Every input is checked where it enters; this only keeps an overlooked case from aborting.
    try {
        return sim::Run(*r.options, std::cout, std::cerr, sim::CountingAllocations());
    } catch (const std::exception& e) {
        std::cerr << "ironcover-sim: the run stopped on an unexpected error: " << e.what() << "\n";
        return 1;
    } catch (...) {
        std::cerr << "ironcover-sim: the run stopped on an unexpected error\n";
        return 1;
    }
}
