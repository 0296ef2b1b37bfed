// Camera stacks without objects: the blends of the three layer modes over
// a table of entries and inputs, the depths and orders of plain and nested
// stacks, entries refused for a layer past the ten or a stack that would
// hold itself, and the map-view names.
#include "game/cameras/camera_stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/cameras/camera_entry.h"
#include "game/cameras/camera_hub.h"
#include "src/core/app/subscriber_hub.h"

namespace {

// An entry with a fixed weight and camera.
class FixedEntry final : public CameraEntry {
 public:
  explicit FixedEntry(float weight, uint32_t depth = 1) : weight_(weight), depth_(depth) {}
  void GetWeight(oVector4* out) const override { *out = oVector4(weight_, 1.0f, 1.0f, 1.0f); }
  const CameraSettings* GetCamera() const override { return &camera; }
  uint32_t GetDepth() override { return depth_; }
  void SetOrder(uint32_t order) override { orders.push_back(order); }

  CameraSettings camera;
  std::vector<uint32_t> orders;

 private:
  float weight_;
  uint32_t depth_;
};

// A stack standing in a layer of another, as a nested stack component
// makes it.
class NestedEntry final : public CameraEntry {
 public:
  NestedEntry(CameraStack* stack, float weight) : stack_(stack), weight_(weight) { stack->SetOwnEntry(this); }
  ~NestedEntry() override {
    Remove();
    stack_->SetOwnEntry(nullptr);
  }
  void GetWeight(oVector4* out) const override { *out = oVector4(weight_, 0.0f, 0.0f, 0.0f); }
  const CameraSettings* GetCamera() const override { return stack_->TopCamera(); }
  uint32_t GetDepth() override { return stack_->Depth(); }
  void SetOrder(uint32_t order) override { stack_->AssignOrders(order); }
  ICameraStack* NestedStack() const override { return stack_; }

