// GalaxyResourceFile: one packed file of the galaxy components, opened in a
// resource node of its own (one slot) and loaded by the resource system; and
// BoundResource, the loaded data of a resource reference with the bytes of
// its block from the data on (what the galaxy views bind and check).
//
// Open, Close and the wait texts run on the thread that drives the owning
// component's hooks; the resource system takes its own locks. A file that
// fails to load (state -1) gives a reason naming the file and its failure
// text, so that a component never reports "loading" for a failed file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/text/string.h"

class ReadinessReporter;
class ResourceOverlay;
class ResourceOverlayNode;
class ResourceRef;

class GalaxyResourceFile {
 public:
  GalaxyResourceFile() = default;
  ~GalaxyResourceFile() { Close(); }
  GalaxyResourceFile(const GalaxyResourceFile&) = delete;
  GalaxyResourceFile& operator=(const GalaxyResourceFile&) = delete;

  // Creates the node and starts loading path (relative to the resource
  // root); false when the resource system is down or the file cannot be
  // opened. A second Open closes the first file.
  bool Open(const oStringA& path);
  // Releases the load reference and the node.
  void Close();

  bool IsOpen() const { return overlay_ != nullptr; }
  // 0 not open, 1 loading, 2 loaded, 3 unloading, -1 failed.
  int32_t LoadState() const;
  bool IsLoaded() const { return LoadState() == 2; }
  bool HasFailed() const { return LoadState() == -1; }
  ResourceOverlayNode* Node() const { return node_; }
  ResourceOverlay* Handle() const { return overlay_; }
  const oStringA& Path() const { return path_; }

  // "Waiting for overlay <path>" while it loads, "Overlay <path> failed to
  // load: <failure text>" once it failed, "Overlay <path> could not be
  // opened" when Open failed; false always (nothing when loaded: false
  // too, but the caller asks only while not loaded).
  bool AppendWait(ReadinessReporter& reporter) const;
  // The failure text of a failed load (empty otherwise).
  oStringA FailureText() const;

 private:
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
  oStringA path_;
  bool openFailed_ = false;
};

// The loaded data of a bound reference: its address, its arena offset and
// the bytes of its block from the data to the block's end.
struct BoundResource {
  const uint8_t* data = nullptr;
  uint32_t offset = 0;
  size_t size = 0;
  uint32_t blockStart = 0;  // arena offset of the block's first byte
};
// False when the reference names no data or the data lies in no loaded
// block of its file.
bool FindBoundResource(const ResourceRef& ref, BoundResource* out);
// The same for a data address a visit reports (its loaded file found by
// address).
bool FindLoadedData(const void* data, BoundResource* out);
