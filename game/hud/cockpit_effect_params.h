// The cockpit's two material parameter holders: TunnelEffectParams fades
// the supercruise and hyperspace tunnel effects through one scalar,
// "pAlphaScale", given to the six tunnel effects' parameter sets only;
// HullDirtParams carries the three scalars of the hull dirt shader, given
// to every set of the bindings. Neither computes anything: the cockpit
// component that owns a holder writes its values, and the bindings push a
// changed value when they next synchronise (a source whose version moved).
//
// A fresh source holds 0.0 at version 1, so the first synchronisation after
// ApplyTo pushes 0.0 even when nobody wrote it.
//
// Holders are counted: construction gives one reference, the last Release
// destroys the holder. The bindings keep pointers to the sources, so the
// owner clears the bindings (or their sets) before the last release.
//
// Game thread only; counts are plain.
#pragma once

#include <cstdint>

#include "engine/modelparts/material_param_set.h"
#include "src/core/text/symbol.h"

class MaterialParamBindings;

// A scalar source of a holder: the value, its version and the sets using it.
class CockpitParamSource : public FloatParamValue {
 public:
  explicit CockpitParamSource(const char* name);
  // Stores the value and moves the version, only when the value differs
  // (exact compare); true when it did.
  bool SetValue(float v) { return Change(v); }
  float Value() const { return value; }
  uint32_t Version() const { return header.version; }
  uint32_t UseCount() const { return header.useCount; }
};

// What both holders are to their owners.
class MaterialParamProvider {
 public:
  MaterialParamProvider() = default;
  MaterialParamProvider(const MaterialParamProvider&) = delete;
  MaterialParamProvider& operator=(const MaterialParamProvider&) = delete;

  void Retain() { ++references_; }
  // The release of the last reference destroys the holder.
  void Release() {
    if (--references_ == 0) delete this;
  }
  int32_t References() const { return references_; }

  // Attaches the holder's sources to the bindings.
  virtual void ApplyTo(MaterialParamBindings& bindings) = 0;

 protected:
  virtual ~MaterialParamProvider() = default;

 private:
  int32_t references_ = 1;
};

class TunnelEffectParams final : public MaterialParamProvider {
 public:
  static constexpr uint32_t kEffects = 6;
  static constexpr const char* kEffectNames[kEffects] = {"SupercruiseTunnel_intro",      "SupercruiseTunnel_outro",
                                                         "HyperspaceTunnel_Stars_intro", "HyperspaceTunnel_Stars_outro",
                                                         "HyperspaceTunnel_Dark_tunnel", "Hyperspace_Wake"};
  static constexpr const char* kAlphaName = "pAlphaScale";

  TunnelEffectParams();

  // For each effect in order: its parameter set (made from the default set
  // when the bindings have none yet) gains the alpha source.
  void ApplyTo(MaterialParamBindings& bindings) override;

  CockpitParamSource& Alpha() { return alpha_; }
  const oSymbol& EffectName(uint32_t i) const { return effects_[i]; }

 private:
  ~TunnelEffectParams() override = default;

  // Declared before the source: the source's name is released first, then
  // the effect names from the last to the first.
  oSymbol effects_[kEffects];
  CockpitParamSource alpha_;
};

class HullDirtParams final : public MaterialParamProvider {
 public:
  static constexpr uint32_t kSources = 3;
  enum Source : uint32_t { kDirtLevel = 0, kFadeLevel = 1, kLayerMaskCutoff = 2 };
  static constexpr const char* kSourceNames[kSources] = {"pDirtLevelScale", "pFadeLevelScale", "pLayerMaskCutoff"};

  HullDirtParams();

  // Each source, in order, joins the default set and every per-name set.
  void ApplyTo(MaterialParamBindings& bindings) override;

  CockpitParamSource& Source(uint32_t i) { return sources_[i]; }

 private:
  ~HullDirtParams() override = default;

  // Destroyed from the last to the first.
  CockpitParamSource sources_[kSources] = {CockpitParamSource(kSourceNames[0]), CockpitParamSource(kSourceNames[1]),
                                           CockpitParamSource(kSourceNames[2])};
};
