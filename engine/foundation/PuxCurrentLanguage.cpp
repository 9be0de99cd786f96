// The current-language store. Its first value is an immortal "en" of its own, so that the store
// works before (and without) the language table of the text library.
#include "engine/foundation/PuxCurrentLanguage.h"

#include "engine/foundation/PuxString.h"

namespace {

PuxString* english() {
    static PuxString* shared = PuxMakeImmortal(new PuxString("en"));
    return shared;
}

PuxString*& currentLanguage() {
    static PuxString* current = english();
    return current;
}

} // namespace

PuxString* PuxCurrentLanguage() {
    return currentLanguage();
}

void PuxSetCurrentLanguage(PuxString* language) {
    PuxAssign(currentLanguage(), language != nullptr ? language : english());
}
