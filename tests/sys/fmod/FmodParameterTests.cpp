// Parameters of an event and global ones: values clamped to their range, labels setting their
// index, unknown names and labels answering errors with a text; and the text of every result.
#include "tests/sys/fmod/FmodTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using namespace FmodTest;

TEST(FmodParameters, ValuesAndLabelsSetEventAndGlobalParameters) {
    SoundSystem sound;
    sound.load(fixtureBanks().master + ".bank");
    FMOD_STUDIO_EVENTINSTANCE* car = nullptr;
    // Per the fixture, car has speed with the labels slow, medium and fast, and rpm with a maximum
    // of 8000 and a default of 800.
    ASSERT_EQ(FMOD_Studio_EventDescription_CreateInstance(sound.event("event:/car"), &car), FMOD_OK);
    struct Case {
        bool global;
        const char* name;
        const char* label; // null: set by value
        float value;
        FMOD_RESULT result;
        float stored; // read back when the call worked
    };
    // NaN must be refused with FMOD_ERR_INVALID_FLOAT. That case then reads back the 8000 stored
    // by the case before it.
    const float notANumber = std::nanf("");
    // The cases run in order on one instance, and each reads back the state left by those before
    // it. "fast" stores index 2, rpm 9000 clamps to 8000, and global time 30 clamps to 24. A
    // failed set keeps the old value: "turbo" leaves slow's 0, and "snow" leaves rain's 1. weather
    // exists only globally and speed only on the event, so each fails in the other scope.
    const Case cases[] = {
        {false, "speed", "fast", 0, FMOD_OK, 2.0f},
        {false, "speed", "slow", 0, FMOD_OK, 0.0f},
        {false, "speed", "turbo", 0, FMOD_ERR_INVALID_PARAM, 0.0f},
        {false, "rpm", nullptr, 3000.0f, FMOD_OK, 3000.0f},
        {false, "rpm", nullptr, 9000.0f, FMOD_OK, 8000.0f},
        {false, "rpm", nullptr, notANumber, FMOD_ERR_INVALID_FLOAT, 8000.0f},
        {false, "weather", "rain", 0, FMOD_ERR_EVENT_NOTFOUND, 0.0f},
        {false, "nothing", nullptr, 1.0f, FMOD_ERR_EVENT_NOTFOUND, 0.0f},
        {true, "weather", "rain", 0, FMOD_OK, 1.0f},
        {true, "weather", "snow", 0, FMOD_ERR_INVALID_PARAM, 1.0f},
        {true, "time", nullptr, 30.0f, FMOD_OK, 24.0f},
        {true, "time", nullptr, 6.5f, FMOD_OK, 6.5f},
        {true, "speed", nullptr, 1.0f, FMOD_ERR_EVENT_NOTFOUND, 0.0f},
    };
    for (const Case& test : cases) {
        FMOD_RESULT result;
        if (test.global)
            result =
                test.label != nullptr
                    ? FMOD_Studio_System_SetParameterByNameWithLabel(sound.studio, test.name, test.label, 0)
                    : FMOD_Studio_System_SetParameterByName(sound.studio, test.name, test.value, 0);
        else
            result =
                test.label != nullptr
                    ? FMOD_Studio_EventInstance_SetParameterByNameWithLabel(car, test.name, test.label, 0)
                    : FMOD_Studio_EventInstance_SetParameterByName(car, test.name, test.value, 0);
        EXPECT_EQ(result, test.result) << test.name;
        // Every result, success or error, must have non-empty text.
        EXPECT_STRNE(FMOD_ErrorString(result), "");
        // -1 lies outside every expected stored value, so a read that leaves value untouched
        // cannot pass by accident.
        float value = -1.0f;
        const FMOD_RESULT read =
            test.global ? FMOD_Studio_System_GetParameterByName(sound.studio, test.name, &value, nullptr)
                        : FMOD_Studio_EventInstance_GetParameterByName(car, test.name, &value, nullptr);
        // When the name is unknown to that scope the read fails as well, and stored is not
        // compared.
        if (read == FMOD_OK) {
            EXPECT_EQ(value, test.stored) << test.name;
        } else {
            EXPECT_EQ(read, FMOD_ERR_EVENT_NOTFOUND) << test.name << " is unknown to the reader too";
        }
    }

    // A new instance starts from the defaults.
    FMOD_STUDIO_EVENTINSTANCE* another = nullptr;
    ASSERT_EQ(FMOD_Studio_EventDescription_CreateInstance(sound.event("event:/car"), &another), FMOD_OK);
    float value = -1.0f;
    ASSERT_EQ(FMOD_Studio_EventInstance_GetParameterByName(another, "rpm", &value, nullptr), FMOD_OK);
    // Changes made to the first instance do not carry over, so rpm reads back its default of 800.
    EXPECT_EQ(value, 800.0f);
}

TEST(FmodErrors, EveryResultHasItsOwnText) {
    const FMOD_RESULT results[] = {FMOD_OK,
                                   FMOD_ERR_FILE_BAD,
                                   FMOD_ERR_FILE_COULDNOTSEEK,
                                   FMOD_ERR_FILE_ENDOFDATA,
                                   FMOD_ERR_FILE_NOTFOUND,
                                   FMOD_ERR_FORMAT,
                                   FMOD_ERR_HEADER_MISMATCH,
                                   FMOD_ERR_INITIALIZED,
                                   FMOD_ERR_INVALID_FLOAT,
                                   FMOD_ERR_INVALID_HANDLE,
                                   FMOD_ERR_INVALID_PARAM,
                                   FMOD_ERR_MEMORY,
                                   FMOD_ERR_UNSUPPORTED,
                                   FMOD_ERR_VERSION,
                                   FMOD_ERR_EVENT_ALREADY_LOADED,
                                   FMOD_ERR_EVENT_NOTFOUND,
                                   FMOD_ERR_STUDIO_UNINITIALIZED,
                                   FMOD_ERR_INVALID_STRING};
    // insert reports false in .second when the same text was already seen, which catches two
    // results sharing one text.
    std::set<std::string> texts;
    for (FMOD_RESULT result : results) {
        const char* text = FMOD_ErrorString(result);
        ASSERT_NE(text, nullptr);
        EXPECT_STRNE(text, "") << result;
        EXPECT_TRUE(texts.insert(text).second) << result << " shares its text";
    }
    // The values callers rely on.
    EXPECT_EQ(FMOD_ERR_FILE_BAD, 13);
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, 14);
    EXPECT_EQ(FMOD_ERR_FILE_ENDOFDATA, 17);
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, 18);
    EXPECT_EQ(FMOD_ERR_EVENT_NOTFOUND, 74);
    // A code outside the enum still gets non-empty text.
    EXPECT_STRNE(FMOD_ErrorString(FMOD_RESULT(999)), "");
}

} // namespace
