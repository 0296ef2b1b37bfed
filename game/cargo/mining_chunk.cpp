/*
 * Runs a mined fragment from spawn to removal. The authority picks a model from the mineral mix,
 * and replication brings that choice to the other machines; readiness waits for it, then for
 * location, rig and audio, and binds the physics body. Activation adds the octree entry,
 * signature, idle sound and three frame passes, which deactivation removes. While active, the
 * passes exchange poses between location and body and run down the lifetime, which doubles as
 * health; at zero the authority kills the object.
 */
#include "game/cargo/mining_chunk.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/physics/body.h"
#include "game/cargo/cargo_arena.h"
#include "game/cargo/mineral_contents.h"
#include "game/cargo/rig_root.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/replicated_values.h"
#include "game/items/item_handle_variable.h"
#include "game/physics/loose_octree_interface.h"
#include "src/core/serialisation/random.h"

namespace {

const UpdatePass<MiningChunkComponent, &MiningChunkComponent::syncRequestSlot_, float,
                 &MiningChunkComponent::SyncBodyOnRequest>
    kSyncRequestPass;
const UpdatePass<MiningChunkComponent, &MiningChunkComponent::lifetimeSlot_, float,
                 &MiningChunkComponent::UpdateLifetime>
    kLifetimePass;
const UpdatePass<MiningChunkComponent, &MiningChunkComponent::syncSlot_, float, &MiningChunkComponent::SyncBody>
    kSyncPass;

constexpr uint32_t kMiningModelWord = 10;  // definition word: {names, count}

}  // namespace

// Weighted choice by running sum: with fractions 0.2, 0.5 and 0.3 and r = 0.6, the sum reaches
// 0.2, then 0.7, so index 1 is picked. If rounding keeps the sum below r the last entry wins; an
// empty list gives -1.
int32_t PickMineralIndex(const oArray<FragmentShare>& contents, float r) {
  float running = 0.0f;
  for (uint32_t i = 0; i < contents.Count(); ++i) {
    running += contents[i].fraction;
    if (running >= r) return static_cast<int32_t>(i);
  }
  return contents.IsEmpty() ? -1 : static_cast<int32_t>(contents.Count()) - 1;
}

MiningChunkComponent::MiningChunkComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // Copies the whole description, so data must point at a full one; with null the member defaults
  // stay.
  if (data != nullptr) std::memcpy(&description_, data, sizeof(description_));
  remaining_ = description_.lifetime;
  items_ = LookupInterface<IItemDatabase>();
}

MiningChunkComponent::~MiningChunkComponent() {
  Subscribe(false);
  // Covers a chunk destroyed without being deactivated; OnDeactivated nulls the pointer, so the
  // item isn't deleted twice.
  if (octreeItem_ != nullptr) {
    octreeItem_->Remove();
    delete octreeItem_;
  }
}

void MiningChunkComponent::Subscribe(bool on) {
  // The flag makes repeated calls harmless, which lets both OnDeactivated and the destructor
  // unsubscribe.
  if (on == subscribed_) return;
  if (on) {
    SubscriberSlot::SubscribeFrameUpdate(syncRequestSlot_, kSyncRequestPass);
    SubscriberSlot::SubscribeFrameUpdate(lifetimeSlot_, kLifetimePass);
    SubscriberSlot::SubscribeFrameUpdate(syncSlot_, kSyncPass);
  } else {
    SubscriberSlot::UnsubscribeFrameUpdate(syncRequestSlot_, kSyncRequestPass);
    SubscriberSlot::UnsubscribeFrameUpdate(lifetimeSlot_, kLifetimePass);
    SubscriberSlot::UnsubscribeFrameUpdate(syncSlot_, kSyncPass);
  }
  subscribed_ = on;
}

void MiningChunkComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMiningChunk>(registry, this, clearing);
  RegisterInterface<ICollectable>(registry, this, clearing);
  RegisterInterface<IHealth>(registry, this, clearing);
}

