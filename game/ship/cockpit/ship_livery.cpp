/*
 * Feeds a ship's paint and decal requests to its paint node and answers what the node asks for:
 * sweep values from the settings, placement from the rig. Requests are queued on the node and
 * advanced by Update, which is subscribed from secondary on to secondary off, while the priority
 * pass follows activation. The settings must be read before the defaults are applied. The node's
 * parameter sources move between an attached and a parked list, so that the rig holds them only
 * while the component is on.
 */
#include "game/ship/cockpit/ship_livery.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/priority_location.h"
#include "game/ship/cockpit/cockpit_ui_settings.h"

namespace ship_livery {

const UpdatePass<ShipLiveryComponent, &ShipLiveryComponent::prioritySlot_, float, &ShipLiveryComponent::PassPriority>
    kPriorityPass;
const UpdatePass<ShipLiveryComponent, &ShipLiveryComponent::updateSlot_, float, &ShipLiveryComponent::Update>
    kLiveryPass;

void BindHub(GameObject* owner, UpdateSlot& slot, InterfaceId hub) {
  slot.hub = ServiceRef(hub);
  if (owner != nullptr) owner->ResolveInParents(slot.hub);
}

}  // namespace ship_livery

// The node keeps a reference to this component and asks for the settings through it later, so it
// can be built while they are still empty; OnAttached fills them. settings_ is declared before
// node_ and so outlives it.
ShipLiveryComponent::ShipLiveryComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      node_(*this, LookupInterface<IItemDatabase>(), LookupInterface<ShipPaintResources>()) {
  ship_livery::BindHub(owner, prioritySlot_, InterfaceIdFor<GamePhaseHubB>());
  ship_livery::BindHub(owner, updateSlot_, InterfaceIdFor<GamePhaseHubE>());
}

ShipLiveryComponent::~ShipLiveryComponent() {
  if (prioritySubscribed_) SubscriberSlot::UnsubscribeLocal(prioritySlot_, ship_livery::kPriorityPass);
  if (updateSubscribed_) SubscriberSlot::UnsubscribeLocal(updateSlot_, ship_livery::kLiveryPass);
}

ShipLiveryComponent::Settings ShipLiveryComponent::ReadSettings(const void* data, uint32_t bytes) {
  Settings out;
  if (data == nullptr) return out;
  // The length has to be settled before the block is viewed as the record, because fields past its
  // end would be read otherwise.
  if (bytes < sizeof(ShipLiverySettings)) {
    ObjectLogFormat(1, "%s: settings of %u bytes are shorter than their %zu; the defaults are empty", kClassName, bytes,
                    sizeof(ShipLiverySettings));
    return out;
  }
  const auto& s = *static_cast<const ShipLiverySettings*>(data);
  const CockpitSettingsReader reader(data, bytes);
  // Gathers the outcome of all the texts, so several bad ones give a single log line.
  bool bad = false;
  auto text = [&](Ptr32<const char> slot) {
    bool ok = true;
    const char* t = reader.Text(slot, &ok);
    bad |= !ok;
    return t != nullptr ? oStringA(t) : oStringA();
  };
  out.defaultPaintJob = text(s.defaultPaintJob);
  out.defaultLiverySlot = text(s.defaultLiverySlot);
  out.defaultDecal = text(s.defaultDecal);
  for (uint32_t i = 0; i < kDecalSlots; ++i) out.decalPlacements[i] = text(s.decalPlacements[i]);
  if (bad) ObjectLogFormat(1, "%s: a settings text lies outside its block; it reads as empty", kClassName);
  for (int i = 0; i < 3; ++i) out.sweepDirection[i] = s.sweepDirection[i];
  out.sweepExtent = s.sweepExtent;
  out.sweepSpeed = s.sweepSpeed;
  out.decalApplyTime = s.decalApplyTime;
  return out;
}

IKinematicRig* ShipLiveryComponent::Rig() const { return LookupInterface<IKinematicRig>(); }

void ShipLiveryComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipLivery>(registry, this, clearing);
}

void ShipLiveryComponent::OnAttached() {
  // Comes first: both default calls below take their names from settings_.
  settings_ = ReadSettings(Data(), DataBytes());
  // What was applied before the ship was attached stays.
  if (node_.RequestedJobName().IsEmpty()) ApplyDefaultPaintJob(true);
  for (uint32_t i = 0; i < kDecalSlots; ++i) {
    if (node_.RequestedDecalName(i).IsEmpty()) ApplyDefaultDecal(i, true);
  }
}

void ShipLiveryComponent::OnActivated() {
  if (!prioritySubscribed_) {
    prioritySubscribed_ = SubscriberSlot::SubscribeLocal(prioritySlot_, ship_livery::kPriorityPass) != nullptr;
  }
  sound_.Activate(LookupInterface<IAudioService>());
}

void ShipLiveryComponent::OnDeactivated() {
  sound_.Deactivate();
  if (prioritySubscribed_) SubscriberSlot::UnsubscribeLocal(prioritySlot_, ship_livery::kPriorityPass);
  prioritySubscribed_ = false;
}

void ShipLiveryComponent::OnSecondaryOn() {
  node_.Unpark();
  if (!updateSubscribed_) {
    updateSubscribed_ = SubscriberSlot::SubscribeLocal(updateSlot_, ship_livery::kLiveryPass) != nullptr;
  }
}

