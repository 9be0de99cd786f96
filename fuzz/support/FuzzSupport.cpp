// The shared start of the fuzz targets: the foundation with the quiet application.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxLog.h"

#include <cstdio>
#include <cstdlib>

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
    // Every new VM writes a debug line, and a run makes VMs by the thousand.
    PuxLogSetDebugEnabled(false);
}

} // namespace FuzzSupport
