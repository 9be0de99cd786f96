// QYEvent: init and copy with their retains, the null rules of the accessors, the shared bytes of
// the detail (key number and repeat, gamepad button, character text), the event selectors, and
// the world conversions with and without a camera (the recording camera behind the graphics seam).
#include "platform/QYEvent.h"

#include "platform/QYGraphicsServices.h"
#include "platform/QYRecordingGraphics.h"
#include "platform/QYVector.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Deleter for the owning pointers below: when an EventOwned leaves scope or is reset, it gives
// back the one reference that its creator (alloc plus init, or a copy) returned.
struct Releaser {
    void operator()(void* object) const { KZRelease(object); }
};
template <typename Object>
using EventOwned = std::unique_ptr<Object, Releaser>;

// Loads the whole count word with a relaxed atomic read and masks it with KZObjectCountMask,
// keeping only the reference-count bits. Tests compare these values before and after a call to see
// whether it retained or released.
uint32_t eventCountOf(const void* object) {
    return __atomic_load_n(&static_cast<const KZObject*>(object)->countWord, __ATOMIC_RELAXED) &
           KZObjectCountMask;
}

// The error channel's messages while a test records them.
std::vector<std::string> errorTexts;

// Formats each error message into a 256-byte buffer, so longer messages are truncated in
// errorTexts. It still returns what vsnprintf reports, which is the untruncated length.
int collectError(const char* format, va_list arguments) {
    char text[256];
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    errorTexts.emplace_back(text);
    return length;
}

class QYEventTest : public ::testing::Test {
protected:
    // Every event made here has the timestamp 2.5, which the init and copy tests expect to read
    // back. Data and source default to null.
    static EventOwned<QYEvent> newEvent(int32_t type, void* data = nullptr, void* source = nullptr) {
        return EventOwned<QYEvent>(QYEventInit(KZAlloc(QYEventClass(), 0), type, 2.5, data, source));
    }
    // Returns a plain KZObject holding one reference, used as a source, data or camera whose count
    // the tests can watch.
    static EventOwned<KZObject> newObject() {
        return EventOwned<KZObject>(static_cast<KZObject*>(KZInit(KZAlloc(KZObjectClass(), 0))));
    }

    // Reads eight raw bytes from the character pointer. The tests treat these bytes as the event's
    // whole shared detail field, so key code, repeat flag and gamepad button all show up in this
    // vector.
    static std::vector<unsigned char> detailBytes(const QYEvent* event) {
        const char* text = QYEventGetCharacter(event);
        return std::vector<unsigned char>(text, text + 8);
    }
};

TEST_F(QYEventTest, InitSetsItsFieldsAndZeroesTheRest) {
    EventOwned<KZObject> keyboard = newObject();
    // Taken before the event exists, so the checks after the inner block can prove the event gave
    // back exactly what it took.
    const uint32_t before = eventCountOf(keyboard.get());
    {
        EventOwned<QYEvent> event = newEvent(QYEventKeyDown, keyboard.get(), keyboard.get());
        EXPECT_EQ(eventCountOf(keyboard.get()), before + 1); // the source is retained, the data is not
        EXPECT_EQ(QYEventGetType(event.get()), QYEventKeyDown);
        EXPECT_EQ(QYEventGetTimestamp(event.get()), 2.5);
        EXPECT_EQ(QYEventGetData(event.get()), keyboard.get());
        EXPECT_EQ(QYEventGetSource(event.get()), keyboard.get());
        EXPECT_EQ(QYEventGetCamera(event.get()), nullptr);
        // A new event's dispatch mask has every bit set, while modifiers, buttons, locations and
        // the detail bytes start at zero.
        EXPECT_EQ(QYEventGetDispatchMask(event.get()), UINT32_MAX);
        EXPECT_EQ(QYEventGetModifiers(event.get()), 0u);
        EXPECT_EQ(QYEventGetMouseButtons(event.get()), 0u);
        EXPECT_EQ(QYEventGetLocation(event.get()).x, 0);
        EXPECT_EQ(QYEventGetPreviousLocation(event.get()).y, 0);
        EXPECT_EQ(QYEventGetDelta(event.get()).x, 0);
        EXPECT_EQ(detailBytes(event.get()), std::vector<unsigned char>(8, 0));
        EXPECT_TRUE(KZIsKindOfClass(event.get(), QYEventClass()));
        EXPECT_STREQ(KZStringGetCStringPtr(KZGetClassName(event.get())), "QYEvent");
    }
    // Leaving the block releases the event, and with it the event's hold on its source, so the
    // count is back where it started.
    EXPECT_EQ(eventCountOf(keyboard.get()), before);
    // A null allocation makes init return null without retaining the source, as the unchanged
    // count shows.
    EXPECT_EQ(QYEventInit(nullptr, QYEventKeyDown, 0, nullptr, keyboard.get()), nullptr);
    EXPECT_EQ(eventCountOf(keyboard.get()), before);
}

