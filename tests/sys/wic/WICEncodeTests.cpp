// Encoding through the imaging stand-in as texture files are written: the formats each encoder
// settles on, PNG and JPEG files read back from a growable stream and decoded again, rows given
// with a wider stride, the order of the calls; and the streams and reference counts themselves.
#include "tests/sys/wic/WICTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <png.h>

namespace {

using WICTest::Decoded;
using WICTest::Held;

// Each test gets a fresh factory holding one reference from createFactory, and TearDown releases
// it; ReferencesKeepWhatIsInUse relies on that count starting at one.
class WICEncodeTest : public ::testing::Test {
protected:
    void SetUp() override { factory = WICTest::createFactory(); }
    // The null check covers a failed createFactory, which records the failure and returns whatever
    // pointer CoCreateInstance left.
    void TearDown() override {
        if (factory != nullptr) factory->Release();
    }

    // Encodes width × height pixels given as rows stride apart, asking for a format; returns the
    // file, or nothing when a call failed, and the format the encoder settled on.
    std::vector<uint8_t> encode(REFGUID container, UINT width, UINT height, WICPixelFormatGUID asked,
                                const std::vector<uint8_t>& rows, UINT stride, WICPixelFormatGUID* settled) {
        // The holders are destroyed in reverse order of declaration (bag, frame, encoder, stream),
        // on each early return as well as at the end.
        Held<IStream> stream;
        Held<IWICBitmapEncoder> encoder;
        Held<IWICBitmapFrameEncode> frame;
        Held<IPropertyBag2> bag;
        // A null handle with TRUE gives an empty stream that grows as the encoder writes
        // (StreamsReadSeekAndGrow checks the growth).
        if (CreateStreamOnHGlobal(nullptr, TRUE, stream.put()) != S_OK) return {};
        if (factory->CreateEncoder(container, nullptr, encoder.put()) != S_OK) return {};
        if (encoder->Initialize(stream.get(), WICBitmapEncoderNoCache) != S_OK) return {};
        if (encoder->CreateNewFrame(frame.put(), bag.put()) != S_OK) return {};
        if (frame->Initialize(bag.get()) != S_OK) return {};
        if (frame->SetSize(width, height) != S_OK) return {};
        // SetPixelFormat may overwrite the format it is given with the one the encoder will write,
        // so settled is copied from asked only after the call; asked is a copy, so the caller's
        // GUID is untouched.
        if (frame->SetPixelFormat(&asked) != S_OK) return {};
        *settled = asked;
        // One row per call, with stride as both the row pitch and the buffer size, so bytes past
        // the pixels in a row are never read: 2 RGB pixels use 6 of the 8 bytes and skip the two
        // padding bytes.
        for (UINT y = 0; y < height; ++y) {
            if (frame->WritePixels(1, stride, stride, const_cast<BYTE*>(rows.data()) + y * stride) != S_OK)
                return {};
        }
        // The frame must be committed before the encoder (CallsOutOfOrderFail); the || skips the
        // encoder's commit when the frame's fails.
        if (frame->Commit() != S_OK || encoder->Commit() != S_OK) return {};
        return WICTest::readBack(stream.get());
    }

