/*
 * Reads numbers from text in plain decimal spelling only: IsPlainDecimal checks the form before
 * ParseNumber converts, so exponents, spaces and words like "inf" are refused.
 */
#include "app/sim/numbers.h"

#include <cmath>
#include <cstdint>

#include "app/sim/sim.h"
#include "engine/scene/float_chars.h"

namespace sim {

bool IsPlainDecimal(std::string_view s, bool fraction, bool negative) {
    if (negative && !s.empty() && s.front() == '-') s.remove_prefix(1);
    // Takes the leading digits off s and fails if there are none, so "12.5" is used up entirely
    // while "12." and ".5" are refused.
    auto digits = [&s] {
        std::size_t n = 0;
        while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
        s.remove_prefix(n);
        return n > 0;
    };
    if (!digits()) return false;
    if (fraction && !s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        if (!digits()) return false;
    }
    return s.empty();
}

bool ParseNumber(std::string_view s, double lo, double hi, double& out) {
    if (!IsPlainDecimal(s, true, false)) return false;
    double v = 0;
    auto r = engine::FloatFromChars(s.data(), s.data() + s.size(), v);
    // The whole text must be used and the value lie within lo and hi, both included; otherwise out
    // stays as it was.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v) || v < lo ||
        v > hi)
        return false;
    out = v;
    return true;
}

bool ParsePlainNumber(std::string_view text, double lo, double hi, double& out) {
    return ParseNumber(text, lo, hi, out);
}

bool ParsePlainCount(std::string_view text, uint64_t lo, uint64_t hi, uint64_t& out) {
    return ParseInteger<uint64_t>(text, lo, hi, out);
}

}  // namespace sim
