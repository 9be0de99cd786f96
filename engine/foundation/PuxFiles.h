// Whole-file reading and writing of strings, data and dictionaries by UTF-8 path, over the file
// services (PuxFileServices.h): appends, replacements with an optional cipher key record, and
// dictionary files in the text or the binary dictionary form.
#pragma once

class PuxObject;
class PuxString;
class PuxData;
class PuxDictionary;
struct PuxCipherKey;
template <class T>
class PuxArray;

// Append the string's or the data's bytes to the file, created when missing. True when every
// byte was written; false for a null path, string or data, or a file that cannot be opened.
bool PuxAppendStringToFile(PuxString* path, PuxString* string);
bool PuxAppendDataObjectToFile(PuxString* path, PuxData* data);

// Replace the file with the data's or the string's bytes (PuxSaveDataToFile: enciphered with the
// key record when one is given, and the old file kept whole when the write fails). Empty data
// or text makes an empty file. False for a null path, data or string, or a failed write.
bool PuxWriteDataToFile(PuxString* path, PuxData* data, const PuxCipherKey* key);
bool PuxSaveStringToFile(PuxString* path, PuxString* string, const PuxCipherKey* key);

// Writes the dictionary in the binary form (with the binary flag) or in the text form without
// its enclosing braces, then as PuxWriteDataToFile. False, with nothing written, for a null
// dictionary or when the form cannot be made.
bool PuxWriteDictionaryToFile(PuxString* path, PuxDictionary* dictionary, const PuxCipherKey* key,
                              bool binary);
// Reads the whole file (deciphered with the key record when one is given) and parses either
// form, inside an autorelease pool of its own. The dictionary or array, autoreleased into the
// caller's pool; the error object of a malformed text; null when the file cannot be read or
// deciphered, or holds the binary form but cannot be read as it.
PuxObject* PuxLoadDictionaryFile(PuxString* path, const PuxCipherKey* key);

// PuxStringWithContentsOfFile (PuxString.h): the whole file as a new string, or null.
PuxString* PuxLoadStringFromFile(PuxString* path);
// The whole file's text split into lines (PuxString::splitLines); an empty array when the file
// cannot be read.
PuxArray<PuxString*>* PuxLoadLinesFromFile(PuxString* path);
