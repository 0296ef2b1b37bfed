// Effect instances: parameters, programs and Apply on the recording device.
#include "o3dx_fixture.h"

#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_texture.h"

namespace o3dx_test {
namespace {

// Three selectors ranged 0-1, 0-2 and 0-1: twelve variants whose vertex
// kernels are named by their index.
EffectDescription SelectorEffect() {
  // A variant's index treats the selectors as digits of a mixed-radix number with the last one
  // changing fastest: with sizes 2, 3 and 2 it is a * 6 + b * 2 + c. So a=1, b=2, c=0 gives 10,
  // and the largest index is 6 + 4 + 1 = 11.
  EffectDescription e;
  e.name = "Selectors";
  // c_enable carries a default of 1, so the techniques start enabled and the test can turn them
  // off later with a single SetInt.
  e.params = {Param("c_a", 4), Param("c_b", 4), Param("c_c", 4),
              Param("c_enable", 4, 1, 1, 1, false, Bytes<int32_t>({1}))};
  TechniqueDescription t;
  t.name = "Main";
  t.enable = "c_enable";
  t.selectors = {{"c_a", 0, 1}, {"c_b", 0, 2}, {"c_c", 0, 1}};
  // The variants must be pushed in index order, since the kernel name is what tells the test which
  // one was picked. The pixel kernel is the same throughout, so the vertex shader alone identifies
  // the variant.
  for (int v = 0; v < 12; ++v) t.variants.push_back(Variant(Stage("sel_vs" + std::to_string(v)), Stage("sel_ps")));
  e.techniques.push_back(t);
  // The copy keeps the same selectors, enable parameter and variants, so technique 1 must pick the
  // same kernel as technique 0 for the same selector values.
  TechniqueDescription second = t;
  second.name = "Second";
  e.techniques.push_back(second);
  return e;
}

TEST_F(EffectTest, SelectorsPickTheVariantAndBadValuesTouchNothing) {
  o3dxEffect* effect = LoadOne(SelectorEffect());
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  const o3dxEffectParam* a = effect->FindParameter("c_a");
  const o3dxEffectParam* b = effect->FindParameter("c_b");
  const o3dxEffectParam* c = effect->FindParameter("c_c");
  ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
  // Techniques are found by exact, case-sensitive name and numbered in the order they were added.
  // A miss gives -1 rather than 0, which is a valid index.
  EXPECT_EQ(effect->FindTechnique("Second"), 1);
  EXPECT_EQ(effect->FindTechnique("second"), -1);
  EXPECT_EQ(effect->FindParameter("c_missing"), nullptr);

  struct Case {
    int32_t a, b, c, technique;
    bool applies;
    const char* kernel;  // the vertex shader pending afterwards
  } cases[] = {
      {1, 2, 0, 0, true, "sel_vs10"},  {0, 0, 1, 1, true, "sel_vs1"},
      {2, 0, 0, 0, false, "sel_vs1"},  // out of range: nothing touched
      {0, 3, 0, 0, false, "sel_vs1"},  {0, -1, 0, 0, false, "sel_vs1"},
      {1, 1, 1, 2, false, "sel_vs1"},  // technique beyond the count
      {1, 1, 1, -1, false, "sel_vs1"}, {1, 1, 1, 0, true, "sel_vs9"},
  };
  // The rows depend on their order. Row two leaves sel_vs1 pending, and the failing rows after it
  // expect that same kernel, which shows that a rejected Apply leaves the earlier shader in place.
  // The last row then moves on to 1 * 6 + 1 * 2 + 1 = 9, so recovery after failures is covered
  // too.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a << " " << k.b << " " << k.c << " t" << k.technique);
    effect->SetInt(a, k.a);
    effect->SetInt(b, k.b);
    effect->SetInt(c, k.c);
    // A technique number out of range is not reported here; it shows up as a false result from the
    // Apply that follows.
    effect->SetTechnique(k.technique);
    EXPECT_EQ(effect->Apply(), k.applies);
    EXPECT_EQ(KernelOf(context->GetShader(0)), k.kernel);
  }
  // The selectors still hold the valid 1, 1, 1 of the last row and the technique is in range, so
  // the zero in c_enable is the one reason left for Apply to fail.
  effect->SetTechnique(0);
  effect->SetInt(effect->FindParameter("c_enable"), 0);
  EXPECT_FALSE(effect->Apply());
}

// Each constant of the pixel stage names a parameter, an operation and a number that the operation
// uses. The test applies once and then compares the bytes each operation left in the constant
// memory.
TEST_F(EffectTest, ProgramsConvertAndPackConstants) {
  EffectDescription e;
  e.name = "Ops";
  // The fifth argument is the element count, so this is an array of two ints, and its eight bytes
  // of default value cover both.
  e.params = {Param("c_pair", 4, 1, 1, 2, false, Bytes<int32_t>({1, 0})),
              Param("c_negative", 4, 1, 1, 1, false, Bytes<int32_t>({-5})),
              Param("c_positive", 4, 1, 1, 1, false, Bytes<int32_t>({3})),
              Param("c_float", 7, 1, 1, 1, false, Bytes<float>({-1.7f})),
              Param("c_ints", 4, 1, 1, 2, false, Bytes<int32_t>({-2, 9})),
              Param("c_copy", 8, 1, 4, 1, false, Bytes<float>({1, 2, 3, 4}))};
  TechniqueDescription t;
  t.name = "Main";
  // The list order fixes the layout: each constant starts 16 bytes after the one before, however
  // few bytes it writes. c_positive appears twice because two operations read the same value 3: op
  // 4 turns it into the integer 1, and op 5 compares it with 2 and gives the float 1.0. The last
  // entry names no operation and gets the plain copy.
  t.variants.push_back(Variant(Stage("ops_vs"), Stage("ops_ps", {{"c_pair", 6, 8},
                                                                 {"c_negative", 4, 0},
                                                                 {"c_positive", 4, 0},
                                                                 {"c_float", 8, 4},
                                                                 {"c_ints", 7, 8},
                                                                 {"c_positive", 5, 2},
                                                                 {"c_copy"}})));
  e.techniques.push_back(t);
  o3dxEffect* effect = LoadOne(e);
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  ASSERT_TRUE(effect->Apply());
  // Stage 1 is the pixel stage. The global registers take up the front of its constant memory, so
  // the effect's own constants start at registers.End(), and the offsets in the table count from
  // there.
  const uint8_t* constants = context->Constants(1) + registers.End();
  struct Case {
    const char* what;
    uint32_t at;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"op 6 packs 1, 0", 0, {1, 0}},
      {"op 4 turns -5 into 0", 16, Bytes<int32_t>({0})},
      {"op 4 turns 3 into 1", 32, Bytes<int32_t>({1})},
      {"op 8 turns -1.7 into -1", 48, Bytes<int32_t>({-1})},
      {"op 7 converts ints", 64, Bytes<float>({-2.0f, 9.0f})},
      {"op 5 is 1.0 above b", 80, Bytes<float>({1.0f})},
      {"op 3 copies 16 bytes", 96, Bytes<float>({1, 2, 3, 4})},
  };
  // The comparison covers just the bytes listed for a case, so nothing is claimed about the rest
  // of its 16-byte slot. The row for -1.7 expects -1, which pins truncation towards zero; rounding
  // down would give -2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(std::vector<uint8_t>(constants + c.at, constants + c.at + c.bytes.size()), c.bytes);
  }
  // Seven constants at 16 bytes each make 112, so the dirty range must reach exactly to the end of
  // the last one, which starts at 96 and is 16 long.
  EXPECT_EQ(context->DirtyEnd(1), registers.End() + 112);
}

