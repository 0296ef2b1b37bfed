// The scrambling distributor and the glass blowout over fakes: a recording
// distributor, a rig with named parts, a ship place, a recording debris
// spawner and an item database of one item; records laid out in the
// resource arena inside the owner's data span.
#include "game/cockpit/malfunction_activities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/cockpit/ship_activity_module.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/debris.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/flare_launcher.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/launcher_faults.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/munition_records.h"
#include "game/interfaces/owner_audio.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/weapon_audio_state.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"

namespace malfunction_test {

// Keeps every channel handed to PipUp in call order, so a test can both count the pips and check
// which channels they went to. The channel count is a plain field because one test needs a
// distributor that has none.
class Distributor final : public IPowerDistributor {
 public:
  bool CanPay(int32_t, float) const override { return true; }
  float GetShare(int32_t) const override { return 0.0f; }
  uint32_t ChannelCount() const override { return channels; }
  void PipUp(int32_t channel) override { ups.push_back(channel); }
  uint32_t channels = 3;
  std::vector<int32_t> ups;
};

class PlantOutput final : public IPowerPlantOutput {
 public:
  void SetOutputFactor(float value) override { set.push_back(value); }
  float OutputFactor() const override { return set.empty() ? 1.0f : set.back(); }
  std::vector<float> set;
};

// The ship and its sound, recording what happens to them in one log.
class Ship final : public ISpaceShip, public IOwnerAudio, public IDamageable {
 public:
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  void Destroy() override { log.push_back("destroy"); }
  void PostSoundEvent(const char* name) override { log.push_back(std::string("sound ") + name); }
  void ToLocal(oVector4*, oVector4*) const override {}
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4&, const oVector4&, const oVector4&, const DamageInfo&, uint16_t,
                   HitRecord&) override {}
  // Doses are kept apart from the text log, so a test comparing the whole log for the order of
  // sound and destruction isn't upset by damage.
  void AddDose(const DamageInfo& dose, uint16_t) override { doses.push_back(dose); }
  bool IsLocalPlayers() const override { return false; }
  std::vector<std::string> log;
  std::vector<DamageInfo> doses;
};

// Parts are looked up by exact name, and a name not in the map gives null, which is how a test
// poses a part the rig lacks. std::map leaves its elements in place when others are added, so a
// pointer handed out stays good while a test adds or moves parts.
class Rig final : public IKinematicRig {
 public:
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char* name) const override {
    auto it = nodes.find(name);
    return it != nodes.end() ? &it->second : nullptr;
  }
  bool ready = true;
  std::map<std::string, KinematicOutput> nodes;
};

class Place final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
};

// Copies each chunk as it arrives, so a test can read it after the fault that spawned it is gone.
// The ready flag stands for the spawner's own state and doesn't stop Spawn from recording: an
// empty list therefore proves that the fault held back by itself.
class Spawner final : public IDebrisSpawner {
 public:
  void Spawn(const DebrisChunkSpawn& chunk) override { spawned.push_back(chunk); }
  bool IsReady() const override { return ready; }
  bool ready = true;
  std::vector<DebrisChunkSpawn> spawned;
};

class Cruise final : public ISupercruise {
 public:
  bool IsSupercruising() const override { return on; }
  bool on = false;
};

// Every lookup by name runs through the key of that name, so only "GlassShards" finds the entry
// and any other name gives an empty handle. The entry is mutable because const lookups make
// handles from a plain pointer to it.
class Items final : public IItemDatabase {
 public:
  Items() {
    entry.name = oStringA("GlassShards");
    entry.key = ItemKeyOfName("GlassShards");
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t key) const override {
    return key == entry.key ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override { return FindItemByKey(ItemKeyOfName(name)); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  mutable ItemEntry entry;
};

// Holds the malfunction flags as bits and also counts the calls that clear them. The count rises
// even if the bit was already down, which lets a test tell a fault that cleared the flag from one
// that merely found it cleared.
class Weapon final : public IWeaponState {
 public:
  bool IsInMode(int32_t) const override { return false; }
  int32_t GetState() const override { return state; }
  void SetMalfunctionFlag(uint32_t flag) override { flags |= flag; }
  void ClearMalfunctionFlag(uint32_t flag) override {
    flags &= ~flag;
    ++clears;
  }
  bool TestMalfunctionFlag(uint32_t flag) const override { return (flags & flag) != 0; }
  void SetDamageFactor(float value) override { factor = value; }
  float DamageFactor() const override { return factor; }
  // The jam cases below treat 3 as an active weapon and 2 as an inactive one, so a fresh Weapon
  // starts out active.
  int32_t state = 3;
  uint32_t flags = 0;
  uint32_t clears = 0;
  float factor = 1.0f;
};

// The fire control: its trigger, and the enabled byte as written.
class FireControl final : public IModuleActivation {
 public:
  bool DeploysBySelf() const override { return false; }
  // Every write is kept, not just the last, because the tests check how often a fault writes the
  // byte as well as its value. Before the first write the byte reads as false.
  void SetEnabledByte(bool on) override { written.push_back(on); }
  bool GetEnabledByte() const override { return !written.empty() && written.back(); }
  void SetTrigger(bool on) override { trigger = on; }
  bool GetTrigger() const override { return trigger; }
  bool GetFiring() const override { return false; }
  bool IsFiring() const override { return false; }
  bool IsIdle() const override { return true; }
  void SetActivationByte(bool) override {}
  bool GetActivationByte() const override { return false; }
  int32_t GetDeployState() const override { return 0; }
  int32_t WeaponCategory() const override { return -1; }
  float WeaponRange() const override { return 0.0f; }
  bool trigger = false;
  std::vector<bool> written;
};

// A weapon whose aim block, listeners and launches are all the faults use.
class Gun final : public IWeaponControl, public IMunitionEmitter {
 public:
  const uint8_t* GetWeaponRecord() const override { return nullptr; }
  const uint8_t* GetAmmunitionData() const override { return nullptr; }
  const KinematicOutput* GetCurrentFiringPointNode() const override { return nullptr; }
  const KinematicOutput* GetFiringPointNode(uint32_t) const override { return nullptr; }
  uint32_t FiringPointCount() const override { return 1; }
  void SetRecoilRecovery(float) override {}
  void KickRecoil() override {}
  void SetEnabledByte(bool) override {}
  void SetTarget(const GameObjectHandle&) override {}
  void SetAimResult(bool, float) override {}
  void SetFireState(int32_t) override {}
  int32_t GetFireState() const override { return 0; }
  bool IsReady() const override { return true; }
  bool FireStateQuery() const override { return false; }
  bool TestWeaponFlag(uint32_t) const override { return false; }
  void SetWeaponMode(int32_t) override {}
  int32_t GetWeaponMode() const override { return 0; }
  bool TestWeaponFlags() const override { return false; }
  void UseRound() override {}
  void SetInfiniteAmmo() override {}
  void NextFiringPoint() override {}
  void SetFiring(bool) override {}
  bool GetFiring() const override { return false; }
  bool GetWasFiring() const override { return false; }
  void SetShotInterval(float) override {}
  float ShotInterval() const override { return 0.0f; }
  AimBlock& Aim() override { return aim; }
  void AddListener(IWeaponListener* listener) override {
    // A listener added twice is kept once, so a launch reaches it once and a single removal is
    // enough. Removing one that isn't in the list does nothing.
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) listeners.push_back(listener);
  }
  void RemoveListener(IWeaponListener* listener) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
  }
  void FireShot() override {}
  void FireVolley() override {}
  void LaunchMunitions() override { ++shots; }
  void FireSingle(float) override {}
  int32_t StartBeam(float) override { return 0; }
  void StopBeam(int32_t) override {}
  void ShotOrientation(oMatrix44*) const override {}
  uint32_t shots = 0;
  // A launch heard by every listener.
  void Launch(const GameObjectHandle& munition) {
    // The loop runs over a copy because a listener may take itself off the list while it is being
    // told of the launch, as the confused launcher does once its count is reached. Erasing from
    // the list being walked would invalidate the iterators.
    const std::vector<IWeaponListener*> heard = listeners;
    for (IWeaponListener* listener : heard) listener->OnWeaponObject(munition);
  }
  AimBlock aim;
  std::vector<IWeaponListener*> listeners;
};

