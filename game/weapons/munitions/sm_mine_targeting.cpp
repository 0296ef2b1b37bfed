/*
 * Feeds a mine's target from a periodic sphere query. Scan gathers frame time and, when the
 * interval has passed, hands the spatial index a scan that rates candidates through Score, then
 * stores the winner on the munition. The range is read once at construction and the launcher once
 * in Start, so later changes to either are not seen. The guided flag lives in the shared steering
 * record, and clearing it there stops the scans.
 */
#include "game/weapons/munitions/sm_mine_targeting.h"

#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/munition_records.h"
#include "game/interfaces/weapon_objects.h"
#include "game/physics/loose_octree_interface.h"
#include "game/weapons/munitions/candidate_scan.h"
#include "game/weapons/munitions/munition_item_record.h"

namespace {

const UpdatePass<SMMineTargeting, &SMMineTargeting::earlySlot_, float, &SMMineTargeting::Scan> kMineScanPass;

}  // namespace

SMMineTargeting::SMMineTargeting(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : SubmunitionActivity(owner, block, words) {
  if (owner == nullptr) return;
  location_ = owner->LookupInterface<ILocation>();
  steering_ = owner->LookupInterface<IMunitionSteering>();
  index_ = FindSpatialIndex(owner);
  if (munition_ != nullptr) hasRecord_ = MunitionItemRecord(munition_->GetItem()).MineSeekerRange(&range_);
  BindEarly(earlySlot_);
  SubscriberSlot::MoveToList(earlySlot_, kMineScanPass, static_cast<int32_t>(Param(0)));
}

SMMineTargeting::~SMMineTargeting() { Stop(); }

void SMMineTargeting::Start() {
  if (subscribed_) return;
  if (!hasRecord_) {
    ReportAbsentRecord(kClassName, "mine seeker", munition_ != nullptr ? munition_->GetItem() : ItemHandle());
    return;
  }
  // munition_ needs no test here: hasRecord_ can be true only if the constructor found a munition.
  launcher_ = munition_->GetLauncher();
  SubscriberSlot::SubscribeLocal(earlySlot_, kMineScanPass);
  subscribed_ = true;
}

void SMMineTargeting::Stop() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(earlySlot_, kMineScanPass);
  subscribed_ = false;
}

bool SMMineTargeting::Scan(float dt) {
  if (!hasRecord_ || steering_ == nullptr || munition_ == nullptr) return false;
  MunitionSteeringRecord& s = steering_->Steering();
  if (!s.guided) return false;
  // This comes before the authority test, so a machine without authority drops its guidance as
  // well.
  if (munition_->TakeDisrupted()) {
    s.guided = false;
    return false;
  }
  if (!HasAuthority()) return false;
  scanTimer_ += dt;
  // At 0.25 s a frame the fourth frame reaches exactly 1.0 and does not scan; the fifth does at
  // 1.25. The reset to zero drops the extra 0.25 instead of carrying it over.
  if (!(scanTimer_ > kScanInterval)) return false;
  scanTimer_ = 0.0f;
  oMatrix44 here = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetTransform(&here);
  const oVector4 position = here.translation;
  BestCandidateScan scan(kLowest, [this, position](const GameObjectHandle& x) { return Score(x, position, range_); });
  if (index_ != nullptr) index_->QuerySphere(here.translation, oVector4::Splat(range_), &scan);
  // The target is set only when it differs, so repeated scans with the same winner leave the
  // munition alone.
  if (!(scan.candidate == munition_->GetTarget())) munition_->SetTarget(scan.candidate);
  return false;
}

float SMMineTargeting::Score(const GameObjectHandle& x, oVector4 p, float range) const {
  if (x == OwnerHandle()) return kLowest;
  if (launcher_.IsLive()) {
    if (const auto* faction = launcher_.GetInterfacePlain<IFactionMember>()) {
      if (!faction->IsHostileTo(x)) return kLowest;
    }
  }
  if (!x.IsLive()) return kLowest;
  const auto* location = x.GetInterfacePlain<ILocation>();
  if (location == nullptr) return kLowest;
  oMatrix44 at = oMatrix44::Identity();
  location->GetTransform(&at);
  const float score = range - Length3f(at.translation - p);
  // Nearer objects score higher: with range 100, a distance of 30 gives 70, a distance of 100
  // gives 0 and still counts, and 120 gives -20, which becomes kLowest.
  return score >= 0.0f ? score : kLowest;
}
