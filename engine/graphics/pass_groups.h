// PipelinePassGroups: the five pass groups the render pipeline adds to the
// renderer core, once, while the pipeline is built: "HDR" (the main forward
// scene), "PostGui" (3D content drawn after the user interface), "GBuffer"
// (deferred geometry), "GBufferStampNormals" (decals that stamp normals into
// the G-buffer) and "ReducedSize" (content drawn into the reduced-size
// target). Each group is a pass kind of the renderer core with its technique
// suffixes; its passes are the kind's render layers. The groups take the
// next free slots of the manager's pass-kind table, so they follow the
// renderer core's own depth and shadow kinds; "HDR" is the main group.
//
// Threads: made and destroyed on the RunLoop thread. Bad input: a group the
// manager's table refuses (full or slot taken) fails `CreatePassGroups`
// with a report; the groups made so far stay and are released with the set.
#pragma once

#include <cstdint>

class PassKind;
class RenderLayer;
class oFragmentRenderManager;

class PipelinePassGroups {
 public:
  enum Group : uint32_t { kHdr = 0, kPostGui, kGBuffer, kGBufferStampNormals, kReducedSize, kGroupCount };
  static constexpr uint32_t kScenePassCount = 25;
  static constexpr uint32_t kPostGuiPassCount = 7;
  // Scene pass indices the pipeline refers to.
  static constexpr uint32_t kOpaquePass = 5;
  static constexpr uint32_t kOpaqueZBiasPass = 6;
  static constexpr uint32_t kAlphaPass = 10;
  static constexpr uint32_t kAlphaSortPass = 11;
  static constexpr uint32_t kScreenDistortionAlphaSortPass = 14;
  static constexpr uint32_t kCockpitLatePass = 20;
  static constexpr uint32_t kOpaqueForwardPass = 21;
  static constexpr uint32_t kPostGuiAlphaSortPass = 2;

  PipelinePassGroups() = default;
  ~PipelinePassGroups();
  PipelinePassGroups(const PipelinePassGroups&) = delete;
  PipelinePassGroups& operator=(const PipelinePassGroups&) = delete;

  // Creates the five groups in table order with consecutive slots and fills
  // them. False (reported) when a group is refused or made twice.
  bool CreatePassGroups(oFragmentRenderManager* manager);
  // Creates the passes of one group: the 25 scene passes of a scene group,
  // the seven post-GUI passes of the post-GUI group, none otherwise.
  void FillPassGroup(PassKind* group);
  // Deletes the passes and groups (the manager forgets them).
  void Release();

  PassKind* Get(Group group) const { return group < kGroupCount ? groups_[group] : nullptr; }
  // The main group ("HDR"; null before the groups are made).
  PassKind* MainGroup() const { return groups_[kHdr]; }
  // The group predicates (false for null): scene groups are "HDR", "GBuffer",
  // "GBufferStampNormals" and "ReducedSize"; the main group is "HDR".
  bool IsSceneGroup(const PassKind* group) const;
  bool IsMainGroup(const PassKind* group) const;
  bool IsPostGuiGroup(const PassKind* group) const;
  // The bit mask of the four scene groups (their kinds' masks).
  uint32_t SceneGroupMask() const;

  static const char* GroupName(Group group);
  static const char* ScenePassName(uint32_t index);    // null outside 0-24
  static const char* PostGuiPassName(uint32_t index);  // null outside 0-6
  // The name of a pass of one of the groups (for the pipeline dump); null
  // for a pass of another kind.
  const char* PassName(const RenderLayer* pass) const;

 private:
  PassKind* groups_[kGroupCount] = {};
  RenderLayer* passes_[kGroupCount][kScenePassCount] = {};
  oFragmentRenderManager* manager_ = nullptr;
};
