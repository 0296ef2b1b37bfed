// A small object world with the generic parameter module registered, a fake
// ship component (control, ship and faction interfaces from its data), a
// player service, arena-held activity blocks, and an activity owner on an
// object.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "galaxy/systems/game_services.h"
#include "game/genericparams/generic_param_activities.h"
#include "game/genericparams/generic_param_components.h"
#include "game/genericparams/generic_params_module.h"
#include "game/interfaces/object_faction.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/space_ship.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"

namespace genericparams_test {

// Sets up a world in which tests can spawn objects and create activities from raw data. SetUp
// registers the module and takes one arena block; InData hands out pieces of it, which Text, Block
// and Steps fill and link by 32-bit arena offsets. Make passes such a block to the registered
// factory together with an owner, for which ObjectOwner can serve. Spawn turns class names and
// bytes into a live object, and a FakeShipData made by Ship is the byte form of a fake ship.
// Whatever an offset refers to must be placed in the arena before the offset is written.
struct FakeShipData {
  uint8_t owned;
  uint8_t piloted;
  uint8_t outOfCount;
  uint8_t hasFaction;
  uint32_t factionId;
  char shipType[16];
  char factionName[16];
};

// Answers its three interfaces from a private copy of the data, so the bytes passed in are not
// needed after construction.
class FakeShip final : public ComponentBase, public IShipControl, public ISpaceShip, public IObjectFaction {
 public:
  FakeShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // Without data everything stays zero: no owner, no pilot, no faction. With data the whole
    // struct is read, so a shorter block must not be passed.
    if (data != nullptr) std::memcpy(&data_, data, sizeof(data_));
    owned = data_.owned != 0;
    // A separate flag marks the faction as present, because id 0 is a usable faction id.
    if (data_.hasFaction != 0) {
      faction_ = std::make_shared<interfaces::FactionRecord>();
      faction_->id = data_.factionId;
      faction_->name = data_.factionName;
    }
  }
  // The same three calls serve registering and clearing; the flag passed through decides which, so
  // both always cover the same interfaces.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IObjectFaction>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return data_.piloted != 0; }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  bool IsOutOfTheCount() const override { return data_.outOfCount != 0; }
  oStringA GetShipType() const override { return oStringA(data_.shipType); }
  // The component owns the record and hands out a weak reference. It is empty for a ship without a
  // faction and can expire once the component is gone.
  std::weak_ptr<const interfaces::FactionRecord> GetFaction() const override { return faction_; }

 private:
  FakeShipData data_{};
  std::shared_ptr<interfaces::FactionRecord> faction_;
};

// A negative faction means none, while 0 is a real id. The piloted flag is not a parameter and
// stays 0 unless the test sets it on the result.
inline FakeShipData Ship(bool owned, bool outOfCount = false, const char* type = "", int faction = -1,
                         const char* factionName = "") {
  FakeShipData d{};
  d.owned = owned ? 1 : 0;
  d.outOfCount = outOfCount ? 1 : 0;
  // Cuts a long type to 15 characters and keeps the terminating zero, which the readers of the
  // array rely on.
  std::snprintf(d.shipType, sizeof(d.shipType), "%s", type);
  if (faction >= 0) {
    d.hasFaction = 1;
    d.factionId = static_cast<uint32_t>(faction);
    std::snprintf(d.factionName, sizeof(d.factionName), "%s", factionName);
  }
  return d;
}

