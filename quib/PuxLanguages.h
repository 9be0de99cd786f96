// Languages, the engine's numbered error messages and named string tables. The six text
// languages are shared immortal strings; the current language itself is the foundation's store
// (engine/foundation/PuxCurrentLanguage.h). All of this is main-thread state.
#pragma once

#include <cstdint>

class PuxString;
class PuxDictionary;

// The six shared language strings: "en" (the default), "fr", "it", "de", "es", "ru".
PuxString* PuxLanguageEnglish();
// 100 en, 200 fr, 300 it, 400 de, 500 es, 600 ru; byte comparison, so null, "EN" or "pt" give 100.
int32_t PuxLanguageCode(PuxString* language);
// The shared string of a code; en for any code that is not one of the six.
PuxString* PuxLanguageForCode(int32_t code);
// The shared language string equal to the given one, else the shared "en".
PuxString* PuxCanonicalLanguage(PuxString* language);
// Whether the current language is "en".
bool PuxIsDefaultLanguage();

// Reads the user's locale, keeps its two-letter language as the system language and returns its
// code. The system language chooses the language of the error messages; "en" until detected.
int32_t PuxDetectSystemLanguage();
PuxString* PuxSystemLanguage();
int32_t PuxSystemLanguageCode();
// Sets the system language directly (the canonical string of the code is kept).
void PuxSetSystemLanguageCode(int32_t code);

// The message of an error code in the system language, else in English, else "Error %d not
// found.". The caller never frees the text; the last form lives as long as the current
// autorelease pool.
const char* PuxErrorMessageForCode(int32_t code);

// A string of the named table ("%s.strings", "Strings" for null), loaded and cached on first
// use; nothing found gives the default when useDefault is set, else "!!%s!!" with the key.
PuxString* PuxLocalizedString(PuxString* tableName, PuxString* key, PuxString* defaultValue, bool useDefault);
// The cached table of a name, or the dictionary resource named exactly so, which is then cached.
PuxDictionary* PuxStringTableForName(PuxString* name);
// As PuxStringTableForName; null or empty names select the table cached under "".
PuxDictionary* PuxStringTableNamed(const char* name);
void PuxCacheStringTable(PuxString* name, PuxDictionary* table);
PuxDictionary* PuxCachedStringTable(PuxString* name);
// Releases the whole cache.
void PuxPurgeStringTables();
