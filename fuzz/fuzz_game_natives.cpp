// Fuzzes every native the game's families register, on a game launched once in-process and
// headless (the game test harness: loose scripts, the recording graphics device, no sound) with a
// small world: two maps, entities on the current one, sheet images and a button. The natives are
// whatever the families registered when the script machine started, so that a family added later
// is fuzzed without a change here. An input is a run of calls: a byte picks the native, one the
// argument count (mostly inside the registered range, now and then outside it, which the machine
// must refuse), then the arguments, each a kind byte and its bytes (null, integers, floats with
// every bit pattern, strings, names the world knows, points, arrays, plain tables, entity and map
// tables, image ids, closures, earlier results). A call byte of 255 runs a frame of the game.
#include "fuzz/support/FuzzSupport.h"

#include "tests/support/game/GameHarness.h"

#include "game/GameNativesHook.h"
#include "game/GameScene.h"
#include "game/Settings.h"
#include "game/bindings/GameRegisterNatives.h"
#include "game/world/Entity.h"
#include "game/world/Map.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigTableFields.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace Sprig;

namespace {

constexpr size_t MaxInputSize = 2048;
constexpr size_t MaxCalls = 24;
constexpr int32_t MaxExtraArguments = 4;
constexpr int32_t MaxNesting = 2;

// Natives that end the process or replace the script machine under the run.
constexpr const char* LeftOut[] = {"quitgame", "_restartgame", "debugCrash"};
// The game properties that do the same; "gameprop" is called with any other name.
constexpr const char* EndingProperties[] = {"hard_crash", "quit", "reset_achivements"};

// The boot script: the closures the inputs hand to the natives (every arity, one that fails, one
// that waits a frame) and a thread that keeps the scheduler busy.
constexpr char BootScript[] = R"(
fuzzFunctions <- [
    @() { return 1 },
    @(a) { return a },
    @(a, b) { return [a, b] },
    @(a, b, c) { return nothing.here },
    @(a) { breakhere() }
]
function fuzzHeartbeat() {
    while (true) {
        breakhere()
    }
}
function _main(args) {
    startthread(fuzzHeartbeat)
}
)";

// A sheet of one frame for the images, with its picture.
constexpr char SheetText[] =
    R"({"frames":{"hero_idle_1":{"frame":{"x":0,"y":0,"w":8,"h":8},"spriteSourceSize":{"x":0,"y":0,"w":8,"h":8},)"
    R"("sourceSize":{"w":8,"h":8}},"hero_idle_2":{"frame":{"x":8,"y":0,"w":8,"h":8},)"
    R"("spriteSourceSize":{"x":0,"y":0,"w":8,"h":8},"sourceSize":{"w":8,"h":8}}},"meta":{"format":5}})";

// Names that mean something to the world, so that lookups by name find things now and then.
constexpr const char* KnownNames[] = {"fuzzsheet",   "fuzzsheet:hero_idle_1",
                                      "hero_idle_1", "hero",
                                      "fuzzmap",     "othermap",
                                      "turbo",       "show_fps",
                                      "hide_layer",  "default",
                                      "gamesheet",   "front/door",
                                      "door",        "name",
                                      "point",       "_id",
                                      "x",           "y",
                                      "dir",         "radius"};

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_game_natives: %s\n", what);
    std::abort();
}

Value stringValue(const std::string& bytes) {
    // Script strings end at their first NUL.
    const std::string text(bytes.c_str());
    return Value::makeString(internString(text.data(), int32_t(text.size())));
}

// The root table's array of that name, made empty when asked or missing. Everything the inputs
// hold lives in such arrays, so that a collection inside a native keeps it.
Array* rootArray(const char* name, bool empty) {
    SprigVM* vm = PuxSprigHostVM();
    Value found;
    tableField(&found, vm->root, stringValue(name));
    if (!empty && found.type == TypeArray) return found.array();
    const Value made = Value::makeArray(newArray(0));
    tableSetField(vm->root, name, &made);
    return made.array();
}

