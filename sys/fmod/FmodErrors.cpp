// The texts of the results. The switch has no default, so the compiler names any result of the
// enumeration that lacks a text.
#include "sys/fmod/FmodCommon.h"

// Maps each result to a fixed text; every string returned is a literal, so callers may keep the
// pointer and never free it.
const char* FMOD_ErrorString(FMOD_RESULT result) {
    switch (result) {
    case FMOD_OK:
        return "No error.";
    case FMOD_ERR_FILE_BAD:
        return "The file could not be read, or its contents are damaged.";
    case FMOD_ERR_FILE_COULDNOTSEEK:
        return "The file could not be positioned.";
    case FMOD_ERR_FILE_ENDOFDATA:
        return "The file ended before all its data was read.";
    case FMOD_ERR_FILE_NOTFOUND:
        return "The file was not found.";
    // FMOD_ERR_FORMAT covers a key mismatch as well as an unknown layout, so one result serves
    // both.
    case FMOD_ERR_FORMAT:
        return "The data is not in a known format, or was made with another key.";
    case FMOD_ERR_HEADER_MISMATCH:
        return "The caller was built for another version of the interface.";
    case FMOD_ERR_INITIALIZED:
        return "This cannot be done once the system is initialised.";
    case FMOD_ERR_INVALID_FLOAT:
        return "A number that is not finite was given.";
    case FMOD_ERR_INVALID_HANDLE:
        return "The handle does not name a live object.";
    case FMOD_ERR_INVALID_PARAM:
        return "An argument is missing or out of range.";
    case FMOD_ERR_MEMORY:
        return "Not enough memory or handles.";
    case FMOD_ERR_UNSUPPORTED:
        return "The sound system does not offer this.";
    case FMOD_ERR_VERSION:
        return "The bank was made for another format version.";
    case FMOD_ERR_EVENT_ALREADY_LOADED:
        return "That bank, or an event in it, is already loaded.";
    case FMOD_ERR_EVENT_NOTFOUND:
        return "No event, bus, VCA, parameter or sound of that name is loaded.";
    case FMOD_ERR_STUDIO_UNINITIALIZED:
        return "The studio system is not initialised.";
    case FMOD_ERR_INVALID_STRING:
        return "A name or path is missing.";
    }
    // Reached only by values outside the listed cases, such as an integer cast to FMOD_RESULT,
    // since every listed case returns.
    return "Unknown result.";
}
