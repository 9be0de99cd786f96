// A fixture for tests that read the runtime's messages: it installs a recording hook on every
// diagnostic channel, and on tear-down removes the hooks and puts back the default prefixes,
// suffixes and abort flag, so that tests read exact message texts and leave the channels as
// they found them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

enum class RecordedChannel { Print, Printf, Warning, Error, Fatal };

struct RecordedMessage {
    RecordedChannel channel;
    std::string text; // as the hook received it: prefix, message and suffix
};

class ChannelRecorderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Every message so far, in order; safe while other threads still write.
    static std::vector<RecordedMessage> messages();
    // The texts of one channel, in order.
    static std::vector<std::string> texts(RecordedChannel channel);
    static void clearMessages();
};