// The launched game and what the inputs draw from.
struct Game {
    GameHarness harness;
    // Native indexes and names of what the game's families registered.
    std::vector<int32_t> natives;
    std::vector<std::string> names;
    Thread* thread = nullptr;
    // Entity tables, map tables and closures (all in the root array "fuzzWorld").
    std::vector<int32_t> entities;
    std::vector<int32_t> maps;
    std::vector<int32_t> functions;
    std::vector<int32_t> images;
};

Game* launched = nullptr;

Game& game() {
    if (launched == nullptr) launched = new Game;
    return *launched;
}

// At the end of the run the game goes down as a test's would, so that what is left is a leak.
void shutDown() {
    Game* fuzz = launched;
    if (fuzz == nullptr) return;
    PuxRelease(fuzz->thread);
    Map::setCurrent(nullptr);
    Map::deleteAll();
    Entity::clearRegistry();
    fuzz->harness.tearDown();
    launched = nullptr;
    delete fuzz;
}

// The game's registration, noting which natives it added or replaced.
void fuzzRegisterNatives() {
    SprigVM* vm = PuxSprigHostVM();
    std::map<std::string, NativeCallback> before;
    for (int32_t i = 0; vm != nullptr && i < vm->nativeCount(); i++)
        before[vm->nativeAt(i)->name->cString()] = vm->nativeAt(i)->callback;
    GameRegisterNatives();
    if (vm == nullptr) return;
    Game& fuzz = game();
    fuzz.natives.clear();
    fuzz.names.clear();
    for (int32_t i = 0; i < vm->nativeCount(); i++) {
        const NativeFunction* native = vm->nativeAt(i);
        const std::string name = native->name->cString();
        const auto old = before.find(name);
        if (old != before.end() && old->second == native->callback) continue;
        if (std::find_if(std::begin(LeftOut), std::end(LeftOut),
                         [&](const char* out) { return name == out; }) != std::end(LeftOut))
            continue;
        fuzz.natives.push_back(i);
        fuzz.names.push_back(name);
    }
}

int32_t keep(Array* world, const Value& value) {
    world->append(&value);
    return world->count - 1;
}

// Two maps (the first current, with walls), four entities on it, three images and a button.
void buildWorld(Game& fuzz) {
    Array* world = rootArray("fuzzWorld", true);
    Value functions;
    tableField(&functions, PuxSprigHostVM()->root, stringValue("fuzzFunctions"));
    check(functions.type == TypeArray, "the boot script made no functions");
    for (int32_t i = 0; i < functions.array()->count; i++)
        fuzz.functions.push_back(keep(world, *functions.array()->at(i)));

    Map* current = Map::create(PuxPoint{12, 10}, nullptr);
    Map* other = Map::create(PuxPoint{6, 4}, current);
    check(current != nullptr && other != nullptr, "no maps");
    current->setName(PuxNew<PuxString>("fuzzmap"));
    other->setName(PuxNew<PuxString>("othermap"));
    Map::setCurrent(current);
    // A map deleted now makes the statics that tearing a map down uses before the exit handler
    // that shuts the game down is registered, so that they outlive it.
    Map* deleted = Map::create(PuxPoint{2, 2}, nullptr);
    check(deleted != nullptr, "no maps");
    Map::deleteById(deleted->id);
    for (int32_t x = 0; x < 12; x++)
        current->setTile(7, PuxPoint{float(x), 5}, x % 3 == 0 ? 0x10 : 0);
    fuzz.maps.push_back(keep(world, *current->scriptValue()));
    fuzz.maps.push_back(keep(world, *other->scriptValue()));

    const PuxPoint places[] = {{1, 1}, {3, 2}, {3, 3}, {8, 7}};
    for (int32_t i = 0; i < 4; i++) {
        const Value table = Value::makeTable(newTable());
        Entity* entity =
            Entity::create(table, PuxNew<PuxString>(i == 0 ? "hero" : "other"), 1u << i, nullptr);
        check(entity != nullptr, "no entity");
        current->addEntity(entity);
        entity->putAt(places[i]);
        fuzz.entities.push_back(keep(world, table));
    }

    GameScene* scene = CurrentGameScene;
    check(scene != nullptr, "no game scene");
    auto* one = PuxNew<PuxArray<PuxObject*>>();
    one->addObject(PuxNew<PuxString>("hero_idle_1"));
    auto* two = PuxNew<PuxArray<PuxObject*>>();
    two->addObject(PuxNew<PuxString>("hero_idle_1"));
    two->addObject(PuxNew<PuxString>("hero_idle_2"));
    auto* sheet = PuxNew<PuxString>("fuzzsheet");
    fuzz.images.push_back(scene->createImage(sheet, one, PuxPoint{100, 100}, 0));
    fuzz.images.push_back(scene->createImage(sheet, two, PuxPoint{200, 50}, 12));
    fuzz.images.push_back(scene->createImage(sheet, one, PuxPoint{10, 600}, 0));
    scene->setImageParent(fuzz.images[0], fuzz.images[2]);
    const Value* closure = world->at(fuzz.functions[1]);
    fuzz.images.push_back(scene->createButton(*world->at(fuzz.entities[0]), fuzz.images[0], 0, *closure));
}

