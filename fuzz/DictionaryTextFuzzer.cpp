// Fuzzes the dictionary text reader with arbitrary text, plain and with a lookup dictionary and
// lowercased keys: every input gives a dictionary, an array or an error "... around line N",
// and whatever it gives can be written in every writer's form.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryText.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <cstdlib>
#include <cstring>

namespace {

PuxDictionary* symbols() {
    PuxDictionary* lookup = PuxNew<PuxDictionary>();
    lookup->set(PuxStringIntern("RED"), PuxNew<PuxString>("0xff0000"));
    lookup->set(PuxStringIntern("BIG"), PuxNumberWithFloat(2.5e9f));
    lookup->set(PuxStringIntern("ODD"), PuxNew<PuxString>("}"));
    lookup->set(PuxStringIntern("a"), PuxNumberWithInt(7));
    return lookup;
}

void check(PuxObject* result) {
    if (result == nullptr) std::abort();
    switch (result->typeId()) {
    case PuxTypeDictionary: {
        auto* dictionary = static_cast<PuxDictionary*>(result);
        if (dictionary->textWithIndent(0, PuxTextNoEnclosing) == nullptr) std::abort();
        if (dictionary->textWithIndent(0, 7) == nullptr) std::abort();
        jsonStringFromDict(dictionary);
        return;
    }
    case PuxTypeArray:
        if (static_cast<PuxArrayStorage*>(result)->textWithIndent(0, 6) == nullptr) std::abort();
        return;
    case PuxTypeError:
        if (std::strstr(PuxErrorMessage(result), " around line ") == nullptr) std::abort();
        return;
    default:
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    {
        const FuzzSupport::ExactText text(bytes, size);
        if (text.text() == nullptr) return 0;
        PuxAutoreleaseScope scope;
        PuxString* string = PuxNew<PuxString>(text.text());
        check(PuxParseText(string, nullptr, false));
        check(PuxParseText(string, symbols(), true));
    }
    // Every string read is interned; start each input from an empty table to bound memory.
    PuxStringPurgeInterned();
    return 0;
}
