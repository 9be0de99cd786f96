// QuibCommand: the description of every command type (the runner's trace), the conditions text,
// and the two constructors.
#include "QuibTestSupport.h"

namespace {

using QuibCommandTest = QuibTest;

// Builds a new PuxString from a C string for the command fields.
PuxString* commandText(const char* characters) {
    return PuxNew<PuxString>(characters);
}

// Builds a condition array in the given order; an empty list gives an empty array, not null.
PuxArray<PuxString*>* conditions(std::initializer_list<const char*> items) {
    auto* array = PuxNew<PuxArray<PuxString*>>();
    for (const char* item : items)
        array->addObject(commandText(item));
    return array;
}

TEST_F(QuibCommandTest, DescribesEveryType) {
    struct Case {
        int32_t type;
        const char* text;
        const char* target;
        bool withConditions;
        const char* expected;
    };
    // For types 100 to 150 the printed choice number is the type minus 99, so 100 shows 1 and 150
    // shows 51; types 5 and 11 print no conditions even when given some, and several forms keep a
    // trailing space when no conditions follow.
    const Case cases[] = {
        {1, "bob", "hi", true, "( say bob: \"hi\" [a] [b] )"},
        {2, "bob", "$1+2", false, "( say bob: $1+2  )"},
        {3, nullptr, nullptr, true, "( waitfortalking [a] [b] )"},
        {4, nullptr, nullptr, false, "( exit  )"},
        {5, "1.5", nullptr, true, "( pause 1.5 )"},
        {7, "amy", nullptr, false, "( waitfor @ amy )"},
        {8, "x = 1", nullptr, true, "( exec block [a] [b] )"},
        {9, "start", nullptr, false, "( === start === )"},
        {10, "exit", nullptr, true, "( -> exit [a] [b] )"},
        {11, nullptr, nullptr, true, "( showchoices )"},
        {12, nullptr, nullptr, false, "( startchoices )"},
        {14, nullptr, nullptr, false, "( shutup  )"},
        {15, "off", nullptr, false, "( parrot off  )"},
        {16, "2", nullptr, false, "( choicelimit 2  )"},
        {17, "node", nullptr, true, "( override node [a] [b] )"},
        {19, "$if0$", nullptr, true, "( if [a] [b] -> $if0$ )"},
        {100, "Yes", "yes", true, "[1 Yes -> yes [a] [b])"},
        {150, "Last", "end", false, "[51 Last -> end )"},
        {99, "Zero", "zero", false, "( unknown command )"},
        {6, nullptr, nullptr, false, "( unknown command )"},
        {151, "x", "y", false, "( unknown command )"},
    };
    for (const Case& c : cases) {
        auto* command = PuxNew<QuibCommand>(1, c.type, c.text ? commandText(c.text) : nullptr,
                                            c.target ? commandText(c.target) : nullptr,
                                            c.withConditions ? conditions({"a", "b"}) : nullptr, 0);
        EXPECT_STREQ(command->description()->cString(), c.expected) << "type " << c.type;
    }
}

TEST_F(QuibCommandTest, ConditionsTextShowsOneOrTwoConditionsOnly) {
    // Null, empty and three-item arrays all give an empty string; only one or two conditions are
    // printed, each in brackets and separated by a space.
    EXPECT_STREQ(QuibConditionsText(nullptr)->cString(), "");
    EXPECT_STREQ(QuibConditionsText(conditions({}))->cString(), "");
    EXPECT_STREQ(QuibConditionsText(conditions({"a"}))->cString(), "[a]");
    EXPECT_STREQ(QuibConditionsText(conditions({"a", "b"}))->cString(), "[a] [b]");
    EXPECT_STREQ(QuibConditionsText(conditions({"a", "b", "c"}))->cString(), "");
}

TEST_F(QuibCommandTest, ShortConstructorLeavesTheTargetNull) {
    // The short constructor takes line, type, text, conditions and value, with no target argument,
    // so the target is left null.
    auto* command = PuxNew<QuibCommand>(7, QuibGoto, commandText("start"), conditions({"x"}), 3);
    EXPECT_EQ(command->type, QuibGoto);
    EXPECT_EQ(command->line, 7);
    EXPECT_EQ(command->value, 3);
    EXPECT_STREQ(command->text->cString(), "start");
    EXPECT_EQ(command->target.get(), nullptr);
    EXPECT_EQ(command->conditions->count(), 1);
}

} // namespace
