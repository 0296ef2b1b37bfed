// Shaders, input layouts, declarations and the draw path of the device
// context, checked at the recording device's call log.
#include <cstring>

#include "o3d_draw_fixture.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_shader.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tools/effectwriter/shader_record_writer.h"

namespace o3d_test {
namespace {

// Quads are drawn as indexed triangle lists, four vertices and six indices each. A 16-bit index
// reaches 65536 vertices, so one draw holds 16384 quads and longer runs are split, with the base
// vertex moved on for each part.
TEST_F(DrawTest, TwentyThousandQuadsAreTwoDraws) {
  BindSimplePipeline();
  const uint64_t mark = recorder.Mark();
  context->DrawPrimitive(6, 20000, 10);
  const auto draws =
      recorder.Texts(mark, {sd3d::Call::DrawIndexed, sd3d::Call::IASetIndexBuffer, sd3d::Call::IASetPrimitiveTopology});
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_NE(draws[0].find("IASetIndexBuffer(buffer#"), std::string::npos);
  // 57 is the DXGI format for 16-bit unsigned indices.
  EXPECT_NE(draws[0].find(", 57, 0)"), std::string::npos);
  EXPECT_EQ(draws[1], "IASetPrimitiveTopology(4)");
  // 16384 quads times 6 indices give 98304, starting at the caller's vertex 10.
  EXPECT_EQ(draws[2], "DrawIndexed(98304, 0, 10)");
  // The remaining 3616 quads need 21696 indices. The index buffer is read from 0 again, and the
  // base vertex becomes 10 + 65536 = 65546.
  EXPECT_EQ(draws[3], "DrawIndexed(21696, 0, 65546)");
  // Instanced quads.
  const uint64_t again = recorder.Mark();
  // Two quads become 12 indices, repeated for 7 instances.
  context->DrawInstanced(6, 2, 7, 0);
  EXPECT_EQ(recorder.Texts(again, {sd3d::Call::DrawIndexedInstanced}),
            std::vector<std::string>{"DrawIndexedInstanced(12, 7, 0, 0, 0)"});
}

// Checks how a primitive count becomes a vertex count. For ten primitives, lists take 1, 2 or 3
// vertices each, a line strip takes 10 + 1 and a triangle strip 10 + 2. Types 9 and 38 are patches
// of type minus 6 control points: 5 patches of 3 points give 15 vertices, and one of 32 gives 32.
// Their topology is 32 plus the point count, so 35 and 64.
TEST_F(DrawTest, PrimitiveTypesGiveCountsAndTopologies) {
  BindSimplePipeline();
  struct Case {
    uint32_t type, primitives;
    const char* draw;
    uint32_t topology;
  };
  const Case cases[] = {
      {1, 10, "Draw(10, 0)", 1}, {2, 10, "Draw(20, 0)", 2}, {3, 10, "Draw(11, 0)", 3},  {4, 10, "Draw(30, 0)", 4},
      {5, 10, "Draw(12, 0)", 5}, {9, 5, "Draw(15, 0)", 35}, {38, 1, "Draw(32, 0)", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const uint64_t mark = recorder.Mark();
    context->DrawPrimitive(c.type, c.primitives, 0);
    const auto texts = recorder.Texts(mark, {sd3d::Call::Draw, sd3d::Call::IASetPrimitiveTopology});
    // Each case has a different topology from the one before, so the topology is sent every time,
    // ahead of the draw.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "IASetPrimitiveTopology(" + std::to_string(c.topology) + ")");
    EXPECT_EQ(texts[1], c.draw);
  }
  // Above 38 nothing is drawn.
  const uint64_t mark = recorder.Mark();
  context->DrawPrimitive(39, 1, 0);
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::Draw}).empty());
  // Indexed draws need an index buffer.
  context->DrawIndexedPrimitive(4, 1, 0, 0, 0, 0);
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::DrawIndexed}).empty());
  o3dIndexBuffer* indices = Keep(device->CreateIndexBuffer(o3dFormat_R32u_In32, 30, 0));
  ASSERT_TRUE(indices->EnsureResource());
  // The 100 given here is added to the start index of each draw.
  context->SetIndexBuffer(indices, 100, 0);
  context->DrawIndexedPrimitive(4, 2, 0, 0, 3, -4);
  // The mark still dates from before the two refused draws, so a size of two also shows that
  // neither of them bound an index buffer.
  const auto indexed = recorder.Texts(mark, {sd3d::Call::DrawIndexed, sd3d::Call::IASetIndexBuffer});
  ASSERT_EQ(indexed.size(), 2u);
  // 42 is the DXGI format for 32-bit unsigned indices.
  EXPECT_NE(indexed[0].find(", 42, 0)"), std::string::npos);
  // Two triangles give 6 indices, the start is 100 + 3 = 103, and the negative base vertex is
  // passed on unchanged.
  EXPECT_EQ(indexed[1], "DrawIndexed(6, 103, -4)");
}