TEST_F(QYEventTest, NullRules) {
    // These four and the selector accept no event silently.
    EXPECT_EQ(QYEventGetType(nullptr), 0);
    EXPECT_EQ(QYEventGetTimestamp(nullptr), 0.0);
    EXPECT_EQ(QYEventGetData(nullptr), nullptr);
    EXPECT_EQ(QYEventGetSource(nullptr), nullptr);
    EXPECT_EQ(QYEventGetSelector(nullptr), nullptr);
    EXPECT_EQ(QYEventCopy(nullptr), nullptr);

    // The rest need an event: no crash, a zero answer and a failed check on the error channel.
    errorTexts.clear();
    // From here on, runtime-check failures land in errorTexts instead of the default channel.
    KZSetErrorCallback(collectError);
    EXPECT_EQ(QYEventGetCamera(nullptr), nullptr);
    EXPECT_EQ(QYEventGetDispatchMask(nullptr), 0u);
    EXPECT_EQ(QYEventGetModifiers(nullptr), 0u);
    EXPECT_EQ(QYEventGetMouseButtons(nullptr), 0u);
    EXPECT_EQ(QYEventGetLocation(nullptr).x, 0);
    EXPECT_EQ(QYEventGetPreviousLocation(nullptr).x, 0);
    EXPECT_EQ(QYEventGetDelta(nullptr).x, 0);
    EXPECT_EQ(QYEventGetKeyCode(nullptr), 0);
    EXPECT_EQ(QYEventGetMouseButton(nullptr), 0);
    EXPECT_EQ(QYEventGetTouchID(nullptr), 0);
    EXPECT_EQ(QYEventGetStick(nullptr), 0);
    EXPECT_STREQ(QYEventGetCharacter(nullptr), "");
    EXPECT_FALSE(QYEventIsRepeat(nullptr));
    EXPECT_EQ(QYEventGetGamepadButton(nullptr), 0);
    // Fourteen reports, one for each getter call since the callback was set: camera, mask,
    // modifiers, buttons, three locations, key code, mouse button, touch ID, stick, character,
    // repeat and gamepad button.
    const size_t getterReports = errorTexts.size();
    QYEventSetKeyCode(nullptr, 3);
    QYEventSetCharacter(nullptr, "a");
    QYEventSetCamera(nullptr, nullptr);
    // Unhooked before the assertions, so the collector records nothing after this test.
    KZSetErrorCallback(nullptr);
    // The three setters add one report each, so 14 + 3 = 17 in all.
    EXPECT_EQ(getterReports, 14u);
    ASSERT_EQ(errorTexts.size(), 17u);
    EXPECT_NE(errorTexts[0].find("QYEventGetCamera: Failed Runtime Check( event != nullptr )"),
              std::string::npos)
        << errorTexts[0];
}

TEST_F(QYEventTest, CharacterTextKeepsItsLastByteZero) {
    EventOwned<QYEvent> event = newEvent(QYEventKeyCharacter);
    // Two UTF-8 bytes are stored, and the other six detail bytes are zeroed.
    QYEventSetCharacter(event.get(), "\xC3\xA9"); // é
    EXPECT_EQ(detailBytes(event.get()), (std::vector<unsigned char>{0xC3, 0xA9, 0, 0, 0, 0, 0, 0}));
    EXPECT_STREQ(QYEventGetCharacter(event.get()), "\xC3\xA9");

    const char full[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}; // no terminator of its own
    // The setter stores at most seven bytes, so 'h' is dropped and the eighth byte stays the
    // terminator even though the source array has none.
    QYEventSetCharacter(event.get(), full);
    EXPECT_EQ(detailBytes(event.get()), (std::vector<unsigned char>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 0}));

    // A shorter text after a longer one leaves none of the old bytes behind.
    QYEventSetCharacter(event.get(), "x");
    EXPECT_EQ(detailBytes(event.get()), (std::vector<unsigned char>{'x', 0, 0, 0, 0, 0, 0, 0}));
    // A null text leaves the empty string, as the check below shows.
    QYEventSetCharacter(event.get(), nullptr);
    EXPECT_STREQ(QYEventGetCharacter(event.get()), "");
}