// Covers two setters that treat matrix memory differently: SetRawVectors writes rows without
// touching their padding, and SetMatrixTransposed swaps rows and columns while it stores.
TEST_F(EffectTest, RawVectorsAndTransposesKeepTheRowLayout) {
  EffectDescription e = SimpleEffect("Vectors");
  e.params.push_back(Param("c_rows", 9, 2, 3));
  e.params.push_back(Param("c_matrix", 9, 4, 4));
  o3dxEffect* effect = LoadOne(e);
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  const o3dxEffectParam* rows = effect->FindParameter("c_rows");
  // Two rows of three floats take 32 bytes, not 24, because each row is padded to four floats. The
  // copies of 32 bytes below rely on this, hence the assert.
  ASSERT_EQ(rows->elementSize, 32);
  // The source has the same padded rows as the bank. The 99s sit in the padding, where a setter
  // that copied whole rows would carry them across.
  const float source[8] = {1, 2, 3, 99, 4, 5, 6, 99};
  // What is read here is overwritten at once by the fill below; the vector just supplies a buffer
  // of the right length.
  std::vector<uint8_t> before(effect->Bank(0) + HandleOffset(rows->handle),
                              effect->Bank(0) + HandleOffset(rows->handle) + 32);
  std::memset(before.data(), 0xEE, before.size());
  // The marker bytes have to be in the bank before SetRawVectors runs, because the test then looks
  // for them in the padding. Bank gives read-only access, so the cast is needed to plant them.
  std::memcpy(const_cast<uint8_t*>(effect->Bank(0)) + HandleOffset(rows->handle), before.data(), 32);
  effect->SetRawVectors(rows, source);
  const uint8_t* at = effect->Bank(0) + HandleOffset(rows->handle);
  float got[8];
  std::memcpy(got, at, 32);
  EXPECT_EQ(got[0], 1.0f);
  EXPECT_EQ(got[2], 3.0f);
  EXPECT_EQ(at[12], 0xEE);  // 12 bytes, 4 skipped, 12 bytes
  EXPECT_EQ(got[4], 4.0f);
  EXPECT_EQ(got[6], 6.0f);
  EXPECT_EQ(at[28], 0xEE);

  // Each value spells its place as row * 10 + column, so a misplaced element shows where it came
  // from: 23 is row 2, column 3.
  const float m[16] = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
  const o3dxEffectParam* matrix = effect->FindParameter("c_matrix");
  EXPECT_EQ(effect->SetMatrixTransposed(matrix, m), 4u);
  float t[16];
  std::memcpy(t, effect->Bank(0) + HandleOffset(matrix->handle), 64);
  // After the transpose, index 1 (row 0, column 1) holds the source's row 1, column 0, which is
  // 10. In the same way index 14 is row 3, column 2 and holds the source's row 2, column 3, which
  // is 23.
  EXPECT_EQ(t[1], 10.0f);
  EXPECT_EQ(t[4], 1.0f);
  EXPECT_EQ(t[14], 23.0f);
}