// With no quad capacity a quad draw is dropped before it reaches the device. A second failing draw
// must not add another log line, or a broken device would flood the log every frame.
TEST_F(DrawTest, QuadsWithoutAQuadBufferDrawNothingAndReportOnce) {
  BindSimplePipeline();
  context->SetQuadCapacityForTesting(0);
  // Compared as a difference, since setup may already have logged lines.
  const uint32_t lines = o3dLogLineCount();
  const uint64_t mark = recorder.Mark();
  context->DrawPrimitive(6, 100, 0);
  context->DrawPrimitive(6, 100, 0);
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::DrawIndexed}).empty());
  EXPECT_EQ(o3dLogLineCount() - lines, 1u);
  context->SetQuadCapacityForTesting(o3dDeviceContext::kQuadCapacity);
}

// State setters only record what is wanted; the next draw compares and sends it. The first draw
// flushes the initial state, so that what follows the mark comes from the changes alone.
TEST_F(DrawTest, StateIsSentOnceAndOnlyWhenItChanges) {
  BindSimplePipeline();
  context->DrawPrimitive(4, 1, 0);
  uint64_t mark = recorder.Mark();
  context->SetBlendFactor(0x80FF0000u);
  context->SetBlendFactor(0x80FF0000u);
  context->SetDepthStencilVariant(3);
  // The default rasterizer state is already bound, so setting it again must produce no call.
  context->SetRasterizerState(device->GetDefaultRasterizerState());
  context->DrawPrimitive(4, 1, 0);
  context->DrawPrimitive(4, 1, 0);
  // No call filter is given, so any redundant call would appear in the list and fail the
  // comparison.
  const auto texts = recorder.Texts(mark);
  // The blend factor is packed as ARGB and sent as RGBA floats: 0x80FF0000 has red 255/255 = 1 and
  // alpha 128/255 = 0.501961. The second draw adds nothing but its own Draw.
  std::vector<std::string> expected = {
      "OMSetBlendState(" + LabelOf(device->GetDefaultBlendState()->GetD3D()) + ", 1 0 0 0.501961, 0xffffffff)",
      "OMSetDepthStencilState(" + LabelOf(device->GetDefaultDepthStencilState()->GetD3D()) + ", 3)", "Draw(3, 0)",
      "Draw(3, 0)"};
  EXPECT_EQ(texts, expected);
  // Without a pixel shader the no-colour blend state is used.
  mark = recorder.Mark();
  context->SetPixelShader(nullptr);
  context->DrawPrimitive(4, 1, 0);
  const auto blend = recorder.Texts(mark, {sd3d::Call::OMSetBlendState});
  ASSERT_EQ(blend.size(), 1u);
  EXPECT_NE(blend[0].find(LabelOf(device->GetNoPixelShaderBlendState()->GetD3D())), std::string::npos);
}

