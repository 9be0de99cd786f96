// The program's FreeType library handle and the face holder's stroker (the holder's destructor is
// with the font's). Fonts are used on the main thread, but the handle is made under a lock so that
// a tool or test thread can open a face too.
#include "engine/scene/PuxFreetypeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

#include <mutex>

FT_StrokerRec_* PuxFreetypeFontStroker(PuxFreetypeFont* face) {
    if (face->stroker != nullptr) return face->stroker;
    FT_Library library = PuxFreetypeLibrary();
    if (library == nullptr || FT_Stroker_New(library, &face->stroker) != 0) face->stroker = nullptr;
    return face->stroker;
}

FT_LibraryRec_* PuxFreetypeLibrary() {
    static std::mutex lock;
    static FT_Library library = nullptr;
    const std::lock_guard<std::mutex> hold(lock);
    if (library == nullptr && FT_Init_FreeType(&library) != 0) library = nullptr;
    return library;
}
