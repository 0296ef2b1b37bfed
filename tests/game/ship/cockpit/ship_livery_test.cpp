// The livery: defaults at attachment only where nothing was applied, decal
// slots beyond the third, the sweep's sound from start to the first update
// past the extent (and none at once), the priority pass, the rig wait and
// settings whose texts lie outside their block.
#include "game/ship/cockpit/ship_livery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/audio/audio_object.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/priority_location.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace ship_livery_test {

// Reference counting does nothing because the one Unit is a member of Items and lives as long as
// it does. IsLoadedDeep is true, so nothing waits for paint or decal data.
class Unit final : public ItemDataUnit {
 public:
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return true; }
  const oStringA& DataPath() const override { return path; }
  oStringA path{"Items/Paint"};
};

// Every paint job and decal name is an item with loaded data.
class Items final : public IItemDatabase {
 public:
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    // Null and empty names give an empty handle. This keeps "no decal" apart from a decal, since
    // any other name is found.
    if (name == nullptr || *name == '\0') return ItemHandle();
    // The first lookup of a name creates its entry and later ones find the same entry. A std::map
    // does not move its nodes, so the entry pointer in an earlier handle stays valid as more names
    // are added.
    ItemEntry& entry = entries_[name];
    entry.name = oStringA(name);
    entry.key = ItemKeyOfName(name);
    entry.dataUnit = &unit_;
    return ItemHandle::FromEntry(&entry);
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

 private:
  // Mutable because the lookups are const in the interface, yet fill the map on demand.
  mutable std::map<std::string, ItemEntry> entries_;
  mutable Unit unit_;
};

class Resources final : public ShipPaintResources {
 public:
  // Reports success with a default definition, so a paint job counts as readable although it
  // brings no textures or values of its own.
  bool ReadPaintJob(const ItemDataRef&, PaintJobDefinition* out) override {
    *out = PaintJobDefinition();
    return true;
  }
  bool ReadDecal(const ItemDataRef&, DecalDefinition* out) override {
    *out = DecalDefinition();
    return true;
  }
  o3dTexture* DefaultTexture() override { return nullptr; }
  o3dTexture* LoadedTexture(const oStringA&) override { return nullptr; }
};

// Audio objects that reach no sound engine.
class Audio final : public IAudioService {
 public:
  bool IsReady() const override { return true; }
  bool IsShutDown() const override { return false; }
  AudioObject* CreateAudioObject(const oStringA& name, uint32_t flags) override {
    return CreateAudioObject(name.Text(), flags);
  }
  AudioObject* CreateAudioObject(const char* name, uint32_t flags) override {
    auto* object = new AudioObject(this, nullptr, name, flags);
    // The caller receives the object with one reference already held for it.
    object->AddRef();
    ++live;
    return object;
  }
  IAudioObject* CreateAudioObjectInterface(const char* name, uint32_t flags) override {
    return CreateAudioObject(name, flags);
  }
  AudioObject* CreateAttachedAudioObject(const oStringA&, const GameObjectHandle&, const oStringA&, uint32_t) override {
    return nullptr;
  }
  AudioObject* CreateAttachedAudioObject(const char*, const GameObjectHandle&, const oStringA&, uint32_t) override {
    return nullptr;
  }
  // The counterpart of the new in CreateAudioObject. live goes up there and down here, so it gives
  // the number of audio objects that exist at the moment.
  void DestroyAudioObject(AudioObject* object) override {
    delete object;
    --live;
  }
  AudioObject* GetGlobalAudioObject() override { return nullptr; }
  void SetState(const oSymbol&, const oSymbol&) override {}
  void SetState(const oStringA&, const oStringA&) override {}
  void SetState(const char*, const char*) override {}
  void SetGlobalRtpc(const oStringA&, float) override {}
  void SetGlobalRtpc(const char*, float) override {}
  void SetBusEffect(const oStringA&, uint32_t, const oStringA&) override {}
  void ClearBusEffect(const oStringA&, uint32_t) override {}
  void SetListenerUsesPlayerOrientation(bool) override {}
  oVector4 GetListenerPosition() const override { return oVector4::Zero(); }
  oVector4 GetListenerForward() const override { return oVector4::Zero(); }
  oVector4 GetListenerUp() const override { return oVector4::Zero(); }
  oVector4 GetListenerSide() const override { return oVector4::Zero(); }
  oVector4 GetListenerVelocity() const override { return oVector4::Zero(); }
  void PauseAudio() override {}
  void ResumeAudio() override {}
  int live = 0;
};