void ShipLiveryComponent::OnSecondaryOff() {
  // The node draws through parameter sources on the rig's model.
  node_.Park();
  if (updateSubscribed_) SubscriberSlot::UnsubscribeLocal(updateSlot_, ship_livery::kLiveryPass);
  updateSubscribed_ = false;
}

bool ShipLiveryComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  // The node is asked only once the rig is ready, since AttachSource needs a rig to take the
  // sources.
  const IKinematicRig* rig = Rig();
  if (rig != nullptr && rig->IsReady()) return node_.BecomeReady(reporter);
  return AppendInterfaceWait<IKinematicRig>(reporter, GetOwnerHandle());
}

void ShipLiveryComponent::ApplyDefaultPaintJob(bool atOnce) {
  ApplyPaintJob(settings_.defaultLiverySlot.Text(), settings_.defaultPaintJob.Text(), atOnce);
}

void ShipLiveryComponent::ApplyPaintJob(const char* liverySlot, const char* paintJob, bool atOnce) {
  // QueuePaintJob takes the job before the livery slot, the reverse of this method's own
  // parameters. Null names go in as empty texts.
  node_.QueuePaintJob(oStringA(paintJob != nullptr ? paintJob : ""), oStringA(liverySlot != nullptr ? liverySlot : ""),
                      atOnce ? 0 : 1);
  if (!atOnce && sound_.IsAvailable()) sound_.Start(settings_.sweepExtent);
}

void ShipLiveryComponent::ApplyDefaultDecal(uint32_t slot, bool atOnce) {
  // The range check guards the index into decalPlacements: slots 0 to 2 are valid, 3 is ignored.
  // With no default decal set the slot keeps what it has.
  if (settings_.defaultDecal.IsEmpty() || slot >= kDecalSlots) return;
  ApplyDecal(slot, settings_.decalPlacements[slot].Text(), settings_.defaultDecal.Text(), atOnce);
}

void ShipLiveryComponent::ApplyDecal(uint32_t slot, const char* placement, const char* decal, bool atOnce) {
  if (slot >= kDecalSlots) return;
  node_.QueueDecal(slot, oStringA(placement != nullptr ? placement : ""), oStringA(decal != nullptr ? decal : ""),
                   atOnce ? 0 : 1, 0);
}

bool ShipLiveryComponent::Update(float dt) {
  if (node_.TransitionRunning() && sound_.IsActive()) {
    const float p = node_.SweepPosition();
    // The position is the one reached before this pass, as the node is advanced further down. With
    // an extent of 10, a position of 10 still feeds the sound and 10.5 ends it.
    if (settings_.sweepExtent < p) {
      sound_.End();
    } else {
      sound_.Progress(dt, p);
    }
  }
  node_.Update(dt);
  return false;
}

bool ShipLiveryComponent::PassPriority(float) {
  // Without a location the node keeps the last priority it was given.
  if (const auto* location = LookupInterface<IPriorityLocation>()) node_.priority = location->GetPriority();
  return false;
}

void ShipLiveryComponent::PaintNode::AttachSource(MaterialParameterSource* source) {
  IKinematicRig* rig = owner_.Rig();
  // Recorded only when the rig accepted it, so attached_ lists just what has to be taken off
  // again.
  if (rig != nullptr && rig->AddMaterialSource(source)) attached_.push_back(source);
}

void ShipLiveryComponent::PaintNode::DetachSource(MaterialParameterSource* source) {
  const auto found = std::find(attached_.begin(), attached_.end(), source);
  if (found == attached_.end()) return;
  attached_.erase(found);
  if (IKinematicRig* rig = owner_.Rig()) rig->RemoveMaterialSource(source);
}

void ShipLiveryComponent::PaintNode::Park() {
  IKinematicRig* rig = owner_.Rig();
  for (MaterialParameterSource* source : attached_) {
    if (rig != nullptr) rig->RemoveMaterialSource(source);
    // Kept even when there is no rig, so Unpark can offer the source again.
    parked_.push_back(source);
  }
  attached_.clear();
}

void ShipLiveryComponent::PaintNode::Unpark() {
  std::vector<MaterialParameterSource*> parked;
  // Emptied before the loop, so a second Unpark finds nothing and no source is attached twice.
  parked.swap(parked_);
  for (MaterialParameterSource* source : parked) AttachSource(source);
}

MaterialParamVector ShipLiveryComponent::PaintNode::LocalSweepDirection() const {
  const float* d = owner_.settings_.sweepDirection;
  // The fourth lane is 0 because this is a direction, which a translation must not move.
  return MaterialParamVector{{d[0], d[1], d[2], 0.0f}};
}

ShipPaintTransform ShipLiveryComponent::PaintNode::Transform() const {
  ShipPaintTransform out;
  const IKinematicRig* rig = owner_.Rig();
  // Without a rig the node gets the default-built transform. Otherwise the rig is read at each
  // call, so the result follows the ship as it moves.
  if (rig == nullptr) return out;
  const oMatrix44 world = rig->GetWorldTransform();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.rows[r][c] = world.rows[r].Lane(c);
  }
  for (int c = 0; c < 3; ++c) out.origin[c] = world.translation.Lane(c);
  return out;
}
