/*
 * Checks a binder that writes one named vector into material parameter bindings. Apply finds or
 * makes the parameter set filed under the binder's name and puts the vector into it under that
 * same name, so the name is the key at both levels. The fixture holds the global symbol table for
 * the length of each test, because the names are symbols.
 */
#include "game/effects/named_vector_material_parameter.h"

#include <gtest/gtest.h>

#include "engine/modelparts/material_binding.h"
#include "src/core/text/symbol.h"

namespace {

MaterialParamVector NamedVec(float a, float b, float c, float d) { return MaterialParamVector{{a, b, c, d}}; }

// Returns null when the set has no vector of that name.
const MaterialParamValues::Entry<MaterialParamKind::kVectorB>* VectorIn(const MaterialParamSet& set, const char* name) {
  return set.StaticValues().FindByName<MaterialParamKind::kVectorB>(name);
}

}  // namespace

class NamedVectorMaterialParameterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

TEST_F(NamedVectorMaterialParameterTest, ApplyingTwiceKeepsOneEntryWithTheLastValue) {
  MaterialParamBindings bindings;
  NamedVectorMaterialParameter binder("pTint", NamedVec(1, 2, 3, 4));
  binder.Apply(bindings);
  binder.SetValue(NamedVec(5, 6, 7, 8));
  binder.Apply(bindings);

  MaterialParamSet* set = bindings.Find(oSymbol(oStringA("pTint")));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->StaticValues().Count(MaterialParamKind::kVectorB), 1u);
  const auto* entry = VectorIn(*set, "pTint");
  ASSERT_NE(entry, nullptr);
  // The components must be 5, 6, 7 and 8; a kept first value would show 1 to 4.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(entry->value.v[i], 5.0f + static_cast<float>(i));
  EXPECT_EQ(bindings.PerMaterialCount(), 1u);
  bindings.ClearAll();
}

// A name the bindings do not know gets its set made from the default set;
// a set that already exists is written as it is, without the default values
// being copied in again.
TEST_F(NamedVectorMaterialParameterTest, ANewNameStartsFromTheDefaultSetAnExistingOneDoesNot) {
  struct Case {
    const char* label;
    bool setExists;
    uint32_t defaultFloats;
  };
  const Case cases[] = {{"new name", false, 1u}, {"known name", true, 0u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MaterialParamBindings bindings;
    // A marker in the default set: its count in the named set is 1 if the defaults were copied and
    // 0 if not.
    bindings.Default().StaticValues().Set<MaterialParamKind::kFloat>(oSymbol(oStringA("pGlow")), 0.5f);
    // Makes the set without the default values, so a glow entry found later could only have come
    // from Apply.
    if (c.setExists) bindings.FindOrInsert(oSymbol(oStringA("pTint")));
    NamedVectorMaterialParameter("pTint", NamedVec(1, 0, 0, 1)).Apply(bindings);
    MaterialParamSet* set = bindings.Find(oSymbol(oStringA("pTint")));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->StaticValues().Count(MaterialParamKind::kFloat), c.defaultFloats);
    EXPECT_NE(VectorIn(*set, "pTint"), nullptr);
    // The default set itself gains nothing.
    EXPECT_EQ(bindings.Default().StaticValues().Count(MaterialParamKind::kVectorB), 0u);
    bindings.ClearAll();
  }
}

TEST_F(NamedVectorMaterialParameterTest, TheEmptyNameWritesUnderTheEmptySymbol) {
  MaterialParamBindings bindings;
  NamedVectorMaterialParameter binder;
  binder.SetValue(NamedVec(0, 0, 1, 0));
  binder.Apply(bindings);
  // A default-built binder and a default-built symbol must agree on the key, or this lookup finds
  // nothing.
  MaterialParamSet* set = bindings.Find(oSymbol());
  ASSERT_NE(set, nullptr);
  const auto& list = set->StaticValues().List<MaterialParamKind::kVectorB>();
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_TRUE(list[0].name.IsEmpty());
  EXPECT_EQ(list[0].value.v[2], 1.0f);
  bindings.ClearAll();
}
