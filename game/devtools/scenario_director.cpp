/*
 * Steers a state machine through a list of named scenarios from one frame's presses, and keeps the
 * objects and animation sources that scenario commands share by name. The component reads the
 * names from its definition when attached, binds the machine and the services, and on each frame
 * pass turns the controls into presses for ScenarioDirector::Update. That function handles
 * toggles, captures and the kill first, then either advances the batch or serves manual load and
 * select.
 */
#include "game/devtools/scenario_director.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "engine/activities/state_machine_host.h"
#include "engine/input/input_manager_interface.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/location_manager.h"
#include "src/core/app/framework_application.h"
#include "src/core/app/video_capture.h"
#include "src/core/memory/ptr32.h"

void ScenarioDirector::SetScenarios(const char* idle, std::vector<oStringA> scenarios) {
  idle_ = idle != nullptr ? idle : "";
  scenarios_ = std::move(scenarios);
  // A shorter list can leave the selection out of range: index 4 with a new list of 3 names goes
  // back to 0. An index still in range is kept, even if it now names another scenario.
  if (current_ >= scenarios_.size()) current_ = 0;
}

void ScenarioDirector::Bind(const BoundInterface& machine, IApplication* application, IVideoCapture* capture) {
  machine_ = machine;
  application_ = application;
  videoCapture_ = capture;
}

bool ScenarioDirector::InState(const char* name) const { return name != nullptr && idle_.EqualsCString(name); }

// The index must lie inside scenarios_; it is not checked here. Loading is also what clears the
// killed flag, so IsScenarioKilled() stays true from a kill until the next load.
void ScenarioDirector::Load(uint32_t index) {
  ObjectLogFormat(2, "ScenarioDirector: loading \"%s\"", scenarios_[index].Text());
  machine_.Invoke(scenarios_[index].Text());
  killed_ = false;
  if (capture_) StartCapture(scenarios_[index]);
}

void ScenarioDirector::Update(const ScenarioDirectorPresses& pressed) {
  if (pressed.toggleDebugRender) debugRender_ = !debugRender_;
  // The flag outlives the press: while it is set, each Load starts a capture of its own. A capture
  // begins at once only when the machine is out of idle; pressed in idle, it waits for the next
  // load.
  if (pressed.startCapture) {
    capture_ = true;
    if (!InState(machine_.GetName()) && current_ < scenarios_.size()) StartCapture(scenarios_[current_]);
  }
  if (pressed.stopCapture) {
    capture_ = false;
    StopCapture();
  }
  // A kill leaves batch_ and capture_ as they are, so a running batch goes on with its next
  // scenario once the machine is idle again.
  if (pressed.kill) {
    ObjectLogFormat(2, "ScenarioDirector: the scenario is killed; back to \"%s\"", idle_.Text());
    machine_.Invoke(idle_.Text());
    killed_ = true;
    StopCapture();
  }
  if (pressed.toggleBatch) {
    // Switching the batch off leaves the running scenario, its capture and capture_ alone.
    // Switching it on forces capturing, so the batch's loads are recorded unless a stop press
    // clears the flag.
    if (batch_) {
      batch_ = false;
    } else {
      batch_ = true;
      capture_ = true;
      nextBatch_ = 1;
    }
  }
  if (batch_) {
    // The next scenario starts once the previous one has come back to idle.
    // A machine with no target at all rests where it is.
    const char* target = machine_.GetTargetState();
    // Both the current state and a pending target must be idle. The return also skips the manual
    // load and select below, which do nothing during a batch.
    if (!InState(machine_.GetName()) || (target != nullptr && !InState(target))) return;
    StopCapture();
    // With 3 scenarios the batch loads 1, then 2; nextBatch_ is then 3 and the batch ends on the
    // next return to idle.
    if (nextBatch_ >= scenarios_.size()) {
      batch_ = false;
      return;
    }
    current_ = nextBatch_++;
    Load(current_);
    return;
  }
  // Protects the index given to Load and the modulo below, which would divide by zero on an empty
  // list.
  if (scenarios_.empty()) return;
  if (pressed.load) Load(current_);
  // Runs after the load, so pressing both in one frame loads the old selection and then moves on.
  // With 3 scenarios the index goes 0, 1, 2, 0.
  if (pressed.selectNext) current_ = (current_ + 1) % static_cast<uint32_t>(scenarios_.size());
}

