// Bytes of resources: pitches, maps, updates, copies, clears; the rules on
// maps, copies and bindings; shader code and input layouts.
#include <cstring>
#include <functional>
#include <vector>

#include "platform/d3d11/sd3d_format.h"
#include "platform/d3d11/sd3d_shader_code.h"
#include "standin_fixture.h"

namespace sd3d_test {
namespace {

using namespace sd3d;

// Describes a texture with one mip level, one slice and one sample per pixel. A test that needs
// more levels, slices or the cube flag changes the returned value before creating the texture.
Texture2DDesc TextureDesc(uint32_t w, uint32_t h, uint32_t format, uint32_t usage, uint32_t bind, uint32_t cpu) {
  Texture2DDesc t{};
  t.width = w;
  t.height = h;
  t.mipLevels = 1;
  t.arraySize = 1;
  t.format = format;
  t.sampleDesc = {1, 0};
  t.usage = usage;
  t.bindFlags = bind;
  t.cpuAccessFlags = cpu;
  return t;
}

// Runs the same upload, boxed copy and read-back once for each pitch alignment. With alignment 1
// the rows are tight, so code that confuses width in bytes with row pitch could only pass there;
// 64 and 256 put padding after each row.
TEST_F(StandInTest, PitchedUpdatesAndCopiesMoveTheRightBytes) {
  for (uint32_t alignment : {1u, 64u, 256u}) {
    SCOPED_TRACE(alignment);
    // The alignment is set before the device and its textures exist, so both textures and the
    // staging copy of this pass are laid out with it.
    recorder.SetPitchAlignment(alignment);
    MakeDevice();
    const Texture2DDesc d = TextureDesc(5, 3, kFormatR8G8B8A8Unorm, kUsageDefault, kBindShaderResource, 0);
    Texture2D* a = nullptr;
    Texture2D* b = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &a), kOk);
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &b), kOk);
    // A row is 5 texels of 4 bytes, 20 bytes, rounded up to the alignment: 20 for 1, (20 + 63) /
    // 64 x 64 = 64 for 64, and 256 for 256.
    EXPECT_EQ(a->Layout(0).rowPitch, (20 + alignment - 1) / alignment * alignment);
    uint32_t pixels[15];
    // Texel i has i in each of its four bytes (texel 14 is 0x0E0E0E0E), so the comparison doesn't
    // depend on byte order and a texel from the wrong place shows.
    for (uint32_t i = 0; i < 15; ++i) pixels[i] = 0x01010101u * i;
    // The source pitch is the tight 20 bytes, whatever the pitch of the texture; the update has to
    // step the two sides separately.
    context->UpdateSubresource(a, 0, nullptr, pixels, 20, 60);
    // Copy the 2x2 block at (1, 1) of a to (3, 0) of b.
    const Box box{1, 1, 0, 3, 3, 1};
    // Right and bottom of the box are exclusive, so it takes x 1 to 2 and y 1 to 2. Source texel
    // (1, 1) is number 1 x 5 + 1 = 6 and lands on (3, 0); (2, 2) is number 12 and lands on (4, 1).
    context->CopySubresourceRegion(b, 0, 3, 0, 0, a, 0, &box);
    // One pitch serves for reading both textures, because a and b come from the same description.
    const uint32_t pitch = b->Layout(0).rowPitch;
    auto at = [&](Texture2D* t, uint32_t x, uint32_t y) {
      uint32_t v;
      std::memcpy(&v, t->SubresourceBytes(0) + y * pitch + x * 4, 4);
      return v;
    };
    EXPECT_EQ(at(a, 4, 2), pixels[14]);
    EXPECT_EQ(at(b, 3, 0), pixels[6]);
    EXPECT_EQ(at(b, 4, 1), pixels[12]);
    // The texel just left of the copied block must still hold the zero the texture started with.
    EXPECT_EQ(at(b, 2, 0), 0u);
    // A staging copy of the whole texture reads back through a map.
    const Texture2DDesc s = TextureDesc(5, 3, kFormatR8G8B8A8Typeless, kUsageStaging, 0, kCpuAccessRead);
    Texture2D* staging = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&s, nullptr, &staging), kOk);
    // The source is UNORM and the destination typeless; the copy is accepted because both belong
    // to the same format family.
    context->CopyResource(staging, a);
    MappedSubresource m;
    ASSERT_EQ(context->Map(staging, 0, kMapRead, 0, &m), kOk);
    uint32_t v;
    // Row 2 and byte 16 (x = 4) are the last texel of the 5 x 3 image. The step between rows is
    // the pitch that Map returned, not 20.
    std::memcpy(&v, static_cast<uint8_t*>(m.data) + 2 * m.rowPitch + 16, 4);
    EXPECT_EQ(v, pixels[14]);
    context->Unmap(staging, 0);
    staging->Release();
    a->Release();
    b->Release();
    ReleaseDevice();
  }
}

