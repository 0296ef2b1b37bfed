/*
 * Drives the parameters and events of a three-band sound from one value. Create must hand over the
 * entries before Begin uses them; Begin stores the range that Update needs to normalise its value,
 * and Reset clears it again. Shutdown also runs from the destructor, and resets only a sound that
 * is still active.
 */
#include "game/audio/crossfade_audio.h"

#include <algorithm>
#include <cmath>
#include <utility>

void CrossfadeAudio::Create(Entries entries) {
  entries_ = std::move(entries);
  created_ = true;
}

void CrossfadeAudio::Begin(float range) {
  range_ = range;
  for (const AudioEmitterGroupHandle& rtpc : entries_.rtpcs) rtpc.SetRtpc(0.0f);
  entries_.events[kBandLow].StartEvent();
  entries_.events[kBandMiddle].StartEvent();
  entries_.events[kBandHigh].StartEvent();
  entries_.events[kStart].StartEvent();
  active_ = true;
}

void CrossfadeAudio::Update(float time, float value) {
  // A range of 0 has no positions in it.
  if (!(range_ != 0.0f) || !std::isfinite(range_) || !std::isfinite(value) || !std::isfinite(time)) return;
  // With range 10 and value 5, n is 15 / 20 = 0.75 and s is 2.25, giving high 0.25, middle 0.75
  // and low 0. A value beyond the range pushes n outside 0 to 1, but the weights stay clamped.
  const float n = (value + range_) / (2.0f * range_);
  for (Rtpc rtpc : {kPosition1, kPosition2, kPosition3}) entries_.rtpcs[rtpc].SetRtpcOverTime(n, time);
  const float s = 3.0f * n;
  const float high = std::clamp(s, 2.0f, 3.0f) - 2.0f;
  // Each lower band subtracts the ones above it, so the order high, middle, low matters. From s =
  // 1 upwards the three add up to 1.
  const float middle = std::clamp(s, 1.0f, 2.0f) - 1.0f - high;
  const float low = std::clamp(s, 0.0f, 1.0f) - (middle + high);
  entries_.rtpcs[kHighWeight].SetRtpcOverTime(high, time);
  entries_.rtpcs[kMiddleWeight].SetRtpcOverTime(middle, time);
  entries_.rtpcs[kLowWeight].SetRtpcOverTime(low, time);
}

void CrossfadeAudio::Reset() {
  for (Rtpc rtpc : {kLowWeight, kMiddleWeight, kHighWeight}) entries_.rtpcs[rtpc].SetRtpc(1.0f);
  entries_.rtpcs[kLowWeight].SetRtpc(0.0f);
  entries_.rtpcs[kMiddleWeight].SetRtpc(0.0f);
  entries_.rtpcs[kHighWeight].SetRtpc(1.0f);
  entries_.events[kReset].StartEvent();
  entries_.events[kBandLow].StopEvent();
  entries_.events[kBandMiddle].StopEvent();
  entries_.events[kBandHigh].StopEvent();
  // A zero range makes Update do nothing until the next Begin.
  range_ = 0.0f;
  active_ = false;
}

void CrossfadeAudio::Shutdown() {
  // Reset comes first because it still uses the entries destroyed below; the groups they live on
  // are let go last.
  if (active_) Reset();
  for (AudioEmitterGroupHandle& rtpc : entries_.rtpcs) rtpc.DestroyRtpc();
  for (AudioEmitterGroupHandle& event : entries_.events) event.DestroyEvent();
  for (CountedPtr<AudioEmitterGroup>& held : entries_.held) held = CountedPtr<AudioEmitterGroup>();
  created_ = false;
}
