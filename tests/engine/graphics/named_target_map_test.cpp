// The named targets: each entry holds one reference to its texture, which
// a replacement, a removal, a null texture or the map's clearing releases.
#include "engine/graphics/named_target_map.h"

#include <gtest/gtest.h>

#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/engine/renderer/view_fixture.h"

namespace {

// Follows the reference counts of two small textures through setting, replacing, removing and
// destroying a map of named targets. A new texture starts with the test's own reference, so a
// count of 1 means the map holds none and 2 means it holds one.
class NamedTargetMapTest : public view_test::ViewTest {
 protected:
  o3dTexture* Make() { return device->CreateTexture(o3dFormat_B8G8R8A8un_In32, 4, 4, 1, 2); }
};

TEST_F(NamedTargetMapTest, EachEntryHoldsOneReferenceUntilItGoes) {
  o3dTexture* first = Make();
  o3dTexture* second = Make();
  ASSERT_TRUE(first != nullptr && second != nullptr);
  {
    NamedTargetMap map;
    // A null name is refused, and the refusal must not leave a reference behind.
    EXPECT_FALSE(map.Set(nullptr, first));
    EXPECT_EQ(first->RefCount(), 1);
    ASSERT_TRUE(map.Set("SceneCopy", first));
    EXPECT_EQ(first->RefCount(), 2);
    EXPECT_EQ(map.Find("SceneCopy"), first);
    EXPECT_EQ(map.Find("scenecopy"), nullptr) << "names compare exactly";
    ASSERT_TRUE(map.Set("SceneCopy", second));
    EXPECT_EQ(first->RefCount(), 1) << "the replaced texture is let go";
    EXPECT_EQ(second->RefCount(), 2);
    ASSERT_TRUE(map.Set("SceneCopy", second));
    EXPECT_EQ(second->RefCount(), 2) << "the same texture again keeps one reference";
    ASSERT_TRUE(map.Set("SceneCopy", nullptr));
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(second->RefCount(), 1);
    EXPECT_FALSE(map.Remove("SceneCopy"));
    // B is deliberately left in the map, so that the end of the scope has a reference to release.
    map.Set("A", first);
    map.Set("B", second);
    EXPECT_TRUE(map.Remove("A"));
    EXPECT_EQ(first->RefCount(), 1);
    EXPECT_EQ(map.Count(), 1u);
  }
  EXPECT_EQ(second->RefCount(), 1) << "the map's end releases what it still held";
  // These give back the references from Make, which the map never owned.
  first->Release();
  second->Release();
}

}  // namespace
