// The image batcher on the recording device: how many draws a run of images makes, the batch
// limit, suspension, flushes by other nodes, record reuse across frames, the vertices of a batch,
// and handing the current place from one batcher to another.
#include "tests/engine/scene/PuxImageTestFixture.h"

#include "tests/support/scene/PuxRecordingNode.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Checks the image batcher against the draws the recording device captures. The fixture subclass
// makes batchers that are kept for the test. recordBatched runs one frame with a fresh batcher
// made current around the draw callback. Consecutive images on one texture join one record, and a
// texture change, the quad limit, a suspension or another node's render ends that record. A
// batcher draws its open record when it stops being current. Tests that read records afterwards
// end the current batcher inside the frame, so the batch is drawn before the pass ends.
class ImageBatcherTest : public ImageTest {
protected:
    PuxImageBatcher* newBatcher(bool useStackMatrix = false) {
        return keep(PuxNewKept<PuxImageBatcher>(useStackMatrix));
    }
    // One frame in which a fresh batcher is current around draw.
    std::vector<QYTestRecordedDraw> recordBatched(const std::function<void()>& draw) {
        PuxImageBatcher* batcher = newBatcher();
        return record([&] {
            batcher->makeCurrent();
            draw();
            PuxImageBatcherEndCurrent();
        });
    }
};

TEST_F(ImageBatcherTest, ImagesOfOneTextureShareADrawAndATextureChangeEndsIt) {
    PuxTexture2D* first = newTexture(64, 32);
    PuxTexture2D* second = newTexture(16, 16);
    PuxImage* a = centredImage(first);
    PuxImage* b = centredImage(first);
    PuxImage* other = centredImage(second);

    EXPECT_EQ(recordBatched([&] {
                  a->render();
                  b->render();
              }).size(),
              1u);
    // Here a flushes when the texture changes to other's, and b opens a record of its own, which
    // gives three draws instead of one.
    EXPECT_EQ(recordBatched([&] {
                  a->render();
                  other->render();
                  b->render();
              }).size(),
              3u);
    // Without a current batcher every image draws itself.
    EXPECT_EQ(record([&] {
                  a->render();
                  b->render();
              }).size(),
              2u);
}

TEST_F(ImageBatcherTest, ABatchHoldsAtMost16383Quads) {
    PuxImage* image = centredImage(newTexture(4, 4));
    const auto draws = recordBatched([&] {
        for (int i = 0; i < 16384; i++)
            image->render();
    });
    // The 16384th quad opens a second record, so the first draw holds 16383 quads at six indices
    // each (98298) and the second holds one quad of six.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].count, 16383u * 6);
    EXPECT_EQ(draws[1].count, 6u);
}

