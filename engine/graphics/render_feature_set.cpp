/*
 * Turns chosen quality levels into settings on render targets and post-processing nodes, and owns
 * those nodes from creation to deletion. A feature's Apply notes the level index and passes the
 * level's values to the targets bound or registered with it, or writes them through the set. Init
 * makes the shared bindings before the nodes that use them, then reads the levels and lets the two
 * composite features refer to the others. Changes of flags and of shadow quality are only marked
 * when they happen, and UpdateFrame compares them with the last frame and hands them on.
 * ReleaseTargets empties the node slots but keeps features and levels, so a later Init can fill
 * the slots again.
 */
#include "engine/graphics/render_feature_set.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/graphics/depth_of_field.h"
#include "engine/graphics/graphics_options.h"
#include "engine/graphics/graphics_setting_readers.h"
#include "engine/graphics/quality_name_table.h"
#include "engine/graphics/texture_budget_edge.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/xml/xml_document.h"

namespace {

// Takes the pointer by reference so that the slot itself becomes null. ReleaseTargets relies on
// this: a second run, such as the one from the destructor, then deletes null, which does nothing.
template <class T>
void DeleteAndClear(T*& object) {
  delete object;
  object = nullptr;
}

// Takes out every entry equal to the item, so a target registered twice is gone after one call. An
// item that is not in the list changes nothing. The iterator comes from erase after a removal,
// since the old one is no longer valid.
template <class T>
void Remove(std::vector<T*>& list, T* item) {
  for (auto it = list.begin(); it != list.end();) {
    it = *it == item ? list.erase(it) : it + 1;
  }
}

}  // namespace

// --- Features ---------------------------------------------------------------

void PlanetsFeature::Apply(uint32_t index, const PlanetsLevel& level) {
  // The level index is kept even when no target is bound.
  level_ = static_cast<int32_t>(index);
  if (target != nullptr) {
    target->SetTextureSize(level.textureSize);
    target->SetAtmosphereSteps(level.atmosphereSteps);
    target->SetCloudsEnabled(level.cloudsEnabled);
  }
  // The texture budget edge is not part of the target, so it is set with or without one.
  SetTextureBudgetEdge(level.workPerFrame);
}

// Writes the level both into the flag word and into the nodes that exist. The flag 0x1000 lies
// outside the rebuild mask 0xC5F, so switching it does not by itself make UpdateFrame request a
// rebuild.
void SsaoFeature::Apply(uint32_t index, const SsaoLevel& level) {
  level_ = static_cast<int32_t>(index);
  if (level.enabled) {
    set_->flags &= ~RenderFeatureSet::kFlagSsaoDisabled;
  } else {
    set_->flags |= RenderFeatureSet::kFlagSsaoDisabled;
  }
  // View 2 never gets an SSAO node from CreateViewPostNodes, so its slot is null and is passed
  // over here.
  for (uint32_t view = 0; view < RenderFeatureSet::kViews; ++view) {
    if (SSAOEffectNode* node = set_->GetSsaoNode(view)) {
      node->settings = level.settings;
      node->SetRequestedResolution(level.numDownsamples);
    }
  }
}

void GuiColourFeature::Apply(uint32_t index, const GuiColourLevel& level) {
  level_ = static_cast<int32_t>(index);
  set_->SetGuiColourMatrix(level.rows);
  // The owner is handed the set's own copy, so the matrix must be stored before this call.
  if (set_->Owner() != nullptr) set_->Owner()->ApplyGuiColourMatrix(set_->GuiColourMatrix());
}

void LightConesFeature::Apply(uint32_t index, const LightConesLevel& level) {
  level_ = static_cast<int32_t>(index);
  // Targets are appended on registration, so the last entry is the newest. Older ones keep the
  // values they had, and with none registered only the index is stored.
  if (targets.empty()) return;
  targets.back()->SetEnabled(level.enabled);
  targets.back()->SetVolumetric(level.volumetric);
}

void LensFlaresFeature::Apply(uint32_t index, const LensFlaresLevel& level) {
  level_ = static_cast<int32_t>(index);
  if (targets.empty()) return;
  ILensFlareTarget* target = targets.back();
  target->SetEnabled(level.enabled);
  target->SetQualityIndex(level.qualityIndex);
  target->SetImportanceThreshold(level.importanceThreshold);
}

