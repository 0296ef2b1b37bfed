// libFuzzer target for the sensors' settings records: the input is split
// into a radar settings record, a visual settings record, a signature
// record and a signature source record, each given to its reader with the
// size the input gives it. A record the reader accepts must hold what the
// reader promises (finite fields, positive ranges and intervals, a
// threshold in [0, 1)) and then drives the detection rule and the ping
// clock: signals are never NaN and never above 1 after the threshold, and
// the clock's intervals stay in [0.75, 1.25) of the ping interval.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/interfaces/signature.h"
#include "game/radar/ping_clock.h"
#include "game/radar/radar_item.h"
#include "game/radar/sensor_settings.h"
#include "game/radar/signature_component.h"
#include "src/core/memory/early_setup.h"

namespace {

class FuzzSignature final : public ISignature {
 public:
  float GetChannel0() const override { return channels[0]; }
  float GetChannel3() const override { return channels[0]; }
  float GetChannel1() const override { return channels[1]; }
  float GetChannel4() const override { return channels[0]; }
  float GetChannel2() const override { return channels[2]; }
  float GetChannel5() const override { return channels[0]; }
  oStringA GetName() const override { return oStringA(); }
  void AddProvider(ISignatureSource*) override {}
  void RemoveProvider(ISignatureSource*) override {}

  float channels[3] = {0.0f, 0.0f, 0.0f};
};

// A block of the size the input names, filled from the input.
std::vector<uint8_t> Block(FuzzedDataProvider& input) {
  const size_t size = input.ConsumeIntegralInRange<size_t>(0, 64);
  std::vector<uint8_t> block = input.ConsumeBytes<uint8_t>(size);
  return block;
}

void CheckRadar(const RadarSettings& s, FuzzedDataProvider& input) {
  if (!(s.range > 0.0f) || !(s.pingInterval > 0.0f) || !(s.signalThreshold >= 0.0f) || !(s.signalThreshold < 1.0f)) {
    std::abort();
  }
  for (float reference : s.referenceRange) {
    if (!(reference > 0.0f)) std::abort();
  }
  FuzzSignature signature;
  for (float& channel : signature.channels) channel = input.ConsumeFloatingPoint<float>();
  const float distance = input.ConsumeFloatingPoint<float>();
  const float raw = SignalStrength(distance, &signature, &s);
  if (std::isnan(raw)) std::abort();
  const float signal = ThresholdSignal(raw, s.signalThreshold);
  if (std::isnan(signal) || signal > 1.0f) std::abort();
  RadarItemFacts facts;
  facts.distance = distance;
  facts.raw = raw;
  facts.unbounded = input.ConsumeBool();
  facts.timedState = input.ConsumeBool();
  float listed = 0.0f;
  float from = 0.0f;
  if (RadarItemSignal(facts, s, &listed, &from) && (!(listed >= kSmallestSignal) || listed > 1.0f)) std::abort();

  PingClock clock(PingClock::Kind::kRadar, s.pingInterval);
  for (int i = 0; i < 16 && input.remaining_bytes() > 0; ++i) {
    const float dt = input.ConsumeFloatingPointInRange<float>(0.0f, 10.0f);
    const float u = input.ConsumeProbability<float>();
    const PingClock::Action action = clock.Update(dt, u >= 1.0f ? 0.0f : u);
    const float interval = clock.CurrentInterval();
    if (action == PingClock::Action::kPost &&
        (!(interval >= s.pingInterval * 0.75f) || !(interval <= s.pingInterval * 1.25f))) {
      std::abort();
    }
    if (action == PingClock::Action::kPost) clock.MarkFinished();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 12)) return 0;
  FuzzedDataProvider input(data, size);
  const std::vector<uint8_t> radar = Block(input);
  const std::vector<uint8_t> visual = Block(input);
  const std::vector<uint8_t> signature = Block(input);
  const std::vector<uint8_t> source = Block(input);

  RadarSettings radarSettings{};
  if (ReadRadarSettings(radar.data(), static_cast<uint32_t>(radar.size()), &radarSettings)) {
    if (radar.size() < sizeof(RadarSettings)) std::abort();
    CheckRadar(radarSettings, input);
  }
  VisualSettings visualSettings{};
  if (ReadVisualSettings(visual.data(), static_cast<uint32_t>(visual.size()), &visualSettings)) {
    if (!(visualSettings.acquireRange > 0.0f) || !(visualSettings.keepRange > 0.0f) ||
        !(visualSettings.interval > 0.0f) || !(visualSettings.lostSightTime >= 0.0f) ||
        !std::isfinite(visualSettings.halfAngle)) {
      std::abort();
    }
  }
  int32_t placement = 0;
  oStringA name;
  if (ReadSignatureSettings(signature.data(), static_cast<uint32_t>(signature.size()), &placement, &name)) {
    if (static_cast<size_t>(name.Length()) + 12 > signature.size()) std::abort();
  } else if (placement != 0 || name.Length() != 0) {
    std::abort();
  }
  float values[3] = {0.0f, 0.0f, 0.0f};
  if (ReadSignatureSourceSettings(source.data(), static_cast<uint32_t>(source.size()), values)) {
    for (float value : values) {
      if (!std::isfinite(value)) std::abort();
    }
  }
  return 0;
}