// Textures small and large (large ones live in pages of their own) start
// zeroed over every byte of their layout, keep what is written to their
// last row and carry it through a copy and a second texture's clear.
TEST_F(StandInTest, TexturesOfEverySizeStartZeroedAndKeepTheirBytes) {
  // At 4 bytes a texel, 256 x 255 takes 261120 bytes and 256 x 256 takes 262144 (256 KiB), so the
  // two middle sizes differ by one row; the outer two are clearly small and clearly large.
  const struct { uint32_t width, height; } sizes[] = {{5, 3}, {256, 255}, {256, 256}, {1024, 600}};
  MakeDevice();
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    const Texture2DDesc d =
        TextureDesc(size.width, size.height, kFormatR8G8B8A8Unorm, kUsageDefault, kBindRenderTarget, 0);
    Texture2D* a = nullptr;
    Texture2D* b = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &a), kOk);
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &b), kOk);
    // With a single level and slice, pitch times height is the whole resource, padding included.
    // The product is made in 64 bits.
    const uint64_t bytes = uint64_t{a->Layout(0).rowPitch} * size.height;
    ASSERT_EQ(a->ByteSize(), bytes);
    // Non-zero bytes are counted and checked once, so a failure gives one message with a number
    // instead of one for each byte.
    uint64_t nonZero = 0;
    for (uint64_t i = 0; i < bytes; ++i) nonZero += a->Bytes()[i] != 0 ? 1 : 0;
    EXPECT_EQ(nonZero, 0u);
    std::vector<uint32_t> row(size.width);
    // Neighbouring texels differ by one, so a row that arrives shifted or cut short fails the
    // comparison below.
    for (uint32_t x = 0; x < size.width; ++x) row[x] = 0x01020304u + x;
    // The box is one row high, from height - 1 up to but not including height. That row ends at
    // the end of the storage, where an allocation that is too small would show.
    const Box last{0, size.height - 1, 0, size.width, size.height, 1};
    context->UpdateSubresource(a, 0, &last, row.data(), size.width * 4, size.width * 4);
    context->CopyResource(b, a);
    RenderTargetView* rtv = nullptr;
    ASSERT_EQ(device->CreateRenderTargetView(a, nullptr, &rtv), kOk);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The clear of a comes after the copy to b on purpose: b must still hold the row afterwards,
    // which it could not if the two shared storage.
    context->ClearRenderTargetView(rtv, black);
    const uint8_t* copied = b->SubresourceBytes(0) + uint64_t{b->Layout(0).rowPitch} * (size.height - 1);
    EXPECT_EQ(std::memcmp(copied, row.data(), size.width * 4), 0);
    uint32_t first;
    // This texel held 0x01020304 before the clear, so zero here shows that the clear reached the
    // last row.
    std::memcpy(&first, a->SubresourceBytes(0) + uint64_t{a->Layout(0).rowPitch} * (size.height - 1), 4);
    EXPECT_EQ(first, 0u) << "the clear left the last row";
    rtv->Release();
    a->Release();
    b->Release();
  }
  ReleaseDevice();
}

// BC1 stores 4 x 4 texels in a block of 8 bytes, so rows, pitches and copies count blocks. The 8 x
// 8 level is 2 x 2 blocks, 32 bytes.
TEST_F(StandInTest, BlockFormatsCopyWholeBlocks) {
  MakeDevice();
  Texture2DDesc d = TextureDesc(8, 8, kFormatBC1Unorm, kUsageDefault, kBindShaderResource, 0);
  // Four levels are the full chain of an 8 x 8 texture: 8, 4, 2 and 1.
  d.mipLevels = 4;
  Texture2D* t = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &t), kOk);
  EXPECT_EQ(t->SubresourceCount(), 4u);
  EXPECT_EQ(t->Layout(0).rows, 2u);
  EXPECT_EQ(t->Layout(3).rows, 1u);  // a 1x1 level is one block
  uint8_t blocks[32];
  // The bytes run from 1 to 32, so none equals the zero of untouched storage and each block can be
  // told from the others.
  for (int i = 0; i < 32; ++i) blocks[i] = static_cast<uint8_t>(i + 1);
  // The source pitch of 16 is one row of two blocks, not one row of texels.
  context->UpdateSubresource(t, 0, nullptr, blocks, 16, 32);
  context->CopySubresourceRegion(t, 1, 0, 0, 0, t, 0, nullptr);  // level 0 (8x8) into level 1 (4x4): too big
  // This violation was not announced beforehand, so it is counted and then cleared by hand; the
  // valid copy that follows starts from an empty list.
  EXPECT_EQ(recorder.Violations().size(), 1u);
  recorder.ClearViolations();
  // The lower right 4 x 4 texels are the fourth block, bytes 24 to 31 of the upload, and exactly
  // fill level 1. Source and destination are the same texture, which is allowed here because the
  // sub-resources differ.
  const Box box{4, 4, 0, 8, 8, 1};
  context->CopySubresourceRegion(t, 1, 0, 0, 0, t, 0, &box);
  EXPECT_EQ(std::memcmp(t->SubresourceBytes(1), blocks + 24, 8), 0);
  t->Release();
  ReleaseDevice();
}

