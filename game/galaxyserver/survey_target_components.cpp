/*
 * Puts scan-target objects where their body is and tracks whether they may be scanned. PlaceAtBody
 * serves both components; a point then runs from idle to scanning to scanned, and finishing it
 * marks nearby points of its group as covered. The SurveyPoint is shared through point_, so state
 * changes made here are seen by its other holders, while progress_ belongs to the component.
 */
#include "game/galaxyserver/survey_target_components.h"

#include <cmath>

#include "engine/replication/game_object_handle.h"
#include "galaxy/service/star_system_manager.h"
#include "game/galaxyserver/survey_scan_targets.h"
#include "game/interfaces/spawn_context.h"

namespace {

const float kNoPatch[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Puts the object at the body's frame (moved to a position of that frame)
// when the manager holds the body and the object can be placed.
void PlaceAtBody(const ComponentBase& component, uint64_t body, const SurveyVector& position) {
  IKilnstar* kilnstar = component.LookupInterface<IKilnstar>();
  if (kilnstar == nullptr || !kilnstar->FindBody(BodyAddress(body))) return;
  IObjectPlacement* placement = component.GetOwnerHandle().GetInterfacePlain<IObjectPlacement>();
  if (placement == nullptr) return;
  const RenderTransform frame = SurveyScanTargets::BodyFrame(kilnstar, body);
  oMatrix44 transform = oMatrix44::Identity();
  for (int row = 0; row < 3; ++row) {
    transform.rows[row] = oVector4(frame.rows[row][0], frame.rows[row][1], frame.rows[row][2], 0.0f);
  }
  // The zero vector passed for a body target lands on the body's origin; a point's offset is
  // carried along with the body's frame.
  const SurveyVector at = SurveyScanTargets::Apply(frame, position);
  transform.translation = oVector4(at.x, at.y, at.z, 1.0f);
  placement->Move(transform, -1.0f, true);
}

}  // namespace

bool SurveyBodyTargetComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  (void)reporter;
  PlaceAtBody(*this, body_, SurveyVector{});
  return true;
}

bool SurveyPointComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  (void)reporter;
  // Link has to come first: a point without its SurveyPoint counts as ready but is not placed.
  if (point_ != nullptr) PlaceAtBody(*this, point_->body, point_->object);
  return true;
}

bool SurveyPointComponent::IsScannable() const { return point_ != nullptr && point_->state != SurveyPoint::kScanned; }

void SurveyPointComponent::BeginScan() {
  if (point_ != nullptr) point_->state = SurveyPoint::kScanning;
}

void SurveyPointComponent::StopScan() {
  // A finished scan stays finished, and its progress is kept.
  if (point_ == nullptr || point_->state == SurveyPoint::kScanned) return;
  point_->state = SurveyPoint::kIdle;
  progress_ = 0.0f;
}

void SurveyPointComponent::CompleteScan() {
  if (point_ == nullptr) return;
  point_->state = SurveyPoint::kScanned;
  // The locked pointer keeps the target alive while its group is used below.
  const std::shared_ptr<SurveyScanTarget> target = point_->target.lock();
  SurveyPointGroup* group = target != nullptr ? target->Group(point_->group) : nullptr;
  SurveyVector scanned;
  // The state is already scanned here, so the point counts as done even when its neighbours can't
  // be covered.
  if (group == nullptr || !SurveyScanTargets::ObjectPosition(GetOwnerHandle(), &scanned)) return;
  const RenderTransform frame = SurveyScanTargets::BodyFrame(LookupInterface<IKilnstar>(), point_->body);
  const float radius = point_->patch[0];
  for (const auto& other : group->points) {
    if (other->covered) continue;
    const SurveyVector at = SurveyScanTargets::Apply(frame, other->grid);
    const float dx = at.x - scanned.x, dy = at.y - scanned.y, dz = at.z - scanned.z;
    // Squares spare the root; with radius 10, an offset of (6, 8, 0) gives 100 and is still
    // covered.
    if (dx * dx + dy * dy + dz * dz <= radius * radius) other->covered = true;
  }
}

const float* SurveyPointComponent::GetPatch() const { return point_ != nullptr ? point_->patch : kNoPatch; }

std::shared_ptr<SurveyScanTarget> SurveyPointComponent::GetScanTarget() const {
  return point_ != nullptr ? point_->target.lock() : nullptr;
}