// A rasterizer state fed by a global and a local parameter, on two
// instances of one definition.
TEST_F(EffectTest, GlobalChangesRebuildEveryInstanceLocalOnlyTheWrittenOne) {
  EffectDescription e = SimpleEffect("States");
  e.params.push_back(Param("gCull", 4, 1, 1, 1, true, Bytes<int32_t>({2})));
  e.params.push_back(Param("c_fill", 4, 1, 1, 1, false, Bytes<int32_t>({2})));
  // A field starts with its offset in the state description: 0 is the fill mode and 4 the cull
  // mode. Naming a parameter makes the field follow that parameter, and the empty byte list means
  // there is no constant value.
  e.states.push_back({"raster", 7, {FieldDescription{0, 2, 4, "c_fill", {}}, FieldDescription{4, 2, 4, "gCull", {}}}});
  e.techniques[0].rasterizerState = "raster";
  o3dxEffect* first = LoadOne(e);
  ASSERT_NE(first, nullptr) << effects->LastNote();
  o3dxEffect* second = o3dxEffect::Clone(first);
  // The clone carries its own reference, so it joins the list that TearDown releases.
  loaded.push_back(second);
  // The state has to be read right after this instance's own Apply, because both instances set the
  // same pending slot on the shared context.
  auto rasterOf = [this](o3dxEffect* effect) {
    EXPECT_TRUE(effect->Apply());
    return context->GetRasterizerState()->Key();
  };
  // Asks the device for the expected state and compares by key, so the check does not depend on
  // both sides being the same object. The key is taken before the reference from
  // GetRasterizerState is given back.
  auto keyFor = [this](uint32_t fill, uint32_t cull) {
    o3dRasterizerDesc desc = o3dDefaultRasterizerDesc();
    desc.fillMode = fill;
    desc.cullMode = cull;
    o3dRasterizerState* state = device->GetRasterizerState(desc);
    const auto key = state->Key();
    state->Release();
    return key;
  };
  EXPECT_EQ(rasterOf(first), keyFor(2, 2));
  EXPECT_EQ(rasterOf(second), keyFor(2, 2));

  first->SetInt(first->FindParameter("c_fill"), 1);  // local: only the first
  EXPECT_EQ(rasterOf(first), keyFor(1, 2));
  EXPECT_EQ(rasterOf(second), keyFor(2, 2));

  const o3dxEffectParam* cull = first->FindParameter("gCull");
  ASSERT_NE(cull->flags & kO3dxGlobal, 0);
  // Read after the local write above, so the expected step of one belongs to the global write
  // alone.
  const uint32_t version = effects->GlobalVersion();
  first->SetInt(cull, 0);  // global: every instance
  EXPECT_EQ(effects->GlobalVersion(), version + 1);
  // The second instance was never written to, yet its cull mode changes while its fill mode stays
  // 2. The first keeps its local fill mode of 1 next to the new cull mode, so the rebuild combines
  // both kinds of parameter.
  EXPECT_EQ(rasterOf(second), keyFor(2, 0));
  EXPECT_EQ(rasterOf(first), keyFor(1, 0));
}