void launch() {
    FuzzSupport::start(FuzzSupport::FatalErrors::AreTaken);
    Game& fuzz = game();
    GameHarness& harness = fuzz.harness;
    harness.setUp();
    GameSetNativesRegistration(fuzzRegisterNatives);
    harness.useLooseFiles(
        {{"scripts/defines.sprig", ""},
         {"scripts/boot.sprig", BootScript},
         {"spritesheets/fuzzsheet.json", SheetText},
         {"spritesheets/fuzzsheet.png", GameHarnessReadFile(GLOAMRUN_FIXTURES "/scene/sheet.png")}});
    check(harness.launch(), "the game did not launch");
    harness.step(2);
    check(PuxSprigHostVM() != nullptr && !fuzz.natives.empty(), "the game registered no natives");
    std::fprintf(stderr, "fuzz_game_natives: %zu natives\n", fuzz.natives.size());
    fuzz.thread = newThread();
    buildWorld(fuzz);
    harness.step(1);
    // Millions of calls: their log lines go nowhere.
    PuxLogSetFileLogging(false);
    PuxLogSetListener([](int32_t, const char*) {});
    PuxLogSetDebugEnabled(false);
}

Value worldValue(const std::vector<int32_t>& slots, uint8_t pick) {
    if (slots.empty()) return Value::makeNull();
    const Value* value = rootArray("fuzzWorld", false)->at(slots[pick % slots.size()]);
    return value != nullptr ? *value : Value::makeNull();
}

Value makeArgument(FuzzSupport::ByteReader& input, Game& fuzz, int32_t depth) {
    switch (input.byte() % 16) {
    case 0:
        return Value::makeNull();
    case 1:
        return Value::makeInt(input.word());
    case 2:
        return Value::makeInt(int8_t(input.byte()));
    case 3:
        return Value::makeFloat(input.real());
    case 4:
        return Value::makeFloat(float(int8_t(input.byte())) / 4);
    case 5:
        return stringValue(input.text(32));
    case 6:
        return stringValue(KnownNames[input.byte() % std::size(KnownNames)]);
    case 7:
        return Value::makePoint(float(int8_t(input.byte())) / 2, float(int8_t(input.byte())) / 2);
    case 8:
        return Value::makePoint(input.real(), input.real());
    case 9: {
        const int32_t count = depth < MaxNesting ? input.byte() % 6 : 0;
        Array* array = newArray(0);
        for (int32_t i = 0; i < count; i++) {
            const Value element = makeArgument(input, fuzz, depth + 1);
            array->append(&element);
        }
        return Value::makeArray(array);
    }
    case 10: {
        const int32_t count = depth < MaxNesting ? input.byte() % 5 : 0;
        Table* table = newTable();
        for (int32_t i = 0; i < count; i++) {
            const uint8_t which = input.byte();
            const std::string name =
                which < 128 ? KnownNames[which % std::size(KnownNames)] : std::string(input.text(32).c_str());
            const Value field = makeArgument(input, fuzz, depth + 1);
            tableSetField(table, name.c_str(), &field);
        }
        return Value::makeTable(table);
    }
    case 11:
        return worldValue(fuzz.entities, input.byte());
    case 12:
        return worldValue(fuzz.maps, input.byte());
    case 13:
        return worldValue(fuzz.functions, input.byte());
    case 14:
        return fuzz.images.empty() ? Value::makeNull()
                                   : Value::makeInt(fuzz.images[input.byte() % fuzz.images.size()]);
    default: {
        Array* results = rootArray("fuzzResults", false);
        const Value* result = results->count > 0 ? results->at(input.byte() % results->count) : nullptr;
        return result != nullptr ? *result : Value::makeNull();
    }
    }
}

