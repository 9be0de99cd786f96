// The compiled form of a dialogue: the process-wide string table, the scramble step, and the
// reader and writer of QuibCompiler. The reader works on its own copy of the caller's bytes and
// bounds every count, index and terminator by the data, so malformed data is rejected whole.
#include "quib/QuibCompiledData.h"

#include "quib/QuibCommand.h"
#include "quib/QuibCompiler.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <cstring>

namespace {

PuxArray<PuxString*>*& stringTableSlot() {
    static PuxArray<PuxString*>* table = nullptr;
    return table;
}

bool sameBytes(PuxString* a, PuxString* b) {
    return a->length == b->length &&
           (a->length == 0 || std::memcmp(a->text, b->text, size_t(a->length)) == 0);
}

} // namespace

PuxArray<PuxString*>* QuibStringTable() {
    PuxArray<PuxString*>*& table = stringTableSlot();
    if (table == nullptr) table = PuxNewKept<PuxArray<PuxString*>>();
    return table;
}

void QuibClearStringTable() {
    PuxArray<PuxString*>* table = QuibStringTable();
    while (table->count() > 0)
        table->removeLastObject();
}

int32_t QuibInternString(PuxString* string) {
    if (string == nullptr) return -1;
    PuxArray<PuxString*>* table = QuibStringTable();
    for (int32_t index = 0; index < table->count(); index++) {
        PuxString* entry = table->objectAtIndex(index);
        if (entry->isString() && sameBytes(entry, string)) return index;
    }
    table->addObject(string);
    return table->count() - 1;
}

PuxString* QuibStringAt(int32_t index) {
    return QuibStringTable()->objectAtIndex(index);
}

void QuibScramble(uint8_t* bytes, uint32_t length, int32_t key) {
    if (key <= 0 || bytes == nullptr) return;
    for (uint32_t index = 0; index < length; index++)
        bytes[index] ^= QuibScrambleTable[(uint64_t(index) + uint64_t(key)) % QuibScrambleTableSize];
}

namespace {

// Reads the string section at offset start into the string table; false when it is malformed.
bool readStrings(PuxData* data, uint32_t start) {
    const uint64_t length = data->length;
    if (uint64_t(start) + 8 > length || data->readUInt32At(start) != QuibStringsMarker) return false;
    const uint32_t count = data->readUInt32At(start + 4);
    uint64_t position = uint64_t(start) + 8;
    // Every string takes at least its 0 byte, and the closing marker follows them.
    if (uint64_t(count) + 4 > length - position) return false;
    for (uint32_t index = 0; index < count; index++) {
        const char* text = reinterpret_cast<const char*>(data->bytes + position);
        const void* end = std::memchr(text, 0, size_t(length - position));
        if (end == nullptr) return false;
        const int32_t size = int32_t(static_cast<const char*>(end) - text);
        PuxString* string = size == 0 ? PuxEmptyString() : PuxNew<PuxString>(text, size);
        if (string == nullptr) return false;
        // The writer stores each string once; a repeat would shift every later index.
        if (QuibInternString(string) != int32_t(index)) return false;
        position += uint64_t(size) + 1;
    }
    return position + 4 <= length && data->readUInt32At(uint32_t(position)) == QuibStringsMarker;
}

} // namespace

PuxArray<QuibCommand*>* QuibCompiler::readCompiled(PuxData* data, int32_t key) {
    QuibClearStringTable();
    if (data == nullptr || data->bytes == nullptr || data->length < 8) return nullptr;
    PuxData* plain = PuxDataWithLength(data->length);
    if (plain == nullptr) return nullptr;
    std::memcpy(plain->bytes, data->bytes, data->length);
    QuibScramble(plain->bytes, plain->length, key);

    if (plain->readUInt32At(0) != QuibCompiledMagic) return nullptr;
    const uint32_t stringsStart = plain->readUInt32At(4);
    if (uint64_t(stringsStart) + 4 > plain->length || !readStrings(plain, stringsStart)) return nullptr;

    PuxArray<QuibCommand*>* commands = PuxNew<PuxArray<QuibCommand*>>();
    uint32_t position = 8;
    for (;;) {
        bool malformed = false;
        QuibCommand* command = QuibCommand::read(plain, &position, &malformed);
        if (malformed) return nullptr;
        if (command == nullptr) break;
        commands->addObject(command);
    }
    if (uint64_t(position) + 4 > plain->length || plain->readUInt32At(position) != QuibCompiledMagic)
        return nullptr;
    return commands;
}

PuxData* QuibCompiler::writeCompiled(PuxArray<QuibCommand*>* commands, int32_t key) {
    PuxData* data = PuxDataWithLength(1000);
    if (data == nullptr) return nullptr;
    data->length = 0;
    data->increment = 250;
    QuibClearStringTable();

    bool written = data->appendUInt32(QuibCompiledMagic) >= 0 && data->appendUInt32(0) >= 0;
    if (commands != nullptr) {
        for (QuibCommand* command : *commands)
            written = written && command->write(data);
    }
    written = written && data->appendByte(0) >= 0 && data->appendUInt32(QuibCompiledMagic) >= 0 &&
              data->writeUInt32At(4, data->length) >= 0;
    PuxArray<PuxString*>* strings = QuibStringTable();
    written = written && data->appendUInt32(QuibStringsMarker) >= 0 &&
              data->appendUInt32(uint32_t(strings->count())) >= 0;
    for (PuxString* string : *strings)
        written = written && data->appendCString(string) >= 0;
    written = written && data->appendUInt32(QuibStringsMarker) >= 0;
    // A form cut short would read back as a different dialogue, or not at all.
    if (!written) return nullptr;
    QuibScramble(data->bytes, data->length, key);
    return data;
}
