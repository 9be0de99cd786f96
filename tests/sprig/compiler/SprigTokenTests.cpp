// The keyword lookup and the token names that messages print.
#include "sprig/compiler/SprigTokens.h"

#include <gtest/gtest.h>

using namespace Sprig;

namespace {

TEST(TokenTables, KeywordsAreExactAndCaseSensitive) {
    EXPECT_EQ(keywordToken("PRAGMA"), TK_PRAGMA);
    EXPECT_EQ(keywordToken("yes"), TK_TRUE);
    EXPECT_EQ(keywordToken("not"), '!');
    EXPECT_EQ(keywordToken("_breakpoint_"), TK_BREAKPOINT);
    for (const char* word : {"", "Pragma", "includes", "inc", "z", "~", "__LINE__"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(keywordToken(word), TK_IDENTIFIER);
    }
}

TEST(TokenTables, Names) {
    EXPECT_STREQ(tokenName(TK_IDENTIFIER), "TK_IDENTIFIER");
    EXPECT_STREQ(tokenName(TK_DOUBLE_COLON), "TK_DOUBLE_COLON");
    EXPECT_STREQ(tokenName(TK_MULEQ), "TK_MULEQ");
    EXPECT_STREQ(tokenName(TK_NULL), "TK_NULL");
    EXPECT_STREQ(tokenName(TK_DELETE), "TK_DELETE");
    EXPECT_STREQ(tokenName(TK_PRAGMA), "TK_PRAGMA");
    EXPECT_STREQ(tokenName(TK_GLOBAL), "TK_GLOBAL");
    EXPECT_STREQ(tokenName(TK_BREAKPOINT), "TK_BREAKPOINT");
    EXPECT_STREQ(tokenName(TK_MATCH), "TK_MATCH");
    // The tokens without an entry.
    for (int32_t code :
         {TK_ANDEQ, TK_OREQ, TK_TRUE, TK_FALSE, TK_DOTDOTDOT, TK_CONTINUE, TK_ADDFOLDER, TK_SAFEDOT,
          TK_SAFEINDEX, TK_RETURN_FUNCTION, TK_QUICK_FUNCTION, TK_UNARY, TK_UMINUS, 256, 257, 400}) {
        SCOPED_TRACE(code);
        // tokenName returns null for each of these, including the codes 256, 257 and 400 that no
        // table entry covers.
        EXPECT_EQ(tokenName(code), nullptr);
    }
    // Character codes are their own one-character text.
    EXPECT_STREQ(tokenName('('), "(");
    // TK_EOL prints as a newline character.
    EXPECT_STREQ(tokenName(TK_EOL), "\n");
}

} // namespace
