/*
 * Particles are clips of the movie, and their motion state (velocity, wobble, the "dead" flag)
 * lives as members on the clips themselves, where the movie's script can reach it too. An emitter
 * holds its clips in two queues: Spawn moves one from the free queue to the live one, Step and
 * Reset move them back, so the two together keep the count taken at construction. Call is the
 * movie's way in: word 0 registers an emitter and returns an object carrying its tag and
 * functions, and those functions later find the emitter again by that tag. Playing emitters
 * advance through AdvancePlaying, while burst and forceAdvance work whether or not the emitter
 * plays.
 */
#include "engine/ui/ui_particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ui/ui_tweens.h"
#include "engine/ui/ui_value.h"
#include "platform/uikit/sui_movie.h"
#include "src/core/diagnostics/log_file.h"

namespace {

// A member the clip lacks reads as 0, so a missing velocity or wobble adds nothing to the motion.
double Member(const sui::Value& clip, const char* name) {
  sui::Value value;
  if (!clip.GetMember(name, &value)) return 0.0;
  return KitValue::ToNumber(value);
}

void SetNumber(const sui::Value& clip, const char* name, double value) { clip.SetMember(name, sui::Value(value)); }

}  // namespace

// ---------------------------------------------------------------------------
// Emitters.

UIParticleEmitter::UIParticleEmitter(const sui::Value& emitterClip, const sui::Value& container, KissRandom* random)
    : clip_(emitterClip), container_(container), random_(random) {
  SetParticleVisible(clip_, false);
  const int64_t children = KitValue::ToInteger64([&] {
    sui::Value count;
    container_.GetMember("numChildren", &count);
    return count;
  }());
  // The reported count is capped at 65536 children; a negative count adds no particles.
  for (int64_t i = 0; i < children && i < 65536; ++i) {
    const sui::Value index(static_cast<int32_t>(i));
    sui::Value child;
    if (!container_.Invoke("getChildAt", &child, &index, 1) || !child.IsObjectKind()) continue;
    sui::Value name;
    // The match is exact, including case. Skipped children are not counted, so particles_ can be
    // smaller than numChildren.
    if (child.GetMember("name", &name) && name.IsString() && std::strcmp(name.GetString(), "emitter") == 0) continue;
    SetParticleVisible(child, false);
    free_.push_back(child);
    ++particles_;
  }
  jitter_ = particles_ != 0 ? 1.0 / particles_ : 0.0;
}

void UIParticleEmitter::SetParticleVisible(const sui::Value& particle, bool visible) {
  sui::DisplayInfo info;
  if (!particle.GetDisplayInfo(&info)) return;
  // The whole info is read, but narrowing the mask to kVisible marks visibility as the one field
  // to apply.
  info.has = sui::DisplayInfo::kVisible;
  info.visible = visible;
  particle.SetDisplayInfo(info);
}

bool UIParticleEmitter::Spawn() {
  if (free_.empty()) return false;
  sui::Value particle = free_.front();
  free_.pop_front();
  sui::DisplayInfo origin;
  clip_.GetDisplayInfo(&origin);
  const Parameters& p = params_;
  double u;
  if (p.uniform && particles_ != 0) {
    // Uniform mode spaces u evenly and shifts it by up to half a slot. With 4 particles and
    // counter 1, a draw of 0.9 gives 0.4 * 0.25 + 0.25 = 0.35; with counter 0, a draw of 0.1 gives
    // -0.1, which the clamp raises to 0.
    u = std::clamp((Random() - 0.5) * jitter_ + uniformCounter_ / particles_, 0.0, 1.0);
    uniformCounter_ += 1.0;
    if (uniformCounter_ >= particles_) uniformCounter_ = 0.0;
  } else {
    u = Random();
  }
  // The same u sets angle, distance and heading, so they vary together: with distances 0 to 100, u
  // = 0.25 places the clip a quarter turn round at distance 25.
  const double angle = 2.0 * 3.1415927 * u;
  const double distance = p.emitDistanceMin + u * (p.emitDistanceMax - p.emitDistanceMin);
  // Direction and spread are in degrees, with the spread centred on the direction: 90 with spread
  // 45 runs from 67.5 at u = 0 to 112.5 at u = 1.
  const double heading = (p.direction + (u - 0.5) * p.spread) * 0.017453293;
  const double speed = p.speedMin + Random() * (p.speedMax - p.speedMin);
  const double scale = p.scaleMin + Random() * (p.scaleMax - p.scaleMin);
  SetNumber(particle, "vx", std::cos(heading) * speed);
  SetNumber(particle, "vy", std::sin(heading) * speed);
  SetNumber(particle, "vz", 0.0);
  // A recycled clip still carries the flag that ended its last life; left set, the next Step would
  // take it straight back.
  particle.SetMember("dead", sui::Value(false));
  SetNumber(particle, "wobbleTargetX", 0.0);
  SetNumber(particle, "wobbleTargetY", 0.0);
  SetNumber(particle, "wobbleEase", p.wobbleEaseMin + Random() * (p.wobbleEaseMax - p.wobbleEaseMin));
  SetNumber(particle, "wobbleDamping", p.wobbleDampingMin + Random() * (p.wobbleDampingMax - p.wobbleDampingMin));
  sui::DisplayInfo placed;
  placed.has = sui::DisplayInfo::kX | sui::DisplayInfo::kY | sui::DisplayInfo::kZ | sui::DisplayInfo::kXScale |
               sui::DisplayInfo::kYScale | sui::DisplayInfo::kVisible;
  placed.x = origin.x + std::cos(angle) * distance;
  placed.y = origin.y + std::sin(angle) * distance;
  placed.z = origin.z;
  placed.xscale = placed.yscale = scale;
  placed.visible = true;
  particle.SetDisplayInfo(placed);
  // The particle's timeline starts again at frame 2.
  const sui::Value frame(int32_t{2});
  sui::Value ignored;
  if (!particle.Invoke("gotoAndPlay", &ignored, &frame, 1)) particle.GotoAndStop(2);
  live_.push_back(std::move(particle));
  return true;
}

