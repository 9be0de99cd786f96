// Entity movement through the map's frame at 1/60 s: speeds and move times, grid collision with
// its slides, swept collision, the collide, bump, move, wake, step and trigger callbacks, the
// facing, knockback and placements made from inside callbacks.
#include "tests/game/world/EntityTestSupport.h"

#include "engine/scene/PuxMotor.h"
#include "game/GameScene.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigVM.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// One frame of 1/60 s. With a unit vector the tests expect 0.1 tile per frame, so an entity's
// default speed comes to 6 tiles a second.
constexpr float MoveFrame = 1.0f / 60.0f;
constexpr uint32_t MoveWall = MapCollisionWall;

// What the scripts passed to "record", one line per call.
std::vector<std::string> moveRecorded;
// The entity that "movePutAt" places.
Entity* movePutAtTarget = nullptr;

// Ints print as decimals and strings as their text. Any other value, a float included, prints as
// its type name, so the scripts record only ints and strings.
std::string moveValueText(const Sprig::Value& value) {
    if (value.type == Sprig::TypeInt) return std::to_string(value.intValue());
    if (value.type == Sprig::TypeString) return Sprig::valueText(value);
    return Sprig::typeName(&value);
}

// record(a, b, ...): the texts of the arguments joined by spaces.
int32_t moveRecordNative(Sprig::Thread* thread, int32_t count) {
    // A negative count appends no line, while zero arguments still append one empty line.
    if (count < 0) return 0;
    std::string line;
    for (int32_t i = 0; i < count; i++) {
        Sprig::Value value{};
        // The arguments sit at the top of the stack. With three of them, i - count gives -3, -2
        // and -1, which reads them in call order.
        Sprig::getValue(thread, i - count, &value);
        line += (i > 0 ? " " : "") + moveValueText(value);
    }
    moveRecorded.push_back(line);
    return 0;
}

// movePutAt(x, y): puts the target entity on the tile, as the entity natives will.
int32_t movePutAtNative(Sprig::Thread* thread, int32_t count) {
    if (count < 0) return 0;
    Sprig::Value x{};
    Sprig::Value y{};
    // The native is registered for exactly two arguments, so x and y are the two top slots.
    Sprig::getValue(thread, -2, &x);
    Sprig::getValue(thread, -1, &y);
    // putAt takes a tile and stands the entity on its centre, so movePutAt(2, 2) leaves it at
    // (2.5, 2.5). With no target set, the call does nothing.
    if (movePutAtTarget != nullptr) movePutAtTarget->putAt(PuxPoint{x.numberAsFloat(), y.numberAsFloat()});
    return 0;
}

class EntityMoveTest : public EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        // Both natives are registered on each SetUp so that every test's scripts can call them.
        PuxSprigHostVM()->registerNative("record", 0, 4, moveRecordNative);
        PuxSprigHostVM()->registerNative("movePutAt", 2, 2, movePutAtNative);
        // The recorded lines and the target are file-level globals and would otherwise carry over
        // from the previous test.
        moveRecorded.clear();
        movePutAtTarget = nullptr;
        // A fresh 12 by 12 map is made current before any entity is created on it.
        map = Map::create(PuxPoint{12, 12}, nullptr);
        Map::setCurrent(map);
    }
    void TearDown() override {
        // The target is cleared and the scene released before the base teardown. CurrentGameScene
        // is reset first so that nothing still points at the released scene.
        movePutAtTarget = nullptr;
        if (scene != nullptr) {
            CurrentGameScene = nullptr;
            scene = PuxRelease(scene);
        }
        EntityWorldTest::TearDown();
    }

    // An entity on the map at the point whose table is the script's table expression.
    Entity* moveEntity(const char* tableSource, PuxPoint at, uint32_t typeBits = 0,
                       uint32_t collisionBits = 0) {
        // The expression is prefixed with "return" so that running it yields the table itself.
        const Sprig::Value table = mapWorldExec((std::string("return ") + tableSource).c_str());
        // Every entity made here is named "mover", and the trigger test sees that name in its
        // records.
        Entity* entity = Entity::create(table, text("mover"), typeBits, &collisionBits);
        map->addEntity(entity);
        // The position is set after the entity joins the map, and it is an exact point rather than
        // a tile centre.
        entity->setPosition(at);
        return entity;
    }
    void moveFrames(int32_t count) {
        for (int32_t i = 0; i < count; i++) {
            // Each frame gets its own autorelease scope, so objects autoreleased during that
            // update go away before the next one.
            PuxAutoreleaseScope pool;
            map->update(MoveFrame);
        }
    }
    // A game scene whose camera stands at the point.
    void moveCameraAt(PuxPoint camera) {
        // The fixture keeps the scene and releases it in TearDown.
        scene = PuxNewKept<GameScene>();
        scene->cameraPosition = camera;
        CurrentGameScene = scene;
    }
    // Taking the lines also empties them, so each check sees only what was recorded since the
    // previous take.
    static std::vector<std::string> moveTakeRecorded() { return std::exchange(moveRecorded, {}); }

    Map* map = nullptr;
    GameScene* scene = nullptr;
};

