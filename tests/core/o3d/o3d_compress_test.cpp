// The run-time texture compressor: the GPU path (compute programs through a
// command buffer) and the CPU path (read back, encode, upload) give the
// same blocks; group counts, refused formats and sizes, devices without
// compute, wide lock pitches and codec failures.
#include <cstring>
#include <vector>

#include "o3d_draw_fixture.h"
#include "platform/d3d11/sd3d_format.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/blockcodec/block_compressor.h"
#include "src/core/o3d/o3d_compress.h"
#include "src/core/o3d/o3d_texture.h"

namespace o3d_test {
namespace {

class CompressTest : public DrawTest {
 protected:
  // A render-target surface filled with a pattern through a lock.
  o3dSurface* Source(uint32_t w, uint32_t h, uint32_t format = o3dFormat_B8G8R8A8un_In8) {
    o3dSurface* s = Keep(device->CreateSurface(format, 0, w, h, kO3dUsageRenderTarget));
    const o3dLockedRect lock = s->Lock(nullptr, 2);
    EXPECT_NE(lock.bits, nullptr);
    for (uint32_t y = 0; y < h && lock.bits != nullptr; ++y) {
      uint8_t* row = static_cast<uint8_t*>(lock.bits) + uint64_t{y} * lock.pitch;
      for (uint32_t x = 0; x < w; ++x) {
        row[4 * x + 0] = static_cast<uint8_t>(x * 7 + y);
        row[4 * x + 1] = static_cast<uint8_t>(255 - y * 5);
        row[4 * x + 2] = static_cast<uint8_t>((x ^ y) * 9);
        row[4 * x + 3] = static_cast<uint8_t>((x + y) % 5 == 0 ? 0 : 200 + x % 50);
      }
    }
    s->Unlock();
    return s;
  }
  o3dSurface* Packed(uint32_t format, uint32_t w, uint32_t h) {
    o3dTexture* t = Keep(device->CreateTexture(format, w, h, 1, 0));
    o3dSurface* s = Keep(t->GetSurface(0, 0));
    EXPECT_TRUE(s->EnsureResource());
    return s;
  }
  static std::vector<uint8_t> Bytes(o3dSurface* s) {
    const sd3d::Resource* r = s->Gpu()->resource;
    const sd3d::SubresourceLayout& l = r->Layout(0);
    std::vector<uint8_t> out;
    for (uint32_t row = 0; row < l.rows; ++row) {
      const uint8_t* p = r->Bytes() + l.offset + uint64_t{row} * l.rowPitch;
      out.insert(out.end(), p, p + sd3d::RowBytes(r->Format(), l.width));
    }
    return out;
  }
  // The codec's blocks of a source surface's bytes.
  static std::vector<uint8_t> Expected(o3dSurface* source, uint32_t deviceFormat) {
    const sd3d::Resource* r = source->Gpu()->resource;
    const sd3d::SubresourceLayout& l = r->Layout(0);
    const blockcodec::o3dImage image{l.width,    l.height,     r->Format(),
                                     l.rowPitch, l.depthPitch, const_cast<uint8_t*>(r->Bytes() + l.offset)};
    blockcodec::o3dImageSet out;
    EXPECT_EQ(blockcodec::CompressImage(image, deviceFormat, 0, 0.5f, &out), blockcodec::kResultOk);
    return std::vector<uint8_t>(out.Pixels(), out.Pixels() + out.PixelBytes());
  }
};

TEST_F(CompressTest, BothPathsGiveTheCodecsBlocks) {
  o3dCompress* compressor = device->GetBlockCompressor();
  ASSERT_NE(compressor, nullptr);
  const struct {
    uint32_t format, deviceFormat;
  } cases[] = {{o3dFormat_BC_DXT1, 71}, {o3dFormat_BC_DXT3, 74}, {o3dFormat_BC_DXT5, 77}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deviceFormat);
    ASSERT_TRUE(compressor->HasProgram(c.format));
    o3dSurface* source = Source(256, 256);
    o3dSurface* gpu = Packed(c.format, 256, 256);
    o3dSurface* cpu = Packed(c.format, 256, 256);
    const uint64_t mark = recorder.Mark();
    context->CopySurface(source, nullptr, gpu, nullptr);
    // Recorded on the command buffer's context, then run at execution.
    const std::string ran = "Dispatch(16, 16, 1) ran bc" + std::to_string(c.deviceFormat == 71   ? 1
                                                                          : c.deviceFormat == 74 ? 2
                                                                                                 : 3);
    EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::Dispatch}), (std::vector<std::string>{"Dispatch(16, 16, 1)", ran}));
    ASSERT_TRUE(compressor->CompressSurfaceOnCpu(source, cpu));
    const std::vector<uint8_t> expected = Expected(source, c.deviceFormat);
    EXPECT_EQ(Bytes(gpu), expected);
    EXPECT_EQ(Bytes(cpu), expected);
  }
}

