#include "game/physics/physics_settings.h"

#include <atomic>
#include <cmath>

#include "src/core/diagnostics/report_channel.h"
#include "src/core/text/string.h"

namespace {

std::atomic<bool> gRateReported{false};
std::atomic<bool> gSubstepsReported{false};

void ReportOnce(std::atomic<bool>& reported, const char* text) {
  if (reported.exchange(true)) return;
  ReportToChannel(kReportWarning, static_cast<uint32_t>(-1), oStringA(text), nullptr);
}

}  // namespace

PhysicsSettings PhysicsSettings::Checked(const PhysicsSettings* data) {
  PhysicsSettings s;
  if (data == nullptr) return s;
  s = *data;
  if (!(s.rate > 0.0f) || !std::isfinite(s.rate)) {
    ReportOnce(gRateReported, "PhysicsSettings: the physics rate is not above 0; 60 is used");
    s.rate = kDefaultRate;
  }
  if (s.maxSubsteps == 0 || s.maxSubsteps > kMostSubsteps) {
    ReportOnce(gSubstepsReported, "PhysicsSettings: the substep maximum is outside 1 to 64; 4 is used");
    s.maxSubsteps = kDefaultMaxSubsteps;
  }
  return s;
}

float PhysicsSettings::PredictSteppedTime(float carry, float dt) const {
  const float t = carry + dt;
  const float h = StepLength();
  const float steps = std::floor(t / h);
  return steps < static_cast<float>(maxSubsteps) ? h * steps : t;
}
