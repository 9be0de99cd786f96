// The current text language: the one process-wide store that sprite sheets, localized text,
// dialogue and the resource loader's language variants all follow. Main thread only.
#pragma once

class PuxString;

// The current language code; "en" until one is set. Never null.
PuxString* PuxCurrentLanguage();
// Retains the new code and releases the old one; any code may be current. Null restores "en".
void PuxSetCurrentLanguage(PuxString* language);
