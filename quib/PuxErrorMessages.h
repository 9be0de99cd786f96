// The rows of the engine's numbered error messages, per language code (PuxLanguages.h).
#pragma once

#include <cstdint>

struct ErrorRow {
    int32_t code;
    const char* text;
};

// The table of a language code, ended by a row of code 0; English for codes without a table of
// their own, and an empty table for Russian.
const ErrorRow* PuxErrorTableForCode(int32_t languageCode);