void ScenarioDirector::StartCapture(const oStringA& name) {
  // The frame rate is fixed even when there is no video capture to start.
  if (application_ != nullptr) application_->SetFixedFrameRate(kCaptureFrameRate, 1);
  if (videoCapture_ == nullptr) return;
  videoCapture_->active = 1;
  videoCapture_->frameCounter = 0;
  videoCapture_->name = name;
  videoCapture_->kind = 0;
  videoCapture_->mode = kCaptureMode;
  if (videoCapture_->StartCapture()) ObjectLogFormat(2, "ScenarioDirector: the capture \"%s\" starts", name.Text());
}

void ScenarioDirector::StopCapture() {
  if (application_ != nullptr) application_->SetFixedFrameRate(kCaptureFrameRate, 0);
  if (videoCapture_ == nullptr) return;
  // The log line needs the name and frame counter, so it comes before the fields are cleared. With
  // no capture active the call just clears them again, which is why callers need not check first.
  if (videoCapture_->active != 0) {
    ObjectLogFormat(2, "ScenarioDirector: the capture \"%s\" ends after %u frames", videoCapture_->name.Text(),
                    videoCapture_->frameCounter);
  }
  videoCapture_->active = 0;
  videoCapture_->name = "";
  videoCapture_->kind = 0;
  videoCapture_->mode = 0;
}

// Names differing only in case share one entry: storing "ship" after "Ship" replaces the handle
// and keeps the first spelling.
std::vector<ScenarioDirector::NamedObject>::iterator ScenarioDirector::Find(const oStringA& name) {
  for (auto it = objects_.begin(); it != objects_.end(); ++it) {
    if (oStringA::EqualsNoCase(it->name, name)) return it;
  }
  return objects_.end();
}

void ScenarioDirector::SetObject(const oStringA& name, const GameObjectHandle& handle) {
  auto it = Find(name);
  if (it != objects_.end()) {
    it->handle = handle;
  } else {
    objects_.push_back(NamedObject{name, handle});
  }
}

void ScenarioDirector::KillObject(const oStringA& name) {
  auto it = Find(name);
  if (it == objects_.end()) return;
  it->handle.KillObject(0);
  objects_.erase(it);
}

GameObjectHandle ScenarioDirector::FindObject(const oStringA& name) const {
  for (const NamedObject& entry : objects_) {
    if (oStringA::EqualsNoCase(entry.name, name)) return entry.handle;
  }
  return GameObjectHandle();
}

void ScenarioDirector::SetAnimation(const oStringA& name, omAnimSource* source) {
  for (auto& entry : animations_) {
    if (oStringA::EqualsNoCase(entry->name, name)) {
      entry->source.Track(source);
      return;
    }
  }
  auto entry = std::make_unique<NamedAnimation>();
  entry->name = name;
  entry->source.Track(source);
  animations_.push_back(std::move(entry));
}

void ScenarioDirector::RemoveAnimation(const oStringA& name) {
  for (auto it = animations_.begin(); it != animations_.end(); ++it) {
    if (oStringA::EqualsNoCase((*it)->name, name)) {
      animations_.erase(it);
      return;
    }
  }
}

omAnimSource* ScenarioDirector::FindAnimation(const oStringA& name) const {
  for (const auto& entry : animations_) {
    if (oStringA::EqualsNoCase(entry->name, name)) return entry->source.Get();
  }
  return nullptr;
}

void ScenarioDirector::KillAllObjects() {
  for (NamedObject& entry : objects_) entry.handle.KillObject(0);
  objects_.clear();
}

// --- ScenarioDirectorComponent ----------------------------------------------------------

const UpdatePassInvoker& ScenarioDirectorComponent::PassKey() {
  static const UpdatePass<ScenarioDirectorComponent, &ScenarioDirectorComponent::updateSlot_, float,
                          &ScenarioDirectorComponent::Update>
      key;
  return key;
}

ScenarioDirectorComponent::ScenarioDirectorComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {}

ScenarioDirectorComponent::~ScenarioDirectorComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(updateSlot_, gFrameUpdateHub, PassKey());
}

// A word past the end of the definition reads as 0, so a short definition acts like one with zeros
// there. Word 6, for example, needs at least 28 bytes.
uint32_t ScenarioDirectorComponent::Word(uint32_t index) const {
  if (Data() == nullptr || DataBytes() < (index + 1) * 4) return 0;
  return static_cast<const uint32_t*>(Data())[index];
}

const char* ScenarioDirectorComponent::TextAt(uint32_t word) const {
  return SlotText(Ptr32<const char>::FromOffset(Word(word)), kNameBound);
}

