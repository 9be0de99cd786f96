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

// Calls that find a returned frame of their function to reuse take a shorter way than the first
// call; both must behave the same. Every script calls its functions once before the calls that
// matter, so those find their frames.
TEST_F(CallFrameTest, CallsReusingReturnedFramesBehaveAsTheFirst) {
    struct Case {
        const char* name;
        const char* source;
        const char* printed;
        const char* error;
    };
    const Case cases[] = {
        {"defaults fill the missing parameters",
         "function f(a, b = 7, c = \"c\") { return \"\" + a + \",\" + b + \",\" + c }\n"
         "for (local i = 0 .. 2) { print(f(1, 2, 3), \" \") print(f(4), \" \") print(f(5, 6), \";\") }\n",
         "1,2,3 \n4,7,c \n5,6,c;\n1,2,3 \n4,7,c \n5,6,c;\n1,2,3 \n4,7,c \n5,6,c;\n", nullptr},
        {"locals start null in a reused frame",
         "function f(a) {\n"
         "    local x\n"
         "    local y\n"
         "    if (a) { x = 5 y = 6 }\n"
         "    return \"\" + x + \",\" + y\n"
         "}\n"
         "print(f(true), \" \", f(false), \" \", f(true), \" \", f(false))\n",
         "5,6 (null),(null) 5,6 (null),(null)\n", nullptr},
        {"too many values",
         "function f(a, b) { return a }\n"
         "f(1, 2)\n"
         "f(1, 2)\n"
         "f(1, 2, 3)\n",
         "", "Passed 3 values to f, expected 2"},
        {"too few values",
         "function f(a, b) { return a }\n"
         "f(1, 2)\n"
         "f(1, 2)\n"
         "f(1)\n",
         "", "Passed 1 values to f, expected 2"},
        {"a non-function callee",
         "function f(a) { return a }\n"
         "f(1)\n"
         "local g = 5\n"
         "g(1)\n",
         "", "Calling function on non-function 'int'"},
        {"methods of the object and of its delegate see the object",
         "local Shape = { function area() { return this.w * this.h } }\n"
         "local r = { w = 3 h = 4 function perimeter() { return 2 * (this.w + this.h) } }\n"
         "setdelegate(r, Shape)\n"
         "local q = { w = 5 h = 6 }\n"
         "setdelegate(q, Shape)\n"
         "for (local i = 0 .. 2) { print(r.area(), \",\", r.perimeter(), \",\", q.area(), \";\") }\n",
         "12,14,30;\n12,14,30;\n12,14,30;\n", nullptr},
        {"one function as the method of two tables and called plainly",
         "function who() { return this == null ? \"none\" : this.name }\n"
         "local t = { name = \"t\" }\n"
         "local u = { name = \"u\" }\n"
         "t.who <- who\n"
         "u.who <- who\n"
         "for (local i = 0 .. 1) { print(t.who(), \",\", u.who(), \",\", who(), \";\") }\n",
         "t,u,u;\nt,u,u;\n", nullptr},
        {"functions called in turn",
         "function a(x) { return x + 1 }\n"
         "function b(x) { return x * 2 }\n"
         "function c(x) { return x - 2 }\n"
         "local v = 0\n"
         "for (local i = 0 .. 9) { v = c(b(a(v)) + a(b(v))) }\n"
         "print(v)\n",
         "349525\n", nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        errors().clear();
        printed().clear();
        run(test.source);
        if (test.error != nullptr) {
            ASSERT_EQ(errors().size(), 1u);
            EXPECT_EQ(errors()[0], test.error);
        } else {
            EXPECT_TRUE(errors().empty()) << errors().front();
        }
        if (test.printed[0] != '\0') {
            EXPECT_EQ(printed(), test.printed);
        }
    }
}

// An error in a call that reused a frame reports the same stack as one in a first call, down to
// the frame limit: the first calls leave a returned frame for every call up to the limit.
TEST_F(CallFrameTest, ErrorsInReusedFramesReportTheWholeStack) {
    vm->setErrorCallback([](Thread* thread, const char* message, const char*, int32_t line) {
        errors().push_back(std::string(message) + " @" + std::to_string(line));
        thread->dumpCallStack();
    });
    const char* source = "function down(n, fail) {\n"
                         "    if (n == 0) return fail ? missing : 0\n"
                         "    return down(n - 1, fail) + 1\n"
                         "}\n"
                         "down(98, false)\n"
                         "down(98, false)\n"
                         "return down(DEPTH, true)\n";
    for (int32_t depth : {3, 20, 500}) {
        SCOPED_TRACE(depth);
        errors().clear();
        printed().clear();
        std::string text = source;
        text.replace(text.find("DEPTH"), 5, std::to_string(depth));
        run(text);
        ASSERT_EQ(errors().size(), 1u);
        const bool overflow = depth > 100;
        const int32_t line = overflow ? 3 : 2;
        EXPECT_EQ(errors()[0],
                  std::string(overflow ? "Stack overflow: more than 100 calls." : "Can't find var missing") +
                      " @" + std::to_string(line));
        const int32_t frames = overflow ? 99 : depth + 1;
        std::string expected = "Callstack:\n";
        expected += "  down @ test.sprig(" + std::to_string(line) + ")\n";
        for (int32_t i = 1; i < frames; i++)
            expected += "  down @ test.sprig(3)\n";
        EXPECT_EQ(printed().substr(0, expected.size()), expected);
        EXPECT_EQ(countOf(printed(), "  down @ "), frames);
        EXPECT_EQ(countOf(printed(), " @ "), frames + 1) << "and the root function's line";
    }
}

} // namespace
