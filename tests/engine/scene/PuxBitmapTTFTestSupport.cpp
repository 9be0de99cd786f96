// The test font of the TrueType tests: the file the fonts-dejavu-core package installs.
#include "tests/engine/scene/PuxBitmapTTFTestSupport.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxString.h"

PuxString* TrueTypeTestFontPath() {
    return PuxStringWithFormat("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

PuxData* TrueTypeTestFontData() {
    return PuxLoadDataFromFile(TrueTypeTestFontPath(), nullptr, 0, -1);
}
