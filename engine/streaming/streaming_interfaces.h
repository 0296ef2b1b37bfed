// IResourceStreaming and IMemoryAccounting: the services of the streaming
// components, registered on their owner object under their interface ids.
//
// IResourceStreaming runs on the frame's update thread; every operation
// that names a group finds its manager or creates it (budgets 0).
// IMemoryAccounting::Total may be read from any thread.
#pragma once

#include <cstdint>

#include "engine/streaming/resource_stream.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class StreamProvider;
class StreamReleaseHook;

class IResourceStreaming {
 public:
  static constexpr const char* kInterfaceName = "IResourceStreaming";

  virtual int32_t GetInterfaceId() const = 0;
  virtual bool IsService() const { return true; }
  virtual ~IResourceStreaming() = default;
  virtual void SetBudget(const oSymbol& group, const StreamSizes& budget) = 0;
  // Binds the request to the provider's stream of the part; false for a
  // null provider.
  virtual bool GetStreamRequest(StreamRequest& request, const oSymbol& group, StreamProvider* provider,
                                const oStringA& partName) = 0;
  // The next update also unloads Loaded streams whose priority is 0 (once).
  virtual void UnloadIdle() = 0;
  virtual bool IsAllUnloaded() = 0;
  virtual bool IsIdle() = 0;
  virtual void AddReleaseHook(const oSymbol& group, StreamReleaseHook* hook) = 0;
  virtual void RemoveReleaseHook(const oSymbol& group, StreamReleaseHook* hook) = 0;
};

class IMemoryAccounting {
 public:
  static constexpr const char* kInterfaceName = "IMemoryAccounting";

  virtual int32_t GetInterfaceId() const = 0;
  virtual bool IsService() const { return true; }
  virtual ~IMemoryAccounting() = default;
  // The scope's total in bytes.
  virtual uint64_t Total() const = 0;
};
