// StateMachineHost: the component that holds an object's named code state
// machines (its interface is IStateMachineHost, also known as
// CodeStateMachineService, NamedInterfaces and IStateMachineRegistry).
// An entry maps a name to {definition name, second definition name, initial
// state, requested state, four texts, text variables} and, once defined,
// a machine. Definitions come from the IStateMachineDefinitionSource found
// through the object (built in code now).
//
// The component's data: {u32 count, Ptr32 entries}, entry = Ptr32s {name,
// definition name, second definition name or 0, initial state or 0,
// requested state or 0}. At activation every entry with an initial state
// starts; each frame every machine takes one step (in the frame-update hub
// while the object is active, or through Update); the requested state of an
// entry is sent to its machine while it runs. Deactivation stops the
// machines and readiness phase 4 waits until they are quiescent.
//
// Game thread. Unknown names answer false / an empty binding; a null
// name argument keeps the stored value.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/activities/code_state_machine.h"
#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

// Where definitions come from: (definition name, second name or null) ->
// the definition and its size; null when unknown.
class IStateMachineDefinitionSource {
 public:
  static constexpr const char* kInterfaceName = "IStateMachineDefinitionSource";
  virtual const StateMachineDefinition* FindDefinition(const char* name, const char* secondName,
                                                       uint32_t* bytes) const = 0;

 protected:
  ~IStateMachineDefinitionSource() = default;
};

// Definitions built in code, by name pair (case-insensitive).
class CodeDefinitionSource final : public IStateMachineDefinitionSource {
 public:
  void Add(const char* name, const char* secondName, const StateMachineDefinition* definition, uint32_t bytes);
  const StateMachineDefinition* FindDefinition(const char* name, const char* secondName,
                                               uint32_t* bytes) const override;

 private:
  struct Entry {
    oStringA name, secondName;
    const StateMachineDefinition* definition;
    uint32_t bytes;
  };
  std::vector<Entry> entries_;
};

struct StateMachineHostEntryData {
  Ptr32<char> name;
  Ptr32<char> definitionName;
  Ptr32<char> secondDefinitionName;
  Ptr32<char> initialState;
  Ptr32<char> requestedState;
};
static_assert(sizeof(StateMachineHostEntryData) == 20);

struct StateMachineHostData {
  uint32_t count;
  Ptr32<StateMachineHostEntryData> entries;
};
static_assert(sizeof(StateMachineHostData) == 8);

class IStateMachineHost {
 public:
  static constexpr const char* kInterfaceName = "IStateMachineHost";
  virtual bool HasEntry(const char* name) const = 0;
  virtual bool GetMachine(BoundInterface& out, const char* name) = 0;
  bool LookupMachine(BoundInterface& out, const char* name) { return GetMachine(out, name); }
  bool HasMachine(const char* name) const { return HasEntry(name); }
  // Finds or adds the entry and stores the non-null names (a null
  // requested state on a new entry takes the initial state).
  virtual bool DefineFromNames(BoundInterface& out, const char* name, const char* definitionName,
                               const char* secondDefinitionName, const char* initialState,
                               const char* requestedState) = 0;
  // Defines the entry and starts its machine in startState; requested the
  // state to head for (null: none).
  virtual bool StartMachine(BoundInterface& out, const char* name, const char* definitionName, const char* startState,
                            const char* requestedState) = 0;
  // Sets up a slot (started at once when the host is active).
  virtual bool ConfigureMachine(const char* name, const char* definitionName, const char* secondDefinitionName,
                                const char* startState, const char* requestedState) = 0;
  // Finds or adds a text variable: its item name and texts (null keeps).
  virtual bool BindVariable(BoundInterface& out, const char* name, const char* itemName, const char* initialText,
                            const char* secondText) = 0;
  // Runs machine machineName as entry entryName from one state to another.
  virtual bool RunSequence(BoundInterface& out, const char* entryName, const char* machineName, const char* fromState,
                           const char* toState) = 0;
  // Finds or adds the entry and records the non-null texts.
  virtual bool RecordTexts(BoundInterface& out, const char* name, const char* text1, const char* text2,
                           const char* text3, const char* text4) = 0;

 protected:
  ~IStateMachineHost() = default;
};
using CodeStateMachineService = IStateMachineHost;
using NamedInterfaces = IStateMachineHost;
using IStateMachineRegistry = IStateMachineHost;

class StateMachineHost final : public ComponentBase, public IStateMachineHost, private IBoundImplementation {
 public:
  StateMachineHost(GameObject* owner, const void* data);
  ~StateMachineHost() override;

  // IStateMachineHost.
  bool HasEntry(const char* name) const override;
  bool GetMachine(BoundInterface& out, const char* name) override;
  bool DefineFromNames(BoundInterface& out, const char* name, const char* definitionName,
                       const char* secondDefinitionName, const char* initialState, const char* requestedState) override;
  bool StartMachine(BoundInterface& out, const char* name, const char* definitionName, const char* startState,
                    const char* requestedState) override;
  bool ConfigureMachine(const char* name, const char* definitionName, const char* secondDefinitionName,
                        const char* startState, const char* requestedState) override;
  bool BindVariable(BoundInterface& out, const char* name, const char* itemName, const char* initialText,
                    const char* secondText) override;
  bool RunSequence(BoundInterface& out, const char* entryName, const char* machineName, const char* fromState,
                   const char* toState) override;
  bool RecordTexts(BoundInterface& out, const char* name, const char* text1, const char* text2, const char* text3,
                   const char* text4) override;

  // One step of every machine.
  bool Update(float dt);
  // The machine of an entry (null when none).
  CodeStateMachine* Machine(const char* name) const;
  // The entries in the order they were added.
  uint32_t EntryCount() const { return static_cast<uint32_t>(entries_.size()); }
  const char* EntryName(uint32_t index) const { return index < entries_.size() ? entries_[index]->name.Text() : ""; }
  const oStringA* Text(const char* name, uint32_t index) const;

  // Component hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  SubscriberSlot slot_;
  static const UpdatePass<StateMachineHost, &StateMachineHost::slot_, float, &StateMachineHost::Update> kPass;

 private:
  struct Entry {
    oStringA name;
    oStringA definitionName, secondDefinitionName, initialState, requestedState;
    oStringA texts[4];
    bool isVariable = false;
    oStringA variableText;
    std::unique_ptr<CodeStateMachine> machine;
  };

  int32_t Find(const char* name) const;
  int32_t FindOrAdd(const char* name);
  BoundInterface Bind(int32_t index) { return BoundInterface{this, index}; }
  // Makes the entry's machine when its definition is known; starts it in
  // its initial state when asked to.
  bool Prepare(Entry& entry, bool start);

  bool InvokeBound(int32_t key, const char* text) override;
  const char* GetBoundName(int32_t key) const override;
  const char* GetBoundTargetName(int32_t key) const override;
  bool IsBoundRunning(int32_t key) const override;
  bool IsBoundSettled(int32_t key) const override;

  ComponentActivityOwner activityOwner_{this};
  const IStateMachineDefinitionSource* source_ = nullptr;
  std::vector<std::unique_ptr<Entry>> entries_;
  bool active_ = false;
  bool subscribed_ = false;
};
