/*
 * Reads activity parameters to write rig inputs, choose a state for the owner's state machine, or
 * override part flags. The first three activities do all their work in Start. KModelState saves
 * flags in Start, may reapply its own through a hub subscription, and can restore the old ones in
 * Stop, sharing the saved list between these steps.
 */
#include "game/kinematics/kinematic_setters.h"

#include <cmath>

#include "engine/activities/code_state_machine.h"
#include "engine/objects/generic_param_table.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/kinematics/kinematic_rig_model.h"

// A friend of KModelState, so the pass type can name its private slot and Step.
struct KModelStatePasses {
  using Step = UpdatePass<KModelState, &KModelState::slot_, const float&, &KModelState::Step>;
};

namespace {

const KModelStatePasses::Step kModelStatePass;

float* FindRigInput(IKinematicRig* rig, const char* name) {
  return rig != nullptr && name != nullptr ? rig->GetInput(name, false) : nullptr;
}

}  // namespace

void SetKinematicValue::Start() {
  if (float* input = FindRigInput(Rig(), ParamName(0))) *input = ParamFloat(1);
}

void SetKinematicValueMultiple::Start() {
  const Pair* pairs = DataTable<Pair>(Param(0), Param(1));
  if (pairs == nullptr) return;
  for (uint32_t i = 0; i < Param(1); ++i) {
    if (float* input = FindRigInput(Rig(), DataText(pairs[i].input))) *input = pairs[i].value;
  }
}

void SetTargetStateFromKInput::Start() {
  const float* input = FindRigInput(Rig(), ParamName(0));
  ICodeStateMachine* machine = Owner() != nullptr ? Owner()->LookupInterface<ICodeStateMachine>() : nullptr;
  if (input == nullptr || machine == nullptr) return;
  // The comparison is strict: with reference 1.0 and tolerance 0.25, input 1.2 takes word 3 and
  // 1.25 takes word 4.
  const bool within = std::fabs(ParamFloat(1) - *input) < ParamFloat(2);
  const char* state = ParamName(within ? 3 : 4);
  if (state != nullptr) machine->SetTargetStateByName(state);
}

// Covers destruction without a Stop, so the hub does not keep a pass into a dead object.
KModelState::~KModelState() { SubscriberSlot::Unsubscribe(slot_, SoundHub(), kModelStatePass); }

void KModelState::Start() {
  const char* driving = ParamName(3);
  driver_ = driving != nullptr && Params() != nullptr ? Params()->GetOrInsertBool(driving, false) : nullptr;
  if (driver_ != nullptr) SubscriberSlot::Subscribe(slot_, SoundHub(), kModelStatePass);
  saved_.clear();
  const uint32_t count = Param(1);
  const uint32_t* names = DataTable<uint32_t>(Param(0), count);
  KinematicRigModel* model = Rig() != nullptr ? Rig()->GetModel() : nullptr;
  model_ = model;
  generation_ = model != nullptr ? model->Generation() : 0;
  if (names != nullptr && model != nullptr) {
    saved_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      KinematicRigPart* const* slot = model->FindPart(DataText(names[i]));
      if (slot == nullptr || *slot == nullptr) continue;
      // Every flag is read before Apply writes, so a part named twice is saved twice with the same
      // original values.
      saved_.push_back({*slot, (*slot)->visible, (*slot)->renderVisible});
    }
  }
  Apply();
}

bool KModelState::PartsCurrent() const {
  // The pointer comparison comes first, so a model the rig no longer holds is not dereferenced for
  // its generation.
  return model_ != nullptr && Rig() != nullptr && Rig()->GetModel() == model_ && model_->Generation() == generation_;
}

void KModelState::Apply() {
  if (!PartsCurrent()) return;
  const bool visible = driver_ != nullptr ? *driver_ : Param(2) != 0;
  const bool renderVisible = Param(4) != 0;
  for (const Saved& s : saved_) {
    s.part->visible = visible;
    if (s.part->HasRenderModel()) s.part->renderVisible = renderVisible;
  }
}

bool KModelState::Step(const float&) {
  Apply();
  return false;
}

void KModelState::Stop() {
  // Unsubscribing first keeps a later pass from overwriting the restored flags.
  if (driver_ != nullptr) SubscriberSlot::Unsubscribe(slot_, SoundHub(), kModelStatePass);
  if (Param(5) != 0 && PartsCurrent()) {
    for (const Saved& s : saved_) {
      s.part->visible = s.visible;
      if (s.part->HasRenderModel()) s.part->renderVisible = s.renderVisible;
    }
  }
  saved_.clear();
}
