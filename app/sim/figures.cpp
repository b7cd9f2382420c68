/*
 * Turns the gathered figures into the JSON object for --stats, rounding times and memory for
 * reading and writing null where nothing was measured.
 */
#include "app/sim/figures.h"

#include <cmath>

#include <sys/resource.h>

namespace sim {

namespace {

// To `decimals` places, printed as short as that: 0.009, not 0.009000000000000001.
double Rounded(double v, int decimals) {
    // With 1 decimal, 12.345 is scaled to 123.45, rounded to 123 and divided back to 12.3.
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

// The peak covers the whole life of the process, loading included, and not just steady play. A
// failed query gives 0.
double PeakRssMib() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

}  // namespace

ojson FiguresJson(const Figures& f, bool counted, double gameSeconds, double wallSeconds) {
    // The four keys exist from the start, so a run without frames keeps the same shape with nulls,
    // and no mean or percentile is asked of an empty record.
    ojson frameUs = {{"mean", nullptr}, {"p50", nullptr}, {"p99", nullptr}, {"max", nullptr}};
    const FrameTimes& t = f.frameTimes;
    if (t.Count() > 0) {
        frameUs = {{"mean", Rounded(t.MeanMicros(), 1)},
                   {"p50", Rounded(t.PercentileMicros(0.5), 1)},
                   {"p99", Rounded(t.PercentileMicros(0.99), 1)},
                   {"max", Rounded(t.MaxMicros(), 1)}};
    }
    return ojson{{"frames", t.Count()},
                 {"game_seconds", Rounded(gameSeconds, 3)},
                 {"wall_seconds", Rounded(wallSeconds, 3)},
                 {"frame_us", frameUs},
                 {"allocations", counted ? ojson(f.allocations) : ojson()},
                 {"alloc_frames", counted ? ojson(f.allocFrames) : ojson()},
                 {"peak_rss_mib", Rounded(PeakRssMib(), 1)}};
}

}  // namespace sim
