// The compile region: compile objects and strings come from it while a compile runs and from
// the heap otherwise, an object kept past the end of its compile stays whole until released, and
// what the compile hands to longer-lived owners (the constant table, the include loader, the
// add-folder callback) is a heap copy. Run under AddressSanitizer, a use after the region's end
// or a leaked block fails the suite.
#include "sprig/compiler/SprigCompileRegion.h"
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigParser.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace Sprig;

namespace {

class CompileRegionTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override {
        Compiler::clearConsts();
        PuxRelease(keptName);
        keptName = nullptr;
        PuxAutoreleasePoolDrainAll();
    }

    PuxData* compile(const char* source) {
        auto* compiler = PuxNew<Compiler>(nullptr, loader, addFolder);
        compiler->setStages(parserStages());
        return compiler->compile(source, "main.sprig", 1);
    }

    // Keeps the name it is given, as a host's loader or search path may.
    static PuxObject* loader(PuxString* name) {
        PuxAssign(keptName, name);
        return PuxNew<PuxString>("local imported = 1\n");
    }
    static void addFolder(PuxString* folder) { PuxAssign(keptName, folder); }

    static inline PuxString* keptName = nullptr;
};

TEST_F(CompileRegionTest, ObjectsComeFromTheRegionOnlyWhileItIsOpen) {
    PuxAutoreleaseScope pool;
    ConstExpression* outside = newIntConst(1);
    EXPECT_FALSE(livesInCompileRegion(outside));
    EXPECT_FALSE(isCompileString(newCompileString("heap")));
    {
        CompileRegionScope region;
        PuxAutoreleaseScope inner;
        EXPECT_TRUE(livesInCompileRegion(newIntConst(2)));
        // A string's text ends at the first NUL of the bytes given, like any engine string.
        PuxString* string = newCompileString("ab\0cd", 5);
        EXPECT_TRUE(isCompileString(string));
        EXPECT_STREQ(string->cString(), "ab");
        EXPECT_EQ(string->length, 2);
        EXPECT_TRUE(string->isEqualToString(PuxNew<PuxString>("ab")));
        EXPECT_STREQ(newCompileString(nullptr, 3)->cString(), "");
        {
            CompileHeapScope heap;
            EXPECT_FALSE(livesInCompileRegion(newIntConst(3)));
            EXPECT_FALSE(isCompileString(newCompileString("heap")));
        }
        EXPECT_TRUE(livesInCompileRegion(newIntConst(4)));
        // Larger than a block's share: a block of its own.
        const std::string large(1 << 20, 'x');
        EXPECT_EQ(newCompileString(large.c_str())->length, 1 << 20);
        EXPECT_TRUE(isCompileString(newCompileString("after")));
    }
    EXPECT_FALSE(isCompileString(PuxNew<PuxString>("plain")));
    EXPECT_FALSE(isCompileString(nullptr));
}

TEST_F(CompileRegionTest, AnObjectKeptPastTheEndStaysWholeUntilReleased) {
    ConstExpression* kept = nullptr;
    PuxString* text = nullptr;
    {
        CompileRegionScope region;
        PuxAutoreleaseScope pool;
        for (int32_t i = 0; i < 10000; i++)
            newIntConst(i);
        text = PuxRetain(newCompileString("kept text"));
        kept = PuxRetain(newStringConst(text));
    }
    // The region has ended; its blocks wait for the two objects.
    EXPECT_STREQ(kept->string->cString(), "kept text");
    EXPECT_EQ(kept->kind, ConstantString);
    PuxRelease(kept);
    PuxRelease(text);
}

TEST_F(CompileRegionTest, OpcodeListNodesLiveInTheRegionUntilTheListDies) {
    OpcodeList* kept = nullptr;
    {
        CompileRegionScope region;
        PuxAutoreleaseScope pool;
        kept = PuxRetain(PuxNew<OpcodeList>(nullptr));
        EXPECT_TRUE(livesInCompileRegion(kept));
        for (int32_t line = 0; line < 5000; line++)
            kept->emit(line, OP_PUSH_NULL, nullptr);
        // A node given back while the region is open.
        kept->removeLast();
    }
    // The region has ended; the list's nodes and opcodes are still whole.
    ASSERT_EQ(kept->count(), 4999);
    int32_t line = 0;
    for (Opcode* opcode : kept->opcodes)
        EXPECT_EQ(opcode->line, line++);
    // A node given back after the end, then the rest with the list.
    kept->removeLast();
    EXPECT_EQ(kept->last()->line, 4997);
    PuxRelease(kept);
}