// The launcher's confused count as set, its clip and its store.
class Launcher final : public ILauncherFaults, public IMagazine, public IAmmoStore {
 public:
  // Each count set is kept, so a test can check that a start sets it exactly once. Before the
  // first one the launcher reports 1.
  void SetConfusedCount(int32_t count) override { counts.push_back(count); }
  int32_t ConfusedCount() const override { return counts.empty() ? 1 : counts.back(); }
  bool GetCurrentRound(Round* out) const override {
    // With no round in the launcher the output is left as it was and the answer is false; the
    // premature detonation must then do nothing at all.
    if (!hasRound) return false;
    *out = round;
    return true;
  }
  // The detonation setting, the reset and the passed value share one log, so their order is
  // checked along with their presence.
  void SetDetonation(bool detonates) override { log.push_back(detonates ? "detonates" : "duds"); }
  void ResetLauncher() override { log.push_back("reset"); }
  bool GetDummyTiming(float* time, float* rate) const override {
    *time = dummyTime;
    *rate = dummyRate;
    return true;
  }
  void PassDummyValue(uint32_t value) override { log.push_back("value " + std::to_string(value)); }
  bool hasRound = true;
  Round round;
  float dummyTime = 1.0f;
  float dummyRate = 2.0f;
  std::vector<std::string> log;
  // The rounds in the clip and those in the store are separate figures. The confused launcher is
  // held to the two together: 2 loaded and 10 stored make 12 rounds left.
  int32_t RoundsLoaded() const override { return loaded; }
  int32_t ClipSize() const override { return loaded; }
  void Reload() override {}
  void SetStartLoaded(bool) override {}
  void SetRounds(int32_t rounds) override { loaded = rounds; }
  uint32_t SlotCount() const override { return 1; }
  uint32_t TakeRounds(uint32_t, uint32_t) override { return 0; }
  void AddRounds(uint32_t, uint32_t) override {}
  ItemHandle GetAmmoItem(uint32_t) const override { return ItemHandle(); }
  void SetAmmoItem(uint32_t, const ItemHandle&) override {}
  uint32_t GetRounds(uint32_t) const override { return stored; }
  uint32_t GetCapacity(uint32_t) const override { return stored; }
  void SetFillOnSet(bool) override {}
  void EmptySlot(uint32_t) override {}
  void FillSlot(uint32_t) override {}
  uint32_t TotalRounds() const override { return stored; }
  int32_t loaded = 2;
  uint32_t stored = 0;
  std::vector<int32_t> counts;
};

// The flare module, the effects with their one kept instance, the ship's
// contacts and its control block, each recording what the stuck flare does.
class Flares final : public IFlareLauncher {
 public:
  const FlareRecord* GetFlareRecord() const override { return &record; }
  bool IsActive() const override { return active; }
  // The stuck flare test traces these figures through: 0.25 is what the contacts receive as the
  // decoy probability, and 100 is the speed at which the freed flare leaves. The two names tell
  // the launched effect from the one shown while the flare is stuck.
  FlareRecord record{0.25f, "FlareLaunched", "FlareStuck", 100.0f};
  bool active = true;
};

// Serves as both the service and the one instance it hands out, so creating a second instance
// would overwrite the first one's name and place. An instance starts hidden here, so a test sees
// it visible only if the fault showed it.
class Effects final : public IEffectService, public IEffectInstance {
 public:
  // One-shot effects are listed with the velocity they were given, apart from the kept instance,
  // so the test can check that a freed flare is launched exactly once.
  bool CreateActiveEffect(const char* name, const oMatrix44& transform, const oVector4& velocity) override {
    launched.push_back({name, transform, velocity});
    return true;
  }
  IEffectInstance* CreateEffectInstance(const char* name, const oMatrix44& transform) override {
    kept = name;
    at = transform;
    return this;
  }
  void SetTransform(const oMatrix44& transform) override { at = transform; }
  void SetVisible(bool on) override { visible = on; }
  void Release() override { ++released; }
  struct Launch {
    std::string name;
    oMatrix44 transform;
    oVector4 velocity;
  };
  std::vector<Launch> launched;
  std::string kept;
  oMatrix44 at;
  bool visible = false;
  int released = 0;
};

class Contacts final : public ISensorContacts {
 public:
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  void DecoyIncomingMissiles(float probability) override { decoys.push_back(probability); }
  std::vector<float> decoys;
};

// The field flaresHeld, which the flare tests write to press and release the button, comes from
// the interface itself.
class Control final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return true; }
};

// Finds services in its own registry, so an Owner with nothing registered has none to offer; the
// exploding ship test uses one like that. The using line brings back the base class's other
// LookupInterface overloads, which the override would otherwise hide.
class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override { return registry.FindNewest(id); }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  ServiceRegistry registry;
  ActivityDataSpan span;
};

// A place without any turn: the axes stay those of the identity and only the translation is set.
oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// Gives each test a zeroed block of instance data, an owner that offers all the fakes, and helpers
// that write a record field by field. Faults are built after their record is written, and a test
// changes a fake's fields directly to alter the fault's surroundings.
class MalfunctionTest : public testing::Test {
 protected:
  // The first 12 words, 48 bytes, are the instance block handed to a fault. Names and arrays that
  // the block refers to go into the rest of the 1024 bytes, so that they lie inside the owner's
  // span.
  static constexpr uint32_t kDataBytes = 1024;
  static constexpr uint32_t kBlockWords = 12;