// A texture combined with a sampler state whose filter is a parameter.
EffectDescription TexturedEffect() {
  EffectDescription e = SimpleEffect("Textured");
  // The texture parameter has no value, so a new instance cannot apply until a test sets one.
  e.params.push_back(Param("t_diffuse", 10));
  e.params.push_back(Param("c_filter", 4, 1, 1, 1, false, Bytes<int32_t>({6})));
  // The filter at offset 0 follows c_filter, which starts at 6. The field at offset 4 has an empty
  // parameter name and a constant 2 instead, and becomes addressU.
  e.states.push_back({"diffuseSampler",
                      8,
                      {FieldDescription{0, 2, 4, "c_filter", {}}, FieldDescription{4, 2, 4, "", Bytes<int32_t>({2})}}});
  // The binding joins the texture parameter and the sampler state by name, and the next line puts
  // it in slot 3 of the pixel stage. Both of its inputs can therefore force it to be rebuilt.
  e.bindings.push_back({"b_diffuse", "t_diffuse", "diffuseSampler"});
  e.techniques[0].variants[0].stage[1].slots.push_back({"b_diffuse", 3});
  return e;
}

// The change passes through two steps, parameter to sampler state and sampler state to texture
// binding. One Apply has to carry it through both, in that order; otherwise the slot would show
// the old sampler until the next Apply.
TEST_F(EffectTest, ASamplerChangeRebuildsItsBindingInTheSameApply) {
  o3dxEffect* effect = LoadOne(TexturedEffect());
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  EXPECT_FALSE(effect->Apply());  // no texture: the slot binding is null
  o3dTexture* texture = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0));
  effect->SetTexture(effect->FindParameter("t_diffuse"), texture);
  ASSERT_TRUE(effect->Apply());
  auto* bound = static_cast<o3dTextureBindingObject*>(context->GetTextureBinding(1, 3));
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->Texture(), texture);
  const o3dSamplerState* linear = bound->GetSampler();

  effect->SetInt(effect->FindParameter("c_filter"), 0);
  ASSERT_TRUE(effect->Apply());
  // The binding is fetched again because a changed sampler produces a new binding for the slot;
  // the texture in it stays the same.
  auto* rebound = static_cast<o3dTextureBindingObject*>(context->GetTextureBinding(1, 3));
  ASSERT_NE(rebound, nullptr);
  EXPECT_NE(rebound->GetSampler(), linear);
  EXPECT_EQ(rebound->Texture(), texture);
  // The expected sampler is spelled out in full. Besides the filter and addressU from the effect,
  // it shows what a description leaves in the other fields: maxAnisotropy 1, maxLod 12, an
  // all-ones border colour and zero elsewhere.
  EXPECT_EQ(rebound->GetSampler()->Key(), [this] {
    o3dSamplerDesc desc{};
    desc.filterKind = 0;
    desc.addressU = 2;
    desc.maxAnisotropy = 1;
    desc.maxLod = 12;
    desc.borderColour = 0xFFFFFFFFu;
    o3dSamplerState* s = device->GetSamplerState(desc);
    const auto key = s->Key();
    s->Release();
    return key;
  }());
}

