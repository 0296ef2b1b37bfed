#include "platform/sound/ssnd_mixer.h"

#include <algorithm>
#include <cmath>

namespace ssnd::mix {

float DbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

float EvaluateCurve(const BankPoint* points, uint32_t count, float x) {
  if (count == 0) return 0;
  if (x <= points[0].x) return points[0].y;
  for (uint32_t i = 1; i < count; ++i) {
    if (x <= points[i].x) {
      const float t = (x - points[i - 1].x) / (points[i].x - points[i - 1].x);
      return points[i - 1].y + t * (points[i].y - points[i - 1].y);
    }
  }
  return points[count - 1].y;
}

float DistanceGain(float distance, float radius, float scale) {
  if (radius <= 0) return 1;
  const float d = distance / (scale > 0 ? scale : 1);
  return std::clamp(1 - d / radius, 0.0f, 1.0f);
}

void PanGains(float pan, float* left, float* right) {
  const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1) * 0.78539816f;
  *left = std::cos(angle);
  *right = std::sin(angle);
}

float Distance(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float PanOf(const Transform& listener, const Vector3& source) {
  const Vector3 d{source.x - listener.position.x, source.y - listener.position.y, source.z - listener.position.z};
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (length < 1e-6f) return 0;
  const Vector3& f = listener.front;
  const Vector3& t = listener.top;
  // Left-handed axes: right = top x front.
  Vector3 r{t.y * f.z - t.z * f.y, t.z * f.x - t.x * f.z, t.x * f.y - t.y * f.x};
  const float rl = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  if (rl < 1e-6f) return 0;
  return std::clamp((d.x * r.x + d.y * r.y + d.z * r.z) / (length * rl), -1.0f, 1.0f);
}

float LowPass::Process(float x, float amount) {
  const float a = std::clamp(amount, 0.0f, 100.0f) / 100.0f * 0.99f;
  state = (1 - a) * x + a * state;
  return state;
}

Delay::Delay(uint32_t frames) : line(std::max(frames, 1u), 0.0f) {}

float Delay::Process(float x) {
  const float out = line[index];
  line[index] = x + out * 0.4f;
  index = (index + 1) % line.size();
  return out;
}

Reverb::Reverb(uint32_t sampleRate, float decay) {
  static constexpr float kCombMs[4] = {29.7f, 37.1f, 41.1f, 43.7f};
  static constexpr float kAllPassMs[2] = {5.0f, 1.7f};
  const float feedback = 0.6f + 0.35f * std::clamp(decay, 0.0f, 1.0f);
  for (int i = 0; i < 4; ++i) {
    combs[i].buffer.assign(std::max(1u, static_cast<uint32_t>(kCombMs[i] * sampleRate / 1000)), 0.0f);
    combs[i].gain = feedback;
  }
  for (int i = 0; i < 2; ++i) {
    allPasses[i].buffer.assign(std::max(1u, static_cast<uint32_t>(kAllPassMs[i] * sampleRate / 1000)), 0.0f);
    allPasses[i].gain = 0.7f;
  }
}

float Reverb::Process(float x) {
  float sum = 0;
  for (Line& c : combs) {
    const float out = c.buffer[c.index];
    c.buffer[c.index] = x + out * c.gain;
    c.index = (c.index + 1) % c.buffer.size();
    sum += out;
  }
  float y = sum * 0.25f;
  for (Line& a : allPasses) {
    const float delayed = a.buffer[a.index];
    const float in = y + delayed * a.gain;
    a.buffer[a.index] = in;
    a.index = (a.index + 1) % a.buffer.size();
    y = delayed - a.gain * in;
  }
  return y;
}

}  // namespace ssnd::mix
