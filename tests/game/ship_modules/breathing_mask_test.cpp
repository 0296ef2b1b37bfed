// The breathing mask: its cockpit wait, the mask rule (life support's
// state, else the cockpit's answer), the overlay's fade in and out with
// its item data held only while it shows, the breaths every interval with
// the masked or the normal sound, and the camera's place for both sounds.
#include "game/ship_modules/breathing_mask_module.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/cockpit_state.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "src/core/text/symbol.h"
#include "tests/game/camera_stack_fakes.h"
#include "tests/game/ship_modules/hull_module_fakes.h"
#include "tests/support/arena_data_block.h"

namespace breathing_mask_test {

// The ship's modules by name.
class Rack final : public ComponentBase, public IModuleProvider {
 public:
  static constexpr const char* kClassName = "MaskTestRack";
  Rack(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  // The search is linear and the first entry of that name wins. An unknown name gives -1, which
  // GetModuleHandle turns into an empty handle, so a failed lookup can be passed straight on.
  int32_t GetModuleIndex(const char* name) const override {
    for (size_t i = 0; i < modules.size(); ++i) {
      if (modules[i].first == name) return static_cast<int32_t>(i);
    }
    return -1;
  }
  // The sign is tested before the cast to size_t, as -1 would otherwise become a huge unsigned
  // index. Anything outside the list gives an empty handle.
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    return index >= 0 && static_cast<size_t>(index) < modules.size() ? modules[index].second : GameObjectHandle();
  }
  std::vector<std::pair<std::string, GameObjectHandle>> modules;
};

// The cockpit's answer for a ship without life support.
class Cockpit final : public ComponentBase, public ICockpit {
 public:
  static constexpr const char* kClassName = "MaskTestCockpit";
  Cockpit(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICockpit>(registry, this, clearing);
  }
  bool IsBreached() const override { return false; }
  bool IsMaskRequired() const override { return required; }
  bool required = false;
};

// One number drives both answers: state 0 is failed, anything else is working. It starts at 1, so
// a ship given life support needs no mask until a test sets the state to 0.
class LifeSupport final : public ComponentBase, public ILifeSupport {
 public:
  static constexpr const char* kClassName = "MaskTestLifeSupport";
  LifeSupport(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILifeSupport>(registry, this, clearing);
  }
  bool IsWorking() const override { return state != 0; }
  int32_t GetAtmosphereState() const override { return state; }
  int32_t state = 1;
};

// The mask object's overlay: what it was handed, in order.
class Overlay final : public ComponentBase, public IOverlayController {
 public:
  static constexpr const char* kClassName = "MaskTestOverlay";
  Overlay(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IOverlayController>(registry, this, clearing);
  }
  void SetItemData(const ItemDataRef& data) override {
    calls.push_back("data " + std::string(data.GetDataPath().Text()));
  }
  // Only the w lane is kept, since that is where the module puts the fade. The size of the list
  // therefore also tells how many updates drove the overlay.
  void SetColour(const oVector4& colour) override { fades.push_back(colour.w()); }
  void Enable() override { ++enables; }
  void Shutdown() override { ++shutdowns; }
  // Static, so that the count can still be read once the killed mask object and this component are
  // gone. It is shared by the tests in the process and must be set to 0 before it is used.
  static inline int shutdowns = 0;
  std::vector<std::string> calls;
  std::vector<float> fades;
  int enables = 0;
};

// An effect instance: its visibility requests ("+" active, "-" stop) and
// its last transform.
class Effect final : public IEffectInstance {
 public:
  void SetTransform(const oMatrix44& transform) override { at = transform; }
  // The calls are appended in order, so one string shows both their number and their sequence:
  // "-+-+" is stopped and started, twice.
  void SetVisible(bool visible) override { requests += visible ? "+" : "-"; }
  void Release() override { released = true; }
  std::string requests;
  oMatrix44 at = oMatrix44::Identity();
  bool released = false;
};

// One object plays both services. The item lookups answer from the items map, and a name that is
// not there gives an empty handle.
struct Services final : IEffectService, IItemDatabase {
  bool CreateActiveEffect(const char*, const oMatrix44&, const oVector4&) override { return false; }
  // The caller gets a plain pointer while the effects list keeps ownership, so the pointer stays
  // good as the list grows and after Release, which only sets a flag. A second effect of the same
  // name replaces the first in the named map, so a test that builds several ships reads the newest
  // one's sounds.
  IEffectInstance* CreateOwnedEffectInstance(const char* name, const oMatrix44&, const char* tag) override {
    effects.push_back(std::make_unique<Effect>());
    made.push_back(std::string(name) + " " + tag);
    named[name] = effects.back().get();
    return effects.back().get();
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    auto found = items.find(name);
    return found != items.end() ? ItemHandle::FromEntry(found->second) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

  std::vector<std::unique_ptr<Effect>> effects;
  std::vector<std::string> made;
  std::map<std::string, Effect*> named;
  std::map<std::string, ItemEntry*> items;
};

// The uses count is AddRef less Release, so a test can see whether the module still holds the
// overlay's data: 1 while held, 0 once let go. Clearing loaded makes the item look as if it were
// still streaming.
class Unit final : public ItemDataUnit {
 public:
  void AddRef() override { ++uses; }
  void Release() override { --uses; }
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  StreamRequestSet* EnsureStreamRequests() override { return nullptr; }
  bool loaded = true;
  int uses = 0;
  oStringA path = oStringA("Win32/Items/MaskOverlay/Data");
};

// The data block is made of 32-bit words, so a float goes in by its bit pattern and not by its
// value.
uint32_t F(float value) { return std::bit_cast<uint32_t>(value); }

// The times are chosen to come out even at the 0.5 s frame: a breath every 4 updates, a fade in
// over 8 and a fade out over 4.
struct MaskSetup {
  float interval = 2.0f;
  float deploy = 4.0f;
  float retract = 2.0f;
  bool animate = true;
};

class BreathingMaskTest : public hull_test::HullModuleWorld {
 protected:
  void SetUp() override {
    HullModuleWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hub_);
    // Services has two bases at different addresses, so each registration casts to the very
    // interface its id stands for. Handing over the plain object's address could give a user of
    // the second interface the wrong table.
    global_.Register(InterfaceIdFor<IEffectService>(), static_cast<IEffectService*>(&services_));
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&services_));
    global_.Register(InterfaceIdFor<ICameraStackService>(), static_cast<ICameraStackService*>(&cameras_));
    cameras_.stacks.push_back(&location_);
    // Three different coordinates, so that a sound placed at this camera can be told by any one of
    // them.
    location_.camera.transform = At(5, 6, 7);
    maskItem_.name = oStringA("MaskItem");
    overlayItem_.name = oStringA("MaskOverlay");
    overlayItem_.dataUnit = &unit_;
    services_.items = {{"MaskItem", &maskItem_}, {"MaskOverlay", &overlayItem_}};
    block_ = std::make_unique<ArenaDataBlock>();
  }
  // The world goes down first and the symbol table last, the reverse of SetUp, where the table is
  // acquired after the world is up.
  void TearDown() override {
    HullModuleWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // Left alone, the block would live until the fixture is destroyed, which is after TearDown has
  // ended. This hook lets it go while the world is still being taken down.
  void BeforeArenaStops() override { block_.reset(); }
  // A ship with its rack and cockpit (and life support when asked); the
  // mask object under the cockpit, started going live.
  void MakeShip(bool cockpit = true, bool lifeSupport = false) {
    ship_ = Make({hull_test::Vessel::kClassName, Rack::kClassName}, {});
    ASSERT_TRUE(Live(ship_));
    if (cockpit) {
      // The cockpit is made but not brought live here, unlike the ship and the life support. Tests
      // can so set its answer or watch the mask wait, and then call CockpitLive.
      cockpit_ = Make({Cockpit::kClassName}, {}, ship_);
      RackOf().modules.push_back({"ShipCockpit", cockpit_});
    }
    if (lifeSupport) {
      support_ = Make({LifeSupport::kClassName}, {}, ship_);
      ASSERT_TRUE(Live(support_));
      RackOf().modules.push_back({"LifeSupport", support_});
    }
  }
  // Builds the module's data by hand: words 0 to 3 refer to the mask item, the overlay item, the
  // normal sound and the masked sound, words 4 to 6 are the three times, and word 7 is the animate
  // flag. Call it after MakeShip, whose handles decide the parent.
  void MakeMask(const MaskSetup& setup = MaskSetup()) {
    auto* words = const_cast<uint32_t*>(
        block_->Words({0, 0, 0, 0, F(setup.interval), F(setup.deploy), F(setup.retract), setup.animate ? 1u : 0u}));
    // The four text words were written as 0 above and are filled in now, when the names have been
    // put into the block.
    words[0] = block_->Text("MaskItem");
    words[1] = block_->Text("MaskOverlay");
    words[2] = block_->Text("BreathNormal");
    words[3] = block_->Text("BreathMasked");
    // The size runs from the first word to the end of the block, not just over the eight words, so
    // that it covers the names added after them. With the words at offset 64 of a 200 byte block
    // it would be 136.
    const auto bytes =
        static_cast<uint32_t>(block_->Span().bytes - (reinterpret_cast<const uint8_t*>(words) - block_->Span().start));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("BreathingMask"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(Overlay::kClassName));
    prototypes_.back()->AddLoadedComponent(
        {BreathingMaskModule::kClassKey, oStringA(), Ptr32<uint8_t>(reinterpret_cast<uint8_t*>(words)), bytes});
    // Without a cockpit the mask hangs directly under the ship, which is the arrangement the first
    // test needs.
    mask_ = Create(*prototypes_.back(), cockpit_.IsSet() ? cockpit_ : ship_);
    objects_.push_back(mask_);
    // Nothing is asserted here, because going live is only begun: the mask may have to wait for
    // its cockpit, and some tests want it to stay waiting.
    GameObject::FromHandle(mask_)->GoLive();
  }
  // The cockpit goes live (and the mask with it, once ready).
  void CockpitLive() {
    ASSERT_TRUE(Live(cockpit_));
    PassUntil([&] { return mask_.IsLive(); });
    ASSERT_TRUE(mask_.IsLive());
  }
  // The accessors cast the interface back to the fake that registered it. The reference is good
  // only as long as the object lives, so fetch it anew after another MakeShip or MakeMask.
  Rack& RackOf() { return *static_cast<Rack*>(ship_.GetInterfacePlain<IModuleProvider>()); }
  Cockpit& CockpitOf() { return *static_cast<Cockpit*>(cockpit_.GetInterfacePlain<ICockpit>()); }
  BreathingMaskModule& Mask() { return *static_cast<BreathingMaskModule*>(mask_.GetInterfacePlain<IBreathingMask>()); }
  Overlay& OverlayOf() { return *static_cast<Overlay*>(mask_.GetInterfacePlain<IOverlayController>()); }
  // The at call throws if the module never asked for a sound of this name, so a missing effect
  // fails the test at once.
  Effect& Normal() { return *services_.named.at("BreathNormal"); }
  Effect& Masked() { return *services_.named.at("BreathMasked"); }
  void Frame(float dt = 0.5f) { hub_.Run(&dt); }
  // Use this only while the mask is still waiting: it expects the second readiness phase to answer
  // false and returns the reason that was reported.
  std::string WaitText() {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(Mask().ReadinessPhase2(reporter));
    return reporter.Text().Text();
  }

  SubscriberHub hub_;
  Services services_;
  camera_fakes::FakeCameraService cameras_;
  camera_fakes::FakeCameraStack location_{"Location"};
  Unit unit_;
  ItemEntry maskItem_, overlayItem_;
  std::unique_ptr<ArenaDataBlock> block_;
  GameObjectHandle ship_, cockpit_, support_, mask_;
  ComponentType<Rack> rackType_{Rack::kClassName, 4};
  ComponentType<Cockpit> cockpitType_{Cockpit::kClassName, 4};
  ComponentType<LifeSupport> supportType_{LifeSupport::kClassName, 4};
  ComponentType<Overlay> overlayType_{Overlay::kClassName, 4};
  ComponentType<BreathingMaskModule> maskType_{BreathingMaskModule::kClassName, 4, 1, BreathingMaskModule::kClassKey};
};