// The ship's rig (ready as told) and its priority.
class Rig final : public ComponentBase, public IKinematicRig, public IPriorityLocation {
 public:
  static constexpr const char* kClassName = "LiveryTestRig";
  // Without a data block the rig is ready from the start; with one, the bool in it decides. The
  // test can still change ready afterwards.
  Rig(GameObject* owner, const void* data)
      : ComponentBase(owner, data), ready(data == nullptr || *static_cast<const bool*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IPriorityLocation>(registry, this, clearing);
  }
  // While this is false the ship does not go live, which is what WaitsForTheRig relies on.
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Only the balance is kept: each source added and not yet removed counts one, whichever it is.
  bool AddMaterialSource(MaterialParameterSource*) override {
    ++sources;
    return true;
  }
  void RemoveMaterialSource(MaterialParameterSource*) override { --sources; }
  oVector4 GetPriorityPosition() const override { return oVector4::Zero(); }
  oVector4 GetPriorityVelocity() const override { return oVector4::Zero(); }
  // Not zero, because the node's priority reads 0 before the first pass and the test has to see it
  // change.
  float GetPriority() const override { return 7.5f; }
  bool ready;
  int sources = 0;
};

void Collect(uint32_t, const oStringA& line, void* user) {
  // Lines from other components are dropped, so a test can require an exact number of messages
  // from the livery.
  if (std::strstr(line.Text(), "ShipLiveryComponent") != nullptr) {
    static_cast<std::vector<std::string>*>(user)->push_back(line.Text());
  }
}

class Livery : public ship_test::ShipWorld {
 protected:
  static constexpr uint32_t kBytes = 512;
  void SetUp() override {
    // The symbol table is acquired before the world starts and released last in TearDown, so
    // symbols can be used for as long as any object exists.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubB>(), &hubB_);
    global_.Register(InterfaceIdFor<GamePhaseHubE>(), &hubE_);
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
    global_.Register(InterfaceIdFor<ShipPaintResources>(), static_cast<ShipPaintResources*>(&resources_));
    global_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&audio_));
    // The settings structure and its texts share one block. A text pointer that leads outside the
    // block given to the component reads as empty, so the strings cannot simply be literals
    // elsewhere.
    block_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    // Fields that are not set below read as zero or null.
    std::memset(block_, 0, kBytes);
    // Texts are appended behind the structure, so used_ has to stand here before the first call of
    // Text.
    used_ = sizeof(ShipLiverySettings);
    Settings().defaultPaintJob = Text("PaintJob_Standard");
    Settings().defaultLiverySlot = Text("02");
    Settings().defaultDecal = Text("Decal_Wing");
    for (int i = 0; i < 3; ++i) Settings().decalPlacements[i] = Text(i == 0 ? "Left" : i == 1 ? "Right" : "Nose");
    Settings().sweepDirection[2] = 1.0f;
    // Extent and speed are both 1 and the default frame is 0.5 s, so a sweep takes several frames
    // and its course can be checked step by step.
    Settings().sweepExtent = 1.0f;
    Settings().sweepSpeed = 1.0f;
    Settings().decalApplyTime = 0.5f;
    SetObjectLogObserver(&Collect, &log_);
  }
  void TearDown() override {
    // Taken off first, so that lines written while the world goes down no longer reach log_.
    SetObjectLogObserver(nullptr, nullptr);
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
  // The block has to be given back while the arena still exists. The null check covers a SetUp
  // that stopped before the allocation.
  void BeforeArenaStops() override {
    if (block_ != nullptr) ResourceArena::Get()->Free(block_);
    block_ = nullptr;
  }
  ShipLiverySettings& Settings() { return *reinterpret_cast<ShipLiverySettings*>(block_); }
  // Copies the text with its terminator and moves used_ behind it. "PaintJob_Standard" takes 17 +
  // 1 bytes, so with a structure of S bytes the next text, "02", starts at S + 18 and the one
  // after it at S + 21. kBytes has to hold the structure and all the texts.
  Ptr32<const char> Text(const char* text) {
    char* at = reinterpret_cast<char*>(block_ + used_);
    std::memcpy(at, text, std::strlen(text) + 1);
    used_ += static_cast<uint32_t>(std::strlen(text) + 1);
    return Ptr32<const char>(at);
  }
  // bytes is the block size told to the component, which may be less than what was allocated; a
  // test uses this to present a block that is too short.
  GameObjectHandle MakeShip(bool rigReady = true, uint32_t bytes = kBytes) {
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Rig::kClassName), &rigReady, sizeof rigReady));
    prototype.AddLoadedComponent({ShipLiveryComponent::kClassKey, oStringA(), Ptr32<uint8_t>(block_), bytes});
    GameObjectHandle handle = Create(prototype);
    objects_.push_back(handle);
    // Create and GoLive are called separately, since with a rig that is not ready the ship must be
    // left waiting. In that case five passes are run and the ship is returned not live, with
    // livery_ set all the same.
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); }, rigReady ? 20 : 5);
    livery_ = ComponentOf<ShipLiveryComponent>(handle);
    EXPECT_NE(livery_, nullptr);
    return handle;
  }
  // Phase B runs before phase E, both with the same step. Tests that read the node or the sound
  // after a frame see the result of both.
  void Frame(float dt = 0.5f) {
    hubB_.Run(&dt);
    hubE_.Run(&dt);
  }

  SubscriberHub hubB_;
  SubscriberHub hubE_;
  Items items_;
  Resources resources_;
  Audio audio_;
  ComponentType<Rig> rigType_{Rig::kClassName, 4};
  uint8_t* block_ = nullptr;
  uint32_t used_ = 0;
  std::vector<std::string> log_;
  ShipLiveryComponent* livery_ = nullptr;
};

