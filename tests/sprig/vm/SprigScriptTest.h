// The fixture of the native tests: a current VM with its root table, the core and the standard
// natives, that compiles Sprig source text with the parser and runs it to completion. What the
// script prints, the run-time errors and the compile errors are captured for the test to read.
#pragma once

#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"
#include "tests/support/RecordingApp.h"

#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigParser.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SprigScriptTest : public ::testing::Test, public Sprig::CompileErrorSink {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        errors().clear();
        printed().clear();
        vm = PuxNewKept<Sprig::SprigVM>();
        vm->createRootTable();
        vm->registerStandardNatives();
        vm->setErrorCallback([](Sprig::Thread*, const char* message, const char*, int32_t) {
            errors().push_back(message != nullptr ? message : "");
        });
        vm->setPrintCallback([](const char* text) { printed() += text != nullptr ? text : ""; });
    }

    void TearDown() override {
        PuxRelease(vm);
        PuxAutoreleasePoolDrainAll();
    }

    bool reportCompileError(const char* message, const char*, int32_t line) override {
        compileErrors.push_back("line " + std::to_string(line) + ": " + message);
        return true;
    }

    // Compiles the source and runs its root function to completion (resuming it while it
    // yields). Returns the value it returned (null when it returned nothing); a compile error
    // fails the test and gives null. Run-time errors are in errors().
    Sprig::Value run(const std::string& source) {
        Sprig::Value result{};
        vm->clearLastError();
        auto* compiler = PuxNew<Sprig::Compiler>(this, nullptr, nullptr);
        compiler->setStages(Sprig::parserStages());
        PuxData* unit = compiler->compile(source.c_str(), "test.sprig", 1);
        EXPECT_NE(unit, nullptr) << (compileErrors.empty() ? std::string() : compileErrors.back());
        if (unit == nullptr) return result;
        Sprig::FunctionProto* root = vm->loadUnit(unit);
        EXPECT_NE(root, nullptr);
        if (root == nullptr) return result;
        Sprig::Thread* thread = vm->runPrototype(root, &result, false);
        if (thread != nullptr) {
            int32_t status = Sprig::ThreadYielded;
            while (status == Sprig::ThreadYielded && vm->lastErrorCode == 0)
                status = thread->run(0);
            PuxRelease(thread);
        }
        return result;
    }

    static std::vector<std::string>& errors() {
        static std::vector<std::string> list;
        return list;
    }
    static std::string& printed() {
        static std::string text;
        return text;
    }

    RecordingApp app;
    Sprig::SprigVM* vm = nullptr;
    std::vector<std::string> compileErrors;
};
