/*
 * Turns a captured environment, given as a cube or as six faces, into a record with a mip-chained
 * specular cube and a small irradiance cube, one slice of work per Step. FilterCube and BeginFaces
 * fill inputs_ and end in Start; Step then makes the targets, fills the specular cube face by face
 * and gives that cube to the irradiance filter as its source, so the chain has to be complete
 * before irradiance work begins. state_ and subStep_ keep the position between Steps, and Reset
 * drops the job at any point.
 */
#include "engine/postfx/reference_envmap_filter.h"

#include <algorithm>

#include "engine/postfx/envmap_filter_frame.h"
#include "engine/renderer/lighting_record.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace HighDynamicRange {

namespace {

constexpr uint32_t kReferenceOutputFormat = o3dFormat_R16G16B16A16f_In16;

}  // namespace

// Counts halvings until one texel is left, so the one-texel mip is not part of the chain: 16 goes
// to 8, 4, 2, 1 and gives 4 mips, of 16, 8, 4 and 2 texels. An edge of 0 gives 1.
uint32_t ReferenceMipCount(uint32_t edge) {
  uint32_t mips = 0;
  while (edge > 1) edge >>= 1, ++mips;
  // A one-texel face still has its one mip.
  return std::max(mips, 1u);
}

ReferenceEnvmapFilter::ReferenceEnvmapFilter(const PipelineDrawTools& tools) : tools_(tools) {
  EnvmapFilterFrame bracket(tools_);
  diffuse_ = std::make_unique<DiffuseIrradianceFilter>(kIrradianceEdge, tools_);
}

ReferenceEnvmapFilter::~ReferenceEnvmapFilter() { Reset(); }

// Covers the six input faces only; the output cubes are not in this sum.
uint64_t ReferenceEnvmapFilter::ChargedBytes() const {
  uint64_t total = 0;
  for (const MemoryCharge& c : charges_) total += c.Amount();
  return total;
}

// Pointer and charge are cleared together, so ChargedBytes follows what is held and a second call
// does nothing.
void ReferenceEnvmapFilter::ReleaseInputs() {
  for (uint32_t i = 0; i < 6; ++i) {
    if (inputs_[i] != nullptr) inputs_[i]->Release();
    inputs_[i] = nullptr;
    charges_[i].Set(0);
  }
}

void ReferenceEnvmapFilter::Start(uint32_t edge) {
  edge_ = edge;
  mips_ = ReferenceMipCount(edge);
  if (result_ != nullptr) result_->Release();
  // Each job gets a fresh record, so someone holding a reference to the previous one does not see
  // it refilled.
  result_ = new LightingRecord();
  result_->AddRef();
  subStep_ = 0;
  state_ = kTargets;
}

void ReferenceEnvmapFilter::FilterCube(o3dTexture* cube) {
  ReleaseInputs();
  if (cube == nullptr) return;
  {
    EnvmapFilterFrame bracket(tools_);
    o3dDeviceContext* context = o3dDeviceContext::Current();
    for (uint32_t face = 0; face < 6 && tools_.device != nullptr; ++face) {
      o3dTexture* t =
          tools_.device->CreateTexture(cube->Format(), cube->Width(), cube->Width(), cube->Levels(), 0, kInputFaceName);
      inputs_[face] = t;
      // A face that could not be made stays null with no charge; CopyMipChain skips it and the job
      // goes on with the others.
      if (t == nullptr) continue;
      charges_[face].Set(TextureChainBytes(t));
      o3dSurface* from = cube->GetSurface(face, 0);
      o3dSurface* to = t->GetSurface(0, 0);
      if (context != nullptr) context->CopySurface(from, nullptr, to, nullptr);
      if (from != nullptr) from->Release();
      if (to != nullptr) to->Release();
    }
  }
  Start(cube->Width());
}

void ReferenceEnvmapFilter::BeginFaces(o3dTexture* const faces[6]) {
  ReleaseInputs();
  for (uint32_t face = 0; face < 6; ++face) {
    inputs_[face] = faces[face];
    if (inputs_[face] == nullptr) continue;
    inputs_[face]->AddRef();
    charges_[face].Set(TextureChainBytes(inputs_[face]));
  }
  // Face 0 alone sets the edge of the whole job, so the other five are expected to match it.
  Start(faces[0] != nullptr ? faces[0]->Width() : 0);
}

