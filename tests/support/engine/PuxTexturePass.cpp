// The texture pass runs in the engine's own pool (the read-back hands out autoreleased data) and
// reads back only after the frame has finished on the device, since the copy is a submission of
// its own. An engine frame belongs to the window: the Vulkan back end presents the window's image
// at its end and expects a pass to have drawn it, so an empty window pass follows the texture's.
#include "tests/support/engine/PuxTexturePass.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxObject.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"

#include <cstring>

std::vector<uint8_t> PuxRenderTexturePass(int32_t width, int32_t height, const PuxColor* clearColor,
                                          const std::function<void(PuxGraphicsRenderer*)>& draw) {
    PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
    if (renderer == nullptr) return {};
    PuxAutoreleasePoolPush();
    std::vector<uint8_t> pixels;
    PuxRef<PuxGraphicsTexture> texture;
    texture.adopt(PuxNewKept<PuxGraphicsTexture>());
    PuxTextureOptions options;
    options.renderTarget = 1;
    options.targetReadable = 1;
    texture->initRenderTarget(PuxPoint(float(width), float(height)), options);
    if (texture->renderTarget != nullptr && renderer->beginFrame()) {
        const bool passed = renderer->beginTexturePass(texture.get(), clearColor);
        if (passed) {
            if (draw) draw(renderer);
            renderer->endPass();
        }
        if (renderer->beginWindowPass(nullptr, nullptr, nullptr)) renderer->endPass();
        renderer->endFrame();
        renderer->waitUntilIdle();
        if (passed) {
            texture->requestReadback();
            PuxPoint size;
            PuxData* data = texture->copyRGBA8Pixels(&size);
            if (data != nullptr && data->bytes != nullptr)
                pixels.assign(data->bytes, data->bytes + data->length);
        }
    }
    PuxAutoreleasePoolPop();
    return pixels;
}