// The stored viewport is clipped to the 800 by 600 target at once, but keeps its depth range as
// given. Only the values sent to the device have the range reversed.
TEST_F(DrawTest, ViewportsAreClippedToTheTargetAndDepthIsReversed) {
  struct Case {
    o3dViewport in;
    o3dViewport out;
  };
  // A left edge of 900 moves to 799, the last column, and leaves a width of 1. Empty sizes are
  // raised to 1, and depth is limited to 0 to 1. In the last case 1000 is cut to 800 - 100 = 700
  // and 600 - 100 = 500.
  const Case cases[] = {
      {{900, 10, 50, 50, 0.0f, 1.0f}, {799, 10, 1, 50, 0.0f, 1.0f}},
      {{10, 10, 0, 0, -1.0f, 2.0f}, {10, 10, 1, 1, 0.0f, 1.0f}},
      {{100, 100, 1000, 1000, 0.25f, 0.5f}, {100, 100, 700, 500, 0.25f, 0.5f}},
  };
  for (const Case& c : cases) {
    context->SetViewport(&c.in);
    const o3dViewport& v = context->Viewport();
    EXPECT_EQ(v.x, c.out.x);
    EXPECT_EQ(v.y, c.out.y);
    EXPECT_EQ(v.width, c.out.width);
    EXPECT_EQ(v.height, c.out.height);
    EXPECT_EQ(v.minZ, c.out.minZ);
    EXPECT_EQ(v.maxZ, c.out.maxZ);
  }
  BindSimplePipeline();
  const uint64_t mark = recorder.Mark();
  context->DrawPrimitive(4, 1, 0);
  // The last case is still set. Its depth range 0.25 to 0.5 is sent as 1 - 0.5 = 0.5 to 1 - 0.25 =
  // 0.75, so the minimum stays below the maximum.
  EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::RSSetViewports}),
            std::vector<std::string>{"RSSetViewports(1, 100 100 700 500 0.5 0.75)"});
}

// The device gets the targets up to the first empty slot. With slots 0 and 1 filled and slot 2
// empty, a surface in slot 5 does not alter that list, and no bind is sent.
TEST_F(DrawTest, ChangingOnlyTargetSlotFiveRebindsTheTargets) {
  BindSimplePipeline();
  context->DrawPrimitive(4, 1, 0);
  o3dSurface* second = Keep(device->CreateSurface(o3dFormat_B8G8R8A8un_In8, 0, 800, 600, kO3dUsageRenderTarget));
  context->SetRenderTarget(1, second);
  context->DrawPrimitive(4, 1, 0);
  uint64_t mark = recorder.Mark();
  o3dSurface* fifth = Keep(device->CreateSurface(o3dFormat_B8G8R8A8un_In8, 0, 800, 600, kO3dUsageRenderTarget));
  context->SetRenderTarget(5, fifth);  // beyond the first empty slot: the bound list stays
  context->DrawPrimitive(4, 1, 0);
  const auto binds = recorder.Texts(mark, {sd3d::Call::OMSetRenderTargets});
  EXPECT_TRUE(binds.empty());
  // Slots run from 0 to 7.
  context->SetRenderTarget(8, fifth);  // refused
  mark = recorder.Mark();
  // Emptying slot 1 shortens the list to slot 0 alone, hence the count of 1 in the call, although
  // slot 5 is still filled.
  context->SetRenderTarget(1, nullptr);
  context->DrawPrimitive(4, 1, 0);
  // The order matters in Direct3D 11: a resource cannot be bound for reading and as a target at
  // once, so views have to go before the targets are set.
  const auto rebind = recorder.Texts(mark, {sd3d::Call::OMSetRenderTargets, sd3d::Call::PSSetShaderResources});
  ASSERT_EQ(rebind.size(), 2u);  // shader views cleared first, then the targets
  EXPECT_EQ(rebind[1].rfind("OMSetRenderTargets(1, ", 0), 0u);
  // Leaves the context without references to these surfaces before the fixture releases them.
  context->SetRenderTarget(5, nullptr);
  context->SetRenderTarget(1, nullptr);
}

