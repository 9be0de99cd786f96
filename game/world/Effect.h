// Effects: short frame animations defined once from sheet images and played as EffectInstance
// render nodes, on a map at a point or attached to an entity. Definitions live in a process-wide
// registry by id; definitions and instances take their ids from one shared counter, so an effect
// id never names an instance and the other way round.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"
#include "engine/scene/PuxRenderNode.h"

#include <cstdint>

class PuxString;
template <class T>
class PuxArray;

constexpr int32_t EffectMaxFrames = 20;
// The first id the shared counter gives out.
constexpr int32_t EffectFirstId = 800000;
// What a request for endless loops (any negative count) becomes.
constexpr int32_t EffectEndlessLoops = 999999999;
// Instance flag: the instance spins at EffectSpinDegreesPerSecond.
constexpr int32_t EffectFlagSpin = 0x2;
constexpr float EffectSpinDegreesPerSecond = 720.0f;

class EffectInstance;

class Effect : public PuxObject {
public:
    ~Effect() override;
    const char* className() override { return "Effect"; }

    // Defines an effect from the frame names (a "null" name is an empty frame; at most 20 are
    // kept) looked up in the sheet, or as "sheet:image", or as loose textures. Its id, or 0 when
    // a frame cannot be found (nothing is registered then).
    static int32_t create(int32_t fps, PuxString* sheetName, PuxArray<PuxString*>* frameNames,
                          PuxPoint offset);
    // The registered definition, or null (0 gives null).
    static Effect* findById(int32_t id);
    // A new autoreleased instance at the position (pixels) playing the loops (negative: endless).
    static EffectInstance* makeInstance(Effect* effect, PuxPoint position, int32_t loops);
    // The next id of the counter shared by definitions and instances.
    static int32_t takeId();

    int32_t frameCount = 0;
    int32_t fps = 0;
    // Drawing offset in pixels, copied into every instance.
    PuxPoint offset{0, 0};
    // Retained; an empty slot draws nothing.
    PuxRenderNode* frames[EffectMaxFrames] = {};
};

class EffectInstance : public PuxRenderNode {
public:
    ~EffectInstance() override;
    const char* className() override { return "EffectInstance"; }

    // Advances the frames; finishes after the last loop, keeping the last frame.
    void update(float dt) override;
    void render() override;
    // The spin angle.
    void setRotation(float degrees) override;
    float scale() override { return drawScale; }
    void setScale(float value) override { drawScale = value; }
    void setColor(PuxColor value) override { colour = value; }
    // The frame for the elapsed time, drawn at the node's position plus twice the offset.
    void drawFrame();
    // The index of the frame shown now, -1 when the effect has no frames.
    int32_t frameIndex() const;

    // Retained.
    Effect* effect = nullptr;
    int32_t loops = 0;
    int32_t fps = 0;
    // Seconds into the current loop.
    float elapsed = 0;
    // Seconds per loop; 0 for an effect without frames or frame rate.
    float period = 0;
    // Pixels.
    PuxPoint offset{0, 0};
    PuxColor colour{1, 1, 1, 1};
    // Given to the frame when not 0.
    float drawScale = 0;
    int32_t frameCount = 0;
    bool finished = false;
    int32_t id = 0;
    int32_t flags = 0;
    // Fixed rotation of the drawing frame in degrees; 0 means none.
    int32_t angle = 0;
};