void TrailsFeature::Apply(uint32_t index, const TrailsLevel& level) {
  level_ = static_cast<int32_t>(index);
  // The array order fixes the switch numbers the targets see: 0 star, 1 engine, 2 weapon and 3
  // hyperspace trails.
  const bool switches[4] = {level.enableStarTrails, level.enableEngineTrails, level.enableWeaponTrails,
                            level.enableHyperspaceTrails};
  for (ITrailTarget* target : targets) {
    for (uint32_t i = 0; i < 4; ++i) target->SetTrailSwitch(i, switches[i]);
    target->SetLifetimeMultiplier(level.lifetimeMultiplier);
    target->SetRayMarchSteps(level.rayMarchSteps);
    target->SetDistanceLevels(level.distances);
  }
}

// A null renderer unbinds. The level is pushed here because it may have been chosen before the
// renderer was known. Without a current level the renderer is left as it is.
void BeamsFeature::Bind(IBeamLightTarget* beamRenderer) {
  target_ = beamRenderer;
  if (const BeamsLevel* level = Current()) {
    if (target_ != nullptr) target_->SetBeamLightsEnabled(level->enableBeamLights);
  }
}

void BeamsFeature::Apply(uint32_t index, const BeamsLevel& level) {
  level_ = static_cast<int32_t>(index);
  if (target_ != nullptr) target_->SetBeamLightsEnabled(level.enableBeamLights);
}

void ParticleEffectsFeature::Apply(uint32_t index, const ParticleEffectsLevel&) {
  // The comparison must come before level_ is overwritten, or no change would ever be seen. The
  // flag belongs to the owner and is only raised here, so choosing the same level again leaves it
  // alone.
  const bool changed = level_ != static_cast<int32_t>(index);
  level_ = static_cast<int32_t>(index);
  if (changed && changedFlag != nullptr) *changedFlag = true;
}

// These two levels are built in rather than read from the document. Their order matters, because
// Apply treats index 0 as off and any other index as on.
SpaceMistFeature::SpaceMistFeature() : LevelFeature("Space Mist Effect") {
  MutableLevels().push_back({oStringA("Off")});
  MutableLevels().push_back({oStringA("On")});
}

void SpaceMistFeature::Apply(uint32_t index, const NamedLevel&) {
  level_ = static_cast<int32_t>(index);
  if (target != nullptr) target->SetSwitch(index != 0);
}

// Passes a level on to the member features, using the item levels that BindComposite has already
// clamped. An index out of range is ignored, as is the level already held. A member that was since
// changed on its own is therefore not pulled back by setting the same composite level again.
void CompositeRenderFeature::SetLevel(int32_t level) {
  if (level < 0 || static_cast<size_t>(level) >= levels_.size()) return;
  if (level == level_) return;
  level_ = level;
  for (const Item& item : levels_[level].items) item.feature->SetLevel(static_cast<int32_t>(item.level));
}

// --- The set ----------------------------------------------------------------

RenderFeatureSet::RenderFeatureSet(RenderFeatureOwner* owner) : ssao(this), guiColour(this), owner_(owner) {
  // Starts as the identity, so TransformGuiColour(0.2, 0.5, 1) gives (0.2, 0.5, 1, 0) until a GUI
  // colour level replaces the rows.
  guiColourMatrix_[0] = oVector4(1, 0, 0, 0);
  guiColourMatrix_[1] = oVector4(0, 1, 0, 0);
  guiColourMatrix_[2] = oVector4(0, 0, 1, 0);
  if (owner_ != nullptr) particleEffects.changedFlag = owner_->ParticleSettingsChangedFlag();
}

RenderFeatureSet::~RenderFeatureSet() { ReleaseTargets(); }

void RenderFeatureSet::RequestRebuild() {
  if (owner_ != nullptr) owner_->RequestPipelineRebuild();
}

void RenderFeatureSet::SetGuiColourMatrix(const oVector4 rows[3]) {
  for (uint32_t i = 0; i < 3; ++i) guiColourMatrix_[i] = rows[i];
}

// The rebuild is requested at once rather than through the flag comparison in UpdateFrame, and
// only on a real change. The start mode is 5, so a first call with any other mode requests one.
void RenderFeatureSet::SetAntiAliasMode(int32_t mode) {
  if (mode == antiAliasMode_) return;
  antiAliasMode_ = mode;
  RequestRebuild();
}