TEST_F(EntityMoveTest, AFrameMovesVectorTimesSpeedTimesTheFrameTime) {
    struct SpeedCase {
        const char* command;
        float distance;
    };
    // At 0.1 tile a frame, the vector (1, 0) and a move toward (9.5, 5.5) from (5.5, 5.5) both go
    // 0.1 along x. Right plus back moves 0.1 on each axis, which is 0.1 * sqrt 2 = 0.1414214, so
    // that direction is not scaled to unit length.
    const SpeedCase cases[] = {{"vector", 0.1f}, {"direction", 0.1414214f}, {"toward", 0.1f}};
    for (const SpeedCase& c : cases) {
        Entity* entity = moveEntity("{}", {5.5f, 5.5f});
        const std::string command = c.command;
        if (command == "vector") entity->moveVector({1, 0}, EntityEndlessMove);
        if (command == "direction")
            entity->moveDirection(EntityDirectionRight | EntityDirectionBack, EntityEndlessMove);
        if (command == "toward") entity->moveTo({9.5f, 5.5f});
        moveFrames(1);
        // Using the straight-line distance lets every case share one expectation, whatever its
        // direction.
        const float moved = std::hypot(entity->position.x - 5.5f, entity->position.y - 5.5f);
        EXPECT_NEAR(moved, c.distance, 1e-5f) << c.command;
        entity->remove();
    }
}

TEST_F(EntityMoveTest, TheFrameWhereTheMoveTimeRunsOutStopsWithoutMovingThenTheStandCountsDown) {
    Entity* entity = moveEntity("{}", {2.5f, 5.5f});
    // The move lasts 0.04 s. Two frames (0.0333 s) carry it 0.2, to x 2.7. The third frame, in
    // which the last 0.0067 s runs out, moves nothing.
    entity->moveVector({1, 0}, 0.04f);
    moveFrames(2);
    EXPECT_NEAR(entity->position.x, 2.7f, 1e-5f);
    moveFrames(1);
    EXPECT_NEAR(entity->position.x, 2.7f, 1e-5f);
    EXPECT_EQ(entity->vector.x, 0);
    EXPECT_EQ(entity->moveTime, 0);
    // Once the entity stops, the stand countdown starts at 2 and falls by one each frame to 0.
    EXPECT_EQ(entity->standCountdown, 2);
    moveFrames(1);
    EXPECT_EQ(entity->standCountdown, 1);
    moveFrames(1);
    EXPECT_EQ(entity->standCountdown, 0);

    // A new move before the countdown runs out keeps it from running out.
    entity->moveVector({1, 0}, 0.04f);
    // Frames one and two move, frame three stops and sets the countdown to 2, and frame four takes
    // it to 1.
    moveFrames(4);
    ASSERT_EQ(entity->standCountdown, 1);
    entity->moveVector({0, 1}, EntityEndlessMove);
    moveFrames(1);
    // While the entity moves, the countdown neither restarts nor counts down, and the endless move
    // still covers its full 0.1 in y.
    EXPECT_EQ(entity->standCountdown, 1);
    EXPECT_NEAR(entity->position.y, 5.6f, 1e-5f);
}