    IWICImagingFactory2* factory = nullptr;
};

// Every encoded PNG is compared against these eight leading bytes.
const uint8_t pngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

TEST_F(WICEncodeTest, PngKeepsRgbaAndRgbAndDecodesBack) {
    // A 2×2 image at 4 bytes a pixel, so the stride of 8 has no padding.
    const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    WICPixelFormatGUID settled{};
    std::vector<uint8_t> file =
        encode(GUID_ContainerFormatPng, 2, 2, GUID_WICPixelFormat32bppRGBA, rgba, 8, &settled);
    ASSERT_GE(file.size(), 8u);
    EXPECT_TRUE(IsEqualGUID(settled, GUID_WICPixelFormat32bppRGBA));
    EXPECT_TRUE(std::equal(pngSignature, pngSignature + 8, file.begin()));
    // The colour-type byte sits at offset 25: 8 signature bytes, then the IHDR length (4), type
    // (4), width (4), height (4) and bit depth (1); type 6 is RGBA in PNG.
    EXPECT_EQ(file[25], 6) << "colour type RGBA";
    // Converting back to 32bppRGBA lets the 16 decoded bytes be compared directly with the input.
    Decoded decoded = WICTest::decode(factory, file, &GUID_WICPixelFormat32bppRGBA);
    ASSERT_EQ(decoded.copied, S_OK);
    EXPECT_EQ(decoded.pixels, rgba);

    // Three-byte rows given with the four-byte pitch of a texture.
    const std::vector<uint8_t> rgbRows = {1, 2, 3, 4, 5, 6, 0xAA, 0xAA, 7, 8, 9, 10, 11, 12, 0xAA, 0xAA};
    file = encode(GUID_ContainerFormatPng, 2, 2, GUID_WICPixelFormat24bppRGB, rgbRows, 8, &settled);
    ASSERT_GE(file.size(), 8u);
    EXPECT_TRUE(IsEqualGUID(settled, GUID_WICPixelFormat24bppRGB));
    EXPECT_EQ(file[25], 2) << "colour type RGB";
    // Without a target, the decoder's own format is used, which is 24bppBGR for an RGB PNG, so
    // each pixel comes back reversed (1,2,3 becomes 3,2,1), and decode's stride is (2·24+7)/8 = 6,
    // giving 12 bytes.
    decoded = WICTest::decode(factory, file);
    ASSERT_EQ(decoded.copied, S_OK);
    EXPECT_TRUE(IsEqualGUID(decoded.format, GUID_WICPixelFormat24bppBGR));
    EXPECT_EQ(decoded.pixels, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));

    // BGR rows in, the same colours out.
    const std::vector<uint8_t> bgrRows = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
    // A stride of 6 is exactly 2 pixels × 3 bytes; BGR in and BGR out leaves the bytes equal.
    file = encode(GUID_ContainerFormatPng, 2, 2, GUID_WICPixelFormat24bppBGR, bgrRows, 6, &settled);
    EXPECT_EQ(WICTest::decode(factory, file).pixels, bgrRows);
}

TEST_F(WICEncodeTest, EncodersSettleOnTheirFormats) {
    // Sixteen bytes fill two rows at stride 8; only the settled formats are checked here, and the
    // encoded files are thrown away.
    const std::vector<uint8_t> pixels(4 * 4, 0x40);
    WICPixelFormatGUID settled{};
    encode(GUID_ContainerFormatPng, 2, 2, GUID_WICPixelFormat8bppGray, pixels, 8, &settled);
    // PNG does not keep 8bppGray and settles on 32bppBGRA.
    EXPECT_TRUE(IsEqualGUID(settled, GUID_WICPixelFormat32bppBGRA));
    // JPEG settles on 24bppBGR whether asked for RGBA or RGB.
    for (const GUID* asked : {&GUID_WICPixelFormat32bppRGBA, &GUID_WICPixelFormat24bppRGB}) {
        encode(GUID_ContainerFormatJpeg, 2, 2, *asked, pixels, 8, &settled);
        EXPECT_TRUE(IsEqualGUID(settled, GUID_WICPixelFormat24bppBGR));
    }
    Held<IWICBitmapEncoder> encoder;
    // A pixel-format GUID passed where a container GUID is expected finds no encoder.
    EXPECT_EQ(factory->CreateEncoder(GUID_WICPixelFormat8bppGray, nullptr, encoder.put()),
              WINCODEC_ERR_COMPONENTNOTFOUND);
}