TEST_F(CompressTest, SixBySixIsOneGroupOfTwoByTwoBlocks) {
  o3dSurface* source = Source(6, 6);
  o3dSurface* gpu = Packed(o3dFormat_BC_DXT1, 6, 6);
  o3dSurface* cpu = Packed(o3dFormat_BC_DXT1, 6, 6);
  const uint64_t mark = recorder.Mark();
  ASSERT_TRUE(device->GetBlockCompressor()->CompressSurface(source, gpu));
  EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::Dispatch}),
            (std::vector<std::string>{"Dispatch(1, 1, 1)", "Dispatch(1, 1, 1) ran bc1"}));
  ASSERT_TRUE(device->GetBlockCompressor()->CompressSurfaceOnCpu(source, cpu));
  const std::vector<uint8_t> expected = Expected(source, 71);
  ASSERT_EQ(expected.size(), 32u);  // 2 x 2 blocks, the last row and column filled from their own pixels
  EXPECT_EQ(Bytes(gpu), expected);
  EXPECT_EQ(Bytes(cpu), expected);
}

TEST_F(CompressTest, OtherFormatsAndSizesAreRefusedWithoutWriting) {
  o3dSurface* source = Source(8, 8);
  const struct {
    const char* name;
    uint32_t format, w, h;
  } cases[] = {{"BC_DXT1_sRGB", o3dFormat_BC_DXT1_sRGB, 8, 8},
               {"BC_DXT3_sRGB", o3dFormat_BC_DXT3_sRGB, 8, 8},
               {"different size", o3dFormat_BC_DXT1, 16, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    o3dSurface* destination = Packed(c.format, c.w, c.h);
    const uint64_t mark = recorder.Mark();
    EXPECT_FALSE(device->GetBlockCompressor()->CompressSurface(source, destination));
    EXPECT_TRUE(
        recorder.Texts(mark, {sd3d::Call::Dispatch, sd3d::Call::Map, sd3d::Call::CopySubresourceRegion}).empty());
  }
  // A source the codec refuses (block-compressed) is reported and fails.
  o3dSurface* packedSource = Packed(o3dFormat_BC_DXT1, 8, 8);
  o3dSurface* destination = Packed(o3dFormat_BC_DXT1, 8, 8);
  Reports().clear();
  EXPECT_FALSE(device->GetBlockCompressor()->CompressSurfaceOnCpu(packedSource, destination));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].result, blockcodec::kResultInvalidArg);
}

TEST_F(CompressTest, AWiderLockPitchTakesEachBlockRowAtTheStartOfItsRow) {
  recorder.SetPitchAlignment(256);
  o3dSurface* source = Source(8, 12);
  o3dSurface* destination = Packed(o3dFormat_BC_DXT5, 8, 12);
  ASSERT_EQ(destination->Gpu()->resource->Layout(0).rowPitch, 256u);
  ASSERT_TRUE(device->GetBlockCompressor()->CompressSurfaceOnCpu(source, destination));
  EXPECT_EQ(Bytes(destination), Expected(source, 77));
  recorder.SetPitchAlignment(64);
}

class CompressWithoutComputeTest : public DeviceTest {};

TEST_F(CompressWithoutComputeTest, LevelsZeroAndOneTakeTheCpuPath) {
  const struct {
    uint32_t level;
    bool computeOn10;
  } cases[] = {{sd3d::kFeatureLevel9_3, false}, {sd3d::kFeatureLevel10_0, false}, {sd3d::kFeatureLevel10_0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    sd3d::Recorder own;
    sd3d::AdapterSetup adapter =
        sd3d::MakeAdapter("Stand-in adapter", {sd3d::MakeOutput("\\\\.\\DISPLAY1", 0, {{800, 600}})});
    adapter.featureLevel = c.level;
    adapter.computeOn10 = c.computeOn10;
    own.AddAdapter(adapter);
    own.SetWindowHost(&windows);
    sd3d::Install(&own);
    ASSERT_TRUE(MakeDevice());
    {
      o3dSurface* source = device->CreateSurface(o3dFormat_B8G8R8A8un_In8, 0, 8, 8, kO3dUsageRenderTarget);
      ASSERT_TRUE(source->EnsureResource());
      std::memset(source->Gpu()->resource->Bytes(), 0x80, source->Gpu()->resource->ByteSize());
      o3dTexture* texture = device->CreateTexture(o3dFormat_BC_DXT1, 8, 8, 1, 0);
      o3dSurface* destination = texture->GetSurface(0, 0);
      ASSERT_TRUE(destination->EnsureResource());
      EXPECT_FALSE(device->GetBlockCompressor()->HasProgram(o3dFormat_BC_DXT1));
      const uint64_t mark = own.Mark();
      device->GetImmediateContext()->CopySurface(source, nullptr, destination, nullptr);
      EXPECT_TRUE(own.Texts(mark, {sd3d::Call::Dispatch}).empty());
      const uint8_t* block = destination->Gpu()->resource->Bytes();
      EXPECT_EQ(block[0] | block[1] << 8, 0x8410);  // 128 grey in 5:6:5
      destination->Release();
      texture->Release();
      source->Release();
    }
    device->Release();
    device = nullptr;
    system->Release();
    system = nullptr;
    EXPECT_EQ(own.LiveObjects(), 0u);
    sd3d::Install(&recorder);
  }
}

}  // namespace
}  // namespace o3d_test
