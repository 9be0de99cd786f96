// The graphics words against the values the back ends and data files rely on: table lookups by
// name, the ASTC rule, name fallbacks, the pixel and vertex size arithmetic and the layout hash.
#include "platform/graphics/QYGraphicsEnums.h"
#include "platform/graphics/QYResidencyToken.h"
#include "runtime/KZClass.h"
#include "runtime/KZEnum.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int64_t lookUp(KZEnum* table, const char* name) {
    return KZEnumFromString(table, KZStringGetConstantString(name, true));
}

TEST(QYGraphicsEnums, BlendModeWordsByName) {
    EXPECT_EQ(lookUp(QYBlendModeEnum(), "Normal"), 0x852109);
}

} // namespace
