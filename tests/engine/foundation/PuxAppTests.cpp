// The main-thread test: the default answers for the thread that started the foundation, and an
// installed application answers for itself.
#include "engine/foundation/PuxApp.h"
#include "tests/support/RecordingApp.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(PuxIsMainThread, DefaultIsTheThreadThatStartedTheFoundation) {
    PuxFoundationStart();
    EXPECT_TRUE(PuxIsMainThread());
    bool onWorker = true;
    std::thread([&onWorker] { onWorker = PuxIsMainThread(); }).join();
    EXPECT_FALSE(onWorker);
}

class ElsewhereApp : public RecordingApp {
public:
    bool isMainThread() override { return false; }
};

TEST(PuxIsMainThread, AsksTheRunningApplication) {
    PuxFoundationStart();
    ElsewhereApp app;
    EXPECT_FALSE(PuxIsMainThread());
}

} // namespace
