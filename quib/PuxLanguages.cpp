// The language strings and codes, the system language, error messages and the string-table cache.
#include "quib/PuxLanguages.h"

#include "engine/foundation/PuxCurrentLanguage.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "quib/PuxErrorMessages.h"
#include "sys/win32/base/Win32Locale.h"

#include <cstring>

namespace {

struct Language {
    const char* code;
    int32_t number;
};

// Index 0 (English) is the fallback everywhere below; the numbers match the cases of
// PuxErrorTableForCode.
constexpr Language languages[] = {{"en", 100}, {"fr", 200}, {"it", 300},
                                  {"de", 400}, {"es", 500}, {"ru", 600}};
constexpr int languageCount = sizeof(languages) / sizeof(languages[0]);

// Makes one immortal string per index on first use, so every caller gets the same pointer for a
// language; index must be 0 to languageCount - 1.
PuxString* sharedLanguage(int index) {
    static PuxString* shared[languageCount] = {};
    if (shared[index] == nullptr) shared[index] = PuxMakeImmortal(new PuxString(languages[index].code));
    return shared[index];
}

// Exact, case-sensitive match of the whole string: "en" matches, while "EN", "en-US" and null give
// -1.
int languageIndex(PuxString* language) {
    if (language == nullptr) return -1;
    for (int index = 0; index < languageCount; ++index)
        if (std::strcmp(language->cString(), languages[index].code) == 0) return index;
    return -1;
}

// Index into languages; 0 (English) until PuxDetectSystemLanguage or PuxSetSystemLanguageCode sets
// it.
struct SystemLanguage {
    int index = 0;
};

SystemLanguage& systemLanguage() {
    static SystemLanguage system;
    return system;
}

PuxRef<PuxDictionary>& stringTableCache() {
    static PuxRef<PuxDictionary> cache;
    return cache;
}

PuxDictionary* cacheDictionary() {
    PuxRef<PuxDictionary>& cache = stringTableCache();
    if (cache.get() == nullptr) cache.adopt(PuxNewKept<PuxDictionary>());
    return cache.get();
}

PuxDictionary* asDictionary(PuxObject* object) {
    return object != nullptr && object->typeId() == PuxTypeDictionary ? static_cast<PuxDictionary*>(object)
                                                                      : nullptr;
}

} // namespace

PuxString* PuxLanguageEnglish() {
    return sharedLanguage(0);
}

// An unknown or null language gives 100, English's number.
int32_t PuxLanguageCode(PuxString* language) {
    int index = languageIndex(language);
    return index >= 0 ? languages[index].number : 100;
}

PuxString* PuxLanguageForCode(int32_t code) {
    for (int index = 0; index < languageCount; ++index)
        if (languages[index].number == code) return sharedLanguage(index);
    return sharedLanguage(0);
}

PuxString* PuxCanonicalLanguage(PuxString* language) {
    int index = languageIndex(language);
    return sharedLanguage(index >= 0 ? index : 0);
}

bool PuxIsDefaultLanguage() {
    return std::strcmp(PuxCurrentLanguage()->cString(), "en") == 0;
}

// Takes the low byte of the locale name's first two characters, e.g. "fr-FR" gives "fr" and code
// 200; an unlisted language such as "pt-BR", or a failed call, leaves English.
int32_t PuxDetectSystemLanguage() {
    WCHAR localeName[LOCALE_NAME_MAX_LENGTH] = {};
    int written = GetUserDefaultLocaleName(localeName, LOCALE_NAME_MAX_LENGTH);
    char code[3] = {};
    if (written > 0 && localeName[0] != 0) {
        code[0] = char(localeName[0] & 0xFF);
        code[1] = char(localeName[1] & 0xFF);
    }
    int index = languageIndex(PuxNew<PuxString>(code));
    systemLanguage().index = index >= 0 ? index : 0;
    return PuxSystemLanguageCode();
}

PuxString* PuxSystemLanguage() {
    return sharedLanguage(systemLanguage().index);
}

int32_t PuxSystemLanguageCode() {
    return languages[systemLanguage().index].number;
}

void PuxSetSystemLanguageCode(int32_t code) {
    // PuxLanguageForCode falls back to English, so an unknown code sets index 0, never -1.
    systemLanguage().index = languageIndex(PuxLanguageForCode(code));
}

// Searches the system language's table, then English; a code in neither yields a formatted text,
// e.g. 5 gives "Error 5 not found."
const char* PuxErrorMessageForCode(int32_t code) {
    for (const ErrorRow* row = PuxErrorTableForCode(PuxSystemLanguageCode()); row->code != 0; ++row)
        if (row->code == code) return row->text;
    for (const ErrorRow* row = PuxErrorTableForCode(100); row->code != 0; ++row)
        if (row->code == code) return row->text;
    return PuxStringWithFormat("Error %d not found.", code)->cString();
}

// The table name defaults to "Strings"; resource "<name>.strings" is loaded once and cached under
// the bare name. A missing key returns defaultValue when useDefault is set, else the key wrapped
// in "!!", e.g. "Title" gives "!!Title!!" and a null key "!!!!".
PuxString* PuxLocalizedString(PuxString* tableName, PuxString* key, PuxString* defaultValue,
                              bool useDefault) {
    PuxString* name = tableName != nullptr ? tableName : PuxStringIntern("Strings");
    PuxDictionary* table = PuxCachedStringTable(name);
    if (table == nullptr) {
        table = asDictionary(
            PuxLoadDictionaryResource(PuxStringWithFormat("%s.strings", name->cString()), nullptr));
        if (table != nullptr) PuxCacheStringTable(name, table);
    }
    if (table != nullptr && key != nullptr)
        if (PuxString* found = table->stringForKey(key->cString(), nullptr)) return found;
    if (useDefault) return defaultValue;
    return PuxStringWithFormat("!!%s!!", key != nullptr ? key->cString() : "");
}

PuxDictionary* PuxStringTableForName(PuxString* name) {
    if (name == nullptr) return nullptr;
    if (PuxDictionary* cached = PuxCachedStringTable(name)) return cached;
    // Loads the resource under the name as given, without the ".strings" suffix; both loaders
    // cache under the bare name, so whichever loads a name first supplies the table for the other.
    PuxDictionary* table = asDictionary(PuxLoadDictionaryResource(name, nullptr));
    if (table != nullptr) PuxCacheStringTable(name, table);
    return table;
}

PuxDictionary* PuxStringTableNamed(const char* name) {
    return PuxStringTableForName(PuxNew<PuxString>(name != nullptr ? name : ""));
}

// A null name or table is ignored; the cache dictionary is made on first use.
void PuxCacheStringTable(PuxString* name, PuxDictionary* table) {
    if (name == nullptr || table == nullptr) return;
    cacheDictionary()->set(PuxNew<PuxString>(name), table);
}

// Never creates the cache: null until something is cached, and null for an entry that is not a
// dictionary.
PuxDictionary* PuxCachedStringTable(PuxString* name) {
    PuxDictionary* cache = stringTableCache().get();
    if (name == nullptr || cache == nullptr) return nullptr;
    return asDictionary(cache->objectForKey(name));
}

void PuxPurgeStringTables() {
    // Assigning an empty reference drops the whole cache; the next PuxCacheStringTable makes a new
    // one.
    stringTableCache() = PuxRef<PuxDictionary>();
}