TEST_F(QYEventTest, DetailSharesItsBytesBetweenMeanings) {
    EventOwned<QYEvent> key = newEvent(QYEventKeyDown);
    // Key code 121 fills the first four detail bytes (121, 0, 0, 0 in this byte order), and the
    // repeat flag is byte 4.
    QYEventSetKeyCode(key.get(), 121);
    QYEventSetRepeat(key.get(), 0x100); // any non-zero value stores 1, even one with a zero low byte
    EXPECT_EQ(QYEventGetKeyCode(key.get()), 121);
    EXPECT_TRUE(QYEventIsRepeat(key.get()));
    EXPECT_EQ(detailBytes(key.get()), (std::vector<unsigned char>{121, 0, 0, 0, 1, 0, 0, 0}));
    QYEventSetRepeat(key.get(), 0);
    EXPECT_FALSE(QYEventIsRepeat(key.get()));
    // Clearing the flag leaves the key code in the first four bytes untouched.
    EXPECT_EQ(QYEventGetKeyCode(key.get()), 121);

    // The gamepad button lives in the repeat byte's four bytes, the first 32 bits stay apart.
    EventOwned<QYEvent> button = newEvent(QYEventGamepadButtonDown);
    // Button 18 goes into the bytes from offset 4, and stick -2 into the first 32 bits, so reading
    // one back does not disturb the other.
    QYEventSetGamepadButton(button.get(), 18);
    QYEventSetStick(button.get(), -2);
    EXPECT_EQ(QYEventGetGamepadButton(button.get()), 18);
    EXPECT_EQ(QYEventGetStick(button.get()), -2);
    EXPECT_TRUE(QYEventIsRepeat(button.get())); // the same byte, read as the repeat flag
    QYEventSetRepeat(button.get(), 0);
    // Writing zero as the repeat flag also wipes the button, because both live in the same bytes.
    EXPECT_EQ(QYEventGetGamepadButton(button.get()), 0);

    // The first 32 bits under their four names.
    EventOwned<QYEvent> first = newEvent(QYEventTouchBegan);
    // Touch ID, mouse button and key code all read and write the same first 32 bits. The gamepad
    // button, in the other four bytes, stays 0.
    QYEventSetTouchID(first.get(), 7);
    EXPECT_EQ(QYEventGetMouseButton(first.get()), 7);
    EXPECT_EQ(QYEventGetKeyCode(first.get()), 7);
    QYEventSetMouseButton(first.get(), 2);
    EXPECT_EQ(QYEventGetTouchID(first.get()), 2);
    EXPECT_EQ(QYEventGetGamepadButton(first.get()), 0);
}

TEST_F(QYEventTest, SettersStoreTheirFields) {
    EventOwned<QYEvent> event = newEvent(QYEventMouseDragged);
    QYEventSetDispatchMask(event.get(), 0x5);
    QYEventSetModifiers(event.get(), 0x30);
    QYEventSetMouseButtons(event.get(), 0x3);
    QYEventSetLocation(event.get(), Vector2{0.25f, -0.5f});
    QYEventSetPreviousLocation(event.get(), Vector2{0.125f, -0.25f});
    QYEventSetDelta(event.get(), Vector2{0.125f, -0.25f});
    EXPECT_EQ(QYEventGetDispatchMask(event.get()), 0x5u);
    EXPECT_EQ(QYEventGetModifiers(event.get()), 0x30u);
    EXPECT_EQ(QYEventGetMouseButtons(event.get()), 0x3u);
    EXPECT_EQ(QYEventGetLocation(event.get()).x, 0.25f);
    EXPECT_EQ(QYEventGetLocation(event.get()).y, -0.5f);
    EXPECT_EQ(QYEventGetPreviousLocation(event.get()).x, 0.125f);
    EXPECT_EQ(QYEventGetDelta(event.get()).y, -0.25f);
}