// Maps a 64-byte buffer once for each pairing of usage, CPU access and map type, then checks that
// a second map of a mapped buffer fails and that a deferred context refuses a read.
TEST_F(StandInTest, MapsFollowUsageRules) {
  MakeDevice();
  struct Case {
    uint32_t usage;
    uint32_t bind;
    uint32_t cpu;
    uint32_t type;
    bool allowed;
  };
  const Case cases[] = {
      {kUsageDynamic, kBindVertexBuffer, kCpuAccessWrite, kMapWriteDiscard, true},
      {kUsageDynamic, kBindVertexBuffer, kCpuAccessWrite, kMapWriteNoOverwrite, true},
      {kUsageDynamic, kBindVertexBuffer, kCpuAccessWrite, kMapWrite, false},
      {kUsageDefault, kBindVertexBuffer, 0, kMapWriteDiscard, false},
      {kUsageStaging, 0, kCpuAccessRead, kMapRead, true},
      {kUsageStaging, 0, kCpuAccessRead, kMapWrite, false},
      {kUsageStaging, 0, kCpuAccessRead | kCpuAccessWrite, kMapReadWrite, true},
      {kUsageStaging, 0, kCpuAccessWrite, kMapWriteDiscard, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.usage << " " << c.type);
    BufferDesc desc{64, c.usage, c.bind, c.cpu, 0, 0};
    Buffer* buffer = nullptr;
    ASSERT_EQ(device->CreateBuffer(&desc, nullptr, &buffer), kOk);
    // The violation is announced before the call that causes it, and only for the forbidden cases,
    // so an allowed map that breaks the rule still counts as unexpected.
    if (!c.allowed) recorder.ExpectViolation(Rule::ForbiddenMap);
    MappedSubresource m;
    EXPECT_EQ(context->Map(buffer, 0, c.type, 0, &m), c.allowed ? kOk : kInvalidArg);
    if (c.allowed) {
      // A discarding map hands out memory filled with 0xCD, not the old contents. Byte 63 is the
      // last of the buffer, so this also shows that the fill reaches the end.
      if (c.type == kMapWriteDiscard) {
        EXPECT_EQ(static_cast<uint8_t*>(m.data)[63], 0xCD);  // discarded
      }
      // The second map uses a type that was accepted a moment ago, so only the open map can be the
      // reason for its refusal. It leaves the first map in place, and one Unmap ends it.
      recorder.ExpectViolation(Rule::ForbiddenMap);
      MappedSubresource again;
      EXPECT_EQ(context->Map(buffer, 0, c.type, 0, &again), kInvalidArg);  // mapped twice
      context->Unmap(buffer, 0);
    }
    buffer->Release();
  }
  // A deferred context maps only for discard.
  DeviceContext* deferred = nullptr;
  // The staging buffer below has read access, and the table shows the immediate context accepting
  // such a read map, so this refusal comes from the deferred context alone.
  ASSERT_EQ(device->CreateDeferredContext(0, &deferred), kOk);
  BufferDesc staging{64, kUsageStaging, 0, kCpuAccessRead, 0, 0};
  Buffer* buffer = nullptr;
  ASSERT_EQ(device->CreateBuffer(&staging, nullptr, &buffer), kOk);
  recorder.ExpectViolation(Rule::ForbiddenMap);
  MappedSubresource m;
  EXPECT_EQ(deferred->Map(buffer, 0, kMapRead, 0, &m), kInvalidArg);
  buffer->Release();
  deferred->Release();
  ReleaseDevice();
}

// Each copy breaks the rules in one way and must record exactly one BadCopy. The three textures
// are shared by the cases, so none of them may depend on what an earlier one did.
TEST_F(StandInTest, BadCopiesAreRefused) {
  MakeDevice();
  const Texture2DDesc d = TextureDesc(4, 4, kFormatR8G8B8A8Unorm, kUsageDefault, kBindShaderResource, 0);
  const Texture2DDesc bigger = TextureDesc(8, 4, kFormatR8G8B8A8Unorm, kUsageDefault, kBindShaderResource, 0);
  // R32_FLOAT texels are 4 bytes, just like those of a, and the size is equal too. Only the format
  // family differs, so a check on byte sizes alone would let this copy through.
  const Texture2DDesc other = TextureDesc(4, 4, kFormatR32Float, kUsageDefault, kBindShaderResource, 0);
  Texture2D *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &a), kOk);
  ASSERT_EQ(device->CreateTexture2D(&bigger, nullptr, &b), kOk);
  ASSERT_EQ(device->CreateTexture2D(&other, nullptr, &c), kOk);
  // The box is 4 wide from x = 2 and ends at 6, outside the 4-wide source. The destination in that
  // case is 8 wide and has room for it, so the source is the only thing at fault.
  const Box outside{2, 2, 0, 6, 4, 1};
  struct Case {
    const char* what;
    // The lambdas hold the textures and context by reference and run only in the loop below, so
    // the textures must stay alive until it ends.
    std::function<void()> copy;
  };
  // In the fifth case the whole 8 x 4 of b would go to x = 2 of a and end at 10, past a width of
  // 4. In the last, source and destination are the same level of the same texture.
  const Case cases[] = {
      {"onto itself", [&] { context->CopyResource(a, a); }},
      {"different sizes", [&] { context->CopyResource(a, b); }},
      {"different families", [&] { context->CopyResource(a, c); }},
      {"box outside the source", [&] { context->CopySubresourceRegion(b, 0, 0, 0, 0, a, 0, &outside); }},
      {"region outside the destination", [&] { context->CopySubresourceRegion(a, 0, 2, 0, 0, b, 0, nullptr); }},
      {"same sub-resource", [&] { context->CopySubresourceRegion(a, 0, 0, 0, 0, a, 0, nullptr); }},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    // Starting from an empty list makes entry 0 the one this case produced. The count is asserted
    // before that entry is read.
    recorder.ClearViolations();
    cs.copy();
    ASSERT_EQ(recorder.Violations().size(), 1u);
    EXPECT_EQ(recorder.Violations()[0].rule, Rule::BadCopy);
  }
  // Takes away the violation the last case left, since none of them was announced with
  // ExpectViolation.
  recorder.ClearViolations();
  a->Release();
  b->Release();
  c->Release();
  ReleaseDevice();
}

