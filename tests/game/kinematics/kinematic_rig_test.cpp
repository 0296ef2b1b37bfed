// The kinematic rig component on game objects, made by the module's
// factory from prototypes naming key 0x0C17707C: the main-thread creation's
// waits in order, a parent rig that must be alive first, the rig built
// from the exchange item's resource and going Alive headless, the phase
// answers of teardown, and the root transform's orthonormalisation.
#include "game/kinematics/kinematic_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/modelparts/model_render_view.h"
#include "engine/models/model2_renderer.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/kinematics/rig_hierarchy.h"
#include "game/physics/physics_system_interface.h"
#include "tests/game/kinematics/rig_test_world.h"
#include "tests/game/quiet_physics_system.h"

namespace {

// A physics world a rig finds in its parents (nothing is queued here).
class WorldStub final : public ComponentBase, public QuietPhysicsSystem {
 public:
  WorldStub(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPhysicsSystem>(registry, this, clearing);
  }
  int32_t GetInterfaceId() const override { return InterfaceIdFor<IPhysicsSystem>(); }
};

// The object's material-name tables, ready when told.
bool gOverridesReady = false;

class SlowOverrides final : public ComponentBase, public IKinematicRigOverrides {
 public:
  SlowOverrides(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRigOverrides>(registry, this, clearing);
  }
  void AttachTo(const GameObjectHandle&, int32_t, uint32_t, uint32_t) override {}
  bool CollectOverrides(std::vector<MaterialNameOverrides*>*) override { return gOverridesReady; }
};

class KinematicRigTest : public rig_test::RigWorld {
 protected:
  ComponentType<WorldStub> worldType_{"WorldStub", 4};
  ComponentType<SlowOverrides> overridesType_{"SlowOverrides", 4};
};

TEST_F(KinematicRigTest, TheRigIsBuiltFromTheExchangeItemsResourceAndGoesAliveHeadless) {
  KinematicRig* rig = ComponentOf<KinematicRig>(MakeRig("Hull", "ShipRig"));
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->State(), KinematicRigState::WaitingToCreate);
  EXPECT_STREQ(rig->GetRigName(), "NoName_NotAlive");
  EXPECT_EQ(rig->FindOutput("Root"), nullptr);
  EXPECT_EQ(rig->GetInput("GearDeploy", true), nullptr);
  // Main thread first, then the render thread's half on the next poll.
  ReadinessReporter first(true);
  EXPECT_FALSE(rig->ReadinessPhase1(first));
  EXPECT_NE(std::string(first.Text().Text()).find("Waiting to synchronise with thread: Main"), std::string::npos);
  EXPECT_TRUE(rig->ReadinessPhase2(first));
  EXPECT_EQ(rig->State(), KinematicRigState::CreatingRT);
  ReadinessReporter second(true);
  EXPECT_FALSE(rig->ReadinessPhase1(second));
  EXPECT_EQ(rig->State(), KinematicRigState::Alive);
  EXPECT_TRUE(rig->ReadinessPhase1(second));
  EXPECT_TRUE(rig->ReportState());
  EXPECT_STREQ(rig->GetRigName(), "ShipRig");
  EXPECT_EQ(rig->GetItem().GetName(), oStringA("Hull"));
  ASSERT_NE(rig->FindOutput("Gear"), nullptr);
  // Outputs by part of their names: "Hull", "Root", "HullMount", "Gear", "Leg".
  std::vector<std::pair<oSymbol, const KinematicOutput*>> listed;
  rig->ListOutputsContaining("ull", &listed);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_STREQ(listed[1].first.Text(), "HullMount");
  EXPECT_EQ(listed[1].second, rig->FindOutput("Gear"));
  listed.clear();
  rig->ListOutputsContaining(nullptr, &listed);
  EXPECT_EQ(listed.size(), 5u);
  float* gear = rig->GetInput("GearDeploy", false);
  ASSERT_NE(gear, nullptr);
  // Activated, the rig advances with the frame-update hub.
  rig->OnActivated();
  *gear = 3.14159265f / 2.0f;
  const float frameTime = 1.0f / 60.0f;
  gFrameUpdateHub.Run(&frameTime);
  EXPECT_NEAR(rig->GetModel()->Part(1).world.rows[2].y(), -1.0f, 1e-5f);
  // Disabling physics while advancing keeps the bodies out of the world.
  rig->SetPhysicsEnabled(false);
  EXPECT_NE(rig->GetModel()->ModelFlags() & KinematicRigModel::kBodiesOutsideWorld, 0u);
  rig->SetPhysicsEnabled(true);
  EXPECT_EQ(rig->GetModel()->ModelFlags() & KinematicRigModel::kBodiesOutsideWorld, 0u);
  rig->OnDeactivated();
  *gear = 0.0f;
  gFrameUpdateHub.Run(&frameTime);
  EXPECT_NEAR(rig->GetModel()->Part(1).world.rows[2].y(), -1.0f, 1e-5f);
  EXPECT_NE(rig->GetInput("Extra", true), nullptr);
}

