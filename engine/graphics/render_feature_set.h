// RenderFeatureSet: the object through which every graphics quality choice
// reaches the renderer. It holds eighteen named quality features with levels
// from the graphics configuration, a word of feature flags, the stereo,
// anti-aliasing and shadow-quality settings of the frame, the GUI colour
// matrix, and the post-processing objects of up to three views (HDR, bloom,
// scene blur, SSAO, anti-aliasing, output and one extra node per view; the
// camera-effects pass, the SSAO, MLAA and SMAA bindings, the presentation node, the
// stereo output and the depth-of-field parameters once), made through the
// installed PostProcessFactory.
//
// The graphics manager component creates exactly one, registers it as a
// service, initialises it from the pipeline build, runs UpdateFrame and
// Advance every frame, ResizeTargets on a size change and ReleaseTargets
// before a rebuild and at shutdown. Flags: 0x1 bloom off (method 2),
// 0x2 blur disabled, 0x10 given to the HDR nodes every frame, 0x40 forces
// the presentation pass, 0x80 read by the frame sequence, 0x1000 SSAO
// disabled; a change of a bit of 0xC5F between two frames requests a
// pipeline rebuild.
//
// RunLoop thread. A creation that fails leaves its slot empty; every user
// checks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/light_data.h"
#include "engine/graphics/post_process.h"
#include "engine/graphics/render_feature.h"
#include "engine/graphics/render_feature_targets.h"
#include "engine/streaming/memory_charge.h"

class DepthOfFieldParams;
class QualityNameTable;
class RenderPipeline;
struct QualityOptions;

// The features with a target.
class PlanetsFeature final : public LevelFeature<PlanetsLevel> {
 public:
  PlanetsFeature() : LevelFeature("Planets") {}
  IPlanetQualityTarget* target = nullptr;

 protected:
  void Apply(uint32_t index, const PlanetsLevel& level) override;
};

class SsaoFeature final : public LevelFeature<SsaoLevel> {
 public:
  explicit SsaoFeature(class RenderFeatureSet* set) : LevelFeature("SSAO"), set_(set) {}

 protected:
  void Apply(uint32_t index, const SsaoLevel& level) override;

 private:
  class RenderFeatureSet* set_;
};

class GuiColourFeature final : public LevelFeature<GuiColourLevel> {
 public:
  explicit GuiColourFeature(class RenderFeatureSet* set) : LevelFeature("GUIColour"), set_(set) {}

 protected:
  void Apply(uint32_t index, const GuiColourLevel& level) override;

 private:
  class RenderFeatureSet* set_;
};

class LightConesFeature final : public LevelFeature<LightConesLevel> {
 public:
  LightConesFeature() : LevelFeature("LightCones") {}
  std::vector<ILightConeTarget*> targets;  // the newest is applied

 protected:
  void Apply(uint32_t index, const LightConesLevel& level) override;
};

class LensFlaresFeature final : public LevelFeature<LensFlaresLevel> {
 public:
  LensFlaresFeature() : LevelFeature("LensFlares") {}
  std::vector<ILensFlareTarget*> targets;  // the newest is applied

 protected:
  void Apply(uint32_t index, const LensFlaresLevel& level) override;
};

class TrailsFeature final : public LevelFeature<TrailsLevel> {
 public:
  TrailsFeature() : LevelFeature("Trails") {}
  std::vector<ITrailTarget*> targets;  // every one is applied

 protected:
  void Apply(uint32_t index, const TrailsLevel& level) override;
};

class BeamsFeature final : public LevelFeature<BeamsLevel> {
 public:
  BeamsFeature() : LevelFeature("Beams") {}
  // Binds the beam renderer and applies the current level to it at once.
  void Bind(IBeamLightTarget* beamRenderer);

 protected:
  void Apply(uint32_t index, const BeamsLevel& level) override;

 private:
  IBeamLightTarget* target_ = nullptr;
};

class ParticleEffectsFeature final : public LevelFeature<ParticleEffectsLevel> {
 public:
  ParticleEffectsFeature() : LevelFeature("ParticleEffects") {}
  bool* changedFlag = nullptr;

 protected:
  void Apply(uint32_t index, const ParticleEffectsLevel& level) override;
};

struct NamedLevel {
  oStringA name;
};

class SpaceMistFeature final : public LevelFeature<NamedLevel> {
 public:
  SpaceMistFeature();
  ISwitchTarget* target = nullptr;

 protected:
  void Apply(uint32_t index, const NamedLevel& level) override;
};

