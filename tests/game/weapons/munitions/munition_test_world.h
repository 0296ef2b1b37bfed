// A munition for the flight activity tests: an item world holding munition
// items with chosen flight and seeker records, the munition's parts
// (IMunition, steering, fuse, location) recording what the activities ask
// of them, an activity owner that offers those parts, and live target
// objects with a location and signatures.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/physics/body.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/munition_records.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/weapon_objects.h"
#include "game/weapons/munitions/munition_item_record.h"
#include "game/weapons/munitions/submunition_activity.h"
#include "tests/game/weapons/weapon_items.h"

namespace munition_test {

// The munition's parts, as its component offers them.
class MunitionParts final : public IMunition,
                            public IMunitionSteering,
                            public IMunitionFuse,
                            public IMunitionEffects,
                            public ILocation {
 public:
  // The parts own a rigid body from construction on, so OwnBody gives a usable pointer without any
  // setup by the test. The unique_ptr also makes the class movable but not copyable.
  MunitionParts() {
    oPhysics::MassProperties mass;
    oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 2.0f);
    body = std::make_unique<oPhysics::RigidBody>(oMatrix44::Identity(), mass);
  }
  // IMunition.
  uint8_t GetFlag() const override { return 1; }
  ItemHandle GetItem() const override { return item; }
  float GetAge() const override { return age; }
  GameObjectHandle GetTarget() const override { return target; }
  void SetTarget(const GameObjectHandle& t) override { target = t; }
  GameObjectHandle GetLauncher() const override { return launcher; }
  // Logs the lane as an integer cut toward zero: z 12.9 on surface 3 gives "impact 12 surface 3".
  // The second vector is dropped, so a test can't check it through the log.
  void SetImpact(oVector4 point, oVector4, uint32_t surface) override {
    log.push_back("impact " + std::to_string(static_cast<int>(point.z())) + " surface " + std::to_string(surface));
  }
  oPhysics::RigidBody* OwnBody() const override { return body.get(); }
  void SetEndTransform(const oMatrix44& m) override { endTransform = m; }
  oMatrix44 GetEndTransform() const override { return endTransform; }
  // Reading clears the flag: after a test sets it, the first call returns true and later ones
  // false until it is set again.
  bool TakeDisrupted() override {
    const bool was = disrupted;
    disrupted = false;
    return was;
  }
  void RequestState(const char* state) override { log.push_back(std::string("state ") + state); }
  // std::to_string writes a float with six decimals, so expected lines must too: name "Fizz" and
  // scale 1.5 give "effect Fizz 1.500000", with " surface" appended when the flag is set. The name
  // must not be null, as it is appended to a std::string.
  void SpawnImpactEffect(float scale, const char* name, bool surface) override {
    log.push_back(std::string("effect ") + name + " " + std::to_string(scale) + (surface ? " surface" : ""));
  }
  void PlaceEffect(const oMatrix44&) override { log.push_back("place"); }
  // Handed out by reference, so what an activity writes stays in the field for its next call and
  // for the test to read.
  float& TrailClock() override { return trailClock; }
  const SceneParticleEffectRef& Exhaust() const override { return exhaust; }
  void SetExhaust(SceneParticleEffectRef emitter) override { exhaust = std::move(emitter); }
  oMatrix44 GetVisualOrientation() const override { return visual; }
  GameObjectHandle GetShooter() const override { return shooter; }
  // Keeps the bare pointers in call order, duplicates included, and does not own them.
  void IgnoreSubmunition(IMunition* other) override { ignored.push_back(other); }
  // Steering and fuse.
  MunitionSteeringRecord& Steering() override { return steering; }
  // The live record, not a copy: a test sets its fields before starting an activity and sees there
  // what the activity changed.
  MunitionFuseRecord& Fuse() override { return fuse; }
  void Blast() override { log.push_back("blast"); }
  void Explode(const oMatrix44&, const GameObjectHandle&) override { log.push_back("explode"); }
  void SelfDestruct(const oMatrix44&, const GameObjectHandle&) override { log.push_back("self-destruct"); }
  // Counted rather than logged, so tests comparing the whole log are not affected by it.
  void EngineOff() override { ++engineOffs; }
  // ILocation.
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }

  ItemHandle item;
  float age = 0.0f;
  GameObjectHandle target, launcher, shooter;
  float trailClock = 0.0f;
  SceneParticleEffectRef exhaust;
  oMatrix44 visual = oMatrix44::Identity();
  std::vector<IMunition*> ignored;
  std::unique_ptr<oPhysics::RigidBody> body;
  // Stays identity until SetEndTransform is called, which lets a test tell whether an activity
  // moved the end.
  oMatrix44 endTransform = oMatrix44::Identity();
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
  bool disrupted = false;
  MunitionSteeringRecord steering;
  MunitionFuseRecord fuse;
  // One log for all the interfaces, so a test can compare the order of calls across them, such as
  // "place" before "blast". Tests reusing the parts for several cases clear it between them.
  std::vector<std::string> log;
  int engineOffs = 0;
};

