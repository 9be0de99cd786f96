// The FreeType side of TrueType fonts: the program's one FreeType library handle and the stroker
// of a face holder (PuxFreetypeFont, declared with the font in PuxBitmapFont.h, holds one face,
// the bytes it reads, the stroker and the character size last set on it).
#pragma once

#include "engine/scene/PuxBitmapFont.h"

struct FT_LibraryRec_;

// The program's one FreeType library, made by the first call and kept until the process ends; null
// when FreeType cannot start (the next call tries again).
FT_LibraryRec_* PuxFreetypeLibrary();

// The holder's stroker, made on the first call; null when FreeType cannot make one.
FT_StrokerRec_* PuxFreetypeFontStroker(PuxFreetypeFont* face);