class RenderFeatureSet {
 public:
  static constexpr const char* kInterfaceName = "RenderFeatureSet";
  static constexpr uint32_t kViews = 3;
  enum Flag : uint32_t {
    kFlagBloomOff = 0x1,
    kFlagBlurDisabled = 0x2,
    kFlagDebugRenderA = 0x4,
    kFlagDebugRenderB = 0x8,
    kFlagHdrFrame = 0x10,
    kFlagForcePresentation = 0x40,
    kFlagFeatureEnable = 0x80,
    kFlagSsaoDisabled = 0x1000,
    kRebuildMask = 0xC5F,
  };
  // Start values.
  static constexpr int32_t kStartAntiAliasMode = 5;
  static constexpr int32_t kStartShadowQuality = 4;
  static constexpr float kStartEyeSeparation = 0.001f;
  static constexpr float kStartFocalDistance = 25.0f;

  struct InitArgs {
    RenderPipeline* pipeline = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    LightData* configuration = nullptr;
  };

  explicit RenderFeatureSet(RenderFeatureOwner* owner);
  ~RenderFeatureSet();
  RenderFeatureSet(const RenderFeatureSet&) = delete;
  RenderFeatureSet& operator=(const RenderFeatureSet&) = delete;

  void SetAntiAliasMode(int32_t mode);
  // Writes the stereo output's layout: 1 gives 5 (6 with the alternate
  // layout), 2 gives 3, 3 and 4 give 9; other modes write nothing.
  void SetStereoMode(int32_t mode);
  void SetShadowQuality(int32_t quality);
  void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }
  void SetEyeSeparation(float separation) { eyeSeparation_ = separation; }
  void SetStereoFocalDistance(float distance) { stereoFocalDistance_ = distance; }
  void SetAmdCrashFix(bool on) { amdCrashFix_ = on; }
  void SetGammaOffset(float offset) { gammaOffset_ = offset; }
  // r·row0 + g·row1 + b·row2 of the GUI colour matrix.
  oVector4 TransformGuiColour(float r, float g, float b) const;
  // The configuration's shadow block 0-3 (0 is the block no document
  // loads); null out of range or without configuration.
  const ShadowSettings* GetShadowSettings(int32_t index) const;
  // A listed feature by whole name without case; null for others
  // ("GUIColour" and "Space Mist Effect" are not listed).
  RenderFeature* FindFeature(const char* name) const;
  uint32_t GetDebrisLimit() const;
  const ParticleEffectsLevel* GetParticleEffectsSettings() const;

  // Makes the passes and view 0's nodes and binds the features to their
  // elements of the configuration's document. False only without a
  // configuration.
  bool Init(const InitArgs& args);
  // Deletes every post-processing object (may run twice).
  void ReleaseTargets();
  // Once a frame: the HDR nodes' frame flags; the bloom nodes' method (the
  // level's, "Off" while flag 0x1 is set), luminance switch, thresholds
  // and glare weights from the current Bloom level; the scene blurs'
  // disabled switch from flag 0x2; the presentation switch; a rebuild
  // request when a flag of the rebuild mask changed.
  void UpdateFrame(bool force);
  void Advance(float seconds);
  void ResizeTargets(uint32_t w0, uint32_t h0, uint32_t w1, uint32_t h1, uint32_t w2, uint32_t h2, uint32_t formatA,
                     uint32_t formatB);
  // The quality fields of the options, in the order of the record's
  // application.
  void ApplyGraphicsOptions(const QualityOptions& options);
  // value = baseScale / 2^exponent; a finite value becomes the view's blur
  // scale.
  void SetViewBlurScale(uint32_t view, float exponent, float baseScale);

  // The view construction's operations.
  // HDR for every view; bloom, SSAO, scene blur and the extra node for
  // views 0 and 1 (view 1's SSAO copies view 0's settings). Nodes that
  // exist are kept.
  void CreateViewPostNodes(uint32_t view, uint32_t width, uint32_t height);
  // View 1's anti-aliasing nodes when missing, at (width, height).
  void CreateAntiAliasNodes(uint32_t width, uint32_t height);
  // The anti-aliasing node of a mode (1 FXAA, 2 and 3 MLAA with edge
  // threshold 0.05 and 2 or 4 steps, 4 SMAA); null for other modes or none
  // made.
  RenderNode* AntiAliasNodeForMode(uint32_t view, int32_t mode);
  void DetachAntiAliasNodes(uint32_t view);
  // Takes the scene blur node out of the two nodes that read it, and its
  // globals binder off them.
  void DetachViewPostNodes(uint32_t view, RenderNode* mainRestore, RenderNode* gui);
  // Registers the view's scene blur globals binder with a node whose
  // effects read the blurred scene (once a node), or takes it off again.
  void AddBlurBinder(uint32_t view, RenderNode* reader);
  void RemoveBlurBinder(uint32_t view, RenderNode* reader);
  // The view's SSAO globals binder on the lighting node `reader` (once).
  void AddSsaoBinder(uint32_t view, RenderNode* reader);
  void RemoveSsaoBinder(uint32_t view, RenderNode* reader);
  // Bloom and SSAO links made by the view linking.
  void MarkBloomLinked(uint32_t view, bool linked);
  bool IsBloomLinked(uint32_t view) const { return view < kViews && bloomLinked_[view]; }
  void MarkSsaoLinked(uint32_t view, bool linked);
  bool IsSsaoLinked(uint32_t view) const { return view < kViews && ssaoLinked_[view]; }
  // 0 for view 2, else the gamma offset.
  float GetViewValue(uint32_t view) const { return view == 2 ? 0.0f : gammaOffset_; }
  // The cached object of a name, made through the factory on a miss and
  // charged; null for a null or empty key.
  PostProcessCachedObject* FindOrCreateCached(const char* key);

  // Targets that register with the set.
  void RegisterLightConeTarget(ILightConeTarget* target);
  void UnregisterLightConeTarget(ILightConeTarget* target);
  void RegisterLensFlareTarget(ILensFlareTarget* target);
  void UnregisterLensFlareTarget(ILensFlareTarget* target);
  void RegisterTrailTarget(ITrailTarget* target);
  void UnregisterTrailTarget(ITrailTarget* target);

  // State.
  uint32_t flags = 0;
  uint32_t Flags() const { return flags; }
  int32_t AntiAliasMode() const { return antiAliasMode_; }
  int32_t ShadowQuality() const { return shadowQuality_; }
  int32_t StereoMode() const { return stereoMode_; }
  bool stereoAltLayout = true;
  // The GUI brightness factor (1: full brightness), which the cockpit dims;
  // the graphics manager carries it to the shaders and the GUI draws each
  // frame.
  float guiBrightness = 1.0f;
  void SetGuiBrightness(float factor) { guiBrightness = factor; }
  float GuiBrightness() const { return guiBrightness; }
  float FieldOfView() const { return fieldOfView_; }
  float EyeSeparation() const { return eyeSeparation_; }
  float StereoFocalDistance() const { return stereoFocalDistance_; }
  bool AmdCrashFix() const { return amdCrashFix_; }
  float GammaOffset() const { return gammaOffset_; }
  const oVector4* GuiColourMatrix() const { return guiColourMatrix_; }
  void SetGuiColourMatrix(const oVector4 rows[3]);
  RenderFeatureOwner* Owner() const { return owner_; }
  LightData* Configuration() const { return configuration_; }
  const std::vector<RenderFeature*>& Features() const { return features_; }

  // The features by kind.
  PlanetsFeature planets;
  SsaoFeature ssao;
  GuiColourFeature guiColour;
  LightConesFeature lightCones;
  LensFlaresFeature lensFlares;
  TrailsFeature trails;
  BeamsFeature beams;
  LevelFeature<GalaxyBackgroundLevel> galaxyBackground{"GalaxyBackground"};
  LevelFeature<GalaxyMapLevel> galaxyMap{"GalaxyMap"};
  LevelFeature<DamageDecalsLevel> damageDecals{"DamageDecals"};
  LevelFeature<BloomLevel> bloom{"Bloom"};
  LevelFeature<EnvmapLevel> envmap{"Envmap"};
  LevelFeature<MaterialsLevel> materials{"Materials"};
  LevelFeature<DebrisLevel> debris{"Debris"};
  ParticleEffectsFeature particleEffects;
  SpaceMistFeature spaceMist;
  CompositeRenderFeature environment{"Environment"};
  CompositeRenderFeature fx{"FX"};

  // The post-processing objects (null when not made).
  HDREffectNode* HdrNode(uint32_t view) const { return view < kViews ? views_[view].hdr : nullptr; }
  BloomEffectNode* GetBloomNode(uint32_t view) const { return view < kViews ? views_[view].bloom : nullptr; }
  SceneBlurNode* GetBlurNode(uint32_t view) const { return view < kViews ? views_[view].blur : nullptr; }
  // The blur scale the effect states last gave the view (1 at start).
  float BlurScale(uint32_t view) const { return view < kViews ? views_[view].blurScale : 0.0f; }
  SSAOEffectNode* GetSsaoNode(uint32_t view) const { return view < kViews ? views_[view].ssao : nullptr; }
  SSGIEffectParams* SsgiBinding() const { return ssgiBinding_; }
  RenderNode* GetAntiAliasNode(uint32_t view, AntiAliasNode::Kind kind) const {
    return view < kViews && kind <= AntiAliasNode::kSmaa ? views_[view].antiAlias[kind] : nullptr;
  }
  FXAAEffectNode* FxaaNode(uint32_t view) const {
    return static_cast<FXAAEffectNode*>(GetAntiAliasNode(view, AntiAliasNode::kFxaa));
  }
  MLAAEffectNode* MlaaNode(uint32_t view) const {
    return static_cast<MLAAEffectNode*>(GetAntiAliasNode(view, AntiAliasNode::kMlaa));
  }
  SMAAEffectNode* SmaaNode(uint32_t view) const {
    return static_cast<SMAAEffectNode*>(GetAntiAliasNode(view, AntiAliasNode::kSmaa));
  }
  // The MLAA binding the views' MLAA nodes share.
  MLAAEffectParams* MlaaBinding() const { return mlaaBinding_; }
  SMAAEffectParams* SmaaBinding() const { return smaaBinding_; }
  PostProcessNode* OutputNode(uint32_t view) const { return view < kViews ? views_[view].output : nullptr; }
  PostProcessNode* ExtraNode(uint32_t view) const { return view < kViews ? views_[view].extra : nullptr; }
  const MemoryCharge& SsaoCharge(uint32_t view) const { return views_[view < kViews ? view : 0].ssaoCharge; }
  PresentationNode* Presentation() const { return presentation_; }
  StereoOutputNode* StereoOutput() const { return stereoOutput_; }
  // The stereo frame combine node takes the stereo output's slot (the set
  // deletes it with its targets).
  void SetStereoOutput(StereoOutputNode* node);
  CameraEffectsPass* CameraEffects() const { return cameraEffects_; }
  DepthOfFieldParams* DepthOfField() const { return depthOfField_; }
  const QualityNameTable* QualityNames() const { return qualityNames_; }

 private:
  friend class SsaoFeature;
  friend class GuiColourFeature;

  struct ViewObjects {
    HDREffectNode* hdr = nullptr;
    BloomEffectNode* bloom = nullptr;
    SceneBlurNode* blur = nullptr;
    float blurScale = 1.0f;
    SSAOEffectNode* ssao = nullptr;
    // FXAAEffectNode, MLAAEffectNode, SMAAEffectNode (by Kind).
    RenderNode* antiAlias[3] = {nullptr, nullptr, nullptr};
    PostProcessNode* output = nullptr;
    PostProcessNode* extra = nullptr;
    MemoryCharge ssaoCharge;
  };
  struct CachedEntry {
    std::unique_ptr<PostProcessCachedObject> object;
    MemoryCharge charge;
  };

  void BindFeatures(const XmlElement* root);
  void BindComposite(CompositeRenderFeature& feature, const XmlElement* element);
  void RequestRebuild();

  RenderFeatureOwner* owner_;
  LightData* configuration_ = nullptr;
  RenderPipeline* pipeline_ = nullptr;
  uint32_t previousFlags_ = 0;
  int32_t antiAliasMode_ = kStartAntiAliasMode;
  int32_t shadowQuality_ = kStartShadowQuality;
  bool shadowQualityChanged_ = false;
  int32_t stereoMode_ = 0;
  float fieldOfView_ = 0.0f;
  float eyeSeparation_ = kStartEyeSeparation;
  float stereoFocalDistance_ = kStartFocalDistance;
  bool amdCrashFix_ = false;
  float gammaOffset_ = 0.0f;
  oVector4 guiColourMatrix_[3];
  std::vector<RenderFeature*> features_;
  ViewObjects views_[kViews];
  bool bloomLinked_[kViews] = {false, false, false};
  bool ssaoLinked_[kViews] = {false, false, false};
  CameraEffectsPass* cameraEffects_ = nullptr;
  QualityNameTable* qualityNames_ = nullptr;
  SSGIEffectParams* ssgiBinding_ = nullptr;
  MLAAEffectParams* mlaaBinding_ = nullptr;
  SMAAEffectParams* smaaBinding_ = nullptr;
  PresentationNode* presentation_ = nullptr;
  StereoOutputNode* stereoOutput_ = nullptr;
  DepthOfFieldParams* depthOfField_ = nullptr;
  std::map<std::string, CachedEntry> namedTargets_;
};

// Unlinks every live input (or output) of a node through its pipeline.
void DetachAllInputs(RenderNode* node, RenderPipeline* pipeline);
void DetachAllOutputs(RenderNode* node, RenderPipeline* pipeline);
