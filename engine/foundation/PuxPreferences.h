// The narrow view of the public preference store that the foundation reads and writes (the
// enabled log categories). The application installs its real store at start-up; until then an
// in-memory store serves tools and tests.
#pragma once

class PuxString;

class PuxPreferences {
public:
    virtual ~PuxPreferences() = default;

    // The string stored under the key path ("group/key"), or defaultValue when there is none.
    virtual PuxString* getString(const char* key, PuxString* defaultValue) = 0;
    // Stores the string under the key path when it differs from the stored text; null removes
    // the value. Returns the string.
    virtual PuxString* setString(const char* key, PuxString* value) = 0;
};

// The public preference store; never null (the in-memory default when none is installed).
PuxPreferences* PuxPublicPreferences();
// Installs the public store; null restores the in-memory default.
void PuxSetPublicPreferences(PuxPreferences* store);
