/*
 * Loads the control schemes and answers lookups from the selected one. Names copied from the
 * definition lead to the semantics, and these give the working defaults, which back the preset
 * folder whenever it has no current preset. The semantics and the scanned device names also feed
 * the reader and writer of scheme files, so both must be in place before presets are loaded. Phase
 * 1 does that work ahead of activation, and a frame pass repeats the scan and load when the pad
 * count changes.
 */
#include "engine/input/bindings/bindings_component.h"

#include <algorithm>
#include <vector>

#include "engine/graphics/settings_files.h"
#include "engine/input/bindings/bindings_module.h"
#include "engine/input/input_device_manager.h"
#include "engine/input/keyboard_device.h"
#include "engine/input/overlay_state_text.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/object_log.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/xml/xml_document.h"

namespace {

// Subscribing and unsubscribing both name this one object together with slot_.
const UpdatePass<BindingsComponent, &BindingsComponent::slot_, float, &BindingsComponent::FramePass> kFramePass;

// Data that lies in a loaded file is checked against its block; data built
// in memory is the program's own.
bool DataIsWhole(const BindingsComponentData* data, uint32_t bytes, oStringA* error) {
  // The size comes first, since the fields below may be read only if the data is long enough to
  // hold them.
  if (bytes < sizeof(BindingsComponentData)) {
    *error = oStringA::FromFormat("%u bytes of data, %u needed", bytes, static_cast<uint32_t>(sizeof(*data)));
    return false;
  }
  ResourceArena* arena = ResourceArena::Get();
  ResourceOverlay* overlay =
      arena != nullptr && arena->Contains(data, sizeof(*data)) ? ResourceSystem::FindAddress(data) : nullptr;
  if (overlay == nullptr || overlay->LoadInfo() == nullptr) return true;
  const ArenaItemChecker checker(&FindLoadedBlock, overlay->LoadInfo());
  // A null slot passes, because TextOf turns it into an empty text.
  auto text = [&checker](const Ptr32<char>& slot) { return slot.IsNull() || checker.Text(slot.Offset()); };
  if (!text(data->bindingsName) || !text(data->defaultPreset) || !text(data->xb360PadName)) {
    *error = "a name does not end inside its block";
    return false;
  }
  if (data->genericPadCount == 0) return true;
  // The table of 4-byte slots must lie inside the block before the loop below reads a slot from
  // it.
  if (!checker.Inside(data->genericPadNames.Offset(), uint64_t{data->genericPadCount} * 4u, 4)) {
    *error = "the generic pad names run past their block";
    return false;
  }
  for (uint32_t i = 0; i < data->genericPadCount; ++i) {
    if (!text(data->genericPadNames.Get()[i])) {
      *error = "a generic pad name does not end inside its block";
      return false;
    }
  }
  return true;
}

oStringA TextOf(const Ptr32<char>& slot) {
  const char* text = slot.Get();
  return oStringA(text != nullptr ? text : "");
}

// Without a game folder the name is returned as it is, as a relative path.
oStringA GamePath(const char* name) {
  const oStringA folder = BindingsModule::GameFolder();
  if (folder.IsEmpty()) return oStringA(name);
  oStringA path;
  CombinePath(path, folder, oStringA(name), 0);
  return path;
}

}  // namespace

BindingsComponent::BindingsComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), folder_(BindingsModule::OptionsFolder()) {}

BindingsComponent::~BindingsComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kFramePass);
  ReleaseOverlay();
}

void BindingsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IControlBindings>(registry, this, clearing);
}

// When the definition is refused the names stay empty, and TakeBindings later logs that no item is
// named.
void BindingsComponent::OnAttached() {
  const auto* data = static_cast<const BindingsComponentData*>(Data());
  if (data == nullptr) return;
  oStringA error;
  if (!DataIsWhole(data, DataBytes(), &error)) {
    ObjectLogFormat(0, "BindingsComponent: the definition is ignored: %s", error.Text());
    return;
  }
  bindingsName_ = TextOf(data->bindingsName);
  defaultPreset_ = TextOf(data->defaultPreset);
  std::vector<oStringA> generic;
  for (uint32_t i = 0; i < data->genericPadCount; ++i) generic.push_back(TextOf(data->genericPadNames.Get()[i]));
  names_.SetPadNames(TextOf(data->xb360PadName), std::move(generic));
}

