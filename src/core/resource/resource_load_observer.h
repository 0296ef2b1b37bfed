// ResourceLoadObserver: an optional listener to the loader (a tool or a test
// installs one with ResourceLoader::SetObserver). Every call carries the
// overlay and the part name ("_STATIC" for the main file, "_DEBUG" for the
// debug data, else the stream's name) and runs on the loader's thread under
// the resource lock; it must not wait for threads that take that lock.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class ResourceOverlay;

class ResourceLoadObserver {
 public:
  virtual ~ResourceLoadObserver() = default;
  virtual void OnRequestQueued(ResourceOverlay*, const char* /*part*/, const oStringA& /*requesterTag*/,
                               int32_t /*priority*/, uint64_t /*deadline*/) {}
  virtual void OnUnloadStarted(ResourceOverlay*, const char* /*part*/) {}
  virtual void OnPartLoaded(ResourceOverlay*, const char* /*part*/, const oStringA& /*requesterTag*/,
                            uint64_t /*lateness*/, uint64_t /*duration*/, uint32_t /*mainMemory*/,
                            uint32_t /*secondMemory*/) {}
  virtual void OnPartFailed(ResourceOverlay*, const char* /*part*/) {}
  virtual void OnRequestDropped(ResourceOverlay*, const char* /*part*/) {}
  virtual void OnReset() {}
  virtual void OnPartFinalised(ResourceOverlay*, const char* /*part*/) {}
  virtual void OnUnloadQueued(ResourceOverlay*, const char* /*part*/) {}
  virtual void OnRequestCountChanged(ResourceOverlay*, const char* /*part*/, uint32_t /*count*/) {}
};