// An activity owner on an object: the object's provider chain.
class ObjectOwner final : public IActivityOwner {
 public:
  // The object is not owned and may be null; then only an offered interface can be found.
  explicit ObjectOwner(GameObject* object = nullptr) : object_(object) {}
  GameObject* GetGameObject() const override { return object_; }
  void* LookupInterface(InterfaceId id) const override {
    // The offered interface comes first, so a test can put its own in front of one the object
    // provides.
    if (extra_ != nullptr && id == extraId_) return extra_;
    return object_ != nullptr ? object_->ProvideInterface(id) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  // The data its activities were loaded in.
  ActivityDataSpan span;
  // One more interface offered before the object's.
  template <class I>
  void Offer(I* implementation) {
    // There is room for one offer, and a second replaces the first. The pointer is kept as an
    // untyped I*, so it must be read back as the interface whose id is stored beside it.
    extraId_ = InterfaceIdFor<I>();
    extra_ = implementation;
  }
  void SetObject(GameObject* object) { object_ = object; }

 private:
  GameObject* object_;
  InterfaceId extraId_ = -1;
  void* extra_ = nullptr;
};

class GenericParamsWorld : public object_test::ObjectWorld {
 protected:
  // The base goes first because the arena and the module's registration are used right after it.
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_TRUE(module_.Register());
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kDataBytes));
    ASSERT_NE(data_, nullptr);
  }
  void TearDown() override {
    // The objects go before the types that made their components.
    prototypes_.clear();
    // Objects that still live go down with these while the module's types are registered;
    // unregistering first would take the types from under them.
    factory_.reset();
    system_.reset();
    module_.Unregister();
    // Freed only after the objects and the module are gone, since their data may point into this
    // block, and before the base takes the world down.
    ResourceArena::Get()->Free(data_);
    ObjectWorld::TearDown();
  }
  // The data the test's activities are loaded in: one arena block, filled
  // from the front (the owners name it as their span).
  static constexpr size_t kDataBytes = 64 * 1024;
  ActivityDataSpan Data() const { return {data_, kDataBytes}; }
  // n bytes in the data, 4-aligned.
  void* InData(size_t n) {
    // Rounds up to the next multiple of 4: with 5 bytes used the next piece starts at 8.
    used_ = (used_ + 3) & ~size_t{3};
    if (used_ + n > kDataBytes) {
      ADD_FAILURE() << "the test data is full";
      return nullptr;
    }
    used_ += n;
    // The count has already moved past the piece, so n is taken off again to get its start.
    return data_ + used_ - n;
  }
  // A text in the data, as a slot word.
  uint32_t Text(const char* text) {
    // The extra byte is the terminating zero, which the copy below includes.
    char* copy = static_cast<char*>(InData(std::strlen(text) + 1));
    if (copy == nullptr) return 0;
    std::memcpy(copy, text, std::strlen(text) + 1);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  // The bit pattern of the number as a parameter word, not its rounded value: 1.0f gives
  // 0x3F800000.
  uint32_t Float(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
  }
  // An activity block in the data: the class key, then the parameters.
  const uint32_t* Block(const char* className, const std::vector<uint32_t>& params, uint32_t* words) {
    // One word more than there are parameters, for the class key in front: two parameters take 12
    // bytes and report 3 words.
    auto* block = static_cast<uint32_t*>(InData((params.size() + 1) * 4));
    block[0] = ClassKeyOf(className);
    for (size_t i = 0; i < params.size(); ++i) block[i + 1] = params[i];
    *words = static_cast<uint32_t>(params.size() + 1);
    return block;
  }
  // A step list of one block each: {Ptr32<ActivityEntry>, count}.
  uint32_t Steps(const std::vector<std::pair<const uint32_t*, uint32_t>>& blocks) {
    ResourceArena* arena = ResourceArena::Get();
    auto* entries = static_cast<ActivityEntry*>(InData(blocks.size() * sizeof(ActivityEntry)));
    for (size_t i = 0; i < blocks.size(); ++i) {
      // Entries refer to their blocks by arena offset, so each block must come from the arena, as
      // those made by Block do.
      entries[i].block = Ptr32<uint32_t>::FromOffset(arena->OffsetOf(blocks[i].first));
      entries[i].wordCount = blocks[i].second;
    }
    return arena->OffsetOf(entries);
  }
  // The cast to T is unchecked, so className has to name the class that T is. A class without a
  // registered factory fails the test and gives null.
  template <class T>
  T* Make(const char* className, const std::vector<uint32_t>& params, IActivityOwner* owner) {
    uint32_t words = 0;
    const uint32_t* block = Block(className, params, &words);
    ActivityFactory* factory = FindActivityFactory(ClassKeyOf(className));
    EXPECT_NE(factory, nullptr) << className;
    return factory != nullptr ? static_cast<T*>(factory->Create(owner, block, words)) : nullptr;
  }
  // Runs the frame subscribers once, with the address of the seconds as their argument.
  static void Frame(float seconds) { gFrameUpdateHub.Run(&seconds); }
  // Creates an object from named components with their raw data and returns when it is live, or
  // fails the test after the wait runs out.
  GameObjectHandle Spawn(const char* name, const std::vector<std::pair<const char*, std::vector<uint8_t>>>& components,
                         const GameObjectHandle& parent = GameObjectHandle()) {
    // The prototype is stored in the fixture because the object may need it for as long as it
    // lives; TearDown clears the list.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(oStringA(name)));
    for (const auto& [className, data] : components) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(className, data.empty() ? nullptr : data.data(),
                                                   static_cast<uint32_t>(data.size())));
    }
    GameObjectHandle handle = Create(*prototypes_.back(), parent);
    // Going live is only started here; the wait below lets the world carry it through.
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    PassUntil([&] { return handle.IsLive(); }, 40);
    EXPECT_TRUE(handle.IsLive()) << name << " did not go live";
    return handle;
  }
  // Takes the bytes of the struct as they lie in memory, so T should be plain data. Pointed-to
  // data is not copied.
  template <class T>
  static std::vector<uint8_t> Bytes(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(p, p + sizeof(T));
  }

  GenericParamsModule module_;
  uint8_t* data_ = nullptr;
  // Only grows; pieces are not given back one by one. Each test has a fresh fixture and so starts
  // at 0.
  size_t used_ = 0;
  // Makes the name "FakeShip" usable in Spawn while the fixture exists. TearDown removes the
  // objects before this member is destroyed.
  ComponentType<FakeShip> shipType_{"FakeShip", 8};
};

}  // namespace genericparams_test
