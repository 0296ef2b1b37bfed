#include "galaxy/bodyrender/body_scene_container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/renderer/render_camera.h"

namespace {

constexpr float kRadius = 100.0f;
const oVector4 kViewport(1920.0f, 1080.0f, 0.0f, 0.0f);

// A body of radius 100 at the origin seen from 1000 m down -Z, with a mesh
// buffer that holds the finest sphere.
class BodySceneContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    radius_ = new BodyRadius(oVector4(kRadius, 0.0f, 0.0f, 0.0f));
    container_ = std::make_unique<BodySceneContainer>(radius_);
    radius_->Release();  // the container holds its own use
    mesh_.vertices = vertices_.data();
    mesh_.indices = indices_.data();
    mesh_.vertexCapacity = kLargeSphereMeshVertices;
    mesh_.indexCapacity = kLargeSphereMeshIndices;
    camera_.transform = oMatrix44::Identity();
    camera_.transform.translation = oVector4(0.0f, 0.0f, -1000.0f, 1.0f);
    camera_.farDistance = 1e7f;
    camera_.fieldOfView = 1.0f;
    camera_.aspectRatio = 1920.0f / 1080.0f;
    camera_.dirty = RenderCamera::kDirtyAll;
  }

  // A placed node at a point, attached in a layer.
  BodySceneNode* AddNode(oVector4 at, uint8_t layer, float sortKey, bool place = true) {
    auto* node = new BodySceneNode(container_.get());
    node->translation = at;
    node->sortKey = sortKey;
    node->wantedLayer = layer;
    if (place) node->PlaceNode(kParameters);
    container_->AttachNode(node);
    nodes_.push_back(node);
    return node;
  }
  // Moves a node to its wanted layer through one update.
  void Settle() { container_->CullAndSelect(camera_, kViewport); }
  std::vector<const BodySceneNode*> LayerOrder(uint8_t layer) const {
    return {container_->Layer(layer).begin(), container_->Layer(layer).end()};
  }
  uint32_t ResolutionOf(const BodySceneNode* node) const {
    return ResolutionForEdgeLength(kRadius, node->Tolerance()->EdgeLength());
  }

  static constexpr uint32_t kParameters[4] = {1, 2, 3, 4};
  BodyRadius* radius_ = nullptr;
  std::unique_ptr<BodySceneContainer> container_;
  std::vector<float> vertices_ = std::vector<float>(3 * kLargeSphereMeshVertices);
  std::vector<uint16_t> indices_ = std::vector<uint16_t>(kLargeSphereMeshIndices);
  DynamicMeshWriteSet mesh_;
  RenderCamera camera_;
  std::vector<BodySceneNode*> nodes_;  // destroyed with the container
};

TEST_F(BodySceneContainerTest, WithoutAMeshBufferTheUpdateDoesNothing) {
  BodySceneNode* node = AddNode(oVector4(0.0f, 0.0f, 0.0f, 0.0f), 0, 0.0f);
  node->wantedLayer = 3;
  Settle();
  EXPECT_EQ(node->Tolerance(), nullptr);
  EXPECT_EQ(node->CurrentLayer(), 0);
  EXPECT_EQ(container_->Resolution().Resolution(), 0u);
  EXPECT_FALSE(container_->BuildCoarseSphereMesh());
}

TEST_F(BodySceneContainerTest, TheFinestPlacedVisibleNodeChoosesTheSphereAndTheMeshIsRebuilt) {
  container_->SetMeshBuffer(&mesh_);
  ASSERT_TRUE(container_->BuildCoarseSphereMesh());
  EXPECT_EQ(mesh_.builtVertices, SphereVertexCount(8));

  // Equal keys: the node met first (lower layer) stays best; an unplaced
  // node with a smaller key and a culled one never win.
  BodySceneNode* first = AddNode(oVector4(0.0f, 0.0f, 0.0f, 0.0f), 1, 5.0f);
  BodySceneNode* second = AddNode(oVector4(0.0f, 0.0f, 600.0f, 0.0f), 2, 5.0f);
  BodySceneNode* unplaced = AddNode(oVector4(0.0f, 0.0f, 800.0f, 0.0f), 0, 1.0f, false);
  BodySceneNode* behind = AddNode(oVector4(0.0f, 0.0f, -5000.0f, 0.0f), 0, 0.0f);
  Settle();  // into their layers
  Settle();

  ASSERT_NE(first->Tolerance(), nullptr);
  ASSERT_NE(second->Tolerance(), nullptr);
  EXPECT_NE(unplaced->Tolerance(), nullptr);  // visible: measured, but not placed
  EXPECT_EQ(behind->Tolerance(), nullptr);    // culled: never measured
  ASSERT_NE(ResolutionOf(first), ResolutionOf(second));
  const uint32_t n = ResolutionOf(first);
  EXPECT_EQ(container_->Resolution().Resolution(), n);
  EXPECT_EQ(mesh_.builtVertices, SphereVertexCount(n));
  EXPECT_EQ(mesh_.builtIndices, SphereIndexCount(n));
  EXPECT_FALSE(container_->Resolution().MeshDirty());

  // A better key moves the choice.
  second->sortKey = 4.0f;
  Settle();
  EXPECT_EQ(container_->Resolution().Resolution(), ResolutionOf(second));
}