  void SetUp() override {
    // The arena is shared by the whole process. It is started only if nobody has done so yet, and
    // ownArena_ remembers this so that TearDown stops only an arena this fixture started.
    if (ResourceArena::Get() == nullptr) {
      ASSERT_EQ(ResourceArena::Start(4), ResourceArena::StartResult::kStarted);
      ownArena_ = true;
    }
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    // The data must come from the arena because records refer to names and arrays by their arena
    // offset; memory from elsewhere would have no such offset.
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kDataBytes, 16));
    // Zeroing matters to the tests that write only some fields: what they leave out reads as 0, as
    // in the jam test that writes none and so gets no chance, no duration and no activity
    // condition.
    std::memset(data_, 0, kDataBytes);
    // Free space begins right after the block, at byte 48, so text laid down later can't overwrite
    // the fields.
    used_ = kBlockWords * 4;
    owner_.span = ActivityDataSpan{data_, kDataBytes};
    Offer<IPowerDistributor>(&distributor_);
    Offer<IPowerPlantOutput>(&plantOutput_);
    Offer<ISpaceShip>(&ship_);
    Offer<IOwnerAudio>(&ship_);
    Offer<IKinematicRig>(&rig_);
    Offer<ILocation>(&place_);
    Offer<IDebrisSpawner>(&spawner_);
    Offer<ISupercruise>(&cruise_);
    Offer<IItemDatabase>(&items_);
    Offer<IWeaponState>(&weapon_);
    Offer<IModuleActivation>(&fireControl_);
    Offer<IWeaponControl>(&gun_);
    Offer<IMunitionEmitter>(&gun_);
    Offer<ILauncherFaults>(&launcher_);
    Offer<IMagazine>(&launcher_);
    Offer<IAmmoStore>(&launcher_);
    Offer<IDamageable>(&ship_);
    Offer<IFlareLauncher>(&flares_);
    Offer<IEffectService>(&effects_);
    Offer<ISensorContacts>(&contacts_);
    Offer<IShipControl>(&control_);
    // Round base figures make the scaled damage easy to follow: a factor of 0.5 gives 5 kinetic
    // and 15 explosive, and a factor of 2 gives 60 explosive.
    launcher_.round.damage.amounts[static_cast<uint32_t>(DamageKind::Kinetic)] = 10.0f;
    launcher_.round.damage.amounts[static_cast<uint32_t>(DamageKind::Explosive)] = 30.0f;
    // A fixed seed makes the random draws repeat from run to run, so the checks on ranges and
    // spread can't pass one time and fail the next.
    SeedGlobalRandom(11);
  }
  void TearDown() override {
    // The fixture's members live on past TearDown, so the recorded chunks have to be dropped here,
    // while the arena and the symbol table they may refer to are still up.
    spawner_.spawned.clear();
    ResourceArena::Get()->Free(data_);
    // Pairs with the Acquire in SetUp, so each test gives back the one hold it took.
    oSymbolTable::ReleaseGlobal();
    if (ownArena_) ResourceArena::Stop();
  }
  template <class I, class T>
  void Offer(T* implementation) {
    owner_.registry.Register(InterfaceIdFor<I>(), static_cast<I*>(implementation));
  }
  uint32_t* Block() { return reinterpret_cast<uint32_t*>(data_); }
  // Offsets are in bytes, as the record layouts are given, and must be multiples of 4, since the
  // division drops any remainder. Word(8, x) fills the third word.
  void Word(uint32_t byteOffset, uint32_t value) { Block()[byteOffset / 4] = value; }
  void Float(uint32_t byteOffset, float value) { std::memcpy(data_ + byteOffset, &value, 4); }
  // Appends bytes to the data and returns their arena offset, which is what a record field holds,
  // not their offset within the data. Each entry starts on a multiple of 16: after a 13-byte name
  // at 48 the used size is 61, and the next entry goes to 64. Space isn't handed back within a
  // test, so a loop that adds names keeps using it up.
  uint32_t Bytes(const void* bytes, size_t size) {
    used_ = (used_ + 15) & ~size_t{15};
    EXPECT_LE(used_ + size, kDataBytes);
    std::memcpy(data_ + used_, bytes, size);
    const uint32_t slot = ResourceArena::Get()->OffsetOf(data_ + used_);
    used_ += size;
    return slot;
  }
  // The added 1 copies the closing zero too, so that the name ends inside the data.
  uint32_t Text(const char* text) { return Bytes(text, std::strlen(text) + 1); }
  // The confused launcher's record: counts at 4 and 8, the turn ranges at
  // 16 and 20, the release delays at 24 and 28.
  void ConfusedRecord(int32_t fewest, int32_t most, float turn, float roll, float earliest, float latest) {
    Word(4, static_cast<uint32_t>(fewest));
    Word(8, static_cast<uint32_t>(most));
    Float(16, turn);
    Float(20, roll);
    Float(24, earliest);
    Float(28, latest);
  }
  // The glass record: two pieces, the first at the "Frame" part, the
  // second at a part the rig lacks.
  void GlassRecord(int32_t mode, oVector4 vector, float speed) {
    // The names have to be laid down first, because the array that goes into the data is made of
    // their offsets.
    const GlassPiece pieces[2] = {{Text("ShardA"), Text("Frame")}, {Text("ShardB"), Text("Nowhere")}};
    Word(4, Text("GlassShards"));
    Word(8, Bytes(pieces, sizeof(pieces)));
    // The count must match the array above it. The spread at 36 and the spin at 40 aren't written
    // here, so they stay 0 unless a test sets them, and a test may do so before or after this
    // call.
    Word(12, 2);
    Float(16, vector.Lane(0));
    Float(20, vector.Lane(1));
    Float(24, vector.Lane(2));
    Word(28, static_cast<uint32_t>(mode));
    Float(32, speed);
  }

  // The registry holds plain pointers to the fakes below, so they are members of the fixture and
  // last as long as every fault a test builds.
  Owner owner_;
  Distributor distributor_;
  PlantOutput plantOutput_;
  Ship ship_;
  Rig rig_;
  Place place_;
  Spawner spawner_;
  Cruise cruise_;
  Items items_;
  Weapon weapon_;
  FireControl fireControl_;
  Gun gun_;
  Launcher launcher_;
  Flares flares_;
  Effects effects_;
  Contacts contacts_;
  Control control_;
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
  bool ownArena_ = false;
};

