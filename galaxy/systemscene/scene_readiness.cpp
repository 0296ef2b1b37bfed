/*
 * Turns the scene module's wait conditions into reporter reasons, tells whether a star system is
 * up, and makes double-precision frames orthonormal. The system and phase waits test IsCollecting
 * before they build their text, so a reporter that is not collecting costs no formatting.
 */
#include "galaxy/systemscene/scene_readiness.h"

#include <cmath>

#include "galaxy/systems/star_system.h"
#include "src/core/app/subscriber_hub.h"

namespace scene_readiness {

bool AppendSystemWait(ReadinessReporter& reporter, const StarSystem* system) {
  if (!reporter.IsCollecting()) return false;
  return reporter.AddReason(StarSystem::DescribeDelay(system));
}

bool AppendPhaseWait(ReadinessReporter& reporter, const SubscriberHub& hub, const char* phaseName) {
  if (!reporter.IsCollecting()) return false;
  return reporter.AddReason(Reason::PhaseMembers(hub.CountLists(), phaseName));
}

bool AppendThreadWait(ReadinessReporter& reporter, uint32_t threadIndex) {
  return ReportText::Append(reporter, threadIndex);
}

bool AppendSingleFrame(ReadinessReporter& reporter) { return reporter.AddReasonText(Reason::OneFrame()); }

bool IsRunning(const StarSystem* system) {
  return system != nullptr && system->MadeLevel() >= 2 && system->GetState() == StarSystem::kReady;
}

}  // namespace scene_readiness

oVector3d CrossD(const oVector3d& a, const oVector3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

namespace {

oVector3d NormalisedD(const oVector3d& v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / length, v.y / length, v.z / length};
}

oVector3d RowD(const oMatrix44d& m, int row) { return {m.rows[row][0], m.rows[row][1], m.rows[row][2]}; }

void SetRowD(oMatrix44d* m, int row, const oVector3d& v) {
  m->rows[row][0] = v.x;
  m->rows[row][1] = v.y;
  m->rows[row][2] = v.z;
  m->rows[row][3] = 0.0;
}

}  // namespace

// Rows 1 and 2 must be non-zero and not parallel, or a division by a zero length spoils the frame.
// Rows (0,2,0) and (0,0,4) give z (0,0,1), cross product (8,0,0), x (1,0,0) and y (0,1,0).
void OrthonormaliseFrame(oMatrix44d* frame) {
  const oVector3d z = NormalisedD(RowD(*frame, 2));
  const oVector3d x = NormalisedD(CrossD(RowD(*frame, 1), RowD(*frame, 2)));
  // Needs no normalising: z and x are already unit length and perpendicular.
  const oVector3d y = CrossD(z, x);
  SetRowD(frame, 0, x);
  SetRowD(frame, 1, y);
  SetRowD(frame, 2, z);
}