TEST_F(WICEncodeTest, JpegRoundTripStaysClose) {
    // A 64×64 gradient: the first byte runs 0..252, the second 0..252, and the third 128..254, so
    // no value wraps past 255.
    std::vector<uint8_t> bgr(64 * 64 * 3);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint8_t* pixel = &bgr[(y * 64 + x) * 3];
            pixel[0] = static_cast<uint8_t>(x * 4);
            pixel[1] = static_cast<uint8_t>(y * 4);
            pixel[2] = static_cast<uint8_t>(128 + (x + y));
        }
    }
    WICPixelFormatGUID settled{};
    const std::vector<uint8_t> file =
        encode(GUID_ContainerFormatJpeg, 64, 64, GUID_WICPixelFormat24bppRGB, bgr, 64 * 3, &settled);
    ASSERT_GE(file.size(), 3u);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    const Decoded decoded = WICTest::decode(factory, file);
    ASSERT_EQ(decoded.copied, S_OK);
    ASSERT_TRUE(IsEqualGUID(decoded.format, GUID_WICPixelFormat24bppBGR));
    // The sum of absolute differences per channel; i % 3 picks the byte position within the pixel.
    long error[3] = {0, 0, 0};
    for (size_t i = 0; i < bgr.size(); ++i)
        error[i % 3] += std::abs(int(decoded.pixels[i]) - int(bgr[i]));
    // JPEG is lossy, so only the mean error over the 4096 pixels is bounded: under 3 levels per
    // channel.
    for (long channel : error)
        EXPECT_LT(double(channel) / (64 * 64), 3.0);
}

TEST_F(WICEncodeTest, CallsOutOfOrderFail) {
    Held<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    Held<IWICBitmapEncoder> encoder;
    ASSERT_EQ(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put()), S_OK);
    Held<IWICBitmapFrameEncode> frame;
    // A frame cannot be made before the encoder has a stream; a null property-bag pointer is
    // accepted.
    EXPECT_EQ(encoder->CreateNewFrame(frame.put(), nullptr), WINCODEC_ERR_NOTINITIALIZED);
    ASSERT_EQ(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), S_OK);
    // An encoder takes a stream only once.
    EXPECT_EQ(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), WINCODEC_ERR_WRONGSTATE);
    ASSERT_EQ(encoder->CreateNewFrame(frame.put(), nullptr), S_OK);
    Held<IWICBitmapFrameEncode> second;
    // An encoder gives out only one frame.
    EXPECT_EQ(encoder->CreateNewFrame(second.put(), nullptr), WINCODEC_ERR_WRONGSTATE);

    BYTE row[8] = {};
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppRGBA;
    // A frame must be initialized before it is sized.
    EXPECT_EQ(frame->SetSize(2, 2), WINCODEC_ERR_WRONGSTATE);
    ASSERT_EQ(frame->Initialize(nullptr), S_OK);
    // Rows are refused until the size and format are set.
    EXPECT_EQ(frame->WritePixels(1, 8, 8, row), WINCODEC_ERR_WRONGSTATE);
    // A zero width is refused, and so is 70000; the exact upper limit is not fixed by this test.
    EXPECT_EQ(frame->SetSize(0, 2), E_INVALIDARG);
    EXPECT_EQ(frame->SetSize(70000, 2), E_INVALIDARG);
    ASSERT_EQ(frame->SetSize(2, 2), S_OK);
    ASSERT_EQ(frame->SetPixelFormat(&format), S_OK);
    // A stride of 7 is below the 2 × 4 = 8 bytes a row needs.
    EXPECT_EQ(frame->WritePixels(1, 7, 8, row), E_INVALIDARG);
    // Two lines at stride 8 need 16 bytes, but the buffer size given is 8.
    EXPECT_EQ(frame->WritePixels(2, 8, 8, row), E_INVALIDARG);
    // Three lines cannot fit a frame 2 high; this is reported ahead of the zero stride and size.
    EXPECT_EQ(frame->WritePixels(3, 0, 0, row), WINCODEC_ERR_CODECTOOMANYSCANLINES);
    ASSERT_EQ(frame->WritePixels(1, 8, 8, row), S_OK);
    // Commits before every row is written fail, and the encoder cannot commit before its frame.
    EXPECT_EQ(frame->Commit(), WINCODEC_ERR_WRONGSTATE);
    EXPECT_EQ(encoder->Commit(), WINCODEC_ERR_WRONGSTATE);
    ASSERT_EQ(frame->WritePixels(1, 8, 8, row), S_OK);
    // A third row overflows the height of 2.
    EXPECT_EQ(frame->WritePixels(1, 8, 8, row), WINCODEC_ERR_CODECTOOMANYSCANLINES);
    ASSERT_EQ(frame->Commit(), S_OK);
    // Each commit succeeds once; a second call is a wrong state.
    EXPECT_EQ(frame->Commit(), WINCODEC_ERR_WRONGSTATE);
    ASSERT_EQ(encoder->Commit(), S_OK);
    EXPECT_EQ(encoder->Commit(), WINCODEC_ERR_WRONGSTATE);
}

