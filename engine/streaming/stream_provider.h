// StreamProvider: a reference-counted source of streams for a streaming
// manager. OverlayStreamProvider offers the parts of a set of overlays;
// its own memory is the "STATIC" part of those overlays (their main
// stream), counted for its group only.
//
// Used on the frame's update thread (the streaming passes and the
// IResourceStreaming operations); plain reference counts.
#pragma once

#include <cstdint>

#include "engine/streaming/resource_stream.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class ResourceOverlay;

class StreamProvider {
 public:
  StreamProvider() = default;
  StreamProvider(const StreamProvider&) = delete;
  StreamProvider& operator=(const StreamProvider&) = delete;

  virtual int32_t GetTypeId() const = 0;
  virtual bool IsProvider() const { return true; }
  void AddRef() { ++refCount_; }
  void Release();
  int32_t RefCount() const { return refCount_; }

  // The provider's own memory for the group ({0, 0} for other groups).
  virtual StreamSizes GetMemory(const oSymbol& group) = 0;
  // A new stream for the part (count 0: the caller takes the first
  // reference); never null.
  virtual ResourceStream* GetStream(const oStringA& partName) = 0;
  virtual oStringA GetLabel() const = 0;
  virtual oStringA GetDisplayName() const = 0;
  virtual bool IsReady() const = 0;

 protected:
  virtual ~StreamProvider() = default;

 private:
  int32_t refCount_ = 0;
};

class OverlayStreamProvider final : public StreamProvider {
 public:
  OverlayStreamProvider(const oStringA& label, const oSymbol& group);

  int32_t GetTypeId() const override;
  // Takes over one reference and one load request of the caller's on the
  // overlay; an overlay already present is not added again (the caller's
  // reference and request are then given back). False for null.
  bool AddOverlay(ResourceOverlay* overlay);
  void Clear();

  StreamSizes GetMemory(const oSymbol& group) override;
  // An OverlayStream over the overlays that have the part; a DummyStream
  // when none has it.
  ResourceStream* GetStream(const oStringA& partName) override;
  oStringA GetLabel() const override { return label_; }
  // The overlays' paths joined by ";".
  oStringA GetDisplayName() const override;
  // Every overlay's load is finished (loaded).
  bool IsReady() const override;
  uint32_t OverlayCount() const { return holders_.Count(); }

 private:
  ~OverlayStreamProvider() override;

  oStringA label_;
  oArray<OverlayHolder*> holders_;
  oSymbol group_;
  bool dirty_ = true;
  StreamSizes memory_;
};
