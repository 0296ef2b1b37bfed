#include "engine/activities/state_machine_host.h"

#include <strings.h>

#include "engine/objects/wildcard_match.h"
#include "engine/replication/object_log.h"

namespace {

bool SameName(const oStringA& stored, const char* name) { return strcasecmp(stored.Text(), name) == 0; }
const char* OrNull(const oStringA& text) { return text.IsEmpty() ? nullptr : text.Text(); }
void Keep(oStringA& stored, const char* given) {
  if (given != nullptr) stored = given;
}

}  // namespace

bool BoundInterface::MatchesName(const char* pattern) const {
  return IsRunning() && ObjectNames::WildcardMatch(pattern, GetName());
}

void CodeDefinitionSource::Add(const char* name, const char* secondName, const StateMachineDefinition* definition,
                               uint32_t bytes) {
  entries_.push_back({oStringA(name), oStringA(secondName), definition, bytes});
}

const StateMachineDefinition* CodeDefinitionSource::FindDefinition(const char* name, const char* secondName,
                                                                   uint32_t* bytes) const {
  if (name == nullptr) return nullptr;
  for (const Entry& entry : entries_) {
    if (!SameName(entry.name, name)) continue;
    if (!SameName(entry.secondName, secondName != nullptr ? secondName : "")) continue;
    if (bytes != nullptr) *bytes = entry.bytes;
    return entry.definition;
  }
  return nullptr;
}

const UpdatePass<StateMachineHost, &StateMachineHost::slot_, float, &StateMachineHost::Update> StateMachineHost::kPass;

StateMachineHost::StateMachineHost(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  source_ = LookupInterface<IStateMachineDefinitionSource>();
  const auto* hostData = static_cast<const StateMachineHostData*>(data);
  if (hostData == nullptr) return;
  const StateMachineHostEntryData* list = hostData->entries.Get();
  if (list == nullptr) return;
  for (uint32_t i = 0; i < hostData->count; ++i) {
    const StateMachineHostEntryData& item = list[i];
    if (item.name.Get() == nullptr) continue;
    BoundInterface unused;
    DefineFromNames(unused, item.name.Get(), item.definitionName.Get(), item.secondDefinitionName.Get(),
                    item.initialState.Get(), item.requestedState.Get());
  }
}

StateMachineHost::~StateMachineHost() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

