// The dictionary binary form (magic 01 02 03 04, version, the root dictionary as marked values,
// and a string table of every text, sorted, that the values refer to by 16-bit index), and the
// reading entry points that tell it from the text form by its first four bytes.
#pragma once

#include <cstdint>

class PuxObject;
class PuxData;
class PuxDictionary;
struct PuxCipherKey;

// The binary form of a dictionary in a new autoreleased buffer (initialSize is where it starts;
// callers pass 100). Null for null, for a value without a binary form (after a warning naming
// it), for nesting beyond PuxDictionaryMaxDepth, and when more distinct texts than 16-bit indices
// address would be needed (after the logged error "json string table too big."). An error object
// as the root is a fatal error "JSON error: %s".
PuxData* PuxDictionaryToBinaryData(PuxObject* object, uint32_t initialSize);

// Reads the binary form from the data's cursor (normally 0) and leaves the cursor after it. The
// root dictionary, autoreleased; null for damaged data, with an error object recorded for it.
PuxDictionary* PuxParseBinaryDictionary(PuxData* data, PuxDictionary* lookup);

// The autodetecting reader: null for null; an empty dictionary for no bytes; the binary form
// when there are more than four bytes starting 01 02 03 04; otherwise the bytes up to the first
// NUL read as text (PuxParseText, without lowercasing). The result is a dictionary, an array (a
// text whose top level is an array) or an error object, also for damaged binary data.
PuxObject* PuxParseData(PuxData* data, PuxDictionary* lookup);
// As PuxParseData after deciphering with the key record when one is given; no bytes take the
// text path (a warning, then an empty dictionary), which lowercases keys with the flag. Null data
// gives the error "data is nullptr", data that does not decipher "data does not decipher".
PuxObject* PuxParseDataWithKey(PuxData* data, const PuxCipherKey* key, PuxDictionary* lookup, bool lowercase);
// PuxParseData of a std::malloc block that the data takes over (and frees), inside an
// autorelease pool of its own; the result is autoreleased into the caller's pool and also stored
// through result. A null result pointer parses nothing, leaves the block with the caller and
// gives null.
PuxObject* PuxParseBytes(void* bytes, uint32_t length, PuxObject** result);