TEST_F(EntityMoveTest, SlidingMoversSlipPastASingleTileOthersAreOnlyPushedOut) {
    // The wall fills x 5 to 6 and y 5 to 6. Each mover's collision bits include the wall bit, so
    // it is blocked.
    map->setCollisionBits(MoveWall, {5, 5}, true);
    struct SlideCase {
        uint32_t typeBits;
        float y;
        float expectedY;
    };
    // From x 4.45, a 0.1 step presses 0.05 into the wall, and the candidate is pushed back to x
    // 4.5. A sliding mover also steps 0.1 along y toward the tile edge it is nearer (5.3 goes to
    // 5.2, 5.7 to 5.8). A non-sliding mover keeps its y.
    const SlideCase cases[] = {
        {EntityTypeSliding, 5.3f, 5.2f},
        {EntityTypeSliding, 5.7f, 5.8f},
        {0, 5.3f, 5.3f},
        {0, 5.7f, 5.7f},
    };
    for (const SlideCase& c : cases) {
        Entity* entity = moveEntity("{}", {4.45f, c.y}, c.typeBits, MoveWall);
        entity->moveVector({1, 0}, EntityEndlessMove);
        uint32_t word = 0;
        // computeMove only returns the candidate position and the collision word of what it hit;
        // it does not move the entity.
        const PuxPoint candidate = entity->computeMove(MoveFrame, &word);
        EXPECT_NEAR(candidate.x, 4.5f, 1e-5f) << c.typeBits << " " << c.y;
        EXPECT_NEAR(candidate.y, c.expectedY, 1e-5f) << c.typeBits << " " << c.y;
        EXPECT_EQ(word, MoveWall);
        entity->remove();
    }
}

TEST_F(EntityMoveTest, SlidingMoversPushedUpOrDownProbeTheRowBeyondTheTile) {
    // The mover runs into the wall at (5, 5) from below (up) or from above (down); the row beyond
    // it is row 5, where the other tiles listed block too.
    struct UpDownCase {
        const char* label;
        float direction;
        std::vector<float> blockedColumns;
        float x;
        float slide;
    };
    // A slide of -1 is 0.1 toward smaller x, and 1 is 0.1 toward larger x. With both side tiles
    // open, up slides toward the nearer half's side, and down at the exact middle, 5.5, goes
    // right. With one side closed, the slide goes the other way. With both closed, it tries the
    // columns two away. With columns 3, 4, 6 and 7 all closed, it does not slide.
    const UpDownCase cases[] = {
        {"up, open, left half", 1, {}, 5.3f, -1},
        {"up, open, right half", 1, {}, 5.7f, 1},
        {"down, open, left half", -1, {}, 5.3f, -1},
        {"down, open, middle", -1, {}, 5.5f, 1},
        {"up, right closed", 1, {6}, 5.5f, -1},
        {"down, left closed", -1, {4}, 5.5f, 1},
        // Both neighbours closed: up looks two to the right first, down two to the left first.
        {"up, two away", 1, {4, 6}, 5.5f, 1},
        {"down, two away", -1, {4, 6}, 5.5f, -1},
        {"up, two left", 1, {4, 6, 7}, 5.5f, -1},
        {"down, two right", -1, {3, 4, 6}, 5.5f, 1},
        {"up, all closed", 1, {3, 4, 6, 7}, 5.5f, 0},
        {"down, all closed", -1, {3, 4, 6, 7}, 5.5f, 0},
    };
    for (const UpDownCase& c : cases) {
        // Row 5 is reset for each case so that the previous case's tiles do not stay blocked.
        for (float column = 0; column < 12; column++)
            map->setCollisionBits(MoveWall, {column, 5}, column == 5);
        for (float column : c.blockedColumns)
            map->setCollisionBits(MoveWall, {column, 5}, true);
        // 0.05 tile short of touching, so a frame's move of 0.1 presses 0.05 into the wall.
        const float startY = c.direction > 0 ? 4.45f : 6.55f;
        Entity* entity = moveEntity("{}", {c.x, startY}, EntityTypeSliding, MoveWall);
        entity->moveVector({0, c.direction}, EntityEndlessMove);
        uint32_t word = 0;
        const PuxPoint candidate = entity->computeMove(MoveFrame, &word);
        // The mover stops half a tile from the wall edge it meets: at y 4.5 above the wall or 6.5
        // below it.
        EXPECT_NEAR(candidate.y, c.direction > 0 ? 4.5f : 6.5f, 1e-5f) << c.label;
        EXPECT_NEAR(candidate.x, c.x + c.slide * 0.1f, 1e-5f) << c.label;
        EXPECT_EQ(word, MoveWall) << c.label;
        entity->remove();
    }
}