// A compile object whose fields no constructor sets: they read as the allocator left them.
class CompileRegionProbe : public CompileObject {
public:
    CompileRegionProbe() {} // NOLINT: the fields are left to the allocator's zeroing
    int64_t words[6];
};

// Enough objects for the region to grow into its largest blocks (mapped ones in builds without
// AddressSanitizer), so that some are cut from fresh blocks and, in the second round, from the
// blocks the first round dirtied.
TEST_F(CompileRegionTest, ObjectsOfALargeCompileAreZeroedAndAlignedInEveryBlock) {
    constexpr int32_t objectCount = 200000;
    ConstExpression* kept = nullptr;
    for (int32_t round = 0; round < 2; round++) {
        CompileRegionScope region;
        PuxAutoreleaseScope pool;
        int32_t unclean = 0;
        int32_t misaligned = 0;
        for (int32_t i = 0; i < objectCount; i++) {
            auto* probe = PuxAutorelease(new CompileRegionProbe);
            ASSERT_NE(probe, nullptr);
            ASSERT_TRUE(livesInCompileRegion(probe));
            for (int64_t& word : probe->words) {
                if (word != 0) unclean++;
                word = -1; // dirty for the next round
            }
            if (reinterpret_cast<std::uintptr_t>(probe) % alignof(void*) != 0) misaligned++;
        }
        EXPECT_EQ(unclean, 0) << "round " << round;
        EXPECT_EQ(misaligned, 0) << "round " << round;
        if (round == 0) kept = PuxRetain(newStringConst(newCompileString("kept from a large block")));
    }
    EXPECT_STREQ(kept->string->cString(), "kept from a large block");
    PuxRelease(kept);
}

TEST_F(CompileRegionTest, WhatOutlivesTheCompileIsCopiedToTheHeap) {
    ASSERT_NE(compile("const GREETING = \"hello\"\nconst LIMIT = 40\nimport(\"other.sprig\")\n"), nullptr);
    PuxAutoreleaseScope pool;
    ConstExpression* greeting = Compiler::findConst(PuxNew<PuxString>("GREETING"));
    ASSERT_NE(greeting, nullptr);
    EXPECT_FALSE(livesInCompileRegion(greeting));
    EXPECT_FALSE(isCompileString(greeting->string));
    EXPECT_STREQ(greeting->string->cString(), "hello");
    EXPECT_EQ(greeting->line, -1);
    ConstExpression* limit = Compiler::findConst(PuxNew<PuxString>("LIMIT"));
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->intNumber, 40);
    // The constants work in the next compile, whose region is a new one.
    ASSERT_NE(compile("local a = LIMIT + 1\nlocal b = GREETING\n"), nullptr);

    ASSERT_NE(keptName, nullptr);
    EXPECT_FALSE(isCompileString(keptName));
    EXPECT_STREQ(keptName->cString(), "other.sprig");
    ASSERT_NE(compile("addfolder(\"levels\")\n"), nullptr);
    EXPECT_STREQ(keptName->cString(), "levels");
}

TEST_F(CompileRegionTest, FailedCompilesGiveTheirRegionBack) {
    // Errors from the scanner, the parser and the builder; each leaves through the compile's
    // error exit with the region open.
    for (const char* source : {"local s = \"unterminated\n", "local = 1\n", "local a = 1\nlocal a = 2\n",
                               "function f() { break }\n"}) {
        auto* compiler = PuxNew<Compiler>(nullptr, nullptr, nullptr);
        compiler->setStages(parserStages());
        compiler->setQuiet(true);
        EXPECT_EQ(compiler->compile(source, "bad.sprig", 1), nullptr) << source;
    }
}

} // namespace