void RenderFeatureSet::SetStereoMode(int32_t mode) {
  stereoMode_ = mode;
  // -1 means that the mode has no layout to write. The mode itself is stored in any case. A change
  // of stereoAltLayout takes effect only at the next call with mode 1.
  int32_t layout = -1;
  if (mode == 1) layout = stereoAltLayout ? 6 : 5;
  if (mode == 2) layout = 3;
  if (mode == 3 || mode == 4) layout = 9;
  if (layout >= 0 && stereoOutput_ != nullptr) stereoOutput_->SetLayout(layout);
}

void RenderFeatureSet::SetShadowQuality(int32_t quality) {
  if (quality == shadowQuality_) return;
  shadowQuality_ = quality;
  // Only marks the change. UpdateFrame sends it out, so going from 4 to 3 to 2 within one frame
  // gives a single broadcast of 2.
  shadowQualityChanged_ = true;
}

oVector4 RenderFeatureSet::TransformGuiColour(float r, float g, float b) const {
  return guiColourMatrix_[0] * r + guiColourMatrix_[1] * g + guiColourMatrix_[2] * b;
}

// The result points into the configuration and must not be used after that object is gone.
const ShadowSettings* RenderFeatureSet::GetShadowSettings(int32_t index) const {
  if (configuration_ == nullptr || index < 0 || index >= static_cast<int32_t>(LightData::kShadowBlocks)) {
    return nullptr;
  }
  return &configuration_->shadows[index];
}

// Searches features_, which is empty until BindFeatures has run.
RenderFeature* RenderFeatureSet::FindFeature(const char* name) const {
  if (name == nullptr) return nullptr;
  const oStringA wanted(name);
  for (RenderFeature* feature : features_) {
    if (oStringA::EqualsNoCase(feature->Name(), wanted)) return feature;
  }
  return nullptr;
}

uint32_t RenderFeatureSet::GetDebrisLimit() const {
  const DebrisLevel* level = debris.Current();
  // Without a current level the limit falls back to the lowest value instead of zero or no limit.
  return level != nullptr ? level->debrisLimit : DebrisLevel::kMinimum;
}

const ParticleEffectsLevel* RenderFeatureSet::GetParticleEffectsSettings() const { return particleEffects.Current(); }

// May run again: each object is made only if its slot is empty, while configuration and pipeline
// are always replaced by the new arguments.
bool RenderFeatureSet::Init(const InitArgs& args) {
  configuration_ = args.configuration;
  pipeline_ = args.pipeline;
  PostProcessFactory& make = GetPostProcessFactory();
  if (cameraEffects_ == nullptr) cameraEffects_ = make.CreateCameraEffects();
  if (qualityNames_ == nullptr) qualityNames_ = new (std::nothrow) QualityNameTable();
  // The three bindings come before the nodes because they are passed to the nodes' creation.
  // Without this one CreateViewPostNodes makes no SSAO node.
  if (ssgiBinding_ == nullptr) ssgiBinding_ = make.CreateSsgiBinding(pipeline_);
  ViewObjects& first = views_[0];
  if (mlaaBinding_ == nullptr) mlaaBinding_ = make.CreateMlaaBinding(pipeline_);
  if (smaaBinding_ == nullptr) smaaBinding_ = make.CreateSmaaBinding(pipeline_);
  // The slot number equals the Kind value. FxaaNode, MlaaNode and SmaaNode cast the slot's node by
  // that rule, so a node in the wrong slot would be cast to the wrong type.
  for (uint32_t kind = 0; kind < 3; ++kind) {
    if (first.antiAlias[kind] != nullptr) continue;
    first.antiAlias[kind] = make.CreateAntiAlias(pipeline_, static_cast<AntiAliasNode::Kind>(kind), args.width,
                                                 args.height, mlaaBinding_, smaaBinding_);
  }
  if (presentation_ == nullptr) presentation_ = make.CreatePresentation(pipeline_);
  if (stereoOutput_ == nullptr) stereoOutput_ = make.CreateStereoOutput(pipeline_);
  if (depthOfField_ == nullptr) depthOfField_ = new (std::nothrow) DepthOfFieldParams(pipeline_);
  CreateViewPostNodes(0, args.width, args.height);
  if (owner_ != nullptr) {
    // Must be set before the SetLevel call below, since SpaceMistFeature's Apply writes only to a
    // target it already has.
    spaceMist.target = owner_->GetSpaceMistTarget();
    planets.target = owner_->GetStarRendererA();
  }
  // The last level is "On", so every Init leaves the space mist switched on.
  spaceMist.SetLevel(static_cast<int32_t>(spaceMist.LastLevel()));
  // The nodes above have been made by now, so a false result means only that the features were not
  // bound to a document.
  if (configuration_ == nullptr) return false;
  BindFeatures(configuration_->DocumentRoot());
  return true;
}

