// The service natives of the standard library: the two preference stores, the game's clocks, the
// clipboard, text files appended by the game, asset existence, and the loaders of line lists,
// tab-separated tables and dictionary files. Each reads its arguments, calls one engine service
// and converts the answer with the value bridge.
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigSpriteSheetQuery.h"
#include "sprig/vm/SprigStandardNatives.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigThread.h"

#include "sprig/compiler/SprigOutOfMemory.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxFiles.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTextTable.h"
#include "engine/foundation/PuxUserPrefs.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace Sprig {

namespace {

constexpr const char* PrefsMarker = "%PREFS%";

// Stays null until setSpriteSheetHasImage installs a function, and sheetHasImage then answers
// false for every sheet, so "assetexists" reports no sheet images at all until that installation.
SpriteSheetHasImageFunction spriteSheetHasImage = nullptr;

bool sheetHasImage(PuxString* sheet, PuxString* image) {
    return spriteSheetHasImage != nullptr && spriteSheetHasImage(sheet, image);
}

// A new engine string of the text; the shared empty string for an empty text.
PuxString* engineString(const char* text, int32_t length) {
    // An empty text takes the shared empty string and allocates nothing; any other text gets a new
    // engine string of exactly that length, so texts holding zero bytes keep their full length.
    return length == 0 ? PuxEmptyString() : required(PuxNew<PuxString>(text, length));
}

PuxString* engineString(const char* text) {
    // For C strings only: the length stops at the first zero byte.
    return engineString(text, int32_t(std::strlen(text)));
}

// A resource name argument; a name that is not a string counts as the empty name.
PuxString* resourceName(Thread* thread, int32_t index) {
    // Used by "assetexists" and the loaders, so a number or null passed as a name looks up the
    // empty name instead of raising an error.
    String* name = argStringObject(thread, index);
    return name != nullptr ? engineString(name->text, name->length) : PuxEmptyString();
}

// Preferences.

// Stores the script value under the key; false, with nothing stored, for a value that has no
// place in a preference store.
bool storePreference(PuxUserPrefs* store, const char* key, const Value& value) {
    // A null value removes the key rather than storing anything, and still counts as a success;
    // arrays and tables are converted by objectFromValue but go to the store through setValue and
    // setObject respectively.
    switch (value.type) {
    case TypeNull:
        store->removeKey(key);
        return true;
    case TypePoint:
        store->setPoint(key, PuxPoint{value.x(), value.y()});
        return true;
    case TypeInt:
        store->setInt(key, value.intValue());
        return true;
    case TypeFloat:
        store->setFloat(key, value.floatValue());
        return true;
    case TypeString:
        store->setString(key, engineString(value.string()->text, value.string()->length));
        return true;
    case TypeArray:
        store->setValue(key, objectFromValue(value));
        return true;
    case TypeTable:
        store->setObject(key, objectFromValue(value));
        return true;
    default:
        return false;
    }
}

// Pushes the stored object as a script value (the rules of "getuserpref").
int32_t pushPreference(Thread* thread, PuxObject* found, bool textWanted) {
    // Strings are tested first, then numbers, because one PuxTypeNumber type id covers both
    // integers and floats, which are told apart by isFloatNumber.
    if (found->isString()) return pushString(thread, found->cString());
    if (found->typeId() == PuxTypeNumber) {
        // When the caller's default was a string, a stored number comes back as its text: with a
        // default of "0" and a stored 7, the script gets "7" instead of 7.
        if (textWanted) return pushString(thread, found->stringValue()->cString());
        if (found->isFloatNumber()) return pushFloat(thread, found->floatValue());
        return pushInt(thread, found->intValue());
    }
    switch (found->typeId()) {
    case PuxTypePointObject:
        return pushPoint(thread, found->pointValue());
    case PuxTypeDictionary:
        return pushPuxDictionary(thread, static_cast<PuxDictionary*>(found));
    case PuxTypeArray:
        return pushPuxArray(thread, static_cast<PuxArray<PuxObject*>*>(found));
    default:
        return pushNull(thread);
    }
}

int32_t getPreference(Thread* thread, int32_t argc, PuxUserPrefs* store) {
    // The key is the first argument wherever it sits: with argc 1 it is at -1, with argc 2 at -2,
    // and the optional default is then at -1.
    const char* key = argString(thread, -argc);
    if (key == nullptr) return threadError(thread, ErrorGeneral, "Use getUserPref(string,[default_value])");
    const Value* defaultArgument = argc == 2 ? argValue(thread, -1) : nullptr;
    PuxObject* engineDefault = nullptr;
    // Only string, int and float defaults get an engine form to hand to the store; a default of
    // any other type is still returned when the store answers null, because the script value
    // itself is pushed then.
    if (defaultArgument != nullptr) {
        switch (defaultArgument->type) {
        case TypeString:
            engineDefault = engineString(defaultArgument->string()->text, defaultArgument->string()->length);
            break;
        case TypeInt:
            engineDefault = PuxNumberWithInt(defaultArgument->intValue());
            break;
        case TypeFloat:
            engineDefault = PuxNumberWithFloat(defaultArgument->floatValue());
            break;
        default:
            break;
        }
    }
    PuxObject* found = store->getValue(key, engineDefault);
    if (found == nullptr)
        return defaultArgument != nullptr ? pushValue(thread, defaultArgument) : pushNull(thread);
    return pushPreference(thread, found, engineDefault != nullptr && engineDefault->isString());
}

// Stores the second argument under the first; reports the value types that cannot be stored and
// keys that are not strings. True when the value was stored.
bool setPreference(Thread* thread, PuxUserPrefs* store, const char* usage) {
    // Both preference setters use this; the usage text names the script function for the error
    // when the key is not a string.
    const char* key = argString(thread, -2);
    if (key == nullptr) {
        threadError(thread, ErrorGeneral, "%s", usage);
        return false;
    }
    const Value* value = argValue(thread, -1);
    if (value == nullptr || !storePreference(store, key, *value)) {
        threadError(thread, ErrorGeneral, "Saving unreconized value to Prefs.");
        return false;
    }
    return true;
}

int32_t hasuserprefNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const char* key = argString(thread, -1);
    // Only the public store is asked; there is no native that tests the private store for a key.
    return pushInt(thread, key != nullptr && PuxPublicPreferences()->hasKey(key) ? 1 : 0);
}