int32_t StateMachineHost::Find(const char* name) const {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (SameName(entries_[i]->name, name)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t StateMachineHost::FindOrAdd(const char* name) {
  if (name == nullptr || name[0] == '\0') return -1;
  const int32_t found = Find(name);
  if (found >= 0) return found;
  auto entry = std::make_unique<Entry>();
  entry->name = name;
  entries_.push_back(std::move(entry));
  return static_cast<int32_t>(entries_.size() - 1);
}

bool StateMachineHost::HasEntry(const char* name) const { return Find(name) >= 0; }

bool StateMachineHost::GetMachine(BoundInterface& out, const char* name) {
  const int32_t index = Find(name);
  out = index >= 0 ? Bind(index) : BoundInterface();
  return index >= 0;
}

CodeStateMachine* StateMachineHost::Machine(const char* name) const {
  const int32_t index = Find(name);
  return index >= 0 ? entries_[index]->machine.get() : nullptr;
}

const oStringA* StateMachineHost::Text(const char* name, uint32_t index) const {
  const int32_t found = Find(name);
  return found >= 0 && index < 4 ? &entries_[found]->texts[index] : nullptr;
}

bool StateMachineHost::Prepare(Entry& entry, bool start) {
  if (!entry.machine) {
    if (entry.definitionName.IsEmpty() || source_ == nullptr) return false;
    uint32_t bytes = 0;
    const StateMachineDefinition* definition =
        source_->FindDefinition(entry.definitionName.Text(), OrNull(entry.secondDefinitionName), &bytes);
    if (definition == nullptr) {
      ObjectLogFormat(0, "State machine '%s': no definition '%s'", entry.name.Text(), entry.definitionName.Text());
      return false;
    }
    auto machine = std::make_unique<CodeStateMachine>(&activityOwner_, entry.name.Text());
    if (!machine->SetDefinition(definition, bytes)) return false;
    entry.machine = std::move(machine);
  }
  if (start && entry.machine->IsQuiescent() && !entry.initialState.IsEmpty()) {
    if (!entry.machine->Start(entry.initialState.Text())) return false;
  }
  return true;
}

bool StateMachineHost::DefineFromNames(BoundInterface& out, const char* name, const char* definitionName,
                                       const char* secondDefinitionName, const char* initialState,
                                       const char* requestedState) {
  const int32_t index = FindOrAdd(name);
  if (index < 0) {
    out = BoundInterface();
    return false;
  }
  Entry& entry = *entries_[index];
  const bool fresh = entry.definitionName.IsEmpty() && !entry.machine;
  Keep(entry.definitionName, definitionName);
  Keep(entry.secondDefinitionName, secondDefinitionName);
  Keep(entry.initialState, initialState);
  Keep(entry.requestedState, requestedState);
  if (fresh && requestedState == nullptr && initialState != nullptr) entry.requestedState = initialState;
  out = Bind(index);
  if (active_) Prepare(entry, true);
  return true;
}

bool StateMachineHost::StartMachine(BoundInterface& out, const char* name, const char* definitionName,
                                    const char* startState, const char* requestedState) {
  if (!DefineFromNames(out, name, definitionName, nullptr, startState, requestedState)) return false;
  Entry& entry = *entries_[out.key];
  if (requestedState == nullptr) entry.requestedState = oStringA();
  if (!Prepare(entry, true)) return false;
  // Started before the object is active, the machine enters its start
  // state at once, so that its state can be read while the object gets
  // ready; its steps begin with activation.
  if (!active_ && entry.machine->Status() == 1) entry.machine->Update(0.0f);
  return true;
}

bool StateMachineHost::ConfigureMachine(const char* name, const char* definitionName, const char* secondDefinitionName,
                                        const char* startState, const char* requestedState) {
  BoundInterface out;
  return DefineFromNames(out, name, definitionName, secondDefinitionName, startState, requestedState);
}

bool StateMachineHost::RunSequence(BoundInterface& out, const char* entryName, const char* machineName,
                                   const char* fromState, const char* toState) {
  if (!StartMachine(out, entryName, machineName, fromState, toState)) return false;
  return entries_[out.key]->machine != nullptr;
}

bool StateMachineHost::BindVariable(BoundInterface& out, const char* name, const char* itemName,
                                    const char* initialText, const char* secondText) {
  const int32_t index = FindOrAdd(name);
  if (index < 0) {
    out = BoundInterface();
    return false;
  }
  Entry& entry = *entries_[index];
  entry.isVariable = true;
  Keep(entry.definitionName, itemName);
  if (initialText != nullptr) {
    entry.texts[0] = initialText;
    entry.variableText = initialText;
  }
  Keep(entry.texts[1], secondText);
  out = Bind(index);
  return true;
}

bool StateMachineHost::RecordTexts(BoundInterface& out, const char* name, const char* text1, const char* text2,
                                   const char* text3, const char* text4) {
  const int32_t index = FindOrAdd(name);
  if (index < 0) {
    out = BoundInterface();
    return false;
  }
  Entry& entry = *entries_[index];
  const char* texts[4] = {text1, text2, text3, text4};
  for (int i = 0; i < 4; ++i) Keep(entry.texts[i], texts[i]);
  out = Bind(index);
  return true;
}

bool StateMachineHost::Update(float dt) {
  for (const std::unique_ptr<Entry>& entry : entries_) {
    CodeStateMachine* machine = entry->machine.get();
    if (machine == nullptr) continue;
    // The stored request goes to the machine once it runs. A request the
    // machine already meets (an entry's initial state, which a new entry
    // requests) is dropped: sent, it would hold the machine there and the
    // default next states would never be taken.
    if (machine->Status() == 2 && !entry->requestedState.IsEmpty()) {
      const char* current = machine->GetCurrentStateName();
      if (current == nullptr || strcasecmp(current, entry->requestedState.Text()) != 0) {
        machine->GoToStateByName(entry->requestedState.Text());
      }
      entry->requestedState = oStringA();
    }
    machine->Update(dt);
  }
  return false;
}

bool StateMachineHost::InvokeBound(int32_t key, const char* text) {
  if (key < 0 || static_cast<size_t>(key) >= entries_.size() || text == nullptr) return false;
  Entry& entry = *entries_[key];
  if (entry.isVariable) {
    entry.variableText = text;
    return true;
  }
  CodeStateMachine* machine = entry.machine.get();
  if (machine != nullptr && machine->Status() == 2) {
    entry.requestedState = oStringA();
    return machine->GoToStateByName(text);
  }
  entry.requestedState = text;
  return true;
}

const char* StateMachineHost::GetBoundName(int32_t key) const {
  if (key < 0 || static_cast<size_t>(key) >= entries_.size()) return "";
  const Entry& entry = *entries_[key];
  if (entry.isVariable) return entry.variableText.Text();
  const CodeStateMachine* machine = entry.machine.get();
  const char* name = machine != nullptr && machine->Status() == 2 ? machine->GetCurrentStateName() : nullptr;
  return name != nullptr ? name : "";
}

const char* StateMachineHost::GetBoundTargetName(int32_t key) const {
  if (key < 0 || static_cast<size_t>(key) >= entries_.size()) return nullptr;
  const Entry& entry = *entries_[key];
  const CodeStateMachine* machine = entry.machine.get();
  if (machine != nullptr && machine->Status() == 2 && machine->GetTargetStateName() != nullptr) {
    return machine->GetTargetStateName();
  }
  return OrNull(entry.requestedState);
}

bool StateMachineHost::IsBoundRunning(int32_t key) const {
  if (key < 0 || static_cast<size_t>(key) >= entries_.size()) return false;
  const Entry& entry = *entries_[key];
  return entry.isVariable || (entry.machine != nullptr && entry.machine->Status() == 2);
}

bool StateMachineHost::IsBoundSettled(int32_t key) const {
  if (key < 0 || static_cast<size_t>(key) >= entries_.size()) return false;
  const Entry& entry = *entries_[key];
  if (entry.isVariable) return true;
  return entry.machine != nullptr && entry.machine->Status() == 2 && entry.machine->HasSettled();
}

void StateMachineHost::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  registry.Register(InterfaceIdFor<IStateMachineHost>(), clearing ? nullptr : static_cast<IStateMachineHost*>(this));
}

void StateMachineHost::OnActivated() {
  active_ = true;
  for (const std::unique_ptr<Entry>& entry : entries_) {
    if (!entry->isVariable) Prepare(*entry, true);
  }
  subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
}

void StateMachineHost::OnDeactivated() {
  active_ = false;
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
  for (const std::unique_ptr<Entry>& entry : entries_) {
    if (entry->machine) entry->machine->Stop();
  }
}

bool StateMachineHost::ReadinessPhase4(ReadinessReporter& reporter) {
  bool quiescent = true;
  for (const std::unique_ptr<Entry>& entry : entries_) {
    CodeStateMachine* machine = entry->machine.get();
    if (machine == nullptr || machine->IsQuiescent()) continue;
    machine->Update(0.0f);
    if (machine->IsQuiescent()) continue;
    quiescent = false;
    reporter.AppendFormat("State machine '%s' is still clearing", entry->name.Text());
    machine->AppendWaitReason(reporter);
  }
  return quiescent;
}