TEST_F(EntityMoveTest, AMotorsFinishMayReleaseOrReplaceTheOtherSlotsMidFrame) {
    Entity* entity = moveEntity("{}", {5.5f, 5.5f});
    std::vector<std::string> stepped;
    // Each motor runs from 0 to 1 over its duration and records its label on each step. The finish
    // function, when one is given, runs as the motor ends.
    auto valueMotor = [&stepped](const char* label, float duration, Sprig::Motor::FinishFunction finish) {
        auto* motor = PuxNewKept<PuxMotor>();
        motor->initValue(
            0, duration, 0, 1, [&stepped, label](float) { stepped.emplace_back(label); }, std::move(finish));
        return motor;
    };
    PuxMotor* fresh = nullptr;
    // The scale motor runs first and ends in the first frame; its finish lets go of its own slot
    // and of the rotation slot, which comes next, and puts a new motor in the alpha slot.
    entity->motors[EntityMotorScale] = valueMotor("scale", 0.001f, [entity, &fresh, &valueMotor] {
        // Assigning PuxRelease's result here clears the slot, as the checks below expect null
        // there.
        entity->motors[EntityMotorScale] = PuxRelease(entity->motors[EntityMotorScale]);
        entity->motors[EntityMotorRotation] = PuxRelease(entity->motors[EntityMotorRotation]);
        // The old alpha motor is released without clearing its slot, because the slot is
        // overwritten two lines on.
        PuxRelease(entity->motors[EntityMotorAlpha]);
        fresh = valueMotor("fresh alpha", 10, nullptr);
        entity->motors[EntityMotorAlpha] = fresh;
    });
    entity->motors[EntityMotorRotation] = valueMotor("rotation", 10, nullptr);
    entity->motors[EntityMotorAlpha] = valueMotor("old alpha", 10, nullptr);

    moveFrames(1);
    // The rotation motor is never stepped, since its slot was emptied before its turn. The fresh
    // alpha motor is stepped in the same frame it was placed, so each slot is read after the
    // earlier slots' finishes have run.
    EXPECT_EQ(stepped, (std::vector<std::string>{"scale", "fresh alpha"}));
    EXPECT_EQ(entity->motors[EntityMotorScale], nullptr);
    EXPECT_EQ(entity->motors[EntityMotorRotation], nullptr);
    EXPECT_EQ(entity->motors[EntityMotorAlpha], fresh);

    stepped.clear();
    moveFrames(1);
    // The scale and rotation slots stay empty, so only the fresh motor steps from then on.
    EXPECT_EQ(stepped, (std::vector<std::string>{"fresh alpha"}));
}

TEST_F(EntityMoveTest, SweptMovesStopHeadOnAndKeepAlmostAllOfAGrazingMove) {
    // A wall fills the whole column at x 7 to 8.
    for (int32_t y = 0; y < 12; y++)
        map->setCollisionBits(MoveWall, {7, float(y)}, true);
    Entity* headOn = moveEntity("{ function receiveCollide(word) { record(\"collide\", word) } }",
                                {6.45f, 5.5f}, EntityTypeSliding, MoveWall);
    // collisionMode 1 selects the swept collision for this entity.
    headOn->collisionMode = 1;
    headOn->moveVector({1, 0}, EntityEndlessMove);
    moveFrames(1);
    // From x 6.45, a full 0.1 step would reach into the wall. The head-on swept move stays where
    // it started instead of advancing to the touching point. In this mode the word passed to
    // receiveCollide is 1.
    EXPECT_EQ(headOn->position.x, 6.45f);
    EXPECT_EQ(headOn->position.y, 5.5f);
    EXPECT_EQ(moveTakeRecorded(), std::vector<std::string>{"collide 1"});
    headOn->remove();

    Entity* grazing = moveEntity("{ function receiveCollide(word) { record(\"collide\", word) } }",
                                 {6.503f, 5.5f}, EntityTypeSliding, MoveWall);
    grazing->collisionMode = 1;
    // The entity starts just short of the wall's face and moves almost straight down along it. The
    // move keeps over 0.099 of its 0.1 in y, barely advances in x, and calls no collide.
    grazing->moveVector({0.05f, 1}, EntityEndlessMove);
    moveFrames(1);
    EXPECT_GT(grazing->position.y - 5.5f, 0.099f);
    EXPECT_LT(grazing->position.x, 6.505f);
    EXPECT_TRUE(moveTakeRecorded().empty());
}

