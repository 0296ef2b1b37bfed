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
  EffectSpec spec = SimpleEffect("Checked");
  spec.params.push_back(Param("t_diffuse", 10));
  spec.params.push_back(Param("c_enable", 4, 1, 1, 1, false, Bytes<int32_t>({1})));
  spec.states.push_back({"diffuseSampler", 8, {FieldSpec{0, 2, 4, "", Bytes<int32_t>({6})}}});
  spec.bindings.push_back({"b_diffuse", "t_diffuse", "diffuseSampler"});
  spec.techniques[0].enable = "c_enable";
  spec.techniques[0].variants[0].stage[1].slots.push_back({"b_diffuse", 2});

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
      {"shader slot beyond the count",
       [](auto& b) { b.definition.PutU32(b.labels["def.variant.0.0"] + 36, 9); }},
      {"vertex shader in the pixel slot",
       [](auto& b) { b.definition.PutU32(b.labels["def.variant.0.0"] + 36, 0); }},
      {"constant range past 2048",
       [](auto& b) { b.definition.PutU16(b.labels["def.variant.0.0"] + 36 + 8, 2040); }},
      {"texture slot 16",
       [](auto& b) {
         const uint32_t slots = ReadU32(b.definition, b.labels["def.variant.0.0"] + 36 + 28);
         b.definition.PutU16(slots + 6, 16);
       }},
      {"state kind 9", [](auto& b) { b.definition.PutU16(b.labels["def.stateBindings"] + 6, 9); }},
      {"resource slot of kind 4", [](auto& b) { b.definition.PutU16(b.labels["def.resourceSlots"] + 2, 4); }},
      {"object parameter of 4-byte elements", [](auto& b) { b.loadInfo.Data()[b.labels["info.param.t_diffuse"] + 9] = 4; }},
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
    effectwriter::BuiltEffect built = Build(spec);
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