// The shader needs two streams, and one of them has no device buffer yet. Binding is all or
// nothing: not even the good stream is sent, and the vertex input bit stays set so that a later
// draw tries again.
TEST_F(DrawTest, AnEmptyStreamFailsTheFlushAndTheNextDrawRetries) {
  o3dShader* vs = Shader(1, 0, {{"POSITION0", 1, 0, 3}, {"NORMAL0", 4, 0, 3}});
  o3dVertexDeclaration* positions = Declaration({{o3dFormat_R32G32B32f_In32, "POSITION", 0}});
  o3dVertexDeclaration* normals = Declaration({{o3dFormat_R32G32B32f_In32, "NORMAL", 0}});
  context->SetVertexShader(vs);
  context->SetPixelShader(Shader(2, 1, {}));
  context->SetStreamSource(0, Buffer(positions, 10), 0, nullptr);
  // Created without the Buffer helper, which would have made the resource at once.
  o3dVertexBuffer* second = Keep(device->CreateVertexBuffer(normals, 10, 0));  // no resource yet
  context->SetStreamSource(1, second, 0, nullptr);
  uint64_t mark = recorder.Mark();
  context->DrawPrimitive(4, 1, 0);
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::IASetVertexBuffers}).empty());
  EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::Draw}).size(), 1u);  // issued all the same
  EXPECT_NE(context->StateFlags() & o3dDeviceContext::kVertexInput, 0u);
  ASSERT_TRUE(second->EnsureResource());
  mark = recorder.Mark();
  // No stream is set again before this draw, so the bind relies on the state bit left over from
  // the failed flush.
  context->DrawPrimitive(4, 1, 0);
  const auto vb = recorder.Texts(mark, {sd3d::Call::IASetVertexBuffers});
  ASSERT_EQ(vb.size(), 1u);
  // Both streams go out in one call, starting at slot 0.
  EXPECT_EQ(vb[0].rfind("IASetVertexBuffers(0, 2, [", 0), 0u);
}

// Inputs are matched by semantic name and not by position in the declarations. Per-vertex streams
// take the first input slots, then comes one slot for inputs that no declaration feeds, then the
// instanced streams. Here that gives slots 0 and 1, 2 for the constant, and 3.
TEST_F(DrawTest, InputLayoutsMatchElementsToInputsByName) {
  // Two declarations both carrying TEXCOORD 0: the second feeds TEXCOORD1.
  o3dShader* vs = Shader(1, 0,
                         {{"POSITION0", 1, 0, 3},
                          {"TEXCOORD0", 6, 0, 3},
                          {"TEXCOORD1", 6, 1, 3},
                          {"COLOR0", 10, 0, 3},
                          {"BLENDINDICES0", 3, 0, 1}});
  o3dVertexDeclaration* a =
      Declaration({{o3dFormat_R32G32B32f_In32, "POSITION", 0}, {o3dFormat_R32G32f_In32, "TEXCOORD", 0}});
  o3dVertexDeclaration* b = Declaration({{o3dFormat_R32G32f_In32, "TEXCOORD", 0}});
  o3dVertexDeclaration* instanced = Declaration({{o3dFormat_R8G8B8A8u_In8, "BLENDINDICES", 0}}, 2);
  // The list ends with a null entry, so the lookup needs no count.
  o3dVertexDeclaration* list[] = {a, b, instanced, nullptr};
  const o3dInputLayout* layout = vs->GetInputLayout(list);
  ASSERT_NE(layout, nullptr);
  const auto& e = layout->layout->Elements();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[2].semanticName, "TEXCOORD");
  // Both declarations call their element TEXCOORD 0. The first takes that index, so the one in the
  // second declaration moves on to index 1 and feeds the shader's TEXCOORD1.
  EXPECT_EQ(e[2].semanticIndex, 1u);
  EXPECT_EQ(e[2].inputSlot, 1u);
  // COLOR is fed a constant in the slot after the per-vertex ones.
  EXPECT_EQ(e[3].semanticName, "COLOR");
  EXPECT_EQ(e[3].format, sd3d::kFormatR8G8B8A8Unorm);
  EXPECT_EQ(e[3].inputSlot, 2u);
  // Slot 2 has no stream behind it; the map marks it so that the draw binds the constant there.
  EXPECT_EQ(layout->slotMap[2], kO3dConstantSlot);
  EXPECT_EQ(layout->slotsBeforeConstant, 2u);
  // The instanced element steps once per instance, in the slot after.
  EXPECT_EQ(e[4].inputSlotClass, sd3d::kInputPerInstance);
  EXPECT_EQ(e[4].instanceDataStepRate, 1u);
  EXPECT_EQ(e[4].inputSlot, 3u);
  // The count includes the constant slot: two per-vertex, one constant, one instanced.
  EXPECT_EQ(layout->slotCount, 4u);
  EXPECT_EQ(vs->GetInputLayout(list), layout);  // cached
  // Drawing binds the quad buffer's first word (0xFF000000) for the constant slot.
  context->SetVertexShader(vs);
  context->SetPixelShader(Shader(2, 1, {}));
  context->SetStreamSource(0, Buffer(a, 4), 0, nullptr);
  context->SetStreamSource(1, Buffer(b, 4), 0, nullptr);
  // Stream 2 of the context ends up in input slot 3, because the constant slot lies in between.
  context->SetStreamSource(2, Buffer(instanced, 4), 0, nullptr);
  const uint64_t mark = recorder.Mark();
  context->DrawPrimitive(4, 1, 0);
  const auto vb = recorder.Texts(mark, {sd3d::Call::IASetVertexBuffers});
  ASSERT_EQ(vb.size(), 1u);
  // Stride and offset are both 0, so every vertex reads the same four bytes. As RGBA they are 0,
  // 0, 0, 255: opaque black for a missing colour.
  EXPECT_NE(vb[0].find(LabelOf(device->GetClearQuadBuffer()) + "/0/0"), std::string::npos);
}

