// The weapons' aim update, one frame of 50 ships with 4 gimballed weapons
// each (200 aims):
//   AimUpdate  WeaponAim::Update for every weapon: lead at 500 m/s, joint
//              limits, a 60 degree cone, rate and acceleration limits, the
//              jitter and the report, against targets crossing at 40 m/s;
//   PlainLoop  the floor: a plain loop over the same inputs computing the
//              same lead (the one intercept routine), joint limits, rates
//              and the world aim, without the cone, jitter, wobble and
//              report.
// The goal is AimUpdate at most twice PlainLoop. Run interleaved on the same
// cores and compare medians, for instance:
//   taskset -c 2,3 build-bench/benchmarks/weapon_aim_benchmark
//     --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "game/weapons/weapon_aim.h"
#include "src/core/maths/intercept.h"
#include "src/core/maths/scalar_functions.h"

namespace {

constexpr int kWeapons = 50 * 4;
constexpr float kStep = 1.0f / 60.0f;

struct Weapon {
  WeaponAim aim;
  AimBlock block;
  AimJoint yaw{0.0f, -3.14159265f, 3.14159265f};
  AimJoint pitch{0.0f, -1.2f, 1.2f};
  AimInputs in;
};

struct Frame {
  Frame() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-800.0f, 800.0f);
    weapons.resize(kWeapons);
    for (Weapon& w : weapons) {
      w.block.yaw = &w.yaw;
      w.block.pitch = &w.pitch;
      w.aim.SetUpWobble(0.01f);
      w.in.dt = kStep;
      w.in.step = kStep;
      w.in.node.translation = oVector4(spread(random) * 0.01f, 0.0f, 0.0f, 1.0f);
      w.in.targetLive = true;
      w.in.targetHasLocation = true;
      w.in.targetWorld.translation = oVector4(spread(random), spread(random) * 0.2f, 900.0f + spread(random), 1.0f);
      w.in.targetVelocity = oVector4(40.0f, 0.0f, 0.0f, 0.0f);
      w.in.targetWorldVelocity = w.in.targetVelocity;
      w.in.shipVelocity = oVector4(0.0f, 0.0f, 100.0f, 0.0f);
      w.in.leadSpeed = 500.0f;
      w.in.weaponMode = kWeaponGimbal;
      w.in.jitter = AimJitterRecord{40.0f, 5.0f, 60.0f, 1.0f, 0.5f, 0.0f, 0.002f};
    }
    parameters.maxPitchRate = 1.5f;
    parameters.maxYawRate = 2.0f;
    parameters.acceleration = 4.0f;
    parameters.coneDegrees = 60.0f;
    parameters.clampToCone = 1;
    parameters.tolerance = 0.01f;
    parameters.testDeflection = 1;
    parameters.report = 1;
  }
  // The targets move on between frames.
  void Advance() {
    for (Weapon& w : weapons) {
      w.in.targetWorld.translation = w.in.targetWorld.translation + w.in.targetVelocity * kStep;
      const oVector4 at = w.in.targetWorld.translation;
      if (at.x() > 800.0f) w.in.targetWorld.translation = oVector4(-800.0f, at.y(), at.z(), 1.0f);
    }
  }
  std::vector<Weapon> weapons;
  AimParameters parameters;
};

void AimUpdate(benchmark::State& state) {
  Frame frame;
  for (auto _ : state) {
    for (Weapon& w : frame.weapons) {
      const AimReport report = w.aim.Update(frame.parameters, w.in, w.block);
      benchmark::DoNotOptimize(report);
    }
    frame.Advance();
  }
  state.SetItemsProcessed(state.iterations() * kWeapons);
}
BENCHMARK(AimUpdate);

void PlainLoop(benchmark::State& state) {
  Frame frame;
  const AimParameters& p = frame.parameters;
  for (auto _ : state) {
    for (Weapon& w : frame.weapons) {
      const AimInputs& in = w.in;
      const oVector4 muzzle = in.node.translation + in.node.rows[1] * 0.5f;
      oVector4 wanted;
      SolveInterceptDirection(&wanted, in.targetWorld.translation, in.targetVelocity, muzzle, in.shipVelocity,
                              in.leadSpeed);
      const oVector4 d(Dot3f(in.node.rows[0], wanted), Dot3f(in.node.rows[1], wanted), Dot3f(in.node.rows[2], wanted),
                       0.0f);
      float yawWanted = ATan2Scalar(oVector4::FromScalar(d.x()), oVector4::FromScalar(d.z())).x();
      float pitchWanted = ASinScalar(oVector4::FromScalar(std::clamp(d.y(), -1.0f, 1.0f))).x();
      yawWanted = std::clamp(yawWanted, w.yaw.minimum, w.yaw.maximum);
      pitchWanted = std::clamp(pitchWanted, w.pitch.minimum, w.pitch.maximum);
      const float wantYaw = std::clamp((yawWanted - w.aim.yaw) / in.step, -p.maxYawRate, p.maxYawRate);
      const float wantPitch = std::clamp((pitchWanted - w.aim.pitch) / in.step, -p.maxPitchRate, p.maxPitchRate);
      const float limitYaw = p.acceleration * p.maxYawRate * in.step;
      const float limitPitch = p.acceleration * p.maxPitchRate * in.step;
      w.aim.rateYaw += std::clamp(wantYaw - w.aim.rateYaw, -limitYaw, limitYaw);
      w.aim.ratePitch += std::clamp(wantPitch - w.aim.ratePitch, -limitPitch, limitPitch);
      w.aim.yaw = WeaponAim::Wrap(w.aim.yaw + w.aim.rateYaw * in.step);
      w.aim.pitch = WeaponAim::Wrap(w.aim.pitch + w.aim.ratePitch * in.step);
      w.yaw.value = w.aim.yaw;
      w.pitch.value = w.aim.pitch;
      oVector4 cy;
      oVector4 cp;
      const float sy = SinCosScalar(oVector4::FromScalar(w.aim.yaw), &cy).x();
      const float sp = SinCosScalar(oVector4::FromScalar(w.aim.pitch), &cp).x();
      w.block.worldAim = (in.node.rows[2] * cy.x() + in.node.rows[0] * sy) * cp.x() + in.node.rows[1] * sp;
      benchmark::DoNotOptimize(w.block.worldAim);
    }
    frame.Advance();
  }
  state.SetItemsProcessed(state.iterations() * kWeapons);
}
BENCHMARK(PlainLoop);

}  // namespace
