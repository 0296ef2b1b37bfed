// Material records: the load checks, names, pass effects with the material's
// parameters, the variant take-over and the constant-colour textures.
#include "engine/renderer/fragment_material.h"

#include <gtest/gtest.h>

#include "engine/renderer/effect_library.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/engine/renderer/material_test_support.h"

namespace {

using material_test::MaterialDescription;
using material_test::Raw;

// Supplies Hull, the sound material that most tests load or damage. Its parameter order matters,
// because the tests reach into the record by position: value 1 is c_gloss, value 4 the matrix and
// value 7 pRenderLayer.
class FragmentMaterialTest : public material_test::MaterialTest {
 protected:
  static MaterialDescription Hull() {
    MaterialDescription s;
    s.effect = "StandInHull";
    s.technique = "Opaque";
    // Type 8 refers to a texture slot by number, type 0 carries a colour in the value itself.
    s.textures = {{"t_diffuse", 8, 0}, {"t_glow", 0, 0xFF00FF00u}, {"t_unused", 8, 1}};
    // Types 0 to 3 hold one to four floats, type 4 a matrix of sixteen and type 5 an integer. The
    // effect does not let materials set c_fixed, so its 99 must not arrive there.
    s.values = {{"c_tint", 3, Raw<float>({0.25f, 0.5f, 0.75f, 1.0f})},
                {"c_gloss", 0, Raw<float>({2.5f})},
                {"c_pair", 1, Raw<float>({3, 4})},
                {"c_rim", 2, Raw<float>({5, 6, 7})},
                {"c_world", 4, Raw<float>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})},
                {"c_count", 5, Raw<int32_t>({9})},
                {"c_fixed", 6, Raw<float>({99})},
                {"pRenderLayer", 5, Raw<int32_t>({11})}};
    // The texture records use slots 0 and 1, so 2 is the first number outside the array.
    s.textureSlots = 2;
    return s;
  }
};