// The activities' owner: the parts, and a game object for authority and
// hubs (none: no authority).
class PartsOwner final : public IActivityOwner {
 public:
  // The parts are borrowed and must outlive the owner; a fixture holding both declares the parts
  // first.
  explicit PartsOwner(MunitionParts* parts) : parts_(parts) {}
  GameObject* GetGameObject() const override { return object; }
  // The cast to the exact interface matters: each base sits at its own address inside the parts,
  // and the void pointer loses the type. Returning parts_ itself would give the caller a wrong
  // address for some interfaces. An id outside this list gives null.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IMunition>()) return static_cast<IMunition*>(parts_);
    if (id == InterfaceIdFor<IMunitionSteering>()) return static_cast<IMunitionSteering*>(parts_);
    if (id == InterfaceIdFor<IMunitionFuse>()) return static_cast<IMunitionFuse*>(parts_);
    if (id == InterfaceIdFor<IMunitionEffects>()) return static_cast<IMunitionEffects*>(parts_);
    if (id == InterfaceIdFor<ILocation>()) return static_cast<ILocation*>(parts_);
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  GameObject* object = nullptr;
  ActivityDataSpan span;

 private:
  MunitionParts* parts_;
};

// A target: its position, velocity and three signatures from its data
// (seven floats), changed by the test through its fields.
class TargetBody final : public ComponentBase, public ILocation, public ISignatureSource {
 public:
  static constexpr const char* kClassName = "MunitionTestTarget";
  TargetBody(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Registering under ILocation is what lets MunitionWorld::TargetOf find this component from an
  // object's handle. The clearing flag is passed on unchanged, so one list serves both values of
  // it.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, static_cast<ILocation*>(this), clearing);
    RegisterInterface<ISignatureSource>(registry, static_cast<ISignatureSource*>(this), clearing);
  }
  // The rotation is always identity; only the translation follows the position field, so a test
  // moves a target by writing that field.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = position;
  }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  float GetChannel0() const override { return signatures[0]; }
  float GetChannel1() const override { return signatures[1]; }
  float GetChannel2() const override { return signatures[2]; }
  float GetChannel3() const override { return 0.0f; }
  float GetChannel4() const override { return 0.0f; }
  float GetChannel5() const override { return 0.0f; }
  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  oVector4 velocity = oVector4::Zero();
  float signatures[3] = {1.0f, 1.0f, 1.0f};
};

// The object log's lines while it lives.
class MunitionLogLines {
 public:
  // The observer holds this object's address, so it must stay in place while it lives. The
  // destructor sets no observer instead of restoring an earlier one: use one at a time, since the
  // end of an inner one would also silence an outer one.
  MunitionLogLines() { SetObjectLogObserver(&MunitionLogLines::Observe, this); }
  ~MunitionLogLines() { SetObjectLogObserver(nullptr, nullptr); }
  // Counts lines, not occurrences: a line holding the text twice adds 1. An empty text matches
  // every line.
  size_t CountContaining(const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : lines_) n += line.find(text) != std::string::npos ? 1u : 0u;
    return n;
  }

 private:
  // A static function, as the log takes a plain function pointer; the user pointer leads back to
  // the object. The text is copied into a std::string, so it doesn't depend on the logged line's
  // lifetime.
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<MunitionLogLines*>(user)->lines_.push_back(line.Text());
  }
  std::vector<std::string> lines_;
};

using Fields = std::map<uint32_t, std::string>;