bool endsTheProcess(const std::string& name, const Value& first) {
    if (name != "gameprop" || first.type != TypeString) return false;
    const std::string property = valueText(first);
    return std::find(std::begin(EndingProperties), std::end(EndingProperties), property) !=
           std::end(EndingProperties);
}

void call(FuzzSupport::ByteReader& input, Game& fuzz) {
    // The highest byte runs a frame of the game instead, which updates and draws what the calls
    // so far left behind.
    const uint8_t which = input.byte();
    if (which == 255) {
        fuzz.harness.step(1);
        return;
    }
    const size_t pick = which % fuzz.natives.size();
    const int32_t index = fuzz.natives[pick];
    SprigVM* vm = PuxSprigHostVM();
    const NativeFunction* native = vm->nativeAt(index);
    check(native != nullptr, "a registered native is gone");
    // Mostly a count the native takes; now and then one too few or too many, which is refused.
    const uint8_t choice = input.byte();
    const int32_t span = std::min(native->maximumArguments - native->minimumArguments, MaxExtraArguments);
    int32_t count = native->minimumArguments + choice % (span + 1);
    if (choice == 255) count = native->maximumArguments + 1;
    if (choice == 254 && native->minimumArguments > 0) count = native->minimumArguments - 1;

    // The arguments live in a root array while the native runs.
    Array* arguments = rootArray("fuzzArguments", true);
    for (int32_t i = 0; i < count; i++) {
        const Value argument = makeArgument(input, fuzz, 0);
        arguments->append(&argument);
    }
    if (count > 0 && endsTheProcess(fuzz.names[pick], *arguments->at(0))) return;

    Thread* thread = fuzz.thread;
    const int32_t depth = thread->depth();
    for (int32_t i = 0; i < count; i++)
        check(thread->pushValue(*arguments->at(i)), "the stack is full");
    const int32_t outcome = thread->callNative(index, count, true);
    if (outcome == 0) {
        // The arguments are replaced by exactly one result.
        check(thread->depth() == depth + 1, fuzz.names[pick].c_str());
        Value result;
        thread->pop(&result);
        rootArray("fuzzResults", false)->append(&result);
    }
    check(thread->depth() >= depth, fuzz.names[pick].c_str());
    thread->popN(thread->depth() - depth);
    vm->clearLastError();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    launch();
    std::atexit(shutDown);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > MaxInputSize) return 0;
    Game& fuzz = game();
    {
        PuxAutoreleaseScope scope;
        rootArray("fuzzResults", true);
        FuzzSupport::ByteReader input(bytes, size);
        for (size_t calls = 0; calls < MaxCalls && !input.done(); calls++)
            call(input, fuzz);
        rootArray("fuzzArguments", true);
    }
    fuzz.harness.log.clear();
    fuzz.harness.output.clear();
    GameHarnessRecorded().clear();
    return 0;
}