TEST_F(BreathingMaskTest, TheMaskWaitsForALiveCockpitAndNeverReadiesWithoutOne) {
  MakeShip(false);
  MakeMask();
  // The condition never holds, so the passes run to their limit of 3. The mask has then had its
  // chances to go live before it is found not to be.
  PassUntil([] { return false; }, 3);
  EXPECT_FALSE(mask_.IsLive());
  EXPECT_EQ(WaitText(), "BreathingMaskModule requires a cockpit");
}

TEST_F(BreathingMaskTest, TheCockpitsObjectMustBeLiveBeforeTheMaskIsReady) {
  MakeShip();
  MakeMask();
  // The cockpit exists by now but is not live, so the text names its object and does not ask for a
  // cockpit as in the test before.
  PassUntil([] { return false; }, 3);
  EXPECT_EQ(WaitText(), "Waiting for object HullTestObject");
  // Both sounds are made at the first phase, filed under the module's tag.
  EXPECT_EQ(services_.made,
            (std::vector<std::string>{"BreathNormal BreathingMaskModule", "BreathMasked BreathingMaskModule"}));
  CockpitLive();
  EXPECT_EQ(Mask().GetItem().GetName(), oStringA("MaskItem"));
  EXPECT_EQ(Mask().GetBreathingInterval(), 2.0f);
}