int32_t getuserprefNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    return getPreference(thread, argc, PuxPublicPreferences());
}

int32_t getprivateprefNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    return getPreference(thread, argc, PuxPrivatePreferences());
}

int32_t setuserprefNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    setPreference(thread, PuxPublicPreferences(), "Use setUserPref(string,value)");
    // The value comes back even when it could not be stored.
    return pushValue(thread, argValue(thread, -1));
}

int32_t setprivateprefNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // Errors are raised as in setuserpref, but nothing is pushed back on either success or
    // failure.
    setPreference(thread, PuxPrivatePreferences(), "Use setPrivatePref(string,value)");
    return 0;
}

int32_t addprivateprefNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // With one argument the amount is 0, so the call creates the key with 0 when it is missing and
    // otherwise just returns the stored value. With 5 stored and an amount of 3, both the new
    // stored value and the result are 8; a missing key or a stored non-number starts from the
    // amount alone.
    const char* key = argString(thread, -argc);
    if (key == nullptr) return threadError(thread, ErrorGeneral, "Use addPrivatePref(string,[amount])");
    const int32_t amount = argc == 2 ? argInt(thread, -1, 0) : 0;
    PuxUserPrefs* store = PuxPrivatePreferences();
    PuxObject* found = store->getValue(key, nullptr);
    // Wraps in 32 bits like the script's own integer arithmetic.
    const int32_t total =
        found != nullptr && found->typeId() == PuxTypeNumber
            ? int32_t(static_cast<uint32_t>(found->intValue()) + static_cast<uint32_t>(amount))
            : amount;
    // The example of the wrap: 2147483647 stored plus an amount of 1 stores -2147483648.
    store->setInt(key, total);
    return pushInt(thread, total);
}

int32_t syncprefsNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // Both stores are saved, public first, each time this is called.
    PuxPublicPreferences()->save(0);
    PuxPrivatePreferences()->save(0);
    return 0;
}

// Clocks.

int32_t gametimeNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // With an argument the game clock is set first, so the call returns the value it has just set,
    // narrowed to float.
    if (argc == 1) PuxGameTime = argFloat(thread, -1, 0);
    return pushFloat(thread, float(PuxGameTime));
}

int32_t globaltimeNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return pushFloat(thread, float(PuxAppTotalTime));
}

int32_t frametimeNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return pushFloat(thread, PuxFrameTime);
}

int32_t microtimeNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // The static is set on the first call, so the first result is about 0 and later results count
    // seconds from that first call, not from the start of the app.
    static const auto firstCall = std::chrono::steady_clock::now();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - firstCall;
    return pushFloat(thread, float(elapsed.count()));
}

int32_t systemtimeNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // The seconds since the epoch are cut to 32 bits and read as signed, so times past the signed
    // range come out negative.
    return pushInt(thread, int32_t(static_cast<uint32_t>(std::time(nullptr))));
}

// Takes its one argument and does nothing with it; no value is pushed.
int32_t trapinfiniteloopsNative(Thread*, int32_t) {
    return 0;
}

