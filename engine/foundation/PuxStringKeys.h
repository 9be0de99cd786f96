// The string-key constants: one immortal PuxString for each fixed key text that engine and game
// code look up in dictionaries and JSON documents, so that each key's hash is computed once and
// reused. All exist before main and for the whole process; read-only, usable from any thread.
#pragma once

class PuxString;

// Each variable is named after its text and set once at start-up, never changed afterwards.

// Sprite-sheet atlases (JSON atlases with frame rectangles and sizes).
extern PuxString* PuxStringKey_frames;
extern PuxString* PuxStringKey_meta;
extern PuxString* PuxStringKey_format;
extern PuxString* PuxStringKey_version;
extern PuxString* PuxStringKey_frame;
extern PuxString* PuxStringKey_metadata;
extern PuxString* PuxStringKey_sourceColorRect;
extern PuxString* PuxStringKey_sourceSize;
extern PuxString* PuxStringKey_spriteOffset;
extern PuxString* PuxStringKey_spriteSize;
extern PuxString* PuxStringKey_spriteSourceSize;
extern PuxString* PuxStringKey_textureRect;
extern PuxString* PuxStringKey_x;
extern PuxString* PuxStringKey_y;
extern PuxString* PuxStringKey_w;
extern PuxString* PuxStringKey_h;

// Animation files; they also read frames and meta.
extern PuxString* PuxStringKey_animations;
extern PuxString* PuxStringKey_data;
extern PuxString* PuxStringKey_frameTags;
extern PuxString* PuxStringKey_from;
extern PuxString* PuxStringKey_to;
extern PuxString* PuxStringKey_group;
extern PuxString* PuxStringKey_layers;
extern PuxString* PuxStringKey_name;
extern PuxString* PuxStringKey_repeat;
extern PuxString* PuxStringKey_sheet;

// Sheet and animation records of animated sprites; they also read animations, frames, name, sheet
// and layers.
extern PuxString* PuxStringKey_fit;
extern PuxString* PuxStringKey_flags;
extern PuxString* PuxStringKey_fps;
extern PuxString* PuxStringKey_loop;
extern PuxString* PuxStringKey_offsets;
extern PuxString* PuxStringKey_triggers;
extern PuxString* PuxStringKey_offset;

// Single-image animated sprites and the image of an entity.
extern PuxString* PuxStringKey_anim;
extern PuxString* PuxStringKey_layer;

// Facing suffixes and standard animation names of entities.
extern PuxString* PuxStringKey_back;
extern PuxString* PuxStringKey_front;
extern PuxString* PuxStringKey_left;
extern PuxString* PuxStringKey_right;
extern PuxString* PuxStringKey_stand;
extern PuxString* PuxStringKey_walk;

// Pack-file directory entries; they also read offset.
extern PuxString* PuxStringKey_filename;
extern PuxString* PuxStringKey_files;
extern PuxString* PuxStringKey_guid;
extern PuxString* PuxStringKey_size;

// The name logged for a sound event whose name cannot be found.
extern PuxString* PuxStringKey_UNKNOWN;

// The game's launch: command-line arguments and build tags.
extern PuxString* PuxStringKey_args;
extern PuxString* PuxStringKey_build;

// A condition word of dialogue commands.
extern PuxString* PuxStringKey_debug;

// The empty frame of script-defined effects.
extern PuxString* PuxStringKey_null;

// Fields of the engine's object and asset records.
extern PuxString* PuxStringKey_alpha;
extern PuxString* PuxStringKey_background;
extern PuxString* PuxStringKey_default;
extern PuxString* PuxStringKey_down;
extern PuxString* PuxStringKey_emitter;
extern PuxString* PuxStringKey_emitterAutostart;
extern PuxString* PuxStringKey_emitterCountFactor;
extern PuxString* PuxStringKey_emitterLifetimeFactor;
extern PuxString* PuxStringKey_emitterName;
extern PuxString* PuxStringKey_emitterPrime;
extern PuxString* PuxStringKey_emitterType;
extern PuxString* PuxStringKey_ERROR;
extern PuxString* PuxStringKey_facing;
extern PuxString* PuxStringKey_file;
extern PuxString* PuxStringKey_hasTarget;
extern PuxString* PuxStringKey_hotspot;
extern PuxString* PuxStringKey_hotspot4;
extern PuxString* PuxStringKey_id;
extern PuxString* PuxStringKey_image;
extern PuxString* PuxStringKey_lighting;
extern PuxString* PuxStringKey_object;
extern PuxString* PuxStringKey_objects;
extern PuxString* PuxStringKey_parallax;
extern PuxString* PuxStringKey_point;
extern PuxString* PuxStringKey_points;
extern PuxString* PuxStringKey_polygon;
extern PuxString* PuxStringKey_pos;
extern PuxString* PuxStringKey_prop;
extern PuxString* PuxStringKey_renderGroup;
extern PuxString* PuxStringKey_rotation;
extern PuxString* PuxStringKey_scale;
extern PuxString* PuxStringKey_shader;
extern PuxString* PuxStringKey_shaderParameters;
extern PuxString* PuxStringKey_spine;
extern PuxString* PuxStringKey_spineanim;
extern PuxString* PuxStringKey_spinefile;
extern PuxString* PuxStringKey_spinescale;
extern PuxString* PuxStringKey_spineskin;
extern PuxString* PuxStringKey_spot;
extern PuxString* PuxStringKey_spriteColorRect;
extern PuxString* PuxStringKey_talk;
extern PuxString* PuxStringKey_talk_stop;
extern PuxString* PuxStringKey_targetPos;
extern PuxString* PuxStringKey_timescale;
extern PuxString* PuxStringKey_trigger;
extern PuxString* PuxStringKey_type;
extern PuxString* PuxStringKey_unknown;
extern PuxString* PuxStringKey_up;
extern PuxString* PuxStringKey_usedir;
extern PuxString* PuxStringKey_usedir2;
extern PuxString* PuxStringKey_usepos;
extern PuxString* PuxStringKey_usepos2;
extern PuxString* PuxStringKey_walkboxes;
extern PuxString* PuxStringKey_windfactor;
extern PuxString* PuxStringKey_zsort;

// Makes every constant that is not made yet, in declaration order. The foundation's start-up
// sequence calls it before main.
void PuxStringKeysMake();
