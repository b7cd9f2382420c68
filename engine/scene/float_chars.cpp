#include "engine/scene/float_chars.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <version>

namespace engine {
namespace float_chars {
namespace {

template <class F>
F Parse(const char* text, char** end) {
    if constexpr (std::is_same_v<F, float>)
        return std::strtof(text, end);
    else
        return std::strtod(text, end);
}

// The digits and exponent of `value` rounded to `digits` significant digits, by printf's exact
// rounding (to nearest, ties to even): "d.ddde±x" split into its digits and its power of ten.
struct Decimal {
    char digits[24];
    int count = 0;
    int exponent = 0;  // of the first digit
};

template <class F>
Decimal Round(F value, int digits) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
    Decimal d;
    const char* p = text;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') d.digits[d.count++] = *p;
    d.exponent = std::atoi(p + 1);
    return d;
}

// One unit more or less in the last digit (the next decimal of the same length).
Decimal Step(Decimal d, int direction) {
    int i = d.count - 1;
    if (direction > 0) {
        for (; i >= 0 && d.digits[i] == '9'; --i) d.digits[i] = '0';
        if (i < 0) {
            d.digits[0] = '1';
            ++d.exponent;
        } else {
            ++d.digits[i];
        }
    } else {
        for (; i >= 0 && d.digits[i] == '0'; --i) d.digits[i] = '9';
        if (i < 0) return Decimal{};  // below the smallest of this length: none
        --d.digits[i];
        if (i == 0 && d.digits[0] == '0') return Decimal{};
    }
    return d;
}

// Text built on the stack: the health bars write their numbers every frame and allocate nothing.
struct Text {
    char chars[400];  // the longest: a double's 309 whole digits and a sign
    int size = 0;
    void Add(char c) { chars[size++] = c; }
    void Add(const char* from, int count) {
        std::memcpy(chars + size, from, static_cast<std::size_t>(count));
        size += count;
    }
    const char* c_str() {
        chars[size] = '\0';
        return chars;
    }
};

int Significant(const Decimal& d) {
    int count = d.count;
    while (count > 1 && d.digits[count - 1] == '0') --count;
    return count;
}

void Scientific(const Decimal& d, Text& out) {
    const int count = Significant(d);
    out.Add(d.digits[0]);
    if (count > 1) {
        out.Add('.');
        out.Add(d.digits + 1, count - 1);
    }
    char exp[16];
    const int n =
        std::snprintf(exp, sizeof exp, "e%c%02d", d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
    out.Add(exp, n);
}

// `value` is what a whole number in fixed form prints: its exact digits, as the standard
// library's to_chars writes them (33977992, not 3397799 and a zero).
template <class F>
void Fixed(const Decimal& d, F value, Text& out) {
    const int count = Significant(d);
    if (d.exponent < 0) {
        out.Add("0.", 2);
        for (int i = 0; i < -d.exponent - 1; ++i) out.Add('0');
        out.Add(d.digits, count);
    } else if (d.exponent + 1 >= count) {
        out.size += std::snprintf(out.chars + out.size, sizeof out.chars - 1 - out.size, "%.0f",
                                  static_cast<double>(value));
    } else {
        out.Add(d.digits, d.exponent + 1);
        out.Add('.');
        out.Add(d.digits + d.exponent + 1, count - d.exponent - 1);
    }
}

template <class F>
F ReadScientific(const Decimal& d) {
    Text text;
    Scientific(d, text);
    return Parse<F>(text.c_str(), nullptr);
}

template <class F>
bool ReadsBack(const Decimal& d, F value) {
    return d.count != 0 && ReadScientific<F>(d) == value;
}

std::to_chars_result Put(char* first, char* last, std::string_view text) {
    if (last - first < static_cast<std::ptrdiff_t>(text.size()))
        return {last, std::errc::value_too_large};
    return {std::copy(text.begin(), text.end(), first), std::errc()};
}

template <class F>
std::to_chars_result Shortest(char* first, char* last, F value) {
    const bool negative = std::signbit(value);
    if (std::isnan(value)) return Put(first, last, negative ? "-nan" : "nan");
    if (std::isinf(value)) return Put(first, last, negative ? "-inf" : "inf");
    if (value == 0) return Put(first, last, negative ? "-0" : "0");
    const F magnitude = std::abs(value);
    // The fewest digits that read back; of two such decimals the nearer, which is the rounded
    // one when it reads back (the other can only win where the gap to the next power of two is
    // narrower on one side).
    Decimal best;
    for (int digits = 1; digits <= std::numeric_limits<F>::max_digits10; ++digits) {
        const Decimal nearest = Round(magnitude, digits);
        if (ReadsBack(nearest, magnitude)) {
            best = nearest;
            break;
        }
        const Decimal other = Step(nearest, ReadScientific<double>(nearest) < magnitude ? 1 : -1);
        if (ReadsBack(other, magnitude)) {
            best = other;
            break;
        }
    }
    Text fixed, scientific;
    if (negative) {
        fixed.Add('-');
        scientific.Add('-');
    }
    Fixed(best, magnitude, fixed);
    Scientific(best, scientific);
    const Text& shorter = fixed.size <= scientific.size ? fixed : scientific;
    return Put(first, last,
               std::string_view(shorter.chars, static_cast<std::size_t>(shorter.size)));
}

template <class F>
std::from_chars_result Read(const char* first, const char* last, F& value) {
    // strtod also takes blanks, '+', hexadecimal and "infinity"; from_chars takes a plain
    // decimal (or inf/nan), so only that much is handed on.
    const char* p = first;
    if (p != last && *p == '-') ++p;
    const char* body = p;
    while (p != last && ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' ||
                         ((*p == '-' || *p == '+') && p > body && (p[-1] == 'e' || p[-1] == 'E'))))
        ++p;
    if (p == body) {
        while (p != last && std::isalpha(static_cast<unsigned char>(*p))) ++p;
    } else if (body + 1 < last && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        p = body + 1;  // the 0 of "0x": from_chars reads no hexadecimal without being asked
    }
    // strtod needs its end marked; a copy on the stack unless the number is absurdly long.
    char shortCopy[128];
    std::string longCopy;
    const std::size_t length = static_cast<std::size_t>(p - first);
    const char* text = shortCopy;
    if (length < sizeof shortCopy) {
        std::memcpy(shortCopy, first, length);
        shortCopy[length] = '\0';
    } else {
        longCopy.assign(first, p);
        text = longCopy.c_str();
    }
    errno = 0;
    char* end = nullptr;
    const F v = Parse<F>(text, &end);
    if (end == text) return {first, std::errc::invalid_argument};
    const char* const stop = first + (end - text);
    if (errno == ERANGE && (std::isinf(v) || v == 0)) return {stop, std::errc::result_out_of_range};
    value = v;
    return {stop, std::errc()};
}

}  // namespace

std::to_chars_result ShortestFromPrintf(char* first, char* last, float value) {
    return Shortest(first, last, value);
}
std::to_chars_result ShortestFromPrintf(char* first, char* last, double value) {
    return Shortest(first, last, value);
}
std::from_chars_result ReadWithStrtod(const char* first, const char* last, float& value) {
    return Read(first, last, value);
}
std::from_chars_result ReadWithStrtod(const char* first, const char* last, double& value) {
    return Read(first, last, value);
}

}  // namespace float_chars

namespace {
// libstdc++ announces floating-point to_chars with this macro; libc++ 13 has neither.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
template <class F>
std::to_chars_result Write(char* first, char* last, F value) {
    return std::to_chars(first, last, value);
}
template <class F>
std::from_chars_result Read(const char* first, const char* last, F& value) {
    return std::from_chars(first, last, value);
}
#else
template <class F>
std::to_chars_result Write(char* first, char* last, F value) {
    return float_chars::ShortestFromPrintf(first, last, value);
}
template <class F>
std::from_chars_result Read(const char* first, const char* last, F& value) {
    return float_chars::ReadWithStrtod(first, last, value);
}
#endif
}  // namespace

std::to_chars_result FloatToChars(char* first, char* last, float value) {
    return Write(first, last, value);
}
std::to_chars_result FloatToChars(char* first, char* last, double value) {
    return Write(first, last, value);
}
std::from_chars_result FloatFromChars(const char* first, const char* last, float& value) {
    return Read(first, last, value);
}
std::from_chars_result FloatFromChars(const char* first, const char* last, double& value) {
    return Read(first, last, value);
}

}  // namespace engine
