// The visible side of a ship's shield: the named shader parameters its
// bubble's materials read (each with a change counter, so that only
// parameters that moved are uploaded), up to five hit impacts with a
// moving point light each, the break and reform animations and the sweep
// of a plane over the bubble while a shield cell bank charges. The shield
// drives it from its passes and remote methods on every machine. Game
// thread (render side for Advance).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

// The effect settings of a ship's shield (40 bytes of the ship data: the
// break and reform effect names, their animation times, the colours at
// full and at zero strength).
struct ShieldEffectSettings {
  std::string breakEffect;
  std::string reformEffect;
  float breakTime = 0.0f;
  float reformTime = 0.0f;
  float fullColour[3] = {0.0f, 0.0f, 0.0f};
  float emptyColour[3] = {0.0f, 0.0f, 0.0f};
};

// The impact effects of a shield module's item: the effect names and the
// cooldown between two started effects.
struct ShieldImpactEffects {
  std::vector<std::string> names;
  float cooldown = 0.0f;
};

// One named shader parameter: a float, a bool or integer in one word, or
// a vector; the counter moves on every change of the value.
struct ShieldShaderParam {
  enum Kind : uint8_t { kFloat, kBool, kInteger, kVector };
  const char* name = "";
  Kind kind = kFloat;
  float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t counter = 1;

  // Stores a changed value (x, y and z compared for vectors).
  void Set(float x);
  void Set(const oVector4& v);
  float Float() const { return value[0]; }
};

// An impact shown on the bubble, with its point light.
struct ShieldImpact {
  oVector4 position = oVector4::Zero();
  oVector4 direction = oVector4::Zero();
  float age = 0.0f;
  float strength = 0.0f;
  bool hasLight = false;
  oVector4 lightPosition = oVector4::Zero();
  float lightIntensity = 0.0f;
  float lightRadius = 0.0f;
  float lightColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// A particle impact effect that follows the ship.
struct ShieldImpactEffect {
  std::string name;
  oMatrix44 local = oMatrix44::Identity();
};

class ShieldBubble {
 public:
  static constexpr uint32_t kMaxImpacts = 5;
  static constexpr float kImpactLifetime = 5.0f;
  // Turns a size into a plane length.
  static constexpr float kPlaneLengthFactor = 0.0428271f;
  // The parameters, in order.
  enum Param : uint32_t {
    kHealth,
    kTime,
    kReforming,
    kBreaking,
    kBreakReformTime,
    kBreakReformPoint,
    kIsPlayerShip,
    kNumberOfImpacts,
    kFirstImpact,  // position, time, strength of impact 0, then of impact 1, ...
    kBankCharging = kFirstImpact + 3 * kMaxImpacts,
    kBankChargingPlaneLocation,
    kBankChargingPlaneWidth,
    kBankChargingPlaneBrightness,
    kBankChargingForwardFadeLength,
    kBankChargingBackwardFadeLength,
    kBankChargingBrightness,
    kBankChargingWibbleScrollSpeed,
    kBankChargingWibbleXScale,
    kBankChargingWibbleYScale,
    kOverallAlpha,
    kParamCount
  };

  ShieldBubble();

  // The bubble's model: present or not, and its bounding box.
  void SetModel(bool present, const oVector4& boundsMin, const oVector4& boundsMax);
  bool HasModel() const { return hasModel_; }
  void SetSettings(const ShieldEffectSettings& settings, bool localPlayerShip);
  const ShieldEffectSettings& Settings() const { return settings_; }

  // The animations the shield starts.
  void StartBreak();
  void StartReform();
  // The ShowImpact method's body: a pending impact (with a model), and,
  // outside the cooldown and with an effect name, an effect to start
  // (true: *started holds it, in the ship's frame; the cooldown starts
  // again).
  bool AddImpact(const oVector4& position, const oVector4& direction, float strength, const std::string& effectName,
                 float cooldown, ShieldImpactEffect* started);
  // The bank-charge methods' bodies.
  void BeginChargeVisual(float duration);
  void EndChargeVisual(bool success);
  void FinishChargeVisual();

  // The visual pass: impacts and lights, the animations and the parameters
  // (T: the ship's world transform).
  void Advance(float dt, const oMatrix44& transform, float strengthFraction);
  // Something is to be shown (breaking, reforming, charging, ending or an
  // impact); the local player's own bubble is never drawn.
  bool WantsDraw() const;

  const ShieldShaderParam& Parameter(uint32_t index) const { return params_[index]; }
  const ShieldShaderParam* FindParameter(const char* name) const;
  const std::vector<ShieldImpact>& ActiveImpacts() const { return active_; }
  const float* Colour() const { return colour_; }
  bool IsBreaking() const { return isBreaking_; }
  bool IsReforming() const { return isReforming_; }
  bool IsCharging() const { return isCharging_; }
  bool IsEnding() const { return isEnding_; }
  int32_t Passes() const { return passes_; }
  float PlaneLocation() const { return planeLocation_; }
  float ForwardFade() const { return forwardFade_; }
  float OverallAlpha() const { return overallAlpha_; }
  float ImpactCooldown() const { return impactCooldown_; }

  // Charge tuning (set by the constructor).
  float planeWidthFactor = 0.15f;
  float planeBrightness = 50.0f;
  int32_t maxPasses = 5;
  float speedStart = 1.0f;
  float brightnessStart = 0.1f;
  float forwardFadeStart = 0.0f;
  float backwardFadeStart = 0.1f;
  float speedEnd = 3.0f;
  float brightnessEnd = 0.25f;
  float alphaFactor = 0.015f;
  float forwardFadeEnd = 20.0f;
  float backwardFadeEnd = 0.5f;
  float endAlpha = 0.25f;
  float endHold = 0.5f;
  float endFade = 1.0f;

 private:
  void AdvanceImpacts(float dt, const oMatrix44& transform);
  void AdvanceCharge(float dt);
  float Size() const { return boundsMax_.z() - boundsMin_.z(); }

  ShieldShaderParam params_[kParamCount];
  ShieldEffectSettings settings_;
  bool localPlayerShip_ = false;
  bool hasModel_ = false;
  oVector4 boundsMin_ = oVector4::Zero();
  oVector4 boundsMax_ = oVector4::Zero();
  float colour_[3] = {0.0f, 0.0f, 0.0f};
  std::vector<ShieldImpact> pending_;
  std::vector<ShieldImpact> active_;
  float visualTime_ = 0.0f;
  bool isReforming_ = false;
  bool isBreaking_ = false;
  float reformCountdown_ = 0.0f;
  float breakClock_ = 0.0f;
  oVector4 lastImpactPosition_ = oVector4::Zero();
  oVector4 breakOrigin_ = oVector4::Zero();
  float impactCooldown_ = 0.0f;
  // The bank-charge animation.
  bool isCharging_ = false;
  bool isEnding_ = false;
  int32_t passes_ = 0;
  float planeLocation_ = 0.0f;
  float planeWidth_ = 0.15f;
  float chargeElapsed_ = 0.0f;
  float chargeDuration_ = 0.0f;
  float chargeBrightness_ = 0.0f;
  float forwardFade_ = 0.0f;
  float backwardFade_ = 0.0f;
  float endElapsed_ = 0.0f;
  float overallAlpha_ = 0.0f;
};
