/*
 * Drives five groups of resource overlays through a small state machine that an outside caller
 * polls. CheckStartup builds the group nodes and mounts in state 0, waits for the loads in state
 * 1, reads the "Main" list when they are done, and answers true in state 2. CheckShutdown undoes
 * this in reverse group order once the audio and rendering services let go. Mount and UnmountAll
 * share one rule: an overlay's slot is its group's first slot plus its index in the group's array.
 * Lookups by name go through the core node and find nothing while that node is null, which is the
 * case before start-up and after shutdown.
 */
#include "engine/startup_resources/stellar_resource_manager.h"

#include "engine/objects/game_object.h"
#include "engine/objects/prototype_resource_type.h"
#include "engine/objects/root_object_provider.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/builtin_resource_objects.h"
#include "engine/startup_resources/startup_tables.h"
#include "src/core/app/framework_application.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_type_info.h"

namespace {

struct GroupLayout {
  const char* name;
  uint32_t slots;      // 0: the given core node
  uint32_t firstSlot;  // of the first overlay mounted into the group
};
// Indexed by the Group enum, so the rows must keep its order. Main has 6 slots: 0 to 3 take
// built-in objects, so its overlays begin at slot 4. Localised has 2, for the chosen language and
// the default one.
constexpr GroupLayout kLayout[StellarResourceManager::kGroups] = {
    {"Core", 0, 5}, {"Main", 6, 4}, {"Audio", 7, 0}, {"Particles", 1, 0}, {"Localised", 2, 0}};

// Mounted in this order into slots 0 to 6, which fills the Audio group's 7 slots; a further path
// needs a larger slot count in kLayout.
const char* const kAudioOverlays[] = {
    "Win32/Audio/AudioInit", "Win32/Audio/AudioGlobal",  "Win32/Audio/AudioFrameshiftDrive",
    "Win32/Audio/AudioGUI",  "Win32/Audio/AudioPhysics", "Win32/Audio/AudioAmbientEnvironment",
    "Win32/Audio/AudioMusic"};

// One observer for the whole process, shared by every manager and read without a lock.
StellarResourceManager::Observer gObserver = nullptr;
void* gObserverUser = nullptr;

// Mounting the Global overlay gives "mount 1 4 Win32/Global/Global". The text belongs to a local
// string, so an observer must copy what it wants to keep.
void Tell(const char* what, uint32_t group, uint32_t slot, const char* path) {
  if (gObserver == nullptr) return;
  const oStringA line = oStringA::FromFormat("%s %u %u %s", what, group, slot, path);
  gObserver(line.Text(), gObserverUser);
}

bool FolderChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The bound data of a temporary reference to name in scope (0: none).
uintptr_t BoundData(const oStringA& name, ResourceObject* scope) {
  // A null scope is a normal case: the core node is null until start-up has run and again after
  // shutdown.
  if (scope == nullptr) return 0;
  ResourceRef ref(name, scope);
  ResourceLock lock;
  const ResourceEntry* entry = ref.Entry();
  // The low bits of the word are flags, so a value of 3 or less holds no address. The mask strips
  // the flags before the address is handed out, and the result carries no reference of its own.
  if (entry == nullptr || entry->dataWord <= 3) return 0;
  return entry->dataWord & ~ResourceEntry::kFlagMask;
}

}  // namespace

StellarResourceManager::StellarResourceManager(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// In state 0 nothing has been mounted or referenced yet, and after a finished shutdown everything
// is already back, so both cases skip the release.
StellarResourceManager::~StellarResourceManager() {
  // A manager destroyed without its shutdown phase still gives back what it
  // holds.
  if (!released_ && state_ != 0) {
    ReadinessReporter quiet;
    audio_ = InterfaceRef<IAudioServiceGate>();
    rendering_ = InterfaceRef<IRenderingService>();
    CheckShutdown(quiet);
  }
}

void StellarResourceManager::SetObserver(Observer observer, void* user) {
  gObserver = observer;
  gObserverUser = user;
}

void StellarResourceManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStellarResourceGroups>(registry, this, clearing);
  RegisterInterface<IStellarResourceLookup>(registry, this, clearing);
  RegisterInterface<IStellarResourceNotifications>(registry, this, clearing);
}

void StellarResourceManager::OnAttached() { ResolveServices(); }

