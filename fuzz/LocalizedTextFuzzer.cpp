// Fuzzes the localized text table: the input up to its first NUL is a language's TSV file,
// loaded with and without reset; the rest is script texts, one a line, translated under several
// debug flags. Every translation of a non-null text is a text, and only "@" texts carry an id.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"
#include "quib/TextTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string& folder() {
    static std::string path;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    char path[] = "/tmp/fuzz_localized_text_XXXXXX";
    if (mkdtemp(path) == nullptr) std::abort();
    folder() = path;
    PuxAddSearchPathCString(path);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    size_t tableLength = strnlen(bytes, size);
    FILE* file = std::fopen((folder() + "/text_fr.tsv").c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(bytes, 1, tableLength, file);
    std::fclose(file);

    PuxAutoreleasePoolSetUpThread();
    {
        PuxAutoreleaseScope scope;
        LoadTextTable(PuxNew<PuxString>("fr"), true);
        LoadTextTable(PuxNew<PuxString>("en"), false);
        LoadTextTable(PuxNew<PuxString>("fr"), false);
        std::string scripts =
            tableLength < size ? std::string(bytes + tableLength + 1, size - tableLength - 1) : "";
        for (const char* letters : {static_cast<const char*>(nullptr), "u", "iwzd"}) {
            SetTextDebugFlags(nullptr);
            SetTextDebugFlags(letters);
            size_t start = 0;
            while (start <= scripts.size()) {
                size_t end = scripts.find('\n', start);
                if (end == std::string::npos) end = scripts.size();
                std::string line = scripts.substr(start, end - start);
                int32_t id = -1;
                const char* shown = TranslateText(line.c_str(), &id);
                if (shown == nullptr || (line[0] != '@' && id != 0)) std::abort();
                start = end + 1;
            }
        }
        SetTextDebugFlags(nullptr);
    }
    PuxTextTable().clear();
    PuxAutoreleasePoolDrainAll();
    return 0;
}
