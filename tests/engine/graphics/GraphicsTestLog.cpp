// The graphics suites' process start and the log-file reader.
#include "tests/engine/graphics/GraphicsTestLog.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxPlatformLayer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Set by StartGraphicsTestProcess to the temporary folder; every log read goes through it.
std::string saveFolder;

// Reads the whole Log.txt as bytes. If the file does not exist yet, the result is empty, so a mark
// made then has offset 0.
std::string logContents() {
    std::ifstream stream(saveFolder + "/Log.txt", std::ios::binary);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

} // namespace

void StartGraphicsTestProcess() {
    PuxFoundationStart();
    // mkdtemp fills in the six X's in place, so pattern holds the created path afterwards. A
    // failure aborts the process.
    char pattern[] = "/tmp/gloamrun-graphics.XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    saveFolder = pattern;
    PuxString* folder = PuxTrackObject(new PuxString(pattern));
    PuxSetSaveFolder(folder);
    PuxRelease(folder);
    PuxInitPlatformLayer();
}

// Shuts graphics down first, then unsets the save folder, and only then deletes the folder and the
// log inside it.
void EndGraphicsTestProcess() {
    PuxShutdownGraphics();
    PuxSetSaveFolder(nullptr);
    std::filesystem::remove_all(saveFolder);
}

GraphicsLogMark::GraphicsLogMark() : offset(logContents().size()) {}

std::string GraphicsLogMark::text() const {
    const std::string all = logContents();
    // If the log is no longer than it was at the mark, the result is empty.
    return offset < all.size() ? all.substr(offset) : std::string();
}

// Each search starts after the end of the previous match, so pieces cannot overlap: "ab" then "b"
// fails on the text "ab".
bool GraphicsLogMark::holdsInOrder(std::initializer_list<const char*> pieces) const {
    const std::string logged = text();
    size_t at = 0;
    for (const char* piece : pieces) {
        at = logged.find(piece, at);
        if (at == std::string::npos) return false;
        at += std::char_traits<char>::length(piece);
    }
    return true;
}