TEST_F(EntityMoveTest, TileShapesAreOctagonsOfTheWholeTileOrOfEachSetQuarter) {
    // The entity's collision bits include every quarter bit, so the quarter-blocked tile counts.
    Entity* entity = moveEntity("{}", {1.5f, 5.5f}, EntityTypeSliding, MoveWall | MapCollisionQuarterMask);
    map->setCollisionBits(MoveWall, {5, 5}, true);
    map->setCollisionBits(MapCollisionBlockTopRight | MapCollisionBlockBottomRight, {5, 7}, true);
    struct ShapeCase {
        PuxPoint from;
        PuxPoint direction;
        PuxPoint tile;
        float distance;
        PuxPoint normal;
    };
    // With a rounding of 0.495, the left face of tile (5, 5) moves out to 4.505, which is reached
    // from 3.5 after 1.005. Its bottom face moves out to 6.495, reached from y 8 after 1.505. The
    // right quarters of tile (5, 7) start at 5.5, so their face sits at 5.005, which is 2.005 from
    // 3. Each normal points back against the direction of travel.
    const ShapeCase cases[] = {
        // The whole tile, rounded out by 0.495 on every side.
        {{3.5f, 5.5f}, {1, 0}, {5, 5}, 1.005f, {-1, 0}},
        {{5.5f, 8}, {0, -1}, {5, 5}, 1.505f, {0, 1}},
        // Only the right half blocks: its quarters start at x 5.5.
        {{3, 7.25f}, {1, 0}, {5, 7}, 2.005f, {-1, 0}},
        // A free tile is never hit.
        {{3.5f, 6.5f}, {1, 0}, {5, 6}, INFINITY, {0, 0}},
    };
    for (const ShapeCase& c : cases) {
        PuxPoint normal{0, 0};
        const float distance = entity->tileShapeDistance(c.from, c.direction, c.tile, 0.495f, &normal);
        // For a miss, only the infinite distance is checked; the normal is not compared.
        if (std::isinf(c.distance)) {
            EXPECT_TRUE(std::isinf(distance));
            continue;
        }
        EXPECT_NEAR(distance, c.distance, 1e-4f) << c.tile.x << "," << c.tile.y;
        EXPECT_NEAR(normal.x, c.normal.x, 1e-5f);
        EXPECT_NEAR(normal.y, c.normal.y, 1e-5f);
    }
}

TEST_F(EntityMoveTest, MovesThatAreNoNumbersStayPutAndHugeOnesEndWithinTheFrame) {
    map->setCollisionBits(MoveWall, {5, 5}, true);
    struct AbsurdCase {
        PuxPoint vector;
        int32_t collisionMode;
        bool staysPut;
    };
    // Not-a-number and infinite vectors leave the candidate at x 4.5 with an empty word, in either
    // collision mode. Huge finite vectors in row 8, clear of the wall at (5, 5), are carried past
    // x 1e10 in a single call that still returns.
    const AbsurdCase cases[] = {
        {{NAN, 0}, 0, true},
        {{INFINITY, 0}, 1, true},
        {{1e30f, 0}, 0, false},
        {{1e15f, 1e15f}, 1, false},
    };
    for (const AbsurdCase& c : cases) {
        Entity* entity = moveEntity("{}", {4.5f, 8.5f}, EntityTypeSliding, MoveWall);
        entity->collisionMode = c.collisionMode;
        entity->setMovement(c.vector, EntityEndlessMove);
        uint32_t word = 0;
        const PuxPoint candidate = entity->computeMove(MoveFrame, &word);
        if (c.staysPut) {
            EXPECT_EQ(candidate.x, 4.5f) << c.vector.x;
            EXPECT_EQ(word, 0u);
        } else {
            EXPECT_GT(candidate.x, 1e10f) << c.vector.x;
        }
        entity->remove();
    }
}