// Reads the plain features first and the composites last. BindComposite looks its members up in
// features_ and clamps against their last level, so both must be ready by then.
void RenderFeatureSet::BindFeatures(const XmlElement* root) {
  auto element = [root](const RenderFeature& feature) { return GraphicsSettings::FindChild(root, feature.NameText()); };
  planets.ReadLevels(element(planets));
  ssao.ReadLevels(element(ssao));
  guiColour.ReadLevels(element(guiColour));
  lightCones.ReadLevels(element(lightCones));
  lensFlares.ReadLevels(element(lensFlares));
  trails.ReadLevels(element(trails));
  beams.ReadLevels(element(beams));
  // Comes after the read so that Bind can apply a level that is already current.
  beams.Bind(owner_ != nullptr ? owner_->GetBeamRenderer() : nullptr);
  galaxyBackground.ReadLevels(element(galaxyBackground));
  galaxyMap.ReadLevels(element(galaxyMap));
  damageDecals.ReadLevels(element(damageDecals));
  bloom.ReadLevels(element(bloom));
  envmap.ReadLevels(element(envmap));
  materials.ReadLevels(element(materials));
  debris.ReadLevels(element(debris));
  particleEffects.ReadLevels(element(particleEffects));
  // Assigned afresh, so a second Init does not list features twice. A feature left out here cannot
  // be found by name, and a composite item that names it is dropped.
  features_ = {&planets, &ssao,   &lightCones, &lensFlares, &trails,    &beams,        &galaxyBackground,
               &bloom,   &envmap, &materials,  &debris,     &galaxyMap, &damageDecals, &particleEffects};
  BindComposite(environment, element(environment));
  BindComposite(fx, element(fx));
  // The composites join the list only after both are bound, so neither can contain the other or
  // itself.
  features_.push_back(&environment);
  features_.push_back(&fx);
}

// Builds the composite's levels in document order. A null element leaves it with no levels, and
// SetLevel then ignores every index.
void RenderFeatureSet::BindComposite(CompositeRenderFeature& feature, const XmlElement* element) {
  std::vector<CompositeRenderFeature::Level>& levels = feature.MutableLevels();
  levels.clear();
  if (element == nullptr) return;
  for (uint32_t i = 0; i < element->Children().Count(); ++i) {
    const XmlElement* levelElement = element->Children().At(i);
    CompositeRenderFeature::Level level;
    GraphicsSettings::ReadSettingString(levelElement, "LocalisationName", level.name);
    std::vector<CompositeItemText> items;
    ReadCompositeItems(levelElement, items);
    for (const CompositeItemText& item : items) {
      RenderFeature* target = FindFeature(item.feature.Text());
      // Skips only the item. The level is still added, even if it ends up with no items, so that
      // level indices keep matching the document's child positions.
      if (target == nullptr) continue;
      // An item that asks for level 5 of a feature whose last level is 3 is stored as 3. Without
      // the clamp the member could be given an index it does not have.
      level.items.push_back({target, std::min(item.qualitySetting, target->LastLevel())});
    }
    levels.push_back(std::move(level));
  }
}

void RenderFeatureSet::CreateViewPostNodes(uint32_t view, uint32_t width, uint32_t height) {
  if (view >= kViews) return;
  PostProcessFactory& make = GetPostProcessFactory();
  ViewObjects& v = views_[view];
  if (v.hdr == nullptr) v.hdr = make.CreateHdr(pipeline_, view);
  // View 2 gets only the HDR node above and the output node below.
  if (view < 2) {
    if (v.bloom == nullptr) v.bloom = make.CreateBloom(pipeline_, view);
    if (v.ssao == nullptr && ssgiBinding_ != nullptr) {
      v.ssao = make.CreateSsao(pipeline_, view, ssgiBinding_, width, height);
      if (v.ssao != nullptr) {
        // View 1 follows the live state of view 0's node, including its enabled switch, so both
        // views look alike even if that node was changed after the level was applied. View 0, or
        // view 1 without a node in view 0, takes the current level instead. On a first Init there
        // is no level yet, and SsaoFeature's Apply fills the node in later.
        if (const SSAOEffectNode* first = view == 1 ? views_[0].ssao : nullptr) {
          v.ssao->settings = first->settings;
          v.ssao->SetRequestedResolution(first->RequestedResolution());
          v.ssao->SetEnabled(first->Enabled());
        } else if (const SsaoLevel* level = ssao.Current()) {
          v.ssao->settings = level->settings;
          v.ssao->SetRequestedResolution(level->numDownsamples);
        }
      }
    }
    if (v.blur == nullptr) v.blur = make.CreateBlur(pipeline_, view);
    if (v.extra == nullptr) v.extra = make.CreateExtra(pipeline_, view);
  }
  if (v.output == nullptr) v.output = make.CreateOutput(pipeline_, view);
}