// A label whose texture has not arrived yet fails its apply, and a model
// draw goes out all the same: its pixel stage must find the slot empty,
// not holding the texture the previous draw sampled there.
TEST_F(EffectTest, AnApplyWithoutItsTextureEmptiesTheSlotThePreviousDrawLeft) {
  o3dxEffect* sampled = LoadOne(TexturedEffect());
  ASSERT_NE(sampled, nullptr) << effects->LastNote();
  // Cloned before any texture is set, so this instance starts without one while sharing the slot
  // layout of the first.
  o3dxEffect* waiting = o3dxEffect::Clone(sampled);
  ASSERT_NE(waiting, nullptr);
  loaded.push_back(waiting);
  o3dTexture* texture = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0));
  // The resource is created up front because the test compares the slot with the texture's view.
  ASSERT_TRUE(texture->EnsureResource());
  sampled->SetTexture(sampled->FindParameter("t_diffuse"), texture);
  o3dVertexDeclaration* declaration = Declaration({{o3dFormat_R32G32B32f_In32, "POSITION", 0}});
  context->SetStreamSource(0, Buffer(declaration, 3), 0, nullptr);
  // Reads what the D3D context has bound, not what is pending. Apply alone does not move anything
  // there, which is why a draw comes before each check.
  const auto slotView = [this] { return D3DContext()->Bindings().resources[1][3]; };

  ASSERT_TRUE(sampled->Apply());
  context->DrawPrimitive(4, 1, 0);
  // An assert, because the null check further down proves something only if the slot was filled
  // first.
  ASSERT_EQ(slotView(), texture->View());
  EXPECT_FALSE(waiting->Apply());
  context->DrawPrimitive(4, 1, 0);
  EXPECT_EQ(slotView(), nullptr);
  // Once the texture is set the same instance binds it again.
  waiting->SetTexture(waiting->FindParameter("t_diffuse"), texture);
  ASSERT_TRUE(waiting->Apply());
  context->DrawPrimitive(4, 1, 0);
  EXPECT_EQ(slotView(), texture->View());
}

class RecordingReporter : public o3dxReporter {
 public:
  // Flattens a report into one line, "objectType/paramType/name: message #userValue". Comparing
  // the whole vector then checks the text, the order and the number of reports together.
  void Report(const o3dxReportContext& context, const char* message) override {
    reports.push_back(std::string(context.objectType) + "/" + context.paramType + "/" + context.param.name + ": " +
                      message + " #" + std::to_string(context.userValue));
  }
  std::vector<std::string> reports;
};

