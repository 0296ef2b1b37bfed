/*
 * Turns an ordered list of nodes into a flat command program and steps through it each frame. The
 * outer segment started by Execute walks the whole program; a draw command calls the node's
 * Render, whose Begin runs a nested segment with the setup, and a second nested segment finishes
 * the node afterwards. All segments share counter_, so commands must be consumed in exactly the
 * order Compile wrote them. bound_, boundDepth_ and viewport_ record what the program has set, and
 * Begin, the clears and the resolves work from those records.
 */
#include "engine/renderer/render_pass.h"

#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace {
constexpr uint32_t kRunnerSlots = RenderTargetDescription::kSlots;
}

RenderPass::RenderPass(oFragmentRenderManager* manager, RenderPipeline* pipeline,
                       oFragmentPipelineThreadManager* threads, uint32_t* sharedWord)
    : manager_(manager), sharedWord_(sharedWord), pipeline_(pipeline), threads_(threads) {}

RenderPass::~RenderPass() = default;

// Looked up on every call instead of being kept. It can be null, so callers test it; Step still
// updates its own records in that case.
o3dDeviceContext* RenderPass::Context() const { return o3dDeviceContext::Current(); }

// The lone end command makes Execute stop at once, and the program then holds no node pointers
// that could be stepped.
void RenderPass::SetFailedProgram() {
  program_.Clear();
  program_.Append(PassCommand{kPassOpEndSegment, nullptr, 0});
  counter_ = 0;
}

// Reads node->build, so the build records must still be attached to the nodes. A render node
// becomes: eight unbinds, draw, setup, end, finishing commands, end. Other members get the same
// commands without the draw and the two ends.
void RenderPass::Compile(const oArray<RenderNode*>& ordered) {
  program_.Clear();
  auto emit = [this](uint32_t op, RenderNode* node, uint32_t slot) { program_.Append(PassCommand{op, node, slot}); };
  o3dSurface* depth = nullptr;
  bool forceDepth = true;
  for (RenderNode* node : ordered) {
    const bool render = node->IsRenderNode();
    // A node without a chain input starts a new depth sequence, so its depth is set even if the
    // surface equals the previous one.
    if (node->inputPorts[0].Count() == 0) forceDepth = true;
    // These run before the draw command, so no colour target is bound while the node's Before
    // callbacks run and its Render has not yet called Begin.
    for (uint32_t s = 0; s < kRunnerSlots; ++s) emit(kPassOpUnbindColour, node, s);
    if (render) {
      // The draw comes ahead of the setup because Render itself triggers the setup through Begin.
      emit(kPassOpDraw, node, 0);
      emit(kPassOpBlockStart, node, 0);
    }
    if (node->build->newDepth != 0) {
      emit(kPassOpBindDepth, node, 0);
      // Depth is bound again only on a change or a new sequence. Example: A makes depth D and B
      // chains onto A with the same D. A emits bind and create, B emits nothing, and D stays bound
      // across both.
      emit(kPassOpCreateDepth, node, 0);
    } else if (node->depthSurface != depth || forceDepth) {
      emit(node->depthSurface != nullptr ? kPassOpBindDepth : kPassOpUnbindDepth, node, 0);
    }
    depth = node->depthSurface;
    forceDepth = false;
    for (uint32_t j = 0; j < node->actual.count && j < kRunnerSlots; ++j) {
      const NodeBuildRecord::Slot& e = node->build->slots[j];
      // Surfaces this node brings in are bound and then given their resource; one taken over from
      // another node is only bound. A slot without a surface stays unbound from the loop above.
      if (e.newSurface != 0 || e.ownsTexture != 0) {
        emit(kPassOpBindColour, node, j);
        emit(kPassOpCreateSurface, node, j);
      } else if (node->targets[j].renderSurface != nullptr) {
        emit(kPassOpBindColour, node, j);
      }
    }
    // Placed after the binds so that it reaches this node's targets, and before the viewport
    // command because the clear step overwrites viewport_.
    if (node->clearInSetup != 0) emit(kPassOpClearNow, node, 0);
    emit(node->viewportFromRect != 0 ? kPassOpViewportRect : kPassOpViewportFull, node, 0);
    // Ends the setup segment that Begin runs. Other members have no draw command, so their
    // commands run in the outer segment, where an end command would stop the frame early.
    if (render) emit(kPassOpEndSegment, node, 0);
    bool chained = false;
    if (render) {
      for (const RenderNodeConnection& c : node->outputPorts[0]) {
        if (c.nodePort == 0 && c.node != nullptr && c.node->IsRenderNode()) chained = true;
      }
    }
    // A render node that chains onto another keeps its depth bound for it; otherwise the depth is
    // let go here.
    if (!chained) emit(kPassOpUnbindDepthIfAny, node, 0);
    for (uint32_t j = 0; j < node->actual.count && j < kRunnerSlots; ++j) {
      if (node->targets[j].hasResolve != 0) emit(kPassOpResolve, node, j);
    }
    if (node->mipPass != 0) emit(kPassOpMipChain, node, 0);
    // Ends the finishing segment, which StepDraw runs after the node has drawn.
    if (render) emit(kPassOpEndSegment, node, 0);
  }
  counter_ = 0;
}

