// omModel2Renderer: the frame cycle of second-format model instances: the
// submissions of a frame (pose sources, pose bindings and attached
// instances listed under the renderer's lock), the needs at the end of the
// submissions, and the update (attached instance matrices, visibility
// bytes, palettes, skinning) through Model2SkinningPass, then the flush
// before drawing and the end-frame reset.
//
// Threads: the frame cycle on the renderer's thread; submissions from any
// thread under the lock; jobs on the given queue.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/models/model2_skinning_pass.h"
#include "engine/renderer/fragment.h"
#include "engine/renderer/fragment_renderer.h"
#include "src/core/platform/locks.h"

class RenderContext;
class Model2DrawTarget;
class omAnimPoseSource;
class omModel2Instance;
struct Model2DrawEntry;
struct Model2PassDescription;
struct Model2ViewContext;
class o3dVertexDeclaration;
class omModel2_Simulation;
struct omModel2Model;

class omModel2Renderer : public FragmentRenderer {
 public:
  static constexpr uint32_t kDefaultLayerCount = 7;
  enum : uint32_t { kOptionMotion = 1 };

  // Registers in the manager's first free renderer slot when one is given.
  omModel2Renderer(o3dDevice* device, JobQueue* queue, oFragmentRenderManager* manager = nullptr);
  ~omModel2Renderer() override;
  omModel2Renderer(const omModel2Renderer&) = delete;
  omModel2Renderer& operator=(const omModel2Renderer&) = delete;

  // Runs the end-frame reset unless it ran since the last begin frame and
  // opens the frame for submissions.
  void BeginFrame();
  // Closes the frame for submissions and computes the needs.
  void EndSubmissions();
  // The update: attached instances, visibility bytes, palettes, skinning.
  void Prepare();
  // Waits for the skinning jobs and unlocks the skinning buffer.
  void Flush();
  // The simulation output declaration {"position", "tension", "normal",
  // "tangent"}; false when the device refuses it.
  bool CreateResources();
  o3dVertexDeclaration* SimulationDeclaration() const { return simulationDeclaration_; }

  // Builds the view's sorted entries for a pass (nothing before the first
  // update, nor without vertex formats); answers the union of the
  // technique flags. Depth-sorted entries go to the view's depth-sorted
  // list with their depth keys, ascending.
  uint32_t Collect(Model2ViewContext* view, const Model2PassDescription& pass);
  // Draws the view's entries of technique group g (digits 2g and 2g + 1)
  // from where the previous call stopped.
  void Draw(Model2ViewContext* view, uint32_t group, Model2DrawTarget* target);
  // Draws the view's depth-sorted entries, back to front.
  void DrawDepthSorted(Model2ViewContext* view, Model2DrawTarget* target);
  // Draws a run of entries of one digit.
  void DrawRun(const Model2DrawEntry* first, size_t count, Model2DrawTarget* target);
  // Once per begin frame: empties the lists, steps the frame counter
  // (skipping -1 and 0).
  void EndFrame() override;

