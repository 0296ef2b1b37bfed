// Definitions are outside data: every pointer, count, handle and program is
// checked after relocation, and a definition that fails is refused (a null
// entry with a note) before anything of it is used.
#include "o3dx_fixture.h"

namespace o3dx_test {
namespace {

uint32_t ReadU32(effectwriter::RelocatableBlockWriter& block, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, block.Data().data() + at, 4);
  return v;
}

TEST_F(EffectTest, DefinitionsThatBreakTheirBoundsAreRefused) {
  EffectDescription description = SimpleEffect("Checked");
  description.params.push_back(Param("t_diffuse", 10));
  description.params.push_back(Param("c_enable", 4, 1, 1, 1, false, Bytes<int32_t>({1})));
  description.states.push_back({"diffuseSampler", 8, {FieldDescription{0, 2, 4, "", Bytes<int32_t>({6})}}});
  description.bindings.push_back({"b_diffuse", "t_diffuse", "diffuseSampler"});
  description.techniques[0].enable = "c_enable";
  description.techniques[0].variants[0].stage[1].slots.push_back({"b_diffuse", 2});

  using Patch = std::function<void(effectwriter::BuiltEffect&)>;
  struct Case {
    const char* name;
    Patch patch;
  } cases[] = {
      {"as built", [](effectwriter::BuiltEffect&) {}},
      {"technique array past the block", [](auto& b) { b.definition.PutU32(12, 100000); }},
      {"no techniques", [](auto& b) { b.definition.PutU32(12, 0); }},
      {"variant count is not the selector product",
       [](auto& b) { b.definition.PutU32(b.labels["def.technique.0"] + 36, 2); }},
      {"enable handle outside bank 0", [](auto& b) { b.definition.PutU16(b.labels["def.technique.0"] + 8, 0x4000); }},
      {"blend state handle on a value",
       [](auto& b) { b.definition.PutU16(b.labels["def.technique.0"] + 18, b.handles["c_enable"]); }},
      {"program without an end",
       [](auto& b) {
         const uint32_t count = ReadU32(b.definition, 60);
         b.definition.PutU32(b.labels["def.pool"] + 4 * (count - 1), 0x00030401);  // skip 4, no end
       }},
      {"program reading past bank 0",
       [](auto& b) {
         const uint32_t pool = b.labels["def.pool"];
         for (uint32_t i = 0; i < ReadU32(b.definition, 60); ++i) {
           if (b.definition.Data()[pool + 4 * i] == 3) b.definition.PutU16(pool + 4 * i + 2, 0x1000);
         }
       }},
      {"shader slot beyond the count", [](auto& b) { b.definition.PutU32(b.labels["def.variant.0.0"] + 36, 9); }},
      {"vertex shader in the pixel slot", [](auto& b) { b.definition.PutU32(b.labels["def.variant.0.0"] + 36, 0); }},
      {"constant range past 2048", [](auto& b) { b.definition.PutU16(b.labels["def.variant.0.0"] + 36 + 8, 2040); }},
      {"texture slot 16",
       [](auto& b) {
         const uint32_t slots = ReadU32(b.definition, b.labels["def.variant.0.0"] + 36 + 28);
         b.definition.PutU16(slots + 6, 16);
       }},
      {"state kind 9", [](auto& b) { b.definition.PutU16(b.labels["def.stateBindings"] + 6, 9); }},
      {"resource slot of kind 4", [](auto& b) { b.definition.PutU16(b.labels["def.resourceSlots"] + 2, 4); }},
      {"object parameter of 4-byte elements",
       [](auto& b) { b.loadInfo.Data()[b.labels["info.param.t_diffuse"] + 9] = 4; }},
      {"rows that do not fit the element",
       [](auto& b) {
         const uint32_t at = b.labels["info.param.c_colour"] + 10;
         b.loadInfo.PutU16(at, static_cast<uint16_t>((ReadU32(b.loadInfo, at) & 0xFFFF) | 0x30));
       }},
      {"no elements", [](auto& b) { b.loadInfo.Data()[b.labels["info.param.c_enable"] + 8] = 0; }},
      {"parameter past its bank", [](auto& b) { b.loadInfo.PutU16(b.labels["info.param.c_colour"] + 6, 0x0400); }},
      {"resource slot listed twice",
       [](auto& b) {
         const uint32_t slots = b.labels["def.resourceSlots"];
         b.definition.PutU16(slots + 4, ReadU32(b.definition, slots) & 0xFFFF);
       }},
      {"value parameter over an object slot",
       [](auto& b) { b.loadInfo.PutU16(b.labels["info.param.c_enable"] + 6, b.handles["t_diffuse"]); }},
      {"slot binding naming a sampler state",
       [](auto& b) {
         const uint32_t slots = ReadU32(b.definition, b.labels["def.variant.0.0"] + 36 + 28);
         b.definition.PutU16(slots + 4, b.handles["diffuseSampler"]);
       }},
      {"load info shorter than its header", [](auto& b) { b.loadInfo.Data().resize(36); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    effectwriter::BuiltEffect built = Build(description);
    c.patch(built);
    const uint32_t notes = effects->NoteCount();
    const std::vector<o3dxEffect*> out = Load(built.Image());
    ASSERT_EQ(out.size(), 1u);
    if (std::string(c.name) == "as built") {
      ASSERT_NE(out[0], nullptr) << effects->LastNote();
      continue;
    }
    EXPECT_EQ(out[0], nullptr);
    EXPECT_GT(effects->NoteCount(), notes);
  }
  EXPECT_EQ(effects->InstanceCount(), 1u);
}

}  // namespace
}  // namespace o3dx_test

namespace o3dx_test {
namespace {

// Initial bank bytes come from the file: object slots start empty whatever
// they hold there (found by the fuzzer: a state rebuild released them).
TEST_F(EffectTest, ObjectSlotsStartEmptyWhateverTheFileHolds) {
  EffectDescription description = SimpleEffect("Garbage");
  description.params.push_back(Param("t_diffuse", 10));
  description.params.push_back(Param("c_filter", 4, 1, 1, 1, false, Bytes<int32_t>({6})));
  description.params.push_back(Param("gTexture", 10, 1, 1, 1, true));
  description.states.push_back({"samp", 8, {FieldDescription{0, 2, 4, "c_filter", {}}}});
  description.states.push_back({"raster", 7, {FieldDescription{0, 2, 4, "", Bytes<int32_t>({2})}}});
  description.bindings.push_back({"b_diffuse", "t_diffuse", "samp"});
  description.techniques[0].rasterizerState = "raster";
  effectwriter::BuiltEffect built = Build(description);
  auto fill = [&built](uint32_t pointerSlot, uint32_t sizeSlot) {
    const uint32_t at = ReadU32(built.loadInfo, pointerSlot), bytes = ReadU32(built.loadInfo, sizeSlot);
    std::memset(built.loadInfo.Data().data() + at, 0xA5, bytes);
  };
  fill(8, 12);   // bank 0
  fill(16, 20);  // bank 1
  fill(24, 28);  // global defaults
  const std::vector<o3dxEffect*> out = Load(built.Image());
  ASSERT_EQ(out.size(), 1u);
  o3dxEffect* effect = out[0];
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  for (const char* name : {"t_diffuse", "gTexture"}) {
    EXPECT_EQ(effect->ReadObject(effect->FindParameter(name)->handle), nullptr) << name;
  }
  EXPECT_EQ(effect->ReadObject(built.handles["raster"]), nullptr);
  EXPECT_EQ(effect->ReadObject(built.handles["b_diffuse"]), nullptr);
  EXPECT_TRUE(effect->Apply());
  EXPECT_NE(effect->ReadObject(built.handles["raster"]), nullptr);
}

}  // namespace
}  // namespace o3dx_test