TEST_F(QYEventTest, CameraIsRetainedAndReplaced) {
    // Both objects start with a count of 1, so a count of 2 below means the event holds one
    // reference.
    EventOwned<KZObject> first = newObject();
    EventOwned<KZObject> second = newObject();
    EventOwned<QYEvent> event = newEvent(QYEventMouseMoved);
    QYEventSetCamera(event.get(), first.get());
    EXPECT_EQ(eventCountOf(first.get()), 2u);
    // Setting the camera that is already held keeps the count at 2. The setter neither takes a
    // second reference nor drops its only one.
    QYEventSetCamera(event.get(), first.get()); // the same camera again survives
    EXPECT_EQ(eventCountOf(first.get()), 2u);
    // Replacing the camera gives back the old one (2 to 1) and retains the new one (1 to 2).
    QYEventSetCamera(event.get(), second.get());
    EXPECT_EQ(eventCountOf(first.get()), 1u);
    EXPECT_EQ(eventCountOf(second.get()), 2u);
    EXPECT_EQ(QYEventGetCamera(event.get()), second.get());
    // Destroying the event gives back its camera reference.
    event.reset();
    EXPECT_EQ(eventCountOf(second.get()), 1u);
}

TEST_F(QYEventTest, CopyHoldsEveryFieldAndRetainsSourceAndCamera) {
    EventOwned<KZObject> mouse = newObject();
    EventOwned<KZObject> camera = newObject();
    // Data and source are the same object here. If a copy retained both, the count would rise by
    // 2, so the +1 checked below shows only one of them is retained.
    EventOwned<QYEvent> event = newEvent(QYEventMouseDown, mouse.get(), mouse.get());
    QYEventSetCamera(event.get(), camera.get());
    QYEventSetDispatchMask(event.get(), 0x40);
    QYEventSetModifiers(event.get(), 0x3);
    QYEventSetMouseButtons(event.get(), 0x2);
    QYEventSetLocation(event.get(), Vector2{0.5f, 0.75f});
    QYEventSetPreviousLocation(event.get(), Vector2{0.25f, 0.5f});
    QYEventSetDelta(event.get(), Vector2{1, 2});
    QYEventSetMouseButton(event.get(), 1);
    QYEventSetGamepadButton(event.get(), 9);
    // Counts taken after the setup, so each copy's effect shows as exactly +1 while it lives.
    const uint32_t cameraCount = eventCountOf(camera.get());
    const uint32_t mouseCount = eventCountOf(mouse.get());

    // Both copies of the Copying interface make a new event.
    for (void* (*copier)(void*) : {KZCopy, KZMutableCopy}) {
        EventOwned<QYEvent> copy(static_cast<QYEvent*>(copier(event.get())));
        ASSERT_NE(copy.get(), nullptr);
        EXPECT_NE(copy.get(), event.get());
        EXPECT_EQ(QYEventGetCamera(copy.get()), camera.get());
        // Each copy takes its own camera reference. Because the copy from the previous pass is
        // already destroyed, the count is back at cameraCount + 1 rather than + 2.
        EXPECT_EQ(eventCountOf(camera.get()), cameraCount + 1);
        EXPECT_EQ(QYEventGetSource(copy.get()), mouse.get());
        EXPECT_EQ(eventCountOf(mouse.get()), mouseCount + 1);
        EXPECT_EQ(QYEventGetType(copy.get()), QYEventMouseDown);
        EXPECT_EQ(QYEventGetTimestamp(copy.get()), 2.5);
        EXPECT_EQ(QYEventGetData(copy.get()), mouse.get());
        EXPECT_EQ(QYEventGetDispatchMask(copy.get()), 0x40u);
        EXPECT_EQ(QYEventGetModifiers(copy.get()), 0x3u);
        EXPECT_EQ(QYEventGetMouseButtons(copy.get()), 0x2u);
        EXPECT_EQ(QYEventGetLocation(copy.get()).y, 0.75f);
        EXPECT_EQ(QYEventGetPreviousLocation(copy.get()).x, 0.25f);
        EXPECT_EQ(QYEventGetDelta(copy.get()).y, 2);
        // The detail is copied byte for byte, both mouse button 1 in the first 32 bits and gamepad
        // button 9 in the other four bytes.
        EXPECT_EQ(detailBytes(copy.get()), detailBytes(event.get()));

        // The queue sets camera and mask on its copy; the original keeps its own.
        QYEventSetCamera(copy.get(), nullptr);
        QYEventSetDispatchMask(copy.get(), 1);
        EXPECT_EQ(QYEventGetCamera(event.get()), camera.get());
        EXPECT_EQ(QYEventGetDispatchMask(event.get()), 0x40u);
    }
    // Both copies are gone, and each returned its camera and source references.
    EXPECT_EQ(eventCountOf(camera.get()), cameraCount);
    EXPECT_EQ(eventCountOf(mouse.get()), mouseCount);
}