void UIParticleEmitter::Step() {
  accumulator_ += params_.rate;
  // The fraction carries over: a rate of 0.5 spawns nothing on the first step and one particle on
  // the second.
  const double whole = std::floor(accumulator_);
  accumulator_ -= whole;
  // Particles that find no free clip are dropped, not owed to a later step, since their whole
  // count has already left the accumulator. New particles also move in the loop below, in this
  // same step.
  for (double i = 0; i < whole && Spawn(); i += 1.0) {
  }
  const double range = params_.wobbleMax - params_.wobbleMin;
  for (auto it = live_.begin(); it != live_.end();) {
    const sui::Value& particle = *it;
    sui::Value dead;
    if (particle.GetMember("dead", &dead) && dead.GetBool()) {
      SetParticleVisible(particle, false);
      // The copy must come before the erase, because the reference points into live_.
      free_.push_back(particle);
      it = live_.erase(it);
      continue;
    }
    const double ease = Member(particle, "wobbleEase");
    const double damping = Member(particle, "wobbleDamping");
    // The target is a fresh draw plus what damping left of the last one. With both wobble limits
    // 10 and damping 0.9, it is 10, then 9 + 10 = 19, and levels off towards 100.
    const double targetX = Random() * range + (params_.wobbleMin + Member(particle, "wobbleTargetX"));
    const double targetY = Random() * range + (Member(particle, "wobbleTargetY") + params_.wobbleMin);
    const double vx = (Member(particle, "vx") + targetX * ease) * params_.airResistance;
    // airResistance is the share of speed kept, applied after gravity and wobble are added: from
    // rest with gravity 1 and 0.99, vy is 0.99, then 1.9701.
    const double vy = (Member(particle, "vy") + params_.gravity + targetY * ease) * params_.airResistance;
    const double vz = Member(particle, "vz") * params_.airResistance;
    sui::DisplayInfo info;
    if (particle.GetDisplayInfo(&info)) {
      info.has = sui::DisplayInfo::kX | sui::DisplayInfo::kY | sui::DisplayInfo::kZ;
      info.x += vx;
      info.y += vy;
      info.z += vz;
      particle.SetDisplayInfo(info);
    }
    SetNumber(particle, "vx", vx);
    SetNumber(particle, "vy", vy);
    SetNumber(particle, "vz", vz);
    SetNumber(particle, "wobbleTargetX", damping * targetX);
    SetNumber(particle, "wobbleTargetY", damping * targetY);
    ++it;
  }
}

// The spawn accumulator, the parameters and the playing state are left as they are.
void UIParticleEmitter::Reset() {
  for (const sui::Value& particle : live_) {
    SetParticleVisible(particle, false);
    free_.push_back(particle);
  }
  live_.clear();
  uniformCounter_ = 0.0;
}

// ---------------------------------------------------------------------------
// The particle system.

uint32_t ParticleSystem::Register(const sui::Value& emitterClip, const sui::Value& container) {
  const uint32_t tag = nextTag_++;
  emitters_[tag] = std::make_unique<UIParticleEmitter>(emitterClip, container, &random_);
  return tag;
}

UIParticleEmitter* ParticleSystem::Find(uint32_t tag) const {
  auto it = emitters_.find(tag);
  return it != emitters_.end() ? it->second.get() : nullptr;
}

int64_t ParticleSystem::Emit(uint32_t tag, int64_t count) {
  UIParticleEmitter* emitter = Find(tag);
  int64_t spawned = 0;
  if (emitter == nullptr) return 0;
  // No clip free: the rest of the burst would find none either.
  while (spawned < count && emitter->Spawn()) ++spawned;
  return spawned;
}