TEST_F(WICEncodeTest, StreamsReadSeekAndGrow) {
    Held<IStream> growing;
    // Only a null handle is taken; 1 stands for any existing handle, which is refused.
    EXPECT_EQ(CreateStreamOnHGlobal(reinterpret_cast<HGLOBAL>(1), TRUE, growing.put()), E_INVALIDARG);
    // FALSE is accepted as well; the stream still grows from empty.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, FALSE, growing.put()), S_OK);
    const BYTE text[] = {'a', 'b', 'c'};
    ULONG count = 0;
    ASSERT_EQ(growing->Write(text, 3, &count), S_OK);
    LARGE_INTEGER move{};
    move.QuadPart = 2;
    ULARGE_INTEGER position{};
    // Seeking 2 past the end (3) moves to 5 without growing the stream.
    ASSERT_EQ(growing->Seek(move, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 5u);
    // Writing at 5 grows the stream to 6, and readBack shows the gap filled with zeros.
    ASSERT_EQ(growing->Write(text, 1, &count), S_OK);
    EXPECT_EQ(WICTest::readBack(growing.get()), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 'a'}));
    BYTE out[4] = {};
    // readBack leaves the position at the end, so nothing is left to read: S_FALSE with a count of
    // 0.
    EXPECT_EQ(growing->Read(out, 4, &count), S_FALSE);
    EXPECT_EQ(count, 0u);
    move.QuadPart = -7;
    // 6 − 7 = −1, a position before the start, which is refused; so is the origin 9, which is not
    // a STREAM_SEEK value.
    EXPECT_EQ(growing->Seek(move, STREAM_SEEK_END, &position), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(growing->Seek(move, 9, &position), STG_E_INVALIDFUNCTION);

    Held<IWICStream> memory;
    ASSERT_EQ(factory->CreateStream(memory.put()), S_OK);
    // A WIC stream cannot be read before it is given memory; null memory is refused, and the
    // memory can be set only once.
    EXPECT_EQ(memory->Read(out, 1, &count), WINCODEC_ERR_NOTINITIALIZED);
    EXPECT_EQ(memory->InitializeFromMemory(nullptr, 3), E_INVALIDARG);
    BYTE held[3] = {'x', 'y', 'z'};
    ASSERT_EQ(memory->InitializeFromMemory(held, 3), S_OK);
    EXPECT_EQ(memory->InitializeFromMemory(held, 3), WINCODEC_ERR_WRONGSTATE);
    move.QuadPart = -1;
    // −1 from the end of 3 bytes is position 2, so a read of 4 gets only 'z', with S_FALSE for the
    // short read.
    ASSERT_EQ(memory->Seek(move, STREAM_SEEK_END, nullptr), S_OK);
    EXPECT_EQ(memory->Read(out, 4, &count), S_FALSE);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(out[0], 'z');
    // A memory stream has a fixed size, so writing at its end fails and the bytes stay as they
    // were.
    EXPECT_EQ(memory->Write(text, 1, &count), STG_E_MEDIUMFULL);
    EXPECT_EQ(WICTest::readBack(memory.get()), (std::vector<uint8_t>{'x', 'y', 'z'}));
}

