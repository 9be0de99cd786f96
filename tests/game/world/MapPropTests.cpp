// Map props: the image and its shadow from "gamesheet", the shadow's offset, the failures of
// missing images, and drawing in the object pass only near the camera.
#include "tests/game/world/MapWorldTestSupport.h"

#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxMatrix.h"
#include "game/world/MapProp.h"

#include <vector>

namespace {

// "flowers" 16 × 24 and "shadow" 32 × 16, with the collision marker the map loads.
const char* const MapPropSheetText =
    "{\"frames\":{"
    "\"flowers\":{\"frame\":{\"x\":0,\"y\":0,\"w\":16,\"h\":24},\"spriteSourceSize\":{\"x\":0,\"y\":0,\"w\":"
    "16,"
    "\"h\":24},\"sourceSize\":{\"w\":16,\"h\":24}},"
    "\"shadow\":{\"frame\":{\"x\":16,\"y\":0,\"w\":32,\"h\":16},\"spriteSourceSize\":{\"x\":0,\"y\":0,\"w\":"
    "32,"
    "\"h\":16},\"sourceSize\":{\"w\":32,\"h\":16}},"
    "\"debug_marker_1\":{\"frame\":{\"x\":0,\"y\":40,\"w\":1,\"h\":2},\"spriteSourceSize\":{\"x\":0,\"y\":0,"
    "\"w\":1,\"h\":2},\"sourceSize\":{\"w\":1,\"h\":2}}},\"meta\":{\"format\":5}}";

// Records where it is drawn: the translation of the drawing frame and the point given.
class MapPropRecordingNode : public PuxRenderNode {
public:
    void render() override { record(PuxPoint{0, 0}); }
    void renderAt(PuxPoint point) override { record(point); }
    void record(PuxPoint point) {
        const float* top = PuxMatrixStackTop();
        drawn.push_back(PuxPoint{top[12] + point.x, top[13] + point.y});
    }
    std::vector<PuxPoint> drawn;
};

} // namespace

class MapPropTest : public MapWorldTest {
protected:
    void SetUp() override {
        MapWorldTest::SetUp();
        loader.serveText("gamesheet.json", MapPropSheetText);
        map = Map::create(PuxPoint{40, 40}, nullptr);
    }
    Map* map = nullptr;
};

TEST_F(MapPropTest, ImageAndShadowComeFromTheGameSheet) {
    MapProp* prop = PuxNew<MapProp>();
    EXPECT_FALSE(PuxIsError(prop->setImage(nullptr, text("flowers/shadow"), false)));
    ASSERT_NE(prop->image, nullptr);
    ASSERT_NE(prop->shadow, nullptr);
    EXPECT_FLOAT_EQ(prop->imageSize().x, 16);
    EXPECT_FLOAT_EQ(prop->imageSize().y, 24);
    EXPECT_FLOAT_EQ(prop->shadowOffsetX, -8);
    EXPECT_FLOAT_EQ(prop->shadowOffsetY, -8);
    EXPECT_FALSE(prop->image->isCentered());
    EXPECT_FALSE(prop->image->flipX());
    prop->centerImage();
    EXPECT_TRUE(prop->image->isCentered());

    MapProp* bare = PuxNew<MapProp>();
    EXPECT_FLOAT_EQ(bare->imageSize().x, 0);
    bare->centerImage();

    // A later image without a shadow keeps none of the earlier one's.
    EXPECT_FALSE(PuxIsError(prop->setImage(nullptr, text("flowers"), false)));
    EXPECT_EQ(prop->shadow, nullptr);
    EXPECT_FLOAT_EQ(prop->shadowOffsetX, 0);
    EXPECT_FLOAT_EQ(prop->shadowOffsetY, 0);
    EXPECT_FALSE(PuxIsError(prop->setImage(nullptr, text("shadow/flowers"), false)));
    ASSERT_NE(prop->shadow, nullptr);
    EXPECT_FLOAT_EQ(prop->shadow->imageSize().x, 16);
    EXPECT_FLOAT_EQ(prop->shadowOffsetX, 8);
    EXPECT_FLOAT_EQ(prop->shadowOffsetY, -12);
}

TEST_F(MapPropTest, AddPropPlacesFlippedCentredPropsAndRefusesMissingImages) {
    PuxObject* status = map->addProp("flowers/shadow", PuxPoint{3, 4}, 1);
    EXPECT_FALSE(PuxIsError(status));
    ASSERT_NE(map->props, nullptr);
    ASSERT_EQ(map->props->count(), 1);
    MapProp* prop = map->props->head->object;
    EXPECT_FLOAT_EQ(prop->position.x, 3);
    EXPECT_FLOAT_EQ(prop->position.y, 4);
    EXPECT_TRUE(prop->image->flipX());
    EXPECT_TRUE(prop->image->isCentered());

    // A missing shadow is only logged; the prop is placed without one.
    mapWorldClearLog();
    EXPECT_FALSE(PuxIsError(map->addProp("flowers/nope", PuxPoint{1, 1}, 0)));
    EXPECT_TRUE(mapWorldLogged("Shadow image nope not found."));
    ASSERT_EQ(map->props->count(), 2);
    EXPECT_EQ(map->props->tail->object->shadow, nullptr);

    // A missing image leaves the prop out with status 1.
    for (const char* name : {"nothere", "", static_cast<const char*>(nullptr)}) {
        PuxObject* failed = map->addProp(name, PuxPoint{1, 1}, 0);
        EXPECT_TRUE(PuxIsError(failed)) << (name ? name : "null");
    }
    EXPECT_EQ(map->props->count(), 2);
}

TEST_F(MapPropTest, DrawsInTheObjectPassNearTheCameraOnly) {
    ASSERT_FALSE(PuxIsError(map->addProp("flowers/shadow", PuxPoint{2, 3}, 0)));
    MapProp* prop = map->props->head->object;
    auto* image = PuxNew<MapPropRecordingNode>();
    auto* shadow = PuxNew<MapPropRecordingNode>();
    PuxAssign(prop->image, static_cast<PuxRenderNode*>(image));
    PuxAssign(prop->shadow, static_cast<PuxRenderNode*>(shadow));

    PuxMatrixStackReset();
    prop->render(2);
    ASSERT_EQ(image->drawn.size(), 1u);
    EXPECT_FLOAT_EQ(image->drawn[0].x, 32);
    EXPECT_FLOAT_EQ(image->drawn[0].y, 48);
    ASSERT_EQ(shadow->drawn.size(), 1u);
    EXPECT_FLOAT_EQ(shadow->drawn[0].x, 32 - 8);
    EXPECT_FLOAT_EQ(shadow->drawn[0].y, 48 - 8);
    EXPECT_FLOAT_EQ(PuxMatrixStackTop()[12], 0);

    for (int32_t pass : {3, 4})
        prop->render(pass);
    EXPECT_EQ(image->drawn.size(), 1u);

    // The camera stands at (0, 0) without a game scene: 14 tiles away is drawn, 15 is not, however
    // far sideways.
    prop->position = PuxPoint{300, 14};
    prop->render(2);
    EXPECT_EQ(image->drawn.size(), 2u);
    for (float y : {15.0f, -15.0f}) {
        prop->position = PuxPoint{0, y};
        prop->render(2);
    }
    EXPECT_EQ(image->drawn.size(), 2u);
}