// Can be called repeatedly: bindingsTaken_ makes later calls return at once. It is set after a
// failure as well, so a failed overlay is not tried again and the schemes load with no semantics.
bool BindingsComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (bindingsTaken_) return true;
  ResourceManager* resources = ResourceManager::Get();
  if (resources == nullptr) {
    bindingsTaken_ = true;
    LoadSchemes();
    return true;
  }
  // The node marks that mounting was already tried, so further calls only look at the load state.
  if (node_ == nullptr) {
    resources->Lock();
    node_ = ResourceSystem::NewOverlayNode(1);
    if (node_ != nullptr) overlay_ = MountOverlay(node_, 0, kControlsOverlay);
    resources->Unlock();
    resources->ProcessQueue();
  }
  // A missing overlay counts as -1 and takes the failure branch, like any state other than 0, 1
  // and 2.
  const int32_t state = overlay_ != nullptr ? overlay_->GetLoadState() : -1;
  if (state == 1 || state == 0) return reporter.AddReason(OverlayWaitReason(overlay_));
  if (state == 2) {
    TakeBindings();
  } else {
    ObjectLogFormat(0, "BindingsComponent: %s could not be loaded: no semantics", kControlsOverlay);
  }
  bindingsTaken_ = true;
  LoadSchemes();
  return true;
}

void BindingsComponent::TakeBindings() {
  if (bindingsName_.IsEmpty()) {
    ObjectLogFormat(0, "BindingsComponent: no AvaliableBindings is named: no semantics");
    return;
  }
  // The item is looked up by name and kind: "Pad" becomes "Pad:bindings", searched through this
  // component's own overlay node.
  ResourceRef ref(bindingsName_ + oStringA(":bindings"), node_);
  // Held until the return, so the lookup, the check and the reading of the records happen under
  // one lock.
  ResourceLock lock;
  const ResourceEntry* entry = ref.Entry();
  ResourceArena* arena = ResourceArena::Get();
  const void* data = entry != nullptr ? reinterpret_cast<const void*>(entry->DataAddress()) : nullptr;
  // 8 bytes is the size of the root record; the tables behind it are checked by
  // ReadAvaliableBindings.
  if (data == nullptr || entry->loadInfo == nullptr || arena == nullptr || !arena->Contains(data, 8)) {
    ObjectLogFormat(0, "BindingsComponent: no AvaliableBindings '%s' in %s: no semantics", bindingsName_.Text(),
                    kControlsOverlay);
    return;
  }
  const ArenaItemChecker checker(&FindLoadedBlock, entry->loadInfo);
  oStringA error;
  if (!ReadAvaliableBindings(arena->OffsetOf(data), checker, &semantics_, &error)) {
    ObjectLogFormat(0, "BindingsComponent: AvaliableBindings '%s' is refused: %s", bindingsName_.Text(), error.Text());
    return;
  }
  items_ = static_cast<const AvaliableBindingsRecord*>(data);
}

// The order matters. The defaults must be in working_ before it is copied to the folder, and the
// rescan must precede LoadAll, because Read resolves devices through names_.
void BindingsComponent::LoadSchemes() {
  ApplySchemeDefaults(working_, semantics_);
  Rescan();
  folder_.owner = this;
  folder_.SetExtension(kExtension);
  // Current() falls back to this copy while no preset is selected.
  folder_.current = working_;
  folder_.SetEnciphered(false);
  folder_.SetFolder(kUserFolder);
  // This function can run again on a later start, and the test keeps the built-in folder from
  // being added twice.
  if (folder_.BaseFolders().empty()) folder_.AddBaseFolder(GamePath(kBuiltInFolder), 0);
  // False keeps a start preset that already exists; SelectPreset passes true to replace it.
  folder_.WriteStartPreset(defaultPreset_, false);
  folder_.LoadAll(true, nullptr, false);
  schemesLoaded_ = true;
}

// Compares the devices in listed order, by pointer and by vendor and product id, so a different
// device at a reused address still counts as a change. With no manager, an empty list and zero
// pads are expected.
bool BindingsComponent::SameDevicesAsScanned() const {
  const InputDeviceManager* devices = InputDeviceManager::Get();
  return ScannedDevices(devices) == scannedDevices_ &&
         (devices != nullptr ? devices->GetPadCount() : 0) == names_.StoredPadCount();
}

