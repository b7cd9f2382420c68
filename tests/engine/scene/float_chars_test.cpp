// Numbers in the trace and the log are written in their shortest exact form on every build: the
// browser's C library path must give the very text the native standard library does, and every
// float must read back to itself.
#include "engine/scene/float_chars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

using engine::float_chars::ReadWithStrtod;
using engine::float_chars::ShortestFromPrintf;

template <class F>
std::string Text(F v, bool printfPath) {
    char buf[64];
    const auto r = printfPath ? ShortestFromPrintf(buf, buf + sizeof buf, v)
                              : engine::FloatToChars(buf, buf + sizeof buf, v);
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf, r.ptr);
}

TEST(FloatCharsTest, WritesTheShortestFormFixedOrScientificWhicheverIsShorter) {
    struct Case {
        float f;
        const char* text;
    };
    const Case floats[] = {
        {0.1f, "0.1"},
        {150.0f, "150"},
        {-2.5f, "-2.5"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1e10f, "1e+10"},
        {123456.0f, "123456"},
        {1e-4f, "1e-04"},  // five characters against six for 0.0001
        {0.001f, "0.001"},
        {16777216.0f, "16777216"},
        {3.4028235e38f, "3.4028235e+38"},
        {1.17549435e-38f, "1.1754944e-38"},
        {1e-45f, "1e-45"},  // the smallest subnormal
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::nanf(""), "nan"},
    };
    for (bool printfPath : {false, true})
        for (const Case& c : floats) EXPECT_EQ(Text(c.f, printfPath), c.text) << printfPath;
    struct DoubleCase {
        double d;
        const char* text;
    };
    const DoubleCase doubles[] = {
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {1e22, "1e+22"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {9007199254740993.0, "9007199254740992"},
    };
    for (bool printfPath : {false, true})
        for (const DoubleCase& c : doubles) EXPECT_EQ(Text(c.d, printfPath), c.text) << printfPath;
}

TEST(FloatCharsTest, TextThatDoesNotFitIsRefusedAndReadingStopsWhereFromCharsDoes) {
    char small[4];
    for (auto write : {+[](char*a, char*b) { return engine::FloatToChars(a, b, 1234.5f); },
                       +[](char*a, char*b) { return ShortestFromPrintf(a, b, 1234.5f); }})
        EXPECT_EQ(write(small, small + sizeof small).ec, std::errc::value_too_large);

    struct Case {
        const char* text;
        std::errc ec;
        std::size_t used;
        double value;
    };
    const Case cases[] = {
        {"2.5", std::errc(), 3, 2.5},
        {"-0.125xyz", std::errc(), 6, -0.125},
        {"1e3", std::errc(), 3, 1000},
        {"1e", std::errc(), 1, 1},  // an exponent without digits is not read
        {"0x10", std::errc(), 1, 0},
        {"+1", std::errc::invalid_argument, 0, 0},
        {" 1", std::errc::invalid_argument, 0, 0},
        {"", std::errc::invalid_argument, 0, 0},
        {"1e999", std::errc::result_out_of_range, 5, 0},
    };
    for (bool strtodPath : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (strtodPath ? " (strtod)" : ""));
            double v = -7;
            const char* end = c.text + std::char_traits<char>::length(c.text);
            const auto r = strtodPath ? ReadWithStrtod(c.text, end, v)
                                      : engine::FloatFromChars(c.text, end, v);
            EXPECT_EQ(r.ec, c.ec);
            if (c.ec == std::errc::invalid_argument) continue;
            EXPECT_EQ(static_cast<std::size_t>(r.ptr - c.text), c.used);
            EXPECT_EQ(v, c.ec == std::errc() ? c.value : -7);
        }
}

#if defined(__EMSCRIPTEN__)
constexpr std::uint64_t kDefaultStride = 65537;  // both paths are the C library's there
#else
constexpr std::uint64_t kDefaultStride = 4099;
#endif

// Every float would take hours on both paths, so a run covers the ends of every binade and the
// rest by a stride; IRONCOVER_FLOAT_STRIDE=1 walks all 2^32 of them.
TEST(FloatCharsTest, EveryFloatReadsBackToItselfAndBothPathsWriteTheSameText) {
    const char* stride_setting = std::getenv("IRONCOVER_FLOAT_STRIDE");
    const std::uint64_t stride =
        stride_setting ? std::max<std::uint64_t>(1, std::strtoull(stride_setting, nullptr, 10))
                       : kDefaultStride;
    const bool all = stride == 1;
    std::uint64_t checked = 0, mismatches = 0;
    auto check = [&](std::uint32_t bits) {
        float f;  // std::bit_cast is missing from the browser's libc++ 13
        std::memcpy(&f, &bits, sizeof f);
        if (std::isnan(f)) return;
        ++checked;
        char buf[64];
        const auto w = engine::FloatToChars(buf, buf + sizeof buf, f);
        float back = 0;
        const auto r = engine::FloatFromChars(buf, w.ptr, back);
        char mine[64];
        const auto p = ShortestFromPrintf(mine, mine + sizeof mine, f);
        const bool same = r.ec == std::errc() && r.ptr == w.ptr &&
                          std::memcmp(&back, &bits, sizeof back) == 0 &&
                          std::string(buf, w.ptr) == std::string(mine, p.ptr);
        if (!same && ++mismatches <= 10)
            ADD_FAILURE() << "bits " << bits << ": " << std::string(buf, w.ptr) << " / "
                          << std::string(mine, p.ptr);
    };
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += stride)
        check(static_cast<std::uint32_t>(bits));
    if (!all)
        // The ends of every binade, where the gap to the neighbours changes.
        for (std::uint32_t sign = 0; sign < 2; ++sign)
            for (std::uint32_t exponent = 0; exponent < 255; ++exponent)
                for (std::uint32_t m : {0u, 1u, 2u, 0x7ffffeu, 0x7fffffu})
                    check(sign << 31 | exponent << 23 | m);
    EXPECT_EQ(mismatches, 0u) << "of " << checked;
    EXPECT_GT(checked, 4'000'000'000u / stride);
}

}  // namespace
