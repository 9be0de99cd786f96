// The localized text table: one process-wide ordered map from text id to text, loaded per
// language from "text_%@.tsv", and the translation of script texts ("@12:fallback") through it,
// with debug markers that make untranslated or missing texts visible. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class PuxObject;
class PuxString;

// The text map: id to an owned copy of the text.
using TextTable = std::map<int32_t, std::string>;
TextTable& PuxTextTable();

// The debug markers, set with SetTextDebugFlags.
enum TextDebugFlags : uint32_t {
    TextDebugMarkLiterals = 0x01, // "!$%s": plain literals
    TextDebugMarkIdZero = 0x02,   // "!~%s": texts with id 0
    TextDebugShowFallback = 0x08, // "<%s>": the fallback instead of the translation
    TextDebugPrefixIds = 0x20,    // "[%d]%s": translated texts with their id
    TextDebugMarkMissing = 0x80,  // "!!%s": ids missing from the map
};
uint32_t TextDebugFlagsWord();

// Loads the language's "text_%@.tsv" into the map (emptied first with reset). Null when the file
// does not exist; "File '%@' not found." or "Can't load '%@'." when it cannot be read or parsed
// (the map unchanged); else the ok status.
PuxObject* LoadTextTable(PuxString* language, bool reset);
// The text of an id, or null.
const char* TextForId(int32_t id);
// The text to show for a script text; formatted results live as long as the current autorelease
// pool, texts of the map until the map changes. The out id receives an "@" text's id, else 0.
const char* TranslateText(const char* text, int32_t* id = nullptr);
// "[%d]%s" with flag 0x20, else the text itself.
const char* TextWithIdPrefix(int32_t id, const char* text);
// Null clears all flags; otherwise each of "i" (0x20), "w" (0x08), "u" (0x01), "z" (0x02) and
// "d" (0x80) found in the letters adds its bit.
void SetTextDebugFlags(const char* letters);