TEST_F(WICEncodeTest, FactoryComesOnlyThroughItsClass) {
    // A non-null start value shows that the failed call clears the pointer.
    void* made = reinterpret_cast<void*>(1);
    // An interface id is not a class id.
    EXPECT_EQ(CoCreateInstance(IID_IWICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory2, &made),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(made, nullptr);
    // The context 0x4 in place of CLSCTX_INPROC_SERVER is refused as unregistered.
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, 0x4, IID_IWICImagingFactory2, &made),
              REGDB_E_CLASSNOTREG);
    // The class exists, but CLSID_WICImagingFactory is not an interface it answers to.
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               CLSID_WICImagingFactory, &made),
              E_NOINTERFACE);
    // A non-null outer object asks for aggregation, which is refused.
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, factory, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory2, &made),
              CLASS_E_NOAGGREGATION);
    // A null out-pointer is rejected before anything is made.
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory2, nullptr),
              E_POINTER);
    // The older class with its own interface id succeeds.
    ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                               &made),
              S_OK);
    IWICImagingFactory* first = static_cast<IWICImagingFactory*>(made);
    Held<IWICStream> stream;
    EXPECT_EQ(first->CreateStream(stream.put()), S_OK);
    // The count reaches zero while the stream is still held, so a stream made by the factory holds
    // no reference on it.
    EXPECT_EQ(first->Release(), 0u);
}

TEST_F(WICEncodeTest, ReferencesKeepWhatIsInUse) {
    // The fixture's factory starts with exactly one reference.
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);

    // A frame outlives its decoder and stream; a converter keeps its frame.
    std::vector<uint8_t> file =
        WICTest::writePng(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{1, 2, 3, 4, 5, 6}, {}});
    IWICStream* stream = nullptr;
    ASSERT_EQ(factory->CreateStream(&stream), S_OK);
    ASSERT_EQ(stream->InitializeFromMemory(file.data(), static_cast<DWORD>(file.size())), S_OK);
    IWICBitmapDecoder* decoder = nullptr;
    ASSERT_EQ(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder),
              S_OK);
    // Zero shows the decoder took no reference on the stream, yet the frame still yields pixels at
    // the CopyPixels call below.
    EXPECT_EQ(stream->Release(), 0u);
    IWICBitmapFrameDecode* frame = nullptr;
    ASSERT_EQ(decoder->GetFrame(0, &frame), S_OK);
    // The frame holds no reference on its decoder.
    EXPECT_EQ(decoder->Release(), 0u);
    IWICFormatConverter* converter = nullptr;
    ASSERT_EQ(factory->CreateFormatConverter(&converter), S_OK);
    ASSERT_EQ(converter->Initialize(frame, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeErrorDiffusion,
                                    nullptr, 0.0, WICBitmapPaletteTypeMedianCut),
              S_OK);
    // One is left: the converter's reference on the frame, taken by Initialize.
    EXPECT_EQ(frame->Release(), 1u);
    BYTE pixels[8] = {};
    // A null rectangle copies the whole image; the stride of 8 is 2 pixels × 4 bytes.
    ASSERT_EQ(converter->CopyPixels(nullptr, 8, 8, pixels), S_OK);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 8), (std::vector<uint8_t>{4, 5, 6, 255, 1, 2, 3, 255}));
    // Releasing the converter also drops the last reference on the frame.
    EXPECT_EQ(converter->Release(), 0u);

    // An encoder holds its stream, a frame encoder its encoder.
    IStream* target = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
    IWICBitmapEncoder* encoder = nullptr;
    ASSERT_EQ(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder), S_OK);
    ASSERT_EQ(encoder->Initialize(target, WICBitmapEncoderNoCache), S_OK);
    // Three references: the caller's, the encoder's from Initialize, and this AddRef, which the
    // next line undoes.
    EXPECT_EQ(target->AddRef(), 3u);
    target->Release();
    IWICBitmapFrameEncode* frameEncoder = nullptr;
    IPropertyBag2* bag = nullptr;
    ASSERT_EQ(encoder->CreateNewFrame(&frameEncoder, &bag), S_OK);
    // The encoder keeps no reference on the property bag it hands out.
    EXPECT_EQ(bag->Release(), 0u);
    // One is left: the frame encoder's reference on its encoder.
    EXPECT_EQ(encoder->Release(), 1u);
    EXPECT_EQ(frameEncoder->Release(), 0u);
    // The stream reaches zero only after the frame encoder and the encoder are gone, so destroying
    // the encoder gave its reference back.
    EXPECT_EQ(target->Release(), 0u);
}

} // namespace