std::vector<BindingsComponent::ScannedDevice> BindingsComponent::ScannedDevices(const InputDeviceManager* devices) {
  std::vector<ScannedDevice> scanned;
  if (devices == nullptr) return scanned;
  std::vector<InputDeviceManager::DeviceEntry> list;
  devices->ListDevices(list);
  for (const InputDeviceManager::DeviceEntry& entry : list) {
    if (entry.device != nullptr) scanned.push_back({entry.device, entry.device->GetVendorProduct()});
  }
  return scanned;
}

void BindingsComponent::OnActivated() {
  for (const BindingSemantic& semantic : semantics_) {
    // Only these names enter toggles_, and SetToggleState changes nothing for a name that is not
    // there.
    if (!semantic.toggleAllowed || semantic.kind != SchemeKind::kButton) continue;
    // An entry left from an earlier start is found again and set back to false.
    if (auto* node = toggles_.FindOrInsert(oStringA(semantic.name))) node->value = false;
  }
  // The schemes (with the semantics' defaults) were loaded when the
  // semantics came; a later start, or devices that changed meanwhile, load
  // them again.
  if (!schemesLoaded_ || !SameDevicesAsScanned()) LoadSchemes();
  // Cleared even when LoadSchemes has just set it: a load serves one start, and the next
  // activation loads again.
  schemesLoaded_ = false;
  // Stays false if the subscription fails, so neither OnDeactivated nor the destructor tries to
  // undo it.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kFramePass) != nullptr;
}

void BindingsComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kFramePass);
  subscribed_ = false;
}

bool BindingsComponent::ReadinessPhase4(ReadinessReporter&) {
  ReleaseOverlay();
  return true;
}

// Reached from phase 4 and from the destructor; the cleared node_ turns the second call into a
// no-op. The overlay is unmounted while the node still exists, so Release comes after it.
void BindingsComponent::ReleaseOverlay() {
  if (node_ == nullptr) return;
  ResourceManager* resources = ResourceManager::Get();
  if (resources == nullptr) return;
  resources->Lock();
  UnmountOverlay(node_, 0, &overlay_);
  node_->Release();
  node_ = nullptr;
  resources->Unlock();
}

bool BindingsComponent::FramePass(float) {
  const InputDeviceManager* devices = InputDeviceManager::Get();
  const uint32_t pads = devices != nullptr ? devices->GetPadCount() : 0;
  if (pads != names_.StoredPadCount()) {
    Rescan();
    Reload();
    NotifyListeners();
  }
  return false;
}

// The result holds plain pointers to members and to the manager's keyboard text, so it is meant
// for immediate use. If the manager has no keyboard text, a LayoutKeyText is made on first need
// and kept in the component, because the pointer must outlive this call.
BindingDevices BindingsComponent::Devices() {
  BindingDevices context;
  context.names = &names_;
  InputDeviceManager* devices = InputDeviceManager::Get();
  context.devices = devices;
  if (devices != nullptr) {
    context.keyboard = devices->GetKeyboardText();
    if (context.keyboard == nullptr) {
      if (layoutText_ == nullptr) layoutText_ = std::make_unique<LayoutKeyText>(devices->Platform());
      context.keyboard = layoutText_.get();
    }
  }
  return context;
}

void BindingsComponent::Rescan() {
  // A missing, empty or unparsable mappings file adds nothing.
  std::vector<uint8_t> bytes;
  // Declared out here because root points into it and names_.Rescan still reads root after the
  // parse.
  XmlDocument document;
  const XmlElement* root = nullptr;
  if (ReadWholeFile(GamePath(kDeviceMappingsFile), bytes) && !bytes.empty() &&
      document.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), nullptr)) {
    root = document.Root();
  }
  names_.Rescan(InputDeviceManager::Get(), root);
  // Recorded together with the names, so SameDevicesAsScanned compares against the devices that
  // names_ was built from.
  scannedDevices_ = ScannedDevices(InputDeviceManager::Get());
}

// The reference points into folder_, so neither it nor a text obtained through it should be kept
// across a reload, save or delete, which can change the preset list.
const ControlSchemeSettings& BindingsComponent::Current() const {
  const PresetRecord* record = folder_.Current();
  return record != nullptr ? record->settings : folder_.current;
}

void BindingsComponent::AddListener(BindingsListener* listener) {
  // A set holds the listeners, so adding one twice still gives a single call per change.
  if (listener != nullptr) listeners_.FindOrInsert(listener);
}

void BindingsComponent::RemoveListener(BindingsListener* listener) { listeners_.Erase(listener); }

