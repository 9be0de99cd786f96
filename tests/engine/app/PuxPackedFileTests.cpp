// The pack directory entry keeps what it is given and names its class.
#include "engine/app/PuxPackedFile.h"

#include <gtest/gtest.h>

TEST(PuxPackedFile, KeepsItsRangeAndNamesItsClass) {
    static const char path[] = "/packs/Gloamrun.puxpack1";
    auto* entry = new PuxPackedFile(path, 48, 5, 1, false);
    EXPECT_EQ(entry->packPath, path);
    EXPECT_EQ(entry->offset, 48);
    EXPECT_EQ(entry->size, 5);
    EXPECT_EQ(entry->packNumber, 1);
    EXPECT_FALSE(entry->cached);
    EXPECT_FALSE(entry->compressed);
    EXPECT_STREQ(entry->className(), "PuxPackedFile");
    PuxRelease(entry);
}
