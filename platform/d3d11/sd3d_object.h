// Base of every counted object of the recording graphics device: an atomic
// reference count from 1, an id by creation order and a kind whose short name
// labels the object in the call log ("dsv#4"). The last Release destroys the
// object. Any thread may add and drop references; releasing more often than
// referenced is a contract fault (asserted).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace sd3d {

class Recorder;
class Device;

enum class ObjectKind : uint8_t {
  Factory,
  Adapter,
  Output,
  Device,
  Context,
  SwapChain,
  Buffer,
  Texture2D,
  Texture3D,
  ShaderResourceView,
  RenderTargetView,
  DepthStencilView,
  BlendState,
  DepthStencilState,
  RasterizerState,
  SamplerState,
  VertexShader,
  PixelShader,
  InputLayout,
  Query,
  CommandList,
  ComputeShader,
  UnorderedAccessView,
};
const char* ObjectKindPrefix(ObjectKind kind);

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  uint32_t AddRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release();
  uint32_t RefCount() const { return refCount_.load(std::memory_order_relaxed); }

  uint32_t Id() const { return id_; }
  ObjectKind Kind() const { return kind_; }
  std::string Label() const;
  Recorder& GetRecorder() const { return recorder_; }
  // The device that made the object (null for factory-side objects).
  Device* Owner() const { return owner_; }

 protected:
  Object(Recorder& recorder, ObjectKind kind, Device* owner);
  virtual ~Object();
  // Runs when the count reaches 0; the default destroys the object.
  virtual void OnLastRelease();

 private:
  friend class Device;
  friend class Recorder;
  Recorder& recorder_;
  Device* owner_;
  const ObjectKind kind_;
  const uint32_t id_;
  std::atomic<uint32_t> refCount_{1};
};

// Label of an object or "null".
std::string LabelOf(const Object* object);

// Adds a reference and stores the pointer, releasing what was stored before.
template <typename T>
void Assign(T*& slot, T* value) {
  if (slot == value) return;
  if (value != nullptr) value->AddRef();
  if (slot != nullptr) slot->Release();
  slot = value;
}
template <typename T>
void SafeRelease(T*& slot) {
  if (slot != nullptr) slot->Release();
  slot = nullptr;
}

}  // namespace sd3d
