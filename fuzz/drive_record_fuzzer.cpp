// libFuzzer target for the frame shift drive's numbers: the input's first
// 64 bytes are the drive component's settings record (read with the
// input's length), the next 24 a jump record's six values, and the rest
// frames of the drive's state machine (a time step and the frame's flags
// and fuel values per 12 bytes). The settings reader must read every
// field finite; a record that is usable must give fuel and range that are
// finite (and a range that is not negative) for any distance, mass, fuel
// and capacity; and the state machine must keep its state, shown state
// and kind in range and its fractions in [0, 1].
//
//   cmake --build build-fuzz --target drive_record_fuzzer
//   build-fuzz/fuzz/drive_record_fuzzer -max_total_time=30 -max_len=1024 corpus/
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/ship/flight/frame_shift_drive_rules.h"

namespace {

class NullShip final : public fsd::DriveActions {
 public:
  bool QueryMassLock(float* factor) override {
    *factor = factor_;
    return hard_;
  }
  void ShowMessage(int32_t, const oStringA&) override {}
  void PrepareLocation(int32_t, const char*) override {}
  void CancelPreparedLocation() override {}
  void OnChargeStarted() override {}
  void OnChargeCancelled() override {}
  void OnDenied(bool) override {}
  void RequestDrop() override {}
  void ReportActivation() override {}
  void AddHeat(float) override {}
  void BeginDeparture(int32_t, float) override {}
  void WhileDeparting(int32_t) override {}
  void NotifyFlow(const char*) override {}
  void ClearDeparting() override {}
  void ReleaseControls() override {}

  float factor_ = 1.0f;
  bool hard_ = false;
};

float FloatAt(const uint8_t* data, size_t size, size_t offset) {
  float v = 0.0f;
  if (offset + 4 <= size) std::memcpy(&v, data + offset, 4);
  return v;
}

bool Fraction(float v) { return v >= 0.0f && v <= 1.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  fsd::FrameShiftDriveSettings settings;
  fsd::FrameShiftDriveSettings::Read(data, static_cast<uint32_t>(size < 64 ? size : 64), &settings);
  for (float v : {settings.cooldown, settings.secondCooldown, settings.supercruiseChargeTime, settings.speedThreshold,
                  settings.alignmentConeDegrees, settings.announcementValue, settings.escapeRadiusFactor,
                  settings.wearPerLightYear}) {
    if (!std::isfinite(v)) std::abort();
  }
  fsd::FrameShiftDriveData drive;
  drive.hyperspaceChargeTime = FloatAt(data, size, 64);
  drive.heatPerSecond = FloatAt(data, size, 68);
  drive.optimalMass = FloatAt(data, size, 72);
  drive.fuelMultiplier = FloatAt(data, size, 76);
  drive.fuelPower = FloatAt(data, size, 80);
  drive.maxFuelPerJump = FloatAt(data, size, 84);
  const float a = FloatAt(data, size, 88), b = FloatAt(data, size, 92), c = FloatAt(data, size, 96);
  const float fuel = fsd::FuelForDistance(drive, a, b, c);
  const float range = fsd::JumpRange(drive, b, a, c, 1.0f);
  if (!std::isfinite(fuel) || !std::isfinite(range) || range < 0.0f) std::abort();
  if (!drive.IsUsable() && (fuel != 0.0f || range != 0.0f)) std::abort();

  fsd::FrameShiftDriveCore core(settings);
  core.SetDriveData(drive);
  NullShip ship;
  for (size_t at = 100; at + 12 <= size; at += 12) {
    fsd::DriveFrame frame;
    frame.dt = FloatAt(data, size, at);
    if (!std::isfinite(frame.dt) || frame.dt < 0.0f || frame.dt > 1.0f) frame.dt = 1.0f / 60.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, data + at + 4, 4);
    bool* flags[] = {
        &frame.inSupercruise,     &frame.exiting,        &frame.combinedRequest,       &frame.supercruiseRequest,
        &frame.hyperspaceRequest, &frame.cancelRequest,  &frame.hyperspaceDestination, &frame.moduleEnabled,
        &frame.malfunctioning,    &frame.deployables,    &frame.pathObstructed,        &frame.aligned,
        &frame.escapeAligned,     &frame.speedCondition, &frame.velocityAligned,       &frame.flowHeld,
        &frame.inGameState};
    for (size_t i = 0; i < sizeof flags / sizeof flags[0]; ++i) *flags[i] = (bits >> i) & 1u;
    ship.hard_ = (bits >> 20) & 1u;
    ship.factor_ = FloatAt(data, size, at + 8);
    frame.hyperspaceFuelNeeded = static_cast<float>((bits >> 24) & 0xFu);
    frame.maxFuelPerJump = drive.maxFuelPerJump;
    frame.fuelLevel = static_cast<float>((bits >> 28) & 0xFu);
    if ((bits >> 21) & 1u) core.CancelCharge(ship);
    if ((bits >> 22) & 1u) core.BeginDropEffect();
    if ((bits >> 23) & 1u) core.BeginArrival(fsd::kHyperspaceArrival, 5.0f, settings.cooldown);
    core.Update(frame, ship);
    const int32_t state = static_cast<int32_t>(core.State());
    if (state < 0 || state > 5 || core.ShownState() > fsd::kShownDeparting || core.Kind() < 0 || core.Kind() > 8) {
      std::abort();
    }
    if (!Fraction(core.ChargeFraction()) || !Fraction(core.Phase()) || !Fraction(core.CooldownFraction())) std::abort();
    if (!std::isfinite(core.ChargeRate()) || core.ChargeRate() < 0.0f || core.ChargeRate() > 1.0f) std::abort();
  }
  return 0;
}
