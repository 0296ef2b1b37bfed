// The live rig's model for a mode 2 location schematic: what the rig
// prepares (its root part's turn, centre, radius and world place) and a
// mode 2 display on a child of the rig's object placing its outer layers
// by it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_renderer.h"
#include "engine/objects/component_type.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/radar/location_schematic_display.h"
#include "game/radar/radar_module.h"
#include "game/radar/schematic_display.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/kinematics/rig_test_world.h"

namespace {

// The schematic's owner on the location: one display of two elements.
SchematicDisplay* gDisplay = nullptr;
// File-level like gDisplay, since the Owner component is made from a prototype and is handed
// nothing by the test. It outlives a single test, which is why SetUp zeroes it.
uint32_t gCounters[ILocationSchematic::kModeCount] = {};

// Answers the schematic's questions from the file's globals. It keeps no list of schematics, so
// registering and unregistering do nothing, and its location item is an empty handle.
class Owner final : public ComponentBase, public ISchematicOwnerService {
 public:
  Owner(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISchematicOwnerService>(registry, this, clearing);
  }
  ItemHandle GetLocationItem() const override { return ItemHandle(); }
  SchematicDisplay* GetSchematicDisplay() override { return gDisplay; }
  uint32_t* GetElementStateCounters() override { return gCounters; }
  void RegisterSchematic(ILocationSchematic*) override {}
  void UnregisterSchematic(ILocationSchematic*) override {}
};

// Reports itself ready from the start, so nothing waits on rendering. The manager is null until
// SetUp points it at the fixture's renderer, which this class does not own.
class Rendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  omModel2Renderer* GetModelManager() const override { return manager; }
  uint32_t GetRenderValue() const override { return 3; }
  omModel2Renderer* manager = nullptr;
};

// The location "Station" stands turned a quarter about its forward axis;
// the shown object's rig is a plain one.
const char kSchematicRigs[] =
    "<Rigs><KRig name=\"Station\"><Node name=\"Core\" axis=\"2\" angle=\"90\"><Output name=\"Pad\"/></Node></KRig>"
    "<KRig name=\"Plain\"><Node name=\"Base\"/></KRig></Rigs>";

// Adds to the rig world what a schematic display needs: the radar module, the two-element display,
// a renderer and the material bindings. The services are registered before a test makes its
// objects, and teardown lets the objects die before it frees what they may still use.
class RigSchematicModelTest : public rig_test::RigWorld {
 protected:
  const char* RigSources() const override { return kSchematicRigs; }
  void SetUp() override {
    RigWorld::SetUp();
    RadarModule::StartUp();
    display_ = std::make_unique<SchematicDisplay>(2);
    gDisplay = display_.get();
    std::memset(gCounters, 0, sizeof gCounters);
    renderer_ = std::make_unique<omModel2Renderer>(nullptr, nullptr);
    rendering_.manager = renderer_.get();
    // The cast makes the registered address that of the interface whose id it is stored under.
    global_.Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&rendering_));
    global_.Register(InterfaceIdFor<MaterialBindingProvider>(), &provider_);
  }
  void TearDown() override {
    for (GameObjectHandle& handle : made_) {
      // A handle may already be dead by the time its turn comes, so it is looked up before the
      // kill.
      if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
    }
    // Objects go away over several passes. The limit of 100 keeps one that never dies from hanging
    // the test.
    for (int i = 0; i < 100 && AnyAlive(); ++i) objects_->RunPass(0.016f);
    // Runs the list once the objects have had their passes and while the renderer still exists.
    MaterialBinding::RunRebuildList(nullptr);
    renderer_.reset();
    // Cleared before the display is freed, so the global never points at a destroyed one.
    gDisplay = nullptr;
    display_.reset();
    RadarModule::ShutDown();
    RigWorld::TearDown();
  }
  static Ptr32<const char> Text(const char* text) { return Ptr32<const char>(ArenaText(text)); }
  // The record is zeroed first, so every field not set here reads as zero or null. Element index 1
  // is the second of the display's two elements.
  static LocationSchematicRecord* ModeTwoRecord() {
    auto* r = static_cast<LocationSchematicRecord*>(ResourceArena::Get()->Allocate(sizeof(LocationSchematicRecord)));
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->elementIndex = 1;
    r->mode = 2;
    r->firstAnchor = Text("Root");
    r->mainOverlay = Text("SchematicMain");
    r->overlays[0] = Text("OverlayA");
    r->overlays[1] = Text("OverlayB");
    r->overlays[2] = Text("OverlayC");
    return r;
  }
  // A model of one material slot and one level (a unit sphere).
  static const omModel2Model* Model() {
    auto* slot = static_cast<omModel2MaterialSlot*>(ResourceArena::Get()->Allocate(sizeof(omModel2MaterialSlot), 16));
    std::memset(static_cast<void*>(slot), 0, sizeof *slot);
    // The slot holds only the handle; being static, the symbol itself stays constructed after this
    // function returns.
    static const oSymbol paint(oStringA("Paint"));
    slot->name = paint.Handle();
    auto* level = static_cast<omModel2Level*>(ResourceArena::Get()->Allocate(sizeof(omModel2Level), 16));
    std::memset(static_cast<void*>(level), 0, sizeof *level);
    auto* model = static_cast<omModel2Model*>(ResourceArena::Get()->Allocate(sizeof(omModel2Model), 16));
    std::memset(static_cast<void*>(model), 0, sizeof *model);
    model->materialSlots = slot;
    model->materialSlotCount = 1;
    model->levels = level;
    model->levelCount = 1;
    // The centre stays at the origin from the memset; the fourth value is the radius.
    model->sphere[3] = 1.0f;
    return model;
  }
  // Gives up silently after 50 passes, so callers must check IsLive themselves.
  void PassUntilLive(const GameObjectHandle& handle) {
    for (int i = 0; i < 50 && !handle.IsLive(); ++i) objects_->RunPass(0.016f);
  }

  std::unique_ptr<SchematicDisplay> display_;
  std::unique_ptr<omModel2Renderer> renderer_;
  Rendering rendering_;
  MaterialBindingProvider provider_;
  ComponentType<Owner> ownerType_{"RigSchematicOwner", 4};
};

