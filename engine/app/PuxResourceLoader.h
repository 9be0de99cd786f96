// The application's resource loader: every named asset is read in a fixed order from a language
// variant, an absolute path, the hotload folders, the pack files, or a loose file. It answers the
// foundation's loader interface (PuxLoadResource and kin in engine/foundation/PuxResources.h)
// once PuxInstallPackResourceLoader has run, which the application does when it is constructed.
#pragma once

#include "engine/foundation/PuxResources.h"

#include <cstdint>

class PuxObject;
class PuxString;
class PuxDictionary;
template <class T>
class PuxArray;

// The loader's flag for a load of the language variant itself: no further variant is looked for.
constexpr int32_t PuxLoadSkipLanguage = 0x1;

class PuxPackResourceLoader : public PuxResourceLoader {
public:
    PuxObject* loadResource(PuxString* name, int32_t flags) override;
    bool resourceExists(PuxString* name) override;
    bool isHotloadFile(PuxString* name) override;
    bool usingPackFiles() override;
};

// Installs the one pack-aware loader under the foundation's interface. Tools keep the default.
void PuxInstallPackResourceLoader();

// The loaded text split into lines at LF, CR or CRLF; null when nothing was loaded.
PuxArray<PuxString*>* PuxLoadResourceLines(PuxString* name);

// Replaces the hotload map with the files found under the ';'-separated folders (null or no
// piece: no map). Keys are bare file names, and ".png" files also answer without the extension.
void PuxSetHotloadFolders(PuxString* folders);
// Adds every file under the folder, recursively, to the map. A folder or entry that cannot be
// read is logged as a warning and skipped.
void PuxScanHotloadFolder(PuxString* folder, PuxDictionary* map);
