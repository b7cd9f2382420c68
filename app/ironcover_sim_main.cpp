// ironcover-sim: runs any scene headless and deterministically; see the README for its flags.
#include <iostream>

#include "app/sim/sim.h"

int main(int argc, char** argv) {
    sim::ParseResult r = sim::ParseArgs(argc, argv);
    if (r.help) {
        std::cout << sim::Usage();
        return 0;
    }
    if (!r.options) {
        std::cerr << "ironcover-sim: " << r.error << "\n" << sim::Usage();
        return 2;
    }
    return sim::Run(*r.options, std::cout, std::cerr);
}