// Validate stops at the first unbound object parameter, so the test unbinds one at a time and
// expects a single report for each.
TEST_F(EffectTest, ValidateReportsTheFirstUnboundTextureOnce) {
  EffectDescription e = TexturedEffect();
  e.params.push_back(Param("s_ready", 11));
  o3dxEffect* effect = LoadOne(e);
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  o3dTexture* texture = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0));
  RecordingReporter reporter;
  // Setters of another kind leave a parameter alone.
  effect->SetInt(effect->FindParameter("t_diffuse"), 0x1234);
  effect->SetTexture(effect->FindParameter("c_colour"), texture);
  EXPECT_EQ(effect->ReadObject(effect->FindParameter("t_diffuse")->handle), nullptr);
  // The count is still the creator's single reference, so the setter refused the colour parameter
  // before taking a reference of its own.
  EXPECT_EQ(texture->RefCount(), 1);
  effect->SetTexture(effect->FindParameter("t_diffuse"), texture);
  // t_diffuse is bound by now, which leaves s_ready as the one to report. The 42 is handed through
  // to the reporter and comes back at the end of its text.
  EXPECT_FALSE(effect->Validate(&reporter, 42));
  EXPECT_EQ(reporter.reports, std::vector<std::string>{"o3dxEffect/o3dxEffectParam/s_ready: Sampler is not bound #42"});
  // Only the texture unbound: it is the one reported, once.
  o3dSamplerDesc samplerDesc{};
  samplerDesc.maxAnisotropy = 1;
  o3dSamplerState* sampler = device->GetSamplerState(samplerDesc);
  // s_ready takes a finished pair of texture and sampler rather than a bare texture. The test
  // drops its own references right after setting it, and the later Validate still has to find the
  // pair bound.
  o3dTextureBindingObject* ready = device->GetTextureBinding(texture, sampler);
  effect->SetTexture(effect->FindParameter("s_ready"), ready);
  ready->Release();
  sampler->Release();
  EXPECT_TRUE(effect->Validate(&reporter, 1));
  // The cast gives the null a type, so that the call picks the SetTexture that takes a texture.
  effect->SetTexture(effect->FindParameter("t_diffuse"), static_cast<o3dTexture*>(nullptr));
  // The s_ready report from the first Validate is still stored and would spoil the exact
  // comparison.
  reporter.reports.clear();
  EXPECT_FALSE(effect->Validate(&reporter, 1));
  EXPECT_EQ(reporter.reports,
            std::vector<std::string>{"o3dxEffect/o3dxEffectParam/t_diffuse: Texture is not bound #1"});
  const o3dxParamDesc desc = effect->DescribeParameter(effect->FindParameter("t_diffuse"));
  EXPECT_EQ(desc.descClass, kO3dxClassObject);
  EXPECT_EQ(desc.type, kO3dxTypeTexture);
  EXPECT_EQ(desc.bytes, 8u);  // one pointer-sized element in a 64-bit process
}

