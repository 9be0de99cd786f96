// A fixture for motor and event-manager tests: an autorelease pool, a fresh shared event manager
// stepped in frames of 1/60 s, and plain render nodes to animate.
#pragma once

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxRenderNode.h"

#include <gtest/gtest.h>

class MotorTestFixture : public ::testing::Test {
protected:
    static constexpr float Frame = 1.0f / 60.0f;

    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        PuxAutoreleasePoolPush();
        manager = PuxEventManager::createShared();
    }

    void TearDown() override {
        PuxEventManager::releaseShared();
        PuxAutoreleasePoolPop();
    }

    void frames(int32_t count) {
        for (int32_t i = 0; i < count; i++)
            manager->update(Frame);
    }

    // A node the pool holds until the test ends.
    static PuxRenderNode* newNode() { return PuxNew<PuxRenderNode>(); }

    PuxEventManager* manager = nullptr;
};