// Starts from the current counter_, which ResetCounter puts back for each frame. Only the records
// are emptied here; the context's own bindings are left to the program.
void RenderPass::Execute() {
  started_ = 0;
  for (o3dSurface*& s : bound_) s = nullptr;
  boundDepth_ = nullptr;
  stateByte_ = 0;
  if (resetFlag_ != 0) {
    nesting_ = 0;
    runWord_ = 0;
  }
  RunSegment();
  resetFlag_ = 0;
}

// Runs up to and including the next end command, or to the end of the program. The end command is
// consumed here and never reaches Step. Calls nest: Step can reach Render, which calls Begin,
// which comes back here.
void RenderPass::RunSegment() {
  ++nesting_;
  started_ = 1;
  while (counter_ < program_.Count()) {
    if (program_[counter_].opcode == kPassOpEndSegment) {
      ++counter_;
      break;
    }
    Step();
  }
  --nesting_;
}

// Takes the size from colour slot 0, else from the depth target, else 0 by 0. It updates the
// runner's record only and does not call the context.
void RenderPass::SetFullViewport() {
  o3dSurface* reference = bound_[0] != nullptr ? bound_[0] : boundDepth_;
  viewport_ = o3dViewport{
      0, 0, reference != nullptr ? reference->Width() : 0, reference != nullptr ? reference->Height() : 0, 0.0f, 1.0f};
}

void RenderPass::Step() {
  // The counter moves on before the command runs, because a draw starts nested segments that must
  // begin at the command after it.
  const PassCommand command = program_[counter_++];
  RenderNode* node = command.node;
  const uint32_t j = command.slot < kRunnerSlots ? command.slot : 0;
  o3dDeviceContext* context = Context();
  switch (command.opcode) {
    case kPassOpCreateSurface:
      if (node->targets[j].renderSurface != nullptr) node->targets[j].renderSurface->EnsureResource();
      break;
    case kPassOpCreateDepth:
      if (node->depthSurface != nullptr) node->depthSurface->EnsureResource();
      break;
    case kPassOpBindColour:
      bound_[j] = node->targets[j].renderSurface;
      if (context != nullptr) context->SetRenderTarget(j, bound_[j]);
      break;
    case kPassOpUnbindColour:
      bound_[j] = nullptr;
      if (context != nullptr) context->SetRenderTarget(j, nullptr);
      break;
    case kPassOpBindDepth:
      boundDepth_ = node->depthSurface;
      if (context != nullptr) context->SetDepthStencil(boundDepth_);
      break;
    case kPassOpUnbindDepth:
      boundDepth_ = nullptr;
      if (context != nullptr) context->SetDepthStencil(nullptr);
      break;
    case kPassOpViewportRect:
      viewport_ = o3dViewport{node->rect[0], node->rect[1], node->rect[2], node->rect[3], 0.0f, 1.0f};
      if (context != nullptr) context->SetViewport(&viewport_);
      break;
    case kPassOpViewportFull:
      SetFullViewport();
      break;
    case kPassOpReadChain:
      (void)node->GetSingleInput(0);
      break;
    case kPassOpHandOverCopy: {
      const RenderNodeConnection c = node->GetSingleInput(1);
      if (c.node != nullptr && effect_ != nullptr) {
        effect_->SetTexture(PipelineEffectBinder::kSrcBlendTexture, c.node->targets[0].texture);
        if (effect_->Apply(PipelineEffectBinder::kPassHandOver)) effect_->DrawFullScreenTriangle();
      }
      break;
    }
    case kPassOpDraw:
      StepDraw(node);
      break;
    case kPassOpResolve:
      if (context == nullptr || node->targets[j].resolveSurface == nullptr) break;
      if (j != 4) {
        context->CopyTargetToSurface(j, node->targets[j].resolveSurface, nullptr);
      } else if (bound_[j] != nullptr && bound_[j]->MultisampleLevel() <= 1) {
        // Every slot copies its own target; the copy's slot number 4 names
        // the depth target, so slot 4's bound surface is copied directly.
        context->CopySurface(bound_[j], nullptr, node->targets[j].resolveSurface, nullptr);
      } else if (bound_[j] != nullptr && !reportedSlot4_) {
        // The device layer resolves multisampled targets by slot only, and
        // slot 4 there is the depth target.
        reportedSlot4_ = true;
        o3dLog("Render pipeline: colour slot 4 of a multisampled node is not resolved\n");
      }
      break;
    case kPassOpResolveFirst:
      if (context != nullptr && node->targets[j].resolveSurface != nullptr) {
        context->CopyTargetToSurface(0, node->targets[j].resolveSurface, nullptr);
      }
      break;
    case kPassOpReleaseSurface:
      // The surface is unbound before its resource is released, so the context does not keep it as
      // a target.
      bound_[j] = nullptr;
      if (context != nullptr) context->SetRenderTarget(j, nullptr);
      if (node->targets[j].renderSurface != nullptr) node->targets[j].renderSurface->ReleaseResource();
      break;
    case kPassOpReleaseDepth:
      boundDepth_ = nullptr;
      if (context != nullptr) context->SetDepthStencil(nullptr);
      if (node->depthSurface != nullptr) node->depthSurface->ReleaseResource();
      break;
    case kPassOpMipChain:
      BuildMipChains(node);
      break;
    case kPassOpUnbindDepthIfAny:
      if (node->depthSurface != nullptr) {
        boundDepth_ = nullptr;
        if (context != nullptr) context->SetDepthStencil(nullptr);
      }
      break;
    case kPassOpClearNow:
      SetFullViewport();
      PerformClear(node, true);
      break;
    default:
      break;
  }
}