// Follows one effect from its parameters to the device: the setters fill the bank, Apply moves the
// values into the context's pending state and constants, and the draw sends what changed.
TEST_F(EffectTest, ApplyThenDrawSendsTheConstantsShadersStatesAndViews) {
  o3dxEffect* effect = LoadOne(TexturedEffect());
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  o3dTexture* texture = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0));
  ASSERT_TRUE(texture->EnsureResource());
  effect->SetTexture(effect->FindParameter("t_diffuse"), texture);
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  effect->SetRawVectors(effect->FindParameter("c_colour"), colour);
  o3dVertexDeclaration* declaration = Declaration({{o3dFormat_R32G32B32f_In32, "POSITION", 0}});
  context->SetStreamSource(0, Buffer(declaration, 3), 0, nullptr);
  ASSERT_TRUE(effect->Apply());
  EXPECT_EQ(std::memcmp(context->Constants(1) + registers.End(), colour, 16), 0);
  // Marked after Apply, so the texts below come from the draw alone.
  const uint64_t mark = recorder.Mark();
  context->DrawPrimitive(4, 1, 0);
  const std::vector<std::string> texts =
      recorder.Texts(mark, {sd3d::Call::VSSetShader, sd3d::Call::PSSetShader, sd3d::Call::PSSetShaderResources,
                            sd3d::Call::PSSetSamplers, sd3d::Call::Draw});
  ASSERT_FALSE(texts.empty());
  // The state calls have to come before the draw that uses them, so the draw is the last text.
  // Primitive type 4 with a count of 1 becomes three vertices.
  EXPECT_EQ(texts.back(), "Draw(3, 0)");
  // The pixel stage's own range went to its constant buffer at offset 0.
  const sd3d::Buffer* own = D3DContext()->Bindings().constantBuffers[1][0];
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(std::memcmp(own->Bytes(), colour, 16), 0);
  bool views = false, samplers = false;
  // rfind with position 0 tests for a prefix. The 3 in it is the slot the effect chose, so a view
  // or sampler sent starting at another slot would not count.
  for (const std::string& t : texts) {
    views |= t.rfind("PSSetShaderResources(3", 0) == 0;
    samplers |= t.rfind("PSSetSamplers(3", 0) == 0;
  }
  EXPECT_TRUE(views) << testing::PrintToString(texts);
  EXPECT_TRUE(samplers) << testing::PrintToString(texts);
  // A second Apply with nothing changed rewrites the constants only: the
  // draw uploads them and sends no shader, state or view.
  ASSERT_TRUE(effect->Apply());
  const uint64_t again = recorder.Mark();
  context->DrawPrimitive(4, 1, 0);
  // No filter this time, so an extra call of whatever kind would raise the count above three. The
  // two buffer texts are matched by prefix because the buffer's number is not fixed.
  const std::vector<std::string> second = recorder.Texts(again);
  ASSERT_EQ(second.size(), 3u) << testing::PrintToString(second);
  EXPECT_EQ(second[0].rfind("Map(buffer#", 0), 0u);
  EXPECT_EQ(second[1].rfind("Unmap(buffer#", 0), 0u);
  EXPECT_EQ(second[2], "Draw(3, 0)");
}

}  // namespace
}  // namespace o3dx_test

namespace o3dx_test {
namespace {

// A global texture written through one effect reaches the texture binding
// of another effect that samples it.
TEST_F(EffectTest, AGlobalTextureSetAnywhereRebindsEveryUser) {
  // Both effects declare gNoise as global, but the first has no binding for it and the second
  // never gets a direct write. The value can reach the second one's slot just through the shared
  // global.
  EffectDescription globals = SimpleEffect("Globals");
  globals.params.push_back(Param("gNoise", 10, 1, 1, 1, true));
  EffectDescription user = SimpleEffect("NoiseUser");
  user.params.push_back(Param("gNoise", 10, 1, 1, 1, true));
  user.states.push_back({"noiseSampler", 8, {FieldDescription{0, 2, 4, "", Bytes<int32_t>({7})}}});
  user.bindings.push_back({"b_noise", "gNoise", "noiseSampler"});
  user.techniques[0].variants[0].stage[1].slots.push_back({"b_noise", 4});
  // The two images are joined into one stream, so a single Load returns the effects in the order
  // they were appended: the writer is out[0] and the user is out[1].
  std::vector<uint8_t> bytes = Build(globals).Image();
  const std::vector<uint8_t> more = Build(user).Image();
  bytes.insert(bytes.end(), more.begin(), more.end());
  const std::vector<o3dxEffect*> out = Load(bytes);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_TRUE(out[0] != nullptr && out[1] != nullptr) << effects->LastNote();
  EXPECT_FALSE(out[1]->Apply());  // nothing to sample yet

  o3dTexture* first = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0));
  o3dTexture* second = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 8, 8, 1, 0));
  // The first round goes from no texture to one, the second replaces a texture already bound. Both
  // must raise the binding version by exactly one and reach the other effect at its next Apply.
  for (o3dTexture* texture : {first, second}) {
    const uint32_t version = effects->BindingVersion();
    out[0]->SetTexture(out[0]->FindParameter("gNoise"), texture);
    EXPECT_EQ(effects->BindingVersion(), version + 1);
    ASSERT_TRUE(out[1]->Apply());
    auto* bound = static_cast<o3dTextureBindingObject*>(context->GetTextureBinding(1, 4));
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->Texture(), texture);
  }
}

}  // namespace
}  // namespace o3dx_test

