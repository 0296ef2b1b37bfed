// The cloud trail effect's values reach the stand-in "CloudTrailNew"
// effect's parameters by name.
#include <gtest/gtest.h>

#include <cstring>

#include "game/effects/cloud_trail.h"
#include "game/effects/trail_renderer.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/o3dx/o3dx_records.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace cloud_trail_effect_test {

// Loads a built-in effect image, fills a CloudTrailEffect by hand, binds it, then reads each value
// back out of the effect's own parameter memory. Read goes through the same name lookup for every
// check, so a value counts as written only if it is found under the expected name. BindParameters
// has to run before the reads, since they look at the effect and not at the record.
class CloudTrailEffectBinding : public o3dx_test::EffectTest {
 protected:
  template <class T>
  T Read(o3dxEffect* effect, const char* name, uint32_t index = 0) {
    const o3dxEffectParam* param = effect->FindParameter(name, false);
    // A non-fatal check: a missing name fails the test but still returns a zero T, so the
    // remaining parameters are checked too.
    EXPECT_NE(param, nullptr) << name;
    T value{};
    if (param != nullptr) {
      // The handle gives both a bank and an offset within it; index then steps in whole T, so
      // index 2 of a float reads 8 bytes further on.
      std::memcpy(&value, effect->Bank(HandleBank(param->handle)) + HandleOffset(param->handle) + index * sizeof(T),
                  sizeof(T));
    }
    return value;
  }
};

TEST_F(CloudTrailEffectBinding, TheRecordsValuesAreWrittenIntoTheNamedParameters) {
  const o3dxBuiltinImage* image = o3dxFindBuiltinImage(TrailRenderer::kEffectName);
  ASSERT_NE(image, nullptr);
  o3dxEffect* effect = effects->GetEffect(image->bytes, image->size);
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  loaded.push_back(effect);

  CloudTrailEffect cloud;
  cloud.brokenDensityScale = 0.25f;
  cloud.nonBrokenDensityScale = 0.75f;
  cloud.densityBegin = 2.0f;
  cloud.densityEnd = 0.5f;
  // The fourth components, 9, are never compared: the loop below stops at three.
  const float begin[4] = {1.0f, 0.5f, 0.25f, 9.0f}, end[4] = {0.1f, 0.2f, 0.3f, 9.0f};
  std::memcpy(cloud.colourBegin, begin, sizeof(begin));
  std::memcpy(cloud.colourEnd, end, sizeof(end));
  cloud.rayMarchSteps = 12;
  cloud.BindParameters(effect);

  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(Read<float>(effect, "gCloudTrailColourBegin", i), begin[i]) << i;
    EXPECT_FLOAT_EQ(Read<float>(effect, "gCloudTrailColourEnd", i), end[i]) << i;
  }
  EXPECT_FLOAT_EQ(Read<float>(effect, "gCloudTrailBrokenDensityScale"), 0.25f);
  EXPECT_FLOAT_EQ(Read<float>(effect, "gCloudTrailNonBrokenDensityScale"), 0.75f);
  EXPECT_FLOAT_EQ(Read<float>(effect, "gCloudTrailDensityBegin"), 2.0f);
  EXPECT_FLOAT_EQ(Read<float>(effect, "gCloudTrailDensityEnd"), 0.5f);
  // Read as an integer, because the bits of a float 12 would not compare equal.
  EXPECT_EQ(Read<int32_t>(effect, "gCloudRayMarchSteps"), 12);
  // No effect: nothing to write, nothing read.
  cloud.BindParameters(nullptr);
}

}  // namespace cloud_trail_effect_test