// Four updates of 0.5 s make up the 2 s interval, so eight updates hold two breaths, at the fourth
// and the eighth. Each breath stops both sounds and then starts the one that is due, which gives
// "-+-+" for that one and "--" for the other.
TEST_F(BreathingMaskTest, ABreathIsDrawnEveryFourthUpdateAtTwoSecondsWithTheSoundTheMaskCalls) {
  const struct {
    const char* what;
    bool required;  // the cockpit's answer (no life support)
    bool sound;
    std::string normal, masked;  // after eight updates of 0.5 s
  } cases[] = {
      {"masked", true, false, "--", "-+-+"},
      {"normal sound on", false, true, "-+-+", "--"},
      {"neither: both are still stopped", false, false, "--", "--"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeShip();
    MakeMask();
    CockpitLive();
    CockpitOf().required = c.required;
    // The switch concerns the normal sound alone: in the first case it is off and the masked
    // breath is still heard.
    Mask().SetSoundEnabled(c.sound);
    for (int i = 1; i <= 3; ++i) Frame();
    // Only 1.5 s have passed, so neither sound has had even a stop request.
    EXPECT_EQ(Normal().requests + Masked().requests, "");  // not yet
    for (int i = 4; i <= 8; ++i) Frame();
    EXPECT_EQ(Normal().requests, c.normal);
    EXPECT_EQ(Masked().requests, c.masked);
    EXPECT_EQ(Masked().at.translation.z(), 7.0f);  // at the "Location" camera
    EXPECT_EQ(Normal().at.translation.x(), 5.0f);
  }
}

TEST_F(BreathingMaskTest, TheOverlayFadesInOverTheDeployTimeAndOutOverTheRetractTime) {
  MakeShip(true, true);
  MakeMask();
  CockpitLive();
  EXPECT_EQ(Mask().Fade(), 0.0f);  // life support breathes
  static_cast<LifeSupport*>(support_.GetInterfacePlain<ILifeSupport>())->state = 0;
  // Deploy time 4 s at 0.5 s a frame: 1/8 a frame, then held at 1.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(Mask().Fade(), 1.0f);
  ASSERT_EQ(OverlayOf().fades.size(), 10u);
  EXPECT_FLOAT_EQ(OverlayOf().fades[0], 0.125f);
  // The eighth update brings the fade to 8 x 0.125 = 1. The two after it hand over 1 again, so the
  // overlay is still driven when the fade has nowhere left to go.
  EXPECT_FLOAT_EQ(OverlayOf().fades[7], 1.0f);
  EXPECT_FLOAT_EQ(OverlayOf().fades[9], 1.0f);
  EXPECT_EQ(OverlayOf().enables, 10);
  EXPECT_EQ(OverlayOf().calls, std::vector<std::string>{"data Win32/Items/MaskOverlay/Data"});  // given once
  EXPECT_TRUE(Mask().IsOverlayStarted());
  // Ten updates took a single reference, so one release is enough to give the data back.
  EXPECT_EQ(unit_.uses, 1);
  // Breathable again: out over the 2 s retract time, then the data goes.
  static_cast<LifeSupport*>(support_.GetInterfacePlain<ILifeSupport>())->state = 1;
  for (int i = 0; i < 3; ++i) Frame();
  // Each update takes off 0.5 / 2 = 0.25, so three leave 1 - 0.75 = 0.25. The overlay still shows,
  // and the data must still be held.
  EXPECT_FLOAT_EQ(Mask().Fade(), 0.25f);
  EXPECT_EQ(unit_.uses, 1);
  Frame();
  EXPECT_EQ(Mask().Fade(), 0.0f);
  EXPECT_FALSE(Mask().IsOverlayStarted());
  EXPECT_TRUE(Mask().OverlayData().IsEmpty());
  EXPECT_EQ(unit_.uses, 0);
  // Ten updates fading in and three fading out make 13. The fourth update out reaches 0 and ends
  // the overlay without enabling it.
  EXPECT_EQ(OverlayOf().enables, 13);  // none at fade 0
}

TEST_F(BreathingMaskTest, LifeSupportDecidesOverTheCockpitAndAShipGoingLiveMaskedStartsFullyMasked) {
  const struct {
    const char* what;
    bool lifeSupport;
    int32_t state;
    bool required;
    bool needed;
  } cases[] = {
      {"life support breathes, the cockpit asks", true, 1, true, false},
      {"life support fails", true, 0, false, true},
      {"no life support: the cockpit asks", false, 1, true, true},
      {"no life support, the cockpit does not ask", false, 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeShip(true, c.lifeSupport);
    // The state, like the cockpit's answer below, is set before CockpitLive, since the mask picks
    // its starting fade as it goes live.
    if (c.lifeSupport) static_cast<LifeSupport*>(support_.GetInterfacePlain<ILifeSupport>())->state = c.state;
    MakeMask();
    CockpitOf().required = c.required;
    CockpitLive();
    EXPECT_EQ(Mask().IsMaskNeeded(), c.needed);
    // No update has run yet, so a fade of 1 was set on going live and not reached over the deploy
    // time.
    EXPECT_EQ(Mask().Fade(), c.needed ? 1.0f : 0.0f);
  }
}

TEST_F(BreathingMaskTest, WithoutTheAnimateFlagOrWithAZeroFadeTimeTheOverlay) {
  const struct {
    const char* what;
    MaskSetup setup;
    float fadeAfterOne;
    size_t colours;
  } cases[] = {
      {"not animated: never driven", {2.0f, 4.0f, 2.0f, false}, 0.0f, 0},
      {"a zero deploy time fades in at once", {2.0f, 0.0f, 2.0f, true}, 1.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeShip();
    MakeMask(c.setup);
    CockpitLive();
    // Asked for only after the mask is live, so that the fade starts from 0. Set earlier, it would
    // start at 1 and the update below would show nothing.
    CockpitOf().required = true;
    // Drops whatever the overlay was handed before this point, so that the count covers the one
    // update that follows.
    OverlayOf().fades.clear();
    Frame();
    EXPECT_EQ(Mask().Fade(), c.fadeAfterOne);
    EXPECT_EQ(OverlayOf().fades.size(), c.colours);
  }
}

TEST_F(BreathingMaskTest, TheOverlayWaitsForItsItemDataAndShutsDownWithTheRenderStage) {
  unit_.loaded = false;
  MakeShip();
  MakeMask();
  CockpitLive();
  CockpitOf().required = true;
  Frame();
  // The data is referenced on the first update that needs it, loaded or not, while the overlay
  // gets neither data nor Enable until the load is done.
  EXPECT_EQ(unit_.uses, 1);  // requested
  EXPECT_TRUE(OverlayOf().calls.empty());
  EXPECT_EQ(OverlayOf().enables, 0);
  unit_.loaded = true;
  Frame();
  EXPECT_EQ(OverlayOf().calls, std::vector<std::string>{"data Win32/Items/MaskOverlay/Data"});
  EXPECT_EQ(OverlayOf().enables, 1);
  // Masks taken down in earlier tests may have added to this static count, so it starts again from
  // 0 here.
  Overlay::shutdowns = 0;
  mask_.KillObject(0);
  PassUntil([&] { return Overlay::shutdowns != 0; });
  // The passes stop at the first one that shows a shutdown, so exactly 1 means the overlay was not
  // shut down twice in that pass.
  EXPECT_EQ(Overlay::shutdowns, 1);
}

}  // namespace breathing_mask_test
