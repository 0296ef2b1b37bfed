// The animated surface texture of the star in view: which star it is made
// for, the flow maps its sprites crawl along, and the per-frame step that
// hands the sprites to the star texture pass and switches the normal map
// filter that turns the pass's target into the star's burn texture.
//
// Star render objects reach it as IStarTextureGeneration: each frame every
// candidate star calls SelectStar, and the nearest star in front of the
// camera whose brightness is above 0.08 wins; the flow and weight textures
// of a star are handed over once (AddFlowMap, keyed by the body) and
// withdrawn with the star (RemoveFlowMap). Simulate consumes the frame's
// choice: a selection made after it counts for the next frame.
//
// StarTextureGeneration holds that state and the particle sets' simulations;
// the star texture generator component owns one and runs Simulate and
// Submit from its update lists. The pass, the filter and the shader globals
// are reached through StarTextureTargets (any may be missing: then that
// part does nothing).
//
// Threads: Simulate and Submit run on the threads of their update lists;
// SelectStar from the star objects' own update. No lock: the frame's order
// keeps them apart (selection, then simulation, then submission).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "galaxy/bodyrender/star_particle_seeding.h"
#include "galaxy/bodyrender/star_particle_set.h"
#include "galaxy/bodyrender/star_texgen_data.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class IViewService;
class NormalMapFilter;
class o3dTexture;

class IStarTextureGeneration {
 public:
  static constexpr const char* kInterfaceName = "IStarTextureGeneration";
  // Saves the current view name and makes `name` current.
  virtual void PushViewName(const char* name) = 0;
  // Restores the most recently saved name; nothing on an empty stack.
  virtual void PopViewName() = 0;
  // One candidate star of this frame (brightness: the star's shading block's
  // first field; null counts as dark).
  virtual void SelectStar(uint32_t key, const oVector4& position, const float* brightness, const oMatrix44& frame,
                          const oVector4& billboardUp) = 0;
  // Reads the textures into a flow map under the key; nothing without a
  // flow texture or for a key already held.
  virtual void AddFlowMap(uint32_t key, o3dTexture* flow, o3dTexture* weight) = 0;
  // Frees the key's flow map; the current map becomes none when it was it.
  virtual void RemoveFlowMap(uint32_t key) = 0;

 protected:
  ~IStarTextureGeneration() = default;
};

// The star texture pass's list of sprite sets and its one world matrix.
class IStarTexturePass {
 public:
  virtual void ClearItems() = 0;
  virtual void AddItem(StarParticleSim* set) = 0;
  virtual void SetWorldRows(const oMatrix44& rows) = 0;

 protected:
  ~IStarTexturePass() = default;
};

// The four global shader parameters of the star texture.
class IStarTextureGlobals {
 public:
  virtual void SetBurnTextureAvailable(float value) = 0;      // "gStarBurnTextureAvailable"
  virtual void SetCameraPosition(const oVector4& value) = 0;  // "gStarTexGenCamPos"
  virtual void SetStarPosition(const oVector4& value) = 0;    // "gStarTexGenStarPos"
  virtual void SetBillboardUp(const oVector4& value) = 0;     // "gStarTexGenStarBBUp"

 protected:
  ~IStarTextureGlobals() = default;
};

struct StarTextureTargets {
  const IViewService* views = nullptr;
  NormalMapFilter* filter = nullptr;
  IStarTexturePass* pass = nullptr;
  IStarTextureGlobals* globals = nullptr;
};

class StarTextureGeneration : public IStarTextureGeneration {
 public:
  static constexpr const char* kMainView = "MainView";
  static constexpr float kMinimumBrightness = 0.08f;
  // The pass flags the submission acts for: bit 0 and bit 17.
  static constexpr uint32_t kStarTexturePassFlags = 0x20001u;

  StarTextureGeneration();
  virtual ~StarTextureGeneration();
  StarTextureGeneration(const StarTextureGeneration&) = delete;
  StarTextureGeneration& operator=(const StarTextureGeneration&) = delete;

  // The view service SelectStar and Simulate read the camera from.
  void SetViews(const IViewService* views) { views_ = views; }

  // --- IStarTextureGeneration ---
  void PushViewName(const char* name) override;
  void PopViewName() override;
  void SelectStar(uint32_t key, const oVector4& position, const float* brightness, const oMatrix44& frame,
                  const oVector4& billboardUp) override;
  void AddFlowMap(uint32_t key, o3dTexture* flow, o3dTexture* weight) override;
  void RemoveFlowMap(uint32_t key) override;
  // The CPU form of AddFlowMap: takes a map already read.
  void AddFlowMap(uint32_t key, FlowMap map);

  // One simulation set per settings entry, in order (only while none exist).
  void CreateParticleSets(const star_texgen::Config& config);
  // The frame's step: the filter follows the active byte, the burn texture
  // is available when active and the filter has an output; when active the
  // sets step along the current flow map and the submit byte is set; the
  // camera, the selected star and its frame reach the globals and the pass.
  void Simulate(float dt, const StarTextureTargets& targets);
  // For a pass with bits 0 and 17: empties the pass's list and, when the
  // submit byte is set, appends every set and clears the byte.
  void Submit(uint32_t passFlags, IStarTexturePass* pass);
  // The sixth event: "MainView" and an empty stack.
  void ResetViewNames();
  // Teardown: the pass's list emptied, the sets and flow maps freed, the
  // filter disabled.
  void Teardown(const StarTextureTargets& targets);

  const oStringA& ViewName() const { return viewName_; }
  size_t SavedViewNames() const { return savedViewNames_.size(); }
  bool IsActive() const { return active_; }
  bool IsSubmitPending() const { return submit_; }
  const FlowMap* CurrentFlowMap() const { return currentFlowMap_; }
  size_t FlowMapCount() const { return flowMaps_.size(); }
  float SelectedDistance() const { return bestDistance_; }
  const oVector4& SelectedPosition() const { return selectedPosition_; }
  const std::vector<std::unique_ptr<StarParticleSim>>& Sets() const { return sets_; }
  const std::vector<oStringA>& SetNames() const { return setNames_; }

 private:
  struct FlowMapEntry {
    uint32_t key;
    std::unique_ptr<FlowMap> map;
  };
  FlowMapEntry* Find(uint32_t key);

  const IViewService* views_ = nullptr;
  oStringA viewName_;
  std::vector<oStringA> savedViewNames_;
  std::vector<std::unique_ptr<StarParticleSim>> sets_;
  std::vector<oStringA> setNames_;
  float bestDistance_ = 0.0f;
  oVector4 selectedPosition_ = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  oMatrix44 selectedFrame_ = oMatrix44::Identity();
  oVector4 selectedUp_ = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  bool active_ = false;
  bool submit_ = false;
  const FlowMap* currentFlowMap_ = nullptr;
  std::vector<FlowMapEntry> flowMaps_;
};
