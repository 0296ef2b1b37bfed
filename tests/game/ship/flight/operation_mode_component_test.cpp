// The operation mode on a ship object: the mode values from the ship
// record by mode index, the requested mode from the settings name, the
// authority's selections replicated, received modes and the two modes that
// keep themselves, and indexes that name no mode.
#include "game/ship/flight/operation_mode_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "game/interfaces/space_ship.h"
#include "game/items/ship_item_record.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace {

// A ship whose item's ship record holds the six stored operation values.
class ModeHull final : public ComponentBase, public ISpaceShip {
 public:
  static constexpr const char* kClassName = "ShipTestModeHull";
  static constexpr uint32_t kWords = ShipItemRecord::kOperationValuesEnd / 4;
  ModeHull(GameObject* owner, const void* data) : ComponentBase(owner, data), scope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * 23));
    record_ = static_cast<uint32_t*>(arena->Allocate(4 * kWords));
    std::memset(root_, 0, 4 * 23);
    std::memset(record_, 0, 4 * kWords);
    // Stored Travel, Combat, Cruise, Docked, Stealth, Dying; Cruise absent.
    const uint32_t stored[6] = {11, 22, 0, 44, 55, 66};
    std::memcpy(record_ + ShipItemRecord::kOperationValues / 4, stored, sizeof stored);
    root_[ShipItemRecord::kDefinitionWord] = arena->OffsetOf(record_);
    entry_.recordWords[ShipItemRecord::kDefinitionWord] = kWords;
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.name = "StandInShipHeavy";
    entry_.definition = ResourceRef(oStringA("StandInShipHeavy:item"), scope_);
  }
  ~ModeHull() override {
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(record_);
    ResourceArena::Get()->Free(root_);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }

 private:
  struct Scope : ResourceObject {
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  uint32_t* root_ = nullptr;
  uint32_t* record_ = nullptr;
  ItemEntry entry_;
};

// The owner's named interfaces: one text variable, "Operation", whose
// texts are kept in order (the initial one first).
class Host final : public IStateMachineHost, public IBoundImplementation {
 public:
  bool HasEntry(const char* name) const override { return bound && std::string(name) == "Operation"; }
  bool GetMachine(BoundInterface&, const char*) override { return false; }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface& out, const char* name, const char* itemName, const char* initialText,
                    const char*) override {
    bound = true;
    boundName = name;
    boundItem = itemName;
    texts.push_back(initialText != nullptr ? initialText : "(none)");
    out.implementation = this;
    out.key = 0;
    return true;
  }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool InvokeBound(int32_t, const char* text) override {
    texts.push_back(text);
    return true;
  }
  const char* GetBoundName(int32_t) const override { return ""; }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }

  bool bound = false;
  std::string boundName, boundItem;
  std::vector<std::string> texts;
};

struct ModeSettings {
  uint8_t header[8] = {};
  char name[16] = {};
};

class OperationMode : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    OperationModeComponent::gBadModeReported = false;
  }
  OperationModeComponent* MakeShip(const char* mode, GameObjectHandle* out = nullptr) {
    settings_.emplace_back();
    std::snprintf(settings_.back().name, sizeof settings_.back().name, "%s", mode);
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(ModeHull::kClassName)));
    EXPECT_TRUE(
        prototype.AddComponentByKey(OperationModeComponent::kClassKey, &settings_.back(), sizeof(ModeSettings)));
    GameObjectHandle ship = MakeLive(prototype);
    if (out != nullptr) *out = ship;
    return ComponentOf<OperationModeComponent>(ship);
  }
  std::deque<ModeSettings> settings_;
  ComponentType<ModeHull> hullType_{ModeHull::kClassName, 4};
};

