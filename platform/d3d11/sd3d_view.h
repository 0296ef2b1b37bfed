// Views of the recording graphics device: shader-resource, render-target,
// depth-stencil and unordered-access views. A view holds a reference to its resource and the
// description it was made with (format, dimension, mips and slices). Made
// only by a Device; read by contexts and tests.
#pragma once

#include "platform/d3d11/sd3d_object.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_types.h"

namespace sd3d {

class View : public Object {
 public:
  Resource* GetResource() const { return resource_; }
  const ViewDesc& Desc() const { return desc_; }
  // True when the view covers sub-resource `subresource` of its resource.
  bool Covers(uint32_t subresource) const;

 protected:
  View(Recorder& recorder, ObjectKind kind, Device* owner, Resource* resource, const ViewDesc& desc);
  ~View() override;

 private:
  Resource* resource_;
  ViewDesc desc_;
};

class ShaderResourceView final : public View {
 private:
  friend class Device;
  using View::View;
};

class RenderTargetView final : public View {
 private:
  friend class Device;
  using View::View;
};

class DepthStencilView final : public View {
 private:
  friend class Device;
  using View::View;
};

class UnorderedAccessView final : public View {
 private:
  friend class Device;
  using View::View;
};

}  // namespace sd3d
