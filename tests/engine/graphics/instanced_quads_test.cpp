// Instanced quads: the item's draw on the recording device, when the
// service refuses an item, and the icon batches (runs of one material
// without regard to case, instances on bones, clear and rebuild, views).
#include "engine/graphics/instanced_quads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "engine/modelparts/model_bones.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/render_context.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "tests/engine/renderer/material_test_support.h"

namespace instanced_quads_test {
namespace {

// A resource context holding materials by (lower-case) name.
struct Materials final : ResourceObject {
  // The lookup is exact and the names are stored in lower case, so "IconA" is found just when the
  // caller lowers it first. Null means there is no such material.
  ResourceEntry* Find(const char* name, uint32_t, uint32_t) override {
    auto it = entries.find(name);
    return it != entries.end() ? &it->second : nullptr;
  }
  void Add(const char* lowerName, FragmentMaterial* record) {
    // The entry holds the material's address as a plain number and takes no ownership. A map keeps
    // its entries in place as others are added, so a pointer from Find stays good.
    entries[lowerName].dataWord = reinterpret_cast<uintptr_t>(record);
  }
  std::map<std::string, ResourceEntry> entries;
};

// Bones 1 and 2 (bone 2 turned half about z, under a parent at x = 10);
// bone 1 at (0, lift, 0).
struct Bones final : IModelBones {
  // Any other id gives false and leaves out untouched; the batch test uses id 9 for this.
  bool FindBone(int32_t id, ModelBonePose* out) const override {
    if (id == 1) {
      *out = ModelBonePose();
      out->bone.translation = oVector4(0, lift, 0, 1);
      return true;
    }
    if (id == 2) {
      *out = ModelBonePose();
      // Rows 0 and 1 negate x and y, a half turn about z. The parent is not turned, so the bone's
      // x of 1 simply adds to the parent's 10 and gives 11.
      out->bone.rows[0] = oVector4(-1, 0, 0, 0);
      out->bone.rows[1] = oVector4(0, -1, 0, 0);
      out->bone.translation = oVector4(1, 0, 0, 1);
      out->parent.translation = oVector4(10, 0, 0, 1);
      return true;
    }
    return false;
  }
  // A test changes this between Build and Upload to move bone 1 without building the set again.
  float lift = 2.0f;
};

class InstancedQuadsTest : public material_test::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    material_test::MaterialDescription icon;
    icon.effect = "StandInPlain";
    icon.values = {{"c_fixed", 0, material_test::Raw<float>({1})}};
    iconA = Material(icon);
    // Both materials come from the same description but are two records, so the icons have to be
    // told apart by material and not by content.
    iconB = Material(icon);
    context = new Materials;
    context->Add("icona", iconA);
    context->Add("iconb", iconB);
  }
  void TearDown() override {
    // The context is given back by Release and not deleted, before the base class takes down what
    // its materials belong to.
    context->Release();
    MaterialTest::TearDown();
  }
  FragmentMaterial* iconA = nullptr;
  FragmentMaterial* iconB = nullptr;
  Materials* context = nullptr;
};

TEST_F(InstancedQuadsTest, AnItemDrawsTwoTrianglesPerUploadedInstanceOverTheUnitQuad) {
  InstancedQuads quads;
  EXPECT_FALSE(quads.CreateQuadItem(FragmentMaterialHandle(iconA), 4).IsValid()) << "before the unit quad exists";
  ASSERT_TRUE(quads.Initialise(device, nullptr));
  EXPECT_FALSE(quads.CreateQuadItem(FragmentMaterialHandle(), 4).IsValid()) << "a material that is not loaded";
  // The 4 is the room for instances, not the number drawn; that stays 0 until Upload.
  InstancedQuadHandle handle = quads.CreateQuadItem(FragmentMaterialHandle(iconA), 4);
  ASSERT_TRUE(handle.IsValid());
  InstancedQuadItem* item = handle.Get();
  ASSERT_NE(item->InstanceVertexBuffer(), nullptr);
  EXPECT_EQ(item->InstanceVertexBuffer()->Count(), 4u);
  EXPECT_EQ(item->InstanceVertexBuffer()->ElementSize(), 40u);
  EXPECT_EQ(item->InstanceCount(), 0u);
  oVector4 low, high;
  quads.GetBounds(&low, &high);
  EXPECT_EQ(low.x(), -1.0f);
  EXPECT_EQ(high.y(), 1.0f);

  RenderContext renderContext(manager.get(), device, true, 0);
  // The contents do not matter to the draw call, just the count: 3 of the 4 places are used.
  const InstanceQuadRecord records[3] = {};
  ASSERT_TRUE(item->Upload(records, 3));
  const uint64_t mark = recorder.Mark();
  // BeginDraw sets the context values that the draw relies on, so it has to come before Draw, and
  // EndDraw closes the pair.
  item->BeginDraw(&renderContext);
  EXPECT_EQ(renderContext.quadDrawFlag, 1);
  EXPECT_EQ(renderContext.quadDrawValues[0].x(), 1.0f);
  item->Draw(&renderContext);
  item->EndDraw(&renderContext);
  const std::vector<std::string> draws = recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_NE(draws[0].find("(6, 3"), std::string::npos) << draws[0] << ": six indices, three instances";

  // A copy of the handle is one more use; the item goes with the last.
  InstancedQuadHandle copy = handle;
  // Emptying the first handle takes away one use. The copy still holds the item, so the pointer
  // taken earlier remains valid.
  handle = InstancedQuadHandle();
  EXPECT_TRUE(copy.IsValid());
  EXPECT_EQ(copy.Get(), item);
}