// Checks that a clear converts its float colour or depth to the byte layout of the view's format,
// first for a BGRA target and then for packed depth and stencil.
TEST_F(StandInTest, ClearsWriteTheViewFormatsBytes) {
  MakeDevice();
  const Texture2DDesc colour = TextureDesc(3, 2, kFormatB8G8R8A8Unorm, kUsageDefault, kBindRenderTarget, 0);
  Texture2D* target = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&colour, nullptr, &target), kOk);
  RenderTargetView* rtv = nullptr;
  ASSERT_EQ(device->CreateRenderTargetView(target, nullptr, &rtv), kOk);
  // The components are given as red, green, blue, alpha whatever the format, so the clear has to
  // swap red and blue for this target. Green 0.5 x 255 = 127.5 rounds up to 128.
  const float c[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  context->ClearRenderTargetView(rtv, c);
  // Row 1 and byte 8 (x = 2) are the last texel of the 3 x 2 target, so the clear must have gone
  // through both rows.
  const uint8_t* p = target->SubresourceBytes(0) + target->Layout(0).rowPitch + 8;
  EXPECT_EQ(p[0], 0);    // blue
  EXPECT_EQ(p[1], 128);  // green
  EXPECT_EQ(p[2], 255);  // red
  EXPECT_EQ(p[3], 255);
  // Depth 24 / stencil 8: clearing depth keeps the stencil.
  const Texture2DDesc ds = TextureDesc(2, 2, kFormatR24G8Typeless, kUsageDefault, kBindDepthStencil, 0);
  Texture2D* depth = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&ds, nullptr, &depth), kOk);
  // The resource is typeless, so the view has to name the depth format; without it there would be
  // no telling how to encode the cleared value.
  ViewDesc vd{kFormatD24UnormS8Uint, kViewTexture2D, 0, 0, 0, 0, 0};
  DepthStencilView* dsv = nullptr;
  ASSERT_EQ(device->CreateDepthStencilView(depth, &vd, &dsv), kOk);
  context->ClearDepthStencilView(dsv, kClearDepth | kClearStencil, 1.0f, 7);
  // Only the depth flag is given, so the stencil argument 0 must be ignored and the 7 from the
  // first clear must survive in the top 8 bits.
  context->ClearDepthStencilView(dsv, kClearDepth, 0.75f, 0);
  uint32_t word;
  std::memcpy(&word, depth->SubresourceBytes(0), 4);
  EXPECT_EQ(word, (7u << 24) | 12582911u);  // round(0.75 x (2^24 - 1))
  rtv->Release();
  target->Release();
  dsv->Release();
  depth->Release();
  ReleaseDevice();
}

// Without pixel work a clear only counts; copies still move the bytes (an
// upload made then must be there once pixel work is back on).
TEST_F(StandInTest, WithoutPixelWorkClearsAreCountedButLeaveTheBytesWhileCopiesAct) {
  MakeDevice();
  const Texture2DDesc desc = TextureDesc(4, 4, kFormatR8G8B8A8Unorm, kUsageDefault, kBindRenderTarget, 0);
  Texture2D* target = nullptr;
  Texture2D* source = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &target), kOk);
  ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &source), kOk);
  // Writing straight into the storage puts a known pattern there without a recorded call, so the
  // counts taken below are not touched. The texture has one sub-resource, so ByteSize covers
  // exactly it.
  std::memset(source->SubresourceBytes(0), 0x5A, source->ByteSize());
  RenderTargetView* rtv = nullptr;
  ASSERT_EQ(device->CreateRenderTargetView(target, nullptr, &rtv), kOk);
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Reads texel (3, 3), the last of the 4 x 4 target, so a copy or clear that stops early is
  // noticed.
  auto lastRow = [&] {
    uint32_t word;
    std::memcpy(&word, target->SubresourceBytes(0) + 3 * target->Layout(0).rowPitch + 12, 4);
    return word;
  };
  recorder.SetPixelWork(false);
  // The counts are taken now and compared as differences, so calls made earlier don't matter.
  const uint64_t clears = recorder.Count(Call::ClearRenderTargetView), copies = recorder.Count(Call::CopyResource);
  context->ClearRenderTargetView(rtv, white);
  // The target has not been written since its creation, so it still holds zeros.
  EXPECT_EQ(lastRow(), 0u);
  EXPECT_EQ(recorder.Count(Call::ClearRenderTargetView), clears + 1);
  context->CopyResource(target, source);
  EXPECT_EQ(lastRow(), 0x5A5A5A5Au);
  EXPECT_EQ(recorder.Count(Call::CopyResource), copies + 1);
  // A new pattern lets the region copy be told from the full copy before it; with 0x5A again the
  // check would pass even if nothing were copied.
  std::memset(source->SubresourceBytes(0), 0x3C, source->ByteSize());
  context->CopySubresourceRegion(target, 0, 0, 0, 0, source, 0, nullptr);
  EXPECT_EQ(lastRow(), 0x3C3C3C3Cu);
  EXPECT_TRUE(recorder.UnexpectedViolations().empty());
  // Back on: the clear writes every row.
  recorder.SetPixelWork(true);
  context->ClearRenderTargetView(rtv, white);
  EXPECT_EQ(lastRow(), 0xFFFFFFFFu);
  rtv->Release();
  target->Release();
  source->Release();
  ReleaseDevice();
}

