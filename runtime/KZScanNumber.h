// The number scanner of the runtime's text readers (JSON and the other value texts): an optional
// sign, digits, an optional fraction and an optional exponent, after leading white space.
#pragma once

#include <cstdint>

// True when the text held an integer (stored in integerOut), false when it held a real number
// (stored in doubleOut): one with a fraction or an exponent, or an integer part too large for 64
// bits. endOut receives the position after the last character consumed; any output may be NULL.
// Text without digits reads as the integer 0.
bool KZScanNumber(const char* text, int64_t* integerOut, double* doubleOut, const char** endOut);