TEST_F(MalfunctionTest, ScramblingShiftsFiveToTenPipsOncePerPeriod) {
  Float(4, 2.0f);
  ScramblingPowerDistributionActivity fault(&owner_, Block(), kBlockWords);
  fault.StartAll();
  uint32_t frames = 0;
  std::vector<uint32_t> at;  // the frames that scrambled
  // 610 frames are a little over 10 s. The ten frames to spare keep the fifth scramble inside the
  // run even if the summed frame times come out slightly short of 10 s.
  for (; frames < 610; ++frames) {
    const uint32_t before = fault.Scrambles();
    fault.Update(1.0f / 60.0f);
    if (fault.Scrambles() != before) at.push_back(frames);
  }
  ASSERT_EQ(at.size(), 5u) << "once every 2 s over 10 s";
  // 2 s at 60 frames a second is 120 frames; one frame either way is allowed because 1/60 isn't
  // exact in binary and the sum may pass the period a frame sooner or later.
  for (size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(static_cast<int>(at[i] - at[i - 1]), 120, 1);
  // Five scrambles of 5 to 10 pips each make 25 to 50 in all.
  EXPECT_GE(distributor_.ups.size(), 25u);
  EXPECT_LE(distributor_.ups.size(), 50u);
  for (int32_t channel : distributor_.ups) {
    EXPECT_GE(channel, 0);
    EXPECT_LE(channel, 2);
  }
  fault.StopAll();
}

TEST_F(MalfunctionTest, ScramblingWithoutAPeriodOrChannelsDoesNothing) {
  struct Case {
    float period;
    uint32_t channels;
    uint32_t scrambles;  // over 3 s
  };
  // A period of zero, below zero or NaN never scrambles. With a period of 1 s but no channels the
  // three scrambles still count, yet none of them may pip a channel, since there is no valid
  // channel to draw.
  const Case cases[] = {{0.0f, 3, 0}, {-1.0f, 3, 0}, {std::nanf(""), 3, 0}, {1.0f, 0, 3}};
  for (const Case& c : cases) {
    distributor_.ups.clear();
    distributor_.channels = c.channels;
    Float(4, c.period);
    ScramblingPowerDistributionActivity fault(&owner_, Block(), kBlockWords);
    // 31 frames of 0.1 s make 3.1 s, so the third period is surely complete and the fourth isn't.
    for (int i = 0; i < 31; ++i) fault.Update(0.1f);
    EXPECT_EQ(fault.Scrambles(), c.scrambles) << c.period;
    EXPECT_TRUE(distributor_.ups.empty()) << c.period;
    // A NaN period must not leak into the timer, where it would stay through every later frame.
    EXPECT_TRUE(std::isfinite(fault.Timer()));
  }
}

TEST_F(MalfunctionTest, GlassPiecesLeaveFromTheirPartsWithTheShip) {
  oMatrix44 part = At(0, 0, 10);
  KinematicOutput frame;
  frame.local = At(1, 0, 0);
  // The node sits 1 along x from a part that is itself 10 along z, so the piece should start at
  // (1, 0, 10). The node only points at the part's matrix, which is why that local has to outlive
  // the start.
  frame.partWorld = &part;
  rig_.nodes["Frame"] = frame;
  place_.velocity = oVector4(0, 0, 100, 0);
  GlassRecord(0, oVector4(0, 1, 0, 0), 20.0f);
  GlassBlowout fault(&owner_, Block(), kBlockWords);
  ASSERT_TRUE(fault.IsRecordValid()) << fault.RefusedReason();
  EXPECT_FALSE(fault.Item().IsEmpty());
  fault.StartAll();
  ASSERT_EQ(spawner_.spawned.size(), 2u);
  const DebrisChunkSpawn& a = spawner_.spawned[0];
  EXPECT_STREQ(a.kind.Text(), "ShardA");
  EXPECT_FALSE(a.item.IsEmpty());
  EXPECT_FLOAT_EQ(a.position.Lane(0), 1.0f);
  EXPECT_FLOAT_EQ(a.position.Lane(2), 10.0f);
  // 20 along the ship's y axis plus the ship's velocity.
  EXPECT_FLOAT_EQ(a.velocity.Lane(1), 20.0f);
  EXPECT_FLOAT_EQ(a.velocity.Lane(2), 100.0f);
  EXPECT_FLOAT_EQ(a.angularVelocity.Lane(0), 0.0f) << "no spin";
  ASSERT_EQ(a.parts.size(), 1u);
  // The part's value carries the bits of a float, so they are copied into one; a plain conversion
  // would turn the bit pattern itself into a number.
  float contact = 0.0f;
  std::memcpy(&contact, &a.parts[0].value, 4);
  EXPECT_FLOAT_EQ(contact, 500.0f);
  // The part the rig lacks: at the world origin, unturned.
  const DebrisChunkSpawn& b = spawner_.spawned[1];
  EXPECT_FLOAT_EQ(b.position.Lane(0), 0.0f);
  EXPECT_FLOAT_EQ(b.position.Lane(2), 0.0f);
  EXPECT_FLOAT_EQ(b.orientation[0].Lane(0), 1.0f);
}

TEST_F(MalfunctionTest, EjectionModesInTheShipsFrame) {
  struct Case {
    int32_t mode;
    oVector4 vector;
    oVector4 piece;  // in the ship's frame
    oVector4 expected;
  };
  // Mode 0 multiplies the vector by the speed without normalising it: (0, 0, 2) at speed 10 gives
  // 20. Mode 1 treats the vector as a point and sends the piece straight away from it at the full
  // speed whatever the distance: from (0, 0, 1) a piece at (0, 0, 4) leaves along z at 10.
  const Case cases[] = {
      {0, oVector4(0, 0, 2, 0), oVector4(5, 0, 0, 0), oVector4(0, 0, 20, 0)},
      {1, oVector4(0, 0, 1, 0), oVector4(0, 0, 4, 0), oVector4(0, 0, 10, 0)},
      {1, oVector4(1, 2, 3, 0), oVector4(1, 2, 3, 0), oVector4(0, 0, 10, 0)},  // on the point: the third axis
      {0, oVector4(0, 0, 0, 0), oVector4(1, 0, 0, 0), oVector4(0, 0, 0, 0)},   // no vector: none
      {2, oVector4(1, 0, 0, 0), oVector4(1, 0, 0, 0), oVector4(0, 0, 0, 0)},   // unknown mode: none
  };
  for (const Case& c : cases) {
    const oVector4 v = GlassBlowout::EjectionVelocity(c.mode, c.vector, 10.0f, c.piece);
    for (int l = 0; l < 3; ++l) EXPECT_FLOAT_EQ(v.Lane(l), c.expected.Lane(l)) << c.mode << " lane " << l;
  }
}

TEST_F(MalfunctionTest, ModeOneOnATurnedShipLeavesAlongItsAxes) {
  // The ship turned a quarter about y: its z axis along world x.
  place_.transform = oMatrix44::Identity();
  // Each row is the world direction of one of the ship's axes. Row 0 and row 2 are turned together
  // so that the axes stay at right angles and of length 1, which the change between world and ship
  // frame relies on.
  place_.transform.rows[0] = oVector4(0, 0, -1, 0);
  place_.transform.rows[2] = oVector4(1, 0, 0, 0);
  place_.transform.translation = oVector4(100, 0, 0, 1);
  GlassRecord(1, oVector4(0, 0, 0.5f, 0), 10.0f);
  GlassBlowout fault(&owner_, Block(), kBlockWords);  // no "Frame" part: both at the origin
  fault.StartAll();
  ASSERT_EQ(spawner_.spawned.size(), 2u);
  // The piece at the origin lies 100 behind the ship (local z = -100):
  // away from (0, 0, 0.5) is along -z local, so along -x in the world.
  EXPECT_NEAR(spawner_.spawned[0].velocity.Lane(0), -10.0f, 1e-4f);
  EXPECT_NEAR(spawner_.spawned[0].velocity.Lane(2), 0.0f, 1e-4f);
}

TEST_F(MalfunctionTest, SpinAndSpreadKeepTheirMagnitudes) {
  // Written before the glass record, whose helper doesn't touch these two fields.
  Float(36, 0.4f);  // spread
  Float(40, 3.0f);  // spin
  GlassRecord(0, oVector4(0, 0, 1, 0), 10.0f);
  // Spread and spin are random, so the limits are checked over twenty blowouts of two pieces each.
  for (int round = 0; round < 20; ++round) {
    spawner_.spawned.clear();
    GlassBlowout fault(&owner_, Block(), kBlockWords);
    fault.StartAll();
    for (const DebrisChunkSpawn& chunk : spawner_.spawned) {
      const oVector4& w = chunk.angularVelocity;
      const float spin = std::sqrt(w.Lane(0) * w.Lane(0) + w.Lane(1) * w.Lane(1) + w.Lane(2) * w.Lane(2));
      // A record spin of 3 gives between a third of it and the whole, 1 to 3, about whatever axis.
      // The small margin is for rounding in the square root.
      EXPECT_GE(spin, 1.0f - 1e-4f);
      EXPECT_LE(spin, 3.0f + 1e-4f);
      const oVector4& v = chunk.velocity;
      // The spread may only turn the course, not change the speed: 1 times 10 stays 10 in length.
      // The ship is at rest here, so nothing is added to it.
      EXPECT_NEAR(std::sqrt(v.Lane(0) * v.Lane(0) + v.Lane(1) * v.Lane(1) + v.Lane(2) * v.Lane(2)), 10.0f, 1e-3f);
    }
  }
  // Exactly the angle off its course about an axis across it.
  const oVector4 turned = GlassBlowout::Turned(oVector4(0, 0, 10, 0), oVector4(1, 0, 0, 0), 0.4f);
  // Turning 10 along z by 0.4 about x leaves 10 times cos 0.4 along z, about 9.21.
  EXPECT_NEAR(turned.Lane(2), 10.0f * std::cos(0.4f), 1e-4f);
}

TEST_F(MalfunctionTest, TheGlassStaysInWithoutAReadySpawnerOrInSupercruise) {
  GlassRecord(0, oVector4(0, 1, 0, 0), 20.0f);
  struct Case {
    bool spawnerReady;
    bool cruising;
  };
  // Each case has exactly one thing in the way, so neither condition can hide a failure of the
  // other. The fault does start in both cases; it only spawns nothing.
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    spawner_.ready = c.spawnerReady;
    cruise_.on = c.cruising;
    GlassBlowout fault(&owner_, Block(), kBlockWords);
    fault.StartAll();
    EXPECT_TRUE(spawner_.spawned.empty());
  }
  // It waits for the rig to be ready.
  rig_.ready = false;
  GlassBlowout waiting(&owner_, Block(), kBlockWords);
  ReadinessReporter reporter(true);
  // A rig that isn't ready holds the start back altogether, unlike the two cases above, where the
  // fault starts and its glass stays in.
  EXPECT_FALSE(waiting.IsReadyToStart(reporter));
}

