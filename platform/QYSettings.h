// QYSettings: a typed key-value store whose keys, types, ranges and defaults come from a JSON
// schema. Every set is validated against the schema and may be recorded for undo; values are
// loaded from and saved to a JSON settings file and are reachable as the object's properties.
#pragma once

#include <cstdint>

struct Color4;
struct KZClass;
struct KZString;
struct QYDebugMenuItem;
struct QYSettings;

// Made with KZInit(KZAlloc(QYSettingsClass(), 0)): no schema, no values, recording on. The class
// answers the Property interface (getProperty is QYSettingsGetValue, setProperty the validating
// set, answering true) and the message QYDebugMenuItemChanged, whose item's value object it sets
// under the item's path through the validating set.
KZClass* QYSettingsClass();
void* QYSettingsInit(void* object);

// Schema. Each entry replaces an earlier entry of its key; a key's default is fixed by the first
// schema that gives it an entry (one without "defaultValue" fixes it as none). A NULL schema or
// path is a fatal requirement failure. A schema file that does not exist merges nothing and says
// nothing; one that exists but cannot be read, or holds something other than a JSON object, is
// reported (warning, 1201) and merges nothing; text that does not parse is a fatal report (1201)
// and ends the process.
void QYSettingsSetSchema(QYSettings* settings, void* schema);
void QYSettingsLoadSchema(QYSettings* settings, KZString* path);

// Reading, under the shared lock. The value set for the key, else its default, else NULL with the
// warning "Invalid settings key: %@" (1006); retained and autoreleased. The typed getters convert
// it (a value that cannot be converted reads as false or 0).
void* QYSettingsGetValue(QYSettings* settings, KZString* key);
bool QYSettingsGetBool(QYSettings* settings, KZString* key);
int64_t QYSettingsGetInt(QYSettings* settings, KZString* key);
double QYSettingsGetReal(QYSettings* settings, KZString* key);
// A fixed-point value held in hundredths.
double QYSettingsGetFixed(QYSettings* settings, KZString* key);
// The value when it is a kind of KZString, else NULL.
KZString* QYSettingsGetString(QYSettings* settings, KZString* key);
// Numbers of one to four elements or colour text.
Color4 QYSettingsGetColor(QYSettings* settings, KZString* key);
// 0xRRGGBBAA.
uint32_t QYSettingsGetRGBA(QYSettings* settings, KZString* key);
// An autoreleased dictionary of the values set: all of them for a NULL filter, else those whose
// schema entry has a "scope" text that the filter contains. Warns (1010) first when changes are
// recorded and not committed.
void* QYSettingsCopyValues(QYSettings* settings, KZString* scopeFilter);
int32_t QYSettingsGetChangeCount(QYSettings* settings);

// Writing, under the exclusive lock, through the validating set: a key outside the schema is
// reported (1006) and changes nothing; a value its type does not accept is dropped silently;
// NULL restores the default without a change record; otherwise the change is recorded (when
// recording is on) with the value it replaces.
void QYSettingsSetValue(QYSettings* settings, KZString* key, void* value);
void QYSettingsSetString(QYSettings* settings, KZString* key, KZString* value);
void QYSettingsSetBool(QYSettings* settings, KZString* key, bool value);
void QYSettingsSetInt(QYSettings* settings, KZString* key, int64_t value);
void QYSettingsSetReal(QYSettings* settings, KZString* key, double value);
// Stored as the nearest whole number of hundredths, halves away from zero.
void QYSettingsSetFixed(QYSettings* settings, KZString* key, double value);
// Stored as a number of four floats.
void QYSettingsSetColor(QYSettings* settings, KZString* key, const Color4* color);
// Stored as "#rrggbb", or "#rrggbbaa" unless alpha is 255, in lower case.
void QYSettingsSetRGBA(QYSettings* settings, KZString* key, uint32_t rgba);
// Every member of the dictionary, recorded or not as asked; recording is on again afterwards.
void QYSettingsSetValues(QYSettings* settings, void* dictionary, bool record);
// Applies a settings file like QYSettingsSetValues. A file that does not exist changes nothing
// and says nothing; one that cannot be read, does not parse or is not a JSON object is reported
// ("Failed to load settings file %@ (%@)", warning, 1201) and changes nothing.
void QYSettingsLoad(QYSettings* settings, KZString* path, bool record);

// Changes. Undo puts back the value a change replaced, or unsets the key when it held none.
void QYSettingsCommit(QYSettings* settings);
// The last min(count, n) changes, newest first.
void QYSettingsUndoChanges(QYSettings* settings, int64_t count);
// The changes recorded after the list held count records.
void QYSettingsUndoToChangeCount(QYSettings* settings, int64_t count);
void QYSettingsDiscardChanges(QYSettings* settings);

// Writes the values set (filtered as QYSettingsCopyValues) as pretty JSON text with sorted keys
// and number vectors. 0 on success; non-zero, with the warning "Failed to save settings file %@
// (%@)" (1201), when the file cannot be opened, written or closed.
int32_t QYSettingsSave(QYSettings* settings, KZString* path, KZString* scopeFilter);

// A debug-menu item bound to the key, targeting this store, autoreleased: "boolean" a range 0..1;
// "integer" a choice among "allowedValues" when it is a list, else a range "minValue" (0)
// .."maxValue" (1000); "enum" a choice among "allowedValues". The item's path is the key, and the
// options lose QYDebugMenuItemAnnounce, so the store hears of a value when it is committed. NULL,
// with a warning, for a key outside the schema (1006) or another type: "No debug menu binding for
// '%@' (%@)" (1008).
QYDebugMenuItem* QYSettingsGetDebugMenuItem(QYSettings* settings, KZString* key, uint32_t options);
