// The string-key constants' variables and the table that makes them: each a PuxString with a
// copy of its text, a hash still to be computed and the never-counted flag, never freed.
#include "engine/foundation/PuxStringKeys.h"

#include "engine/foundation/PuxString.h"

// Each variable stays null until PuxStringKeysMake gives it its string. Code that reads one before
// that call gets null, not the key.
PuxString* PuxStringKey_frames = nullptr;
PuxString* PuxStringKey_meta = nullptr;
PuxString* PuxStringKey_format = nullptr;
PuxString* PuxStringKey_version = nullptr;
PuxString* PuxStringKey_frame = nullptr;
PuxString* PuxStringKey_metadata = nullptr;
PuxString* PuxStringKey_sourceColorRect = nullptr;
PuxString* PuxStringKey_sourceSize = nullptr;
PuxString* PuxStringKey_spriteOffset = nullptr;
PuxString* PuxStringKey_spriteSize = nullptr;
// Kept separate from sourceSize and spriteSize. A lookup compares whole texts, so no key matches
// another that merely shares a prefix or suffix.
PuxString* PuxStringKey_spriteSourceSize = nullptr;
PuxString* PuxStringKey_textureRect = nullptr;
// The texts of these four keys are single bytes, so each string has length 1.
PuxString* PuxStringKey_x = nullptr;
PuxString* PuxStringKey_y = nullptr;
PuxString* PuxStringKey_w = nullptr;
PuxString* PuxStringKey_h = nullptr;
PuxString* PuxStringKey_animations = nullptr;
PuxString* PuxStringKey_data = nullptr;
PuxString* PuxStringKey_frameTags = nullptr;
PuxString* PuxStringKey_from = nullptr;
PuxString* PuxStringKey_to = nullptr;
PuxString* PuxStringKey_group = nullptr;
PuxString* PuxStringKey_layers = nullptr;
PuxString* PuxStringKey_name = nullptr;
PuxString* PuxStringKey_repeat = nullptr;
PuxString* PuxStringKey_sheet = nullptr;
PuxString* PuxStringKey_fit = nullptr;
PuxString* PuxStringKey_flags = nullptr;
PuxString* PuxStringKey_fps = nullptr;
PuxString* PuxStringKey_loop = nullptr;
PuxString* PuxStringKey_offsets = nullptr;
PuxString* PuxStringKey_triggers = nullptr;
PuxString* PuxStringKey_offset = nullptr;
PuxString* PuxStringKey_anim = nullptr;
PuxString* PuxStringKey_layer = nullptr;
PuxString* PuxStringKey_back = nullptr;
PuxString* PuxStringKey_front = nullptr;
PuxString* PuxStringKey_left = nullptr;
PuxString* PuxStringKey_right = nullptr;
PuxString* PuxStringKey_stand = nullptr;
PuxString* PuxStringKey_walk = nullptr;
PuxString* PuxStringKey_filename = nullptr;
PuxString* PuxStringKey_files = nullptr;
PuxString* PuxStringKey_guid = nullptr;
PuxString* PuxStringKey_size = nullptr;
// Differs from PuxStringKey_unknown only in case. Both isEqualToString and the CRC-64 hash work on
// exact bytes, so the two keys never match each other.
PuxString* PuxStringKey_UNKNOWN = nullptr;
PuxString* PuxStringKey_args = nullptr;
PuxString* PuxStringKey_build = nullptr;
PuxString* PuxStringKey_debug = nullptr;
PuxString* PuxStringKey_null = nullptr;
PuxString* PuxStringKey_alpha = nullptr;
PuxString* PuxStringKey_background = nullptr;
PuxString* PuxStringKey_default = nullptr;
PuxString* PuxStringKey_down = nullptr;
PuxString* PuxStringKey_emitter = nullptr;
PuxString* PuxStringKey_emitterAutostart = nullptr;
PuxString* PuxStringKey_emitterCountFactor = nullptr;
PuxString* PuxStringKey_emitterLifetimeFactor = nullptr;
PuxString* PuxStringKey_emitterName = nullptr;
PuxString* PuxStringKey_emitterPrime = nullptr;
PuxString* PuxStringKey_emitterType = nullptr;
// Upper case, so it is a separate key from any lower-case key with the same letters.
PuxString* PuxStringKey_ERROR = nullptr;
PuxString* PuxStringKey_facing = nullptr;
PuxString* PuxStringKey_file = nullptr;
PuxString* PuxStringKey_hasTarget = nullptr;
PuxString* PuxStringKey_hotspot = nullptr;
// Separate from PuxStringKey_hotspot. isEqualToString compares lengths first, so "hotspot" never
// matches "hotspot4".
PuxString* PuxStringKey_hotspot4 = nullptr;
PuxString* PuxStringKey_id = nullptr;
PuxString* PuxStringKey_image = nullptr;
PuxString* PuxStringKey_lighting = nullptr;
PuxString* PuxStringKey_object = nullptr;
PuxString* PuxStringKey_objects = nullptr;
PuxString* PuxStringKey_parallax = nullptr;
PuxString* PuxStringKey_point = nullptr;
PuxString* PuxStringKey_points = nullptr;
PuxString* PuxStringKey_polygon = nullptr;
PuxString* PuxStringKey_pos = nullptr;
PuxString* PuxStringKey_prop = nullptr;
PuxString* PuxStringKey_renderGroup = nullptr;
PuxString* PuxStringKey_rotation = nullptr;
PuxString* PuxStringKey_scale = nullptr;
PuxString* PuxStringKey_shader = nullptr;
PuxString* PuxStringKey_shaderParameters = nullptr;
PuxString* PuxStringKey_spine = nullptr;
PuxString* PuxStringKey_spineanim = nullptr;
PuxString* PuxStringKey_spinefile = nullptr;
PuxString* PuxStringKey_spinescale = nullptr;
PuxString* PuxStringKey_spineskin = nullptr;
PuxString* PuxStringKey_spot = nullptr;
PuxString* PuxStringKey_spriteColorRect = nullptr;
PuxString* PuxStringKey_talk = nullptr;
PuxString* PuxStringKey_talk_stop = nullptr;
PuxString* PuxStringKey_targetPos = nullptr;
PuxString* PuxStringKey_timescale = nullptr;
PuxString* PuxStringKey_trigger = nullptr;
PuxString* PuxStringKey_type = nullptr;
PuxString* PuxStringKey_unknown = nullptr;
PuxString* PuxStringKey_up = nullptr;
PuxString* PuxStringKey_usedir = nullptr;
PuxString* PuxStringKey_usedir2 = nullptr;
PuxString* PuxStringKey_usepos = nullptr;
PuxString* PuxStringKey_usepos2 = nullptr;
PuxString* PuxStringKey_walkboxes = nullptr;
PuxString* PuxStringKey_windfactor = nullptr;
PuxString* PuxStringKey_zsort = nullptr;