TEST_F(MalfunctionTest, AJamEndsAsItsRecordSays) {
  // One trigger state a frame ('P' pulled, '-' released), frames of 0.25 s.
  struct Case {
    const char* what;
    float clearChance;
    float duration;
    int32_t timed;
    int32_t onlyWhileActive;
    int32_t weaponState;
    bool heldAtStart;
    const char* trigger;
    int ends;  // the frame whose update ends the jam; -1: it holds
  };
  // Frames count from 0. Timed with a duration of 1 s, the jam ends in frame 3, whose update
  // brings the elapsed time to exactly 4 times 0.25. For the pull held from before, frames 0 to 2
  // carry on the old pull, frame 3 lets go, and only frame 4 is a new one.
  const Case cases[] = {
      {"a new pull clears", 1.0f, 0.0f, 0, 0, 3, false, "-P--", 1},
      {"a pull held from before is none", 1.0f, 0.0f, 0, 0, 3, true, "PPP-P", 4},
      {"no chance", 0.0f, 0.0f, 0, 0, 3, false, "-P-P-P", -1},
      {"timed at its duration", 0.0f, 1.0f, 1, 0, 3, false, "------", 3},
      {"untimed", 0.0f, 1.0f, 0, 0, 3, false, "------", -1},
      {"timed 2 is untimed", 0.0f, 1.0f, 2, 0, 3, false, "------", -1},
      {"inactive weapon", 0.0f, 0.0f, 0, 1, 2, false, "---", 0},
      {"active weapon", 0.0f, 0.0f, 0, 1, 3, false, "----", -1},
      {"inactive but not asked", 0.0f, 0.0f, 0, 0, 2, false, "----", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigning a fresh value resets the flags and the clear count while the object keeps its
    // address, so the pointer in the registry still holds.
    weapon_ = Weapon();
    weapon_.state = c.weaponState;
    // The trigger is set before the jam starts, so that a pull already under way can be known as
    // old and doesn't count as an attempt to clear it.
    fireControl_.trigger = c.heldAtStart;
    Float(8, c.clearChance);
    Float(12, c.duration);
    Word(16, static_cast<uint32_t>(c.timed));
    Word(20, static_cast<uint32_t>(c.onlyWhileActive));
    HardpointJammedActivity jam(&owner_, Block(), kBlockWords);
    EXPECT_FALSE(jam.IsBlocking());
    jam.StartAll();
    EXPECT_TRUE(weapon_.TestMalfunctionFlag(IWeaponState::kJammed));
    int ended = -1;
    for (int frame = 0; c.trigger[frame] != '\0'; ++frame) {
      fireControl_.trigger = c.trigger[frame] == 'P';
      // Checked ahead of the update, so the jam must still block at the beginning of the very
      // frame that ends it.
      EXPECT_TRUE(jam.IsBlocking()) << frame;
      if (jam.Update(0.25f)) {
        ended = frame;
        break;
      }
    }
    EXPECT_EQ(ended, c.ends);
    EXPECT_EQ(jam.IsBlocking(), c.ends < 0);
    // The weapon's flag and the jam's own blocking must agree: both stay up if the jam holds and
    // both are down once it ends.
    EXPECT_EQ(weapon_.TestMalfunctionFlag(IWeaponState::kJammed), c.ends < 0);
    jam.StopAll();
  }
}

TEST_F(MalfunctionTest, AJamClearedElsewhereEndsWithoutClearingAgain) {
  HardpointJammedActivity jam(&owner_, Block(), kBlockWords);
  jam.StartAll();
  EXPECT_FALSE(jam.Update(0.1f));
  // The field is written directly, not through ClearMalfunctionFlag, so the count stays at 0 and
  // any later rise could only come from the jam.
  weapon_.flags = 0;
  EXPECT_TRUE(jam.Update(0.1f));
  EXPECT_FALSE(jam.IsBlocking());
  EXPECT_EQ(weapon_.clears, 0u);
  // The frame in which the jam finds its flag gone still counts towards the elapsed time: 0.1 plus
  // 0.1.
  EXPECT_FLOAT_EQ(jam.Elapsed(), 0.2f);
  jam.StopAll();
}

TEST_F(MalfunctionTest, AJamStoppedFromOutsideClearsOnlyTheFlagItRaised) {
  struct Case {
    const char* what;
    bool setBefore;  // the flag was up before the jam started
    int framesBeforeStop;
    bool clearedElsewhere;  // the flag went down just before the stop
    bool flagAfter;
    uint32_t clears;
  };
  // The jam may clear the flag at its stop only if it raised the flag itself and the flag is still
  // up. If it was up before the start, it belongs to something else and must outlast the stop; if
  // it went down in between, there is nothing to clear.
  const Case cases[] = {
      {"stopped at once", false, 0, false, false, 1},
      {"stopped while it holds", false, 3, false, false, 1},
      {"cleared elsewhere, then stopped", false, 1, true, false, 0},
      {"a flag it did not raise stays", true, 2, false, true, 0},
  };
  Float(8, 0.0f);  // no pull clears it
  Word(16, 0);
  Word(20, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    weapon_ = Weapon();
    weapon_.flags = c.setBefore ? IWeaponState::kJammed : 0u;
    HardpointJammedActivity jam(&owner_, Block(), kBlockWords);
    jam.StartAll();
    for (int frame = 0; frame < c.framesBeforeStop; ++frame) EXPECT_FALSE(jam.Update(0.25f));
    if (c.clearedElsewhere) weapon_.flags = 0;
    jam.StopAll();
    EXPECT_EQ(weapon_.TestMalfunctionFlag(IWeaponState::kJammed), c.flagAfter);
    EXPECT_EQ(weapon_.clears, c.clears);
    EXPECT_FALSE(jam.IsBlocking());
  }
  // A jam that ended by itself clears once, not again at its stop.
  weapon_ = Weapon();
  Word(16, 1);
  // Reached in the second update of 0.25 s, so the jam has ended by itself before the stop is
  // called.
  Float(12, 0.5f);
  HardpointJammedActivity timed(&owner_, Block(), kBlockWords);
  timed.StartAll();
  EXPECT_FALSE(timed.Update(0.25f));
  EXPECT_TRUE(timed.Update(0.25f));
  // Raises the flag again after the timed jam is over. A stop that looked only at the flag, not at
  // whether this jam still holds, would take down the newer jam and make the clear count 2.
  weapon_.SetMalfunctionFlag(IWeaponState::kJammed);  // a later jam's
  timed.StopAll();
  EXPECT_TRUE(weapon_.TestMalfunctionFlag(IWeaponState::kJammed));
  EXPECT_EQ(weapon_.clears, 1u);
}

TEST_F(MalfunctionTest, IntermittentFireTogglesForSpellsInItsRange) {
  struct Case {
    float first, second;  // the record's minimum and maximum
  };
  // The record's two bounds may come in either order; both cases must give spells of 0.5 to 1 s.
  for (const Case& c : {Case{0.5f, 1.0f}, Case{1.0f, 0.5f}}) {
    fireControl_.written.clear();
    Float(4, c.first);
    Float(8, c.second);
    FireIntermittentlyActivity fault(&owner_, Block(), kBlockWords);
    fault.StartAll();
    EXPECT_TRUE(fault.FiringEnabled());
    // The timer starts at 0: the first frame turns firing off.
    fault.Update(0.1f);
    EXPECT_FALSE(fault.FiringEnabled());
    uint32_t toggles = 0;
    bool before = fault.FiringEnabled();
    for (int frame = 0; frame < 200; ++frame) {
      // Read before the update, so at a toggle it shows what was left of the spell. More than one
      // frame's worth would mean the toggle came too soon.
      const float timer = fault.Timer();
      fault.Update(0.1f);
      if (fault.FiringEnabled() != before) {
        ++toggles;
        EXPECT_LE(timer, 0.1f + 1e-5f) << "toggled early";
        before = fault.FiringEnabled();
      }
      // The timer may run below 0 by no more than the one frame in which the spell ends, and it
      // never reaches the longer bound.
      EXPECT_GE(fault.Timer(), -0.1f);
      EXPECT_LT(fault.Timer(), 1.0f);
    }
    // Spells of 0.5 to 1 s over 20 s.
    EXPECT_GE(toggles, 19u);
    EXPECT_LE(toggles, 41u);
    // Written every frame, as it stands.
    ASSERT_EQ(fireControl_.written.size(), 201u);
    EXPECT_EQ(fireControl_.written.back(), fault.FiringEnabled());
    const bool last = fault.FiringEnabled();
    fault.StopAll();
    // The stop doesn't switch firing back on, so a weapon whose fault stops in a silent spell is
    // left disabled by it.
    EXPECT_EQ(fireControl_.GetEnabledByte(), last) << "the last state stays";
  }
}

TEST_F(MalfunctionTest, ReducedDamageRestoresTheNeutralFactorAtItsStop) {
  Float(4, 0.4f);
  WeaponReducedDamageActivity fault(&owner_, Block(), kBlockWords);
  EXPECT_FLOAT_EQ(weapon_.factor, 1.0f);
  fault.StartAll();
  EXPECT_FLOAT_EQ(weapon_.factor, 0.4f);
  // Makes the restored value telling: the stop must write 1.0, neither leaving the 0.7 in place
  // nor going back to some value it had saved.
  weapon_.factor = 0.7f;  // another fault in between
  fault.StopAll();
  EXPECT_FLOAT_EQ(weapon_.factor, 1.0f);
}

TEST_F(MalfunctionTest, ReducedPowerSetsThePlantsOutputFactorAndGivesBackTheNormalOne) {
  Float(4, 0.4f);
  GeneratorReducedPowerActivity fault(&owner_, Block(), kBlockWords);
  ReadinessReporter reporter(true);
  ASSERT_TRUE(fault.IsReadyToStart(reporter));
  // Asking whether the fault can start must not touch the plant; the factor is written only by the
  // start.
  EXPECT_TRUE(plantOutput_.set.empty());
  fault.StartAll();
  EXPECT_EQ(plantOutput_.set, std::vector<float>{0.4f});
  plantOutput_.set.push_back(0.7f);  // another fault in between
  fault.StopAll();
  EXPECT_FLOAT_EQ(plantOutput_.OutputFactor(), 1.0f);
  // The three writes are 0.4 at the start, the 0.7 added by this test and 1.0 at the stop.
  EXPECT_EQ(plantOutput_.set.size(), 3u);

  // A factor that is no number at or above 0 refuses to start, with its
  // reason; 0 (no output at all) is a factor.
  struct Case {
    float factor;
    bool ready;
  };
  // There is no upper limit of 1, so 1.5 is accepted. NaN and infinity need a check of their own:
  // infinity would pass a plain test for at least 0.
  for (const Case& c :
       {Case{0.0f, true}, Case{1.5f, true}, Case{-0.1f, false}, Case{std::nanf(""), false}, Case{INFINITY, false}}) {
    Float(4, c.factor);
    GeneratorReducedPowerActivity record(&owner_, Block(), kBlockWords);
    ReadinessReporter why(true);
    // A refusal and its reason go together: the text must hold the reason when the fault refuses
    // and must not when it is ready.
    EXPECT_EQ(record.IsReadyToStart(why), c.ready) << c.factor;
    EXPECT_EQ(std::strstr(why.Text().Text(), GeneratorReducedPowerActivity::kBadFactor) != nullptr, !c.ready)
        << c.factor;
  }
}

TEST_F(MalfunctionTest, AnExplodingShipPostsItsSoundAndThenIsDestroyed) {
  struct Case {
    const char* what;
    int event;  // 0 none, 1 a name, 2 an empty name, 3 a slot outside the data
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"a sound", 1, {"sound Ship_Explode", "destroy"}},
      {"no sound", 0, {"destroy"}},
      {"an empty name", 2, {"destroy"}},
      {"a name outside the data", 3, {"destroy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ship_.log.clear();
    // The event number picks one of these. Slot 0 is no name at all, and the last one is the first
    // offset past the end of the owner's span, so the name must be dropped without being read.
    const uint32_t slots[] = {0, Text("Ship_Explode"), Text(""), ResourceArena::Get()->OffsetOf(data_) + kDataBytes};
    Word(4, slots[c.event]);
    ExplodeShipActivity fault(&owner_, Block(), kBlockWords);
    EXPECT_TRUE(ship_.log.empty()) << "nothing before the start";
    fault.StartAll();
    EXPECT_EQ(ship_.log, c.log);
    fault.StopAll();
    EXPECT_EQ(ship_.log, c.log) << "the stop changes nothing";
  }
  // Without a ship nothing is destroyed, nor does the fault fail.
  Owner bare;
  // The last case left a slot outside the data in this word, so it is put back to no name before
  // the fault without a ship is built.
  Word(4, 0);
  ExplodeShipActivity alone(&bare, Block(), kBlockWords);
  alone.StartAll();
  alone.StopAll();
}

TEST_F(MalfunctionTest, ARandomlyPointedWeaponTakesANewAimEveryFrame) {
  // The weapon begins with a proper target point, so the checks below show that the fault takes it
  // away and doesn't merely find it missing.
  gun_.aim.pointSet = true;
  gun_.aim.targetPoint = oVector4(1, 2, 3, 0);
  PointWeaponRandomlyActivity fault(&owner_, Block(), kBlockWords);
  EXPECT_FALSE(gun_.aim.explicitSpread);
  fault.StartAll();
  float widest[2] = {0.0f, 0.0f};
  // Values no draw can give, so the first comparison with the previous aim always finds a
  // difference.
  float before[2] = {-1.0f, -1.0f};
  // Frame 0 looks at the aim the start itself has set, before any update; the 200 frames after it
  // each follow one update.
  for (int frame = 0; frame <= 200; ++frame) {
    if (frame > 0) {
      EXPECT_FALSE(fault.Update(1.0f / 60.0f));
    }
    const AimBlock& aim = gun_.aim;
    ASSERT_TRUE(aim.explicitSpread);
    EXPECT_GE(aim.spreadAngles[0], 0.0f);
    // The first angle covers half a turn and the second a quarter, each from 0 up to but not
    // including its end.
    EXPECT_LT(aim.spreadAngles[0], 3.14159265f);
    EXPECT_GE(aim.spreadAngles[1], 0.0f);
    EXPECT_LT(aim.spreadAngles[1], 3.14159265f / 2.0f);
    EXPECT_TRUE(aim.spreadAngles[0] != before[0] || aim.spreadAngles[1] != before[1]) << frame;
    for (int i = 0; i < 2; ++i) {
      before[i] = aim.spreadAngles[i];
      widest[i] = std::max(widest[i], aim.spreadAngles[i]);
    }
    // The target point is made NaN in all three lanes and its flag is dropped, so the weapon has
    // no point to aim at and goes by the explicit spread.
    EXPECT_TRUE(std::isnan(aim.targetPoint.Lane(0)) && std::isnan(aim.targetPoint.Lane(1)) &&
                std::isnan(aim.targetPoint.Lane(2)));
    EXPECT_FALSE(aim.pointSet);
  }
  // Both ranges are used to their ends.
  EXPECT_GT(widest[0], 3.0f);
  EXPECT_GT(widest[1], 1.5f);
  fault.StopAll();
  EXPECT_FALSE(gun_.aim.explicitSpread);
}

TEST_F(MalfunctionTest, AConfusedLauncherConfusesACountInItsRangeAndNoMoreThanItsRoundsLeft) {
  struct Case {
    const char* what;
    int32_t fewest, most;
    int32_t loaded;
    uint32_t stored;
    int32_t lo, hi;
  };
  // The count is drawn between the bounds in whichever order they come, then held between 0 and
  // the rounds left, clip and store together. The widest case also checks that the size of the
  // range, which doesn't fit in 32 bits, doesn't upset the draw.
  const Case cases[] = {
      {"within the rounds", 3, 5, 2, 10, 3, 5},
      // Three to five from a launcher with 2 missiles confuses at most 2.
      {"two missiles left", 3, 5, 2, 0, 2, 2},
      {"the bounds swapped", 5, 3, 20, 0, 3, 5},
      {"a count below 0", -4, -1, 5, 0, 0, 0},
      {"no rounds", 1, 4, 0, 0, 0, 0},
      {"the whole range", INT32_MIN, INT32_MAX, 3, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    launcher_.loaded = c.loaded;
    launcher_.stored = c.stored;
    Word(4, static_cast<uint32_t>(c.fewest));
    Word(8, static_cast<uint32_t>(c.most));
    // One mark for each count that may come out: 3 to 5 needs three, with the lowest count at
    // index 0.
    std::vector<bool> seen(static_cast<size_t>(c.hi - c.lo + 1), false);
    for (int run = 0; run < 60; ++run) {
      launcher_.counts.clear();
      fireControl_.written.clear();
      ConfusedMissileLauncherActivity fault(&owner_, Block(), kBlockWords);
      fault.StartAll();
      ASSERT_GE(fault.Count(), c.lo);
      ASSERT_LE(fault.Count(), c.hi);
      seen[static_cast<size_t>(fault.Count() - c.lo)] = true;
      // The launcher is told the count; firing is enabled; the weapon's
      // launches are heard.
      EXPECT_EQ(launcher_.counts, std::vector<int32_t>{fault.Count()});
      EXPECT_EQ(fireControl_.written, std::vector<bool>{true});
      EXPECT_EQ(gun_.listeners.size(), 1u);
      fault.StopAll();
      EXPECT_EQ(launcher_.ConfusedCount(), ILauncherFaults::kNormalConfusedCount);
      EXPECT_TRUE(gun_.listeners.empty());
    }
    // The difference is taken in 64 bits because INT32_MAX minus INT32_MIN overflows 32. Only
    // narrow ranges are checked for completeness, since 60 runs can't be expected to show every
    // count that a wide one might give.
    if (static_cast<int64_t>(c.most) - c.fewest <= 3) {
      EXPECT_EQ(std::count(seen.begin(), seen.end(), true), c.hi - c.lo + 1) << "every count drawn";
    }
  }
}

TEST_F(MalfunctionTest, AConfusedLauncherEndsOnceSettledWithItsCountLaunched) {
  struct Case {
    const char* what;
    int32_t count;
    int launches;
    int firingFrames;  // frames in weapon state 2 before it leaves it
    int endFrame;      // -1: never within the run
  };
  // Two things must come together: the weapon has left its firing state and the count has been
  // launched. With two launches at frame 5 and firing over at frame 3 the end is frame 5; with
  // nothing to launch it is frame 3, or frame 0 if the weapon isn't firing.
  const Case cases[] = {
      {"nothing to confuse", 0, 0, 0, 0},           {"nothing to confuse, still firing", 0, 0, 3, 3},
      {"two launched at frame 5", 2, 2, 3, 5},      {"one of two launched", 2, 1, 0, -1},
      {"more launched than the count", 2, 4, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    launcher_.loaded = 10;
    Word(4, static_cast<uint32_t>(c.count));
    Word(8, static_cast<uint32_t>(c.count));
    fireControl_.written.clear();
    weapon_.state = ConfusedMissileLauncherActivity::kFiringState;
    ConfusedMissileLauncherActivity fault(&owner_, Block(), kBlockWords);
    fault.StartAll();
    ASSERT_EQ(fault.Count(), c.count);
    int ended = -1;
    for (int frame = 0; frame < 10 && ended < 0; ++frame) {
      if (frame == c.firingFrames) weapon_.state = 3;
      // Launches that are not live missiles: counted, never confused.
      if (frame == 5) {
        // The launches come before the update of the same frame, so that update already sees them
        // and can end the fault in frame 5.
        for (int i = 0; i < c.launches; ++i) gun_.Launch(GameObjectHandle());
      }
      const bool done = fault.Update(1.0f / 60.0f);
      EXPECT_EQ(fault.Settled(), frame >= c.firingFrames);
      EXPECT_EQ(fault.IsBlocking(), fault.Launched() < c.count);
      if (done) ended = frame;
    }
    EXPECT_EQ(ended, c.endFrame);
    // Launches past the count aren't added: four launches with a count of 2 leave it at 2, because
    // the fault has stopped listening by then.
    EXPECT_EQ(fault.Launched(), std::min(c.launches, c.count));
    EXPECT_EQ(fault.Confused(), 0u);
    // Firing is kept enabled each frame the weapon is in state 2.
    EXPECT_EQ(fireControl_.written, std::vector<bool>(static_cast<size_t>(1 + std::min(c.firingFrames, 10)), true));
    // It stops listening once the count is heard.
    EXPECT_EQ(fault.Listening(), c.launches < c.count);
    fault.StopAll();
    EXPECT_FALSE(fault.Listening());
  }
}

TEST_F(MalfunctionTest, AConfusedLauncherRecordWithoutFiniteFiguresRefusesToStart) {
  struct Case {
    const char* what;
    uint32_t words;
    uint32_t badByte;  // 0: none
    const char* reason;
  };
  // The word count passed in includes the block's first word, which the reason leaves out: 8 words
  // give the 7 that are needed, and 7 give the 6 it reports. Each further case spoils one figure
  // of a record that is otherwise whole.
  const Case cases[] = {
      {"whole", 8, 0, nullptr},
      {"short", 7, 0, "ConfusedMissileLauncherActivity: instance data of 6 words, 7 needed"},
      {"turn range", 8, 16, ConfusedMissileLauncherActivity::kBadFigures},
      {"roll range", 8, 20, ConfusedMissileLauncherActivity::kBadFigures},
      {"earliest release", 8, 24, ConfusedMissileLauncherActivity::kBadFigures},
      {"latest release", 8, 28, ConfusedMissileLauncherActivity::kBadFigures},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, so the bad figure of the case before is replaced and only one is
    // wrong at a time.
    ConfusedRecord(1, 2, 1.0f, 0.5f, -1.0f, 0.0f);
    if (c.badByte != 0) Float(c.badByte, c.badByte == 20 ? INFINITY : std::nanf(""));
    ConfusedMissileLauncherActivity fault(&owner_, Block(), c.words);
    ReadinessReporter why(true);
    EXPECT_EQ(fault.IsReadyToStart(why), c.reason == nullptr);
    if (c.reason != nullptr) {
      EXPECT_NE(std::strstr(why.Text().Text(), c.reason), nullptr) << why.Text().Text();
    }
  }
}

TEST_F(MalfunctionTest, ADummyMissileGoesOffInsideUnlessItIsFiredOutOrTheJamEnds) {
  // The dummy holds 1 s at rate 2: it goes off in its 32nd frame of 1/64 s
  // unless the jam flag goes first; while the weapon is active it is fired
  // every frame to get it out.
  struct Case {
    const char* what;
    int32_t state;   // the weapon's state
    int clearAt;     // frame the jam flag is cleared elsewhere (-1: never)
    int endFrame;    // the frame its update ends it
    bool wentOff;    // damage, the value and the flag cleared
    uint32_t shots;  // fired to get it out
  };
  // At rate 2 a frame of 1/64 s uses up 1/32 of the 1 s held, so the 32nd update, frame 31, sets
  // it off. Both fractions are exact in binary, so the frame is too. An active weapon fires in
  // frames 0 to 30 but not in the frame that ends the fault, which makes 31 shots.
  const Case cases[] = {
      {"stays in and goes off", 1, -1, 31, true, 0},
      {"jam cleared elsewhere", 1, 10, 10, false, 0},
      {"fired while active", 3, -1, 31, true, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ship_.doses.clear();
    launcher_.log.clear();
    gun_.shots = 0;
    weapon_.state = c.state;
    // The jam flag is put up by the test because this fault lives only as long as the flag does;
    // with it down, the first update would end the fault.
    weapon_.flags = DummyMissileInLauncherActivity::kJammedFlag;
    // The first field is a value the fault hands to the launcher when the dummy goes off, seen in
    // the log as "value 7"; the next one scales the round's damage.
    Word(4, 7);
    Float(8, 0.5f);
    DummyMissileInLauncherActivity fault(&owner_, Block(), kBlockWords);
    ReadinessReporter why(true);
    ASSERT_TRUE(fault.IsReadyToStart(why));
    fault.StartAll();
    EXPECT_TRUE(fault.IsBlocking());
    int ended = -1;
    for (int frame = 0; frame < 40 && ended < 0; ++frame) {
      if (frame == c.clearAt) weapon_.flags = 0;
      if (fault.Update(1.0f / 64.0f)) ended = frame;
    }
    EXPECT_EQ(ended, c.endFrame);
    EXPECT_EQ(gun_.shots, c.shots);
    ASSERT_EQ(ship_.doses.size(), c.wentOff ? 1u : 0u);
    if (c.wentOff) {
      EXPECT_FLOAT_EQ(ship_.doses[0].Amount(DamageKind::Kinetic), 5.0f);
      EXPECT_FLOAT_EQ(ship_.doses[0].Amount(DamageKind::Explosive), 15.0f);
      EXPECT_EQ(launcher_.log, std::vector<std::string>{"value 7"});
      EXPECT_EQ(weapon_.flags, 0u);
    } else {
      EXPECT_TRUE(launcher_.log.empty());
    }
    // Fired out, the launch it awaits keeps it blocking.
    EXPECT_EQ(fault.IsBlocking(), c.shots > 0);
    if (c.shots > 0) {
      // The launch arrives after the fault's updates are over, so the fault has to go on listening
      // until it is heard or stopped.
      gun_.Launch(GameObjectHandle());
      EXPECT_FALSE(fault.IsBlocking()) << "the launch came";
    }
    fault.StopAll();
    EXPECT_TRUE(gun_.listeners.empty());
  }
  // A factor that is no number refuses to start.
  Float(8, std::nanf(""));
  DummyMissileInLauncherActivity bad(&owner_, Block(), kBlockWords);
  ReadinessReporter why(true);
  EXPECT_FALSE(bad.IsReadyToStart(why));
  EXPECT_NE(std::strstr(why.Text().Text(), DummyMissileInLauncherActivity::kBadFactor), nullptr);
}

TEST_F(MalfunctionTest, APrematureDetonationPassesTheRoundsSettingAndDamagesTheShip) {
  struct Case {
    const char* what;
    bool hasRound;
    uint32_t flags;
    std::vector<std::string> log;
  };
  // Only the kDetonatesFlag bit decides between the two settings, so flags of 2 make a dud. The
  // setting must reach the launcher before the reset. A dud still damages the ship; without a
  // round there is neither a setting, a reset nor damage.
  const Case cases[] = {
      {"a detonating round", true, ILauncherFaults::kDetonatesFlag, {"detonates", "reset"}},
      {"a dud", true, 2u, {"duds", "reset"}},
      {"no round", false, 1u, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ship_.doses.clear();
    launcher_.log.clear();
    launcher_.hasRound = c.hasRound;
    launcher_.round.flags = c.flags;
    Float(4, 2.0f);
    MisfirePrematureDetonationActivity fault(&owner_, Block(), kBlockWords);
    ReadinessReporter why(true);
    ASSERT_TRUE(fault.IsReadyToStart(why));
    fault.StartAll();
    EXPECT_EQ(launcher_.log, c.log);
    ASSERT_EQ(ship_.doses.size(), c.hasRound ? 1u : 0u);
    if (c.hasRound) {
      // The round's 30 explosive times the record's factor of 2.
      EXPECT_FLOAT_EQ(ship_.doses[0].Amount(DamageKind::Explosive), 60.0f);
    }
    fault.StopAll();
  }
  Float(4, INFINITY);
  MisfirePrematureDetonationActivity bad(&owner_, Block(), kBlockWords);
  ReadinessReporter why(true);
  EXPECT_FALSE(bad.IsReadyToStart(why));
}

TEST_F(MalfunctionTest, AStuckFlareFollowsItsPartAndComesFreeOnANewPressWithItsChance) {
  // The launcher part sits 10 m ahead; the ship flies at 5 m/s along x.
  rig_.nodes["Launcher"].local = At(0, 0, 10);
  place_.velocity = oVector4(5.0f, 0.0f, 0.0f, 0.0f);
  Float(8, 1.0f);
  Word(12, Text("Launcher"));
  FlareStuckToLauncherActivity fault(&owner_, Block(), kBlockWords);
  ReadinessReporter why(true);
  ASSERT_TRUE(fault.IsReadyToStart(why));
  fault.StartAll();
  EXPECT_EQ(effects_.kept, "FlareStuck");
  EXPECT_TRUE(effects_.visible);
  EXPECT_FLOAT_EQ(effects_.at.translation.Lane(2), 10.0f);
  EXPECT_TRUE(fault.IsBlocking());

  // The part moves: the flare moves with it.
  rig_.nodes["Launcher"].local = At(0, 1, 10);
  EXPECT_FALSE(fault.Update(0.1f));
  EXPECT_FLOAT_EQ(effects_.at.translation.Lane(1), 1.0f);

  // A press while the module is off is no chance; the next press with the
  // weapon and the module active frees it (chance 1).
  struct Step {
    bool held;
    bool moduleActive;
    bool free;
  };
  // The button has to be let go between the two presses, because a chance is drawn only when it
  // goes from released to held. The first press is lost while the module is off; the third step is
  // a new press with everything active, and its update ends the fault.
  const Step steps[] = {{true, false, false}, {false, true, false}, {true, true, true}};
  for (const Step& step : steps) {
    control_.flaresHeld = step.held;
    flares_.active = step.moduleActive;
    EXPECT_EQ(fault.Update(0.1f), step.free) << step.held << step.moduleActive;
  }
  EXPECT_FALSE(fault.IsBlocking());
  EXPECT_FALSE(effects_.visible);
  ASSERT_EQ(effects_.launched.size(), 1u);
  EXPECT_EQ(effects_.launched[0].name, "FlareLaunched");
  // 100 m/s along the part's forward axis plus the ship's 5 m/s.
  EXPECT_FLOAT_EQ(effects_.launched[0].velocity.Lane(0), 5.0f);
  EXPECT_FLOAT_EQ(effects_.launched[0].velocity.Lane(2), 100.0f);
  // The incoming missiles are decoyed once, when the flare comes free, with the record's own
  // probability; a stuck flare decoys nothing.
  EXPECT_EQ(contacts_.decoys, std::vector<float>{0.25f});
  fault.StopAll();
}

TEST_F(MalfunctionTest, AStuckFlareWithChanceZeroNeverComesFreeAndABadRecordRefuses) {
  Float(8, 0.0f);
  FlareStuckToLauncherActivity fault(&owner_, Block(), kBlockWords);
  fault.StartAll();
  for (int i = 0; i < 20; ++i) {
    // The button goes down on even frames and up on odd ones, so the twenty frames make ten
    // separate presses, each with its own draw.
    control_.flaresHeld = i % 2 == 0;
    EXPECT_FALSE(fault.Update(0.1f));
  }
  EXPECT_TRUE(fault.Stuck());
  EXPECT_TRUE(effects_.launched.empty());
  // Only a new press draws: held for ten frames it draws once.
  SeedGlobalRandom(5);
  RandomUnit();
  const float second = RandomUnit();
  SeedGlobalRandom(5);
  // One frame with the button up makes the following press a new one, whatever state the loop
  // above left it in.
  control_.flaresHeld = false;
  fault.Update(0.1f);
  control_.flaresHeld = true;
  for (int i = 0; i < 10; ++i) fault.Update(0.1f);
  EXPECT_EQ(RandomUnit(), second);
  // Without a rig part the flare sits at the ship's own place.
  place_.transform = At(3, 4, 5);
  fault.Update(0.1f);
  EXPECT_FLOAT_EQ(effects_.at.translation.Lane(0), 3.0f);
  fault.StopAll();

  struct Case {
    const char* what;
    uint32_t chanceBits;
    bool wholeName;
    const char* reason;
  };
  const float nan = std::nanf("");
  uint32_t nanBits;
  // The bits are copied so that one integer field in the cases can hold NaN as well as 0 and be
  // written with Word.
  std::memcpy(&nanBits, &nan, 4);
  const Case cases[] = {
      {"a NaN chance", nanBits, true, FlareStuckToLauncherActivity::kBadChance},
      {"a name leaving the data", 0, false, FlareStuckToLauncherActivity::kBadPart},
  };
  for (const Case& c : cases) {
    Word(8, c.chanceBits);
    // The bad offset lies far beyond the owner's data, so the name must be refused before it is
    // followed. The chance in that case is 0, which is valid, so the refusal can only be due to
    // the name.
    Word(12, c.wholeName ? Text("Launcher") : 0xFFFFFFF0u);
    FlareStuckToLauncherActivity bad(&owner_, Block(), kBlockWords);
    ReadinessReporter why(true);
    EXPECT_FALSE(bad.IsReadyToStart(why)) << c.what;
    EXPECT_NE(std::strstr(why.Text().Text(), c.reason), nullptr) << c.what;
  }
}

TEST_F(MalfunctionTest, TheModuleMakesEachByKey) {
  // Makes the factories known by their keys, so it must come before any lookup; the ShutDown at
  // the end takes this back for the tests that follow.
  ShipActivityModule::StartUp();
  for (uint32_t key : {ScramblingPowerDistributionActivity::kClassKey, GlassBlowout::kClassKey,
                       HardpointJammedActivity::kClassKey, FireIntermittentlyActivity::kClassKey,
                       WeaponReducedDamageActivity::kClassKey, GeneratorReducedPowerActivity::kClassKey,
                       ConfusedMissileLauncherActivity::kClassKey, DummyMissileInLauncherActivity::kClassKey,
                       MisfirePrematureDetonationActivity::kClassKey, FlareStuckToLauncherActivity::kClassKey}) {
    ActivityFactory* factory = FindActivityFactory(key);
    ASSERT_NE(factory, nullptr) << std::hex << key;
    // Making a fault doesn't judge its record: the block here is all zeros, and whether it may
    // start is asked separately. What a factory makes goes back to the same factory to be
    // destroyed.
    Activity* made = factory->Create(&owner_, Block(), kBlockWords);
    ASSERT_NE(made, nullptr);
    factory->Destroy(made);
  }
  ShipActivityModule::ShutDown();
}

}  // namespace malfunction_test
