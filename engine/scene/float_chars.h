#pragma once
// Floating-point numbers to and from text, as std::to_chars and std::from_chars do without a
// format: the shortest form that reads back to the same value (fixed or scientific, whichever is
// shorter, fixed on a tie), and a plain decimal read back exactly. Where the standard library has
// them for floating point this forwards to them; the browser's (libc++ 13) deletes them, and
// there the same text comes from the C library's exact printf and strtod, so a trace of the
// browser build reads as the native one.
#include <charconv>

namespace engine {

// Writes `value` into [first, last) in its shortest exact form; ec is value_too_large when the
// text does not fit.
std::to_chars_result FloatToChars(char* first, char* last, float value);
std::to_chars_result FloatToChars(char* first, char* last, double value);
// Reads a decimal number from the start of [first, last) (no leading blank or '+', as
// std::from_chars); ec is invalid_argument when none is there, result_out_of_range when it does
// not fit the type (`value` then untouched).
std::from_chars_result FloatFromChars(const char* first, const char* last, float& value);
std::from_chars_result FloatFromChars(const char* first, const char* last, double& value);

namespace float_chars {
// The C library's path, whatever the standard library has: the browser's, and what its test
// compares with std::to_chars natively.
std::to_chars_result ShortestFromPrintf(char* first, char* last, float value);
std::to_chars_result ShortestFromPrintf(char* first, char* last, double value);
std::from_chars_result ReadWithStrtod(const char* first, const char* last, float& value);
std::from_chars_result ReadWithStrtod(const char* first, const char* last, double& value);
}  // namespace float_chars

}  // namespace engine
