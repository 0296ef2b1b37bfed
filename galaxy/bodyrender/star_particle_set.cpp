#include "galaxy/bodyrender/star_particle_set.h"

#include <cmath>
#include <cstring>

#include "src/core/serialisation/random.h"

namespace {

float Word(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof(f));
  return f;
}

// v normalised in place; false (v untouched) when that is not finite.
bool Normalise3(float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const float n[3] = {v[0] / length, v[1] / length, v[2] / length};
  if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) return false;
  v[0] = n[0], v[1] = n[1], v[2] = n[2];
  return true;
}

void NormaliseOrZ(float v[3]) {
  if (!Normalise3(v)) v[0] = 0.0f, v[1] = 0.0f, v[2] = 1.0f;
}

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

StarParticleSettings StarParticleSettings::FromWords(const uint32_t words[18]) {
  StarParticleSettings s;
  s.count = words[0];
  for (int i = 0; i < 3; ++i) s.colour[i] = Word(words[1 + i]);
  s.sizeMinimum = Word(words[4]);
  s.sizeMaximum = Word(words[5]);
  s.word7 = Word(words[6]);
  s.speedMinimum = Word(words[7]);
  s.speedMaximum = Word(words[8]);
  s.stallTime = Word(words[9]);
  s.word11 = Word(words[10]);
  s.word12 = Word(words[11]);
  s.alphaScale = Word(words[12]);
  s.directionBlend = Word(words[13]);
  s.speedBlend = Word(words[14]);
  s.stallDistance = Word(words[15]);
  s.fadeInTime = Word(words[16]);
  s.fadeOutTime = Word(words[17]);
  return s;
}

void StarParticleSim::SpawnParticle(uint32_t index) {
  if (index >= states_.size()) return;
  StarParticleVertex& v = vertices_[index];
  StarParticleState& s = states_[index];
  v.colour[0] = settings_.colour[0];
  v.colour[1] = settings_.colour[1];
  v.colour[2] = settings_.colour[2];
  v.colour[3] = 0.0f;
  float rotation[3] = {RandomFloatRange(-1.0f, 1.0f), RandomFloatRange(-1.0f, 1.0f), 0.0f};
  if (!Normalise3(rotation)) rotation[0] = 0.0f, rotation[1] = 1.0f;
  v.rotation[0] = rotation[0];
  v.rotation[1] = rotation[1];
  v.cell[0] = float(RandomIntRange(0, 7));
  v.cell[1] = float(RandomIntRange(0, 3));
  const float size = RandomFloatRange(settings_.sizeMinimum, settings_.sizeMaximum);
  v.size[0] = v.size[1] = size;
  float p[3] = {RandomFloatRange(-1.0f, 1.0f), RandomFloatRange(-1.0f, 1.0f), RandomFloatRange(-1.0f, 1.0f)};
  NormaliseOrZ(p);
  std::memcpy(v.position, p, sizeof(p));
  s.position[0] = p[0], s.position[1] = p[1], s.position[2] = p[2], s.position[3] = 0.0f;
  s.previous[0] = 0.0f, s.previous[1] = 0.0f, s.previous[2] = 1.0f, s.previous[3] = 0.0f;
  s.direction[0] = s.direction[1] = s.direction[2] = s.direction[3] = 0.0f;
  s.speed = 0.0f;
  s.fade = 0.0f;
  s.respawn = false;
  s.firstStep = true;
  s.stillTime = 0.0f;
  s.age = 0.0f;
}

void StarParticleSim::Update(float dt) {
  if (flowMap_ == nullptr || !flowMap_->HasColumns()) return;
  if (!spawned_) {
    states_.resize(settings_.count);
    vertices_.resize(settings_.count);
    for (uint32_t i = 0; i < settings_.count; ++i) SpawnParticle(i);
    spawned_ = true;
    drawable_ = true;
  }
  instanceCount_ = settings_.count;
  const float speedRange = settings_.speedMaximum - settings_.speedMinimum;
  static const float kUp[3] = {0.0f, 1.0f, 0.0f};
  for (uint32_t i = 0; i < states_.size(); ++i) {
    StarParticleState& s = states_[i];
    StarParticleVertex& v = vertices_[i];
    // A place that is no longer finite cannot be sampled or drawn.
    if (!std::isfinite(s.position[0]) || !std::isfinite(s.position[1]) || !std::isfinite(s.position[2])) {
      SpawnParticle(i);
    }
    if (s.respawn && v.colour[3] == 0.0f) SpawnParticle(i);
    if (s.age < settings_.fadeInTime) {
      s.fade = std::fmin(1.0f, s.fade + dt / settings_.fadeInTime);
      v.colour[3] = s.fade * settings_.alphaScale;
    } else if (settings_.stallTime <= s.stillTime) {
      s.fade = std::fmax(0.0f, s.fade - dt / settings_.fadeOutTime);
      v.colour[3] = s.fade * settings_.alphaScale;
      s.respawn = true;
      continue;
    } else {
      v.colour[3] = s.fade * settings_.alphaScale;
    }
    const float* p = s.position;
    const FlowMap::Entry& f = flowMap_->Sample(p[0], p[1], p[2]);
    float east[3], north[3];
    Cross(p, kUp, east);
    NormaliseOrZ(east);
    Cross(east, p, north);
    float d[3];
    for (int k = 0; k < 3; ++k) d[k] = f.x * east[k] + f.y * north[k] + f.z * p[k];
    NormaliseOrZ(d);
    const float target = settings_.speedMinimum + speedRange * f.weight;
    if (s.firstStep) {
      for (int k = 0; k < 3; ++k) s.direction[k] = d[k];
      s.speed = target;
      s.firstStep = false;
    } else {
      for (int k = 0; k < 3; ++k) s.direction[k] += settings_.directionBlend * (d[k] - s.direction[k]);
      s.speed += settings_.speedBlend * (target - s.speed);
    }
    const float before[3] = {s.previous[0], s.previous[1], s.previous[2]};
    float moved[3];
    for (int k = 0; k < 3; ++k) moved[k] = p[k] + s.direction[k] * s.speed * dt;
    NormaliseOrZ(moved);
    for (int k = 0; k < 3; ++k) {
      s.previous[k] = moved[k];
      s.position[k] = moved[k];
      v.position[k] = moved[k];
    }
    s.age += dt;
    const float dx = moved[0] - before[0], dy = moved[1] - before[1], dz = moved[2] - before[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= settings_.stallDistance) {
      s.stillTime += dt;
    } else {
      s.stillTime = 0.0f;
    }
  }
}