TEST_F(BodySceneContainerTest, LayerMovesAppendThenSortStablyAndTheLastLayerKeepsItsOrder) {
  container_->SetMeshBuffer(&mesh_);
  const oVector4 origin(0.0f, 0.0f, 0.0f, 0.0f);
  BodySceneNode* a = AddNode(origin, 0, 3.0f);
  BodySceneNode* b = AddNode(origin, 0, 1.0f);
  BodySceneNode* c = AddNode(origin, 0, 3.0f);
  BodySceneNode* moved = AddNode(origin, 0, 3.0f);
  BodySceneNode* late1 = AddNode(origin, 0, 9.0f);
  BodySceneNode* late2 = AddNode(origin, 0, 2.0f);
  for (BodySceneNode* node : {a, b, c}) node->wantedLayer = 5;
  moved->wantedLayer = 2;
  late1->wantedLayer = late2->wantedLayer = 8;
  Settle();
  EXPECT_EQ(LayerOrder(5), (std::vector<const BodySceneNode*>{b, a, c}));  // equal keys keep their order
  EXPECT_EQ(LayerOrder(8), (std::vector<const BodySceneNode*>{late1, late2}));
  EXPECT_EQ(container_->LayerCount(0), 0u);

  // 2 -> 5: appended after c, then sorted among equals behind it.
  moved->pendingValue = 0.75f;
  moved->wantedLayer = 5;
  Settle();
  EXPECT_EQ(LayerOrder(5), (std::vector<const BodySceneNode*>{b, a, c, moved}));
  EXPECT_EQ(moved->currentValue, 0.75f);
  EXPECT_EQ(container_->LayerCount(2), 0u);
  EXPECT_EQ(container_->LayerCount(5), 4u);

  delete a;  // a node unlinks itself
  nodes_.clear();
  EXPECT_EQ(LayerOrder(5), (std::vector<const BodySceneNode*>{b, c, moved}));
  EXPECT_EQ(container_->LayerCount(5), 3u);
}

TEST_F(BodySceneContainerTest, PlacingPacksTheInstanceRecord) {
  BodySceneNode* node = AddNode(oVector4(5.0f, 6.0f, 7.0f, 0.0f), 0, 0.0f, false);
  node->scale = oVector4(0.25f, 1.0f, 2.0f, 1.0f);
  node->pendingValue = -3.0f;
  // A quarter turn about Y as the view's world matrix.
  oMatrix44 world = oMatrix44::Identity();
  world.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  world.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  world.translation = oVector4(10.0f, 20.0f, 30.0f, 1.0f);

  const struct {
    uint32_t mode;
    float position[3];
    uint32_t fourth;
  } cases[] = {
      {1, {10.0f, 20.0f, 30.0f}, 1u},           // own transform: the new translation, the integer 1
      {0, {10.0f, 20.0f, 30.0f}, 0x3F800000u},  // view transform: the world position, radius scale 1.0f
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    container_->packingMode = c.mode;
    container_->PlaceAllNodes(kParameters, world);
    EXPECT_TRUE(node->IsPlaced());
    EXPECT_EQ(std::memcmp(node->InstanceParameters(), kParameters, sizeof(kParameters)), 0);
    const BodyInstanceRecord& r = node->InstanceRecord();
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(r.position[i], c.position[i]);
    EXPECT_EQ(r.fourth, c.fourth);
    const int16_t half = static_cast<int16_t>(std::lround(std::sqrt(0.5) * 32767.0));  // 23170
    EXPECT_EQ(std::abs(r.rotation[0]) + std::abs(r.rotation[2]), 0);
    EXPECT_EQ(std::abs(r.rotation[1]), half);
    EXPECT_EQ(std::abs(r.rotation[3]), half);
    EXPECT_EQ(r.scale[0], 254);  // z 2 counts as 1
    EXPECT_EQ(r.scale[1], 254);  // y 1
    EXPECT_EQ(r.scale[2], 159);  // x 0.25: 158.75
    EXPECT_EQ(r.scale[3], 0);    // pending -3: saturated
  }
  // The first placement took its world position from the rows as they were.
  BodySceneNode* fresh = AddNode(oVector4(1.0f, 2.0f, 3.0f, 0.0f), 0, 0.0f, false);
  container_->packingMode = 0;
  container_->PlaceAllNodes(kParameters, world);
  EXPECT_FLOAT_EQ(fresh->InstanceRecord().position[0], 1.0f);
  EXPECT_FLOAT_EQ(fresh->InstanceRecord().position[2], 3.0f);
  EXPECT_FLOAT_EQ(fresh->GetWorldPosition().w(), 0.0f);
}

TEST_F(BodySceneContainerTest, VisibilityUsesTheScaledRadiusAndAMissingContainerSeesAll) {
  camera_.UpdateFrustum();
  // Just past the near plane behind the camera, within or beyond its radius.
  BodySceneNode* near = AddNode(oVector4(0.0f, 0.0f, -1050.0f, 0.0f), 0, 0.0f);
  EXPECT_TRUE(near->IsNodeVisible(camera_.frustum));
  BodySceneNode* far = AddNode(oVector4(0.0f, 0.0f, -1150.0f, 0.0f), 0, 0.0f);
  EXPECT_FALSE(far->IsNodeVisible(camera_.frustum));
  far->PlaceNode(kParameters);
  far->radiusScale = 2.0f;
  EXPECT_TRUE(far->IsNodeVisible(camera_.frustum));
  BodySceneNode loose(nullptr);
  EXPECT_TRUE(loose.IsNodeVisible(camera_.frustum));
}

}  // namespace
