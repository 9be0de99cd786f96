// Loading of the text table and translation of script texts. The two patterns are compiled
// once; a pattern whose matching failed (which ends its matching) is compiled again, so that
// one hostile text cannot switch translation off for the rest of the run.
#include "quib/TextTable.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxRegEx.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTextTable.h"

#include <cstring>
#include <vector>

namespace {

// Group 1 is the digits after "@" (possibly none), group 2 an optional brace tag such as "{name}"
// or "{name", group 3 the rest of the text; the colon is required, so "@12" alone does not match.
constexpr const char* textIdPattern = "^@([0-9]*):({[A-Za-z0-9_]+}?){0,1}(.*)$";
// The same optional tag and rest without the id, used to strip a leading tag from loaded texts.
constexpr const char* tagPattern = "^({[A-Za-z0-9_]+}?){0,1}(.*)$";

// The TextDebugFlags bits: written only by SetTextDebugFlags and read by the translation functions
// and TextDebugFlagsWord.
uint32_t debugFlags = 0;

PuxArray<PuxString*>* matchPattern(const char* pattern, const char* text) {
    struct Compiled {
        PuxRegEx* textId;
        PuxRegEx* tag;
    };
    // Built on the first call only; the function-local static hands both expressions to every
    // later call.
    static Compiled compiled{PuxMakeImmortal(new PuxRegEx(textIdPattern)),
                             PuxMakeImmortal(new PuxRegEx(tagPattern))};
    // The choice is by pointer identity, so callers must pass the textIdPattern or tagPattern
    // constant itself; any other pointer gets the tag expression.
    PuxRegEx* expression = pattern == textIdPattern ? compiled.textId : compiled.tag;
    PuxArray<PuxString*>* captures = expression->matchCString(text);
    if (expression->errorText != nullptr) expression->compile(pattern);
    return captures;
}

// Null, the null object, a cell without a string value and an empty string all count as empty,
// which sends the loader to the "en" column.
bool isEmptyCell(PuxObject* cell) {
    if (cell == nullptr || cell->typeId() == PuxTypeNullObject) return true;
    PuxString* text = cell->stringValue();
    return text == nullptr || text->cString()[0] == '\0';
}

const char* formatted(const char* format, const char* text) {
    return PuxStringWithFormat(format, text)->cString();
}

} // namespace

TextTable& PuxTextTable() {
    static TextTable table;
    return table;
}

uint32_t TextDebugFlagsWord() {
    return debugFlags;
}

PuxObject* LoadTextTable(PuxString* language, bool reset) {
    PuxString* name = PuxStringWithFormat("text_%@.tsv", language);
    // A missing file answers null rather than an error, so a caller can tell an absent language
    // from a broken file.
    if (!PuxResourceExists(name)) return nullptr;
    PuxString* text = PuxLoadResourceText(name);
    if (text == nullptr) return PuxErrorWithFormat("File '%@' not found.", name);
    PuxArray<PuxDictionary*>* entries = PuxParseTSVDictionaries(text->splitLines(), nullptr, false);
    if (entries == nullptr) return PuxErrorWithFormat("Can't load '%@'.", name);

    TextTable& table = PuxTextTable();
    // Without reset the file is laid over the current map, replacing only the ids it contains.
    if (reset) table.clear();
    for (int32_t index = 0; index < entries->count(); ++index) {
        PuxDictionary* entry = entries->objectAtIndex(index);
        if (entry == nullptr) continue;
        int32_t id = entry->intForKey("text_id", 0);
        PuxObject* cell = language != nullptr ? entry->objectForKey(language) : nullptr;
        std::string value;
        if (!isEmptyCell(cell)) {
            value = cell->stringValue()->cString();
        } else {
            PuxObject* english = entry->objectForCStringKey("en");
            if (isEmptyCell(english)) continue;
            // A missing translation shows the English text marked with a leading "?": an empty
            // "fr" cell beside an "en" of "Yes" stores "?Yes". Rows empty in both columns are
            // skipped.
            value = std::string("?") + english->stringValue()->cString();
        }
        // A later row with the same id replaces the earlier one; with reset the map was emptied
        // first, so a warned duplicate comes from this file itself.
        if (auto found = table.find(id); found != table.end()) {
            if (reset) PuxLogWarning("Duplicate lang entry for %d", id);
            table.erase(found);
        }
        // value is never empty here (a cell text is non-empty and the fallback starts with "?"),
        // so value[0] is in range; a tagged text such as "{m}Hello" is stored as "Hello".
        if (value[0] == '{') {
            PuxArray<PuxString*>* captures = matchPattern(tagPattern, value.c_str());
            if (captures != nullptr && captures->count() == 2) value = captures->objectAtIndex(1)->cString();
        }
        table.emplace(id, std::move(value));
    }
    return PuxErrorFromStatus(PuxStatusOk);
}