void RenderFeatureSet::CreateAntiAliasNodes(uint32_t width, uint32_t height) {
  PostProcessFactory& make = GetPostProcessFactory();
  ViewObjects& v = views_[1];
  for (uint32_t kind = 0; kind < 3; ++kind) {
    if (v.antiAlias[kind] != nullptr) continue;
    // Uses the same MLAA and SMAA bindings as view 0's nodes, which is why ReleaseTargets may
    // delete the bindings only after the nodes of all views.
    v.antiAlias[kind] = make.CreateAntiAlias(pipeline_, static_cast<AntiAliasNode::Kind>(kind), width, height,
                                             mlaaBinding_, smaaBinding_);
  }
}

RenderNode* RenderFeatureSet::AntiAliasNodeForMode(uint32_t view, int32_t mode) {
  if (view >= 2) return nullptr;
  ViewObjects& v = views_[view];
  switch (mode) {
    case 1:
      return v.antiAlias[AntiAliasNode::kFxaa];
    case 2:
    case 3:
      // Modes 2 and 3 share one node and differ only in the step count, which is written at each
      // call. Asking for mode 3 after mode 2 thus changes the node already handed out from 2 steps
      // to 4.
      if (MLAAEffectNode* node = MlaaNode(view)) {
        node->edgeThreshold = 0.05f;
        node->stepCount = mode == 3 ? 4 : 2;
        return node;
      }
      return nullptr;
    case 4:
      return v.antiAlias[AntiAliasNode::kSmaa];
    // The start mode 5 ends here as well, so no node is returned for it.
    default:
      return nullptr;
  }
}

void RenderFeatureSet::DetachAntiAliasNodes(uint32_t view) {
  if (view >= kViews) return;
  for (RenderNode* node : views_[view].antiAlias) {
    if (node != nullptr) DetachAllInputs(node, pipeline_);
  }
}

// Must run while the view's blur node still exists, because the binder to remove is asked from
// that node. After ReleaseTargets the slot is null and this returns without touching the readers.
void RenderFeatureSet::DetachViewPostNodes(uint32_t view, RenderNode* mainRestore, RenderNode* gui) {
  if (view >= kViews || pipeline_ == nullptr) return;
  SceneBlurNode* blur = views_[view].blur;
  if (blur == nullptr) return;
  for (RenderNode* reader : {mainRestore, gui}) {
    if (reader == nullptr) continue;
    RemoveBlurBinder(view, reader);
    pipeline_->RemoveNodeInput(blur, reader);
    // Tries every input port of the reader, since the link may end at any of them.
    for (uint32_t port = 0; port < reader->inputPorts.Count(); ++port) {
      pipeline_->UnlinkAll(blur, 1, reader, port);
    }
  }
}

namespace {
// Returns the position of the first match, or -1 if the callback is not on the node. The add
// methods use it to avoid a second entry, the remove methods to find the one to erase.
int32_t CallbackIndex(const RenderNode* node, const NodeCallback* callback) {
  for (uint32_t i = 0; i < node->callbacks.Count(); ++i) {
    if (node->callbacks[i] == callback) return static_cast<int32_t>(i);
  }
  return -1;
}
}  // namespace

void RenderFeatureSet::AddBlurBinder(uint32_t view, RenderNode* reader) {
  if (view >= kViews || reader == nullptr || pipeline_ == nullptr || views_[view].blur == nullptr) return;
  NodeCallback* binder = views_[view].blur->GlobalsBinder();
  if (CallbackIndex(reader, binder) < 0) pipeline_->AddNodeCallback(binder, reader);
}