TEST_F(Livery, DefaultsGoOnlyWhereNothingWasApplied) {
  GameObjectHandle ship = MakeShip();
  ASSERT_TRUE(ship.IsLive());
  ShipPaintParams& node = livery_->Node();
  EXPECT_STREQ(node.RequestedJobName().Text(), "PaintJob_Standard");
  for (uint32_t i = 0; i < 3; ++i) EXPECT_STREQ(node.RequestedDecalName(i).Text(), "Decal_Wing") << i;
  EXPECT_FALSE(livery_->Sound().IsActive()) << "defaults go on at once";

  // Applied before attachment: kept.
  livery_->ApplyPaintJob("01", "PaintJob_Custom", true);
  livery_->ApplyDecal(1, "Tail", "Decal_Own", true);
  // Slots run from 0 to 2, so index 3 is the first that does not exist. The call must change none
  // of the three, which the loop at the end checks.
  livery_->ApplyDecal(3, "Tail", "Decal_Ignored", true);
  // Called a second time by hand, so that the default step runs again with a paint job and a decal
  // already applied.
  livery_->OnAttached();
  EXPECT_STREQ(node.RequestedJobName().Text(), "PaintJob_Custom");
  EXPECT_STREQ(node.RequestedDecalName(1).Text(), "Decal_Own");
  EXPECT_STREQ(node.RequestedDecalName(0).Text(), "Decal_Wing");
  for (uint32_t i = 0; i < 3; ++i) EXPECT_STRNE(node.RequestedDecalName(i).Text(), "Decal_Ignored");
}

TEST_F(Livery, WithoutADefaultDecalNoDecalIsApplied) {
  // Changed before MakeShip, because the defaults are applied during attachment. The paint job
  // default stays and has to go on without the decals.
  Settings().defaultDecal = Ptr32<const char>();
  MakeShip();
  for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(livery_->Node().RequestedDecalName(i).IsEmpty()) << i;
  EXPECT_STREQ(livery_->Node().RequestedJobName().Text(), "PaintJob_Standard");
}