// Each description in the table must be refused with kInvalidArg, one violation and no texture;
// the second part does the same for views of a valid typeless texture.
TEST_F(StandInTest, CreationRefusesWhatTheInterfaceRefuses) {
  MakeDevice();
  struct Case {
    const char* what;
    Texture2DDesc desc;
  };
  // The flag and the six slices are right for a cube, so the 8 x 4 faces are the only reason to
  // refuse it.
  Texture2DDesc cube = TextureDesc(8, 4, kFormatR8G8B8A8Unorm, kUsageDefault, kBindShaderResource, 0);
  cube.arraySize = 6;
  cube.miscFlags = kMiscTextureCube;
  Texture2DDesc levels = TextureDesc(8, 8, kFormatR8G8B8A8Unorm, kUsageDefault, kBindShaderResource, 0);
  // An 8 x 8 texture has at most four levels (8, 4, 2, 1), so five is one too many.
  levels.mipLevels = 5;
  // The width 16385 is one past the limit. The last entry keeps to that limit, but 16384 x 16384
  // texels of 16 bytes make 4 GiB; in 32 bits that product would wrap to 0 and look small.
  const Case cases[] = {
      {"depth format viewed by shaders",
       TextureDesc(4, 4, kFormatD24UnormS8Uint, kUsageDefault, kBindShaderResource, 0)},
      {"unknown format", TextureDesc(4, 4, 0, kUsageDefault, kBindShaderResource, 0)},
      {"too wide", TextureDesc(16385, 4, kFormatR8G8B8A8Unorm, kUsageDefault, kBindShaderResource, 0)},
      {"default with CPU access", TextureDesc(4, 4, kFormatR8G8B8A8Unorm, kUsageDefault, 0, kCpuAccessRead)},
      {"dynamic with read",
       TextureDesc(4, 4, kFormatR8G8B8A8Unorm, kUsageDynamic, kBindShaderResource, kCpuAccessRead | kCpuAccessWrite)},
      {"block format target", TextureDesc(4, 4, kFormatBC1Unorm, kUsageDefault, kBindRenderTarget, 0)},
      {"cube not square", cube},
      {"too many levels", levels},
      {"above 2 GiB", TextureDesc(16384, 16384, kFormatR32G32B32A32Float, kUsageDefault, kBindShaderResource, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder.ExpectViolation(Rule::InvalidArgument);
    Texture2D* t = nullptr;
    EXPECT_EQ(device->CreateTexture2D(&c.desc, nullptr, &t), kInvalidArg);
    EXPECT_EQ(t, nullptr);
  }
  // Views must fit the resource's family and binding.
  const Texture2DDesc typeless = TextureDesc(4, 4, kFormatR8G8B8A8Typeless, kUsageDefault, kBindShaderResource, 0);
  Texture2D* t = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&typeless, nullptr, &t), kOk);
  ShaderResourceView* srv = nullptr;
  // The second argument announces two violations at once, for the two refused views that follow.
  recorder.ExpectViolation(Rule::InvalidArgument, 2);
  // With no description the view takes the format of the resource, and a typeless one doesn't say
  // how to read the texels.
  EXPECT_EQ(device->CreateShaderResourceView(t, nullptr, &srv), kInvalidArg);  // typeless view
  // R32_FLOAT has the same 4-byte texel as the resource but belongs to another family, so matching
  // sizes are not enough.
  ViewDesc wrongFamily{kFormatR32Float, kViewTexture2D, 0, 0, 1, 0, 0};
  EXPECT_EQ(device->CreateShaderResourceView(t, &wrongFamily, &srv), kInvalidArg);
  ViewDesc good{kFormatR8G8B8A8Unorm, kViewTexture2D, 0, 0, 1, 0, 0};
  ASSERT_EQ(device->CreateShaderResourceView(t, &good, &srv), kOk);
  srv->Release();
  t->Release();
  ReleaseDevice();
}

// The conflict is checked at the draw: binding the texture as input and target records nothing by
// itself, and once the input is unbound the next draw passes.
TEST_F(StandInTest, ResourceBoundAsInputAndTargetAtADraw) {
  MakeDevice();
  const Texture2DDesc d =
      TextureDesc(4, 4, kFormatR8G8B8A8Unorm, kUsageDefault, kBindRenderTarget | kBindShaderResource, 0);
  Texture2D* t = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &t), kOk);
  RenderTargetView* rtv = nullptr;
  ShaderResourceView* srv = nullptr;
  ASSERT_EQ(device->CreateRenderTargetView(t, nullptr, &rtv), kOk);
  ASSERT_EQ(device->CreateShaderResourceView(t, nullptr, &srv), kOk);
  // Slot 3 is used rather than 0, so the check has to look beyond the first input slot.
  context->PSSetShaderResources(3, 1, &srv);
  context->OMSetRenderTargets(1, &rtv, nullptr);
  recorder.ExpectViolation(Rule::InputAndTarget);
  context->Draw(3, 0);
  EXPECT_EQ(recorder.Violations().size(), 1u);
  ShaderResourceView* none = nullptr;
  context->PSSetShaderResources(3, 1, &none);
  context->Draw(3, 0);
  // The count is still 1, so the second draw added nothing; the null view in slot 3 ended the
  // conflict.
  EXPECT_EQ(recorder.Violations().size(), 1u);
  // Both draws are in the log, including the one that broke the rule. Targets are logged by the id
  // of the view, not of the texture.
  ASSERT_EQ(context->Draws().size(), 2u);
  EXPECT_EQ(context->Draws()[1].targets[0], rtv->Id());
  rtv->Release();
  srv->Release();
  t->Release();
  ReleaseDevice();
}

