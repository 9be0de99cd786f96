// The locale name from the environment, as Windows spells it: language, hyphen, region.
#include "sys/win32/base/Win32Locale.h"

#include <cstdlib>
#include <string>

int GetUserDefaultLocaleName(LPWSTR lpLocaleName, int cchLocaleName) {
    const char* source = nullptr;
    // The first of these that is set and non-empty wins, in the order POSIX gives them precedence.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            source = value;
            break;
        }
    }
    std::string name = source != nullptr ? source : "";
    // The codeset and modifier are cut off: "de_DE.UTF-8@euro" becomes "de_DE", then "de-DE"
    // below. With neither character present, find gives npos and the whole value stays.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") name = "en-US";
    for (char& character : name)
        if (character == '_') character = '-';
    // The buffer needs room for the name and its zero, so a capacity equal to the name's length
    // answers 0.
    if (lpLocaleName == nullptr || cchLocaleName <= int(name.size())) return 0;
    for (size_t index = 0; index < name.size(); ++index)
        lpLocaleName[index] = WCHAR(uint8_t(name[index]));
    lpLocaleName[name.size()] = 0;
    return int(name.size()) + 1;
}
