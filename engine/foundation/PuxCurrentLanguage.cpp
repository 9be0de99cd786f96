// The current-language store. Its first value is an immortal "en" of its own, so that the store
// works before (and without) the language table of the text library. The slot is guarded by a
// small lock because the asset cache's worker threads read it while the main thread sets it.
#include "engine/foundation/PuxCurrentLanguage.h"

#include "engine/foundation/PuxString.h"

#include <mutex>
#include <utility>

namespace {

PuxString* english() {
    static PuxString* shared = PuxMakeImmortal(new PuxString("en"));
    return shared;
}

std::mutex& languageLock() {
    static std::mutex lock;
    return lock;
}

PuxString*& currentLanguage() {
    static PuxString* current = english();
    return current;
}

} // namespace

PuxString* PuxCurrentLanguage() {
    std::lock_guard<std::mutex> guard(languageLock());
    return currentLanguage();
}

std::string PuxCurrentLanguageCode() {
    std::lock_guard<std::mutex> guard(languageLock());
    return currentLanguage()->cString();
}

void PuxSetCurrentLanguage(PuxString* language) {
    PuxString* replacement = PuxRetain(language != nullptr ? language : english());
    PuxString* old;
    {
        std::lock_guard<std::mutex> guard(languageLock());
        old = std::exchange(currentLanguage(), replacement);
    }
    // Released outside the lock: a reader that copied the code no longer needs the object.
    PuxRelease(old);
}
