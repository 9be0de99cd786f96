// Script calls as the collector, the registry and error reports see them: every pending frame of
// a deep recursion is registered and survives a collection made inside it, with the locals of
// each; returned frames leave the registry, with the trace lines of the registry's log; an error
// or a stack overflow deep in a recursion reports its message, line and the whole call stack.
#include "SprigScriptTest.h"

#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigCollector.h"
#include "sprig/vm/SprigRefCounted.h"

#include <cstring>
#include <string>
#include <vector>

using namespace Sprig;

namespace {

// What the natives of these tests saw: the activations of "down" in the registry at each probe.
std::vector<int32_t>& callFrameProbes() {
    static std::vector<int32_t> list;
    return list;
}

int32_t callFrameActivationsOf(const char* name) {
    int32_t count = 0;
    for (int32_t i = 0; i < liveObjectCount(); i++) {
        RefCounted* object = liveObjectList()[i];
        if (object->typeTag() != TypeClosure) continue;
        auto* closure = static_cast<FunctionClosure*>(object);
        const char* text = closure->prototype->nameText();
        if (closure->isActivation && text != nullptr && std::strcmp(text, name) == 0) count++;
    }
    return count;
}

// Collects with the calling thread as the only scheduled one, as the host would between frames.
int32_t callFrameCollect(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    collectGarbage(thread->vm, &thread, 1);
    callFrameProbes().push_back(callFrameActivationsOf("down"));
    return 0;
}

int32_t callFrameProbe(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    callFrameProbes().push_back(callFrameActivationsOf("down"));
    return 0;
}

class CallFrameTest : public SprigScriptTest {
protected:
    void SetUp() override {
        SprigScriptTest::SetUp();
        callFrameProbes().clear();
        vm->registerNative("collectNow", 0, 0, callFrameCollect);
        vm->registerNative("probe", 0, 0, callFrameProbe);
    }
    void TearDown() override {
        objectTraceLevel = 0;
        SprigScriptTest::TearDown();
    }

    static int32_t countOf(const std::string& text, const std::string& part) {
        int32_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            count++;
        return count;
    }
};

TEST_F(CallFrameTest, CollectionInsideDeepRecursionKeepsEveryFrame) {
    const char* source = "function down(n) {\n"
                         "    local t = {v = n}\n"
                         "    local s = \"text\" + n\n"
                         "    if (n == 0) {\n"
                         "        collectNow()\n"
                         "        return t.v\n"
                         "    }\n"
                         "    local r = down(n - 1)\n"
                         "    if (t.v != n || s != \"text\" + n) return -100000\n"
                         "    return r + t.v\n"
                         "}\n"
                         "return down(60)\n";
    Value result = run(source);
    EXPECT_TRUE(errors().empty()) << errors().front();
    ASSERT_EQ(result.type, TypeInt);
    EXPECT_EQ(result.intValue(), 60 * 61 / 2) << "every frame's table and string survived";
    EXPECT_EQ(callFrameProbes(), std::vector<int32_t>{61}) << "every pending frame is registered";

    // Once the calls have returned, nothing holds their frames.
    collectGarbage(vm, nullptr, 0);
    EXPECT_EQ(callFrameActivationsOf("down"), 0);
}

TEST_F(CallFrameTest, PendingFramesAreRegisteredAndReturnedOnesLeave) {
    const char* source = "function down(n) {\n"
                         "    probe()\n"
                         "    if (n > 0) down(n - 1)\n"
                         "    probe()\n"
                         "}\n"
                         "down(3)\n"
                         "down(2)\n"
                         "probe()\n";
    for (int32_t level : {0, 2}) {
        SCOPED_TRACE(level);
        callFrameProbes().clear();
        printed().clear();
        objectTraceLevel = level;
        run(source);
        objectTraceLevel = 0;
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(callFrameProbes(), (std::vector<int32_t>{1, 2, 3, 4, 4, 3, 2, 1, 1, 2, 3, 3, 2, 1, 0}));
        if (level == 2) {
            // A line for every frame a call takes (named when it is new) and for every frame a
            // return gives back, besides the root function and the closure of "down".
            EXPECT_EQ(countOf(printed(), "Deleting Closure ["), 7);
            EXPECT_EQ(countOf(printed(), "(down)\n"), 12);
            EXPECT_EQ(countOf(printed(), "New Closure ["), 10);
        } else {
            EXPECT_EQ(printed(), "");
        }
    }
}

TEST_F(CallFrameTest, ErrorsDeepInARecursionReportTheWholeStack) {
    struct Case {
        const char* name;
        int32_t depth;
        const char* message;
        int32_t frames;
    };
    const Case cases[] = {
        {"a missing name", 5, "Can't find var missing", 6},
        {"a missing name further down", 40, "Can't find var missing", 41},
        {"too many calls", 500, "Stack overflow: more than 100 calls.", 99},
    };
    vm->setErrorCallback([](Thread* thread, const char* message, const char*, int32_t line) {
        errors().push_back(std::string(message) + " @" + std::to_string(line));
        thread->dumpCallStack();
    });
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        errors().clear();
        printed().clear();
        run("function down(n) {\n"
            "    if (n == 0) return missing\n"
            "    return down(n - 1) + 1\n"
            "}\n"
            "return down(" +
            std::to_string(test.depth) + ")\n");
        ASSERT_EQ(errors().size(), 1u);
        const int32_t line = test.depth <= 100 ? 2 : 3;
        EXPECT_EQ(errors()[0], std::string(test.message) + " @" + std::to_string(line));
        std::string expected = "Callstack:\n";
        expected += "  down @ test.sprig(" + std::to_string(line) + ")\n";
        for (int32_t i = 1; i < test.frames; i++)
            expected += "  down @ test.sprig(3)\n";
        EXPECT_EQ(printed().substr(0, expected.size()), expected);
        EXPECT_EQ(countOf(printed(), "  down @ "), test.frames);
        EXPECT_EQ(countOf(printed(), " @ "), test.frames + 1) << "and the root function's line";
    }
}

} // namespace