TEST_F(RigSchematicModelTest, TheLiveRigPreparesItsRootPartAndAModeTwoDisplayPlacesItsOuterLayersByIt) {
  const GameObjectHandle location = MakeRig("Hull", "Station", GameObjectHandle(), false, [](ObjectPrototype& p) {
    EXPECT_TRUE(p.AddComponent(oStringA("RigSchematicOwner")));
  });
  KinematicRig* rig = ComponentOf<KinematicRig>(location);
  ASSERT_NE(rig, nullptr);
  // Asked for before the rig is live on purpose: the same pointer becomes ready later, without a
  // second call, and is compared with the display's model further down.
  ISchematicLocationModel* prepared = rig->PrepareSchematicModel();
  ASSERT_NE(prepared, nullptr);
  EXPECT_FALSE(prepared->IsReady()) << "not before the rig is alive";
  EXPECT_EQ(prepared->Scale(), 0.0f);
  PassUntilLive(location);
  ASSERT_TRUE(location.IsLive()) << GameObject::FromHandle(location)->ReadinessText().Text();
  ASSERT_TRUE(prepared->IsReady());
  EXPECT_EQ(prepared->Instance(), nullptr) << "headless: no part models";

  // The model's sphere: centre 2 m along the part's x, radius 5; the rig
  // stands 30 m up.
  KinematicRigPart& core = rig->GetModel()->Part(0);
  core.centre = oVector4(2.0f, 0.0f, 0.0f);
  core.radius = 5.0f;
  oMatrix44 place = oMatrix44::Identity();
  place.translation = oVector4(0.0f, 30.0f, 0.0f, 1.0f);
  rig->SetRootTransform(place);
  // The quarter turn about forward carries the part's x onto the rig's y.
  const oVector4 turnedX = core.world.rows[0];
  ASSERT_NEAR(std::fabs(turnedX.y()), 1.0f, 1e-5f);
  // The frame leaves out the rig's place in the world: the centre (2, 0, 0) turns to y = 2 or -2,
  // without the 30 m of the root.
  const oMatrix44 frame = prepared->ReferenceFrame();
  EXPECT_NEAR(frame.rows[0].y(), turnedX.y(), 1e-5f);
  EXPECT_NEAR(frame.translation.y(), 2.0f * turnedX.y(), 1e-5f) << "the centre in the rig's axes";
  EXPECT_NEAR(frame.translation.x(), 0.0f, 1e-5f);
  // The vector packs the turned centre into x, y and z and the radius into w.
  EXPECT_NEAR(prepared->OverlayVector().w(), 5.0f, 1e-6f);
  EXPECT_NEAR(prepared->OverlayVector().y(), 2.0f * turnedX.y(), 1e-5f);
  EXPECT_EQ(prepared->Scale(), 5.0f);
  // The part's own place, without the sphere's centre: 30, not 32 or 28.
  EXPECT_NEAR(prepared->Transform().translation.y(), 30.0f, 1e-5f) << "the part in the world";
  EXPECT_NEAR(prepared->Transform().rows[0].y(), turnedX.y(), 1e-5f);

  // A mode 2 display on a child: it takes the prepared model, and its
  // outer layers are turned by the frame and moved by its offset from the
  // anchor (the child's rig root, 100 m along x); the middle layer stays on
  // the anchor; blocks B and C carry the frame.
  const GameObjectHandle shown = MakeRig("Hull", "Plain", location, false, [](ObjectPrototype& p) {
    LocationSchematicRecord* record = ModeTwoRecord();
    EXPECT_TRUE(p.AddComponentByKey(LocationSchematicDisplay::kClassKey, record, sizeof *record));
  });
  PassUntilLive(shown);
  ASSERT_TRUE(shown.IsLive()) << GameObject::FromHandle(shown)->ReadinessText().Text();
  // The inner cast gives the pointer its interface type; the outer one then steps from that base
  // to the whole display, adjusting the address if the base is not at its start.
  auto* display = static_cast<LocationSchematicDisplay*>(
      static_cast<ILocationSchematic*>(shown.GetInterfacePlain<ILocationSchematic>()));
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->LocationModel(), prepared);
  oMatrix44 anchor = oMatrix44::Identity();
  anchor.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  ComponentOf<KinematicRig>(shown)->SetRootTransform(anchor);
  // The models are only pending here; the single frame run below must come before the layer
  // instances are read.
  for (uint32_t i = 0; i < 3; ++i) display->SetPendingLayerModel(i, nullptr, Model());
  const float dt = 1.0f / 60.0f;
  gFrameUpdateHub.Run(&dt);
  const ModelInstance* middle = display->SchematicLayerInstance(1);
  ASSERT_NE(middle, nullptr);
  // In liveWorld, index 1 is the y of the first row and 12 to 14 are the translation. An unturned
  // x axis has no y part.
  EXPECT_EQ(middle->liveWorld[1], 0.0f) << "the middle layer is not turned";
  EXPECT_EQ(middle->liveWorld[12], 100.0f);
  EXPECT_EQ(middle->liveWorld[13], 0.0f);
  for (uint32_t layer : {0u, 2u}) {
    SCOPED_TRACE(layer);
    const ModelInstance* instance = display->SchematicLayerInstance(layer);
    ASSERT_NE(instance, nullptr);
    // The rows carry the instance's scale, so the expected turn is multiplied by it.
    EXPECT_NEAR(instance->liveWorld[1], turnedX.y() * instance->scale, 1e-5f);
    EXPECT_NEAR(instance->liveWorld[12], 100.0f, 1e-4f);
    // The offset grows with the middle layer's scale, not with this layer's own: a centre 2 m out
    // lands at 2 times that scale, up or down with the turn. It has no x part, so x stays at the
    // anchor's 100.
    EXPECT_NEAR(instance->liveWorld[13], 2.0f * turnedX.y() * middle->scale, 1e-4f);
  }
  // Starts at 1 to pass over the first block. The frame is carried here unscaled, unlike in the
  // layers above.
  for (uint32_t block = 1; block < 3; ++block) {
    EXPECT_NEAR(display->OverlayBlock(block).frame.translation.y(), 2.0f * turnedX.y(), 1e-5f);
    EXPECT_NEAR(display->OverlayBlock(block).frame.rows[0].y(), turnedX.y(), 1e-5f);
  }
}

}  // namespace
