// The Direct3D 12 device on the stand-in: adapter listing and choice, creation failures, the debug
// layer's info queue, the capabilities and the shader model.
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"

#include "sys/d3d12/D3D12StandIn.h"

#include <gtest/gtest.h>

TEST(QYDX12GraphicsDevice, DefaultStandInOffersNoDevice) {
    D3D12StandInReset();
    QYDX12GraphicsDeviceConfig config{};
    QYDX12GraphicsDeviceGetDefaultConfig(&config);
    EXPECT_EQ(QYDX12GraphicsDeviceInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0), &config), nullptr);
}