TEST_F(EntityMoveTest, BumpsNeedOverlappingBitsAndReceiveBumpIntoDecides) {
    // receiveBumpInto is a global script function that records the two keys and returns the global
    // answer, which is set before each case.
    mapWorldExec("bumpAnswer <- 0\n"
                 "function receiveBumpInto(mover, other) { record(\"bump\", mover._key, other._key) return "
                 "::bumpAnswer }\n");
    struct BumpCase {
        uint32_t otherType;
        const char* answer;
        bool passes;
        bool called;
    };
    // A bump happens only when the other entity's type bits share a bit with the mover's collision
    // bits, so type 0x2 against 0x1 passes with no call. On a bump, the answer 1 lets the mover
    // through, while 0 and the string "yes" stop it.
    const BumpCase cases[] = {
        {0x2, "0", true, false},
        {0x1, "0", false, true},
        {0x1, "1", true, true},
        {0x1, "\"yes\"", false, true},
    };
    for (const BumpCase& c : cases) {
        mapWorldExec((std::string("bumpAnswer <- ") + c.answer).c_str());
        Entity* mover = moveEntity("{}", {4.5f, 5.5f}, 0, 0x1);
        // The other entity starts 0.5 to the right, within reach of the mover's first step.
        Entity* other = moveEntity("{}", {5.0f, 5.5f}, c.otherType, 0);
        mover->moveVector({1, 0}, EntityEndlessMove);
        moveFrames(1);
        EXPECT_NEAR(mover->position.x, c.passes ? 4.6f : 4.5f, 1e-5f) << c.otherType << " " << c.answer;
        // A blocked mover stays at 4.5 with its vector cleared. A mover that is let through keeps
        // its vector and moves the full 0.1.
        EXPECT_EQ(mover->vector.x, c.passes ? 1.0f : 0.0f);
        EXPECT_EQ(moveTakeRecorded().size(), c.called ? 1u : 0u);
        mover->remove();
        other->remove();
    }
}

TEST_F(EntityMoveTest, ReceiveCollideReturningOneStopsTheEntity) {
    map->setCollisionBits(MoveWall, {5, 5}, true);
    // The callback returns 1, which keeps the entity at 4.45 instead of the pushed-back 4.5 that
    // computeMove gives in the slide test, and clears its vector.
    Entity* entity = moveEntity("{ function receiveCollide(word) { record(\"collide\", word) return 1 } }",
                                {4.45f, 5.5f}, 0, MoveWall);
    entity->moveVector({1, 0}, EntityEndlessMove);
    moveFrames(1);
    EXPECT_EQ(entity->position.x, 4.45f);
    EXPECT_EQ(entity->vector.x, 0);
    // In grid collision, the word passed is the tile's collision word, which prints as 16 here.
    EXPECT_EQ(moveTakeRecorded(), std::vector<std::string>{"collide 16"});
}

TEST_F(EntityMoveTest, APlacementFromInsideACallbackCancelsTheFramesMove) {
    map->setCollisionBits(MoveWall, {5, 5}, true);
    Entity* collider = moveEntity("{ function receiveCollide(word) { movePutAt(2, 2) return 0 } }",
                                  {4.45f, 5.5f}, 0, MoveWall);
    movePutAtTarget = collider;
    collider->moveVector({1, 0}, EntityEndlessMove);
    moveFrames(1);
    // The callback put the entity on tile (2, 2), and the frame's own move is not applied
    // afterwards.
    EXPECT_EQ(collider->position.x, 2.5f);
    EXPECT_EQ(collider->position.y, 2.5f);
    collider->remove();

    // The bump callback lets the move through yet also places the mover, and the placement wins
    // over the 0.1 step.
    mapWorldExec("function receiveBumpInto(mover, other) { movePutAt(8, 8) return 1 }\n");
    Entity* bumper = moveEntity("{}", {4.5f, 9.5f}, 0, 0x1);
    moveEntity("{}", {5.0f, 9.5f}, 0x1, 0);
    movePutAtTarget = bumper;
    bumper->moveVector({1, 0}, EntityEndlessMove);
    moveFrames(1);
    EXPECT_EQ(bumper->position.x, 8.5f);
    EXPECT_EQ(bumper->position.y, 8.5f);
}