// The clipboard and files.

int32_t clipboardNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // Called with no argument it only raises "Unknown cmd"; the clipboard cannot be read through
    // this native.
    if (argc == 0) return threadError(thread, ErrorGeneral, "Unknown cmd");
    String* text = argStringObject(thread, -1);
    // An argument that is not a string empties the clipboard.
    PuxRunningApp()->setClipboardText(text != nullptr ? engineString(text->text, text->length)
                                                      : PuxEmptyString());
    return pushValue(thread, text != nullptr ? argValue(thread, -1) : nullptr);
}

// True when a '/' or '\' separated component of the path is "..".
bool climbsOut(std::string_view path) {
    // The loop runs while start is at most the size so that the last component, even an empty one,
    // is checked too. For "a/../b" the middle component is ".." and the answer is true; "a..b" is
    // a single component and gives false.
    size_t start = 0;
    while (start <= path.size()) {
        size_t stop = path.find_first_of("/\\", start);
        if (stop == std::string_view::npos) stop = path.size();
        if (path.substr(start, stop - start) == "..") return true;
        start = stop + 1;
    }
    return false;
}

// Writes the path with every "%PREFS%" replaced by the save folder into out. A path that names
// the save folder must stay inside it: false for such a path with a ".." component, or while no
// save folder is set.
bool expandPath(const char* path, std::string* out) {
    *out = path;
    // A path without the marker is used exactly as written; the ".." check and the need for a save
    // folder only apply to paths that mention "%PREFS%".
    if (out->find('%') == std::string::npos || out->find(PrefsMarker) == std::string::npos) return true;
    PuxString* folder = PuxSaveFolder();
    if (folder == nullptr || climbsOut(*out)) return false;
    const std::string_view marker(PrefsMarker);
    // Each search resumes after the inserted folder text so that it is never scanned again. With a
    // folder "save", "%PREFS%/log.txt" becomes "save/log.txt".
    for (size_t at = out->find(marker); at != std::string::npos;
         at = out->find(marker, at + size_t(folder->length)))
        out->replace(at, marker.size(), folder->cString(), size_t(folder->length));
    return true;
}

int32_t appendfileNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // Both arguments must be strings; otherwise the native returns without writing, logging or
    // pushing anything.
    const char* path = argString(thread, -2);
    String* text = argStringObject(thread, -1);
    if (path == nullptr || text == nullptr) return 0;
    std::string target;
    if (!expandPath(path, &target)) {
        PuxLogWarning("appendfile: '%s' does not lead into the save folder; nothing was written.", path);
        return 0;
    }
    // Each call writes the text followed by "\r\n", so repeated calls build the file one line at a
    // time.
    std::string line(text->text, size_t(text->length));
    line += "\r\n";
    PuxAppendStringToFile(engineString(target.c_str(), int32_t(target.size())),
                          engineString(line.data(), int32_t(line.size())));
    return 0;
}

// Assets and loaders.

int32_t assetexistsNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // In the two-argument form the sheet itself must exist as a resource and also have the image.
    if (argc == 2) {
        PuxString* sheet = resourceName(thread, -2);
        PuxString* image = resourceName(thread, -1);
        return pushInt(thread, PuxResourceExists(sheet) && sheetHasImage(sheet, image) ? 1 : 0);
    }
    // In the one-argument form, a name without a colon is looked up as a plain resource.
    PuxString* name = resourceName(thread, -1);
    const char* text = name->cString();
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) return pushInt(thread, PuxResourceExists(name) ? 1 : 0);
    // Only "sheet:image" names an image; more colons make more parts, which name nothing.
    if (std::strchr(colon + 1, ':') != nullptr) return pushInt(thread, 0);
    // "ui:button" splits into the sheet "ui" and the image "button"; unlike the two-argument form,
    // only the sheet query is asked here, not PuxResourceExists.
    PuxString* sheet = engineString(text, int32_t(colon - text));
    PuxString* image = engineString(colon + 1);
    return pushInt(thread, sheetHasImage(sheet, image) ? 1 : 0);
}

// The resource's text split into lines, or null when it cannot be loaded.
PuxArray<PuxString*>* resourceLines(Thread* thread, int32_t index) {
    // A failed load gives null, which each loader below turns into a null result; a loaded text
    // always gives a line list, even an empty one.
    PuxString* text = PuxLoadResourceText(resourceName(thread, index));
    return text != nullptr ? text->splitLines() : nullptr;
}

