// SceneViewChain: the render nodes of one of the graphics manager's three
// views (0 "Primary", 1 "Secondary", 2 "Aux") and how they are linked into
// the render pipeline. A chain holds the view's scene, the G-buffer view
// (DeferredBuffer), the G-buffer restore with stamped normals
// (DeferredRestore, views 0 and 1), the deferred lighting set
// (DeferredShading), the main forward view split around screen distortion
// (MainView: passes 0-12; MainRestore: passes 13-24, reading MainView), the
// half-size view (ReducedSize) and, for views 0 and 1, a scene for
// user-interface geometry with its depth view (GUIDepth) and colour view
// (GUI).
//
// `Link` threads a colour cursor and a depth cursor through the view: the
// G-buffer into the lighting, the lighting into MainView, MainRestore into
// bloom and HDR, then the GUI pair and the anti-aliasing node of the current
// mode; the last cursor is the view's final output. `Unlink` takes apart
// what `Link` made. The order the passes run in follows from these links.
//
// Threads: the RunLoop thread, while the pipeline is not played back.
// Bad input: a view index above 2 builds nothing (false); linking a chain
// that was not built, or unlinking one that is not linked, does nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graphics/quad_copy_node.h"
#include "engine/graphics/scene_texture_binders.h"
#include "engine/renderer/render_node.h"

class DeferredLightingNodes;
class DeferredLightingRenderer;
class DeferredLightingSettings;
class FragmentScene;
class PipelinePassGroups;
class RenderFeatureSet;
class RenderView;
class SceneCopyView;
class SceneNormalsView;
class oFragmentRenderManager;

struct SceneViewChainContext {
  oFragmentRenderManager* manager = nullptr;
  RenderPipeline* pipeline = nullptr;
  const PipelinePassGroups* groups = nullptr;
  DeferredLightingRenderer* lightRenderer = nullptr;
  DeferredLightingSettings* lightSettings = nullptr;
  // The post set whose nodes an earlier build of the chain is linked to.
  RenderFeatureSet* features = nullptr;
  // The GUI depth pass is on.
  bool guiDepth = false;
  // The view gets its extra node (the quad copy node).
  bool withPostNodes = false;
};

class SceneViewChain {
 public:
  static constexpr uint32_t kViews = 3;
  static constexpr const char* kViewNames[kViews] = {"Primary", "Secondary", "Aux"};
  // Clear values of the chain's nodes.
  static constexpr uint32_t kGBufferClearFlags = 1023;
  static constexpr uint32_t kReducedSizeClearFlags = 255;
  static constexpr uint32_t kGuiDepthClearFlags = 511;
  static constexpr uint32_t kOpaqueBlack = 0xFF000000u;
  // 8.5070587e36: the G-buffer's and the GUI depth's "nothing here" value.
  static constexpr uint32_t kFarClearBits = 0x7CCCCCCCu;
  // The main view's pass window and the restore's.
  static constexpr uint32_t kMainFirstPass = 0;
  static constexpr uint32_t kMainPassCount = 13;
  static constexpr uint32_t kRestoreFirstPass = 13;
  static constexpr uint32_t kRestorePassCount = 12;
  // Scene flags.
  static constexpr uint32_t kGuiSceneFlag = 0x10000;
  static constexpr uint32_t kAuxSceneFlag = 8;
  // Anti-aliasing modes that link a node: 1 FXAA, 2 and 3 MLAA, 4 SMAA.
  static constexpr int32_t kLastAntiAliasMode = 4;

  struct LinkOptions {
    bool useRestore = true;
    // Shadows are collected by the lighting ("ShadowQuality" not 0).
    bool shadows = false;
    int32_t antiAliasMode = 0;
    // The node placed after HDR (the view's quad copy node); none: skipped.
    RenderNode* extraNode = nullptr;
  };

  SceneViewChain() = default;
  ~SceneViewChain();
  SceneViewChain(const SceneViewChain&) = delete;
  SceneViewChain& operator=(const SceneViewChain&) = delete;

  // Builds the chain's nodes (existing scenes are kept, nodes are made
  // anew). False for a view above 2 or without a pipeline or pass groups.
  bool Build(const SceneViewChainContext& context, uint32_t view);
  bool IsBuilt() const { return mainView != nullptr; }
  // MainView takes `colour`; DeferredBuffer `gbuffer`; the lighting is
  // sized to the colour size in the format of colour target 0;
  // DeferredRestore a G-buffer description of the colour size; ReducedSize
  // the colour description at half size (integer halves); MainRestore the
  // colour description with its secondary flag set.
  void SetTargetDescriptions(const RenderTargetDescription& colour, const RenderTargetDescription& gbuffer);
  // GUIDepth's active state and clear values.
  void SetGuiDepthActive(bool on);
  // Links the view from the cursors (both start at MainRestore) and marks
  // the chain linked; the cursors end at the final output.
  void Link(RenderFeatureSet* features, RenderNode** colour, RenderNode** depth, const LinkOptions& options);
  // Takes apart the last `Link` and clears the linked mark.
  void Unlink(RenderFeatureSet* features);
  // Activates or idles the nodes the Aux view runs.
  void SetActive(RenderFeatureSet* features, bool on);
  // Deletes the nodes and scenes, unlinking them first from `features`'
  // nodes (the pipeline's root is the owner's business).
  void Release(RenderFeatureSet* features);

  uint32_t view = 0;
  RenderPipeline* pipeline = nullptr;
  FragmentScene* scene = nullptr;
  FragmentScene* guiScene = nullptr;
  RenderView* deferredBuffer = nullptr;
  SceneNormalsView* deferredRestore = nullptr;
  DeferredLightingNodes* deferredShading = nullptr;
  RenderView* mainView = nullptr;
  SceneCopyView* mainRestore = nullptr;
  RenderView* reducedSize = nullptr;
  RenderView* guiDepth = nullptr;
  RenderView* gui = nullptr;
  // The view's extra node (eye 0 for view 0, 1 for the others), when asked.
  QuadCopyNode* extraNode = nullptr;
  bool linked = false;
  // How the last link went: restore used, bloom linked, the extra node,
  // the anti-aliasing node, the node under the cursor before GUI.
  bool restoreLinked = false;
  RenderNode* extraLinked = nullptr;
  RenderNode* antiAliasLinked = nullptr;
  RenderNode* preGuiOutput = nullptr;
  RenderNode* finalOutput = nullptr;
  // The nodes the ordering edges of the last link wait for.
  RenderNode* ssaoDepth = nullptr;
  RenderNode* guiDepthAfter = nullptr;
  RenderNode* antiAliasAfter = nullptr;
  // Made with the first build and pointed at the nodes of each later one:
  // the lighting's normals and the half-size target for MainView.
  std::unique_ptr<SceneNormalsTextureBinder> normalsBinder;
  std::unique_ptr<ReducedSizeTextureBinder> reducedSizeBinder;

 private:
  void DeleteNodes(RenderFeatureSet* features);
};
