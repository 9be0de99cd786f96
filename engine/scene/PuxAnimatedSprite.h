// PuxAnimatedSprite: the render node that plays frame animations (named animations of one or more
// layers, each layer a sequence of frames, each frame one PuxImage usually cut from a sprite
// sheet), delivers frame events, switches layers, or simply draws a wrapped node. The animations
// come from animation files (read and written in PuxAnimationFiles.cpp) or from lists of images.
#pragma once

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxStatus.h"
#include "engine/scene/PuxRenderNode.h"

#include <cstdint>
#include <functional>

class PuxAnimatedSprite;
class PuxDictionary;
class PuxImage;
class PuxString;

inline constexpr uint32_t PuxAnimatedSpriteTypeWord = 268;

// Fit flags of a layer, carried for the file format only.
enum : uint8_t {
    PuxAnimationFitX = 1,
    PuxAnimationFitY = 2,
};

// The program-wide handler of frame events: (the sprite's userValue, the event name).
using PuxAnimationEventHandler = std::function<void(uint64_t, PuxString*)>;

class PuxAnimationFrame : public PuxObject {
public:
    // Keeps the event only when it is a string.
    PuxAnimationFrame(PuxImage* image, PuxPoint offset, PuxObject* event, PuxString* imageName);
    ~PuxAnimationFrame() override;

    PuxImage* image = nullptr;      // retained; null for a blank frame
    PuxPoint offset{0, 0};          // draw position of the image within the sprite
    PuxString* imageName = nullptr; // retained; the name the image was loaded by
    PuxString* eventName = nullptr; // retained
};

class PuxAnimationLayer : public PuxObject {
public:
    ~PuxAnimationLayer() override;
    const char* className() override;

    // Pins a frame (no lower bound; −1 plays by time again); answers frameCount − 1.
    int32_t setFrame(int32_t index);
    // Moves the pinned frame (starting from delta while playing by time), wrapping at both ends.
    void stepFrame(int32_t delta);
    // Back to the start with the rate of the layer, else of the owner's current animation, else
    // the owner's default; a rate that is not above 0 shows the first frame for good.
    void restart(bool loop);
    void advance(float dt);
    void draw();
    // The frame index drawn now: the pinned one, or the one elapsed time reaches.
    int32_t frameIndex() const;

    // Form C of the animation files; the status object (0 or an error, null for a frame its sheet
    // lacks).
    PuxObject* readFromDictionary(PuxDictionary* dictionary, PuxString* sheetName, PuxString* prefix,
                                  PuxAnimatedSprite* sprite, bool quiet);
    // A new autoreleased dictionary in form C, default values left out.
    PuxDictionary* toDictionary();

    int32_t currentFrame = -1;          // −1 while playing by time
    int32_t lastFrame = -1;             // −1 after a restart
    PuxAnimatedSprite* owner = nullptr; // not retained
    PuxString* name = nullptr;          // retained
    int32_t frameCount = 0;
    bool hidden = false;
    bool looping = false;  // loops in the current play
    bool loops = false;    // the layer's own loop setting
    bool finished = false; // a non-looping layer reached its end
    uint8_t fit = 0;
    float elapsed = 0;  // seconds
    float duration = 0; // seconds for all frames
    float fps = 0;      // 0: not set
    int32_t flags = 0;
    PuxArray<PuxAnimationFrame*> frames;
};

class PuxAnimation : public PuxObject {
public:
    ~PuxAnimation() override;
    const char* className() override;

    PuxObject* readFromDictionary(PuxDictionary* dictionary, PuxString* sheetName, PuxString* prefix,
                                  PuxAnimatedSprite* sprite, bool quiet);
    PuxDictionary* toDictionary();

    PuxAnimatedSprite* owner = nullptr; // not retained
    PuxString* name = nullptr;          // retained
    float fps = 0;                      // 0: not set
    PuxPoint offset{0, 0};              // added to the draw position
    int32_t flags = 0;
    bool loops = false; // the animation's single layer loops
    PuxArray<PuxAnimationLayer*> layers;
};

