// The digits of the engine's base85 text: the 85 characters '#' to 'x' without the backslash,
// so that the text can stand in a quoted literal. The PuxData codecs are in PuxData.h.
#pragma once

#include <cstdint>

// The character of digit v mod 85.
char PuxBase85EncodeChar(uint32_t v);
// The digit of a character; not validated (a backslash reads like '[').
uint32_t PuxBase85DecodeChar(char c);
