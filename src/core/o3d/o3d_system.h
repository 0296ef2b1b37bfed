// The root of the graphics layer (o3dSystem): owns the display factory and
// the adapters that can make a device, each with its outputs (monitors) and
// display modes, and answers the descriptions the application builds its
// display settings from. Its construction makes the calling thread the
// device thread, counts a user of the global symbol table and makes the
// process-wide pool of shader input arrays.
//
// Threads: made, used and released on the device thread (the RunLoop).
// Bad input: adapter, output and mode numbers out of range are refused
// (false, 0 or null), never read past.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d11/sd3d_types.h"
#include "src/core/o3d/o3d_device_caps.h"
#include "src/core/o3d/o3d_device_object.h"

namespace sd3d {
class Adapter;
class Factory;
class Output;
}  // namespace sd3d
class SizeClassPool;

// Adapter description (GetAdapterDesc).
struct o3dAdapterDesc {
  char description[512];  // UTF-8, at most 511 bytes
  uint32_t vendorId;
  uint32_t deviceId;
  uint32_t subSysId;
  uint32_t revision;
  uint32_t luidLow;
  int32_t luidHigh;
  uint64_t dedicatedVideoMemory;  // bytes; adapters may report more than 4 GiB
  uint64_t dedicatedSystemMemory;
  uint64_t sharedSystemMemory;
};

// Output description (GetOutputDesc): the monitor is the window layer's
// monitor index.
struct o3dOutputDesc {
  char deviceName[32];  // UTF-8, at most 31 bytes
  intptr_t monitor;
};

// Display mode (GetDisplayMode).
struct o3dDisplayMode {
  uint32_t format;  // o3dFormat 77
  uint32_t width;
  uint32_t height;
  float rate;
  uint32_t numerator;
  uint32_t denominator;
  uint32_t interlaced;
};

class o3dSystem : public o3dDeviceObject {
 public:
  struct OutputInfo {
    sd3d::Output* output;
    std::vector<sd3d::ModeDesc> modes;
  };
  struct AdapterInfo {
    sd3d::Adapter* adapter;
    std::vector<OutputInfo> outputs;
    uint32_t featureLevel;
    bool computeOn10;
  };

  // A new system, or null.
  static o3dSystem* Create();
  static o3dSystem* Current();

  uint32_t GetAdapterCount() const { return static_cast<uint32_t>(adapters_.size()); }
  bool GetAdapterDesc(uint32_t adapter, o3dAdapterDesc* out) const;
  uint32_t GetOutputCount(uint32_t adapter) const;
  bool GetOutputDesc(uint32_t adapter, uint32_t output, o3dOutputDesc* out) const;
  uint32_t GetDisplayModeCount(uint32_t adapter, uint32_t output) const;
  bool GetDisplayMode(uint32_t adapter, uint32_t output, uint32_t mode, o3dDisplayMode* out) const;
  // With a reference added; null out of range.
  sd3d::Output* GetOutput(uint32_t adapter, uint32_t output) const;
  bool GetCaps(uint32_t adapter, o3dDeviceCaps* out) const;

  sd3d::Factory* GetFactory() const { return factory_; }
  // One more reference on the factory, for a party that needs it to outlive
  // the system; answers the factory's count after it (0 without a factory).
  uint32_t AddFactoryReference();
  const AdapterInfo* GetAdapterInfo(uint32_t adapter) const {
    return adapter < adapters_.size() ? &adapters_[adapter] : nullptr;
  }
  // The text of the last device-creation failure ("" before any).
  const std::string& GetLastError() const { return lastError_; }
  std::string& LastError() { return lastError_; }
  SizeClassPool* GetShaderElementPool() const { return shaderElementPool_; }

 private:
  o3dSystem();
  ~o3dSystem() override;
  void EnumerateAdapters();
  void EnumerateDisplayModes(OutputInfo* output);

  sd3d::Factory* factory_ = nullptr;
  std::vector<AdapterInfo> adapters_;
  std::string lastError_;
  SizeClassPool* shaderElementPool_ = nullptr;
};
