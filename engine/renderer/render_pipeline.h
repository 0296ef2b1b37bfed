// RenderPipeline: a graph of render nodes that describes a frame. Whenever
// the graph changes it is marked dirty; the next BeginFrame rebuilds it:
// collect the nodes reachable from the root, validate the links, order the
// nodes, plan and allocate their targets and compile the pass program that
// Execute runs every frame. Observers hear every build's result.
//
// Threads: everything on the thread that drives the frame (the RunLoop
// thread). Bad input: a graph without a root, a rejected link, a zero size
// or an invalid format fails the build: observers get false, the program is
// the single end-of-segment command, and one log line names the node.
#pragma once

#include <cstdint>

#include "engine/renderer/render_node.h"
#include "src/core/containers/array.h"

class oFragmentRenderManager;
class oFragmentPipelineThreadManager;
class RenderPass;
class o3dDevice;
class o3dSurface;
class FragmentRenderHost;

class RenderView;

// Told by the views as they draw: a view begins, its layer loop begins, the
// view ended. The pipeline holds at most one; whoever sets it clears it
// before it goes.
class RenderPipelineListener {
 public:
  virtual ~RenderPipelineListener() = default;
  virtual void OnViewBegin(RenderView* view) = 0;
  virtual void OnPassBegin(RenderView* view) = 0;
  virtual void OnViewEnd(RenderView* view) = 0;
};

class RenderPipelineObserver {
 public:
  virtual ~RenderPipelineObserver() = default;
  virtual void OnPipelineBuilt(bool succeeded) = 0;
};

struct RenderPipelineGraph {
  oFragmentRenderManager* manager = nullptr;
  RenderPipeline* pipeline = nullptr;
  uint32_t* sharedWord = nullptr;
  RenderPass* runner = nullptr;
  oArray<RenderPipelineObserver*> observers;
  RenderNode* root = nullptr;
  o3dSurface* rootSurface = nullptr;
  oArray<RenderNode*> allNodes;
  oArray<RenderNode*> reachable;
  oArray<RenderNode*> ordered;
  uint32_t textureBytes = 0;
  uint32_t surfaceBytes = 0;
};

class RenderPipeline {
 public:
  // `device` makes the targets; the manager may be null (no views, no
  // render contexts).
  RenderPipeline(oFragmentRenderManager* manager, o3dDevice* device);
  ~RenderPipeline();
  RenderPipeline(const RenderPipeline&) = delete;
  RenderPipeline& operator=(const RenderPipeline&) = delete;

  void MarkDirty() { dirty = 1; }
  bool IsDirty() const { return dirty != 0; }

  void AddNodeInput(RenderNode* dependency, RenderNode* node);
  void RemoveNodeInput(RenderNode* dependency, RenderNode* node);
  bool HasNodeInput(RenderNode* dependency, RenderNode* node) const;

  void Link(RenderNode* source, uint32_t sourcePort, RenderNode* target, uint32_t targetPort);
  void Link(RenderNode* source, uint32_t sourcePort, int32_t sourceKey, RenderNode* target, uint32_t targetPort);
  void Link(RenderNode* source, uint32_t sourcePort, int32_t sourceKey, RenderNode* target, uint32_t targetPort,
            int32_t targetKey);
  void Unlink(RenderNode* source, uint32_t sourcePort, RenderNode* target, uint32_t targetPort);
  void Unlink(RenderNode* source, uint32_t sourcePort, int32_t sourceKey, RenderNode* target, uint32_t targetPort);
  void Unlink(RenderNode* source, uint32_t sourcePort, int32_t sourceKey, RenderNode* target, uint32_t targetPort,
              int32_t targetKey);
  void UnlinkAll(RenderNode* source, uint32_t sourcePort, RenderNode* target, uint32_t targetPort);
  bool IsLinked(RenderNode* source, uint32_t sourcePort, int32_t sourceKey, RenderNode* target, uint32_t targetPort,
                int32_t targetKey) const;

  // Takes a reference to the surface (the previous one released).
  void SetRoot(RenderNode* node, o3dSurface* surface);
  void GetRoot(RenderNode** node, o3dSurface** surface) const;
  void AddObserver(RenderPipelineObserver* observer);
  void RemoveObserver(RenderPipelineObserver* observer);
  void AddNodeCallback(NodeCallback* callback, RenderNode* node);

  // Rebuilds a dirty graph, resets the program counter, OnFrameBegin of
  // every reachable node.
  void BeginFrame();
  void Execute();
  void EndFrame();

  // The build alone (BeginFrame runs it when dirty): the result observers get.
  bool Build();

  RenderPipelineGraph& Graph() { return graph_; }
  const RenderPipelineGraph& Graph() const { return graph_; }
  RenderPass* Runner() const { return runner_; }
  oFragmentPipelineThreadManager* ThreadManager() const { return threads_; }
  oFragmentRenderManager* Manager() const { return manager_; }
  o3dDevice* Device() const { return device_; }
  uint32_t TargetBytes() const { return graph_.textureBytes + graph_.surfaceBytes; }
  void SetHost(FragmentRenderHost* host) { host_ = host; }
  FragmentRenderHost* Host() const { return host_; }

  // Called by nodes.
  void RegisterNode(RenderNode* node);
  void UnregisterNode(RenderNode* node);

  uint8_t dirty = 1;
  uint8_t frameEnded = 1;
  int32_t reservedWord = -1;
  uint32_t creationWord = 0;
  uint8_t inFrame = 0;
  // Render settings the views read: whether the settings were applied (a
  // view's output mode then chooses its output) and whether views publish
  // their depth as the scene depth texture.
  uint8_t settingsApplied = 0;
  uint8_t sceneDepthAvailable = 0;
  // Hears the views' begin, layer loop and end; null when none.
  RenderPipelineListener* listener = nullptr;

 private:
  void Collect(RenderNode* node);
  bool Validate();
  void Order(RenderNode* node);
  // Plans and allocates the targets, then compiles the program.
  bool PlanAndCompile();

  oFragmentRenderManager* manager_;
  o3dDevice* device_;
  RenderPipelineGraph graph_;
  RenderPass* runner_ = nullptr;
  oFragmentPipelineThreadManager* threads_ = nullptr;
  uint32_t sharedWord_ = 0;
  FragmentRenderHost* host_ = nullptr;
  class PipelineEffect* effect_ = nullptr;
};