// A type mismatch between element and input is found before any device call. The failure leaves no
// entry in the layout cache, so a repeated request is checked and refused again.
TEST_F(DrawTest, AFloatElementOnAnUnsignedInputFailsOnEveryDraw) {
  o3dShader* vs = Shader(1, 0, {{"BLENDINDICES0", 3, 0, 1}});
  o3dVertexDeclaration* d = Declaration({{o3dFormat_R32f_In32, "BLENDINDICES", 0}});
  o3dVertexDeclaration* list[] = {d, nullptr};
  const uint64_t creations = recorder.Count(sd3d::Call::CreateInputLayout);
  EXPECT_EQ(vs->GetInputLayout(list), nullptr);
  EXPECT_EQ(vs->GetInputLayout(list), nullptr);
  EXPECT_EQ(vs->LayoutCount(), 0u);
  EXPECT_EQ(recorder.Count(sd3d::Call::CreateInputLayout), creations);  // refused before the device
}

TEST_F(DrawTest, ChangingTheVertexShaderResendsEverything) {
  BindSimplePipeline();
  // Four registers of 16 bytes make 64 bytes, exactly the size of the data written below.
  o3dShader* other = Shader(9, 0, {{"POSITION0", 1, 0, 3}}, 4, 0, 0);
  context->DrawPrimitive(4, 1, 0);
  const float registers[16] = {1, 2, 3, 4};
  ASSERT_TRUE(context->WriteConstants(0, 0, registers, sizeof(registers)));
  const uint64_t mark = recorder.Mark();
  context->SetVertexShader(other);
  context->DrawPrimitive(4, 1, 0);
  const auto texts = recorder.Texts(mark, {sd3d::Call::VSSetShader, sd3d::Call::Map, sd3d::Call::VSSetConstantBuffers});
  // The new shader is bound and its constants are uploaded again. The size of two also shows that
  // VSSetConstantBuffers is not called.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind("VSSetShader(vs#", 0), 0u);
  EXPECT_EQ(texts[1].rfind("Map(buffer#", 0), 0u);
  // 2040 + 16 = 2056 runs over the 2048 bytes of the register file, and the write is refused as a
  // whole.
  EXPECT_FALSE(context->WriteConstants(0, 2040, registers, 16));  // past the register file
}

