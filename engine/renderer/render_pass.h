// RenderPass: the runner of a pipeline's pass program. A build compiles the
// ordered nodes into a flat list of small commands (bind and unbind targets,
// create lazily made surfaces, clear, set the viewport, let a node draw,
// resolve, build mip chains); every frame the runner walks the list. A node
// draws when its command is stepped and, inside its Render, calls Begin,
// which runs the node's own setup commands so that its targets are bound
// and cleared at that moment.
//
// The full-screen passes of the runner (hand-over copy, restore, mip chain)
// go through a PipelineEffectBinder: the pipeline effect with its
// parameters and the screen-triangle drawer. Without one those passes draw
// nothing.
//
// Threads: the thread that drives the pipeline, on its current device
// context. Bad input: a node that draws without calling Begin has its setup
// run after its Render, reported once per node.
#pragma once

#include <cstdint>

#include "engine/renderer/render_node.h"
#include "src/core/containers/array.h"
#include "src/core/o3d/o3d_device_context.h"

class RenderPipeline;
class oFragmentRenderManager;
class oFragmentPipelineThreadManager;
class o3dDeviceContext;

struct PassCommand {
  uint32_t opcode;
  RenderNode* node;
  uint32_t slot;
};

// Opcodes of the program.
enum : uint32_t {
  kPassOpBlockStart = 0,
  kPassOpCreateSurface = 1,
  kPassOpCreateDepth = 2,
  kPassOpBindColour = 3,
  kPassOpUnbindColour = 4,
  kPassOpBindDepth = 5,
  kPassOpUnbindDepth = 6,
  kPassOpViewportRect = 7,
  kPassOpViewportFull = 8,
  kPassOpReadChain = 10,
  kPassOpHandOverCopy = 11,
  kPassOpDraw = 13,
  kPassOpResolve = 14,
  kPassOpResolveFirst = 15,
  kPassOpReleaseSurface = 17,
  kPassOpReleaseDepth = 18,
  kPassOpMipChain = 19,
  kPassOpEndSegment = 20,
  kPassOpUnbindDepthIfAny = 21,
  kPassOpClearNow = 22,
};

// The pipeline effect and the screen triangle, as the runner uses them.
class PipelineEffectBinder {
 public:
  // Parameters of the pipeline effect.
  enum Parameter : uint32_t {
    kSrcDepthTexture = 0,
    kSrcBlendTexture,
    kSrcBlendTexture1,
    kSrcBlendTexture2,
    kSrcBlendTexture3,
    kProjectionZScale,
    kScreenSizes,
    kSrcMipLevel,
  };
  // Passes.
  enum : uint32_t { kPassHandOver = 0, kPassRestore = 5, kPassGenerateMip = 6, kPassGenerateMipBleed = 7 };

  virtual void SetTexture(Parameter parameter, o3dTexture* texture) = 0;
  virtual void SetVector(Parameter parameter, float x, float y, float z, float w) = 0;
  virtual void SetInt(Parameter parameter, int32_t value) = 0;
  // Selects the pass and applies the effect; false skips the draw.
  virtual bool Apply(uint32_t pass) = 0;
  // The covering triangle on the current context, without flips.
  virtual void DrawFullScreenTriangle() = 0;
  virtual ~PipelineEffectBinder() = default;
};

class RenderPass {
 public:
  RenderPass(oFragmentRenderManager* manager, RenderPipeline* pipeline, oFragmentPipelineThreadManager* threads,
             uint32_t* sharedWord);
  virtual ~RenderPass();
  RenderPass(const RenderPass&) = delete;
  RenderPass& operator=(const RenderPass&) = delete;

  void SetEffectBinder(PipelineEffectBinder* binder) { effect_ = binder; }

  // Compiles the ordered nodes of the last successful plan.
  void Compile(const oArray<RenderNode*>& ordered);
  // The program of a failed build: the single end-of-segment command.
  void SetFailedProgram();
  void ClearProgram() { program_.Free(); }
  const oArray<PassCommand>& Program() const { return program_; }

  // The frame: BeginFrame resets the counter, Execute runs one segment.
  void ResetCounter() { counter_ = 0; }
  void Execute();
  uint32_t Counter() const { return counter_; }

  // Runs the node's setup segment, binds and clears; copies the bound colour
  // surfaces for the node's slots (rest zero) and the depth. Answers the
  // node's colour target count.
  uint32_t Begin(RenderNode* node, o3dSurface** colour, o3dSurface** depth);
  o3dSurface* BeginAndGetTarget(RenderNode* node, o3dSurface** depth);
  // Full-screen copy of depth and colour through the pipeline effect.
  void RestoreTargets(o3dTexture* depth, o3dTexture* colour);

  o3dSurface* GetColourTarget(uint32_t slot) const { return slot < 8 ? bound_[slot] : nullptr; }
  o3dSurface* GetDepthTarget() const { return boundDepth_; }
  const o3dViewport& GetViewport() const { return viewport_; }
  bool AwaitingBegin() const { return awaitingBegin_ != 0; }

 private:
  void RunSegment();
  void Step();
  void StepDraw(RenderNode* node);
  void PerformClear(RenderNode* node, bool always);
  void ClearPerSlot(o3dDeviceContext* context, RenderNode* node, uint32_t noColour, uint32_t noDepth);
  void BuildMipChains(RenderNode* node);
  void SetFullViewport();
  o3dDeviceContext* Context() const;

  oFragmentRenderManager* manager_;
  uint32_t* sharedWord_;
  RenderPipeline* pipeline_;
  oFragmentPipelineThreadManager* threads_;
  PipelineEffectBinder* effect_ = nullptr;
  oArray<PassCommand> program_;
  uint32_t counter_ = 0;
  uint8_t started_ = 0;
  uint8_t awaitingBegin_ = 0;
  o3dSurface* bound_[8] = {};
  o3dSurface* boundDepth_ = nullptr;
  o3dViewport viewport_{0, 0, 0, 0, 0.0f, 1.0f};
  uint8_t stateByte_ = 0;
  uint8_t resetFlag_ = 0;
  uint32_t nesting_ = 0;
  uint32_t runWord_ = 0;
  bool reportedNoEffect_ = false;
  bool reportedSlot4_ = false;
  oArray<RenderNode*> reportedNoBegin_;
};