TEST_F(ImageBatcherTest, SuspensionCountsAndOtherNodesFlush) {
    PuxTexture2D* texture = newTexture(64, 32);
    PuxImage* a = centredImage(texture);
    PuxImage* b = centredImage(texture);
    PuxImageBatcher* batcher = newBatcher();
    auto draws = record([&] {
        batcher->makeCurrent();
        PuxImageBatcherSuspendCurrent();
        PuxImageBatcherSuspendCurrent();
        PuxImageBatcherResumeCurrent();
        a->render();
        b->render();
        PuxImageBatcherResumeCurrent();
        a->render();
        b->render();
        PuxImageBatcherEndCurrent();
    });
    // Two suspends and one resume leave the batcher suspended, so the first a and b each draw
    // alone. The second resume lets the last pair share a draw, giving 2 + 1 = 3 draws, and the
    // count returns to 0.
    EXPECT_EQ(draws.size(), 3u);
    EXPECT_EQ(batcher->suspendCount, 0);

    // A resume without a suspension does not leave a later suspension without effect.
    batcher->resume();
    batcher->suspend();
    EXPECT_EQ(batcher->suspendCount, 1);
    batcher->resume();

    // A shader without a platform shader is not batched.
    PuxGraphicsShader* graphics = shader->graphicsShader();
    // std::exchange saves the platform shader and clears it, so accept sees a shader without one;
    // it is put back before the image drops the shader.
    QYShader* platformShader = std::exchange(graphics->platformShader, nullptr);
    a->setShader(shader);
    EXPECT_FALSE(batcher->accept(a));
    // A refused image opens no record.
    EXPECT_EQ(batcher->currentRecord, nullptr);
    graphics->platformShader = platformShader;
    a->setShader(nullptr);

    std::vector<PuxRecordedDraw> log;
    PuxRecordingNode* between = keep(PuxNewRecordingNode("between", &log));
    draws = recordBatched([&] {
        a->render();
        between->render();
        b->render();
    });
    // a's record is drawn before the recording node renders, and b starts a new record, so there
    // are two device draws. The node's own render lands only in its log.
    EXPECT_EQ(draws.size(), 2u);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(ImageBatcherTest, BatchVerticesAreTransformedCornersInFanOrder) {
    PuxImage* image = centredImage(newTexture(64, 32));
    image->setPosition(PuxPoint(100, 50));
    image->setColor(PuxColor{0.5f, 1, 1, 1});
    PuxImageBatcher* batcher = newBatcher();
    record([&] {
        batcher->makeCurrent();
        image->render();
        PuxImageBatcherEndCurrent();
    });
    ASSERT_EQ(batcher->records.size(), 1u);
    PuxGraphicsDrawable* drawable = batcher->records[0]->drawable;
    // The 64x32 texture is anchored at (32, 16) and placed at (100, 50), so x spans 68 to 132 and
    // y spans 34 to 66. The batch lists the corners around the quad as (68,34), (132,34),
    // (132,66), (68,66), so the two triangles are 0,1,2 and 0,2,3.
    const std::vector<float> expected = {68, 34, 132, 34, 132, 66, 68, 66};
    EXPECT_EQ(streamFloats(drawable, "position"), expected);
    EXPECT_EQ(indicesOf(drawable), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    const std::vector<float> texcoords = streamFloats(drawable, "texcoord");
    ASSERT_EQ(texcoords.size(), 8u);
    // The third batch vertex, (132, 66), is the image's corner 3, and its texture coordinates sit
    // at floats 4 and 5.
    EXPECT_EQ(texcoords[4], image->texCoords.points[3].x);
    EXPECT_EQ(texcoords[5], image->texCoords.points[3].y);
    const std::vector<float> colours = streamFloats(drawable, "vtxcolor");
    ASSERT_EQ(colours.size(), 16u);
    // Each vertex has four colour floats, so float 12 is the red of the fourth vertex, the 0.5 set
    // above.
    EXPECT_EQ(colours[12], 0.5f);

    // addQuadAt moves the image's own corners by the point instead.
    PuxImageBatcher* atPoints = newBatcher(true);
    record([&] {
        atPoints->makeCurrent();
        image->renderBatched(PuxPoint(1, 2));
        PuxImageBatcherEndCurrent();
    });
    const std::vector<float> moved = {-31, -14, 33, -14, 33, 18, -31, 18};
    // The image's corner (-32, -16) plus (1, 2) gives (-31, -14), and the position (100, 50) plays
    // no part.
    EXPECT_EQ(streamFloats(atPoints->records[0]->drawable, "position"), moved);
}

TEST_F(ImageBatcherTest, ABatchDrawsWithTheVaryingColourVariantOfItsShader) {
    PuxImage* image = centredImage(newTexture(16, 16));
    PuxShader* plain = library.shaderWithID(2);
    PuxShader* varying = library.shaderWithID(5);
    ASSERT_NE(varying, nullptr);
    plain->setVaryingColorVariant(varying);
    PuxImageBatcher* batcher = newBatcher();
    record([&] {
        batcher->makeCurrent();
        image->render();
        PuxImageBatcherEndCurrent();
    });
    plain->setVaryingColorVariant(nullptr);
    // Matched by the image's shader, drawn with the one that reads the colours of the vertices.
    ASSERT_EQ(batcher->records.size(), 1u);
    // The record is matched by the image's default shader 2 but draws with the variant linked to
    // it.
    EXPECT_EQ(batcher->records[0]->shader, plain);
    EXPECT_EQ(batcher->records[0]->drawable->shader, varying);
}

TEST_F(ImageBatcherTest, RecordsAreReusedAfterClear) {
    PuxImage* a = centredImage(newTexture(64, 32));
    PuxImage* other = centredImage(newTexture(16, 16));
    PuxImageBatcher* batcher = newBatcher();
    std::vector<PuxGraphicsDrawable*> firstFrame;
    for (int frame = 0; frame < 2; frame++) {
        const auto draws = record([&] {
            // clear comes before makeCurrent in each frame, and the second frame's records hold
            // the same drawables as the first, so clearing leaves the records in place for reuse.
            batcher->clear();
            batcher->makeCurrent();
            a->render();
            other->render();
            PuxImageBatcherEndCurrent();
        });
        EXPECT_EQ(draws.size(), 2u);
        ASSERT_EQ(batcher->records.size(), 2u);
        std::vector<PuxGraphicsDrawable*> drawables = {batcher->records[0]->drawable,
                                                       batcher->records[1]->drawable};
        if (frame == 0) {
            firstFrame = drawables;
        } else {
            EXPECT_EQ(drawables, firstFrame);
        }
        // Reused records take the texture of whichever image opened them in this frame, in draw
        // order.
        EXPECT_EQ(batcher->records[0]->texture, a->texture);
        EXPECT_EQ(batcher->records[1]->texture, other->texture);
    }
}

TEST_F(ImageBatcherTest, MakingAnotherBatcherCurrentDrawsAndReleasesThePrevious) {
    PuxImage* image = centredImage(newTexture(64, 32));
    PuxImageBatcher* first = newBatcher();
    PuxImageBatcher* second = newBatcher();
    const auto draws = record([&] {
        first->makeCurrent();
        // makeCurrent retains the batcher on top of the test's own retain, which gives 2.
        EXPECT_EQ(first->retainCount(), 2u);
        image->render();
        second->makeCurrent();
        // Making second current draws first's open record, clears it and drops that extra retain.
        EXPECT_EQ(first->retainCount(), 1u);
        EXPECT_EQ(first->currentRecord, nullptr);
        EXPECT_EQ(PuxImageBatcherCurrent, second);
        PuxImageBatcherEndCurrent();
    });
    // The one draw is first's quad. second never received an image, and ending it releases its
    // retain and leaves no batcher current.
    EXPECT_EQ(draws.size(), 1u);
    EXPECT_EQ(second->retainCount(), 1u);
    EXPECT_EQ(PuxImageBatcherCurrent, nullptr);
}

} // namespace