// The handlers returned here are what Collect and SetLinkedObject call later. The member addresses
// passed to the variables also identify them in GatherChangesAsAuthority, so both places must name
// the same members.
void MiningChunkComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  destroy_ = dispatcher.AddRemoteHandler<>(1, 14, std::function<void()>([this] { GetOwnerHandle().KillObject(0); }));
  setLinked_ = dispatcher.AddRemoteHandler<GameObjectHandle>(
      1, kRouteAuthority,
      std::function<void(const GameObjectHandle&)>([this](const GameObjectHandle& object) { linkedObject_ = object; }));
  dispatcher.AddVariable(MakeReplicatedVariable(&linkedObject_));
  dispatcher.AddVariable(MakeReplicatedVariable(&modelItem_));
  dispatcher.AddVariable(MakeReplicatedVariable(&contents_));
}

void MiningChunkComponent::GatherChangesAsAuthority() {
  if (!markOnGather_) return;
  // One request marks the variables once; it is used up even if there is no dispatcher at that
  // moment.
  markOnGather_ = false;
  if (MessageDispatcher* dispatcher = GetNetObjectService()) {
    dispatcher->MarkChanged(&linkedObject_);
    dispatcher->MarkChanged(&modelItem_);
    dispatcher->MarkChanged(&contents_);
  }
}

void MiningChunkComponent::AddMineral(const ItemHandle& material, float fraction) {
  // The floor gives every mineral some weight in the model choice: 0.001 becomes 0.01, and 3
  // becomes 1. A material added twice stays as two entries.
  const float kept = fraction >= 0.01f ? std::min(fraction, 1.0f) : 0.01f;  // NaN too gives 0.01
  contents_.Append(FragmentShare{material, kept});
}

void MiningChunkComponent::SetLinkedObject(const GameObjectHandle& object) {
  // The call's result tells whether to make the change on this machine as well; without a
  // registered handler it is made here directly. Collect follows the same pattern.
  const bool here = setLinked_ == nullptr || setLinked_->Call(object);
  if (here) linkedObject_ = object;
}

void MiningChunkComponent::Collect() {
  const bool here = destroy_ == nullptr || destroy_->Call();
  if (here) GetOwnerHandle().KillObject(0);
}

float MiningChunkComponent::GetHealthFraction() const {
  // With a lifetime of 60 and 15 left this is 0.25. A lifetime of zero or less gives 0 without
  // dividing.
  return description_.lifetime > 0.0f ? remaining_ / description_.lifetime : 0.0f;
}

ItemHandle MiningChunkComponent::ModelFromNames(const uint32_t* names, uint32_t count) const {
  if (names == nullptr || count == 0 || items_ == nullptr) return ItemHandle();
  const int32_t pick = RandomInt(static_cast<int32_t>(count) - 1);
  // The names are themselves arena slots. The modulo keeps the index inside the list whatever the
  // random call returns, and count is known to be nonzero here.
  const char* name = cargo_detail::ArenaText(names[static_cast<uint32_t>(pick) % count]);
  return name != nullptr ? items_->FindItem(name) : ItemHandle();
}

void MiningChunkComponent::ChooseModel() {
  // Other machines return at once and get modelItem_ through its replicated variable, so that all
  // show the same model.
  if (!GetOwnerHandle().HasLocalAuthority()) return;
  float sum = 0.0f;
  for (const FragmentShare& share : contents_) sum += share.fraction;
  // The draw is scaled to the actual sum, so the fractions act as weights and needn't add up to 1:
  // 0.5 and 1.5 have a sum of 2.
  const int32_t index = PickMineralIndex(contents_, RandomFloat(sum));
  const FragmentShare* picked = index >= 0 ? &contents_[static_cast<uint32_t>(index)] : nullptr;
  ItemHandle model;
  if (picked != nullptr) {
    uint32_t namesSlot = 0;
    uint32_t count = 0;
    if (picked->material.ReadDefinitionWord(kMiningModelWord, 0, &namesSlot) &&
        picked->material.ReadDefinitionWord(kMiningModelWord, 1, &count) && count != 0) {
      model = ModelFromNames(cargo_detail::ArenaRecord<uint32_t>(namesSlot, count), count);
    }
  }
  // The default list serves three cases: no minerals, a mineral without a usable name list, and a
  // chosen name that led to no item.
  if (model.IsEmpty()) {
    model =
        ModelFromNames(cargo_detail::ArenaRecord<uint32_t>(description_.defaultModels, description_.defaultModelCount),
                       description_.defaultModelCount);
  }
  modelItem_ = model;
  if (auto* shown = cargo_detail::OwnInterfaceOf<IModelComponent>(*this))
    shown->ShowModel(modelItem_, modelItem_.GetName());
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
}

