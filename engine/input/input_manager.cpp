/*
 * Turns ControlGroup items from loaded resources into named groups, runs the groups that are
 * requested, and drives the input devices once per frame. Attaching mounts the controls overlay,
 * and a listener on its node passes the groups of each loaded file to EnterGroup. Update then
 * creates, advances or stops one instance per group before it runs the devices and the input
 * nodes. Stopped instances move to shuttingDown_, where ShuttingDownPass advances them and drops
 * those that are ready; the readiness phases wait for that set to empty.
 */
#include "engine/input/input_manager.h"

#include <vector>

#include "engine/input/control_group_type.h"
#include "engine/input/input_device_manager.h"
#include "engine/input/input_node_registry.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/object_log.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/window/headless_display.h"
#include "src/core/window/window_system.h"

namespace {

const UpdatePass<InputManager, &InputManager::shutdownSlot_, float, &InputManager::ShuttingDownPass> kShuttingDownPass;

// Enters the "ControlGroup" items of every file the manager's node loads.
class GroupListener final : public ResourceVisitor {
 public:
  explicit GroupListener(InputManager* manager) : manager_(manager) {}
  void VisitFile(ResourceLoadInfo* file) override {
    const ResourceTypeInfo* groupType = ControlGroupType::Get();
    if (groupType == nullptr || file == nullptr) return;
    // The "activity" names of the file resolve through the node now, so the
    // definitions name their node types before they are checked.
    ResourceSystem::ResolvePendingRefs();
    for (uint32_t i = 0; i < file->ItemCount(); ++i) {
      const ResourceEntry* entry = file->Item(i);
      if (entry == nullptr || !entry->HasData() || file->ItemType(i) != groupType) continue;
      manager_->EnterGroup(file->File().ItemName(i), entry->DataAddress(), file);
    }
  }

 private:
  InputManager* manager_;
};

}  // namespace