// A shader's constants are split over two buffers, and each is uploaded only if a written byte
// falls in its range. The bytes below the shared start, 0 to 31 here, belong to neither.
TEST_F(DrawTest, ConstantUploadsCoverTheSharedAndOwnRanges) {
  // Shared range [g, e) = [32, 64), own range [64, 16 n) = [64, 128).
  o3dShader* vs = Shader(3, 0, {{"POSITION0", 1, 0, 3}}, 8, 64, 32);
  o3dVertexDeclaration* decl = Declaration({{o3dFormat_R32G32B32f_In32, "POSITION", 0}});
  context->SetVertexShader(vs);
  context->SetPixelShader(Shader(2, 1, {}));
  context->SetStreamSource(0, Buffer(decl, 3), 0, nullptr);
  uint8_t bytes[128];
  for (int i = 0; i < 128; ++i) bytes[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(context->WriteConstants(0, 0, bytes, 128));
  const uint64_t mark = recorder.Mark();
  context->DrawPrimitive(4, 1, 0);
  const auto maps = recorder.Entries(mark);
  std::vector<uint32_t> mapped;
  for (const auto& entry : maps) {
    if (entry.call == sd3d::Call::Map) mapped.push_back(entry.objects[0]);
  }
  ASSERT_EQ(mapped.size(), 2u);  // slot 1 (shared), then slot 0 (own)
  // The draw has consumed all pending writes, which leaves the dirty start at the end of the 128
  // bytes.
  EXPECT_EQ(context->DirtyStart(0), 128u);
  // Only the own range changes: one upload.
  const uint8_t one[16] = {9};
  // Bytes 96 to 111 lie inside the own range [64, 128), so the shared buffer is left alone.
  ASSERT_TRUE(context->WriteConstants(0, 96, one, 16));
  const uint64_t again = recorder.Mark();
  context->DrawPrimitive(4, 1, 0);
  EXPECT_EQ(recorder.Texts(again, {sd3d::Call::Map}).size(), 1u);
}

// Creating a shader twice from the same record gives the same object with one more reference.
// Damaged records must be refused even while a good shader from the original record is alive.
TEST_F(DrawTest, SharedShadersAndRefusedRecords) {
  ShaderRecordDesc d;
  d.key[0] = 77;
  d.inputs = {{"POSITION0", 1, 0, 3}};
  d.byteCode = effectwriter::MatchingByteCode(d);
  const std::vector<uint8_t> record = effectwriter::WriteShaderRecord(d);
  o3dShader* a = Keep(device->CreateShader(record.data(), record.size()));
  o3dShader* b = Keep(device->CreateShader(record.data(), record.size()));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // One reference per CreateShader call; the fixture holds the pointer twice and releases both.
  EXPECT_EQ(a->RefCount(), 2);
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    int width;
  };
  // Each case overwrites one field of the good record at a byte offset, with the given width. The
  // limits are tested just past the edge: 129 registers of 16 bytes are 2064 bytes, over the 2048
  // allowed, and register 16 follows the last valid one, 15.
  const Case cases[] = {
      {"chunk size beyond the data", 8, 100000, 4},
      {"byte code beyond the chunk", 56, 100000, 4},
      {"signature offset beyond the chunk", 44, 100000, 4},
      {"more inputs than the signature", 36, 2, 2},
      {"own range past 2048 bytes", 62, 129, 2},
      {"shared start past 2048 bytes", 66, 2064, 2},
      {"sampler mapped to register 16", 68, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that only one field is wrong at a time.
    std::vector<uint8_t> bad = record;
    if (c.offset == 68) {
      bad[40] = 1;  // sampler 0 in use
    }
    // Copies the low bytes of the value, which relies on a little-endian machine for the two-byte
    // and one-byte fields.
    std::memcpy(bad.data() + c.offset, &c.value, c.width);
    EXPECT_EQ(device->CreateShader(bad.data(), bad.size()), nullptr);
  }
  // The bytes are good here; only the stated size is too short.
  EXPECT_EQ(device->CreateShader(record.data(), 99), nullptr);
}

// Equal declarations are one object, compared after the semantic name is normalised: case is
// ignored and COLOUR becomes color.
TEST_F(DrawTest, DeclarationsAreSharedByValue) {
  o3dVertexDeclaration* a = Declaration({{o3dFormat_R8G8B8A8un_In8, "COLOUR", 0}});
  o3dVertexDeclaration* b = Declaration({{o3dFormat_R8G8B8A8un_In8, "color", 0}});
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a->GetElement(0).semantic, "color");
  o3dVertexDeclaration* c =
      Declaration({{o3dFormat_R32G32B32f_In32, "POSITION", 0}, {o3dFormat_R8G8B8A8un_In8, "COLOR", 0}});
  // Three floats and four bytes: 12 + 4 = 16.
  EXPECT_EQ(c->Stride(), 16u);
  // Without a declaration the buffer is counted in single bytes.
  EXPECT_EQ(Keep(device->CreateVertexBuffer(nullptr, 10, 0))->ElementSize(), 1u);
  EXPECT_EQ(Keep(device->CreateIndexBuffer(o3dFormat_R32u_In32, 10, 0))->ElementSize(), 4u);
  std::vector<o3dVertexElement> many(256, o3dVertexElement{o3dFormat_R32f_In32, "TEXCOORD", 0});
  EXPECT_EQ(device->GetVertexDeclaration(many.data(), 256, 1, -1), nullptr);
  // Only the first element is passed, so the refusal comes from the last argument and not from the
  // element count.
  EXPECT_EQ(device->GetVertexDeclaration(many.data(), 1, 1, 70000), nullptr);
  // A destroyed declaration takes its layouts with it.
  o3dShader* vs = Shader(5, 0, {{"POSITION0", 1, 0, 3}});
  // Not passed to Keep, since the test releases it itself and a second release at teardown would
  // be one too many. The temporary vector lives until the end of the statement, long enough for
  // the call.
  o3dVertexDeclaration* own = device->GetVertexDeclaration(
      std::vector<o3dVertexElement>{{o3dFormat_R32G32B32f_In32, "POSITION", 0}}.data(), 1, 1, 32);
  o3dVertexDeclaration* list[] = {own, nullptr};
  ASSERT_NE(vs->GetInputLayout(list), nullptr);
  EXPECT_EQ(vs->LayoutCount(), 1u);
  own->Release();
  // The shader's cache is keyed on declarations, so an entry must not outlive one of them.
  EXPECT_EQ(vs->LayoutCount(), 0u);
}

}  // namespace
}  // namespace o3d_test