// This can run many times before it succeeds, each time from the top, so the audio part and its
// object are created only if absent. The model comes first because the sound name is read from it.
// Missing audio, location or rig doesn't hold the chunk back; one that exists but isn't ready
// does.
bool MiningChunkComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (modelItem_.IsEmpty()) return reporter.AddReasonText("Waiting for a m_modelItem to be set.");
  if (audio_ == nullptr) {
    if (auto* factory = LookupInterface<IComponentAudioFactory>()) audio_ = factory->CreateAudioPart(this);
  }
  if (audio_ != nullptr && !audio_->HasAudioObject()) {
    const char* sound = cargo_detail::ArenaText(modelItem_.GetDefinition19());
    audio_->CreateAudioObject(oStringA(sound != nullptr ? sound : ""), kSoundVariant, 0);
  }
  const auto* location = cargo_detail::OwnInterfaceOf<ILocation>(*this);
  if (location != nullptr && !location->IsValid()) {
    return reporter.AddReasonText("Location is not ready yet - auth and proxy ws transforms have not been set");
  }
  auto* rig = cargo_detail::OwnInterfaceOf<IKinematicRig>(*this);
  if (rig != nullptr && !rig->IsReady()) return reporter.AddReasonText("KRig is not ready yet.");
  if (audio_ != nullptr && !audio_->IsReady()) {
    return reporter.AddReasonText("m_audio is not ready / has not yet loaded soundbanks associated with it");
  }
  // Stored only after every wait has passed, so the frame passes don't get a body or rig from a
  // half-finished attempt.
  rig_ = rig;
  // A rig without a body leaves the chunk where its location puts it.
  body_ = rig != nullptr ? rig->GetRigBody() : nullptr;
  cargo_detail::BindRootBody(body_);
  if (location != nullptr) {
    cargo_detail::CopyLocationIntoBody(body_, *location, false);
    // The rig root gets the same location as the body, so both start from one pose.
    if (rig_ != nullptr) {
      oMatrix44 transform;
      location->GetTransform(&transform);
      rig_->SetRootTransform(transform);
    }
  }
  return true;
}

// Builds text with minerals numbered from 1: two with keys a and b give
// "$MiningChunk_of_2:#item1=a:#item2=b;". An empty list gives "$MiningChunk_of_0;".
void MiningChunkComponent::RebuildDisplayToken() {
  oStringA token = oStringA::FromFormat("$MiningChunk_of_%u", contents_.Count());
  for (uint32_t i = 0; i < contents_.Count(); ++i) {
    token = oStringA::FromFormat("%s:#item%u=%s", token.Text(), i + 1, contents_[i].material.GetNameKey().Text());
  }
  displayToken_ = oStringA::FromFormat("%s;", token.Text());
}