class PuxAnimatedSprite : public PuxRenderNode {
public:
    PuxAnimatedSprite();
    ~PuxAnimatedSprite() override;
    const char* className() override;

    void releaseRenderData() override;
    void update(float dt) override;
    void renderAt(PuxPoint point) override;
    void setColor(PuxColor colour) override;
    void setAlpha(float value) override;
    PuxShader* defaultShader() override;
    void setShader(PuxObject* descriptor) override;
    void setLinearFilter(bool linear) override;
    PuxRect boundingBox() override;
    PuxPoint contentSize() override;

    // Factories: a new sprite with one reference, or an error object (the half-built sprite
    // released).
    static PuxObject* spriteFromFile(float fps, PuxString* fileName, PuxString* prefix, PuxString* sheetName,
                                     bool quiet);
    static PuxObject* spriteFromArray(float fps, PuxObject* array, PuxString* sheetName);
    static PuxAnimatedSprite* spriteWithNode(PuxRenderNode* node);
    static PuxObject* spriteWithImage(float fps, PuxString* animationName, PuxString* sheetName,
                                      PuxArray<PuxString*>* imageNames);
    // Null for a null array.
    static PuxAnimatedSprite* spriteWithImageObjects(float fps, PuxString* animationName,
                                                     PuxArray<PuxImage*>* images);

    // 0, or 1 with a warning (the missing-name one only with warn) when it cannot play.
    puxstatus playAnimation(PuxString* name, bool loop, bool warn);
    bool hasAnimation(PuxString* name);
    PuxAnimation* animationNamed(PuxString* name);
    PuxString* animationNameAtIndex(int32_t index);
    bool animationLoops(PuxString* name);
    int32_t animationFlags(PuxString* name);
    int32_t forEachAnimationName(const std::function<void(PuxString*)>& visit);
    bool isAnimating();
    int32_t layerCount();
    void showFirstFrame(PuxString* name, bool warn);
    void showLastFrame(PuxString* name, bool warn);
    void restartLooping();
    void setFrame(int32_t index);
    void setFrameOfLayer(PuxObject* layerName, int32_t index);
    void stepFrames(int32_t delta);

    void setLayerVisible(PuxString* layerName, bool visible, bool remember);
    void applyHiddenLayers();
    void setLayersHiddenByFlags(int32_t mask, bool visible);

    // Replaces the program-wide frame-event handler.
    static void setEventHandler(PuxAnimationEventHandler handler);

    void unloadFrameImages();
    void reloadFrameImages();

    // Animation files. Each answers a status object: the ok status, or an error.
    PuxObject* loadAnimationFile(PuxString* fileName, PuxString* prefix, PuxString* sheetName, bool quiet);
    PuxObject* readAnimations(PuxObject* array, PuxString* sheetName);
    // A new autoreleased dictionary in the engine form.
    PuxDictionary* animationsDictionary();

    // Calls visit with every frame of every layer of every animation.
    void forEachFrame(const std::function<void(PuxAnimationFrame*)>& visit);

    bool linearFilter = false;
    PuxColor spriteColor{1, 1, 1, 1};
    PuxString* pendingEvent = nullptr;                // retained
    PuxString* sheetName = nullptr;                   // retained
    PuxString* fileName = nullptr;                    // retained
    PuxDictionary* hiddenLayerNames = nullptr;        // owned
    PuxDictionary* animations = nullptr;              // owned; name → PuxAnimation
    PuxArray<PuxAnimation*>* animationList = nullptr; // owned; file order of form C
    bool imagesUnloaded = false;
    PuxRect boundingRect{{0, 0}, {0, 0}};
    PuxRenderNode* wrappedNode = nullptr; // retained
    int32_t sourceKind = 0;               // 1 frame tags, 2 layered tags, 0 otherwise
    int32_t animationCount = 0;
    bool paused = false;
    float defaultFps = 0;
    PuxAnimation* currentAnimation = nullptr; // retained
};

// "x", "y", "x,y" or "" for the fit bits, and the bits of a text.
uint8_t PuxAnimationFitFromString(PuxString* text);
PuxString* PuxAnimationFitToString(uint8_t bits);