TEST_F(OperationMode, ValuesComeFromTheRecordByModeIndexAndTheNameSetsTheRequest) {
  OperationModeComponent* modes = MakeShip("Combat");
  ASSERT_NE(modes, nullptr);
  struct Case {
    int32_t index;
    uint32_t value;
  };
  // The record's second value is Combat's, its third Cruise's; indexes that
  // name no mode (65535 among them) have none.
  const Case cases[] = {{0, 11}, {1, 0}, {2, 22}, {3, 44}, {4, 55}, {5, 66}, {6, 0}, {-1, 0}, {65535, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(modes->ModeValue(c.index), c.value) << c.index;
    EXPECT_EQ(modes->IsModeAvailable(c.index), c.value != 0) << c.index;
  }
  EXPECT_EQ(modes->RequestedMode(), 2);
  struct Name {
    const char* text;
    int32_t mode;
  };
  const Name names[] = {{"Travel", 0}, {"Dying", 5}, {"combat", 65535}, {"Combat ", 65535}, {"", 65535}};
  for (const Name& n : names) EXPECT_EQ(OperationModeComponent::ModeOfName(n.text), n.mode) << n.text;
  EXPECT_EQ(MakeShip("Parked")->RequestedMode(), IOperationMode::kNoMode);
}

TEST_F(OperationMode, TheAuthoritysChoiceIsReplicatedAndStealthKeepsItself) {
  GameObjectHandle ship;
  OperationModeComponent* modes = MakeShip("Travel", &ship);
  ASSERT_TRUE(ship.HasLocalAuthority());
  modes->SelectMode(2);
  EXPECT_EQ(modes->GetMode(), 2);
  EXPECT_EQ(modes->ReplicatedMode(), 2u);
  // The current mode again: nothing, the replicated mode untouched.
  modes->SetReplicatedModeForTest(3);
  modes->SelectMode(2);
  EXPECT_EQ(modes->ReplicatedMode(), 3u);
  // An index that names no mode is no selection.
  modes->SelectMode(65535);
  EXPECT_EQ(modes->GetMode(), 2);

  // Received modes: followed, except in Stealth or Dying; out of range ignored.
  struct Case {
    int32_t current;
    uint32_t received;
    int32_t expected;
  };
  const Case cases[] = {{0, 2, 2}, {2, 3, 3}, {4, 2, 4}, {5, 0, 5}, {1, 6, 1}, {1, 65535, 1}};
  for (const Case& c : cases) {
    modes->SelectMode(c.current);
    modes->SetReplicatedModeForTest(c.received);
    modes->OnVariablesReceived();
    EXPECT_EQ(modes->GetMode(), c.expected) << c.current << " " << c.received;
  }
  EXPECT_TRUE(OperationModeComponent::gBadModeReported.load());
  // Gaining authority publishes the current mode.
  modes->SetReplicatedModeForTest(0);
  modes->OnAuthorityGained();
  EXPECT_EQ(modes->ReplicatedMode(), 1u);
}

TEST_F(OperationMode, TheOperationInterfaceIsBoundForTheItemAndHandedEachModesValue) {
  Host host;
  global_.Register(InterfaceIdFor<IStateMachineHost>(), static_cast<IStateMachineHost*>(&host));
  OperationModeComponent* modes = MakeShip("Combat");
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(host.boundName, "Operation");
  EXPECT_EQ(host.boundItem, "StandInShipHeavy");
  // Bound at Combat's value; then each mode entered, selected or received.
  modes->SelectMode(3);
  modes->SelectMode(3);  // the current mode: nothing
  modes->SetReplicatedModeForTest(0);
  modes->OnVariablesReceived();
  modes->SelectMode(4);
  modes->SetReplicatedModeForTest(2);
  modes->OnVariablesReceived();  // kept in Stealth: nothing
  EXPECT_EQ(host.texts, (std::vector<std::string>{"22", "44", "11", "55"}));
  // A requested mode that names none of the six starts it without a text.
  host.texts.clear();
  MakeShip("Parked");
  EXPECT_EQ(host.texts, std::vector<std::string>{"(none)"});
  global_.Register(InterfaceIdFor<IStateMachineHost>(), static_cast<IStateMachineHost*>(nullptr));
}

}  // namespace
