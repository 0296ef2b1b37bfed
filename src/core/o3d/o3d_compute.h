// Compute objects of the device layer: compute shaders and immutable constant
// buffers (each an o3dD3DHolder of one device object), unordered-access views
// of surfaces (o3dBufferUAV) and the compute command buffer
// (o3dComputeCommandBuffer), which records compute work on a deferred device
// context of its own; once finished, its command list is executed on the
// immediate context by the device's compute context holder.
//
// Threads: objects are made on any thread; a command buffer is recorded by
// one thread at a time and executed on the device thread only (asserted).
// Bad input: binding slots beyond 14 constant buffers, 128 shader resources,
// 16 samplers and 8 unordered-access views are refused (nothing changes); a
// finished command buffer records nothing more.
#pragma once

#include <cstdint>

#include "platform/d3d11/sd3d_state.h"
#include "src/core/o3d/o3d_device_object.h"

namespace sd3d {
class Object;
class Buffer;
class CommandList;
class DeviceContext;
class Shader;
class ShaderResourceView;
class UnorderedAccessView;
}  // namespace sd3d
class o3dDevice;
class o3dSurface;
class o3dTexture;
class o3dSamplerState;
class o3dStreamBuffer;

// One counted device object, released by the holder's destructor (it may
// hold null after a failed creation).
class o3dD3DHolder : public o3dDeviceObject {
 public:
  sd3d::Object* Object() const { return object_; }

 protected:
  explicit o3dD3DHolder(sd3d::Object* object) : object_(object) {}
  ~o3dD3DHolder() override;

 private:
  sd3d::Object* object_;
};

class o3dComputeShader final : public o3dD3DHolder {
 public:
  sd3d::Shader* GetD3D() const { return shader_; }

 private:
  friend class o3dDevice;
  explicit o3dComputeShader(sd3d::Shader* shader);
  sd3d::Shader* shader_;
};

class o3dConstantBuffer final : public o3dD3DHolder {
 public:
  sd3d::Buffer* GetD3D() const { return buffer_; }

 private:
  friend class o3dDevice;
  explicit o3dConstantBuffer(sd3d::Buffer* buffer);
  sd3d::Buffer* buffer_;
};

// An unordered-access view of one surface, holding a reference to it.
class o3dBufferUAV final : public o3dDeviceObject {
 public:
  o3dSurface* Surface() const { return surface_; }
  sd3d::UnorderedAccessView* View() const { return view_; }

 private:
  friend class o3dDevice;
  o3dBufferUAV(o3dSurface* surface, sd3d::UnorderedAccessView* view);
  ~o3dBufferUAV() override;
  o3dSurface* surface_;
  sd3d::UnorderedAccessView* view_;
};

class o3dComputeCommandBuffer final : public o3dDeviceObject {
 public:
  static constexpr uint32_t kConstantBufferSlots = 14;
  static constexpr uint32_t kShaderResourceSlots = 128;
  static constexpr uint32_t kSamplerSlots = 16;
  static constexpr uint32_t kUnorderedAccessSlots = 8;

  // A binding table's changed slots since the last flush; empty when
  // lowest > highest.
  struct DirtyRange {
    uint32_t lowest;
    uint32_t highest;
    bool Empty() const { return lowest > highest; }
  };

  void SetShader(o3dComputeShader* shader);
  // The surface's shader view, made on first use and kept in the surface's
  // record (installed with compare-and-swap; a losing creator releases its
  // own).
  void SetSurfaceResource(uint32_t slot, o3dSurface* surface);
  void SetTextureResource(uint32_t slot, o3dTexture* texture);
  // A new view of a stream buffer's device buffer: typed by `format` over
  // byte size / element bytes elements, or with format 0 a structured view
  // over the buffer's element count.
  void SetBufferResource(uint32_t slot, o3dStreamBuffer* buffer, uint32_t format);
  void SetConstantBuffer(uint32_t slot, o3dConstantBuffer* buffer);
  void SetSampler(uint32_t slot, o3dSamplerState* sampler);
  void SetUnorderedAccess(uint32_t slot, o3dBufferUAV* uav);
  // Flushes the binding tables (constant buffers, shader resources,
  // samplers, unordered access: each over its dirty range) and dispatches.
  void Dispatch(uint32_t x, uint32_t y, uint32_t z);
  // Whole-surface copy (sub-resource copy when either surface belongs to a
  // texture); the destination's resource is made first when missing.
  void CopySurface(o3dSurface* destination, o3dSurface* source);
  // Ends the recording: the command list replaces any older one, the
  // context and every table entry are released.
  void Finish();

  bool Finished() const { return finished_ != 0; }
  sd3d::CommandList* CommandList() const { return commandList_; }
  sd3d::DeviceContext* Context() const { return context_; }
  DirtyRange ConstantBufferRange() const { return constantRange_; }
  DirtyRange ShaderResourceRange() const { return resourceRange_; }
  DirtyRange SamplerRange() const { return samplerRange_; }
  DirtyRange UnorderedAccessRange() const { return uavRange_; }
  sd3d::ShaderResourceView* ShaderResource(uint32_t slot) const {
    return slot < kShaderResourceSlots ? shaderResources_[slot] : nullptr;
  }

 private:
  friend class o3dDevice;
  o3dComputeCommandBuffer(o3dDevice* device, sd3d::DeviceContext* context);
  ~o3dComputeCommandBuffer() override;
  // Puts `object` (taking a reference) into a table slot; false when it was
  // already there.
  template <typename T>
  bool Put(T** table, uint32_t slots, DirtyRange* range, uint32_t slot, T* object);
  void ReleaseTables();

  o3dDevice* device_;
  sd3d::DeviceContext* context_;
  sd3d::CommandList* commandList_ = nullptr;
  uint8_t finished_ = 0;
  sd3d::Buffer* constantBuffers_[kConstantBufferSlots] = {};
  sd3d::ShaderResourceView* shaderResources_[kShaderResourceSlots] = {};
  sd3d::SamplerState* samplers_[kSamplerSlots] = {};
  sd3d::UnorderedAccessView* unorderedAccess_[kUnorderedAccessSlots] = {};
  DirtyRange constantRange_{kConstantBufferSlots, 0};
  DirtyRange resourceRange_{kShaderResourceSlots, 0};
  DirtyRange samplerRange_{kSamplerSlots, 0};
  DirtyRange uavRange_{kUnorderedAccessSlots, 0};
};