// Called on attaching and again at the head of both checks, so a service that turns up late is
// still found. References already resolved are left alone.
void StellarResourceManager::ResolveServices() {
  GameObject* owner = GetOwner();
  if (owner == nullptr) return;
  if (!audio_.ref.IsResolved()) owner->ResolveInHierarchy(audio_.ref);
  if (!rendering_.ref.IsResolved()) owner->ResolveInHierarchy(rendering_.ref);
}

ResourceOverlayNode* StellarResourceManager::CoreNodeFromApplication() const {
  auto* provider = LookupInterface<IRootObjectProvider>();
  return provider != nullptr ? provider->GetCoreResourceNode() : nullptr;
}

// "English/UK" passes: length 10, slash at 7, with text on both sides. "/UK" fails with the slash
// at 0, "English/" with it at the last index, and "English" because slash stays -1. Dots and
// backslashes are refused, so the text cannot climb out of the localised folder once it is joined
// to the prefix.
bool StellarResourceManager::IsLanguageFolder(const oStringA& text) {
  const int32_t length = text.Length();
  int32_t slash = -1;
  for (int32_t i = 0; i < length; ++i) {
    const char c = text[static_cast<uint32_t>(i)];
    if (c == '/') {
      if (slash >= 0) return false;
      slash = i;
    } else if (!FolderChar(c)) {
      return false;
    }
  }
  return slash > 0 && slash < length - 1;
}

// The group's node must exist, and the callers here hold the resource manager's lock.
void StellarResourceManager::Mount(uint32_t group, const char* path) {
  GroupEntry& entry = groups_[group];
  const uint32_t slot = kLayout[group].firstSlot + entry.overlays.Count();
  ResourceOverlay* overlay = MountOverlay(entry.node, slot, path);
  // An overlay that cannot be opened is left out of the array, so the next one takes the same slot
  // and indexes keep matching slots. Start-up does not wait for it either, since the load checks
  // walk only the array.
  if (overlay == nullptr) {
    ObjectLogFormat(0, "StellarResourceManager: overlay %s could not be opened", path);
    return;
  }
  entry.overlays.Append(overlay);
  Tell("mount", group, slot, path);
}

// Goes from last to first and works out each slot as Mount did, so the array must not be reordered
// or thinned in between. With both localised overlays mounted it clears slot 1, then slot 0. An
// empty group needs no node.
void StellarResourceManager::UnmountAll(uint32_t group) {
  GroupEntry& entry = groups_[group];
  for (uint32_t i = entry.overlays.Count(); i-- > 0;) {
    ResourceOverlay* overlay = entry.overlays[i];
    const uint32_t slot = kLayout[group].firstSlot + i;
    // Taken before the unmount, because the overlay is not to be touched afterwards and the
    // observer still needs its path.
    const oStringA path = overlay->Path();
    // Failures are remembered by address. A stale entry would silence the log for a later overlay
    // that happened to get the same address.
    failuresTold_.Remove(overlay);
    UnmountOverlay(entry.node, slot, &overlay);
    Tell("unmount", group, slot, path.Text());
  }
  // An empty array makes the next Mount begin at the group's first slot again, which SetLanguage
  // relies on.
  entry.overlays = oArray<ResourceOverlay*>();
}

// Mounts the chosen language first and the default second, normally in slots 0 and 1. When the
// text is empty or refused, both mounts use the default path.
void StellarResourceManager::MountLocalised(const oStringA& text) {
  oStringA language = text;
  if (language.IsEmpty()) {
    language = oStringA(kDefaultLanguage);
  } else if (!IsLanguageFolder(language)) {
    ObjectLogFormat(1, "StellarResourceManager: language \"%s\" is not a language folder; using %s", text.Text(),
                    kDefaultLanguage);
    language = oStringA(kDefaultLanguage);
  }
  Mount(kLocalised, (oStringA(kLocalisedPrefix) + language).Text());
  Mount(kLocalised, (oStringA(kLocalisedPrefix) + oStringA(kDefaultLanguage)).Text());
}

bool StellarResourceManager::IsLanguageLoaded() const {
  const oArray<ResourceOverlay*>& overlays = groups_[kLocalised].overlays;
  // Without this test an empty group would pass the loop and count as loaded.
  if (overlays.IsEmpty()) return false;
  for (ResourceOverlay* overlay : overlays) {
    if (overlay->GetLoadState() != 2) return false;
  }
  return true;
}