// Each case takes a sound record, breaks one thing and expects the check to refuse it with a
// message naming that fault. The overlap cases are built so that the overlapping bytes still read
// as valid data, which leaves the shared bytes as the reason to fail.
TEST_F(FragmentMaterialTest, TheRecordIsCheckedBeforeItIsTrusted) {
  // A null message marks the case that must pass.
  struct Case {
    const char* name;
    void (*spoil)(material_test::BuiltMaterial& m);
    const char* message;
  } cases[] = {
      {"sound", [](material_test::BuiltMaterial&) {}, nullptr},
      {"texture count past the block", [](material_test::BuiltMaterial& m) { m.record->textureParamCount = 1000; },
       "texture parameters outside"},
      {"value count past the block", [](material_test::BuiltMaterial& m) { m.record->valueParamCount = 0x40000000; },
       "value parameters outside"},
      {"name offset past the names",
       [](material_test::BuiltMaterial& m) {
         // Offsets run from 0 to size - 1, so the size itself is the first one outside.
         m.record->valueParams.Get()[1].name = static_cast<uint32_t>(m.names.size());
       },
       "name offset outside"},
      {"name without its NUL", [](material_test::BuiltMaterial& m) { m.names.back() = 'x'; }, "name offset outside"},
      {"value offset plus type size past the values",
       [](material_test::BuiltMaterial& m) { m.record->valueParams.Get()[7].valueOffset += 1; },
       "value outside the values block"},
      {"matrix at the last four bytes",
       [](material_test::BuiltMaterial& m) {
         // Value 7 is a four-byte integer at the end of the block. A matrix needs 64 bytes, so
         // starting there it would run 60 bytes past the end.
         m.record->valueParams.Get()[4].valueOffset = m.record->valueParams.Get()[7].valueOffset;
       },
       "value outside the values block"},
      {"unknown value type", [](material_test::BuiltMaterial& m) { m.record->valueParams.Get()[0].type = 7; },
       "unknown type 7"},
      {"texture number past the array",
       [](material_test::BuiltMaterial& m) { m.record->textureParams.Get()[0].value = 2; },
       "outside the texture array"},
      {"texture slot that is no import",
       [](material_test::BuiltMaterial& m) { m.slots[0] = Ptr32<const uint8_t>::FromOffset(16); },
       "not a texture import"},
      {"value parameters over the record's last words",
       [](material_test::BuiltMaterial& m) {
         // Words 6-8 read as {name 0, type 0, offset 0}: sound but for the overlap.
         m.record->valueParams =
             reinterpret_cast<FragmentMaterialValueParam*>(reinterpret_cast<uint8_t*>(m.record) + 24);
         // A single record keeps the array inside the words described above.
         m.record->valueParamCount = 1;
       },
       "record and value parameters share bytes"},
      {"texture parameters over the value parameters",
       [](material_test::BuiltMaterial& m) {
         // Both arrays now start at the same address, so one texture record is enough to overlap.
         m.record->textureParams = reinterpret_cast<FragmentMaterialTextureParam*>(m.record->valueParams.Get());
         m.record->textureParamCount = 1;
       },
       "texture parameters and value parameters share bytes"},
      {"texture slots over the values",
       [](material_test::BuiltMaterial& m) {
         // Two slots of four bytes each; zeroed, they pass as empty and cannot trip the import
         // check first.
         std::memset(m.values, 0, 8);  // empty slots 0 and 1 as far as the slots go
         m.record->textures = reinterpret_cast<Ptr32<const uint8_t>*>(m.values);
       },
       "texture slots and values share bytes"},
      {"no technique name", [](material_test::BuiltMaterial& m) { m.names.resize(std::strlen(m.names.c_str()) + 1); },
       "no technique name"},
  };
  for (const Case& c : cases) {
    // A fresh record per case keeps one case's damage out of the next.
    std::unique_ptr<material_test::BuiltMaterial> m = material_test::Lay(Hull());
    c.spoil(*m);
    std::string error;
    const bool ok = FragmentMaterial::Check(m->record, m->blocks, m->names.data(), m->names.size(), &error);
    if (c.message == nullptr) {
      EXPECT_TRUE(ok) << c.name << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
  }
  // A filled slot passes when it is an import of a texture resource; a
  // record whose arrays lie in no block fails.
  std::unique_ptr<material_test::BuiltMaterial> m = material_test::Lay(Hull());
  // The same slot value that failed above as no import. What makes it pass is the entry added to
  // the imports, which is keyed by the arena offset of the slot itself, not by what the slot
  // points to.
  m->slots[0] = Ptr32<const uint8_t>::FromOffset(16);
  m->blocks.imports.insert(ResourceArena::Get()->OffsetOf(&m->slots[0]));
  std::string error;
  EXPECT_TRUE(FragmentMaterial::Check(m->record, m->blocks, m->names.data(), m->names.size(), &error)) << error;
  // Without this span an array of the record is no longer covered by a known block, although the
  // record itself has not changed.
  m->blocks.spans.erase(m->blocks.spans.begin());
  EXPECT_FALSE(FragmentMaterial::Check(m->record, m->blocks, m->names.data(), m->names.size(), &error));
}

// Loading replaces the name offsets in the record with symbol numbers and takes a reference on
// each; unloading gives those references back and drops the pass effects.
TEST_F(FragmentMaterialTest, FixupInternsTheNamesAndUnloadReleasesThem) {
  FragmentMaterial* m = Material(Hull());
  EXPECT_STREQ(m->EffectNameText(), "StandInHull");
  EXPECT_STREQ(m->TechniqueNameText(), "Opaque");
  const uint16_t gloss = Symbol("c_gloss");
  ASSERT_NE(gloss, 0);
  // This field held an offset into the names before the load and holds the symbol number after it.
  EXPECT_EQ(m->valueParams.Get()[1].name, gloss);
  int32_t layer = 0;
  EXPECT_TRUE(m->GetIntParameter(Symbol("pRenderLayer"), &layer));
  EXPECT_EQ(layer, 11);
  // Asking for an integer checks the stored type, so a float parameter is refused, not
  // reinterpreted.
  EXPECT_FALSE(m->GetIntParameter(gloss, &layer)) << "type 0 is no integer";
  EXPECT_TRUE(FragmentMaterial::IsLoaded(m));
  EXPECT_TRUE(FragmentMaterialHandle(m).Data() == m);
  // Read before the pass instance is built, so the later count of exactly one less covers the
  // building as well: instance and unload together must leave no extra reference on the name.
  const int32_t before = oSymbolTable::Global()->RefCount(gloss);
  ASSERT_NE(m->GetPassInstance(kLit), nullptr);
  FragmentMaterial::Unload(m);
  EXPECT_FALSE(FragmentMaterial::IsLoaded(m));
  EXPECT_EQ(FragmentMaterialHandle(m).Data(), nullptr) << "an unloaded record is no material";
  EXPECT_TRUE(m->passEffects.IsNull());
  EXPECT_EQ(oSymbolTable::Global()->RefCount(gloss), before - 1);
  // A second unload changes nothing.
  FragmentMaterial::Unload(m);
}

// A pass slot gives two things: GetPassEffect returns the library's shared effect, and
// GetPassInstance returns a clone holding this material's values. The clone is interned, so
// materials with equal parameters share it. When there is nothing to set, no clone is made and the
// library's effect serves as the instance.
TEST_F(FragmentMaterialTest, PassEffectsAreTheLibraryEntriesFilledWithTheMaterialsParameters) {
  FragmentMaterial* hull = Material(Hull());
  ShaderGlobals* globals = manager->shaderGlobals;
  // The effect's name in the library is the material's effect name plus a suffix for the pass.
  struct Case {
    uint32_t slot;
    const char* effect;
  } cases[] = {{kDepth, "StandInHullDW"}, {kShadow, "StandInHullSW"}, {kLit, "StandInHullHDR"}};
  for (const Case& c : cases) {
    o3dxEffect* library = globals->library->Find(c.effect);
    ASSERT_NE(library, nullptr) << c.effect;
    EXPECT_EQ(hull->GetPassEffect(c.slot), library) << c.effect;
    o3dxEffect* e = hull->GetPassInstance(c.slot);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e, library) << "the parameters are written into a clone";
    EXPECT_TRUE(e->IsInterned());
    EXPECT_EQ(FloatAt(e, "c_tint", 2), 0.75f);
    EXPECT_EQ(FloatAt(e, "c_gloss"), 2.5f);
    EXPECT_EQ(FloatAt(e, "c_pair", 1), 4.0f);
    EXPECT_EQ(FloatAt(e, "c_rim", 2), 7.0f);
    // The last of the sixteen floats, which shows that the whole matrix was copied.
    EXPECT_EQ(FloatAt(e, "c_world", 15), 16.0f);
    EXPECT_EQ(e->ReadInt(e->FindParameter("c_count", false)->handle), 9);
    // The material asks for 99, yet the effect keeps its own 7.
    EXPECT_EQ(FloatAt(e, "c_fixed"), 7.0f) << "not settable by materials";
    EXPECT_EQ(FloatAt(library, "c_gloss"), 0.5f) << "the library's effect is untouched";
    // Texture 0 is an empty slot: the dark grey; the colour record its own.
    EXPECT_EQ(ObjectAt(e, "t_diffuse"), GetConstantColourTexture(0xFF141414u));
    EXPECT_EQ(ObjectAt(e, "t_glow"), GetConstantColourTexture(0xFF00FF00u));
  }
  EXPECT_EQ(hull->GetPassInstance(3), nullptr) << "no pass kind in slot 3";
  // A slot number far out of range gives null, just like an unused one.
  EXPECT_EQ(hull->GetPassInstance(99), nullptr);
  // The same parameters give the interned instance of the first material.
  FragmentMaterial* twin = Material(Hull());
  EXPECT_EQ(twin->GetPassInstance(kLit), hull->GetPassInstance(kLit));
  // Without settable parameters the library's effect is the instance.
  MaterialDescription plain;
  plain.effect = "StandInPlain";
  // Two values are listed, but this effect accepts neither from a material.
  plain.values = {{"c_fixed", 0, Raw<float>({1})}, {"c_tint", 3, Raw<float>({1, 1, 1, 1})}};
  FragmentMaterial* p = Material(plain);
  EXPECT_EQ(p->GetPassInstance(kLit), globals->library->Find("StandInPlainHDR"));
  EXPECT_EQ(p->GetPassInstance(kShadow), nullptr) << "no StandInPlainSW";
}