// Works on the reader's callback list directly, so unlike adding it needs no pipeline. Nothing
// happens if the binder is not registered.
void RenderFeatureSet::RemoveBlurBinder(uint32_t view, RenderNode* reader) {
  if (view >= kViews || reader == nullptr || views_[view].blur == nullptr) return;
  const int32_t at = CallbackIndex(reader, views_[view].blur->GlobalsBinder());
  if (at >= 0) reader->callbacks.EraseAt(static_cast<uint32_t>(at));
}

void RenderFeatureSet::AddSsaoBinder(uint32_t view, RenderNode* reader) {
  if (view >= kViews || reader == nullptr || pipeline_ == nullptr || views_[view].ssao == nullptr) return;
  NodeCallback* binder = views_[view].ssao->GlobalsBinder();
  if (CallbackIndex(reader, binder) < 0) pipeline_->AddNodeCallback(binder, reader);
}

// The binder comes from the SSAO node, so this has to run before that node is deleted.
void RenderFeatureSet::RemoveSsaoBinder(uint32_t view, RenderNode* reader) {
  if (view >= kViews || reader == nullptr || views_[view].ssao == nullptr) return;
  const int32_t at = CallbackIndex(reader, views_[view].ssao->GlobalsBinder());
  if (at >= 0) reader->callbacks.EraseAt(static_cast<uint32_t>(at));
}

void RenderFeatureSet::MarkBloomLinked(uint32_t view, bool linked) {
  if (view < kViews) bloomLinked_[view] = linked;
}

void RenderFeatureSet::MarkSsaoLinked(uint32_t view, bool linked) {
  if (view < kViews) ssaoLinked_[view] = linked;
}

PostProcessCachedObject* RenderFeatureSet::FindOrCreateCached(const char* key) {
  if (key == nullptr || key[0] == '\0') return nullptr;
  const auto it = namedTargets_.find(key);
  if (it != namedTargets_.end()) return it->second.object.get();
  PostProcessCachedObject* made = GetPostProcessFactory().CreateCached(key);
  // A failed creation stores nothing, so the next call with the same key tries again.
  if (made == nullptr) return nullptr;
  CachedEntry& entry = namedTargets_[key];
  // The map entry now owns the object. Callers only borrow the pointer, which is valid until
  // ReleaseTargets clears the map.
  entry.object.reset(made);
  entry.charge.SetFromObject(made);
  return made;
}

// The set takes ownership of the node, and null simply empties the slot.
void RenderFeatureSet::SetStereoOutput(StereoOutputNode* node) {
  // Without this check, passing the current node again would delete it and keep a dangling
  // pointer.
  if (node == stereoOutput_) return;
  delete stereoOutput_;
  stereoOutput_ = node;
}

void RenderFeatureSet::RegisterLightConeTarget(ILightConeTarget* target) {
  // Only stores the pointer; a level reaches the target at the next Apply. The set does not own
  // targets, so each must be unregistered before it is destroyed.
  if (target != nullptr) lightCones.targets.push_back(target);
}
void RenderFeatureSet::UnregisterLightConeTarget(ILightConeTarget* target) { Remove(lightCones.targets, target); }
void RenderFeatureSet::RegisterLensFlareTarget(ILensFlareTarget* target) {
  if (target != nullptr) lensFlares.targets.push_back(target);
}
void RenderFeatureSet::UnregisterLensFlareTarget(ILensFlareTarget* target) { Remove(lensFlares.targets, target); }
void RenderFeatureSet::RegisterTrailTarget(ITrailTarget* target) {
  if (target != nullptr) trails.targets.push_back(target);
}
void RenderFeatureSet::UnregisterTrailTarget(ITrailTarget* target) { Remove(trails.targets, target); }

// The order matters, because a composite sets the levels of its members. FX comes before bloom,
// and environment before envmap and materials, so the separate option has the last word if a
// composite also names that feature.
void RenderFeatureSet::ApplyGraphicsOptions(const QualityOptions& options) {
  SetAntiAliasMode(options.antiAliasMode);
  ssao.SetLevel(static_cast<int32_t>(options.aoLevel));
  fx.SetLevel(static_cast<int32_t>(options.effectsLevel));
  bloom.SetLevel(static_cast<int32_t>(options.bloomLevel));
  // Read after the SetLevel above, so the flag follows the new level. Having no level counts as
  // bloom off.
  const BloomLevel* bloomLevel = bloom.Current();
  if (bloomLevel == nullptr || bloomLevel->method == BloomLevel::kOff) {
    flags |= kFlagBloomOff;
  } else {
    flags &= ~kFlagBloomOff;
  }
  if (options.blurEnabled) {
    flags &= ~kFlagBlurDisabled;
  } else {
    flags |= kFlagBlurDisabled;
  }
  SetShadowQuality(options.shadowQuality);
  environment.SetLevel(static_cast<int32_t>(options.environmentLevel));
  envmap.SetLevel(static_cast<int32_t>(options.envmapLevel));
  materials.SetLevel(static_cast<int32_t>(options.materialLevel));
  galaxyMap.SetLevel(static_cast<int32_t>(options.galaxyMapLevel));
  guiColour.SetLevel(static_cast<int32_t>(options.guiColourLevel));
}