 private:
  CameraStack* stack_;
  float weight_;
};

CameraSettings CameraWith(float fov, float x, float yaw = 0.0f) {
  CameraSettings c;
  c.fieldOfView = fov;
  c.nearDistance = fov * 2.0f;
  c.farDistance = fov * 100.0f;
  static_cast<oMatrix33&>(c.transform) =
      oMatrix33{{oVector4(std::cos(yaw), 0.0f, -std::sin(yaw), 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f),
                 oVector4(std::sin(yaw), 0.0f, std::cos(yaw), 0.0f)}};
  c.transform.translation = oVector4(x, 0.0f, 0.0f, 1.0f);
  return c;
}

float YawOf(const CameraSettings& c) { return std::atan2(c.transform.rows[2].x(), c.transform.rows[2].z()); }

struct BlendCase {
  const char* name;
  uint32_t mode;
  std::vector<float> weights;  // entry i: field of view i + 1, x = 10 (i + 1), yaw 0.4 i
  bool input;                  // field of view 0.5, x = -10, yaw -0.4
  float fov;
  float x;
  float yaw;
};

TEST(CameraLayerBlend, BlendsTheEntriesAndFoldsInTheInputByTheWeightLeft) {
  const BlendCase cases[] = {
      // R = 0.6, the input weighs 0.4 and is folded in with t = 0.4 / 1.0.
      {"mode 1, 0.3 and 0.3", 1, {0.3f, 0.3f}, true, 1.1f, 5.0f, -0.04f},
      {"mode 2, 0.3 and 0.3", 2, {0.3f, 0.3f}, true, 1.1f, 5.0f, -0.04f},
      // Weights above 1 in all: the input weighs nothing.
      {"mode 1, 0.7 and 0.6",
       1,
       {0.7f, 0.6f},
       true,
       1.0f + 0.6f / 1.3f,
       10.0f + 10.0f * 0.6f / 1.3f,
       0.4f * 0.6f / 1.3f},
      // No entry weighs anything: the input in full.
      {"mode 1, weights 0", 1, {0.0f, -1.0f}, true, 0.5f, -10.0f, -0.4f},
      {"mode 1, nothing at all", 1, {}, false, 0.0f, 0.0f, 0.0f},
      // Equal weights pick the earlier entry.
      {"mode 0, 0.5 and 0.5", 0, {0.5f, 0.5f}, true, 1.0f, 10.0f, 0.0f},
      // A weight equal to the input's loses to the input.
      {"mode 0, 0.5 alone", 0, {0.5f}, true, 0.5f, -10.0f, -0.4f},
      {"mode 0, 0.2 then 0.7", 0, {0.2f, 0.7f}, true, 2.0f, 20.0f, 0.4f},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t mode = static_cast<uint8_t>(c.mode);
    CameraStack stack("Blend", &mode, 1);
    CameraSettings input = CameraWith(0.5f, -10.0f, -0.4f);
    stack.LinkInputs(c.input ? &input : nullptr);
    std::vector<std::unique_ptr<FixedEntry>> entries;
    for (size_t i = 0; i < c.weights.size(); ++i) {
      entries.push_back(std::make_unique<FixedEntry>(c.weights[i]));
      entries.back()->camera = CameraWith(static_cast<float>(i + 1), 10.0f * static_cast<float>(i + 1), 0.4f * i);
      ASSERT_TRUE(stack.AddEntry(0, entries.back().get()));
    }
    CameraLayer& layer = stack.Layer(0);
    layer.Blend();
    EXPECT_NEAR(layer.Output().fieldOfView, c.fov, 1e-5f);
    EXPECT_NEAR(layer.Output().farDistance, c.fov * 100.0f, 1e-3f);
    EXPECT_NEAR(layer.Output().transform.translation.x(), c.x, 1e-4f);
    EXPECT_NEAR(YawOf(layer.Output()), c.yaw, 1e-4f);
    EXPECT_NEAR(layer.Output().transform.rows[1].y(), 1.0f, 1e-5f);
  }
}

TEST(CameraLayerBlend, ModeZeroWithoutAnythingKeepsItsOutputAndOtherModesDoNothing) {
  for (uint8_t mode : {uint8_t{0}, uint8_t{3}, uint8_t{255}}) {
    SCOPED_TRACE(mode);
    CameraStack stack("Keep", &mode, 1);
    stack.LinkInputs(nullptr);
    FixedEntry silent(0.0f);
    silent.camera = CameraWith(3.0f, 30.0f);
    ASSERT_TRUE(stack.AddEntry(0, &silent));
    stack.Layer(0).Output() = CameraWith(0.25f, 7.0f);
    stack.Layer(0).Blend();
    EXPECT_FLOAT_EQ(stack.Layer(0).Output().fieldOfView, 0.25f);
    EXPECT_FLOAT_EQ(stack.Layer(0).Output().transform.translation.x(), 7.0f);
  }
}

TEST(CameraLayerBlend, FlagsOrObjectWeightsMoveByTheirEntriesAndASingleEntryBringsItsFrames) {
  const uint8_t mode = 1;
  CameraStack stack("Flags", &mode, 1);
  CameraSettings input;
  input.secondFlag = 0;
  stack.LinkInputs(&input);
  FixedEntry first(0.5f);
  FixedEntry second(0.5f);
  first.camera.secondFlag = 0;
  second.camera.firstFlag = 1;
  second.camera.secondFlag = 0;
  // A key of its own (any distinct record address): an empty handle.
  const GameObjectHandle object;
  ASSERT_NE(second.camera.objectWeights.Insert(object, 1.0f).node, nullptr);
  second.camera.thirdTransform.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  ASSERT_TRUE(stack.AddEntry(0, &first));
  CameraLayer& layer = stack.Layer(0);
  layer.Blend();
  EXPECT_EQ(layer.Output().firstFlag, 0);
  EXPECT_EQ(layer.Output().secondFlag, 0);

  // One entry: its second and third transforms come along.
  first.camera.thirdTransform.translation = oVector4(4.0f, 5.0f, 6.0f, 1.0f);
  layer.Blend();
  EXPECT_FLOAT_EQ(layer.Output().thirdTransform.translation.x(), 4.0f);

  // Two: they keep their last values; the weight the second brings is met
  // half way (inserted at 0, then moved by t = 0.5).
  ASSERT_TRUE(stack.AddEntry(0, &second));
  layer.Blend();
  EXPECT_FLOAT_EQ(layer.Output().thirdTransform.translation.x(), 4.0f);
  EXPECT_EQ(layer.Output().firstFlag, 1);
  const auto* weight = layer.Output().objectWeights.Find(object);
  ASSERT_NE(weight, nullptr);
  EXPECT_FLOAT_EQ(weight->value, 0.5f);
  // The map-view flag is not the blend's.
  layer.Output().mapView = 1;
  layer.Blend();
  EXPECT_EQ(layer.Output().mapView, 1);
}

TEST(CameraStackDepth, LayersCountTheirDeepestEntryAndNestedStacksFitInsideTheirEntry) {
  CameraStack stack("Depths", nullptr, 0);
  EXPECT_EQ(stack.Depth(), 10u);
  FixedEntry activity(1.0f);
  ASSERT_TRUE(stack.AddEntry(3, &activity));
  EXPECT_FALSE(stack.HasDepthCache());
  EXPECT_EQ(stack.Depth(), 11u);
  EXPECT_EQ(stack.Layer(3).Depth(), 2u);
  stack.AssignOrders(0);
  // The activity runs at its layer's order, the layer one later.
  ASSERT_EQ(activity.orders.size(), 1u);
  EXPECT_EQ(activity.orders[0], 3u);
  EXPECT_EQ(stack.Layer(3).Slot().GetListId(), 4);
  EXPECT_EQ(stack.Layer(4).Order(), 5u);
  activity.Remove();
  EXPECT_EQ(stack.Depth(), 10u);

  CameraStack parent("Parent", nullptr, 0);
  CameraStack inner("Inner", nullptr, 0);
  NestedEntry entry(&inner, 1.0f);
  ASSERT_TRUE(parent.AddEntry(0, &entry));
  EXPECT_EQ(parent.Layer(0).Depth(), 11u);
  EXPECT_EQ(parent.Depth(), 20u);
  parent.AssignOrders(0);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(inner.Layer(i).Slot().GetListId(), static_cast<int32_t>(i));
  EXPECT_EQ(parent.Layer(0).Slot().GetListId(), 10);
  EXPECT_EQ(parent.Layer(1).Order(), 11u);

  // A change inside the nested stack reaches the parent's caches.
  FixedEntry deeper(1.0f);
  ASSERT_TRUE(inner.AddEntry(5, &deeper));
  EXPECT_FALSE(parent.HasDepthCache());
  EXPECT_EQ(parent.Depth(), 21u);
  EXPECT_EQ(inner.ParentStack(), &parent);
}

TEST(CameraStackDepth, ANestedStackTakesTheParentLayersInput) {
  CameraStack parent("Parent", nullptr, 0);
  CameraSettings base = CameraWith(0.75f, 5.0f);
  parent.LinkInputs(&base);
  CameraStack inner("Inner", nullptr, 0);
  NestedEntry entry(&inner, 1.0f);
  ASSERT_TRUE(parent.AddEntry(0, &entry));
  inner.LinkInputs(nullptr);
  parent.AssignOrders(0);
  EXPECT_EQ(inner.Layer(0).Input(), &base);
  for (uint32_t i = 0; i < 10; ++i) inner.Layer(i).Blend();
  parent.Layer(0).Blend();
  EXPECT_FLOAT_EQ(parent.Layer(0).Output().fieldOfView, 0.75f);
}

TEST(CameraStackEntries, EntriesOutsideTheLayersOrThatWouldNestAStackInItselfAreRefused) {
  CameraStack a("A", nullptr, 0);
  CameraStack b("B", nullptr, 0);
  FixedEntry activity(1.0f);
  EXPECT_FALSE(a.AddEntry(10, &activity));
  EXPECT_FALSE(a.AddEntry(0xFFFFFFFFu, &activity));
  EXPECT_EQ(activity.Layer(), nullptr);
  EXPECT_FALSE(a.AddEntry(0, nullptr));

  NestedEntry aEntry(&a, 1.0f);
  NestedEntry bEntry(&b, 1.0f);
  EXPECT_FALSE(a.AddEntry(2, &aEntry));  // directly
  ASSERT_TRUE(b.AddEntry(1, &aEntry));
  EXPECT_FALSE(a.AddEntry(4, &bEntry));  // through B
  EXPECT_EQ(bEntry.Layer(), nullptr);
  // The refusals left the depths finite and as they were.
  EXPECT_EQ(b.Depth(), 20u);
  EXPECT_EQ(a.Depth(), 10u);
}

TEST(CameraStackEntries, RemovingAnEntryKeepsTheOrderOfTheOthers) {
  CameraStack stack("Order", nullptr, 0);
  FixedEntry e1(1.0f), e2(1.0f), e3(1.0f);
  for (FixedEntry* e : {&e1, &e2, &e3}) ASSERT_TRUE(stack.AddEntry(2, e));
  e2.Remove();
  ASSERT_EQ(stack.Layer(2).EntryCount(), 2u);
  EXPECT_EQ(stack.Layer(2).EntryAt(0), &e1);
  EXPECT_EQ(stack.Layer(2).EntryAt(1), &e3);
  // Adding to another layer moves it out of the first.
  ASSERT_TRUE(stack.AddEntry(5, &e1));
  EXPECT_EQ(stack.Layer(2).EntryCount(), 1u);
  EXPECT_EQ(e1.Layer(), &stack.Layer(5));
}

TEST(CameraStackNames, TheTwoMapViewsAreKnownInAnyCaseAndAnEmptyNameIsNull) {
  struct NameCase {
    const char* name;
    bool mapView;
  } cases[] = {
      {"GalaxyMapView", true}, {"systemmapview", true}, {"GalaxyMapView2", false}, {"MainView", false}, {"", false},
      {nullptr, false}};
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    CameraStack stack(c.name, nullptr, 0);
    EXPECT_EQ(stack.IsMapView(), c.mapView);
    if (c.name == nullptr || c.name[0] == '\0') {
      EXPECT_TRUE(stack.GetName().IsEmpty());
    }
    stack.SubscribeLayers();
    EXPECT_EQ(stack.TopCamera()->mapView, c.mapView ? 1 : 0);
    stack.UnsubscribeLayers();
  }
  gCameraHub.ReleaseLists();
}

TEST(CameraStackModes, LayersTakeTheModesGivenAndZeroBeyondThem) {
  const uint8_t modes[] = {1, 2, 0, 1};
  CameraStack stack("Modes", modes, 4);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(stack.Layer(i).Mode(), i < 4 ? modes[i] : 0u) << i;
}

}  // namespace