// The table is read whole or not at all: one unreadable name empties the result. A count of 0 is a
// normal empty table and is not logged.
std::vector<oStringA> ScenarioDirectorComponent::TextTable(uint32_t tableWord, uint32_t countWord) const {
  const uint32_t count = Word(countWord);
  if (count == 0) return {};
  const uint32_t slot = Word(tableWord);
  const uint64_t limit = resource_arena_detail::gLimit.load(std::memory_order_relaxed);
  std::vector<oStringA> texts;
  // The end is computed in 64 bits so it cannot wrap: slot 0xFFFFFFF0 with 8 names ends at
  // 0x100000010, where 32 bits would give 0x10 and pass the limit check.
  bool refused = slot == 0 || slot % 4 != 0 || count > kTableBound || uint64_t{slot} + uint64_t{count} * 4 > limit;
  const uint32_t* table = refused ? nullptr : Ptr32<const uint32_t>::FromOffset(slot).Get();
  for (uint32_t i = 0; table != nullptr && i < count; ++i) {
    const char* text = SlotText(Ptr32<const char>::FromOffset(table[i]), kNameBound);
    if (text == nullptr) {
      refused = true;
      texts.clear();
      break;
    }
    texts.emplace_back(text);
  }
  // One flag serves both tables and all components, so only the first refusal in the process is
  // logged.
  static std::atomic<bool> reported{false};
  if (refused && !reported.exchange(true)) {
    ObjectLogFormat(1, "ScenarioDirectorComponent: a table of %u names is not readable; read as empty", count);
  }
  return texts;
}

void ScenarioDirectorComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IScenarioDirector>(registry, this, clearing);
  RegisterInterface<IActiveLocation>(registry, this, clearing);
}

void ScenarioDirectorComponent::GetActiveLocation(GameObjectHandle* out) const {
  if (out == nullptr) return;
  // Without a location manager, the caller's handle is left unchanged.
  if (const auto* locations = LookupInterface<ILocationManager>()) locations->GetLocation(out, 0);
}

void ScenarioDirectorComponent::OnAttached() {
  SetScenarios(TextAt(2), TextTable(3, 4));
  BoundInterface machine;
  if (auto* host = LookupInterface<IStateMachineHost>()) host->GetMachine(machine, kMachineName);
  Bind(machine, static_cast<IApplication*>(LookupInterface(InterfaceIdOf<IApplication>())),
       LookupInterface<IVideoCapture>());
  if (auto* input = LookupInterface<IInputManager>()) {
    // The index ties kControlNames to the pressed(i) calls in Update; reordering one means
    // reordering the other.
    for (uint32_t i = 0; i < 7; ++i) controls_[i] = input->GetControl(kControlNames[i]);
  }
  preloaded_.clear();
  auto* items = LookupInterface<IItemDatabase>();
  for (const oStringA& name : TextTable(5, 6)) {
    PreloadedItem entry;
    if (items != nullptr) entry.item = items->FindItemByName(name);
    if (!entry.item.IsEmpty()) entry.data = entry.item.GetDataRef();
    // An entry is kept even when its item is not found, so PreloadedItemCount() counts names read,
    // not items loaded.
    preloaded_.push_back(std::move(entry));
  }
}

void ScenarioDirectorComponent::OnActivated() {
  // The flag records whether the hub accepted the slot, so a failed subscription is tried again at
  // the next activation and never unsubscribed.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeHub(updateSlot_, gFrameUpdateHub, PassKey()) != nullptr;
}

void ScenarioDirectorComponent::OnDeactivated() {
  KillAllObjects();
  if (subscribed_) SubscriberSlot::UnsubscribeHub(updateSlot_, gFrameUpdateHub, PassKey());
  subscribed_ = false;
}

bool ScenarioDirectorComponent::Update(float) {
  // A control that was not found counts as not pressed.
  auto pressed = [this](uint32_t i) { return controls_[i] && controls_[i]->presses > 0; };
  ScenarioDirectorPresses presses;
  presses.load = pressed(0);
  presses.kill = pressed(1);
  presses.selectNext = pressed(2);
  presses.startCapture = pressed(3);
  presses.stopCapture = pressed(4);
  presses.toggleBatch = pressed(5);
  presses.toggleDebugRender = pressed(6);
  // The qualified name is needed because the component's own Update(float) hides the base
  // function.
  ScenarioDirector::Update(presses);
  return false;
}