void RenderFeatureSet::UpdateFrame(bool force) {
  for (ViewObjects& v : views_) {
    // Each node receives either 0x10 or 0, never the other flags.
    if (v.hdr != nullptr) v.hdr->frameFlags = flags & kFlagHdrFrame;
  }
  const BloomLevel* level = bloom.Current();
  const uint32_t method = (flags & kFlagBloomOff) != 0 || level == nullptr ? uint32_t{BloomLevel::kOff} : level->method;
  for (ViewObjects& v : views_) {
    if (v.bloom == nullptr) continue;
    v.bloom->SetMethod(static_cast<int32_t>(method));
    v.bloom->LumBasedThreshold = level != nullptr && level->lumBasedThreshold;
    // The level's brightness range and glare weights (the node's own
    // defaults without a level).
    if (level != nullptr) {
      v.bloom->MinThreshold = level->minThreshold;
      v.bloom->MaxThreshold = level->maxThreshold;
      v.bloom->GlareWeight0 = level->glareWeights[0];
      v.bloom->GlareWeight1 = level->glareWeights[1];
      v.bloom->GlareWeight2 = level->glareWeights[2];
      v.bloom->GlareWeight3 = level->glareWeights[3];
      v.bloom->GlareWeight4 = level->glareWeights[4];
      v.bloom->GlareScale = level->glareScale;
    }
  }
  for (ViewObjects& v : views_) {
    if (v.blur != nullptr) v.blur->SetDisabled((flags & kFlagBlurDisabled) != 0);
  }
  if (presentation_ != nullptr) presentation_->SetSwitch((flags & kFlagForcePresentation) != 0 || force);
  // The XOR leaves just the bits that differ from the last frame. From 0x1 to 0x3 it gives 0x2,
  // which is in the mask, so a rebuild is requested; a change of 0x80 alone gives none. The old
  // word starts at 0, so flags set before the first frame count as changes.
  if (((flags ^ previousFlags_) & kRebuildMask) != 0) RequestRebuild();
  // Must follow the comparison. Without this update one change would request a rebuild every
  // frame.
  previousFlags_ = flags;
  if (shadowQualityChanged_) {
    // Cleared before the broadcast, so that a quality set by a receiver during the call stays
    // marked for the next frame.
    shadowQualityChanged_ = false;
    if (owner_ != nullptr) owner_->BroadcastShadowQuality(shadowQuality_);
  }
}

void RenderFeatureSet::Advance(float seconds) {
  for (ViewObjects& v : views_) {
    if (v.hdr != nullptr) v.hdr->SetFrameTime(seconds);
    if (v.ssao == nullptr) {
      // Without a node nothing is charged, which also covers a node that was never made.
      v.ssaoCharge.Set(0);
    } else if (v.ssao->TargetsRebuilt()) {
      v.ssaoCharge.Set(v.ssao->TargetMemory());
      v.ssao->ClearRebuiltMark();
    }
  }
}

