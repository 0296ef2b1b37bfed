/*
 * Looks up the rig, the parameter table and two hubs once at construction and gives derived
 * activities the helpers built on them. RigReady gates the start, ResolveDriven fills the two
 * value pointers, and ReadDriven and WriteDriven then go through those without another name
 * lookup. What the owner binds after construction is not picked up.
 */
#include "game/kinematics/kinematic_activity.h"

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "game/audio/driven_audio.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"

namespace {

SubscriberHub* HubOf(IActivityOwner* owner, InterfaceId id) {
  // The lookup returns an untyped pointer, so an owner has to register these hubs as SubscriberHub
  // pointers.
  auto* hub = owner != nullptr ? static_cast<SubscriberHub*>(owner->LookupInterface(id)) : nullptr;
  return hub != nullptr ? hub : &gFrameUpdateHub;
}

}  // namespace

KinematicActivity::KinematicActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      ownerFinder_(owner),
      rig_(owner != nullptr ? owner->LookupInterface<IKinematicRig>() : nullptr),
      params_(owner != nullptr ? owner->LookupInterface<GenericParamTable>() : nullptr),
      driveHub_(HubOf(owner, InterfaceIdFor<GameTimeHub>())),
      soundHub_(HubOf(owner, InterfaceIdFor<PreFrameEndHub>())) {}

bool KinematicActivity::RigReady(ReadinessReporter& reporter) const {
  if (rig_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
  if (rig_->ReportState()) return true;
  const GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  return ReportText::AppendNamed(reporter, IKinematicRig::kInterfaceName,
                                 object != nullptr ? object->Name().Text() : "");
}

void KinematicActivity::ResolveDriven(const char* input, const char* param) {
  input_ = input != nullptr && rig_ != nullptr ? rig_->GetInput(input, false) : nullptr;
  param_ = param != nullptr && params_ != nullptr ? params_->GetOrInsertFloat(param, 0.0f) : nullptr;
}

float KinematicActivity::ReadDriven(float fallback) const {
  // The input wins when both are resolved: an input of 0.5 and a parameter of 2 read as 0.5.
  if (input_ != nullptr) return *input_;
  if (param_ != nullptr) return *param_;
  return fallback;
}

void KinematicActivity::WriteDriven(float value) const {
  // Not an either-or: with both resolved, both get the value and so agree afterwards.
  if (input_ != nullptr) *input_ = value;
  if (param_ != nullptr) *param_ = value;
}

void KinematicActivity::ConfigureSound(DrivenAudio* sound, uint32_t slot) const {
  if (const ServiceFinder* services = OwnerServices()) sound->BindServices(*services);
  const auto* desc = slot != 0 ? DataTable<DrivenAudioCurveDesc>(slot, 1) : nullptr;
  sound->ConfigureFromCurve(desc != nullptr ? *desc : DrivenAudioCurveDesc());
}

const ServiceFinder* KinematicActivity::OwnerServices() const {
  // The finder is a member, so the returned pointer is valid only as long as this activity.
  return SoundOwner(Owner()) == nullptr ? &ownerFinder_ : nullptr;
}