namespace o3dx_test {
namespace {

// A state's fields land at their own offsets however far into the
// description the first one lies.
TEST_F(EffectTest, StateFieldsLandAtTheirOffsetsWhereverTheFirstOneLies) {
  EffectDescription description = SimpleEffect("Offsets");
  // Neither state has a field at offset 0. For the blend state, 8 is enable[0], 16 the source
  // blend and 20 the destination blend, so placing fields relative to the first one would put the
  // enable at 0 and shift the rest by 8.
  description.states.push_back({"blend",
                                5,
                                {FieldDescription{8, 6, 4, "", Bytes<int32_t>({1})},
                                 FieldDescription{16, 2, 4, "", Bytes<int32_t>({o3dBlend_SrcAlpha})},
                                 FieldDescription{20, 2, 4, "", Bytes<int32_t>({o3dBlend_InvSrcAlpha})}}});
  // A lone field at offset 4 sets the cull mode; the fill mode before it has to keep its default.
  description.states.push_back({"raster", 7, {FieldDescription{4, 2, 4, "", Bytes<int32_t>({1})}}});
  description.techniques[0].blendState = "blend";
  description.techniques[0].rasterizerState = "raster";
  o3dxEffect* effect = LoadOne(description);
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  ASSERT_TRUE(effect->Apply());
  // The expected descriptions start from the defaults, so the key comparison also checks that
  // fields the effect does not mention were left alone.
  o3dBlendDesc blend = o3dDefaultBlendDesc();
  blend.enable[0] = 1;
  blend.srcBlend = o3dBlend_SrcAlpha;
  blend.destBlend = o3dBlend_InvSrcAlpha;
  o3dBlendState* expectedBlend = device->GetBlendState(blend);
  EXPECT_EQ(context->GetBlendState()->Key(), expectedBlend->Key());
  expectedBlend->Release();
  o3dRasterizerDesc raster = o3dDefaultRasterizerDesc();
  raster.cullMode = 1;
  o3dRasterizerState* expectedRaster = device->GetRasterizerState(raster);
  EXPECT_EQ(context->GetRasterizerState()->Key(), expectedRaster->Key());
  expectedRaster->Release();
}

TEST_F(EffectTest, ADestroyedEffectLeavesTheDefaultStatesPending) {
  EffectDescription description = SimpleEffect("Blended");
  description.states.push_back(
      {"blend",
       5,
       {FieldDescription{8, 6, 4, "", Bytes<int32_t>({1})}, FieldDescription{16, 2, 4, "", Bytes<int32_t>({4})}}});
  description.states.push_back({"raster", 7, {FieldDescription{4, 2, 4, "", Bytes<int32_t>({1})}}});
  description.techniques[0].blendState = "blend";
  description.techniques[0].rasterizerState = "raster";
  o3dxEffect* effect = LoadOne(description);
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  ASSERT_TRUE(effect->Apply());
  // These checks make sure the effect really replaced the defaults; without them the checks after
  // the release could pass with nothing having been reset.
  EXPECT_NE(context->GetBlendState(), device->GetDefaultBlendState());
  EXPECT_NE(context->GetRasterizerState(), device->GetDefaultRasterizerState());
  EXPECT_NE(context->GetShader(0), nullptr);
  // Empties the list before the manual release, since TearDown would otherwise release the same
  // effect a second time.
  loaded.clear();
  effect->Release();
  // The context must not go on pointing at states that went away with the effect, so the pending
  // slots fall back to the device's defaults, while the shader slots become null.
  EXPECT_EQ(context->GetBlendState(), device->GetDefaultBlendState());
  EXPECT_EQ(context->GetRasterizerState(), device->GetDefaultRasterizerState());
  EXPECT_EQ(context->GetShader(0), nullptr);  // the last user of the shader went
  EXPECT_EQ(context->GetShader(1), nullptr);
}

}  // namespace
}  // namespace o3dx_test