// The first size serves HDR, bloom and SSAO of views 0 and 1, and the third serves those of view
// 2. The second size goes to anti-aliasing, blur and output in whichever views have them.
void RenderFeatureSet::ResizeTargets(uint32_t w0, uint32_t h0, uint32_t w1, uint32_t h1, uint32_t w2, uint32_t h2,
                                     uint32_t formatA, uint32_t formatB) {
  for (uint32_t view = 0; view < kViews; ++view) {
    ViewObjects& v = views_[view];
    const uint32_t w = view < 2 ? w0 : w2;
    const uint32_t h = view < 2 ? h0 : h2;
    if (v.hdr != nullptr) v.hdr->Resize(w, h, formatB);
    if (v.bloom != nullptr) v.bloom->SetTargetSize(w, h, formatA, 0);
    if (v.ssao != nullptr) v.ssao->Resize(w, h);
    if (FXAAEffectNode* fxaa = FxaaNode(view)) {
      fxaa->SetTargetSize(w1, h1, formatB, 0);
    }
    if (MLAAEffectNode* mlaa = MlaaNode(view)) {
      mlaa->SetTargetSize(w1, h1, formatB, 0);
    }
    if (SMAAEffectNode* smaa = SmaaNode(view)) {
      smaa->SetTargetSize(w1, h1, formatB, 0);
    }
    if (v.blur != nullptr) v.blur->SetTargetSize(w1, h1, formatA, 0);
    if (v.output != nullptr) v.output->Resize(w1, h1, formatA);
  }
  uint32_t width = 0;
  uint32_t height = 0;
  // Presentation and stereo output take their size from the owner, not from the arguments. If the
  // owner gives none, they keep the size they have.
  if (owner_ != nullptr && owner_->GetOutputSize(width, height)) {
    if (presentation_ != nullptr) presentation_->Resize(width, height, formatB);
    if (stereoOutput_ != nullptr) stereoOutput_->Resize(width, height, formatB);
  }
}

void RenderFeatureSet::SetViewBlurScale(uint32_t view, float exponent, float baseScale) {
  if (view >= kViews || views_[view].blur == nullptr) return;
  // With base scale 1, exponent 1 gives 0.5 and exponent -1 gives 2. At exponent -200 the power
  // underflows to 0 and the division gives infinity, so the check below keeps the old scale.
  const float value = baseScale / std::pow(2.0f, exponent);
  if (std::isfinite(value)) views_[view].blurScale = value;
}

// Leaves the features, their levels, the registered targets and the flags untouched. Node pointers
// that callers took from the getters are invalid afterwards.
void RenderFeatureSet::ReleaseTargets() {
  DeleteAndClear(cameraEffects_);
  DeleteAndClear(presentation_);
  DeleteAndClear(stereoOutput_);
  for (ViewObjects& v : views_) {
    DeleteAndClear(v.hdr);
    DeleteAndClear(v.bloom);
    DeleteAndClear(v.ssao);
    DeleteAndClear(v.blur);
    for (RenderNode*& node : v.antiAlias) DeleteAndClear(node);
    DeleteAndClear(v.output);
    DeleteAndClear(v.extra);
    v.ssaoCharge.Clear();
  }
  // After the MLAA, SMAA and SSAO nodes that share them.
  DeleteAndClear(mlaaBinding_);
  DeleteAndClear(smaaBinding_);
  DeleteAndClear(ssgiBinding_);

  for (uint32_t view = 0; view < kViews; ++view) {
    // The link marks describe nodes that are now deleted, so they must not outlive them.
    bloomLinked_[view] = false;
    ssaoLinked_[view] = false;
  }
  DeleteAndClear(qualityNames_);
  DeleteAndClear(depthOfField_);
  // Destroys the cached objects together with their charges.
  namedTargets_.clear();
}

void DetachAllInputs(RenderNode* node, RenderPipeline* pipeline) {
  if (node == nullptr || pipeline == nullptr) return;
  for (uint32_t port = 0; port < node->inputPorts.Count(); ++port) {
    while (node->inputPorts[port].Count() != 0) {
      // Copied because Unlink shrinks the list this entry sits in. The first entry is taken each
      // time, so three links go in three rounds without any index to correct.
      const RenderNodeConnection c = node->inputPorts[port][0];
      const uint32_t before = node->inputPorts[port].Count();
      pipeline->Unlink(c.node, c.nodePort, c.nodeKey, node, port, c.key);
      // Without this check a link the pipeline does not remove would keep the loop running
      // forever.
      if (node->inputPorts[port].Count() >= before) break;  // refused: leave it
    }
  }
}

void DetachAllOutputs(RenderNode* node, RenderPipeline* pipeline) {
  if (node == nullptr || pipeline == nullptr) return;
  for (uint32_t port = 0; port < node->outputPorts.Count(); ++port) {
    while (node->outputPorts[port].Count() != 0) {
      const RenderNodeConnection c = node->outputPorts[port][0];
      const uint32_t before = node->outputPorts[port].Count();
      // The mirror of DetachAllInputs: here the node is the source end and the connection names
      // the reader, so the two ends swap places in the call. The node's own key is c.key in both.
      pipeline->Unlink(node, port, c.key, c.node, c.nodePort, c.nodeKey);
      if (node->outputPorts[port].Count() >= before) break;
    }
  }
}
