// PipelineDumpRecorder: writes the targets of the frame graph's passes as
// image files into a new dump folder, a developer's aid that never changes
// what is rendered. The graphics manager registers the passes under readable
// names ("Primary_MainView", "ShadowFrustum_0" ...); as each registered pass
// next renders, the renderer calls the recorder's listener operations and the
// recorder copies the targets back to the CPU and writes them: float formats
// as Radiance ".hdr", 8- and 16-bit colour formats as ".bmp".
//
// Threads: the RunLoop thread (registration in the frame update, listener
// calls while the frame plays back). Bad input: formats without a CPU copy
// format (depth, integer, block-compressed) are skipped with one log line
// per dump; a copy texture the device cannot make is skipped silently.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/platform/time.h"
#include "src/core/text/string.h"

class RenderNode;
class o3dDevice;
class o3dSurface;
class o3dTexture;

// The targets a deferred-shading light object hands the recorder.
struct DumpTextureTarget {
  o3dTexture* current = nullptr;
  o3dTexture* second = nullptr;
  bool alternate = false;
};

class PipelineDumpRecorder {
 public:
  // The copy format and file kind of a surface format; false when the
  // format has no entry.
  static bool CopyFormatOf(uint32_t surfaceFormat, uint32_t* copyFormat, uint32_t* fileKind);
  // "PipelineDump_" + the UTC time as "year-MM-DD_hh-mm-ss".
  static oStringA DumpName(const oDateTime& utc);

  PipelineDumpRecorder(o3dDevice* device, const oStringA& baseFolder);
  PipelineDumpRecorder(const PipelineDumpRecorder&) = delete;
  PipelineDumpRecorder& operator=(const PipelineDumpRecorder&) = delete;

  // Dump folder = base folder joined with the name, made with its parents;
  // the entries of an unfinished earlier dump are dropped; counter 0.
  bool BeginDump(const oStringA& name);
  void AddNode(RenderNode* node, const oStringA& name);
  void AddDeferredShading(const void* object, const oStringA& name);

  // Listener operations.
  void OnTargetRendered(RenderNode* node, o3dSurface* surface, const char* targetName);
  void OnNodeDone(RenderNode* node);
  void OnDeferredShadingRendered(const void* object, const DumpTextureTarget* targets, uint32_t count);

  // Writes a CPU copy of the surface to `path` (the extension is added).
  void WriteSurface(const oStringA& path, o3dSurface* surface);
  void WriteTexture(const oStringA& path, o3dTexture* texture);

  const oStringA& DumpFolder() const { return dumpFolder_; }
  uint32_t FileCounter() const { return fileCounter_; }
  uint32_t NodeEntries() const { return static_cast<uint32_t>(nodes_.size()); }
  uint32_t DeferredShadingEntries() const { return static_cast<uint32_t>(shading_.size()); }
  // Entry `index`'s name and node ("" and null past the entries).
  const char* NodeEntryName(uint32_t index) const { return index < nodes_.size() ? nodes_[index].name.Text() : ""; }
  RenderNode* NodeEntryNode(uint32_t index) const { return index < nodes_.size() ? nodes_[index].node : nullptr; }

 private:
  struct NodeEntry {
    oStringA name;
    RenderNode* node;
  };
  struct ShadingEntry {
    oStringA name;
    const void* object;
  };

  o3dDevice* device_;
  oStringA baseFolder_;
  oStringA dumpFolder_;
  std::vector<NodeEntry> nodes_;
  std::vector<ShadingEntry> shading_;
  uint32_t fileCounter_ = 0;
  bool reportedFormat_ = false;
};