InputManager::InputManager(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

InputManager::~InputManager() {
  // The subscription ends first so that the pass cannot run on a half-destroyed manager.
  // StopGroups moves live instances into shuttingDown_, which is then cleared at once, whether
  // they are ready or not.
  if (shutdownSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(shutdownSlot_, kShuttingDownPass);
  StopGroups();
  shuttingDown_.clear();
  groups_.Clear();
  ReleaseOverlay();
}

void InputManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IInputManager>(registry, this, clearing);
  RegisterInterface<IBindingArbiter>(registry, &arbiter_, clearing);
}

void InputManager::OnAttached() {
  ResourceManager* resources = ResourceManager::Get();
  if (resources == nullptr || node_ != nullptr) return;
  resources->Lock();
  // The node has two slots: 0 takes the controls overlay and 1 the activity provider. The provider
  // is set before the overlay is mounted, so it is in place when the overlay's files need it.
  node_ = ResourceSystem::NewOverlayNode(2);
  if (node_ != nullptr) {
    if (InputActivityProvider* provider = InputActivityProvider::Acquire()) {
      node_->SetSlot(1, provider);
      provider->Release();  // the node keeps it
    }
    overlay_ = MountOverlay(node_, 0, kControlsOverlay);
  }
  resources->Unlock();
  resources->ProcessQueue();
  if (node_ != nullptr) listener_ = node_->AddListener(std::make_unique<GroupListener>(this));
}

void InputManager::OnActivated() {
  rumble_ = GetControl(kRumbleControl);
  vibrate_ = GetControl(kVibrateControl);
}

void InputManager::OnDeactivated() {
  StopGroups();
  // The pass keeps the stopped instances updating until they are ready. The flag keeps a second
  // deactivation from subscribing again.
  if (!shutdownSubscribed_)
    shutdownSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(shutdownSlot_, kShuttingDownPass) != nullptr;
  // Zeroed before the references are dropped, so that another holder of these controls does not go
  // on reading the last motor strength.
  if (rumble_ && rumble_->value != 0.0f) rumble_->value = 0.0f;
  if (vibrate_ && vibrate_->value != 0.0f) vibrate_->value = 0.0f;
  rumble_.Reset();
  vibrate_.Reset();
}

void InputManager::StopGroups() {
  for (const auto& item : groups_) {
    ControlGroupEntry& entry = *item.second;
    if (entry.Instance() == nullptr) continue;
    entry.Instance()->StopAll();
    // The set takes its shared reference before the entry gives up its own; in the opposite order
    // the instance could be destroyed before it has wound down.
    shuttingDown_.insert(entry.Instance());
    entry.SetInstance(nullptr);
  }
}

bool InputManager::ShuttingDownPass(float dt) {
  for (auto it = shuttingDown_.begin(); it != shuttingDown_.end();) {
    if ((*it)->IsReadyToDestroy()) {
      it = shuttingDown_.erase(it);
    } else {
      (*it)->Update(dt);
      ++it;
    }
  }
  return false;
}

void InputManager::ReleaseOverlay() {
  if (released_ || node_ == nullptr) return;
  released_ = true;
  ResourceManager* resources = ResourceManager::Get();
  if (resources == nullptr) return;
  resources->Lock();
  // The listener holds a plain pointer to this manager, so it goes first. Then the overlay and the
  // provider leave the node, and the reference to the node itself is given up last.
  if (listener_ != nullptr) node_->RemoveListener(listener_);
  listener_ = nullptr;
  UnmountOverlay(node_, 0, &overlay_);
  node_->SetSlot(1, nullptr);
  node_->Release();
  node_ = nullptr;
  resources->Unlock();
}

bool InputManager::ReadinessPhase3(ReadinessReporter& reporter) {
  if (!shuttingDown_.empty()) return reporter.AppendMapWait(shuttingDown_, "m_schemesShuttingDown");
  if (!groups_.IsEmpty()) return reporter.AppendMapWait(groups_, "m_controlGroups");
  ReleaseOverlay();
  return true;
}

bool InputManager::ReadinessPhase4(ReadinessReporter& reporter) {
  if (!shuttingDown_.empty()) return reporter.AppendMapWait(shuttingDown_, "m_schemesShuttingDown");
  // Ends only once the set is empty, because this pass is what empties it.
  if (shutdownSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(shutdownSlot_, kShuttingDownPass);
  shutdownSubscribed_ = false;
  groups_.Clear();
  return true;
}

void InputManager::Update(float dt) {
  InputDeviceManager* devices = InputDeviceManager::Get();
  // 1-2. Rumble and vibrate on the pad in slot 1.
  if (devices != nullptr) {
    InputDevice* pad = devices->GetDevice(0x100000);
    if (rumbleEnabled_ && pad != nullptr && rumble_) pad->SetLeftMotorSpeed(rumble_->value);
    if (vibrateEnabled_ && pad != nullptr && vibrate_) pad->SetRightMotorSpeed(vibrate_->value);
  }
  // 3. The controls' frame start.
  controls_.BeginFrame();
  // 4. The control groups.
  for (const auto& item : groups_) {
    ControlGroupEntry& entry = *item.second;
    if (entry.WantsToRun() && entry.HasData()) {
      if (entry.Instance() == nullptr) {
        // An instance is made in the first update in which the group is wanted and has data, so a
        // group that was stopped starts again with a fresh one.
        auto instance = std::make_shared<ControlGroupInstance>(&activityOwner_, entry.Priority(), &arbiter_);
        std::vector<ActivityDescription> descriptions;
        for (const ControlGroupDefinition& definition : entry.Definitions()) {
          const auto* head = reinterpret_cast<const InputNodeDefinitionHead*>(definition.record);
          const OutsideCell<ActivityFactory>* cell = head->factory.Get();
          ActivityFactory* factory = cell != nullptr ? cell->object : nullptr;
          // A record listed twice is started once: definitions A, B, A give the descriptions A, B.
          const bool duplicate =
              std::any_of(descriptions.begin(), descriptions.end(),
                          [&](const ActivityDescription& s) { return s.block == definition.record; });
          if (!duplicate) descriptions.push_back({factory, definition.record, definition.words});
        }
        instance->StartSet(descriptions.data(), static_cast<uint32_t>(descriptions.size()));
        entry.SetInstance(instance);
      }
      ControlGroupInstance& instance = *entry.Instance();
      // The groups run ahead of the devices, so activities started here are in place before this
      // frame's input is read.
      instance.Update(dt);
      if (instance.IsReadyToStart()) instance.StartReady();
    } else if (entry.Instance() != nullptr) {
      entry.Instance()->StopAll();
      shuttingDown_.insert(entry.Instance());
      entry.SetInstance(nullptr);
    }
  }
  // 5. The devices and the watchers.
  if (devices != nullptr) devices->Frame(dt);
  // 6. The input nodes.
  if (!gInputNodeHub.IsIdle()) gInputNodeHub.Run(&dt);
}

ControlGroupRequestRef InputManager::RequestGroupEnabled(const char* name, uint32_t priority) {
  ControlGroupEntry* entry = groups_.Find(name);
  // A name that no loaded file has entered gives an empty reference, and the request is not
  // remembered for a group loaded later.
  return entry != nullptr ? entry->Request(priority, true) : ControlGroupRequestRef();
}

ControlGroupRequestRef InputManager::RequestGroupDisabled(const char* name, uint32_t priority) {
  ControlGroupEntry* entry = groups_.Find(name);
  return entry != nullptr ? entry->Request(priority, false) : ControlGroupRequestRef();
}

InputControlRef InputManager::GetControl(const char* name) { return controls_.GetControl(name); }

bool InputManager::GetCursorPosition(int32_t* x, int32_t* y, bool onlyWhenActive) {
  WindowSystem* system = WindowSystem::Get();
  const WindowHandle handle = WindowSystem::GetMainWindowHandle();
  oWindow* window = handle != nullptr ? WindowSystem::FindWindow(handle) : nullptr;
  if (system == nullptr || window == nullptr) return false;
  if (onlyWhenActive && !window->IsActive()) return false;
  return system->GetCursorPos(window, x, y);
}

bool InputManager::GetCursorPositionNormalised(float* x, float* y, bool onlyWhenActive) {
  int32_t px = 0, py = 0;
  // The caller's x and y are written only at the very end, so after a failure they keep their old
  // values.
  if (!GetCursorPosition(&px, &py, onlyWhenActive)) return false;
  ClientRect client{};
  if (!HeadlessDisplay::GetClientRectOnScreen(WindowSystem::GetMainWindowHandle(), &client)) return false;
  const float w = static_cast<float>(static_cast<uint32_t>(client.right - client.left));
  // The centre maps to 0 and the edges to -1 and 1: in a client area 800 wide, position 600 gives
  // (600 - 400) / 400 = 0.5. Positions outside the area go beyond that range, as nothing is
  // clamped.
  const float h = static_cast<float>(static_cast<uint32_t>(client.bottom - client.top));
  // A client area without width or height has no centre to measure from.
  if (w <= 0.0f || h <= 0.0f) return false;
  *x = (static_cast<float>(px) - w / 2) / (w / 2);
  *y = (static_cast<float>(py) - h / 2) / (h / 2);
  return true;
}

bool InputManager::EnterGroup(const char* name, uintptr_t dataAddress, const void* loadInfo) {
  ResourceArena* arena = ResourceArena::Get();
  const char* groupName = name != nullptr ? name : "";
  oStringA error;
  // Offset 0 doubles as the mark for an address outside the arena, which the test below reports as
  // an error.
  const uint32_t offset = arena != nullptr && arena->Contains(reinterpret_cast<const void*>(dataAddress))
                              ? arena->OffsetOf(reinterpret_cast<const void*>(dataAddress))
                              : 0;
  const ArenaItemChecker checker(&FindLoadedBlock, loadInfo);
  if (offset == 0) {
    error = "the item does not lie in the resource arena";
  } else if (ValidateControlGroupItem(offset, checker, &InputNodeRegistry::LayoutOfCell, nullptr, &error)) {
    // The record pointers are followed only after validation has passed. The loop uses layout
    // without a null test, relying on the validation having been given the same LayoutOfCell
    // lookup.
    const auto* group = reinterpret_cast<const ControlGroupData*>(dataAddress);
    std::vector<ControlGroupDefinition> definitions;
    for (uint32_t i = 0; i < group->count; ++i) {
      const uint32_t* record = group->definitions.Get()[i].Get();
      const NodeLayout* layout = InputNodeRegistry::LayoutOfCell(
          nullptr, reinterpret_cast<const InputNodeDefinitionHead*>(record)->factory.Offset());
      // The size is kept in 32-bit words: a record of 32 bytes gives 8.
      definitions.push_back({record, layout->recordSize / 4});
    }
    // A group name that is entered again gets its data replaced in the existing entry instead of a
    // second entry. When validation fails, an older entry of that name stays untouched.
    ControlGroupEntry* entry = groups_.FindOrInsert(groupName);
    entry->SetData(group->priority, std::move(definitions));
    return true;
  }
  ObjectLogFormat(0, "ControlGroup '%s': %s", groupName, error.Text());
  return false;
}
