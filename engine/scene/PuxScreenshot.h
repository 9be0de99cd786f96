// A capture of the scene into an off-screen texture, spread over three frames (render, read-back
// request, ready) so that neither the GPU work nor the read-back stalls the frame that asked.
// The result is handed out as the texture, a scene image, or PNG or JPEG bytes.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"

#include <cstdint>
#include <functional>

class PuxData;
class PuxGraphicsDrawable;
class PuxImage;
class PuxTexture2D;

class PuxScreenshot : public PuxObject {
public:
    using Callback = std::function<void()>;

    PuxScreenshot() = default;
    // Resets (releases the target).
    ~PuxScreenshot() override;
    const char* className() override { return "PuxScreenshot"; }

    // Starts a capture; false while one is under way.
    bool request();
    // One step of the capture; the callback draws the scene into the target and is destroyed
    // when the step ends. Sizes below 16 in either direction become 16 x 16.
    void update(PuxPoint size, Callback callback);
    // While a capture is under way: update with a callback that draws the drawable (none: nothing).
    void updateWithCallback(PuxPoint size, PuxGraphicsDrawable* drawable);
    // Resizes the kept target, or makes a readable render-target texture of the size.
    void prepareTarget(PuxPoint size);

    // Each answers none without a target or after a capture whose pass could not begin; each
    // clears ready and, with release, resets afterwards.
    PuxTexture2D* takeTexture(bool release);
    PuxImage* takeImage(bool release);
    PuxData* takePNGData(bool withAlpha, bool release);
    PuxData* takeJPEGData(bool release);

    // Releases the target; ready and captured become false.
    void reset();

    enum : int32_t { Idle = 0, Requested = 1, Rendered = 2, ReadbackRequested = 3 };

    PuxColor clearColour = {0, 0, 0, 1};
    PuxTexture2D* target = nullptr; // retained
    int32_t state = Idle;
    bool ready = false;
    bool captured = false;
    // The render pass of the capture under way, or of the last one, could not begin: the target
    // holds nothing of it, so the take operations answer none.
    bool passFailed = false;

private:
    // The target when it holds a usable capture; clears ready either way.
    PuxTexture2D* takeTarget();
    void finishTake(bool release);
};
