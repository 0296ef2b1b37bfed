/*
 * Runs an item's cinematic through a manager that lives from Start to Stop, with the frame pass
 * driving it in between. The constructor finds the item and its data, and Start builds the
 * manager, gives it the actor resolver and track kinds, and begins playback. The resolver answers
 * the player's actor requests from two maps, one of spawned objects it must kill and one of
 * bindings that only lend an object. The track kinds also share the memory block that holds the
 * playing description.
 */
#include "game/cameras/cinematic_activity.h"

#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"
#include "engine/objects/object_factory.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/spawn_context.h"
#include "game/items/item_load_waits.h"
#include "src/core/cinematic/cinematic_player.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"

const UpdatePass<CinematicActivity, &CinematicActivity::slot_, float, &CinematicActivity::Advance>
    CinematicActivity::kPass;

namespace {

// A text slot of the description's data (null when it names no text that
// ends inside the arena).
const char* ArenaText(uint32_t slot) {
  ResourceArena* arena = ResourceArena::Get();
  return slot != 0 && arena != nullptr ? arena->TextAt(slot) : nullptr;
}

}  // namespace

// --- CinematicActorBinding --------------------------------------------------

ISequenceActor* CinematicActorBinding::Actor() const { return handle_.GetInterface<ISequenceActor>(); }

bool CinematicActorBinding::IsPending() {
  ISequenceActor* actor = Actor();
  return actor != nullptr && actor->IsPending();
}

// An object that offers no ISequenceActor counts as ready here and as not pending above, so a
// binding that has lost its actor reports nothing to wait for.
bool CinematicActorBinding::IsReady() {
  ISequenceActor* actor = Actor();
  return actor == nullptr || actor->IsReady();
}

void CinematicActorBinding::Activate() {
  if (ISequenceActor* actor = Actor()) actor->Activate();
}

void CinematicActorBinding::Deactivate() {
  if (ISequenceActor* actor = Actor()) actor->Deactivate();
}

void* CinematicActorBinding::QueryActorInterface(InterfaceId id) const {
  return handle_.IsGoingLiveOrLater() ? handle_.QueryInterface(id) : nullptr;
}

// --- CinematicObjectResolver ------------------------------------------------

CinematicObjectResolver::CinematicObjectResolver(IActivityOwner* owner) {
  if (owner == nullptr) return;
  cache_ = owner->LookupInterface<ICinematicActorCache>();
  spawner_ = owner->LookupInterface<IPrototypeSpawner>();
  spawnMode_ = owner->LookupInterface<ISpawnModeQuery>();
  stacks_ = owner->LookupInterface<ICameraStackService>();
  location_ = owner->LookupInterface<ILocationContext>();
}

CinematicObjectResolver::~CinematicObjectResolver() {
  // Kills spawned objects the player has not released. Borrowed objects live on, as only their
  // bindings go with the map.
  for (auto& [actor, handle] : spawned_) handle.KillObject(0);
}

bool CinematicObjectResolver::Resolve(const CinematicItem* item, CinematicActor** actor, bool* borrowed) {
  if (item == nullptr) return false;
  const uint32_t flags = item->words[2];
  // The existing-actor bit decides alone when it is set: with flags 3, a failed cache lookup
  // returns false and no spawn is tried. The outputs are written only on success.
  if ((flags & kExistingActor) != 0) {
    GameObjectHandle handle;
    ISequenceActor* found = nullptr;
    if (cache_ == nullptr || !cache_->Find(item->words[0], &handle, &found)) return false;
    auto binding = std::make_unique<CinematicActorBinding>(handle);
    // The raw pointer is taken before the move, which leaves the unique_ptr null. It is both the
    // map key and the pointer lent to the player.
    CinematicActorBinding* lent = binding.get();
    borrowed_[lent] = std::move(binding);
    *actor = lent;
    *borrowed = true;
    return true;
  }
  if ((flags & kSpawnedActor) != 0) {
    GameObjectHandle made;
    ISequenceActor* spawned = Spawn(ArenaText(item->words[1]), &made);
    if (spawned == nullptr) return false;
    spawned_[spawned] = made;
    *actor = spawned;
    *borrowed = false;
    return true;
  }
  return false;
}

oMatrix44 CinematicObjectResolver::MainViewTransform() const {
  oMatrix44 transform = oMatrix44::Identity();
  GameObjectHandle context;
  if (location_ != nullptr) location_->GetObject(&context);
  const ICameraStack* stack = stacks_ != nullptr ? stacks_->FindStack(kMainView) : nullptr;
  // The camera is used only when the location's object is live; otherwise the transform stays
  // identity. The half turn below applies in both cases, about the transform's own second row.
  if (stack != nullptr && context.IsLive()) transform = stack->TopCamera()->transform;
  // The actor faces back towards the camera.
  transform.RotateAboutAxis(Normalise3(transform.rows[1]), kFaceBack);
  return transform;
}