TEST_F(QYEventTest, SelectorsByTypeCode) {
    struct Case {
        int32_t type;
        KZSelector* (*getter)();
        const char* name;
    };
    // Each category has its own high bit (0x10, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000) plus a
    // small index starting at 1.
    const Case cases[] = {
        {0x11, QYWindowMoved, "QYWindowMoved"},
        {0x12, QYWindowResized, "QYWindowResized"},
        {0x13, QYWindowGainedFocus, "QYWindowGainedFocus"},
        {0x14, QYWindowLostFocus, "QYWindowLostFocus"},
        {0x15, QYWindowClose, "QYWindowClose"},
        {0x101, QYKeyDown, "QYKeyDown"},
        {0x102, QYKeyUp, "QYKeyUp"},
        {0x103, QYKeyCharacter, "QYKeyCharacter"},
        {0x201, QYMouseEntered, "QYMouseEntered"},
        {0x202, QYMouseExited, "QYMouseExited"},
        {0x203, QYMouseMoved, "QYMouseMoved"},
        {0x204, QYMouseDown, "QYMouseDown"},
        {0x205, QYMouseDragged, "QYMouseDragged"},
        {0x206, QYMouseUp, "QYMouseUp"},
        {0x401, QYTouchBegan, "QYTouchBegan"},
        {0x402, QYTouchMoved, "QYTouchMoved"},
        {0x403, QYTouchEnded, "QYTouchEnded"},
        {0x404, QYTouchCancelled, "QYTouchCancelled"},
        {0x801, QYScroll, "QYScroll"},
        {0x1001, QYGamepadStickMoved, "QYGamepadStickMoved"},
        {0x2001, QYGamepadButtonDown, "QYGamepadButtonDown"},
        {0x2002, QYGamepadButtonMoved, "QYGamepadButtonMoved"},
        {0x2003, QYGamepadButtonUp, "QYGamepadButtonUp"},
        {0x2004, QYGamepadButtonCancelled, "QYGamepadButtonCancelled"},
    };
    std::set<KZSelector*> distinct;
    for (const Case& c : cases) {
        EventOwned<QYEvent> event = newEvent(c.type);
        KZSelector* selector = c.getter();
        ASSERT_NE(selector, nullptr) << c.name;
        EXPECT_EQ(QYEventGetSelector(event.get()), selector) << c.name;
        // A second call returns the same pointer, so each selector is created only once.
        EXPECT_EQ(c.getter(), selector) << c.name; // made once
        EXPECT_STREQ(KZStringGetCStringPtr(selector->name), c.name);
        EXPECT_EQ(selector->methodCount, 1u) << c.name;
        EXPECT_EQ(selector->parent, nullptr) << c.name;
        distinct.insert(selector);
    }
    // No two type codes share a selector.
    EXPECT_EQ(distinct.size(), 24u);

    // The cursor selector has no type code in the table and is none of the 24.
    KZSelector* cursor = QYCursorMoved();
    EXPECT_STREQ(KZStringGetCStringPtr(cursor->name), "QYCursorMoved");
    EXPECT_EQ(cursor->methodCount, 1u);
    EXPECT_EQ(distinct.count(cursor), 0u);

    // The taps, codes between the table's and unknown categories have none.
    for (int32_t type : {0x802, 0x803, 0, 0x10, 0x104, 0x207, 0x2005, -1}) {
        EventOwned<QYEvent> event = newEvent(type);
        EXPECT_EQ(QYEventGetSelector(event.get()), nullptr) << type;
    }
}

// Compares each component within a few units in the last place, since camera rays come from float
// arithmetic.
void expectRay(const Ray3& ray, const Ray3& expected) {
    EXPECT_FLOAT_EQ(ray.originX, expected.originX);
    EXPECT_FLOAT_EQ(ray.originY, expected.originY);
    EXPECT_FLOAT_EQ(ray.originZ, expected.originZ);
    EXPECT_FLOAT_EQ(ray.directionX, expected.directionX);
    EXPECT_FLOAT_EQ(ray.directionY, expected.directionY);
    EXPECT_FLOAT_EQ(ray.directionZ, expected.directionZ);
}

