// libFuzzer target for a ship's flight from replicated and recorded values:
// the input is a flight block as a ship record holds it, then the pilot's
// six demands as a peer sent them, the body's velocity, turn rate and mass
// and the sub-step length. A block the ship record check refuses never
// flies; for one it accepts, the tamed demands and any body give forces,
// torques and turn rates that are finite over a few sub-steps.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/ship_control_state_fuzzer -max_total_time=60
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/items/ship_item_record.h"
#include "game/ship/cockpit/flight_controller.h"
#include "game/ship/cockpit/flight_model.h"
#include "src/core/memory/early_setup.h"

namespace {

bool Finite(const FlightVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float Take(const uint8_t*& data, size_t& size) {
  float value = 0.0f;
  if (size >= 4) {
    std::memcpy(&value, data, 4);
    data += 4;
    size -= 4;
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(FlightCharacteristics)) return 0;
  FlightCharacteristics block;
  std::memcpy(&block, data, sizeof block);
  data += sizeof block;
  size -= sizeof block;
  if (!ShipItemRecord::CheckFlightBlock("fuzz", block).IsEmpty()) return 0;

  FlightModelInput input;
  input.characteristics = &block;
  input.nominalMaxSpeed = block.scalars[FlightWords::kMaxSpeed];
  input.linearDemand = {FlightController::TameDemand(Take(data, size)), FlightController::TameDemand(Take(data, size)),
                        FlightController::TameDemand(Take(data, size))};
  input.angularDemand = {FlightController::TameDemand(Take(data, size)), FlightController::TameDemand(Take(data, size)),
                         FlightController::TameDemand(Take(data, size))};
  const uint8_t flags = size > 0 ? data[0] : 0;
  if (size > 0) {
    ++data;
    --size;
  }
  input.assistEnabled = (flags & 1) != 0;
  input.boosting = (flags & 2) != 0;
  input.alternateMode = (flags & 4) != 0;
  FlightBody body;
  const float v[3] = {Take(data, size), Take(data, size), Take(data, size)};
  const float w[3] = {Take(data, size), Take(data, size), Take(data, size)};
  for (float value : v) {
    if (!std::isfinite(value) || std::fabs(value) > 1e6f) return 0;
  }
  for (float value : w) {
    if (!std::isfinite(value) || std::fabs(value) > 1e3f) return 0;
  }
  body.velocity = oVector4(v[0], v[1], v[2], 0.0f);
  body.angularVelocity = oVector4(w[0], w[1], w[2], 0.0f);
  const float mass = Take(data, size);
  body.mass = std::isfinite(mass) && mass > 0.0f && mass < 1e7f ? mass : 1.0f;
  float dt = Take(data, size);
  if (!std::isfinite(dt) || dt <= 0.0f || dt > 1.0f) dt = 1.0f / 60.0f;

  FlightModelState state;
  for (int step = 0; step < 4; ++step) {
    const FlightModelOutput out = RunFlightModel(input, body, dt, &state);
    if (!Finite(out.force) || !Finite(out.torque)) __builtin_trap();
    if (out.angularVelocityChanged && !Finite(out.angularVelocity)) __builtin_trap();
    if (!std::isfinite(out.thrustEffort) || !std::isfinite(out.speedProportion)) __builtin_trap();
  }
  return 0;
}
