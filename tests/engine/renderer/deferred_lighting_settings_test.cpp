/*
 * Checks two things: the lighting settings, which keep one image based lighting record for each
 * depth partition, and the plan that sorts directional lights into one batch and lights drawn
 * alone. The settings tests change partitions and records through the setters and check that a
 * refused call leaves the old values in place. The batch test writes lights as letters and
 * compares the resulting plan as text.
 */
#include "engine/renderer/deferred_lighting_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/directional_light_batch.h"
#include "engine/renderer/light_param_object.h"

namespace deferred_lighting_settings_test {
namespace {

// The settings are reference counted, so the smart pointer must give up its reference through
// Release and not call delete.
struct SettingsDeleter {
  void operator()(DeferredLightingSettings* s) const { s->Release(); }
};

TEST(DeferredLightingSettingsTest, DefaultsAndPartitions) {
  std::unique_ptr<DeferredLightingSettings, SettingsDeleter> settings(new DeferredLightingSettings);
  ASSERT_EQ(settings->PartitionCount(), 1u);
  EXPECT_EQ(settings->partitions[0].nearDistance, -1.0f);
  EXPECT_EQ(settings->partitions[0].maxDepth, 1.0f);
  EXPECT_EQ(settings->iblRecords.Count(), 1u);
  EXPECT_EQ(settings->iblRecords[0].axisAligned, 1);
  EXPECT_EQ(settings->iblEnabled, 1);
  EXPECT_EQ(settings->shadowBackFaces, 1);

  // A texture set held by a record goes when the partitions are replaced.
  EnvmapTextureSet* set = new EnvmapTextureSet(nullptr, nullptr, nullptr);  // the test's own reference
  // The record takes a reference of its own, so the set now has two holders: the test and record
  // 0.
  EXPECT_TRUE(settings->SetIBLBox(0, oVector4(-1.0f, -1.0f, -1.0f, 0.0f), oVector4(1.0f, 1.0f, 1.0f, 0.0f), set));
  EXPECT_TRUE(settings->SetIBLBox(0, oVector4::Zero(), oVector4::Zero(), set));  // same set: no new reference
  EXPECT_EQ(settings->iblRecords[0].textureSet, set);

  // The partitions meet at depth 0.25, where the first ends and the second begins.
  const DepthPartition two[2] = {{0.0f, 0.25f, 0.1f, 27.0f, 1.0f, 128}, {0.25f, 1.0f, -1.0f, -1.0f, 1.0f, 0}};
  ASSERT_TRUE(settings->SetPartitions(two, 2));
  ASSERT_EQ(settings->PartitionCount(), 2u);
  EXPECT_EQ(settings->partitions[0].stencilRef, 128);
  EXPECT_EQ(settings->partitions[1].minDepth, 0.25f);
  ASSERT_EQ(settings->iblRecords.Count(), 2u);
  // Replacing the partitions rebuilds the records with empty texture sets, which drops the
  // reference that record 0 held.
  EXPECT_EQ(settings->iblRecords[0].textureSet, nullptr);
  set->Release();  // the last reference: freed here (the sanitiser build checks)

  // One call writes to both arrays: the first scale goes to the partition and the last to the
  // record with the same index.
  EXPECT_TRUE(settings->SetPartitionScales(1, 2.0f, 3.0f, 4.0f));
  EXPECT_EQ(settings->partitions[1].lightScale, 2.0f);
  EXPECT_EQ(settings->iblRecords[1].specularScale, 4.0f);
  // A count of zero is refused, and the two partitions set before stay.
  EXPECT_FALSE(settings->SetPartitions(two, 0));
  EXPECT_EQ(settings->PartitionCount(), 2u);
}

TEST(DeferredLightingSettingsTest, IndicesPastThePartitionsAreRefused) {
  std::unique_ptr<DeferredLightingSettings, SettingsDeleter> settings(new DeferredLightingSettings);
  const oVector4 rotation[3] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
  // New settings have one partition, so 1 is the first index out of range. The largest value would
  // wrap to 0 if a bounds check added one to it.
  for (uint32_t index : {1u, 2u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(settings->SetPartitionScales(index, 5.0f, 5.0f, 5.0f));
    EXPECT_FALSE(settings->SetIBLBox(index, oVector4::Zero(), oVector4::Zero(), nullptr));
    EXPECT_FALSE(settings->SetIBLPlacement(index, oVector4::Zero(), rotation, 0));
  }
  EXPECT_EQ(settings->partitions[0].lightScale, 1.0f);
  // The refused SetIBLPlacement passed 0 for this field, so a 1 shows that nothing was written.
  EXPECT_EQ(settings->iblRecords[0].axisAligned, 1);
}

// Lights named by letters; 's' after a letter casts shadows.
struct BatchCase {
  const char* what;
  std::vector<std::string> lights;
  // How many shadows were collected. A caster beyond that number still gets light but no shadow
  // index.
  int32_t collected;
  std::string slots;       // "A0 B D" : slot order with shadow index where set
  std::string drawnAlone;  // "C1"
};

std::string Describe(const LightParamObject* light, int32_t index, const std::vector<LightParamObject>& pool,
                     const std::vector<std::string>& names) {
  // The position in the pool identifies the light, so the pointer must point into that pool.
  const size_t i = static_cast<size_t>(light - pool.data());
  std::string text = names[i].substr(0, 1);
  if (index >= 0) text += std::to_string(index);
  return text;
}

TEST(DirectionalLightBatchTest, Planning) {
  const BatchCase cases[] = {
      {"casters and plain lights", {"As", "B", "Cs", "D"}, 2, "A0 B D", "C1"},
      {"casters past the collected shadows", {"As", "B", "Cs", "D"}, 1, "A0 B D", "C"},
      {"one plain light", {"A"}, 2, "A", ""},
      {"nine plain lights", {"A", "B", "C", "D", "E", "F", "G", "H", "I"}, 0, "I A B C D E F G", "H"},
      {"no lights", {}, 2, "", ""},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Created at full size before any address is taken, since growing the vector later would leave
    // the pointers in the list dangling.
    std::vector<LightParamObject> pool(c.lights.size());
    std::vector<LightParamObject*> list;
    for (size_t i = 0; i < c.lights.size(); ++i) {
      pool[i].castsShadows = c.lights[i].size() > 1 ? 1 : 0;
      list.push_back(&pool[i]);
    }
    std::string alone;
    DirectionalLightBatch batch;
    // The callback runs once for each light left out of the batch, and the order of these calls
    // gives the order in the text.
    batch.Plan(list.data(), static_cast<uint32_t>(list.size()), c.collected, [&](LightParamObject* light, int32_t i) {
      alone += (alone.empty() ? "" : " ") + Describe(light, i, pool, c.lights);
    });
    std::string slots;
    for (uint32_t i = 0; i < batch.slotCount; ++i) {
      // Describe subtracts pointers, so a null light has to stop the test first.
      ASSERT_NE(batch.lights[i], nullptr);
      slots += (slots.empty() ? "" : " ") + Describe(batch.lights[i], batch.shadowIndices[i], pool, c.lights);
    }
    EXPECT_EQ(slots, c.slots);
    EXPECT_EQ(alone, c.drawnAlone);
  }
}

}  // namespace
}  // namespace deferred_lighting_settings_test