// The physics switch holds whenever it is made: before the build (the
// build reads it), between the build and the activation (the activation
// puts the bodies in only when it is on), or while active.
TEST_F(KinematicRigTest, APhysicsSwitchMadeBeforeTheActivationHoldsAtTheActivation) {
  const struct {
    const char* what;
    bool beforeBuild;
    bool beforeActivation;
  } cases[] = {
      {"off before the build, on before the activation", false, true},
      {"on before the build, off before the activation", true, false},
      {"off before the build, left off", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KinematicRig* rig = ComponentOf<KinematicRig>(MakeRig("Hull", "ShipRig"));
    ASSERT_NE(rig, nullptr);
    rig->SetPhysicsEnabled(c.beforeBuild);
    Poll(rig);
    Poll(rig);
    ASSERT_EQ(rig->State(), KinematicRigState::Alive);
    rig->SetPhysicsEnabled(c.beforeActivation);
    rig->OnActivated();
    EXPECT_EQ((rig->GetModel()->ModelFlags() & KinematicRigModel::kBodiesOutsideWorld) != 0, !c.beforeActivation);
    rig->OnDeactivated();
  }
}

// The run's line on a rig: its state and the frame advances it took (not
// the activation's pose), then its inputs and each part's turn within the
// rig; a deactivated rig takes no more.
TEST_F(KinematicRigTest, TheSummaryLineCountsTheFrameAdvancesAndShowsInputsAndPartTurns) {
  KinematicRig* rig = ComponentOf<KinematicRig>(MakeRig("Hull", "ShipRig"));
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(std::string(rig->SummaryLine().Text()), "Rig 'NoName_NotAlive' WaitingToCreate, 0 advances (0.000 s)");
  Poll(rig);
  Poll(rig);
  ASSERT_EQ(rig->State(), KinematicRigState::Alive);
  float* gear = rig->GetInput("GearDeploy", false);
  ASSERT_NE(gear, nullptr);
  *gear = 3.14159265f / 4.0f;
  rig->OnActivated();
  EXPECT_EQ(std::string(rig->SummaryLine().Text()),
            "Rig 'ShipRig' Alive, 0 advances (0.000 s): GearDeploy 0.785; Hull 0.0, Leg 45.0");
  const float frameTime = 1.0f / 60.0f;
  *gear = 3.14159265f / 2.0f;
  gFrameUpdateHub.Run(&frameTime);
  gFrameUpdateHub.Run(&frameTime);
  EXPECT_EQ(rig->AdvanceCount(), 2u);
  EXPECT_EQ(std::string(rig->SummaryLine().Text()),
            "Rig 'ShipRig' Alive, 2 advances (0.033 s): GearDeploy 1.571; Hull 0.0, Leg 90.0");
  rig->OnDeactivated();
  gFrameUpdateHub.Run(&frameTime);
  EXPECT_EQ(rig->AdvanceCount(), 2u);
}

TEST_F(KinematicRigTest, KinematicPhysicsCountsOnlyWithAPhysicsWorldInTheParents) {
  const GameObjectHandle world = Make(Prototype("World", {"WorldStub"}).Name().Text(), true);
  GameObject::FromHandle(world)->GoLive();
  for (const bool withWorld : {false, true}) {
    KinematicRig* rig = ComponentOf<KinematicRig>(MakeRig("Hull", "ShipRig", withWorld ? world : GameObjectHandle()));
    ASSERT_NE(rig, nullptr);
    const_cast<KinematicRigDescriptor*>(static_cast<const KinematicRigDescriptor*>(rig->Data()))->flags =
        KinematicRigModel::kKinematicPhysics;
    Poll(rig);
    Poll(rig);
    ASSERT_EQ(rig->State(), KinematicRigState::Alive);
    EXPECT_EQ((rig->GetModel()->ModelFlags() & KinematicRigModel::kKinematicPhysics) != 0, withWorld) << withWorld;
    EXPECT_EQ(rig->GetModel()->Physics() != nullptr, withWorld) << withWorld;
    // A rig without a parent rig has its own physics group; no collision
    // data here, so no bodies to collect.
    EXPECT_EQ(rig->GetPhysicsGroup(), 1);
    std::vector<oPhysics::Body*> bodies;
    rig->CollectBodies(&bodies);
    EXPECT_TRUE(bodies.empty());
    EXPECT_EQ(rig->GetRigBody(), nullptr);
    EXPECT_EQ(rig->GetRootPhysicsInstance(), nullptr);
  }
}

TEST_F(KinematicRigTest, TheMainThreadCreationWaitsWithEachReasonInOrder) {
  struct Case {
    const char* item;
    const char* name;
    bool loaded;
    const char* reason;
  };
  const Case cases[] = {
      {nullptr, nullptr, true, "m_exchangeSymbolName has not yet been set"},
      {nullptr, "ShipRig", true, "m_exchangeItem with symbol ShipRig has not yet been set"},
      {"Hull", "ShipRig", false, "exchange item data"},
      {"Hull", "Missing", true, "KRig 'Missing': the resource is not loaded"},
      {"Hull", "Bad", true, "KRig 'Bad': "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    items_.unit.loaded = c.loaded;
    KinematicRig* rig = ComponentOf<KinematicRig>(MakeRig(c.item, c.name));
    ASSERT_NE(rig, nullptr);
    const std::string text = Poll(rig);
    EXPECT_EQ(rig->State(), KinematicRigState::CreatingMT);
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    ReadinessReporter state(true);
    EXPECT_FALSE(rig->ReportState(state));
    EXPECT_NE(std::string(state.Text().Text()).find(c.reason), std::string::npos) << state.Text().Text();
  }
  items_.unit.loaded = true;
  EXPECT_NE(Poll(ComponentOf<KinematicRig>(MakeRig("Hull", "Bad"))).find("unknown driver key 0x0000004D"),
            std::string::npos);
  // An empty name takes the item's name: the "Hull" rig.
  KinematicRig* byItem = ComponentOf<KinematicRig>(MakeRig("Hull", nullptr));
  EXPECT_EQ(byItem->ExchangeSymbolName(), oStringA("Hull"));
  Poll(byItem);
  Poll(byItem);
  EXPECT_STREQ(byItem->GetRigName(), "Hull");
}

// Module racks, station parts and the tunnel's objects hand a rig its item
// through IRigItemBinding: the rig waits for it, then builds that resource.
TEST_F(KinematicRigTest, AnItemHandedThroughTheBindingBuildsItsRig) {
  const struct {
    const char* name;
    const char* built;
  } cases[] = {{"ShipRig", "ShipRig"}, {"", "Hull"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.built);
    const GameObjectHandle object = MakeRig(nullptr, nullptr);
    KinematicRig* rig = ComponentOf<KinematicRig>(object);
    ASSERT_NE(rig, nullptr);
    EXPECT_NE(Poll(rig).find("m_exchangeSymbolName has not yet been set"), std::string::npos);
    auto* binding = object.GetInterfacePlain<IRigItemBinding>();
    ASSERT_EQ(binding, static_cast<IRigItemBinding*>(rig));
    binding->SetItem(items_.FindItem("Hull"), oStringA(c.name));
    Poll(rig);
    Poll(rig);
    ASSERT_EQ(rig->State(), KinematicRigState::Alive);
    EXPECT_STREQ(rig->GetRigName(), c.built);
    EXPECT_EQ(rig->GetItem().GetName(), oStringA("Hull"));
  }
}

// The exchange item and name are replicated: registered in that order, the
// item marked at every gather and the name only after a change; a peer's
// rig (its descriptor names nothing) builds from the values it receives,
// also when they arrive after its start.
TEST_F(KinematicRigTest, TheExchangeIsReplicatedAndAPeersRigBuildsFromWhatItReceives) {
  const GameObjectHandle object = MakeRig("Hull", "ShipRig");
  KinematicRig* rig = ComponentOf<KinematicRig>(object);
  ASSERT_NE(rig, nullptr);
  MessageDispatcher& dispatcher = GameObject::FromHandle(object)->Dispatcher();
  const std::vector<MessageDispatcher::Variable>& variables = dispatcher.Variables();
  ASSERT_GE(variables.size(), 2u);
  const size_t item = variables.size() - 2;
  EXPECT_EQ(variables[item].address, static_cast<const void*>(&rig->ExchangeItem()));
  EXPECT_EQ(variables[item + 1].address, static_cast<const void*>(&rig->ExchangeSymbolName()));
  dispatcher.TakeChanges();
  rig->GatherChangesAsAuthority();
  EXPECT_EQ(dispatcher.TakeChanges(),
            (std::vector<uint32_t>{static_cast<uint32_t>(item), static_cast<uint32_t>(item + 1)}));
  rig->GatherChangesAsAuthority();
  EXPECT_EQ(dispatcher.TakeChanges(), std::vector<uint32_t>{static_cast<uint32_t>(item)})
      << "the name only once changed";

  // A peer's copy: nothing in its descriptor, the item written in by the
  // replication reader after the start.
  const GameObjectHandle peer = MakeRig(nullptr, nullptr);
  KinematicRig* copy = ComponentOf<KinematicRig>(peer);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(Poll(copy).find("m_exchangeSymbolName has not yet been set"), std::string::npos);
  const std::vector<MessageDispatcher::Variable>& received = GameObject::FromHandle(peer)->Dispatcher().Variables();
  *static_cast<ItemHandle*>(const_cast<void*>(received[received.size() - 2].address)) = items_.FindItem("Hull");
  Poll(copy);
  Poll(copy);
  ASSERT_EQ(copy->State(), KinematicRigState::Alive);
  EXPECT_STREQ(copy->GetRigName(), "Hull");
}

TEST_F(KinematicRigTest, AChildRigWaitsForItsParentRigToBeAlive) {
  const GameObjectHandle parent = MakeRig(nullptr, nullptr);
  KinematicRig* child = ComponentOf<KinematicRig>(MakeRig("Hull", "ShipRig", parent));
  ASSERT_NE(child, nullptr);
  for (int i = 0; i < 3; ++i) {
    const std::string text = Poll(child);
    EXPECT_NE(text.find("parent root physics model"), std::string::npos) << text;
    EXPECT_NE(text.find("IKinematicRig"), std::string::npos) << text;
  }
  EXPECT_EQ(child->State(), KinematicRigState::CreatingMT);

  // The hierarchy walks: a rig that is not alive anywhere below answers false.
  GameObject* top = GameObject::FromHandle(parent);
  GameObject* below = child->GetOwner();
  EXPECT_TRUE(AreKinematicRigsReady(nullptr));
  EXPECT_TRUE(AreKinematicRigsReady(GameObject::FromHandle(Make(Prototype("Bare", {}).Name().Text(), true))));
  EXPECT_FALSE(AreKinematicRigsReady(top));
  EXPECT_TRUE(IsObjectInHierarchy(top, below));
  EXPECT_TRUE(IsObjectInHierarchy(top, top));
  EXPECT_FALSE(IsObjectInHierarchy(below, top));
  EXPECT_FALSE(IsObjectInHierarchy(nullptr, top));

  // The view filter and the physics switch reach every rig below.
  KinematicRig* parentRig = ComponentOf<KinematicRig>(parent);
  EXPECT_TRUE(parentRig->GetViewFilter());
  SetViewFilterInHierarchy(false, top);
  EXPECT_FALSE(parentRig->GetViewFilter());
  EXPECT_FALSE(child->GetViewFilter());
  SetPhysicsEnabledInHierarchy(false, top);
  EXPECT_FALSE(child->IsPhysicsEnabled());
  EXPECT_FALSE(parentRig->IsPhysicsEnabled());
  SetViewFilterInHierarchy(true, nullptr);
}

TEST_F(KinematicRigTest, TheLiveRigAnswersItsNodeIndexVisibilityAndMaterialSources) {
  KinematicRig* rig = ComponentOf<KinematicRig>(MakeRig("Hull", "ShipRig"));
  ASSERT_NE(rig, nullptr);
  IKinematicRig* asRig = rig;
  uint32_t node = 99;
  auto* source = reinterpret_cast<MaterialParameterSource*>(&node);
  // Nothing before Alive.
  EXPECT_EQ(asRig->FindNodesByName("Gear", &node, 1), 0u);
  EXPECT_EQ(node, 99u);
  EXPECT_EQ(asRig->GetNodeBinding(0), nullptr);
  EXPECT_EQ(asRig->GetModel(), nullptr);
  EXPECT_FALSE(asRig->AddMaterialSource(source));
  Poll(rig);
  Poll(rig);
  ASSERT_EQ(rig->State(), KinematicRigState::Alive);
  // Nodes: Hull (0, also "Root"), HullMount (1, also "Gear"), Leg (2).
  ASSERT_EQ(asRig->FindNodesByName("Gear", &node, 1), 1u);
  EXPECT_EQ(node, 1u);
  EXPECT_EQ(asRig->GetNodeBinding(node), rig->FindOutput("HullMount"));
  ASSERT_EQ(asRig->FindNodesByName("Leg", &node, 1), 1u);
  EXPECT_EQ(asRig->GetNodeBinding(node)->partWorld, &rig->GetModel()->Part(1).world);
  EXPECT_EQ(asRig->FindNodesByName("Camera", &node, 1), 0u);
  EXPECT_EQ(asRig->GetNodeBinding(3), nullptr);
  // The flag word and SetVisible switch the view filter.
  const struct {
    uint32_t word;
    bool filter;
  } words[] = {{0u, false}, {1u, true}, {0x100u, true}, {0u, false}};
  for (const auto& w : words) {
    asRig->SetFlagWord(w.word);
    EXPECT_EQ(rig->GetViewFilter(), w.filter) << w.word;
  }
  asRig->SetVisible(true);
  EXPECT_TRUE(rig->GetViewFilter());
  // Material sources are kept once each until removed.
  EXPECT_TRUE(asRig->AddMaterialSource(source));
  EXPECT_TRUE(asRig->AddMaterialSource(source));
  EXPECT_FALSE(asRig->AddMaterialSource(nullptr));
  ASSERT_EQ(rig->GetModel()->MaterialSources().size(), 1u);
  asRig->RemoveMaterialSource(source);
  EXPECT_TRUE(rig->GetModel()->MaterialSources().empty());
  // A part's own group only for a part the model draws.
  EXPECT_FALSE(asRig->AddPartMaterialSource("Nowhere", source));
}

TEST_F(KinematicRigTest, TheBoundsComeFromTheDescriptorAndTheRigOffersItsSixInterfaces) {
  const struct {
    float minimum, second;
    uint16_t flags;
    float radius;
    bool flag;
  } cases[] = {
      {5.0f, 0.25f, 0x800, 5.0f, true},
      {-2.0f, 7.0f, 0x0, 0.0f, false},  // no instance radius: never below 0
      {0.0f, 0.0f, 0x802, 0.0f, true},  // kept whatever the physics bit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minimum);
    const GameObjectHandle object = MakeRig("Hull", "ShipRig");
    KinematicRig* rig = ComponentOf<KinematicRig>(object);
    ASSERT_NE(rig, nullptr);
    auto* d = const_cast<KinematicRigDescriptor*>(static_cast<const KinematicRigDescriptor*>(rig->Data()));
    d->minimumRadius = c.minimum;
    d->secondValue = c.second;
    d->flags = c.flags;
    Poll(rig);
    Poll(rig);
    ASSERT_EQ(rig->State(), KinematicRigState::Alive);
    GameObject* owner = GameObject::FromHandle(object);
    auto* bounds = static_cast<IKinematicRigBounds*>(owner->LookupInterface(InterfaceIdFor<IKinematicRigBounds>()));
    ASSERT_EQ(bounds, static_cast<IKinematicRigBounds*>(rig));
    EXPECT_EQ(bounds->GetBoundsRadius(), c.radius);
    EXPECT_EQ(bounds->GetBoundsSecondValue(), c.second);
    EXPECT_EQ(bounds->GetBoundsFlag(), c.flag);
    EXPECT_EQ(owner->LookupInterface(InterfaceIdFor<IKinematicRigMarker>()), static_cast<IKinematicRigMarker*>(rig));
    EXPECT_NE(owner->LookupInterface(InterfaceIdFor<IKinematicRigExchange>()), nullptr);
  }
}

TEST_F(KinematicRigTest, ShutdownPhasesAnswerByState) {
  // From Alive: the render half first, then the main half.
  KinematicRig* alive = ComponentOf<KinematicRig>(MakeRig("Hull", "ShipRig"));
  Poll(alive);
  Poll(alive);
  ASSERT_EQ(alive->State(), KinematicRigState::Alive);
  ReadinessReporter r(true);
  EXPECT_FALSE(alive->ReadinessPhase4(r));
  EXPECT_NE(std::string(r.Text().Text()).find("Waiting to synchronise with thread: Render"), std::string::npos);
  EXPECT_FALSE(alive->ReadinessPhase3(r));
  EXPECT_EQ(alive->State(), KinematicRigState::DestroyingMT);
  EXPECT_TRUE(alive->ReadinessPhase4(r));
  EXPECT_EQ(alive->State(), KinematicRigState::Dead);
  EXPECT_EQ(alive->GetModel(), nullptr);
  EXPECT_EQ(alive->GetNodeBinding(0), nullptr);
  EXPECT_TRUE(alive->ReadinessPhase3(r));
  EXPECT_TRUE(alive->ExchangeSymbolName().IsEmpty());

  // Shut down in CreatingRT: the render teardown is skipped.
  KinematicRig* building = ComponentOf<KinematicRig>(MakeRig("Hull", "ShipRig"));
  ReadinessReporter b(true);
  building->ReadinessPhase2(b);
  ASSERT_EQ(building->State(), KinematicRigState::CreatingRT);
  EXPECT_FALSE(building->ReadinessPhase3(b));
  EXPECT_EQ(building->State(), KinematicRigState::DestroyingMT);
  EXPECT_TRUE(building->ReadinessPhase4(b));
  EXPECT_EQ(building->State(), KinematicRigState::Dead);

  // Still waiting to create: the main-thread shutdown ends it at once.
  KinematicRig* waiting = ComponentOf<KinematicRig>(MakeRig(nullptr, nullptr));
  EXPECT_TRUE(waiting->ReadinessPhase4(b));
  EXPECT_EQ(waiting->State(), KinematicRigState::Dead);

  // A blocked initialisation says so before anything else.
  KinematicRig* blocked = ComponentOf<KinematicRig>(MakeRig("Hull", "ShipRig"));
  blocked->SetBlockInitialisation(true);
  ReadinessReporter w(true);
  EXPECT_FALSE(blocked->ReadinessPhase2(w));
  EXPECT_NE(std::string(w.Text().Text()).find("m_blockInitialisation to be cleared"), std::string::npos);
  EXPECT_EQ(blocked->State(), KinematicRigState::WaitingToCreate);
}

// A rendering service with a model manager and a lighting that is ready
// when told.
class ModelRendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  omModel2Renderer* GetModelManager() const override { return manager; }
  omModel2Renderer* manager = nullptr;
};

class SlowLighting final : public ILocationLighting {
 public:
  bool IsReady() const override { return ready; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  bool ready = false;
};

TEST_F(KinematicRigTest, TheRenderThreadHalfWaitsForTheLightingAndTheNameTablesOnlyWhenItMakesPartModels) {
  omModel2Renderer renderer(nullptr, nullptr);
  ModelRendering rendering;
  SlowLighting lighting;
  global_.Register(InterfaceIdFor<ILocationLighting>(), static_cast<ILocationLighting*>(&lighting));
  for (const bool withManager : {false, true}) {
    SCOPED_TRACE(withManager ? "with a model manager" : "headless");
    rendering.manager = withManager ? &renderer : nullptr;
    global_.Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&rendering));
    lighting.ready = false;
    gOverridesReady = false;
    KinematicRig* rig =
        ComponentOf<KinematicRig>(MakeRig("Hull", "ShipRig", GameObjectHandle(), false, [](ObjectPrototype& p) {
          EXPECT_TRUE(p.AddComponent("SlowOverrides", nullptr, 0));
        }));
    ASSERT_NE(rig, nullptr);
    Poll(rig);
    ASSERT_EQ(rig->State(), KinematicRigState::CreatingRT);
    const std::string text = Poll(rig);
    EXPECT_EQ(text.find("ILocationLighting") != std::string::npos, withManager) << text;
    EXPECT_EQ(rig->State(), withManager ? KinematicRigState::CreatingRT : KinematicRigState::Alive);
    lighting.ready = true;
    const std::string tables = Poll(rig);
    EXPECT_EQ(tables.find("IKinematicRigOverrides") != std::string::npos, withManager) << tables;
    gOverridesReady = true;
    Poll(rig);
    ASSERT_EQ(rig->State(), KinematicRigState::Alive);
    // The rig's nodes carry no render models: nothing to draw, in any view.
    EXPECT_EQ(rig->GetModel()->InstanceCount(), 0u);
    EXPECT_NE(rig->GetModel()->StateBits() & KinematicRigModel::kCreated, 0u);
    // The render-thread teardown lets the (empty) part models go first.
    ReadinessReporter down(true);
    EXPECT_FALSE(rig->ReadinessPhase3(down));
    EXPECT_EQ(rig->GetModel(), nullptr);
    EXPECT_TRUE(rig->ReadinessPhase4(down));
    EXPECT_EQ(rig->State(), KinematicRigState::Dead);
  }
  global_.Register(InterfaceIdFor<IRenderingService>(), nullptr);
  global_.Register(InterfaceIdFor<ILocationLighting>(), nullptr);
}