bool BindingsComponent::FindButton(const oStringA& name, ButtonBinding* out) const {
  return Current().FindButton(name, out);
}

bool BindingsComponent::FindAxis(const oStringA& name, AxisBinding* out) const { return Current().FindAxis(name, out); }

bool BindingsComponent::GetToggleState(const oStringA& name) const {
  const auto* node = toggles_.Find(name);
  return node != nullptr && node->value;
}

void BindingsComponent::SetToggleState(const oStringA& name, bool on) {
  // Find rather than FindOrInsert: a name that OnActivated did not enter is ignored, and
  // GetToggleState goes on answering false for it.
  if (auto* node = toggles_.Find(name)) node->value = on;
}

const oStringA& BindingsComponent::GetTextByKind(uint32_t kind) const { return Current().GetTextByKind(kind); }
const oStringA& BindingsComponent::GetText(const char* name) const { return Current().GetText(name); }
float BindingsComponent::GetFloatByKind(uint32_t kind) const { return Current().GetFloatByKind(kind); }
float BindingsComponent::GetFloat(const char* name) const { return Current().GetFloat(name); }
bool BindingsComponent::GetBoolByKind(uint32_t kind) const { return Current().GetBoolByKind(kind); }
bool BindingsComponent::GetBool(const char* name) const { return Current().GetBool(name); }

// Does not tell the listeners; a caller that wants them told calls NotifyListeners afterwards, as
// FramePass does.
void BindingsComponent::Reload() {
  Rescan();
  folder_.LoadAll(true, this, false);
  ++reloads_;
}

// At doubles as the range test, so a bad index leaves both the selection and the start preset
// alone. The listeners are not told here.
void BindingsComponent::SelectPreset(int32_t index) {
  const PresetRecord* record = folder_.At(index);
  if (record == nullptr) return;
  folder_.currentIndex = index;
  folder_.WriteStartPreset(record->name, true);
}

bool BindingsComponent::IsUserPreset(int32_t index) const {
  const PresetRecord* record = folder_.At(index);
  return record != nullptr && !record->builtIn;
}

// Built-in presets answer null, so they cannot be edited through this. IsUserPreset has already
// ruled out a negative index, which the cast below would turn into a huge one.
ControlSchemeSettings* BindingsComponent::GetEditableSettings(int32_t index) {
  if (!IsUserPreset(index)) return nullptr;
  return &folder_.presets[static_cast<size_t>(index)].settings;
}

void BindingsComponent::SaveCurrentAs(const oStringA& name) {
  const oStringA& folder = folder_.FolderPath();
  if (!oFileSystem::Exists(folder)) oFileSystem::CreateDirectoryTree(folder);
  // The current record is used before Save runs, as saving can change the list that the pointer
  // refers to.
  if (const PresetRecord* current = folder_.Current()) folder_.WriteStartPreset(current->name, true);
  folder_.Save(folder_.currentIndex, name);
  NotifyListeners();
}

void BindingsComponent::DeleteCurrent() {
  folder_.Delete(folder_.currentIndex);
  NotifyListeners();
}

void BindingsComponent::NotifyListeners() {
  // Copied first, because a callback may add or remove listeners. Each one is looked up again
  // before its call: if A's callback removes B, B is skipped, and a listener added meanwhile waits
  // for the next round.
  std::vector<BindingsListener*> listeners;
  for (const auto* node = listeners_.First(); node != nullptr; node = listeners_.Next(node)) {
    listeners.push_back(node->key);
  }
  for (BindingsListener* listener : listeners) {
    if (listeners_.Find(listener) != nullptr) listener->OnBindingsChanged();
  }
}

void BindingsComponent::Write(XmlElement* root, const ControlSchemeSettings& record) {
  // Devices() is asked anew for each scheme, so the writer, like the reader below, works with the
  // latest scan and keyboard text.
  BindingsWriter(semantics_, Devices()).WriteScheme(root, record);
}

bool BindingsComponent::Read(const XmlElement* root, ControlSchemeSettings& record, oStringA& error) {
  return BindingsReader(semantics_, Devices()).ReadScheme(root, record, error);
}

void BindingsComponent::SortPresets(std::vector<PresetRecord>& presets) {
  // Stable, so the other presets keep their order: Custom, A, B becomes A, B, Custom.
  std::stable_partition(presets.begin(), presets.end(),
                        [](const PresetRecord& record) { return !record.name.EqualsCString(kCustomPresetName); });
}