TEST_F(Livery, AnAnimatedPaintJobSoundsUntilTheSweepPassesTheExtent) {
  MakeShip();
  Frame();  // the defaults go on
  // The one audio object exists although nothing sounds yet; whether the sound is active is a
  // separate state.
  ASSERT_EQ(audio_.live, 1);
  livery_->ApplyPaintJob("03", "PaintJob_Pirate1", true);
  Frame();
  EXPECT_FALSE(livery_->Sound().IsActive()) << "at once: no sound";

  livery_->ApplyPaintJob("01", "PaintJob_Pirate2", false);
  const PaintJobSound& sound = livery_->Sound();
  ASSERT_TRUE(sound.IsActive());
  EXPECT_EQ(sound.Extent(), 1.0f);
  ShipPaintParams& node = livery_->Node();
  bool ended = false;
  // Limited to 20 frames, so a sweep that never ends fails at EXPECT_TRUE(ended) instead of
  // looping forever.
  for (int frame = 0; frame < 20 && !ended; ++frame) {
    // Read before the frame runs, because Frame moves the sweep. The checks below compare the
    // sound after the frame with the position that the frame started from.
    const bool sweeping = node.TransitionRunning();
    const float position = node.SweepPosition();
    Frame();
    // The comparison is strict: a frame that starts at exactly 1.0 still has to sound, and the
    // first one that starts above it ends the sound. Frames before the sweep begins take the other
    // branch and need the sound as well.
    if (sweeping && position > 1.0f) {
      EXPECT_FALSE(sound.IsActive()) << "ends in the first update past the extent";
      ended = true;
    } else {
      ASSERT_TRUE(sound.IsActive()) << "frame " << frame << " at " << position;
      if (sweeping && position == 0.0f) {
        EXPECT_EQ(sound.ProgressValue(), 0.5f);
        EXPECT_EQ(sound.Stage(0), 1.0f);
        EXPECT_EQ(sound.Stage(1), 0.5f);
        EXPECT_EQ(sound.Stage(2), 0.0f);
      }
    }
  }
  EXPECT_TRUE(ended);
  // The extent goes back to 0 when the sound ends; it was 1.0 while the sweep was on.
  EXPECT_EQ(sound.Extent(), 0.0f);
  // The sound ends before the node has taken over the new name, so one more frame is needed until
  // the requested paint job is the current one.
  Frame();
  EXPECT_STREQ(node.CurrentJobName().Text(), "PaintJob_Pirate2") << "the sweep finished";
}

TEST_F(Livery, PriorityPassHandsTheShipsPriorityToTheNode) {
  MakeShip();
  // Attachment alone does not pass the priority on; it arrives with the first frame.
  EXPECT_EQ(livery_->NodePriority(), 0.0f);
  Frame();
  EXPECT_EQ(livery_->NodePriority(), 7.5f);
}

TEST_F(Livery, WaitsForTheRig) {
  GameObjectHandle ship = MakeShip(false);
  EXPECT_FALSE(ship.IsLive());
  // Nothing else is done to the ship: the passes that follow find the rig ready and complete the
  // step to live by themselves.
  ComponentOf<Rig>(ship)->ready = true;
  PassUntil([&] { return ship.IsLive(); });
  EXPECT_TRUE(ship.IsLive());
  EXPECT_EQ(ComponentOf<Rig>(ship)->sources, 2) << "paint and decal sets on the model";
  GameObject::FromHandle(ship)->Deactivate();
  EXPECT_EQ(ComponentOf<Rig>(ship)->sources, 0) << "off: nothing of the livery stays on the model";
  // Called directly, without taking the ship live again, to show that this step alone puts both
  // sources back. The matching off call at the end removes them before the world is torn down.
  livery_->OnSecondaryOn();
  EXPECT_EQ(ComponentOf<Rig>(ship)->sources, 2) << "on again: back";
  livery_->OnSecondaryOff();
}

TEST_F(Livery, SettingsTextsOutsideTheBlockReadAsEmpty) {
  // Only this one text is affected: the default paint job name is still read and applied, and a
  // single line is logged.
  Settings().defaultLiverySlot = Ptr32<const char>::FromOffset(1);  // before the block
  MakeShip();
  EXPECT_STREQ(livery_->Node().RequestedJobName().Text(), "PaintJob_Standard");
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("outside its block"), std::string::npos);

  // Cleared so that the count below covers the second ship only.
  log_.clear();
  // Four bytes short of the structure itself, so the settings as a whole are refused. The bad slot
  // text from above is still in the block, yet the one line logged is about the length.
  MakeShip(true, sizeof(ShipLiverySettings) - 4);
  EXPECT_TRUE(livery_->Node().RequestedJobName().IsEmpty()) << "a short block: no defaults";
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("shorter"), std::string::npos);
}

}  // namespace ship_livery_test