class QYEventWorldTest : public QYEventTest {
protected:
    void SetUp() override {
        // A null argument installs the recording graphics services, whose camera the tests below
        // configure.
        QYInstallGraphicsServices(nullptr); // the recording default
        event = newEvent(QYEventMouseMoved);
        QYEventSetLocation(event.get(), Vector2{0.25f, -0.5f});
        QYEventSetPreviousLocation(event.get(), Vector2{-1, 1});
    }

    // Window space itself, and the ray straight into the screen from it.
    void expectWindowSpace() {
        const Vector2 world = QYEventGetWorldLocation(event.get());
        EXPECT_EQ(world.x, 0.25f);
        EXPECT_EQ(world.y, -0.5f);
        const Vector2 previous = QYEventGetPreviousWorldLocation(event.get());
        EXPECT_EQ(previous.x, -1);
        EXPECT_EQ(previous.y, 1);
        // Without a camera the ray starts at the window location with z 0 and points along -z.
        expectRay(QYEventGetWorldRay(event.get()), Ray3{0.25f, -0.5f, 0, 0, 0, -1});
        expectRay(QYEventGetPreviousWorldRay(event.get()), Ray3{-1, 1, 0, 0, 0, -1});
    }

    EventOwned<QYEvent> event;
};

TEST_F(QYEventWorldTest, WithoutCameraStaysInWindowSpace) {
    expectWindowSpace();
}

TEST_F(QYEventWorldTest, RecordingCameraMapsLocationsAndRays) {
    EventOwned<void> camera(QYRecordingGraphicsNewCamera());
    // The expectations below fit world = second pair + location times first pair. For example, x =
    // 640 + 0.25·100 = 665 and y = 360 + (-0.5)·50 = 335.
    const QYRecordingCameraMapping mapping{{100, 50}, {640, 360}, 10, {0, 0.6f, -0.8f}};
    QYRecordingCameraSetMapping(camera.get(), &mapping);
    QYEventSetCamera(event.get(), camera.get());

    const Vector2 world = QYEventGetWorldLocation(event.get());
    EXPECT_FLOAT_EQ(world.x, 665);
    EXPECT_FLOAT_EQ(world.y, 335);
    const Vector2 previous = QYEventGetPreviousWorldLocation(event.get());
    // The previous location maps the same way: 640 + (-1)·100 = 540 and 360 + 1·50 = 410.
    EXPECT_FLOAT_EQ(previous.x, 540);
    EXPECT_FLOAT_EQ(previous.y, 410);
    // Each ray starts at the mapped point with z 10 and takes the mapping's direction (0, 0.6,
    // -0.8) as given.
    expectRay(QYEventGetWorldRay(event.get()), Ray3{665, 335, 10, 0, 0.6f, -0.8f});
    expectRay(QYEventGetPreviousWorldRay(event.get()), Ray3{540, 410, 10, 0, 0.6f, -0.8f});

    // A copy converts through the same camera.
    EventOwned<QYEvent> copy(QYEventCopy(event.get()));
    EXPECT_FLOAT_EQ(QYEventGetWorldLocation(copy.get()).x, 665);
}

TEST_F(QYEventWorldTest, FailingCameraFallsBackToWindowSpace) {
    EventOwned<void> camera(QYRecordingGraphicsNewCamera());
    const QYRecordingCameraMapping mapping{{100, 50}, {640, 360}, 10, {0, 1, 0}};
    QYRecordingCameraSetMapping(camera.get(), &mapping);
    // When the camera fails, both locations and rays come out exactly as they do with no camera.
    QYRecordingCameraSetFailing(camera.get(), true);
    QYEventSetCamera(event.get(), camera.get());
    expectWindowSpace();
}

TEST_F(QYEventWorldTest, NullEventIsACheckedZero) {
    errorTexts.clear();
    KZSetErrorCallback(collectError);
    const Vector2 world = QYEventGetWorldLocation(nullptr);
    const Ray3 ray = QYEventGetPreviousWorldRay(nullptr);
    KZSetErrorCallback(nullptr);
    EXPECT_EQ(world.x, 0);
    EXPECT_EQ(ray.directionZ, 0);
    // Each of the two calls reports one failed check and returns all zeros.
    EXPECT_EQ(errorTexts.size(), 2u);
}

} // namespace
