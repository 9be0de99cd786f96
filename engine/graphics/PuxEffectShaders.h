// The four animated effect shaders scene nodes can take: foliage (a grid swaying around an
// anchor), sheen (a moving texture over an image), writhing (a grid warped in waves) and
// distortion (an image bent by a normal map). Each keeps its parameters in fields, reads and
// writes them as dictionaries keyed by "shader", and sets per-drawable values when a drawable
// takes it. Their clocks and the sheen offset are process-wide values the library advances.
#pragma once

#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxShader.h"

struct PuxShaderValue;

class PuxFoliageShader : public PuxShader {
public:
    // Own programs, with the parameter defaults.
    PuxFoliageShader();
    // Derived from the source (which becomes the prototype, sharing its programs), with a copy of
    // its parameters.
    explicit PuxFoliageShader(PuxFoliageShader* source);

    PuxShader* clone() override;
    bool hasParameters() override;
    void readParameters(PuxDictionary* dictionary) override;
    PuxDictionary* writeParameters() override;
    // Binds the shared time and draws the drawable's speeds, phases, sway and shear.
    void applyUniforms(PuxGraphicsDrawable* drawable, int32_t flag) override;
    // A grid of about gridCellWidth x gridCellHeight cells whose vertices carry the anchor, their
    // distance from it and their bend factor in "fx1".
    bool buildMesh(PuxGraphicsDrawable* drawable, const PuxQuad& quad, const PuxQuad& texQuad) override;
    bool editParameters(PuxDictionary* dictionary) override;

    // (2π t600 / 600, 2π t233 / 233, 2π t89 / 89, w), w a noise-driven sway in -1..1.
    static PuxShaderValue& timeValue();
    static void advanceClocks(double dt);
    static void resetClocks();

    int32_t gridCellWidth = 16;
    int32_t gridCellHeight = 16;
    PuxPoint anchor{0.5f, 0.0f}; // fractions of the quad's width and height
    float bendExponent = 2.5f;
    float referenceHeight = 120.0f;
    PuxVector4 weight{0.6f, 0.2f, 0.15f, 0.05f};
    PuxPoint speed{10.0f, 10.0f}; // min, max revolutions per minute
    PuxPoint sway{30.0f, 30.0f};  // min, max degrees
    PuxPoint shear{0.0f, 0.0f};   // min, max pixels
};

class PuxSheenShader : public PuxShader {
public:
    PuxSheenShader();
    explicit PuxSheenShader(PuxSheenShader* source);

    PuxShader* clone() override;
    bool hasParameters() override;
    void readParameters(PuxDictionary* dictionary) override;
    PuxDictionary* writeParameters() override;
    // Binds the shared parallax offset and sets the sheen texture, colour and placement.
    void applyUniforms(PuxGraphicsDrawable* drawable, int32_t flag) override;
    bool editParameters(PuxDictionary* dictionary) override;

    // The last offset given to setParallaxOffset.
    static PuxShaderValue& parallaxOffsetValue();
    static void setParallaxOffset(PuxPoint offset);

    PuxRef<PuxString> image; // none when the dictionary named none
    PuxColor color{1.0f, 1.0f, 1.0f, 1.0f};
    PuxPoint scale{1.0f, 1.0f};
    PuxPoint offset{0.0f, 0.0f};
    PuxPoint parallax{0.0f, 0.0f};
};

class PuxWrithingShader : public PuxShader {
public:
    PuxWrithingShader();
    explicit PuxWrithingShader(PuxWrithingShader* source);

    PuxShader* clone() override;
    bool hasParameters() override;
    void readParameters(PuxDictionary* dictionary) override;
    PuxDictionary* writeParameters() override;
    // Binds the shared time and sets the speed and the drawable's random phases.
    void applyUniforms(PuxGraphicsDrawable* drawable, int32_t flag) override;
    // Sets the wave frequency, amplitude and placement for the quad and builds a grid of eight
    // vertices a wave.
    bool buildMesh(PuxGraphicsDrawable* drawable, const PuxQuad& quad, const PuxQuad& texQuad) override;
    bool editParameters(PuxDictionary* dictionary) override;

    // (2π a / 600, 2π b / 600, w, 0): two clocks a hundredth apart and a noise-driven w.
    static PuxShaderValue& timeValue();
    static void advanceClocks(double dt);
    static void resetClocks();

    PuxPoint frequency{8.0f, 8.0f};
    PuxPoint amplitude{1.0f, 1.0f};
    PuxPoint speed{10.0f, 10.0f};
};

class PuxDistortionShader : public PuxShader {
public:
    PuxDistortionShader();
    explicit PuxDistortionShader(PuxDistortionShader* source);

    PuxShader* clone() override;
    bool hasParameters() override;
    void readParameters(PuxDictionary* dictionary) override;
    PuxDictionary* writeParameters() override;
    // Binds the shared time and sets the normal map, its motion and the distortion in texture
    // units of the drawable's "colorMap".
    void applyUniforms(PuxGraphicsDrawable* drawable, int32_t flag) override;
    // One quad whose vertices carry their corner (-1 or 1 on each axis) in "fx1", and the
    // texture rect the distorted reads stay inside.
    bool buildMesh(PuxGraphicsDrawable* drawable, const PuxQuad& quad, const PuxQuad& texQuad) override;
    bool editParameters(PuxDictionary* dictionary) override;

    // Seconds, 0 to 600.
    static PuxShaderValue& timeValue();
    static void advanceClock(double dt);
    static void resetClock();

    PuxRef<PuxString> image;
    PuxPoint offset{0.0f, 0.0f};
    PuxPoint scale{1.0f, 1.0f};
    PuxPoint speed{10.0f, 10.0f};
    PuxPoint amount{10.0f, 10.0f};
};