// A munition item whose munition record names the given sub-records (an
// empty map: none) and holds the further fields given.
inline std::string MunitionItem(const std::string& name, const Fields& flight, const Fields& seeker,
                                uint32_t guided = 1, uint32_t contactFused = 0, const Fields& mine = {},
                                const Fields& mineSeeker = {}, const Fields& fields = {}) {
  using weapon_items_test::Record;
  // Starts from the further fields, and the assignments below replace entries at the same offsets.
  // A contact flag given in fields is therefore lost; pass it as contactFused.
  Fields munition = fields;
  munition[MunitionLayout::kGuidanceKind] = weapon_items_test::U32(guided);
  munition[MunitionLayout::kContactFlag] = weapon_items_test::U32(contactFused);
  // Each non-empty map becomes a record text of its own, nested as the value of the field that
  // names it. An empty map leaves the field out altogether.
  if (!flight.empty()) munition[MunitionLayout::kFlightRecord] = Record(MunitionFlightData::kBytes, flight);
  if (!seeker.empty()) munition[MunitionLayout::kSeekerRecord] = Record(MunitionSeekerData::kBytes, seeker);
  if (!mine.empty()) munition[MunitionLayout::kMineRecord] = Record(MineData::kBytes, mine);
  if (!mineSeeker.empty()) munition[MunitionLayout::kMineSeekerRecord] = Record(4, mineSeeker);
  return weapon_items_test::ItemWith(
      name, {{ModuleItemLayout::kCategoryMask, "<U32>128</U32>"},
             {ModuleItemLayout::kAmmunitionRecord,
              Record(36, {{MunitionLayout::kRecordField, Record(MunitionLayout::kRecordBytes, munition)}})}});
}

// Fixture for tests needing live objects beside munition items. A derived test calls Start once
// with its item texts before it uses Live, as Start creates the factory and the system that Live
// works with.
class MunitionWorld : public items_test::ItemWorld {
 protected:
  // Writes the items and starts the object system.
  void Start(const std::string& items) {
    // The reported items are static state, which outlives a fixture; without this call one test's
    // reports would carry over into the next.
    SubmunitionActivity::ForgetReportedItems();  // a new database
    // The pack has to be written before Build. If Build fails, the assertion leaves only Start, so
    // callers wrap Start in ASSERT_NO_FATAL_FAILURE as well.
    WritePack("Win32/Items/Modules_Instance", items_test::Pack(items));
    ASSERT_NO_FATAL_FAILURE(Build());
    // Built from the bottom up: the system takes the context and the factory takes the system. The
    // id block source is set before any object can be created.
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    // The system gets the address of global_, so a test can still register services there after
    // Start.
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
  }
  // Kills first, then runs passes so the objects can finish their teardown while the system still
  // exists. Handles and prototypes are dropped next, then factory, system and context, the reverse
  // of the order in Start.
  void TearDown() override {
    for (GameObjectHandle& object : objects_) object.KillObject(0);
    // Null when Start stopped early, for instance at a failed Build; there are no passes to run
    // then.
    if (system_ != nullptr) {
      for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
    }
    objects_.clear();
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    ItemWorld::TearDown();
  }
  // A live object of the components (passes run until it is, at most 20).
  GameObjectHandle Live(const char* name, std::vector<const char*> components) {
    // The prototype is kept until TearDown, so it outlasts the object made from it.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const char* cls : components) EXPECT_TRUE(prototypes_.back()->AddComponent(cls, "", 1));
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    GameObject::FromHandle(object)->GoLive();
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    // EXPECT rather than ASSERT, because a function returning a value cannot use the fatal form.
    // The handle is returned even when the object did not go live in 20 passes.
    EXPECT_TRUE(object.IsLive());
    objects_.push_back(object);
    return object;
  }
  // The downcast is unchecked: use it only for objects whose ILocation comes from a TargetBody. A
  // null interface stays null.
  TargetBody* TargetOf(const GameObjectHandle& object) {
    return static_cast<TargetBody*>(object.GetInterfacePlain<ILocation>());
  }

  // The block source and the registry are declared ahead of the context and system that point to
  // them, so they are destroyed after them.
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  // Makes the class name known for the fixture's lifetime, so a test can pass
  // TargetBody::kClassName to Live.
  ComponentType<TargetBody> targetType_{TargetBody::kClassName, 8};
};

}  // namespace munition_test