// Each path here must consume exactly two segments, setup and finishing; otherwise the next node
// would start in the middle of this one's commands.
void RenderPass::StepDraw(RenderNode* node) {
  if (node->active != 0) {
    for (uint32_t i = 0; i < node->callbacks.Count(); ++i) node->callbacks[i]->Before(node, threads_);
    // Begin sets this back to 0, so a value still set after Render means the setup segment has not
    // been consumed.
    awaitingBegin_ = 1;
    node->Render(threads_);
    if (awaitingBegin_ != 0) {
      // The node drew without Begin: its setup runs now, so that the rest of
      // its block and the nodes after it still run this frame.
      awaitingBegin_ = 0;
      bool reported = false;
      for (RenderNode* n : reportedNoBegin_) reported = reported || n == node;
      if (!reported) {
        reportedNoBegin_.Append(node);
        o3dLog("Render node %p drew without beginning its pass: its targets were set up after it drew\n",
               static_cast<void*>(node));
      }
      RunSegment();
    }
    for (uint32_t i = 0; i < node->callbacks.Count(); ++i) node->callbacks[i]->After(node, threads_);
  } else {
    // An inactive node skips Render and its callbacks, but its targets are still bound, cleared,
    // resolved and given mips, so nodes that read them find cleared contents where clear flags are
    // set.
    RunSegment();
    PerformClear(node, false);
  }
  RunSegment();
}

// Call it once per Render: every call consumes a segment, and a second one would run the finishing
// commands while the node is still drawing. OnTargetsBound runs after the binds and before the
// clear.
uint32_t RenderPass::Begin(RenderNode* node, o3dSurface** colour, o3dSurface** depth) {
  awaitingBegin_ = 0;
  RunSegment();
  node->OnTargetsBound();
  PerformClear(node, false);
  const uint32_t count = node->actual.count < kRunnerSlots ? node->actual.count : kRunnerSlots;
  if (colour != nullptr) {
    // Writes all eight entries, so the caller's array must have room for eight. The surfaces are
    // handed out without an added reference.
    for (uint32_t i = 0; i < kRunnerSlots; ++i) colour[i] = i < count ? bound_[i] : nullptr;
  }
  if (depth != nullptr) *depth = boundDepth_;
  return count;
}

o3dSurface* RenderPass::BeginAndGetTarget(RenderNode* node, o3dSurface** depth) {
  o3dSurface* colour[kRunnerSlots];
  const uint32_t count = Begin(node, colour, depth);
  return count != 0 ? colour[0] : nullptr;
}

// The clear command in the setup passes always as true; Begin and the inactive path pass false.
void RenderPass::PerformClear(RenderNode* node, bool always) {
  o3dDeviceContext* context = Context();
  if (context == nullptr) return;
  // A clear done in the setup is not repeated by Begin.
  if (!always && node->clearInSetup != 0) return;
  // Bits 0 to 7 of the clear flags name colour slots, 0x100 and 0x200 depth and stencil. The masks
  // drop what is not bound: flags 0x301 without a depth target become 0x301 & ~0x300 = 0x001.
  const uint32_t noColour = bound_[0] == nullptr ? 0xFFu : 0u;
  const uint32_t noDepth = boundDepth_ == nullptr ? 0x300u : 0u;
  if (node->clearFlags == 0) return;
  // A whole-target clear widens the viewport for the clear only.
  const o3dViewport drawn = context->Viewport();
  if (node->clearWholeTarget != 0) context->SetViewport(nullptr);
  // With uniform values one call clears everything with slot 0's colour.
  if (node->uniformClearValues != 0) {
    const uint32_t flags = node->clearFlags & ~noColour & ~noDepth;
    if (flags != 0) context->ClearTargets(flags, node->clearColourFloats[0], node->clearDepth, node->clearStencil);
  } else {
    ClearPerSlot(context, node, noColour, noDepth);
  }
  if (node->clearWholeTarget != 0) context->SetViewport(&drawn);
}