ISequenceActor* CinematicObjectResolver::Spawn(const char* prototype, GameObjectHandle* made) {
  if (spawner_ == nullptr || prototype == nullptr) return nullptr;
  // With no spawn mode service the object is made local.
  const bool local = !(spawnMode_ != nullptr && spawnMode_->SpawnsShared());
  GameObjectHandle object = spawner_->CreateObject(prototype, local, GameObjectHandle());
  if (!object.IsSet()) return nullptr;
  auto* actor = object.GetInterfacePlain<ISequenceActor>();
  if (actor == nullptr) {
    // Nothing the player could drive: the object does not stay.
    object.KillObject(0);
    return nullptr;
  }
  // Placement is set before GoLive, so the object already has its starting transform when it goes
  // live.
  if (auto* placement = object.GetInterfacePlain<IObjectPlacement>()) {
    placement->SetInitialTransform(object, MainViewTransform());
  }
  if (GameObject* live = GameObject::FromHandle(object)) live->GoLive();
  object.SetGoLiveFlag(true);
  *made = object;
  return actor;
}

void CinematicObjectResolver::Release(CinematicActor* actor) {
  if (auto spawned = spawned_.find(actor); spawned != spawned_.end()) {
    spawned->second.KillObject(0);
    spawned->second.Reset();
    spawned_.erase(spawned);
    return;
  }
  // Searched by comparison because the keys are binding pointers, and map find would not accept
  // the base-class pointer the player hands back. An actor found in neither map is ignored.
  for (auto it = borrowed_.begin(); it != borrowed_.end(); ++it) {
    if (it->first == actor) {
      borrowed_.erase(it);
      return;
    }
  }
}

// --- CinematicActivity ------------------------------------------------------

CinematicActivity::CinematicActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    items_ = owner->LookupInterface<IItemDatabase>();
    holder_ = owner->LookupInterface<ICinematicActivityHolder>();
    slot_.BindHub(owner->LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  }
  if (items_ != nullptr) {
    if (const char* name = ArenaText(Param(0))) {
      item_ = items_->FindItem(name);
      data_ = item_.GetDataRef();
    }
  }
  if (holder_ != nullptr) holder_->SetActivity(this);
}

CinematicActivity::~CinematicActivity() {
  // The explicit order matters. The playing reference goes before the manager that filled it, and
  // the manager goes while kinds_ still exists; kinds_ is declared after manager_, so default
  // member destruction would take it first.
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  playing_.Reset();
  manager_.reset();
}

bool CinematicActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // The wait is appended only while the data is not loaded, and its result then decides readiness.
  return data_.IsLoaded() || AppendItemDataWait(&reporter, item_, data_);
}

void CinematicActivity::Start() {
  if (slot_.Hub() != nullptr) SubscriberSlot::SubscribeLocal(slot_, kPass);
  ResourceObject* scope = data_.Unit() != nullptr ? data_.Unit()->DataScope() : nullptr;
  manager_ = std::make_unique<CinematicManager>(CinematicContext(scope, nullptr, nullptr));
  // The resolver and track kinds are in place before CreateAndPlay, and FindBlock comes last
  // because it reads the description from the player that call creates.
  manager_->AddResolver(new CinematicObjectResolver(Owner()));
  kinds_.RegisterWith(manager_->Factories());
  manager_->SetEnabled(true);
  manager_->CreateAndPlay(&playing_, item_.GetName().Text(), nullptr, kCinematicDefault);
  FindBlock();
}

void CinematicActivity::FindBlock() {
  // Emptied first, so each early return below leaves no block from an earlier run.
  kinds_.block = CinematicBlock();
  const CinematicDesc* description = playing_.Player() != nullptr ? playing_.Player()->Description() : nullptr;
  ResourceArena* arena = ResourceArena::Get();
  if (description == nullptr || arena == nullptr) return;
  // The description the player validated, found again for its block.
  ResourceRef ref(oStringA::FromFormat("%s:cinematic", item_.GetName().Text()), playing_.Player()->Context().scope);
  ResourceLock lock;
  const ResourceEntry* entry = ref.Entry();
  // The entry found by name, such as "intro:cinematic" for item "intro", counts only if its data
  // sits at the very address the player uses. Another resource under that name leaves the block
  // empty.
  if (entry == nullptr || entry->loadInfo == nullptr || ref.DataAddress() != reinterpret_cast<uintptr_t>(description)) {
    return;
  }
  // The block is looked up by the description's offset in the arena, and base is the start of the
  // arena, not of the block.
  const ResourceLoadInfo::BlockSpan span = entry->loadInfo->FindBlock(arena->OffsetOf(description));
  kinds_.block.base = reinterpret_cast<const uint8_t*>(arena->Base());
  kinds_.block.start = span.start;
  kinds_.block.size = span.size;
}

bool CinematicActivity::Advance(float dt) {
  if (manager_ != nullptr) manager_->Update(dt);
  return false;
}

void CinematicActivity::Stop() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  if (manager_ != nullptr) manager_->SetEnabled(false);
  playing_.Reset();
  manager_.reset();
  kinds_.block = CinematicBlock();
  if (holder_ != nullptr) holder_->ClearActivity(this);
}

// --- CinematicActivityHolderComponent ---------------------------------------

void CinematicActivityHolderComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICinematicActivityHolder>(registry, this, clearing);
}

Activity* CinematicActivityHolderComponent::ClearActivity(Activity* activity) {
  // Clears only its own entry: if B has replaced A, ClearActivity(A) leaves B held. The argument
  // is returned either way.
  if (activity_ == activity) activity_ = nullptr;
  return activity;
}