  // The manager's frame cycle.
  void BeginSubmission() override;
  void EndSubmission() override { EndSubmissions(); }
  void ReleaseFrameItems() override {}
  // Creates the resources and attaches to the manager's scenes.
  bool Initialise() override;
  // Runs the update.
  void BeginFrame(o3dDevice* device, o3dDeviceContext* context) override;
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) override;
  void PrepareFrameDraw(RenderContext* context) override;
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  bool DrawOnWorkers() override { return false; }
  void OnSceneAdded(FragmentScene* scene) override;
  void OnSceneRemoved(FragmentScene* scene) override;
  // Where the manager's frame draws: null (the default) for the render
  // context of the layer being drawn, else the given target (a tool that
  // prints what a frame draws).
  void SetDrawTarget(Model2DrawTarget* target) { drawTarget_ = target; }
  // The view record of a scene the renderer is attached to, or null.
  Model2ViewContext* View(FragmentScene* scene) const;
  // The fragment callback: draws the run of this renderer's fragments from
  // `fragment` and answers the first fragment of another.
  static Fragment* DrawFragmentRun(void* user, Fragment* fragment, RenderContext* context);

  void SetOptions(uint32_t options);
  uint32_t Frame() const { return frame_; }
  uint32_t PreviousFrame() const { return previousFrame_; }
  bool Updated() const { return updated_; }
  uint32_t InstanceCount() const { return instanceCount_; }
  Model2PoseBinding* FrameBindings() const { return frameBindings_; }
  omAnimPoseSource* FrameSources() const { return frameSources_; }
  Model2SkinningPass& Skinning() { return pass_; }

  // Simulation: frame time is added to the accumulator by the owner; wind
  // applies only while enabled.
  float simulationAccumulator = 0.0f;
  double simulationStep = 1.0 / 60.0;
  uint32_t simulationMaxSteps = 3;
  float gravity[4] = {0.0f, -9.81f, 0.0f, 0.0f};
  float windA[4] = {0, 0, 0, 0};
  float windB[4] = {0, 0, 0, 0};
  bool windEnabled = false;
  omModel2_Simulation* FrameSimulations() const { return frameSimulations_; }
  o3dVertexBuffer* SimulationBuffer() const { return simulationBuffer_; }
  // This frame's first output vertex in the simulation buffer.
  uint32_t SimulationBase() const { return simulationBase_; }
  oLockable& Lock() { return lock_; }

 private:
  friend class omModel2Instance;
  // Under the lock: lists the source and the binding for this frame.
  void ListSource(omAnimPoseSource* source);
  void ListBinding(Model2PoseBinding* binding);
  // The binding of {model, inverse bind matrices, source}, shared or new.
  Model2PoseBinding* Acquire(const omModel2Model* model, const float* inverseBind, omAnimPoseSource* source);
  void Return(Model2PoseBinding* binding);
  // The shared simulation state of {model, source}, or a private one.
  omModel2_Simulation* AcquireSimulation(const omModel2Model* model, omAnimPoseSource* source, omModel2Instance* owner,
                                         bool isPrivate);
  void ReleaseSimulation(omModel2_Simulation* state);
  void ListSimulation(omModel2_Simulation* state, uint16_t levelBit);
  void UpdateSimulation();

  Model2SkinningPass pass_;
  oLockable lock_;
  std::map<FragmentScene*, std::unique_ptr<Model2ViewContext>> views_;
  FragmentCallbackRecord fragmentCallback_{};
  Model2DrawTarget* drawTarget_ = nullptr;
  uint32_t frame_ = 1;
  // No frame yet: a value the counter never takes.
  uint32_t previousFrame_ = 0xFFFFFFFFu;
  bool updated_ = false;
  bool resetDone_ = true;
  bool submissionsOpen_ = false;
  uint32_t options_ = 0;
  uint32_t instanceCount_ = 0;
  omAnimPoseSource* frameSources_ = nullptr;
  Model2PoseBinding* frameBindings_ = nullptr;
  Model2PoseBinding** frameBindingsTail_ = &frameBindings_;
  Model2PoseBinding* ownBindings_ = nullptr;  // bindings without a source
  std::vector<omModel2Instance*> attached_;
  std::map<std::pair<const omModel2Model*, omAnimPoseSource*>, omModel2_Simulation*> simulations_;
  omModel2_Simulation* frameSimulations_ = nullptr;
  void DrawStream(const Model2DrawEntry& e, Model2DrawTarget* target);
  void DrawPiece(const Model2DrawEntry& e, Model2DrawTarget* target);

  o3dDevice* device_;
  o3dVertexDeclaration* simulationDeclaration_ = nullptr;
  o3dVertexBuffer* simulationBuffer_ = nullptr;
  uint32_t simulationCapacity_ = 0;  // vertices
  uint32_t simulationRing_ = 0;
  uint32_t simulationBase_ = 0;
};