// Searches in group order. A failed overlay, state -1, counts as not loaded too, so CheckStartup
// asks TellFailures first. The answer is also null while nothing is mounted.
ResourceOverlay* StellarResourceManager::FirstNotLoaded() const {
  for (const GroupEntry& entry : groups_) {
    for (ResourceOverlay* overlay : entry.overlays) {
      if (overlay->GetLoadState() != 2) return overlay;
    }
  }
  return nullptr;
}

// Falls back to the path with a general text when there is no load info or it gives no reason, so
// the log never shows an empty one.
oStringA StellarResourceManager::OverlayFailure(const ResourceOverlay& overlay) {
  const ResourceLoadInfo* info = overlay.LoadInfo();
  const oStringA text = info != nullptr ? info->FailureText() : oStringA();
  return text.IsEmpty() ? overlay.Path() + oStringA(": the load failed") : text;
}

// Each failure is logged once, but the first failed overlay is answered on every call, even if
// already logged; that keeps start-up waiting on it.
ResourceOverlay* StellarResourceManager::TellFailures() {
  ResourceOverlay* firstFailed = nullptr;
  for (const GroupEntry& entry : groups_) {
    for (ResourceOverlay* overlay : entry.overlays) {
      if (overlay->GetLoadState() != -1) continue;
      if (firstFailed == nullptr) firstFailed = overlay;
      bool told = false;
      for (const ResourceOverlay* known : failuresTold_) told |= known == overlay;
      if (told) continue;
      failuresTold_.Append(overlay);
      ObjectLogFormat(0, "StellarResourceManager: overlay %s failed to load: %s", overlay->Path().Text(),
                      OverlayFailure(*overlay).Text());
    }
  }
  return firstFailed;
}

// Appends to the list without clearing it, so it is meant to run once, which the step from state 1
// to 2 ensures. A missing or rejected table leaves the list empty and does not stop start-up.
void StellarResourceManager::ReadMainList() {
  ResourceObject* scope = groups_[kMain].node;
  if (scope == nullptr) return;
  ResourceRef ref(oStringA(kMainName), scope);
  ResourceLock lock;
  const ResourceEntry* entry = ref.Entry();
  ResourceArena* arena = ResourceArena::Get();
  if (entry == nullptr || entry->dataWord <= 3 || arena == nullptr) return;  // no "Main": an empty list
  const void* data = reinterpret_cast<const void*>(entry->dataWord & ~ResourceEntry::kFlagMask);
  oStringA error;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(arena->Base());
  // The whole header must lie in the arena before its offset is taken, and the load info is needed
  // to find the block around it.
  if (entry->loadInfo == nullptr || !arena->Contains(data, sizeof(StartupTable<StartupStringPair>))) {
    error = "it lies in no loaded file";
  } else {
    const uint32_t offset = arena->OffsetOf(data);
    const ResourceLoadInfo::BlockSpan span = entry->loadInfo->FindBlock(offset);
    if (span.size == 0 || offset < span.start) {
      // The check comes before any record or string is read, since the count and pointers come
      // from file data. It wants offsets from the arena base, which is why the block's span is
      // passed in that form.
      error = "it lies in no loaded block";
    } else if (StartupTables::ValidateMainList(base, span.start, span.size, offset, &error)) {
      const auto* table = static_cast<const StartupTable<StartupStringPair>*>(data);
      const StartupStringPair* pairs = table->records.Get();
      for (uint32_t i = 0; i < table->count; ++i) {
        mainList_.Append(StartupLanguagePair{oStringA(pairs[i].first.Get()), oStringA(pairs[i].second.Get())});
      }
      // Success leaves here; every path that set an error falls through to the log below.
      return;
    }
  }
  ObjectLogFormat(1, "StellarResourceManager: the \"Main\" table is ignored: %s", error.Text());
}

