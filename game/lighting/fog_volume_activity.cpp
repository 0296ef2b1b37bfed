/*
 * Shows one fog volume described by a checked parameter record and keeps it at a rig node or at
 * the rig itself. The constructor validates the record and finds the services, Start resolves the
 * node, and the frame update creates the volume when needed and then moves it. Stop ends the
 * updates and leaves destruction to a second pass on the same hub. Readiness to be destroyed waits
 * for that pass, so the object outlives its volume.
 */
#include "game/lighting/fog_volume_activity.h"

#include <cmath>

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/lighting/rig_light_activity.h"

namespace fog_volume_activity_detail {

oVector4 Lane0(float v) { return oVector4(v, 0.0f, 0.0f, 0.0f); }
oVector4 Three(const float v[3]) { return oVector4(v[0], v[1], v[2], 0.0f); }

bool AllFinite(const FogVolumeActivityParams& p) {
  // Walks from the first size to the last offset component as one run of floats, so the fields
  // between them have to stay floats without gaps.
  const float* first = p.size;
  const float* last = p.offset + 3;
  for (const float* f = first; f != last; ++f) {
    if (!std::isfinite(*f)) return false;
  }
  return true;
}

}  // namespace fog_volume_activity_detail

CheckedLightDefinition<FogVolumeActivityParams> CheckFogVolumeActivityParams(const uint32_t* block, uint32_t words,
                                                                             const ActivityDataSpan& data) {
  CheckedLightDefinition<FogVolumeActivityParams> checked;
  // The product is taken in 64 bits because 0x40000000 words times 4 would wrap to 0 in 32 bits. A
  // longer record is accepted.
  if (block == nullptr || uint64_t{words} * 4 < sizeof(FogVolumeActivityParams)) {
    checked.reason = "the record is shorter than its layout";
    return checked;
  }
  const auto* record = reinterpret_cast<const FogVolumeActivityParams*>(block);
  if (!record->node.IsNull()) {
    const char* name = ActivityDataTextAt(data, record->node.Offset());
    if (name == nullptr) {
      checked.reason = "the node name leaves the data";
      return checked;
    }
    // Stored before the remaining checks so that a later refusal can still be logged with the
    // name.
    checked.name = name;
  }
  if (record->shape > kFogPlanetRingSphere) {
    checked.reason = "the shape is not 0 to 3";
  } else if (!fog_volume_activity_detail::AllFinite(*record)) {
    checked.reason = "sizes, parameters or vectors are not finite";
  } else {
    // Set only when every check has passed; a null record is how the caller recognises a refusal.
    checked.record = record;
  }
  return checked;
}

const UpdatePassInvoker& FogVolumeActivity::UpdateKey() {
  static const UpdatePass<FogVolumeActivity, &FogVolumeActivity::updateSlot_, float, &FogVolumeActivity::Update> key;
  return key;
}

// Release has its own slot and key, so it can be joined while the update pass is being left.
const UpdatePassInvoker& FogVolumeActivity::ReleaseKey() {
  static const UpdatePass<FogVolumeActivity, &FogVolumeActivity::releaseSlot_, float, &FogVolumeActivity::Release> key;
  return key;
}

FogVolumeActivity::FogVolumeActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  const CheckedLightDefinition<FogVolumeActivityParams> checked = CheckFogVolumeActivityParams(block, words, Data());
  params_ = checked.record;
  // A refused record leaves the activity constructed but idle: Start finds no node and Update
  // returns at once.
  if (params_ == nullptr) LogRefusedLightDefinition(kClassName, checked);
  if (owner != nullptr) {
    volumes_ = owner->LookupInterface<IFogVolumes>();
    ownRig_ = owner->LookupInterface<IKinematicRig>();
    const GameObject* object = owner->GetGameObject();
    const GameObject* parent = object != nullptr ? object->Parent() : nullptr;
    if (parent != nullptr) {
      parentRig_ = static_cast<IKinematicRig*>(parent->LookupInterface(InterfaceIdFor<IKinematicRig>()));
    }
  }
  updateSlot_.BindHub(&gFrameUpdateHub);
  releaseSlot_.BindHub(&gFrameUpdateHub);
}

FogVolumeActivity::~FogVolumeActivity() {
  // Both passes are left first, so neither can call into the object once it is gone. This also
  // covers destruction without a Stop.
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdateKey());
  SubscriberSlot::UnsubscribeLocal(releaseSlot_, ReleaseKey());
  volume_.Destroy();
}