// A view of one mip level read while another level of the same texture is
// the target (a mip chain made level by level) shares no sub-resource.
TEST_F(StandInTest, AnotherMipLevelOfTheTargetsTextureMayBeRead) {
  MakeDevice();
  Texture2DDesc d = TextureDesc(4, 4, kFormatR8G8B8A8Unorm, kUsageDefault, kBindRenderTarget | kBindShaderResource, 0);
  d.mipLevels = 2;
  Texture2D* t = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &t), kOk);
  // The third value is the first level and the fifth the number of levels: level 1 alone, level 0
  // alone, and both levels from 0.
  const ViewDesc level1{kFormatR8G8B8A8Unorm, kViewTexture2D, 1, 0, 1, 0, 0};
  const ViewDesc level0{kFormatR8G8B8A8Unorm, kViewTexture2D, 0, 0, 1, 0, 0};
  const ViewDesc both{kFormatR8G8B8A8Unorm, kViewTexture2D, 0, 0, 2, 0, 0};
  RenderTargetView* rtv = nullptr;
  ShaderResourceView* top = nullptr;
  ShaderResourceView* whole = nullptr;
  ASSERT_EQ(device->CreateRenderTargetView(t, &level1, &rtv), kOk);
  ASSERT_EQ(device->CreateShaderResourceView(t, &level0, &top), kOk);
  ASSERT_EQ(device->CreateShaderResourceView(t, &both, &whole), kOk);
  context->OMSetRenderTargets(1, &rtv, nullptr);
  context->PSSetShaderResources(0, 1, &top);
  context->Draw(3, 0);
  EXPECT_TRUE(recorder.Violations().empty());
  // This view covers levels 0 and 1 while level 1 is the target, so one shared level is enough for
  // a violation.
  context->PSSetShaderResources(0, 1, &whole);
  recorder.ExpectViolation(Rule::InputAndTarget);
  context->Draw(3, 0);
  EXPECT_EQ(recorder.Violations().size(), 1u);
  ShaderResourceView* none = nullptr;
  context->PSSetShaderResources(0, 1, &none);
  rtv->Release();
  top->Release();
  whole->Release();
  t->Release();
  ReleaseDevice();
}

// A vertex shader description with three inputs, one output and two bindings. The tests below
// depend on these counts for sizes and byte offsets and on the semantics for layout matching, so a
// change here has to be carried through them.
ShaderCode VertexCode() {
  ShaderCode code;
  code.stage = kStageVertex;
  code.kernel = "";
  // An entry is semantic, semantic index, component type and component count. Type 3 is float and
  // 1 unsigned integer.
  code.inputs = {{"POSITION", 0, 3, 3}, {"TEXCOORD", 1, 3, 2}, {"BLENDINDICES", 0, 1, 4}};
  code.outputs = {{"SV_Position", 0, 3, 4}};
  code.bindings = {{0, 0}, {1, 2}};
  return code;
}

