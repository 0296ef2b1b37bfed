#include "engine/graphics/stereo_frame_combine.h"

#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {
constexpr const char* kSource0 = CombineEffectParams::kSource0;
constexpr const char* kSource1 = CombineEffectParams::kSource1;
constexpr const char* kPlacement = CombineEffectParams::kPlacement;
}  // namespace

SingleImageCombineOperator::SingleImageCombineOperator(QuadRenderer* quads, o3dxEffect* effect)
    : quads_(quads), effect_(effect) {
  if (effect_ != nullptr) {
    source_ = effect_->FindParameter(kSource0);
    placement_ = effect_->FindParameter(kPlacement);
  }
}

void SingleImageCombineOperator::SetSource(o3dTexture* eye, const oVector4& placement) {
  if (effect_ == nullptr) return;
  if (source_ != nullptr) effect_->SetTexture(source_, eye);
  if (placement_ != nullptr) {
    float values[4];
    placement.Store(values);
    effect_->SetRawVectors(placement_, values);
  }
  effect_->SetTechnique(0);
  effect_->Apply();
}

void SingleImageCombineOperator::Draw(o3dSurface*, bool) {
  if (effect_ != nullptr && quads_ != nullptr) quads_->DrawFullScreenQuad(false, false);
}

DualImageCombineOperator::DualImageCombineOperator(o3dxEffect* combineEffect) : effect(combineEffect) {
  if (effect != nullptr) {
    source0 = effect->FindParameter(kSource0);
    source1 = effect->FindParameter(kSource1);
    placement = effect->FindParameter(kPlacement);
  }
}

void StereoFrameCombineNode::Placements(int32_t mode, oVector4* first, oVector4* second) {
  switch (mode) {
    case 7:
      *first = oVector4(-1.0f, 0.0f, 2.0f, 1.0f);
      *second = oVector4(1.0f, 0.0f, 1.0f, 1.0f);
      break;
    case 8:
      *first = oVector4(-2.0f, 0.0f, 1.0f, 1.0f);
      *second = oVector4(-1.0f, 0.0f, 2.0f, 1.0f);
      break;
    default:
      *first = oVector4(-0.5f, 0.0f, 0.5f, 1.0f);
      *second = oVector4(0.5f, 0.0f, 0.5f, 1.0f);
      break;
  }
}

StereoFrameCombineNode::StereoFrameCombineNode(RenderPipeline* owner, QuadRenderer* quads, o3dxEffect* effect,
                                               bool forHmd)
    : StereoOutputNode(owner), quads_(quads), default_(quads, effect), dual_(effect), current_(&default_) {
  while (inputPorts.Count() <= kSecondEyeInput) AddInputPort();
  StereoOutputNode::SetLayout(forHmd ? kHmdMode : kDefaultMode);
}

StereoFrameCombineNode::~StereoFrameCombineNode() { SetOperator(nullptr, false); }

void StereoFrameCombineNode::SetOperator(CombineOperator* op, bool owned) {
  if (ownsCurrent_ && current_ != &default_) delete current_;
  if (op != nullptr) {
    current_ = op;
    ownsCurrent_ = owned;
  } else {
    current_ = &default_;
    ownsCurrent_ = false;
  }
}

o3dTexture* StereoFrameCombineNode::EyeImage(uint32_t input) const {
  if (input >= inputPorts.Count()) return nullptr;
  const RenderNodeConnection c = GetSingleInput(input);
  if (c.node == nullptr) return nullptr;
  const uint32_t slot = c.nodeKey >= 0 && c.nodeKey < static_cast<int32_t>(RenderTargetDescription::kSlots)
                            ? static_cast<uint32_t>(c.nodeKey)
                            : 0u;
  const RenderTargetRecord& record = c.node->targets[slot];
  return record.resolveTexture != nullptr ? record.resolveTexture : record.texture;
}

void StereoFrameCombineNode::Render(oFragmentPipelineThreadManager*) {
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  o3dSurface* output = nullptr;
  if (runner != nullptr) {
    o3dSurface* depth = nullptr;
    output = runner->BeginAndGetTarget(this, &depth);
  }
  Combine(EyeImage(kFirstEyeInput), EyeImage(kSecondEyeInput), output);
  if (eyePreview) DrawEyePreview(EyeImage(kFirstEyeInput), EyeImage(kSecondEyeInput));
}

void StereoFrameCombineNode::DrawEyePreview(o3dTexture* firstEye, o3dTexture* secondEye) {
  if (quads_ == nullptr) return;
  const oVector4 uvA(0.0f, 0.0f, 0.0f, 0.0f), uvB(1.0f, 1.0f, 0.0f, 0.0f);
  const float top = -1.0f + kPreviewHeight;
  if (firstEye != nullptr) {
    quads_->BlitDefaultUV(oVector4(-1.0f, -1.0f, 0.0f, 0.0f), oVector4(-1.0f + kPreviewWidth, top, 0.0f, 0.0f), uvA,
                          uvB, firstEye);
  }
  if (secondEye != nullptr) {
    quads_->BlitDefaultUV(oVector4(-1.0f + kPreviewWidth, -1.0f, 0.0f, 0.0f),
                          oVector4(-1.0f + 2.0f * kPreviewWidth, top, 0.0f, 0.0f), uvA, uvB, secondEye);
  }
}

void StereoFrameCombineNode::Combine(o3dTexture* firstEye, o3dTexture* secondEye, o3dSurface* output) {
  const int32_t mode = Mode();
  if (mode == 5 || mode == 6) {
    RenderBothEyes(firstEye, secondEye, mode == 5 ? 1 : 2);
    return;
  }
  oVector4 first;
  oVector4 second;
  Placements(mode, &first, &second);
  CombineOperator* op = mode == kHmdMode ? current_ : &default_;
  if (firstEye == nullptr || secondEye == nullptr || op == nullptr) return;
  op->Begin(nullptr, output);
  op->SetSource(firstEye, first);
  op->Draw(output, true);
  op->SetSource(secondEye, second);
  op->Draw(output, false);
  op->End(nullptr, output);
}

void StereoFrameCombineNode::RenderBothEyes(o3dTexture* firstEye, o3dTexture* secondEye, int32_t technique) {
  o3dxEffect* effect = dual_.effect;
  if (effect == nullptr || quads_ == nullptr) return;
  if (dual_.source0 != nullptr) effect->SetTexture(dual_.source0, firstEye);
  if (dual_.source1 != nullptr) effect->SetTexture(dual_.source1, secondEye);
  if (dual_.placement != nullptr) {
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    effect->SetRawVectors(dual_.placement, whole);
  }
  effect->SetTechnique(technique);
  effect->Apply();
  quads_->DrawFullScreenQuad(false, false);
}