void MiningChunkComponent::OnActivated() {
  // The null checks here and on the signature keep a second activation from adding another entry
  // or provider. Without a location the octree item starts at the origin.
  if (octreeItem_ == nullptr) {
    if (auto* octree = LookupInterface<ILooseOctree>()) {
      oMatrix44 transform = oMatrix44::Identity();
      if (const auto* location = cargo_detail::OwnInterfaceOf<ILocation>(*this)) location->GetTransform(&transform);
      OctreeItemArgs args;
      args.userWord = kOctreeKind;
      args.handle = GetOwnerHandle();
      octreeItem_ = octree->CreateItem(transform.translation, oVector4::Splat(1.0f), args);
    }
  }
  if (signature_ == nullptr) {
    signature_ = LookupInterface<ISignature>();
    if (signature_ != nullptr) signature_->AddProvider(this);
  }
  // Kinds 1 and 2 have their own sounds; every other value falls back to rock.
  const char* prefix = kind_ == 1 ? "MiningIce_" : kind_ == 2 ? "MiningMetal_" : "MiningRock_";
  idleSoundName_ = oStringA::FromFormat("%sidle", prefix);
  if (audio_ != nullptr && audio_->HasAudioObject()) {
    audio_->SubscribeUpdate();
    idleSound_ = audio_->CreateEvent(idleSoundName_, kIdleSoundFlags);
    if (idleSound_ != nullptr) idleSound_->Play();
  }
  RebuildDisplayToken();
  Subscribe(true);
}

float MiningChunkComponent::SensorValue(uint32_t index) const {
  return cargo_detail::SensorRecordValue(modelItem_, index);
}

void MiningChunkComponent::OnDeactivated() {
  if (octreeItem_ != nullptr) {
    octreeItem_->Remove();
    delete octreeItem_;
    octreeItem_ = nullptr;
  }
  // The signature was given this object's address, so it has to be withdrawn before the component
  // goes away.
  if (signature_ != nullptr) signature_->RemoveProvider(this);
  signature_ = nullptr;
  // The idle event came from the audio part, so it is let go before that part releases its audio
  // object.
  idleSound_.reset();
  if (audio_ != nullptr) audio_->ReleaseAudioObject();
  Subscribe(false);
}

bool MiningChunkComponent::SyncBodyOnRequest(float) {
  // Without a body the request stays set and is served once there is one. The final true in the
  // copy below is what sets it apart from the regular SyncBody.
  if (!bodySyncRequest_ || body_ == nullptr) return false;
  if (const auto* location = cargo_detail::OwnInterfaceOf<ILocation>(*this))
    cargo_detail::CopyLocationIntoBody(body_, *location, true);
  bodySyncRequest_ = false;
  return false;
}

bool MiningChunkComponent::SyncBody(float) {
  if (body_ == nullptr) return false;
  if (const auto* location = cargo_detail::OwnInterfaceOf<ILocation>(*this))
    cargo_detail::CopyLocationIntoBody(body_, *location, false);
  return false;
}

bool MiningChunkComponent::UpdateLifetime(float dt) {
  const GameObjectHandle self = GetOwnerHandle();
  const bool authority = self.HasLocalAuthority();
  if (authority && GetOwner() != nullptr && description_.replicationPeriod > 0.0f) {
    // Urgency grows by the share of the period that has passed: with a period of 0.5 s and frames
    // of 0.1 s each adds 0.2, so five frames add up to 1. A period of zero or less adds none and
    // avoids the division.
    GetOwner()->AddReplicationUrgency(dt / description_.replicationPeriod, 1.0f);
  }
  // Counted down on every machine, so the health fraction falls on proxies too without being sent.
  remaining_ -= dt;
  // The body's pose goes out to the world transform and rig before the octree item is moved from
  // the location below.
  if (body_ != nullptr) {
    if (auto* world = cargo_detail::OwnInterfaceOf<IWorldTransform>(*this)) {
      world->SetFromBody(body_->linearVelocity, body_->angularVelocity, body_->transform, -1.0f, 1);
    }
    if (rig_ != nullptr) rig_->SetRootTransform(body_->transform);
  }
  if (octreeItem_ != nullptr) {
    if (const auto* location = cargo_detail::OwnInterfaceOf<ILocation>(*this)) {
      oMatrix44 transform;
      location->GetTransform(&transform);
      octreeItem_->SetPosition(transform.translation);
    }
  }
  // Proxies may reach zero but leave the kill to the authority. killed_ ensures later passes don't
  // ask for it again.
  if (remaining_ <= 0.0f && authority && !killed_) {
    killed_ = true;
    self.KillObject(0);
  }
  return false;
}
