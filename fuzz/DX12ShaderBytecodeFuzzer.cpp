// Feeds arbitrary bytes to the Direct3D 12 shader as precompiled programs of both shader models:
// loading, reflection into tables and parameters, the derived root signature and the links. A
// program whose embedded root signature breaks the copy limits ends the process by design, so
// only programs without one are committed here.
#include "platform/QYReport.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12Shader.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZString.h"
#include "sys/d3d12/D3D12StandIn.h"
#include "sys/d3d12/D3DCompiler.h"

#include <cstddef>
#include <cstdint>

namespace {

void quietReport(uint32_t, uint32_t, uintptr_t, const char*) {}

struct Devices {
    QYDX12GraphicsDevice* byModel[2];
};

Devices start() {
    KZRuntimeInit(1);
    QYSetReportCallback(quietReport);
    D3D12StandInAdapter adapter;
    adapter.name = u"Fuzz GPU";
    adapter.luid = {0x66, 0};
    D3D12StandInSetAdapters({adapter});
    Devices devices{};
    for (uint32_t model = 0; model < 2; model++) {
        QYDX12GraphicsDeviceConfig config{};
        QYDX12GraphicsDeviceGetDefaultConfig(&config);
        config.flags = (config.flags & ~0xff0000u) | (model << 16);
        devices.byModel[model] = QYDX12GraphicsDeviceInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0), &config);
    }
    return devices;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Devices devices = start();
    ID3DBlob* part = nullptr;
    if (D3DGetBlobPart(data, size, D3D_BLOB_ROOT_SIGNATURE, 0, &part) == S_OK) {
        part->Release();
        return 0;
    }
    for (QYDX12GraphicsDevice* device : devices.byModel) {
        if (device == nullptr) continue;
        QYDX12Shader* shader = QYDX12ShaderInit(KZAlloc(QYDX12ShaderClass(), 0), device);
        void* program = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), data, static_cast<int64_t>(size));
        KZString* vertexEntry = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), "VertexMain");
        KZString* fragmentEntry = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), "PixelMain");
        QYGraphicsResourceLockForWriting(&shader->base.base);
        QYShaderSetVertexSource(&shader->base, static_cast<KZString*>(program));
        QYShaderSetVertexEntryPoint(&shader->base, vertexEntry);
        QYShaderSetFragmentSource(&shader->base, static_cast<KZString*>(program));
        QYShaderSetFragmentEntryPoint(&shader->base, fragmentEntry);
        QYGraphicsResourceUnlock(&shader->base.base);
        QYDX12ShaderCommit(shader);
        KZRelease(vertexEntry);
        KZRelease(fragmentEntry);
        KZRelease(program);
        KZRelease(shader);
    }
    return 0;
}