TEST_F(KinematicRigTest, SetTransformStoresTheOrthonormalisedMatrixKeepingRowTwosDirection) {
  KinematicRig* rig = ComponentOf<KinematicRig>(MakeRig("Hull", "ShipRig"));
  EXPECT_EQ(rig->GetWorldTransform().translation.w(), 1.0f);  // the identity before Alive
  oMatrix44 skewed = oMatrix44::Identity();
  skewed.rows[0] = oVector4(2.0f, 0.5f, 0.0f, 0.0f);
  skewed.rows[1] = oVector4(0.3f, 3.0f, 0.0f, 0.0f);
  skewed.rows[2] = oVector4(0.0f, 0.0f, 4.0f, 0.0f);
  skewed.translation = oVector4(7.0f, 8.0f, 9.0f, 1.0f);
  rig->SetTransform(skewed, false);
  EXPECT_TRUE(rig->IsTransformSet());
  Poll(rig);
  Poll(rig);
  ASSERT_EQ(rig->State(), KinematicRigState::Alive);
  const oMatrix44& m = rig->WorldTransform();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Length3f(m.rows[i]), 1.0f, 1e-5f) << i;
  EXPECT_NEAR(Dot3f(m.rows[0], m.rows[1]), 0.0f, 1e-5f);
  EXPECT_NEAR(m.rows[2].z(), 1.0f, 1e-6f);
  const float expected = 3.0f / std::sqrt(3.0f * 3.0f + 0.3f * 0.3f);
  EXPECT_NEAR(m.rows[1].y(), expected, 1e-5f);  // in the plane of the given Y, on its side
  EXPECT_EQ(m.translation.x(), 7.0f);

  // The same transform through the object's interfaces.
  GameObject* object = rig->GetOwner();
  auto* physical = static_cast<IPhysicalTransform*>(object->LookupInterface(InterfaceIdFor<IPhysicalTransform>()));
  auto* location = static_cast<IPriorityLocation*>(object->LookupInterface(InterfaceIdFor<IPriorityLocation>()));
  ASSERT_NE(physical, nullptr);
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(physical->GetTransform(), &rig->WorldTransform());
  EXPECT_EQ(location->GetPriorityPosition().y(), 8.0f);
  EXPECT_EQ(location->GetPriority(), 1.0f);
  skewed.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  physical->SetTransform(skewed);
  EXPECT_EQ(location->GetPriorityPosition().z(), 3.0f);
  EXPECT_NEAR(Length3f(physical->GetTransform()->rows[0]), 1.0f, 1e-5f);
}

}  // namespace

