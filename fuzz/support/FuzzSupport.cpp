// The shared start of the fuzz targets and their exact-length input text.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace FuzzSupport {

namespace {

class QuietApp : public PuxAppInterface {
public:
    explicit QuietApp(FatalErrors fatalErrors) : fatalErrors(fatalErrors) {}

    puxstatus showErrorAlert(const char*) override { return PuxStatusHandled; }
    puxstatus showWarningAlert(const char*) override { return PuxStatusHandled; }
    void fatalError(const char* text) override {
        if (fatalErrors == FatalErrors::AreTaken) return;
        std::fprintf(stderr, "fatal error in a fuzz run: %s\n", text != nullptr ? text : "");
        std::abort();
    }

private:
    FatalErrors fatalErrors;
};

} // namespace

void start(FatalErrors fatalErrors) {
    static bool started = false;
    if (started) return;
    started = true;
    PuxFoundationStart();
    static QuietApp app(fatalErrors);
    PuxSetRunningApp(&app);
    PuxLogSetListener(nullptr);
    // Every VM and every script print would write a line; a run makes them by the thousand.
    PuxLogSetDebugOutput(false);
}

ExactText::ExactText(const uint8_t* bytes, size_t size) : block(nullptr), count(0) {
    const void* end = std::memchr(bytes, 0, size);
    count = end != nullptr ? size_t(static_cast<const uint8_t*>(end) - bytes) : size;
    block = static_cast<char*>(std::malloc(count + 1));
    if (block == nullptr) return;
    if (count > 0) std::memcpy(block, bytes, count);
    block[count] = 0;
}

ExactText::~ExactText() {
    std::free(block);
}

} // namespace FuzzSupport
