#include "game/effects/fire_static_vfx_activity.h"

#include "engine/objects/readiness_reporter.h"
#include "game/effects/effect_factory.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/serialisation/random.h"

const UpdatePass<FireStaticVFXActivity, &FireStaticVFXActivity::slot_, float, &FireStaticVFXActivity::Update>
    FireStaticVFXActivity::kPass;

float EffectVariantWeights(const EffectVariant* variants, uint32_t count) {
  float sum = 0.0f;
  for (uint32_t i = 0; variants != nullptr && i < count; ++i) {
    if (variants[i].weight > 0.0f) sum += variants[i].weight;
  }
  return sum;
}

int32_t PickWeightedVariant(const EffectVariant* variants, uint32_t count, float r) {
  int32_t last = -1;
  for (uint32_t i = 0; variants != nullptr && i < count; ++i) {
    const float w = variants[i].weight;
    if (!(w > 0.0f)) continue;
    last = static_cast<int32_t>(i);
    if (w > r) return last;
    r -= w;
  }
  // Rounding may leave r at or above the last weight: the last variant of
  // positive weight takes it.
  return last;
}

EffectLaunchingActivity::EffectLaunchingActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  boneName_ = Param(0) != 0 ? DataText(Param(0)) : nullptr;
  variantCount_ = Param(2);
  variants_ = DataTable<EffectVariant>(Param(1), variantCount_);
  if (variants_ == nullptr) variantCount_ = 0;
  if (owner == nullptr) return;
  effects_ = owner->LookupInterface<IEffectFactory>();
  rig_ = owner->LookupInterface<IKinematicRig>();
}

EffectLaunchingActivity::~EffectLaunchingActivity() { ReleaseInstance(); }

oMatrix44 EffectLaunchingActivity::BoneTransform() const {
  const KinematicOutput* bone =
      rig_ != nullptr && boneName_ != nullptr && boneName_[0] != '\0' ? rig_->FindOutput(boneName_) : nullptr;
  if (bone != nullptr) return bone->partWorld != nullptr ? RowProduct(bone->local, *bone->partWorld) : bone->local;
  return rig_ != nullptr ? rig_->GetWorldTransform() : oMatrix44::Identity();
}

bool EffectLaunchingActivity::InstanceReady(ReadinessReporter& reporter) const {
  if (instance_ == nullptr) {
    if (noVariant_) return reporter.AddReasonText("no variant");
    return ReportText::Append(reporter, 1);
  }
  if (!instance_->IsReady()) {
    return reporter.AddReason(
        oStringA("Required VFX container was still starting up. Current VFX activities take a single render frame "
                 "to start up, but they are all contained render frame start ups. Is this object in a destructing "
                 "location?\n") +
        instance_->Container().DescribeWait());
  }
  return true;
}

FireStaticVFXActivity::FireStaticVFXActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : EffectLaunchingActivity(owner, block, words) {
  keep_ = (Param(3) & 0xFFu) != 0;
  if (owner == nullptr) return;
  slot_.BindHub(owner->LookupInterface(InterfaceIdFor<GamePhaseHubB>()));
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

FireStaticVFXActivity::~FireStaticVFXActivity() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void EffectLaunchingActivity::ReleaseInstance() {
  if (instance_ == nullptr) return;
  EffectInstance* i = instance_;
  instance_ = nullptr;
  i->Release();
}

void EffectLaunchingActivity::MakeInstance() {
  const float sum = EffectVariantWeights(variants_, variantCount_);
  const int32_t v = sum > 0.0f ? PickWeightedVariant(variants_, variantCount_, RandomFloatRange(0.0f, sum)) : -1;
  noVariant_ = v < 0;
  if (noVariant_ || effects_ == nullptr) return;
  const EffectVariant& variant = variants_[v];
  const auto* list = DataTable<Ptr32<const uint32_t>>(variant.definitions.Offset(), variant.count);
  if (variant.count != 0 && list == nullptr) {
    noVariant_ = true;
    return;
  }
  ++creatorCount_;
  EffectInstance* made = effects_->CreateInstance(list, variant.count, Data().start, Data().bytes, &creatorCount_);
  --creatorCount_;
  ReleaseInstance();
  instance_ = made;
}

bool FireStaticVFXActivity::Update(float) {
  if (stopped_) {
    if (instance_ != nullptr) instance_->Stop();
    ReleaseInstance();
    return true;
  }
  if (instance_ == nullptr) MakeInstance();
  return instance_ != nullptr && instance_->IsPrepared();
}

bool FireStaticVFXActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (!InstanceReady(reporter)) return false;
  // A rig that is not ready gives its own reason in its own readiness.
  if (rig_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
  return rig_->IsReady();
}

void FireStaticVFXActivity::Start() {
  if (instance_ == nullptr) return;
  instance_->LaunchStatic(BoneTransform(), nullptr);
  if (!keep_) ReleaseInstance();
}

void FireStaticVFXActivity::Stop() {
  stopped_ = true;
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  if (instance_ != nullptr) instance_->Stop();
  ReleaseInstance();
}

bool FireStaticVFXActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (instance_ != nullptr) return reporter.AddReasonText("Finish should have cleared m_element.");
  if (creatorCount_ != 0) return reporter.AddStillReferenced();
  return true;
}

// ---- bone-bound

const UpdatePass<FireBoneBoundVFXActivity, &FireBoneBoundVFXActivity::createSlot_, float,
                 &FireBoneBoundVFXActivity::Create>
    FireBoneBoundVFXActivity::kCreatePass;
const UpdatePass<FireBoneBoundVFXActivity, &FireBoneBoundVFXActivity::followSlot_, float,
                 &FireBoneBoundVFXActivity::Follow>
    FireBoneBoundVFXActivity::kFollowPass;

FireBoneBoundVFXActivity::FireBoneBoundVFXActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : EffectLaunchingActivity(owner, block, words) {
  if (owner != nullptr) followSlot_.BindHub(owner->LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  SubscriberSlot::SubscribeFrameUpdate(createSlot_, kCreatePass);
}

FireBoneBoundVFXActivity::~FireBoneBoundVFXActivity() {
  LeaveLists();
  if (shared_ != nullptr) shared_->Release();
}

void FireBoneBoundVFXActivity::LeaveLists() {
  SubscriberSlot::UnsubscribeFrameUpdate(createSlot_, kCreatePass);
  SubscriberSlot::UnsubscribeLocal(followSlot_, kFollowPass);
}

bool FireBoneBoundVFXActivity::Create(float) {
  if (instance_ == nullptr) MakeInstance();
  return instance_ != nullptr && instance_->IsPrepared();
}

bool FireBoneBoundVFXActivity::Follow(float) {
  if (shared_ != nullptr) shared_->matrix = BoneTransform();
  return false;
}

void FireBoneBoundVFXActivity::Start() {
  if (instance_ == nullptr) return;
  SharedTransform* shared = instance_->Launch(BoneTransform(), nullptr);
  if (shared_ != nullptr) shared_->Release();
  shared_ = shared;
  SubscriberSlot::SubscribeLocal(followSlot_, kFollowPass);
}

void FireBoneBoundVFXActivity::Stop() {
  LeaveLists();
  if (instance_ != nullptr) instance_->Stop();
  ReleaseInstance();
}

bool FireBoneBoundVFXActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (creatorCount_ != 0) return reporter.AddStillReferenced();
  return true;
}
