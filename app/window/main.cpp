// ironcover: the game in a window, or windowless pictures of it; see the README for its flags.
#include <exception>
#include <iostream>

#include "app/counting_new.h"
#include "app/sim/stop_signal.h"
#include "app/window/front_end.h"

int main(int argc, char** argv) {
    // First of all, so that a signal at any moment of the run finds the store saved.
    const sim::StopSignals signals;
    front::AppParseResult r = front::ParseAppArgs(argc, argv);
    if (r.help) {
        std::cout << front::AppUsage();
        return 0;
    }
    if (!r.options) {
        std::cerr << "ironcover: " << r.error << "\n" << front::AppUsage();
        return 2;
    }
    try {
        return r.options->headless
                   ? front::RunHeadless(*r.options, std::cout, std::cerr,
                                        sim::CountingAllocations())
                   : front::RunWindow(*r.options, std::cout, std::cerr, sim::CountingAllocations());
    } catch (const std::exception& e) {
        std::cerr << "ironcover: the run stopped on an unexpected error: " << e.what() << "\n";
        return 1;
    }
}
