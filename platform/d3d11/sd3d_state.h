// State objects of the recording graphics device: blend, depth-stencil,
// rasterizer and sampler states keep the description they were made with so
// that tests read what the engine asked for. Made only by a Device.
#pragma once

#include "platform/d3d11/sd3d_object.h"
#include "platform/d3d11/sd3d_types.h"

namespace sd3d {

template <typename DescT, ObjectKind K>
class StateObject final : public Object {
 public:
  const DescT& Desc() const { return desc_; }

 private:
  friend class Device;
  StateObject(Recorder& recorder, Device* owner, const DescT& desc) : Object(recorder, K, owner), desc_(desc) {}
  DescT desc_;
};

using BlendState = StateObject<BlendDesc, ObjectKind::BlendState>;
using DepthStencilState = StateObject<DepthStencilDesc, ObjectKind::DepthStencilState>;
using RasterizerState = StateObject<RasterizerDesc, ObjectKind::RasterizerState>;
using SamplerState = StateObject<SamplerDesc, ObjectKind::SamplerState>;

}  // namespace sd3d