// Meant to be called again until it answers true; each call takes at most one step, so a full
// start needs at least three. A rendering service that exists but is not ready holds every step,
// while an absent one holds none.
bool StellarResourceManager::CheckStartup(ReadinessReporter& reporter) {
  ResolveServices();
  if (const IRenderingService* rendering = rendering_.Get(); rendering != nullptr && !rendering->IsReady()) {
    return reporter.AppendInterfaceWait(*this, InterfaceIdFor<IRenderingService>(), rendering_.ref);
  }
  switch (state_) {
    case 0: {
      ResourceOverlayNode* core = CoreNodeFromApplication();
      // Nothing has been changed yet and the state stays 0, so the next call simply tries again.
      if (core == nullptr || ResourceManager::Get() == nullptr) {
        return reporter.AppendInterfaceWait(*this, InterfaceIdFor<IRootObjectProvider>(), ServiceRef());
      }
      ResourceManager::Get()->Lock();
      // The core node belongs to the application, so a reference is taken here and dropped in
      // CheckShutdown. The other four nodes are created below, hence the loop from 1.
      core->AddRef();
      groups_[kCore].node = core;
      for (uint32_t g = 1; g < kGroups; ++g) groups_[g].node = new ResourceOverlayNode(kLayout[g].slots);
      // The last two numbers are group and slot: core slots 3 to 5 and main slots 0 to 3 are
      // filled. The release loops in CheckShutdown must cover the same ranges.
      BuiltinResourceObjects::FillInputBindings(groups_[kCore].node, 0, 3);
      BuiltinResourceObjects::FillItemDatabase(0, groups_[kCore].node, 0, 4);
      BuiltinResourceObjects::FillItemDatabase(1, groups_[kCore].node, 0, 5);
      BuiltinResourceObjects::FillInputBindings(groups_[kMain].node, 1, 0);
      BuiltinResourceObjects::FillItemDatabase(0, groups_[kMain].node, 1, 1);
      BuiltinResourceObjects::FillItemDatabase(1, groups_[kMain].node, 1, 2);
      BuiltinResourceObjects::FillItemDatabase(2, groups_[kMain].node, 1, 3);
      Mount(kMain, "Win32/Global/Global");
      for (const char* path : kAudioOverlays) Mount(kAudio, path);
      Mount(kParticles, "Win32/Global/Particles");
      const auto* application = static_cast<const IApplication*>(LookupInterface(InterfaceIdOf<IApplication>()));
      // With no application the text is empty, which selects the default language.
      MountLocalised(application != nullptr ? application->GetLanguage() : oStringA());
      ResourceManager::Get()->Unlock();
      state_ = 1;
      return reporter.AddReasonText("StellarResourceManager is opening its resource groups");
    }
    case 1: {
      // An overlay that failed holds the start-up for good: it is logged
      // once and named first; the others are waited for.
      if (ResourceOverlay* failed = TellFailures()) {
        return reporter.AddReason(oStringA::FromFormat("Overlay %s failed to load: %s", failed->Path().Text(),
                                                       OverlayFailure(*failed).Text()));
      }
      if (ResourceOverlay* waiting = FirstNotLoaded()) {
        return reporter.AddReason(oStringA("Waiting for overlay ") + waiting->Path());
      }
      // Reached only when every mounted overlay has loaded, so the table's data can be there to
      // read.
      ReadMainList();
      state_ = 2;
      return reporter.AddReasonText("StellarResourceManager is reading its start-up tables");
    }
    case 2:
      // IsStarted and IsReady turn true only here, one call after the list was read, so whoever
      // sees them true can use the list.
      started_ = true;
      ObjectLogFormat(1, "StellarResourceManager: resource groups started (%u main list entries)", mainList_.Count());
      return true;
    default:
      return reporter.AppendFormat("StellarResourceManager is in unexpected state %d", state_);
  }
}