int32_t loadarrayNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxArray<PuxString*>* lines = resourceLines(thread, -1);
    if (lines == nullptr) return pushNull(thread);
    Array* result = newArray(0);
    for (PuxString* line : *lines) {
        // Each line becomes an interned script string in order; a line that cannot be interned
        // keeps its slot as null, so indexes still match line numbers.
        String* string = internString(line->cString(), line->length);
        Value value = string != nullptr ? Value::makeString(string) : Value::makeNull();
        result->append(&value);
    }
    return pushArray(thread, result);
}

int32_t loadtsvNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxArray<PuxString*>* lines = resourceLines(thread, -1);
    // Each row comes back as an array of cells; a row that arrayFromPuxArray cannot convert
    // becomes null in its place.
    PuxArray<PuxArray<PuxObject*>*>* rows = lines != nullptr ? PuxParseTSVArrays(lines) : nullptr;
    if (rows == nullptr) return pushNull(thread);
    Array* result = newArray(0);
    for (PuxArray<PuxObject*>* row : *rows) {
        Array* cells = arrayFromPuxArray(row);
        Value value = cells != nullptr ? Value::makeArray(cells) : Value::makeNull();
        result->append(&value);
    }
    return pushArray(thread, result);
}

int32_t loadtsvarrayNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxArray<PuxString*>* lines = resourceLines(thread, -2);
    // A nonzero second argument is passed to the parser as its flag; zero or a non-integer leaves
    // it off.
    const bool percent = argInt(thread, -1, 0) != 0;
    PuxArray<PuxDictionary*>* rows =
        lines != nullptr ? PuxParseTSVDictionaries(lines, nullptr, percent) : nullptr;
    if (rows == nullptr) return pushNull(thread);
    Array* result = newArray(0);
    for (PuxDictionary* row : *rows) {
        Table* table = tableFromPuxDictionary(row);
        Value value = table != nullptr ? Value::makeTable(table) : Value::makeNull();
        result->append(&value);
    }
    return pushArray(thread, result);
}

int32_t loadtsvtableNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxArray<PuxString*>* lines = resourceLines(thread, -2);
    const bool percent = argInt(thread, -1, 0) != 0;
    // Unlike "loadtsvarray", which gives one table per row, the whole file here becomes a single
    // table.
    PuxDictionary* table = lines != nullptr ? PuxParseTSVTable(lines, nullptr, percent) : nullptr;
    return table != nullptr ? pushPuxDictionary(thread, table) : pushNull(thread);
}

int32_t loadjsonNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // The name is always the first argument; an optional second argument is accepted by the table
    // but never read.
    PuxObject* loaded = PuxLoadDictionaryResource(resourceName(thread, -argc), nullptr);
    if (loaded == nullptr) return pushNull(thread);
    if (loaded->typeId() == PuxTypeDictionary)
        return pushPuxDictionary(thread, static_cast<PuxDictionary*>(loaded));
    // A load that yields an error object returns the error's message as a string rather than null,
    // so the script has to check the type of the result.
    if (loaded->typeId() == PuxTypeError) return pushString(thread, PuxErrorMessage(loaded));
    return pushNull(thread);
}

// Each entry gives the script name, the fewest and the most arguments, and the native; those with
// a range read argc to find their first argument at -argc.
constexpr StandardNative natives[] = {
    {"clipboard", 0, 1, clipboardNative},
    {"appendfile", 2, 2, appendfileNative},
    {"gametime", 0, 1, gametimeNative},
    {"globaltime", 0, 0, globaltimeNative},
    {"frametime", 0, 0, frametimeNative},
    {"microtime", 0, 0, microtimeNative},
    {"systemtime", 0, 0, systemtimeNative},
    {"trapinfiniteloops", 1, 1, trapinfiniteloopsNative},
    {"hasuserpref", 1, 1, hasuserprefNative},
    {"setuserpref", 2, 2, setuserprefNative},
    {"getuserpref", 1, 2, getuserprefNative},
    {"setprivatepref", 2, 2, setprivateprefNative},
    {"getprivatepref", 1, 2, getprivateprefNative},
    {"addprivatepref", 1, 2, addprivateprefNative},
    {"syncprefs", 0, 0, syncprefsNative},
    {"assetexists", 1, 2, assetexistsNative},
    {"loadtsv", 1, 1, loadtsvNative},
    {"loadtsvtable", 2, 2, loadtsvtableNative},
    {"loadtsvarray", 2, 2, loadtsvarrayNative},
    {"loadarray", 1, 1, loadarrayNative},
    {"loadjson", 1, 2, loadjsonNative},
};

} // namespace

void setSpriteSheetHasImage(SpriteSheetHasImageFunction function) {
    // Null restores the state before start-up, in which every sheet query answers false.
    spriteSheetHasImage = function;
}

std::span<const StandardNative> serviceNatives() {
    // The span covers the static table above, so it stays valid for the life of the program.
    return natives;
}

} // namespace Sprig