TEST(ShaderCode, RoundTripsAndRefusesMalformedBytes) {
  const std::vector<uint8_t> bytes = WriteShaderCode(VertexCode());
  // A header of 32 bytes, 24 for each of the 3 + 1 signature entries and 4 for each of the 2
  // bindings: 32 + 96 + 8 = 136.
  ASSERT_EQ(bytes.size(), 32u + 4u * 24u + 2u * 4u);
  ShaderCode back;
  std::string error;
  ASSERT_TRUE(ParseShaderCode(bytes.data(), bytes.size(), &back, &error)) << error;
  EXPECT_EQ(back.inputs[1].semantic, "TEXCOORD");
  EXPECT_EQ(back.inputs[1].index, 1);
  EXPECT_EQ(back.outputs[0].semantic, "SV_Position");
  EXPECT_EQ(back.bindings[1].slot, 2);
  struct Case {
    const char* what;
    size_t offset;  // byte to change, or the size to cut to when `cut`
    uint8_t value;
    bool cut;
  };
  // The offsets follow from that layout. The kernel name fills bytes 8 to 31, the first input's
  // name 32 to 51, its type and count are at 53 and 54, and the bindings start at 32 + 96 = 128. A
  // changed count no longer agrees with the 136 bytes given.
  const Case cases[] = {
      {"short", 31, 0, true},
      {"magic", 0, 'X', false},
      {"stage", 4, 9, false},
      {"counts", 5, 4, false},
      {"kernel unterminated", 31, 'k', false},
      {"name unterminated", 51, 'n', false},
      {"component type", 53, 7, false},
      {"component count", 54, 0, false},
      {"binding kind", 128, 9, false},
      {"trailing byte", bytes.size() + 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = bytes;
    if (c.cut) {
      // Cuts the bytes to 31, one less than the header, or grows them by one zero byte in the last
      // case.
      bad.resize(c.offset);
    } else {
      // Names are padded with zeros, so changing only the last byte would leave an earlier
      // terminator in place. The whole field is filled to remove them all; the same goes for the
      // 20-byte semantic name.
      if (c.offset == 31) std::memset(bad.data() + 8, 'k', 24);
      if (c.offset == 51) std::memset(bad.data() + 32, 'n', 20);
      bad[c.offset] = c.value;
    }
    EXPECT_FALSE(ParseShaderCode(bad.data(), bad.size(), nullptr, &error));
  }
  ShaderCode tooLong = VertexCode();
  // 24 characters fill the kernel field and leave no room for the terminator. The writer returns
  // no bytes at all rather than a shortened name.
  tooLong.kernel = std::string(24, 'k');
  EXPECT_TRUE(WriteShaderCode(tooLong).empty());
}

// Creates layouts against the signature in the shader code: one that fits, one with an input left
// unfed and one whose component type differs.
TEST_F(StandInTest, InputLayoutsAreCheckedAgainstTheSignature) {
  MakeDevice();
  const std::vector<uint8_t> code = WriteShaderCode(VertexCode());
  Shader* vs = nullptr;
  ASSERT_EQ(device->CreateVertexShader(code.data(), code.size(), nullptr, &vs), kOk);
  EXPECT_EQ(vs->Code().inputs.size(), 3u);
  // The same bytes are valid for a vertex shader, so the stage stored in them is what makes the
  // pixel shader fail.
  Shader* wrongStage = nullptr;
  recorder.ExpectViolation(Rule::InvalidArgument);
  EXPECT_EQ(device->CreatePixelShader(code.data(), code.size(), nullptr, &wrongStage), kInvalidArg);
  // The lower-case "position" feeds the input POSITION, so semantic names are compared without
  // regard to case. TEXCOORD starts at byte 12, after the three floats of the position.
  const InputElementDesc full[] = {
      {"position", 0, kFormatR32G32B32Float, 0, 0, kInputPerVertex, 0},
      {"TEXCOORD", 1, kFormatR32G32Float, 0, 12, kInputPerVertex, 0},
      {"BLENDINDICES", 0, kFormatR8G8B8A8Uint, 1, 0, kInputPerInstance, 1},
  };
  InputLayout* layout = nullptr;
  ASSERT_EQ(device->CreateInputLayout(full, 3, code.data(), code.size(), &layout), kOk);
  EXPECT_EQ(layout->Elements()[2].inputSlotClass, kInputPerInstance);
  layout->Release();
  // TEXCOORD index 0 does not feed the input TEXCOORD1.
  InputElementDesc missing[3] = {full[0], full[1], full[2]};
  missing[1].semanticIndex = 0;
  recorder.ExpectViolation(Rule::InvalidArgument);
  EXPECT_EQ(device->CreateInputLayout(missing, 3, code.data(), code.size(), &layout), kInvalidArg);
  // A float element on the unsigned input is accepted with a warning.
  InputElementDesc mismatched[3] = {full[0], full[1], full[2]};
  mismatched[2].format = kFormatR8G8B8A8Unorm;
  recorder.ExpectViolation(Rule::InvalidArgument);
  ASSERT_EQ(device->CreateInputLayout(mismatched, 3, code.data(), code.size(), &layout), kOk);
  // The mismatch was recorded as a violation, yet the call succeeded and gave a real layout that
  // has to be released.
  layout->Release();
  vs->Release();
  ReleaseDevice();
}

// A log entry's shader id names the kernel of that shader's description
// while it lives; any other id, and the id of a released shader, none.
TEST_F(StandInTest, AShadersIdNamesItsKernelWhileItLives) {
  MakeDevice();
  ShaderCode vertex = VertexCode();
  vertex.kernel = "model_vs";
  // This shader declares no inputs, outputs or bindings; the stage and the kernel name are enough
  // to create it.
  ShaderCode pixel;
  pixel.stage = kStagePixel;
  pixel.kernel = "model_ps";
  const std::vector<uint8_t> vertexBytes = WriteShaderCode(vertex);
  const std::vector<uint8_t> pixelBytes = WriteShaderCode(pixel);
  Shader* vs = nullptr;
  Shader* ps = nullptr;
  ASSERT_EQ(device->CreateVertexShader(vertexBytes.data(), vertexBytes.size(), nullptr, &vs), kOk);
  ASSERT_EQ(device->CreatePixelShader(pixelBytes.data(), pixelBytes.size(), nullptr, &ps), kOk);
  // The id is kept in a variable because it is looked up again after the shader has been released.
  const uint32_t vsId = vs->Id();
  EXPECT_EQ(recorder.ShaderKernel(vsId), "model_vs");
  EXPECT_EQ(recorder.ShaderKernel(ps->Id()), "model_ps");
  EXPECT_EQ(recorder.ShaderKernel(device->Id()), "");  // not a shader
  EXPECT_EQ(recorder.ShaderKernel(0), "");
  vs->Release();
  EXPECT_EQ(recorder.ShaderKernel(vsId), "");
  ps->Release();
  ReleaseDevice();
}

}  // namespace
}  // namespace sd3d_test

