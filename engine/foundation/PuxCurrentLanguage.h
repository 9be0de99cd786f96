// The current text language: the one process-wide store that sprite sheets, localized text,
// dialogue and the resource loader's language variants all follow. Set on the main thread; read
// from any thread through PuxCurrentLanguageCode, which copies under the store's lock.
#pragma once

#include <string>

class PuxString;

// The current language code; "en" until one is set. Never null. Main thread only: a later set
// may release the object returned.
PuxString* PuxCurrentLanguage();
// A copy of the current language code, safe to take on any thread while the main thread sets it.
std::string PuxCurrentLanguageCode();
// Retains the new code and releases the old one; any code may be current. Null restores "en".
void PuxSetCurrentLanguage(PuxString* language);