namespace {

// One row per key: where to store the string, and the text to build it from. Adding a key needs
// both a variable above and a row in the table below; a variable with no row stays null after
// PuxStringKeysMake.
struct KeyConstant {
    // The address of the global variable, so the loop can write the new string straight into it.
    PuxString** variable;
    // A string literal. The PuxString constructor copies its bytes, so the key never points into
    // the literal afterwards.
    const char* text;
};

// Addresses and literals only, so the table itself needs no start-up code.
const KeyConstant keyConstants[] = {
    {&PuxStringKey_frames, "frames"},
    {&PuxStringKey_meta, "meta"},
    {&PuxStringKey_format, "format"},
    {&PuxStringKey_version, "version"},
    {&PuxStringKey_frame, "frame"},
    {&PuxStringKey_metadata, "metadata"},
    {&PuxStringKey_sourceColorRect, "sourceColorRect"},
    {&PuxStringKey_sourceSize, "sourceSize"},
    {&PuxStringKey_spriteOffset, "spriteOffset"},
    {&PuxStringKey_spriteSize, "spriteSize"},
    {&PuxStringKey_spriteSourceSize, "spriteSourceSize"},
    {&PuxStringKey_textureRect, "textureRect"},
    {&PuxStringKey_x, "x"},
    {&PuxStringKey_y, "y"},
    {&PuxStringKey_w, "w"},
    {&PuxStringKey_h, "h"},
    {&PuxStringKey_animations, "animations"},
    {&PuxStringKey_data, "data"},
    {&PuxStringKey_frameTags, "frameTags"},
    {&PuxStringKey_from, "from"},
    {&PuxStringKey_to, "to"},
    {&PuxStringKey_group, "group"},
    {&PuxStringKey_layers, "layers"},
    {&PuxStringKey_name, "name"},
    {&PuxStringKey_repeat, "repeat"},
    {&PuxStringKey_sheet, "sheet"},
    {&PuxStringKey_fit, "fit"},
    {&PuxStringKey_flags, "flags"},
    {&PuxStringKey_fps, "fps"},
    {&PuxStringKey_loop, "loop"},
    {&PuxStringKey_offsets, "offsets"},
    {&PuxStringKey_triggers, "triggers"},
    {&PuxStringKey_offset, "offset"},
    {&PuxStringKey_anim, "anim"},
    {&PuxStringKey_layer, "layer"},
    {&PuxStringKey_back, "back"},
    {&PuxStringKey_front, "front"},
    {&PuxStringKey_left, "left"},
    {&PuxStringKey_right, "right"},
    {&PuxStringKey_stand, "stand"},
    {&PuxStringKey_walk, "walk"},
    {&PuxStringKey_filename, "filename"},
    {&PuxStringKey_files, "files"},
    {&PuxStringKey_guid, "guid"},
    {&PuxStringKey_size, "size"},
    {&PuxStringKey_UNKNOWN, "UNKNOWN"},
    {&PuxStringKey_args, "args"},
    {&PuxStringKey_build, "build"},
    {&PuxStringKey_debug, "debug"},
    {&PuxStringKey_null, "null"},
    {&PuxStringKey_alpha, "alpha"},
    {&PuxStringKey_background, "background"},
    {&PuxStringKey_default, "default"},
    {&PuxStringKey_down, "down"},
    {&PuxStringKey_emitter, "emitter"},
    {&PuxStringKey_emitterAutostart, "emitterAutostart"},
    {&PuxStringKey_emitterCountFactor, "emitterCountFactor"},
    {&PuxStringKey_emitterLifetimeFactor, "emitterLifetimeFactor"},
    {&PuxStringKey_emitterName, "emitterName"},
    {&PuxStringKey_emitterPrime, "emitterPrime"},
    {&PuxStringKey_emitterType, "emitterType"},
    {&PuxStringKey_ERROR, "ERROR"},
    {&PuxStringKey_facing, "facing"},
    {&PuxStringKey_file, "file"},
    {&PuxStringKey_hasTarget, "hasTarget"},
    {&PuxStringKey_hotspot, "hotspot"},
    {&PuxStringKey_hotspot4, "hotspot4"},
    {&PuxStringKey_id, "id"},
    {&PuxStringKey_image, "image"},
    {&PuxStringKey_lighting, "lighting"},
    {&PuxStringKey_object, "object"},
    {&PuxStringKey_objects, "objects"},
    {&PuxStringKey_parallax, "parallax"},
    {&PuxStringKey_point, "point"},
    {&PuxStringKey_points, "points"},
    {&PuxStringKey_polygon, "polygon"},
    {&PuxStringKey_pos, "pos"},
    {&PuxStringKey_prop, "prop"},
    {&PuxStringKey_renderGroup, "renderGroup"},
    {&PuxStringKey_rotation, "rotation"},
    {&PuxStringKey_scale, "scale"},
    {&PuxStringKey_shader, "shader"},
    {&PuxStringKey_shaderParameters, "shaderParameters"},
    {&PuxStringKey_spine, "spine"},
    {&PuxStringKey_spineanim, "spineanim"},
    {&PuxStringKey_spinefile, "spinefile"},
    {&PuxStringKey_spinescale, "spinescale"},
    {&PuxStringKey_spineskin, "spineskin"},
    {&PuxStringKey_spot, "spot"},
    {&PuxStringKey_spriteColorRect, "spriteColorRect"},
    {&PuxStringKey_talk, "talk"},
    {&PuxStringKey_talk_stop, "talk_stop"},
    {&PuxStringKey_targetPos, "targetPos"},
    {&PuxStringKey_timescale, "timescale"},
    {&PuxStringKey_trigger, "trigger"},
    {&PuxStringKey_type, "type"},
    {&PuxStringKey_unknown, "unknown"},
    {&PuxStringKey_up, "up"},
    {&PuxStringKey_usedir, "usedir"},
    {&PuxStringKey_usedir2, "usedir2"},
    {&PuxStringKey_usepos, "usepos"},
    {&PuxStringKey_usepos2, "usepos2"},
    {&PuxStringKey_walkboxes, "walkboxes"},
    {&PuxStringKey_windfactor, "windfactor"},
    {&PuxStringKey_zsort, "zsort"},
};

} // namespace

// Walks the table in its written order and makes one string per row. Only the table is read, so
// the rows' order decides only the order in which the strings are made.
void PuxStringKeysMake() {
    for (const KeyConstant& key : keyConstants) {
        // Only variables that are still null are filled, so a second call makes no new strings and
        // leaves keys already set in place. The const char* constructor copies the text up to its
        // NUL and leaves hashValue at 0, so hash() computes each key's CRC-64 on its first use and
        // keeps it, since nothing here edits the text afterwards. The fresh object goes through
        // PuxMakeImmortal, and that call's result is what the variable holds.
        if (*key.variable == nullptr) *key.variable = PuxMakeImmortal(new PuxString(key.text));
    }
}