namespace {

// A rig whose "Slider" node reaches forward and turns about its up axis
// by two inputs, so nodes sit away from the root at angles.
const char kReachingRigs[] =
    "<Rigs><KRig name=\"Arm\"><Node name=\"Base\"><Output name=\"Tip\"/>"
    "<Node name=\"Slider\" attachOutput=\"Tip\" attachPart=\"Base\">"
    "<Driver type=\"InputTranslate\" input=\"Reach\" axis=\"Forward\" a=\"0\" b=\"10\"/>"
    "<Driver type=\"InputRotate\" input=\"Yaw\" axis=\"Up\" a=\"-3\" b=\"3\"/></Node></Node></KRig>"
    "<KRig name=\"Hull\"><Node name=\"Plain\"/></KRig></Rigs>";

class KinematicRigChildTest : public rig_test::RigWorld {
 protected:
  const char* RigSources() const override { return kReachingRigs; }
  static void ExpectSamePose(const oMatrix44& a, const oMatrix44& b, const char* what) {
    for (int row = 0; row < 4; ++row) {
      EXPECT_NEAR(a.Row(row).x(), b.Row(row).x(), 1e-4f) << what << " row " << row;
      EXPECT_NEAR(a.Row(row).y(), b.Row(row).y(), 1e-4f) << what << " row " << row;
      EXPECT_NEAR(a.Row(row).z(), b.Row(row).z(), 1e-4f) << what << " row " << row;
    }
  }
  static void Frames(int count) {
    const float frameTime = 1.0f / 60.0f;
    for (int i = 0; i < count; ++i) gFrameUpdateHub.Run(&frameTime);
  }
};

TEST_F(KinematicRigChildTest, AChildRigHungOnANodeKeepsItsNodeOnTheParentNode) {
  const GameObjectHandle parentObject = MakeRig("Hull", "Arm");
  const GameObjectHandle childObject = MakeRig("Hull", "Arm", parentObject);
  const GameObjectHandle bare = Make(Prototype("NoRig", {}).Name().Text(), true);
  GameObject::FromHandle(bare)->GoLive();
  KinematicRig* parent = ComponentOf<KinematicRig>(parentObject);
  KinematicRig* child = ComponentOf<KinematicRig>(childObject);
  ASSERT_NE(parent, nullptr);
  ASSERT_NE(child, nullptr);
  KinematicOutput loose;
  EXPECT_FALSE(parent->AttachChildNode(&loose, childObject, nullptr, 0));  // not alive yet
  for (KinematicRig* rig : {parent, parent, child, child}) Poll(rig);
  ASSERT_EQ(parent->State(), KinematicRigState::Alive);
  ASSERT_EQ(child->State(), KinematicRigState::Alive);

  // The parent turned a quarter about y and moved; its slider out 5 m and
  // turned; the child's slider out 3 m and turned the other way.
  oMatrix44 placed = oMatrix44::Identity();
  placed.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  placed.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  placed.translation = oVector4(10.0f, 2.0f, -3.0f, 1.0f);
  parent->SetTransform(placed, false);
  *parent->GetInput("Reach", false) = 5.0f;
  *parent->GetInput("Yaw", false) = 0.5f;
  *child->GetInput("Reach", false) = 3.0f;
  *child->GetInput("Yaw", false) = -0.25f;
  parent->Advance(0.0f);
  child->Advance(0.0f);
  const KinematicOutput* parentSlider = parent->FindOutput("Slider");
  const KinematicOutput* childSlider = child->FindOutput("Slider");
  ASSERT_NE(parentSlider, nullptr);
  ASSERT_NE(childSlider, nullptr);
  // What the rig's users read of a node, through the interface alone, is
  // its world pose: the placed root included.
  ExpectSamePose(
      KinematicOutputFrame(*parentSlider),
      RowProduct(RowProduct(parentSlider->local, *parentSlider->partWorld), parent->GetModel()->RootTransform()),
      "the node's frame");

  const struct {
    const char* what;
    const KinematicOutput* parentNode;
    GameObjectHandle object;
    const KinematicOutput* childNode;
  } refused[] = {
      {"a node of another rig as the parent node", childSlider, childObject, childSlider},
      {"no parent node", nullptr, childObject, childSlider},
      {"a parent node outside every rig", &loose, childObject, nullptr},
      {"the rig as its own child", parentSlider, parentObject, parentSlider},
      {"an object without a rig", parentSlider, bare, nullptr},
      {"the parent's node as the child's", parentSlider, childObject, parent->FindOutput("BaseTip")},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(parent->AttachChildNode(c.parentNode, c.object, c.childNode, 0)) << c.what;
  }
  EXPECT_EQ(parent->AttachedChildCount(), 0u);

  // Attached, the child's slider lands on the parent's at once.
  ASSERT_TRUE(parent->AttachChildNode(parentSlider, childObject, childSlider, 1));
  ExpectSamePose(KinematicOutputFrame(*childSlider), KinematicOutputFrame(*parentSlider), "attached");
  // The child's root sits its own slider's reach away from the node.
  EXPECT_NEAR(Length3f(child->GetWorldTransform().translation - KinematicOutputFrame(*parentSlider).translation), 3.0f,
              1e-4f);

  // The parent moves its slider; the children follow at their own levels
  // (two below, as stations put them), each still advancing its own parts.
  parent->OnActivated();
  child->OnActivated();
  parent->SetUpdateLevel(3);
  child->SetUpdateLevel(parent->GetUpdateLevel() + 2);
  EXPECT_EQ(parent->GetUpdateLevel(), 3u);
  EXPECT_EQ(child->GetUpdateLevel(), 5u);
  const oMatrix44 before = KinematicOutputFrame(*parentSlider);
  *parent->GetInput("Reach", false) = 8.0f;
  *parent->GetInput("Yaw", false) = -1.0f;
  *child->GetInput("Reach", false) = 1.0f;
  Frames(2);
  EXPECT_GT(std::fabs(KinematicOutputFrame(*parentSlider).translation.x() - before.translation.x()), 2.0f);
  ExpectSamePose(KinematicOutputFrame(*childSlider), KinematicOutputFrame(*parentSlider), "followed");

  // Attached again, the child takes the new nodes (its root on the tip).
  ASSERT_TRUE(parent->AttachChildNode(parent->FindOutput("BaseTip"), childObject, nullptr, 0));
  EXPECT_EQ(parent->AttachedChildCount(), 1u);
  ExpectSamePose(child->GetWorldTransform(), KinematicOutputFrame(*parent->FindOutput("BaseTip")), "root on the tip");

  // The owner's byte and the has-children flag are kept as told.
  EXPECT_EQ(parent->GetSharedFlag(), 0);
  parent->SetSharedFlag(1);
  child->SetSharedFlag(parent->GetSharedFlag());
  EXPECT_EQ(child->GetSharedFlag(), 1);
  EXPECT_FALSE(parent->HasAttachedChildren());
  parent->SetHasAttachedChildren(true);
  EXPECT_TRUE(parent->HasAttachedChildren());

  // A child that is gone is let go of at the next advance.
  child->OnDeactivated();
  childObject.KillObject(0);
  for (int i = 0; i < 100 && GameObject::FromHandle(childObject) != nullptr; ++i) objects_->RunPass(0.016f);
  ASSERT_EQ(GameObject::FromHandle(childObject), nullptr);
  Frames(1);
  EXPECT_EQ(parent->AttachedChildCount(), 0u);
  parent->OnDeactivated();
}

// A joint is the live rig's input of that name with the range its driver
// gives it: writing the joint turns the part as the input does; nothing is
// found before the rig is alive, and a name no driver takes finds none.
TEST_F(KinematicRigChildTest, AJointIsTheLiveRigsInputWithItsRange) {
  KinematicRig* rig = ComponentOf<KinematicRig>(MakeRig("Hull", "Arm"));
  ASSERT_NE(rig, nullptr);
  auto* joints = static_cast<IKinematicRigJoints*>(rig);
  EXPECT_EQ(rig->GetOwnerHandle().GetInterfacePlain<IKinematicRigJoints>(), joints);
  EXPECT_EQ(joints->FindJoint("Yaw"), nullptr);  // not alive yet
  for (int i = 0; i < 2; ++i) Poll(rig);
  ASSERT_EQ(rig->State(), KinematicRigState::Alive);
  KinematicJoint* yaw = joints->FindJoint("Yaw");
  ASSERT_NE(yaw, nullptr);
  EXPECT_EQ(&yaw->value, rig->GetInput("Yaw", false));
  EXPECT_NEAR(yaw->minimum, -3.0f * 3.14159265f / 180.0f, 1e-6f);
  EXPECT_NEAR(yaw->maximum, 3.0f * 3.14159265f / 180.0f, 1e-6f);
  EXPECT_EQ(joints->FindJoint("Pitch"), nullptr);
  EXPECT_EQ(joints->FindJoint(nullptr), nullptr);
  yaw->value = 0.5f;
  rig->Advance(0.0f);
  const oMatrix44 turned = rig->GetModel()->Part(1).world;
  yaw->value = 0.0f;
  rig->Advance(0.0f);
  EXPECT_GT(std::fabs(turned.rows[2].x() - rig->GetModel()->Part(1).world.rows[2].x()), 0.1f);
}

}  // namespace