IKinematicRig* FogVolumeActivity::ChosenRig() const {
  // There is no fallback to the own rig: when the parent has none, the result is null.
  if (params_ != nullptr && params_->useParentRig != 0) return parentRig_;
  return ownRig_;
}

bool FogVolumeActivity::IsReadyToStart(ReadinessReporter& reporter) {
  return ReportLightRigReady(*this, ChosenRig(), reporter);
}

void FogVolumeActivity::Start() {
  node_ = nullptr;
  IKinematicRig* rig = ChosenRig();
  // The name lookup service has no implementation here: a name from it
  // names no node.
  if (params_ != nullptr && params_->nodeFromLookup == 0 && !params_->node.IsNull() && rig != nullptr) {
    const char* name = DataText(params_->node.Offset());
    // A missing or empty name leaves node_ null, and Update then follows the rig's world
    // transform. The lookup happens only here, so a later change of rig outputs is not noticed
    // until the next Start.
    if (name != nullptr && name[0] != '\0') node_ = rig->FindOutput(name);
  }
  started_ = true;
  SubscriberSlot::SubscribeLocal(updateSlot_, UpdateKey());
}

void FogVolumeActivity::Stop() {
  started_ = false;
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdateKey());
  // Without a live volume there is nothing to release, and the activity is ready to be destroyed
  // straight away.
  if (volume_.IsLive()) {
    releasing_ = true;
    SubscriberSlot::SubscribeLocal(releaseSlot_, ReleaseKey());
  }
}

bool FogVolumeActivity::IsReadyToDestroy(ReadinessReporter&) { return !volume_.IsLive() && !started_ && !releasing_; }

bool FogVolumeActivity::Update(float) {
  using namespace fog_volume_activity_detail;
  if (!started_ || params_ == nullptr) return false;
  const FogVolumeActivityParams& p = *params_;
  // Creation is tried again each frame while the handle is not live, and the placement below runs
  // in the same call, so a new volume does not wait a frame for its position.
  if (!volume_.IsLive() && volumes_ != nullptr) {
    const oVector4 zero = oVector4::Splat(0.0f);
    const oVector4 colour(p.colour[0], p.colour[1], p.colour[2], p.colour[3]);
    const int32_t variant = p.variant;
    // How much of size counts depends on the shape: with sizes 4, 2, 9 a sphere uses 4, a cylinder
    // 4 and 2, and a box all three. The spheres also take no axis.
    switch (p.shape) {
      case kFogSphere:
      case kFogPlanetRingSphere:
        volume_ = volumes_->CreateSphere(Lane0(p.size[0]), Lane0(p.a), colour, zero, Three(p.offset), Three(p.falloff),
                                         Lane0(p.b), Lane0(p.c), variant);
        break;
      case kFogCylinder:
        volume_ = volumes_->CreateCylinder(Lane0(p.size[0]), Lane0(p.size[1]), Lane0(p.a), colour, zero, Three(p.axis),
                                           Three(p.offset), Three(p.falloff), Lane0(p.b), Lane0(p.c), variant);
        break;
      case kFogBox:
        volume_ =
            volumes_->CreateBox(oVector4(p.size[0], p.size[1], p.size[2], 0.0f), Lane0(p.a), colour, zero,
                                Three(p.axis), Three(p.offset), Three(p.falloff), Lane0(p.b), Lane0(p.c), variant);
        break;
      // Not reached with a checked record, since shapes above 3 are refused.
      default:
        break;
    }
  }
  const GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  // Placement needs a live owner object as well as a live volume; otherwise the volume stays where
  // it was.
  if (volume_.IsLive() && object != nullptr && object->Handle().IsLive()) {
    const IKinematicRig* rig = ChosenRig();
    // The named node takes precedence over the rig. With neither, the volume keeps the placement
    // it was created with.
    if (node_ != nullptr) {
      volume_.SetWorld(LightNodeWorld(*node_));
    } else if (rig != nullptr) {
      volume_.SetWorld(rig->GetWorldTransform());
    }
  }
  return false;
}

bool FogVolumeActivity::Release(float) {
  volume_.Destroy();
  // Cleared after the volume is destroyed; together with started_ being false this lets
  // IsReadyToDestroy succeed.
  releasing_ = false;
  return true;
}
