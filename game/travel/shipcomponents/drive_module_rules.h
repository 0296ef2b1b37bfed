// What a ship's drive module costs and heats each frame: the running cost
// (rate x throttle x dt), the heat of source 0 by the distance travelled
// (per light-second in supercruise, per kilometre otherwise) and of source
// 2 by the kilometres travelled above full output, and the six values it
// contributes (value 1 and 2 times the output level, 0, value 1, value 2,
// 0).
//
// The prototype data: heat per kilometre, heat per light-second in
// supercruise, heat per kilometre above full output (three f32).
// Values that are not finite give 0.
//
// Pure; any thread.
#pragma once

#include <array>

struct DriveModuleData {
  float heatPerKilometre = 0.0f;
  float heatPerLightSecond = 0.0f;
  float heatPerKilometreAboveFull = 0.0f;
};
static_assert(sizeof(DriveModuleData) == 12, "DriveModuleData is the 12-byte prototype record");

struct DriveModuleFrame {
  float runningCost = 0.0f;
  float heatSource0 = 0.0f;
  float heatSource2 = 0.0f;
};

namespace drive_module {

inline constexpr double kSpeedOfLight = 299792458.0;
inline constexpr double kKilometresPerMetre = 0.001;

DriveModuleFrame Frame(const DriveModuleData& data, float costRate, float throttle, float speed, float outputLevel,
                       bool inSupercruise, float dt);
std::array<float, 6> Contributions(float value1, float value2, float outputLevel);

}  // namespace drive_module
