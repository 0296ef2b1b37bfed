// The display side of the recording graphics device: the factory lists the
// recorder's adapters, adapters their outputs, outputs their modes (with the
// more-data protocol: a list too small for the modes is filled and answered
// with kErrorMoreData), and the factory makes swap chains on a device.
//
// Threads: any thread; the objects are counted and logged like the device's.
#pragma once

#include <cstdint>

#include "platform/d3d11/sd3d_object.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_types.h"

namespace sd3d {

class Device;
class SwapChain;
class Output;

class Adapter final : public Object {
 public:
  Result GetDesc(AdapterDesc* out);
  Result EnumOutputs(uint32_t index, Output** out);
  uint32_t Index() const { return index_; }
  const AdapterSetup& Setup() const;

 private:
  friend class Factory;
  Adapter(Recorder& recorder, uint32_t index) : Object(recorder, ObjectKind::Adapter, nullptr), index_(index) {}
  uint32_t index_;
};

class Output final : public Object {
 public:
  Result GetDesc(OutputDesc* out);
  // Modes of the format (all formats when 0); interlaced modes only with
  // kEnumModesInterlaced. Null `modes` answers the count.
  Result GetDisplayModeList(uint32_t format, uint32_t flags, uint32_t* count, ModeDesc* modes);
  uint32_t AdapterIndex() const { return adapter_; }
  uint32_t Index() const { return index_; }
  const OutputSetup& Setup() const;

 private:
  friend class Adapter;
  Output(Recorder& recorder, uint32_t adapter, uint32_t index)
      : Object(recorder, ObjectKind::Output, nullptr), adapter_(adapter), index_(index) {}
  uint32_t adapter_;
  uint32_t index_;
};

class Factory final : public Object {
 public:
  Result EnumAdapters(uint32_t index, Adapter** out);
  Result CreateSwapChain(Device* device, const SwapChainDesc* desc, SwapChain** out);
  Result MakeWindowAssociation(void* window, uint32_t flags);

 private:
  friend Result CreateFactory(Factory** out);
  explicit Factory(Recorder& recorder) : Object(recorder, ObjectKind::Factory, nullptr) {}
};

// Creates a factory on the installed recorder (kFail when none is installed).
Result CreateFactory(Factory** out);

}  // namespace sd3d