bool ReferenceEnvmapFilter::MakeTargets() {
  if (tools_.device == nullptr || result_ == nullptr) return false;
  auto make = [&](uint32_t edge, uint32_t mips, const char* name) -> o3dTexture* {
    o3dTexture* t = tools_.device->CreateCubeTexture(kReferenceOutputFormat, edge, mips, kOutputFlags, name);
    // The count must match exactly, because CopyMipChain walks mips_ levels of the cube.
    if (t != nullptr && t->Levels() == mips) return t;
    if (t != nullptr) t->Release();
    return nullptr;
  };
  // Each target is tested on its own, so a retry after the second one failed keeps the first.
  if (result_->textureB == nullptr) {
    o3dTexture* specular = make(edge_, mips_, kSpecularName);
    if (specular == nullptr) return false;
    result_->SetTextureB(specular, 1);
    specular->Release();
  }
  if (result_->textureA == nullptr) {
    o3dTexture* diffuse = make(kIrradianceEdge, 1, kDiffuseName);
    if (diffuse == nullptr) return false;
    result_->SetTextureA(diffuse, 1);
    diffuse->Release();
  }
  return true;
}

void ReferenceEnvmapFilter::CopyMipChain(o3dDeviceContext* context, o3dTexture* specular, uint32_t face) {
  if (context == nullptr || inputs_[face] == nullptr) return;
  o3dSurface* from = inputs_[face]->GetSurface(0, 0);
  o3dSurface* to = specular->GetSurface(face, 0);
  context->CopySurface(from, nullptr, to, nullptr);
  if (from != nullptr) from->Release();
  // With mips_ 4 this copies level 0 to 1, 1 to 2 and 2 to 3. Each surface written becomes the
  // next source, and its one reference is released after that use.
  for (uint32_t level = 0; level + 1 < mips_; ++level) {
    o3dSurface* below = specular->GetSurface(face, level + 1);
    context->CopySurface(to, nullptr, below, nullptr);
    if (to != nullptr) to->Release();
    to = below;
  }
  if (to != nullptr) to->Release();
}

// Without a progress mask a single pass counts as complete.
bool ReferenceEnvmapFilter::Completes(GpuProgressMask* progress) { return progress == nullptr || progress->MarkDone(); }

void ReferenceEnvmapFilter::Step(o3dDeviceContext* context, GpuProgressMask* progress) {
  EnvmapFilterFrame bracket(tools_);
  if (context == nullptr) context = o3dDeviceContext::Current();
  // Once the targets exist, control runs on into the switch, so the same Step also does face 0 of
  // the chain. With one GPU and nothing to retry, a job takes 6 + 1 + 6 = 13 Steps.
  if (state_ == kTargets) {
    if (!MakeTargets()) return;
    subStep_ = 0;
    state_ = kMipChain;
  }
  o3dTexture* specular = result_ != nullptr ? static_cast<o3dTexture*>(result_->textureB) : nullptr;
  o3dTexture* irradiance = result_ != nullptr ? static_cast<o3dTexture*>(result_->textureA) : nullptr;
  switch (state_) {
    case kMipChain:
      CopyMipChain(context, specular, subStep_);
      // subStep_ stays put until every GPU has done this face, so each repeats the same copy.
      if (!Completes(progress)) return;
      if (++subStep_ == 6) {
        diffuse_->SetSource(specular, 0);
        state_ = kDiffuseInputs;
      }
      return;
    case kDiffuseInputs:
      // Inputs the device cannot make yet are made at the next Step, from
      // the face where this one stopped.
      if (!diffuse_->PrepareInputs()) return;
      // subStep_ is still 6 from the mip chain and has to restart at face 0.
      subStep_ = 0;
      state_ = kDiffuseFaces;
      return;
    case kDiffuseFaces: {
      o3dSurface* target = irradiance->GetSurface(subStep_, 0);
      diffuse_->FilterFace(target, subStep_);
      if (target != nullptr) target->Release();
      if (!Completes(progress)) return;
      if (++subStep_ == 6) {
        state_ = kDone;
        // Only the irradiance filter's inputs go here; inputs_ stay held and charged until the
        // next job or Reset.
        diffuse_->ReleaseInputs();
      }
      return;
    }
    default:
      return;
  }
}

void ReferenceEnvmapFilter::Reset() {
  ReleaseInputs();
  if (diffuse_ != nullptr) diffuse_->ReleaseInputs();
  if (result_ != nullptr) result_->Release();
  result_ = nullptr;
  state_ = kIdle;
  subStep_ = 0;
}

}  // namespace HighDynamicRange