void ParticleSystem::Step(uint32_t tag, int64_t count) {
  UIParticleEmitter* emitter = Find(tag);
  if (emitter == nullptr) return;
  if (count > kMaxForcedSteps) {
    if (cut_++ == 0) {
      if (LogFile* log = LogFile::Instance()) {
        log->Write(0, oStringA::FromFormat("UI: forceAdvance of %lld steps runs %lld", static_cast<long long>(count),
                                           static_cast<long long>(kMaxForcedSteps)));
      }
    }
    count = kMaxForcedSteps;
  }
  for (int64_t i = 0; i < count; ++i) emitter->Step();
}

bool ParticleSystem::AdvancePlaying() {
  // The emitters share one generator, so the tag order also decides which of them gets which
  // random numbers.
  for (const uint32_t tag : playing_) {
    if (UIParticleEmitter* emitter = Find(tag)) emitter->Step();
  }
  return true;
}

// Unknown tags are ignored, and playing a tag twice still gives one step a frame.
void ParticleSystem::Play(uint32_t tag) {
  if (Find(tag) != nullptr) playing_.insert(tag);
}

// Live particles stay visible where they are, and dead ones are not recycled until the emitter is
// stepped again.
void ParticleSystem::Stop(uint32_t tag) { playing_.erase(tag); }

void ParticleSystem::Clear() {
  emitters_.clear();
  // This must go together with the emitters: tags restart at 0, and a leftover entry would set a
  // new emitter playing on its own.
  playing_.clear();
  nextTag_ = 0;
}

void ParticleSystem::Call(const sui::CallParams& params) {
  const uintptr_t word = reinterpret_cast<uintptr_t>(params.userData);
  if (word == 0) {
    if (params.movie == nullptr || params.result == nullptr) return;
    const sui::Value none;
    const uint32_t tag =
        Register(params.argCount > 0 ? params.args[0] : none, params.argCount > 1 ? params.args[1] : none);
    params.movie->CreateObject(params.result);
    params.result->SetMember("tag", sui::Value(static_cast<double>(tag)));
    // The order is a contract: the name at index i becomes word i + 1, which indexes kSetters up
    // to 17 and selects the switch case above that. "setUniformMode" at index 17 is word 18.
    static const char* const kNames[] = {"setGravity",
                                         "setAirResistance",
                                         "setSpeedMin",
                                         "setSpeedMax",
                                         "setDirection",
                                         "setSpread",
                                         "setRate",
                                         "setEmitDistanceMin",
                                         "setEmitDistanceMax",
                                         "setScaleMin",
                                         "setScaleMax",
                                         "setWobbleMin",
                                         "setWobbleMax",
                                         "setWobbleEaseMin",
                                         "setWobbleEaseMax",
                                         "setWobbleDampingMin",
                                         "setWobbleDampingMax",
                                         "setUniformMode",
                                         "play",
                                         "stop",
                                         "reset",
                                         "burst",
                                         "forceAdvance"};
    for (uintptr_t i = 0; i < 23; ++i) {
      sui::Value function;
      // The user data is a plain number in a pointer's place and is not dereferenced; it starts at
      // 1 because 0 means registration.
      params.movie->CreateFunction(&function, this, reinterpret_cast<void*>(i + 1));
      params.result->SetMember(kNames[i], function);
    }
    return;
  }
  const uint32_t tag = UIObjectTag(params.thisValue);
  UIParticleEmitter* emitter = Find(tag);
  if (emitter == nullptr || word > 23) return;
  const sui::Value none;
  const sui::Value& argument = params.argCount > 0 ? params.args[0] : none;
  UIParticleEmitter::Parameters& p = emitter->Params();
  // Gravity, air resistance and the wobble limits affect live particles from the next step. Speed,
  // scale, direction, distance, wobble ease and damping are read at spawn, so particles already
  // live keep theirs.
  double* const kSetters[] = {
      &p.gravity,   &p.airResistance,   &p.speedMin,        &p.speedMax,         &p.direction,       &p.spread,
      &p.rate,      &p.emitDistanceMin, &p.emitDistanceMax, &p.scaleMin,         &p.scaleMax,        &p.wobbleMin,
      &p.wobbleMax, &p.wobbleEaseMin,   &p.wobbleEaseMax,   &p.wobbleDampingMin, &p.wobbleDampingMax};
  if (word <= 17) {
    *kSetters[word - 1] = KitValue::ToNumber(argument);
    return;
  }
  switch (word) {
    case 18:
      p.uniform = argument.GetBool();
      return;
    case 19:
      Play(tag);
      return;
    case 20:
      Stop(tag);
      return;
    case 21:
      emitter->Reset();
      return;
    case 22:
      Emit(tag, KitValue::ToInteger64(argument));
      return;
    case 23:
      Step(tag, KitValue::ToInteger64(argument));
      return;
    default:
      return;
  }
}