TEST_F(InstancedQuadsTest, IconsOfOneMaterialWhateverItsCaseShareABatchAndSitOnTheirBones) {
  InstancedQuads quads;
  ASSERT_TRUE(quads.Initialise(device, nullptr));
  Bones bones;
  // The set keeps the bones it is given and asks them again on every upload, so they have to
  // outlive it.
  InstanceBatchSet set(&bones);
  const IconEntry entries[] = {
      {"IconB", 1, 3.0f, {0.25f, 0.25f}, {0.5f, 0.0f}},
      {"IconA", 2, 1.0f, {0.25f, 0.25f}, {0.0f, 0.75f}},
      {"icona", 1, 2.0f, {0.25f, 0.25f}, {0.0f, 0.0f}},
      {"ICONA", 9, 2.0f, {0.25f, 0.25f}, {0.0f, 0.0f}},  // no such bone
      {"Missing", 1, 2.0f, {0.25f, 0.25f}, {0.0f, 0.0f}},
  };
  set.Build(entries, 5, context, &quads);
  EXPECT_TRUE(set.Built());
  ASSERT_EQ(set.Batches().size(), 2u) << "IconA in any case, IconB; the missing material makes none";
  // IconA comes first although the first entry is IconB, so batches follow the material names and
  // not the order of the entries.
  const InstanceBatchSet::Batch& a = set.Batches()[0];
  ASSERT_EQ(a.records.size(), 2u) << "the unknown bone is left out";
  EXPECT_EQ(a.item.Get()->InstanceCount(), 2u);
  // Bone 2: (1, 0, 0) under the parent at x = 10, turned half about z.
  EXPECT_FLOAT_EQ(a.records[0].position[0], 11.0f);
  // A half turn about z is the quaternion (0, 0, 1, 0) or its negative, which means the same turn;
  // hence the absolute value. Components are stored as signed 16-bit numbers, with 1 as 32767.
  EXPECT_EQ(std::abs(a.records[0].orientation[2]), 32767) << "z of the half turn";
  EXPECT_EQ(a.records[0].orientation[3], 0);
  EXPECT_FLOAT_EQ(a.records[0].uvOffset[1], 0.75f);
  // Within a batch the entries keep their order: bone 2 was listed first, so record 1 is the one
  // on bone 1 at a height of 2.
  EXPECT_FLOAT_EQ(a.records[1].position[1], 2.0f);
  EXPECT_FLOAT_EQ(a.records[1].size, 2.0f);
  EXPECT_EQ(a.records[1].orientation[3], 32767) << "no turn: w = 1";
  EXPECT_EQ(set.Batches()[1].records.size(), 1u);
  EXPECT_GT(set.BoundsRadius(), 0.0f);

  set.Clear();
  EXPECT_FALSE(set.Built());
  EXPECT_TRUE(set.Batches().empty());
  set.Build(entries, 5, context, &quads);
  EXPECT_EQ(set.Batches().size(), 2u) << "built again";

  // No entries, or no resource context: built, nothing in it.
  struct Case {
    const char* what;
    uint32_t count;
    ResourceObject* scope;
  };
  // Both cases still count as built, so a caller that builds when Built() is false does not try
  // again each frame.
  for (const Case& c : {Case{"no entries", 0, context}, Case{"no resource context", 5, nullptr}}) {
    SCOPED_TRACE(c.what);
    InstanceBatchSet empty(&bones);
    empty.Build(entries, c.count, c.scope, &quads);
    EXPECT_TRUE(empty.Built());
    EXPECT_TRUE(empty.Batches().empty());
    EXPECT_EQ(empty.BoundsRadius(), 0.0f);
  }
}