const char* TextForId(int32_t id) {
    TextTable& table = PuxTextTable();
    auto found = table.find(id);
    // The pointer is into the map's own string, valid until that entry is erased or replaced by a
    // later load.
    return found != table.end() ? found->second.c_str() : nullptr;
}

const char* TextWithIdPrefix(int32_t id, const char* text) {
    if (!(debugFlags & TextDebugPrefixIds)) return text;
    return PuxStringWithFormat("[%d]%s", id, text)->cString();
}

const char* TranslateText(const char* text, int32_t* id) {
    if (id != nullptr) *id = 0;
    // Null and empty texts come back unchanged, with the out id left at 0.
    if (text == nullptr || text[0] == '\0') return text;
    // A leading "^" marks a raw text: the rest is shown as is, never looked up or marked.
    if (text[0] == '^') return text + 1;
    if (text[0] != '@') return (debugFlags & TextDebugMarkLiterals) ? formatted("!$%s", text) : text;

    PuxArray<PuxString*>* captures = matchPattern(textIdPattern, text);
    // An "@" text the pattern cannot parse, such as "@x" with no colon, is marked "!&" whatever
    // the flags.
    if (captures == nullptr || (captures->count() != 2 && captures->count() != 3))
        return formatted("!&%s", text);
    int32_t textId = captures->objectAtIndex(0)->intValue();
    const char* fallback = captures->objectAtIndex(captures->count() - 1)->cString();
    if (id != nullptr) *id = textId;
    // Id 0 never goes to the map: "@0:Hi" shows "Hi", or "!~Hi" with flag 0x02, and gets no id
    // prefix.
    if (textId == 0) return (debugFlags & TextDebugMarkIdZero) ? formatted("!~%s", fallback) : fallback;
    if (const char* translated = TextForId(textId)) {
        // Worked case: "@12:Hello" with 12 in the map shows its translation, "<Hello>" with flag
        // 0x08, and either of them behind "[12]" with flag 0x20.
        const char* shown = (debugFlags & TextDebugShowFallback) ? formatted("<%s>", fallback) : translated;
        return TextWithIdPrefix(textId, shown);
    }
    // An id absent from the map shows its fallback, "!!Hello" with flag 0x80; the id prefix still
    // applies.
    const char* missing = (debugFlags & TextDebugMarkMissing) ? formatted("!!%s", fallback) : fallback;
    return TextWithIdPrefix(textId, missing);
}

void SetTextDebugFlags(const char* letters) {
    if (letters == nullptr) {
        debugFlags = 0;
        return;
    }
    struct Letter {
        char letter;
        uint32_t bit;
    };
    static const Letter table[] = {{'i', TextDebugPrefixIds},
                                   {'w', TextDebugShowFallback},
                                   {'u', TextDebugMarkLiterals},
                                   {'z', TextDebugMarkIdZero},
                                   {'d', TextDebugMarkMissing}};
    // Letters only add bits and never clear one, so "i" then "w" leaves 0x28 set; only a null
    // clears the word.
    for (const Letter& entry : table)
        if (std::strchr(letters, entry.letter) != nullptr) debugFlags |= entry.bit;
}
