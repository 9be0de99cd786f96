// Whole-file reading and writing of strings, data and dictionaries on top of the file services,
// with the file members of strings; the dictionary files pick their form here and leave the
// bytes to PuxSaveDataToFile.
#include "engine/foundation/PuxFiles.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxDictionaryText.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"

#include <cstring>

namespace {

// Bytes to hand the file services: an empty buffer may have no storage at all.
const void* bytesOf(PuxData* data) {
    return data->bytes != nullptr ? static_cast<const void*>(data->bytes) : "";
}

// The binary form's first four bytes; the readers take more than four bytes starting so as it.
bool holdsBinaryForm(PuxData* data) {
    return data->length > 4 && std::memcmp(data->bytes, "\x01\x02\x03\x04", 4) == 0;
}

} // namespace

bool PuxAppendStringToFile(PuxString* path, PuxString* string) {
    if (string == nullptr) return false;
    return PuxAppendDataToFile(path, string->cString(), string->length);
}

bool PuxAppendDataObjectToFile(PuxString* path, PuxData* data) {
    if (data == nullptr) return false;
    return PuxAppendDataToFile(path, bytesOf(data), int32_t(data->length));
}

bool PuxWriteDataToFile(PuxString* path, PuxData* data, const PuxCipherKey* key) {
    if (data == nullptr) return false;
    return PuxSaveDataToFile(path, bytesOf(data), int32_t(data->length), key);
}

bool PuxSaveStringToFile(PuxString* path, PuxString* string, const PuxCipherKey* key) {
    if (string == nullptr) return false;
    return PuxSaveDataToFile(path, string->cString(), string->length, key);
}

bool PuxWriteDictionaryToFile(PuxString* path, PuxDictionary* dictionary, const PuxCipherKey* key,
                              bool binary) {
    if (path == nullptr || dictionary == nullptr) return false;
    if (binary) {
        PuxData* data = PuxDictionaryToBinaryData(dictionary, 100);
        return data != nullptr && PuxWriteDataToFile(path, data, key);
    }
    PuxString* text = PuxValueToText(dictionary, 0, PuxTextNoEnclosing);
    return text != nullptr && PuxSaveStringToFile(path, text, key);
}

PuxObject* PuxLoadDictionaryFile(PuxString* path, const PuxCipherKey* key) {
    PuxObject* result = nullptr;
    {
        // The file's bytes and the parse's scraps go with this pool; only the result is kept.
        PuxAutoreleaseScope scope;
        PuxData* data = PuxLoadDataFromFile(path, key, 0, -1);
        if (data != nullptr) {
            PuxObject* parsed = PuxParseData(data, nullptr);
            // A damaged binary form reads as nothing; only a malformed text gives its error.
            if (!(holdsBinaryForm(data) && PuxIsError(parsed))) result = PuxRetain(parsed);
        }
    }
    return PuxAutorelease(result);
}

PuxString* PuxStringWithContentsOfFile(PuxString* path) {
    PuxData* data = PuxLoadDataFromFile(path, nullptr, 0, -1);
    return data != nullptr ? PuxNew<PuxString>(data) : nullptr;
}

PuxString* PuxLoadStringFromFile(PuxString* path) {
    return PuxStringWithContentsOfFile(path);
}

PuxArray<PuxString*>* PuxLoadLinesFromFile(PuxString* path) {
    PuxString* text = PuxLoadStringFromFile(path);
    if (text != nullptr) return text->splitLines();
    PuxArray<PuxString*>* empty = PuxNew<PuxArray<PuxString*>>();
    if (empty == nullptr) PuxContainerOutOfMemory();
    return empty;
}

PuxData* PuxString::loadDataWithExtension(PuxObject* extension, int32_t offset, int32_t size) {
    return PuxLoadDataFromFile(PuxPathReplaceExtension(this, extension), nullptr, offset, size);
}

bool PuxString::writeToFile(PuxString* path) {
    return PuxSaveStringToFile(path, this, nullptr);
}

bool PuxString::appendToFile(PuxString* path) {
    return PuxAppendStringToFile(path, this);
}