// The depth slot can be served under more than one technique name. StandInHull is found with the
// suffix DW, StandInGlass with DWM. An effect absent under all of them leaves the depth slot empty
// without affecting the lit one.
TEST_F(FragmentMaterialTest, TheFirstTechniqueNameInTheLibraryWins) {
  MaterialDescription glass;
  glass.effect = "StandInGlass";
  FragmentMaterial* g = Material(glass);
  EXPECT_EQ(g->GetPassEffect(kDepth), manager->shaderGlobals->library->Find("StandInGlassDWM"));
  MaterialDescription ghost;
  ghost.effect = "StandInGhost";
  FragmentMaterial* h = Material(ghost);
  EXPECT_EQ(h->GetPassInstance(kDepth), nullptr) << "absent under every depth technique name";
  EXPECT_NE(h->GetPassInstance(kLit), nullptr);
}

// An entry that is present but holds no effect differs from an absent name: it makes the slot
// borrow the pass instance of default material 1. Nothing is borrowed when that default is not
// set, or when it has the same effect name as the material asking.
TEST_F(FragmentMaterialTest, AnEntryWithoutEffectTakesOverDefaultMaterialOnesPassInstance) {
  // Stores the name with a null effect, so the lookup finds an entry with nothing in it.
  manager->shaderGlobals->library->Store("StandInGlassDWM", nullptr);
  MaterialDescription glass;
  glass.effect = "StandInGlass";
  FragmentMaterial* g = Material(glass);
  // No default material 1: the slot stays empty.
  EXPECT_EQ(g->GetPassInstance(kDepth), nullptr);
  // A new material, because the first one has already resolved its depth slot while there was no
  // default.
  FragmentMaterial* g2 = Material(glass);
  FragmentMaterial* hull = Material(Hull());
  manager->SetDefaultMaterial(1, FragmentMaterialHandle(hull));
  EXPECT_EQ(g2->GetPassInstance(kDepth), hull->GetPassInstance(kDepth));
  // After the take-over the pass effect is the borrowed instance too, that is Hull's clone and not
  // a library entry.
  EXPECT_EQ(g2->GetPassEffect(kDepth), hull->GetPassInstance(kDepth));
  // Default material 1 of the same effect name gives nothing.
  FragmentMaterial* g3 = Material(glass);
  manager->SetDefaultMaterial(1, FragmentMaterialHandle(g3));
  FragmentMaterial* g4 = Material(glass);
  // The default now needs the same missing effect itself, so it has nothing to lend. The lit slot
  // has its own library entry and still works.
  EXPECT_EQ(g4->GetPassInstance(kDepth), nullptr);
  EXPECT_NE(g4->GetPassInstance(kLit), nullptr);
}

// Textures are cached by colour: the same value returns the same object, and another value a
// different one.
TEST_F(FragmentMaterialTest, OneConstantColourTexturePerColour) {
  o3dTexture* green = GetConstantColourTexture(0xFF00FF00u);
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(GetConstantColourTexture(0xFF00FF00u), green);
  o3dTexture* red = GetConstantColourTexture(0xFFFF0000u);
  EXPECT_NE(red, green);
  EXPECT_EQ(green->Format(), 74u);
  // GetSurface hands out a reference, which the Release below returns.
  o3dSurface* level = green->GetSurface(0, 0);
  ASSERT_NE(level, nullptr);
  const o3dLockedRect locked = level->Lock(nullptr, 1);
  ASSERT_NE(locked.bits, nullptr);
  uint32_t texel;
  // The texel is copied out while the surface is locked, since the pointer is good only until
  // Unlock. Its four bytes, read as one integer, equal the colour that was asked for.
  std::memcpy(&texel, locked.bits, 4);
  level->Unlock();
  level->Release();
  EXPECT_EQ(texel, 0xFF00FF00u);
}

}  // namespace
