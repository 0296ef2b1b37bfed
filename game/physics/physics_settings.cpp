#include "game/physics/physics_settings.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "src/core/diagnostics/report_channel.h"
#include "src/core/text/string.h"

namespace {

std::atomic<bool> gRateReported{false};
std::atomic<bool> gSubstepsReported{false};
std::atomic<bool> gShortSettingsReported{false};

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

PhysicsSettings PhysicsSettings::FromBlock(const void* data, uint32_t bytes) {
  if (data == nullptr || bytes == 0) return PhysicsSettings();
  if (bytes < sizeof(PhysicsSettings)) {
    ReportOnce(gShortSettingsReported,
               "PhysicsSettings: the data block is shorter than its 8 bytes; the defaults are used");
    return PhysicsSettings();
  }
  PhysicsSettings record;
  std::memcpy(&record, data, sizeof record);
  return Checked(&record);
}

float PhysicsSettings::PredictSteppedTime(float carry, float dt) const {
  const float t = carry + dt;
  const float h = StepLength();
  const float steps = std::floor(t / h);
  return steps < static_cast<float>(maxSubsteps) ? h * steps : t;
}