// Slot 0 shares its call with depth and stencil, so these are cleared once. Example: flags 0x305
// with all targets bound give one call with 0x301 and slot 0's colour, then one with 0x004 and
// slot 2's colour.
void RenderPass::ClearPerSlot(o3dDeviceContext* context, RenderNode* node, uint32_t noColour, uint32_t noDepth) {
  const uint32_t first = node->clearFlags & 0x301u & ~(noColour & 1u) & ~noDepth;
  if (first != 0) context->ClearTargets(first, node->clearColourFloats[0], node->clearDepth, node->clearStencil);
  for (uint32_t i = 1; i < kRunnerSlots; ++i) {
    const uint32_t flags = node->clearFlags & (1u << i);
    if (bound_[i] != nullptr && flags != 0) {
      context->ClearTargets(flags, node->clearColourFloats[i], node->clearDepth, node->clearStencil);
    }
  }
}

// Fills levels 1 and up of each colour texture that has more than one level, drawing a full-screen
// triangle into each level.
void RenderPass::BuildMipChains(RenderNode* node) {
  o3dDeviceContext* context = Context();
  if (context == nullptr) return;
  for (uint32_t j = 0; j < node->actual.count && j < kRunnerSlots; ++j) {
    o3dTexture* texture = node->targets[j].texture;
    if (texture == nullptr || texture->Levels() <= 1) continue;
    if (effect_ == nullptr) {
      if (!reportedNoEffect_) o3dLog("Render pipeline: no pipeline effect, mip chains are not built\n");
      reportedNoEffect_ = true;
      continue;
    }
    effect_->SetTexture(PipelineEffectBinder::kSrcBlendTexture, texture);
    // The passes sample a copy of the top level, so they do not read the texture they draw into.
    // If the copy or a surface cannot be had, the texture bound just above stays as the source.
    o3dTexture* copy = texture->Device()->CreateTexture(texture->Format(), texture->Width(), texture->Height(), 1, 2);
    o3dSurface* top = texture->GetSurface(0, 0);
    o3dSurface* copyTop = copy != nullptr ? copy->GetSurface(0, 0) : nullptr;
    if (copyTop != nullptr && top != nullptr) {
      context->CopySurface(top, nullptr, copyTop, nullptr);
      effect_->SetTexture(PipelineEffectBinder::kSrcBlendTexture, copy);
    }
    // The levels are drawn without a depth target, and the record follows the context.
    boundDepth_ = nullptr;
    context->SetDepthStencil(nullptr);
    for (uint32_t v = 1; v < texture->Levels(); ++v) {
      o3dSurface* level = texture->GetSurface(0, v);
      if (level == nullptr) continue;
      const o3dViewport vp{0, 0, level->Width(), level->Height(), 0.0f, 1.0f};
      context->SetViewport(&vp);
      effect_->SetVector(PipelineEffectBinder::kScreenSizes, static_cast<float>(level->Width()),
                         static_cast<float>(level->Height()), 0.0f, 0.0f);
      effect_->SetInt(PipelineEffectBinder::kSrcMipLevel, static_cast<int32_t>(v - 1));
      const bool applied = effect_->Apply(node->mipBleed != 0 ? PipelineEffectBinder::kPassGenerateMipBleed
                                                              : PipelineEffectBinder::kPassGenerateMip);
      context->SetRenderTarget(0, level);
      if (applied) effect_->DrawFullScreenTriangle();
      level->Release();
    }
    // The last level is unbound here, and bound_[0] is emptied with it so that later steps do not
    // take slot 0 as still bound.
    context->SetRenderTarget(0, nullptr);
    bound_[0] = nullptr;
    effect_->SetTexture(PipelineEffectBinder::kSrcBlendTexture, nullptr);
    if (copyTop != nullptr) copyTop->Release();
    if (top != nullptr) top->Release();
    if (copy != nullptr) copy->Release();
  }
  SetFullViewport();
}

// Draws into whatever targets are bound at the time of the call; it binds none itself.
void RenderPass::RestoreTargets(o3dTexture* depth, o3dTexture* colour) {
  if (effect_ == nullptr) return;
  effect_->SetTexture(PipelineEffectBinder::kSrcDepthTexture, depth);
  effect_->SetTexture(PipelineEffectBinder::kSrcBlendTexture, colour);
  if (effect_->Apply(PipelineEffectBinder::kPassRestore)) effect_->DrawFullScreenTriangle();
}