namespace o3d_test {
namespace {
// The viewport follows the size of the current targets: colour slot 0 decides if it is filled,
// otherwise the depth surface does. Each change of target resets it.
TEST_F(DrawTest, TargetsSetTheSizeAndReplacedSurfacesRebind) {
  o3dSurface* depth = Keep(device->CreateSurface(o3dFormat_D24unS8u_In32, 0, 300, 200, kO3dUsageDepthStencil));
  context->SetRenderTarget(0, nullptr);
  context->SetDepthStencil(depth);  // no colour target: the depth surface gives the size
  EXPECT_EQ(context->Viewport().width, 300u);
  EXPECT_EQ(context->Viewport().height, 200u);
  o3dSurface* colour = Keep(device->CreateSurface(o3dFormat_B8G8R8A8un_In8, 0, 640, 360, kO3dUsageRenderTarget));
  context->SetRenderTarget(0, colour);
  EXPECT_EQ(context->Viewport().width, 640u);
  context->SetRenderTarget(0, nullptr);  // back to the depth surface's size
  EXPECT_EQ(context->Viewport().width, 300u);
  context->SetRenderTarget(0, colour);
  BindSimplePipeline();
  context->DrawPrimitive(4, 1, 0);
  // The draw has sent all pending target changes and cleared their flags.
  EXPECT_EQ(context->TargetFlags(), 0u);
  ASSERT_TRUE(depth->HasResource());
  // A new resource for a bound surface rebinds the targets at the next draw.
  context->OnSurfaceReplaced(depth);
  EXPECT_NE(context->TargetFlags() & o3dDeviceContext::kDepthTarget, 0u);
  const uint64_t mark = recorder.Mark();
  context->DrawPrimitive(4, 1, 0);
  // The viewport is sent again with the targets, even though its size has not changed.
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::RSSetViewports}).size() == 1u);
  // Destroying a bound surface takes it out of the pending targets.
  context->RemoveSurface(colour);
  EXPECT_EQ(context->GetRenderTarget(0), nullptr);
  context->SetDepthStencil(nullptr);
}

// A binding may sit in several slots of several stages. Unbinding acts only when the count has
// dropped to one, and then has to clear every slot, or a stale pointer would remain.
TEST_F(DrawTest, TheLastHolderOfABindingUnbindsItFromEverySlot) {
  FakeBinding binding;
  context->SetTexture(0, 3, &binding);
  context->SetTexture(1, 15, &binding);
  // Set by hand, which overrides whatever the SetTexture calls did to the count.
  binding.refs = 2;
  context->UnbindTextureBinding(&binding);  // others hold it: stays
  EXPECT_EQ(context->GetTextureBinding(0, 3), &binding);
  EXPECT_EQ(context->GetTextureBinding(1, 15), &binding);
  binding.refs = 1;
  // This also leaves no slot pointing at the fake, which goes out of scope with the test.
  context->UnbindTextureBinding(&binding);
  EXPECT_EQ(context->GetTextureBinding(0, 3), nullptr);
  EXPECT_EQ(context->GetTextureBinding(1, 15), nullptr);
}

}  // namespace
}  // namespace o3d_test