// Can be called repeatedly: it waits for audio, then rendering, and answers true at once after the
// release. An absent service does not hold it. Before start-up the nodes are null and the arrays
// empty, so it only marks the manager released.
bool StellarResourceManager::CheckShutdown(ReadinessReporter& reporter) {
  if (released_) return true;
  ResolveServices();
  if (const IAudioServiceGate* audio = audio_.Get(); audio != nullptr && !audio->LetsResourcesGo()) {
    return reporter.AppendInterfaceWait(*this, InterfaceIdFor<IAudioServiceGate>(), audio_.ref);
  }
  if (const IRenderingService* rendering = rendering_.Get(); rendering != nullptr && !rendering->LetsResourcesGo()) {
    return reporter.AppendInterfaceWait(*this, InterfaceIdFor<IRenderingService>(), rendering_.ref);
  }
  ResourceManager* manager = ResourceManager::Get();
  if (manager != nullptr) manager->Lock();
  // Overlays go before their node, since UnmountAll still uses it. Clearing the pointer then makes
  // GetGroup answer null and SetLanguage do nothing.
  for (uint32_t g : {kLocalised, kParticles, kAudio}) {
    UnmountAll(g);
    if (groups_[g].node != nullptr) groups_[g].node->Release();
    groups_[g].node = nullptr;
  }
  if (ResourceOverlayNode* main = groups_[kMain].node) {
    for (uint32_t slot = 0; slot < 4; ++slot) BuiltinResourceObjects::Release(main, 1, slot);
    UnmountAll(kMain);
    main->Release();
    groups_[kMain].node = nullptr;
  }
  // This drops only the reference taken at start-up; the application's node may live on, so the
  // built-in objects placed in it have to be removed by hand.
  if (ResourceOverlayNode* core = groups_[kCore].node) {
    for (uint32_t slot = 3; slot < 6; ++slot) BuiltinResourceObjects::Release(core, 0, slot);
    UnmountAll(kCore);
    core->Release();
    groups_[kCore].node = nullptr;
  }
  if (manager != nullptr) manager->Unlock();
  released_ = true;
  return true;
}

// Null for a number outside the groups, before start-up and after shutdown. No reference is added
// for the caller.
ResourceOverlayNode* StellarResourceManager::GetGroup(uint32_t group) const {
  return group < kGroups ? groups_[group].node : nullptr;
}

const char* StellarResourceManager::GetGroupName(uint32_t group) const {
  return group < kGroups ? kLayout[group].name : nullptr;
}

// Points at the live array, whose contents change with SetLanguage and shutdown.
const oArray<ResourceOverlay*>* StellarResourceManager::Mounted(uint32_t group) const {
  return group < kGroups ? &groups_[group].overlays : nullptr;
}

// Does nothing without a localised node, and the text is not kept: start-up asks the application
// for the language itself. Unmounting and mounting share one hold of the lock, so no other holder
// sees the group half changed. It does not wait for the load; IsLanguageLoaded tells when that is
// done.
void StellarResourceManager::SetLanguage(const oStringA& text) {
  if (groups_[kLocalised].node == nullptr || ResourceManager::Get() == nullptr) return;
  ResourceManager::Get()->Lock();
  UnmountAll(kLocalised);
  MountLocalised(text);
  ResourceManager::Get()->Unlock();
}

bool StellarResourceManager::IsResourceLoaded(const oStringA& qualifiedName) const {
  return BoundData(qualifiedName, groups_[kCore].node) != 0;
}

void* StellarResourceManager::GetResource(const oStringA& qualifiedName) const {
  return reinterpret_cast<void*>(BoundData(qualifiedName, groups_[kCore].node));
}

// The key is computed once, but the type is looked up on every call, so one registered later is
// still found. The cast gives null when there is none or it is of another class.
PrototypeResourceType* StellarResourceManager::Prototypes() const {
  // The prototype type registered with the resource system, if any.
  static const uint32_t key =
      ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("Prototype"), oStringA("prototype"), 1);
  return dynamic_cast<PrototypeResourceType*>(ResourceTypeInfo::FindByKey(key));
}

const ObjectPrototype* StellarResourceManager::GetPrototype(const oStringA& name) const {
  PrototypeResourceType* type = Prototypes();
  if (type == nullptr || groups_[kCore].node == nullptr) return nullptr;
  ResourcePrototypeSource source(*type, groups_[kCore].node);
  return source.FindPrototype(name);
}

// Unlike GetPrototype this also needs the provider's net context, through which the source reads
// for the given id; without it the answer is null.
const ObjectPrototype* StellarResourceManager::GetPrototypeForObject(const oStringA& name, ObjectId id) const {
  PrototypeResourceType* type = Prototypes();
  auto* provider = LookupInterface<IRootObjectProvider>();
  if (type == nullptr || provider == nullptr || provider->GetNetContext() == nullptr ||
      groups_[kCore].node == nullptr) {
    return nullptr;
  }
  ResourcePrototypeSource source(*type, groups_[kCore].node);
  return source.ReadForObject(*provider->GetNetContext(), id, name);
}