TEST_F(EntityMoveTest, AbsentCallbacksCostOneLookupOrOneCall) {
    map->setCollisionBits(MoveWall, {5, 5}, true);
    Entity* quiet = moveEntity("{}", {4.45f, 5.5f}, 0, MoveWall);
    quiet->moveVector({1, 0}, EntityEndlessMove);
    moveFrames(1);
    // After one frame with neither callback present, the collide lookup is stored as -1 and
    // noMoveCallback as 1, so later frames skip asking the table.
    EXPECT_EQ(quiet->collideCallbackState, -1);
    EXPECT_EQ(quiet->noMoveCallback, 1);
    // A function added later is never asked.
    const Sprig::Value late = mapWorldExec("return function(word) { record(\"late\") return 1 }");
    // Both functions are set directly into the bound table after the lookups were stored, so they
    // are never called.
    Sprig::tableSet(quiet->boundValue.table(), ScriptKey.receiveCollide, &late);
    Sprig::tableSet(quiet->boundValue.table(), ScriptKey.receiveMove, &late);
    moveFrames(3);
    EXPECT_TRUE(moveTakeRecorded().empty());
    quiet->remove();

    struct MoveCallbackCase {
        const char* table;
        size_t calls;
    };
    // A receiveMove that returns nothing is called in each of the three moving frames. One that
    // returns "done" is called once and not again.
    const MoveCallbackCase cases[] = {
        {"{ function receiveMove() { record(\"move\") } }", 3},
        {"{ function receiveMove() { record(\"move\") return \"done\" } }", 1},
    };
    for (const MoveCallbackCase& c : cases) {
        Entity* entity = moveEntity(c.table, {2.5f, 8.5f});
        entity->moveVector({1, 0}, EntityEndlessMove);
        moveFrames(3);
        EXPECT_EQ(moveTakeRecorded().size(), c.calls) << c.table;
        entity->remove();
    }
}

TEST_F(EntityMoveTest, TheFacingFollowsTheMoveAndStaysDuringAKnockback) {
    struct FacingCase {
        PuxPoint vector;
        int32_t facing;
    };
    // The larger component of the vector picks the facing: y -1 is front, y 1 is back, and (1,
    // 0.2) is right.
    const FacingCase cases[] = {
        {{0, -1}, EntityDirectionFront},
        {{-1, 0}, EntityDirectionLeft},
        {{1, 0.2f}, EntityDirectionRight},
        {{0, 1}, EntityDirectionBack},
    };
    Entity* entity = moveEntity("{}", {5.5f, 5.5f});
    for (const FacingCase& c : cases) {
        entity->moveVector(c.vector, EntityEndlessMove);
        moveFrames(1);
        EXPECT_EQ(entity->facing, c.facing) << c.vector.x << "," << c.vector.y;
    }

    entity->moveVector({1, 0}, EntityEndlessMove);
    moveFrames(1);
    ASSERT_EQ(entity->facing, EntityDirectionRight);
    // Pushed left by a source on its right.
    entity->knockback({entity->position.x + 1, entity->position.y}, 1);
    // A knockback of this strength sets the timer to 0.25 s.
    EXPECT_EQ(entity->knockbackTimer, 0.25f);
    const float before = entity->position.x;
    moveFrames(1);
    EXPECT_LT(entity->position.x, before);
    EXPECT_EQ(entity->facing, EntityDirectionRight);
    // Sixteen frames in all, 0.267 s, outlast the 0.25 s knockback. Afterwards the vector is zero,
    // so the earlier endless move does not resume.
    moveFrames(15);
    EXPECT_EQ(entity->knockbackTimer, 0);
    EXPECT_EQ(entity->vector.x, 0);
    EXPECT_EQ(entity->facing, EntityDirectionRight);
}

TEST_F(EntityMoveTest, EntitiesWakeNearTheCameraAndSleepFarFromIt) {
    moveCameraAt({40, 40});
    const char* table = "{ function receiveWake(awake) { record(\"wake\", this._key, awake) } }";
    // The near entity is about 9.6 tiles from the camera and the far one about 49. Positions need
    // not lie on the 12 by 12 map.
    Entity* near = moveEntity(table, {41.5f, 30.5f});
    Entity* far = moveEntity(table, {5.5f, 5.5f});
    mapWorldExec("function nameTables(a, b) { a._key = \"near\" b._key = \"far\" }");
    // The keys are set on the bound tables so that the records name the entities.
    PuxSprigCallGlobal(nullptr, mapWorldKey("nameTables"), &near->boundValue, &far->boundValue);
    moveFrames(1);
    // Only the near entity is woken. The far one starts asleep and gets no call.
    EXPECT_EQ(moveTakeRecorded(), std::vector<std::string>{"wake near 1"});
    EXPECT_EQ(near->awake, 1);
    EXPECT_EQ(far->awake, 0);

    // An asleep entity does not move; without a wake radius the flag is left alone.
    far->moveVector({1, 0}, EntityEndlessMove);
    moveFrames(1);
    // While asleep, the far entity keeps its endless move but does not advance.
    EXPECT_EQ(far->position.x, 5.5f);
    far->wakeRadius = 0;
    // With wakeRadius 0, the far entity moves 0.1 even though its flag stays 0. The near one stays
    // awake after the camera leaves, and neither gets a wake call.
    moveFrames(1);
    EXPECT_EQ(far->awake, 0);
    EXPECT_NEAR(far->position.x, 5.6f, 1e-5f);
    near->wakeRadius = 0;
    scene->cameraPosition = PuxPoint{0, 0};
    moveFrames(1);
    EXPECT_EQ(near->awake, 1);
    EXPECT_TRUE(moveTakeRecorded().empty());
}