namespace sd3d_test {
namespace {

using namespace sd3d;

// Covers what differs between textures and buffers: a texture is addressed by sub-resource with
// padded rows, a buffer by byte range without padding.
TEST_F(StandInTest, MapsOfTexturesAndBufferUpdatesUseTheirPitches) {
  recorder.SetPitchAlignment(256);
  MakeDevice();
  Texture2DDesc d{};
  d.width = 3;
  d.height = 2;
  d.mipLevels = 2;
  d.arraySize = 2;
  d.format = kFormatR32Float;
  d.sampleDesc = {1, 0};
  d.usage = kUsageStaging;
  d.cpuAccessFlags = kCpuAccessRead | kCpuAccessWrite;
  Texture2D* t = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &t), kOk);
  // Two slices of two levels give four sub-resources. Number 3 is level 1 + slice 1 x 2 levels.
  ASSERT_EQ(t->SubresourceCount(), 4u);  // level + slice x levels
  MappedSubresource m;
  ASSERT_EQ(context->Map(t, 3, kMapWrite, 0, &m), kOk);  // slice 1, level 1 (1 x 1)
  // The row holds a single 4-byte texel, but its pitch is still rounded up to 256.
  EXPECT_EQ(m.rowPitch, 256u);
  const float value = 2.5f;
  std::memcpy(m.data, &value, 4);
  context->Unmap(t, 3);
  float back = 0;
  std::memcpy(&back, t->SubresourceBytes(3), 4);
  EXPECT_EQ(back, 2.5f);
  // Sub-resource 2 is the 3 x 2 level of slice 1. Its two rows take 256 bytes each, so the next
  // one starts 512 bytes later.
  EXPECT_EQ(t->Layout(3).offset, t->Layout(2).offset + 2u * 256u);
  recorder.ExpectViolation(Rule::InvalidArgument);
  context->Unmap(t, 3);  // not mapped
  t->Release();
  // Buffers are never pitched; a box updates a byte range.
  BufferDesc b{32, kUsageDefault, kBindVertexBuffer, 0, 0, 0};
  Buffer* buffer = nullptr;
  ASSERT_EQ(device->CreateBuffer(&b, nullptr, &buffer), kOk);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  // For a buffer, left and right are byte offsets, here 8 up to but not including 12, and the
  // other axes span one unit. There is only one row, so both pitches may be 0.
  const Box box{8, 0, 0, 12, 1, 1};
  context->UpdateSubresource(buffer, 0, &box, bytes, 0, 0);
  EXPECT_EQ(buffer->Bytes()[8], 1);
  EXPECT_EQ(buffer->Bytes()[11], 4);
  EXPECT_EQ(buffer->Bytes()[12], 0);
  recorder.ExpectViolation(Rule::InvalidArgument);
  // Bytes 30 to 33 run past the end of the 32-byte buffer. The update is refused as a whole: byte
  // 31 would be 2 if the part that fits had been written.
  const Box outside{30, 0, 0, 34, 1, 1};
  context->UpdateSubresource(buffer, 0, &outside, bytes, 0, 0);
  EXPECT_EQ(buffer->Bytes()[31], 0);
  buffer->Release();
  ReleaseDevice();
}

TEST_F(StandInTest, ClearsOfArraySlicesTouchOnlyTheirSlices) {
  MakeDevice();
  Texture2DDesc d{};
  d.width = d.height = 2;
  d.mipLevels = 1;
  d.arraySize = 3;
  d.format = kFormatR8G8B8A8Unorm;
  d.sampleDesc = {1, 0};
  d.bindFlags = kBindRenderTarget;
  Texture2D* t = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &t), kOk);
  // The last two values are the first slice and the number of slices, so the view covers slice 1
  // alone. With one level, the sub-resource number equals the slice.
  const ViewDesc slice1{kFormatR8G8B8A8Unorm, kViewTexture2DArray, 0, 0, 0, 1, 1};
  RenderTargetView* view = nullptr;
  ASSERT_EQ(device->CreateRenderTargetView(t, &slice1, &view), kOk);
  const float white[4] = {1, 1, 1, 1};
  context->ClearRenderTargetView(view, white);
  // Slices 0 and 2 lie on either side in storage, so a clear that starts too early or runs too far
  // would change one of them.
  EXPECT_EQ(t->SubresourceBytes(0)[0], 0);
  EXPECT_EQ(t->SubresourceBytes(1)[0], 255);
  EXPECT_EQ(t->SubresourceBytes(2)[0], 0);
  // Half-float targets take the half of each channel.
  Texture2DDesc h = d;
  h.arraySize = 1;
  h.format = kFormatR16G16B16A16Float;
  Texture2D* half = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&h, nullptr, &half), kOk);
  RenderTargetView* hv = nullptr;
  ASSERT_EQ(device->CreateRenderTargetView(half, nullptr, &hv), kOk);
  // Float channels are not clamped to 0..1 as UNORM ones are, so -2 must arrive: sign 0x8000 plus
  // exponent (1 + 15) << 10 = 0x4000 gives 0xC000. In the same way 0.5 is 14 << 10 = 0x3800.
  const float colour[4] = {1.0f, 0.5f, -2.0f, 0.0f};
  context->ClearRenderTargetView(hv, colour);
  uint16_t channels[4];
  std::memcpy(channels, half->SubresourceBytes(0), 8);
  EXPECT_EQ(channels[0], 0x3C00);
  EXPECT_EQ(channels[1], 0x3800);
  EXPECT_EQ(channels[2], 0xC000);
  EXPECT_EQ(channels[3], 0x0000);
  hv->Release();
  half->Release();
  view->Release();
  t->Release();
  ReleaseDevice();
}

}  // namespace
}  // namespace sd3d_test