TEST_F(InstancedQuadsTest, TheItemsGoToTheViewsThatShareABitWithTheSetsMask) {
  ItemFragmentRenderer renderer(manager.get(), device);
  manager->AttachRendererToViews(&renderer);
  RenderCamera camera;
  FragmentScene first(manager.get(), nullptr, &camera);
  FragmentScene second(manager.get(), nullptr, &camera);
  InstancedQuads quads;
  ASSERT_TRUE(quads.Initialise(device, &renderer));
  Bones bones;
  InstanceBatchSet set(&bones);
  const IconEntry entries[] = {{"IconA", 1, 1.0f, {1, 1}, {0, 0}}, {"IconB", 1, 1.0f, {1, 1}, {0, 0}}};
  set.Build(entries, 2, context, &quads);
  ASSERT_EQ(set.Batches().size(), 2u);
  // 99 stands for a scene without a node for this renderer, so a missing node cannot be mistaken
  // for one with no items.
  auto submitted = [&](FragmentScene* scene) {
    auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(scene->RendererNode(renderer.slot));
    return node != nullptr ? node->items.Count() : 99u;
  };
  FragmentScene* const views[2] = {&first, &second};
  const uint32_t masks[2] = {1, 2};
  // The set's mask has not been given a value yet and is 0; 0 & 1 and 0 & 2 are both 0.
  set.SubmitToViews(views, masks, 2);
  EXPECT_EQ(submitted(&first), 0u) << "a view mask of 0 reaches no view";
  EXPECT_EQ(submitted(&second), 0u);
  // 2 & 1 is 0 and 2 & 2 is 2, so just the second view takes the two items.
  set.viewMask = 2;
  std::vector<const InstancedQuadItem*> handed;
  set.SubmitToViews(views, masks, 2, &handed);
  EXPECT_EQ(submitted(&first), 0u);
  ASSERT_EQ(submitted(&second), 2u);
  // Each item handed over is listed once, however many views took it.
  const uint32_t both[2] = {2, 3};
  // 2 & 2 and 2 & 3 are both 2, so both views take the items now. The list already holds two
  // pointers from the call before and must still hold two afterwards.
  set.SubmitToViews(views, both, 2, &handed);
  EXPECT_EQ(handed, (std::vector<const InstancedQuadItem*>{set.Batches()[0].item.Get(), set.Batches()[1].item.Get()}));
  auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(second.RendererNode(renderer.slot));
  EXPECT_EQ(node->items[0].item, set.Batches()[0].item.Get()) << "in batch order";
  EXPECT_EQ(node->items[0].item->sortKey, 0xFFFFFFFFu);
  set.Clear();
  // Clear resets the mask as well, so a set that is built again reaches no view until its mask is
  // given anew.
  EXPECT_EQ(set.viewMask, 0u);
}

TEST_F(InstancedQuadsTest, EachFrameTheInstancesFollowTheirBonesAndAFullBufferDrawsItsCapacity) {
  InstancedQuads quads;
  ASSERT_TRUE(quads.Initialise(device, nullptr));
  Bones bones;
  InstanceBatchSet set(&bones);
  const IconEntry entries[] = {{"IconA", 1, 1.5f, {0.5f, 0.5f}, {0.5f, 0}}, {"IconA", 2, 1.0f, {1, 1}, {0, 0}}};
  set.Build(entries, 2, context, &quads);
  ASSERT_EQ(set.Batches().size(), 1u);
  bones.lift = 7.0f;
  // Upload asks the bones again and rewrites position and orientation in the records before it
  // fills the buffer; size and atlas values stay as Build stored them.
  set.Upload();
  const InstanceBatchSet::Batch& batch = set.Batches()[0];
  const InstanceQuadRecord& moved = batch.records[0];
  EXPECT_FLOAT_EQ(moved.position[1], 7.0f) << "the bone moved";
  EXPECT_FLOAT_EQ(moved.size, 1.5f);
  EXPECT_FLOAT_EQ(moved.uvOffset[0], 0.5f) << "the atlas values stay";
  EXPECT_EQ(batch.item.Get()->InstanceCount(), 2u);
  const auto* up = static_cast<const InstanceQuadRecord*>(batch.item.Get()->InstanceVertexBuffer()->Lock(0, 2, 0));
  ASSERT_NE(up, nullptr);
  EXPECT_FLOAT_EQ(up[0].position[1], 7.0f) << "the buffer holds this frame's records";
  // Bone 2 did not move: 10 from the parent and 1 from the bone.
  EXPECT_FLOAT_EQ(up[1].position[0], 11.0f);
  o3dStreamBuffer::Unlock(batch.item.Get()->InstanceVertexBuffer(), 0);

  // An item whose buffer holds fewer instances than the batch draws its
  // capacity.
  InstancedQuadHandle small = quads.CreateQuadItem(FragmentMaterialHandle(iconA), 1);
  ASSERT_TRUE(small.IsValid());
  // Too many records are no failure: the call returns true and the count is cut from 2 to the 1
  // that fits.
  EXPECT_TRUE(small.Get()->Upload(batch.records.data(), 2));
  EXPECT_EQ(small.Get()->InstanceCount(), 1u);
}

}  // namespace
}  // namespace instanced_quads_test