TEST_F(EntityMoveTest, StepsFireAtMostEveryQuarterSecondAndOnlyWhenAwake) {
    const char* table = "{ function receiveStep() { record(\"step\") } }";
    Entity* entity = moveEntity(table, {5.5f, 5.5f});
    moveFrames(1);
    ASSERT_EQ(entity->awake, 1);
    // The first step is taken at once, and a second one straight after it is refused.
    EXPECT_EQ(entity->step(), 1);
    EXPECT_EQ(entity->step(), 0);
    // Fourteen frames after the step, 0.233 s, are too few. Sixteen frames, 0.267 s, are enough,
    // and stepAll returns the one entity it stepped.
    moveFrames(14);
    EXPECT_EQ(entity->step(), 0);
    moveFrames(2);
    EXPECT_EQ(Entity::stepAll(nullptr), 1);
    EXPECT_EQ(moveTakeRecorded().size(), 2u);

    // Moving the camera to (100, 100) puts the entity to sleep within 20 frames, and an asleep
    // entity does not step.
    moveCameraAt({100, 100});
    moveFrames(20);
    EXPECT_EQ(entity->awake, 0);
    EXPECT_EQ(entity->step(), 0);
    EXPECT_TRUE(moveTakeRecorded().empty());
}

TEST_F(EntityMoveTest, WalkingThroughATriggerReportsEnteringAndLeaving) {
    mapWorldExec("function receiveTrigger(trigger, entity, entering) { record(\"trigger\", trigger.label, "
                 "entity._key, entering) }");
    const Sprig::Value triggerTable = mapWorldExec("return { label = \"gate\" }");
    // The trigger's script table is retained, since the trigger keeps it along with its retained
    // name.
    Sprig::retainValue(&triggerTable);
    // The trigger spans x 4 to 5 and y 4 to 6. The entity's centre starts at 3.85 and moves 0.1 a
    // frame, so it is at 4.05 after two frames and enters, then at 5.05 after twelve and leaves.
    map->addTrigger(MapTrigger{0, 0, {4, 4}, {5, 6}, PuxRetain(text("gate")), triggerTable});
    Entity* entity = moveEntity("{}", {3.85f, 5.5f});
    entity->moveVector({1, 0}, EntityEndlessMove);
    moveFrames(2);
    EXPECT_EQ(moveTakeRecorded(), std::vector<std::string>{"trigger gate mover 1"});
    moveFrames(10);
    EXPECT_EQ(moveTakeRecorded(), std::vector<std::string>{"trigger gate mover 0"});
    // After leaving, the entity no longer holds the trigger's id.
    EXPECT_EQ(entity->triggerId, 0);
}

TEST_F(EntityMoveTest, AFrameLongEnoughToCrossATriggerStillReportsIt) {
    mapWorldExec("function receiveTrigger(trigger, entity, entering) { record(\"trigger\", trigger.label, "
                 "entering) }");
    const Sprig::Value triggerTable = mapWorldExec("return { label = \"gate\" }");
    Sprig::retainValue(&triggerTable);
    map->addTrigger(MapTrigger{0, 0, {4, 4}, {5, 6}, PuxRetain(text("gate")), triggerTable});
    Entity* entity = moveEntity("{}", {2.5f, 5.5f});
    // At speed 12, a 0.25 s frame moves 3 tiles, from 2.5 to 5.5, across the whole 4 to 5 span.
    entity->speed = 12;
    entity->moveVector({1, 0}, EntityEndlessMove);
    // A quarter-second frame carries the entity three tiles, from before the trigger to past it.
    PuxAutoreleaseScope pool;
    map->update(0.25f);
    EXPECT_NEAR(entity->position.x, 5.5f, 1e-4f);
    // Entering and leaving are both reported within the one update, in that order.
    EXPECT_EQ(moveTakeRecorded(), (std::vector<std::string>{"trigger gate 1", "trigger gate 0"}));
    EXPECT_EQ(entity->triggerId, 0);
}

} // namespace
