/*
 * Writes the render targets of registered nodes and shading objects to image files in one folder
 * per dump. BeginDump comes first: it sets the folder and empties the lists, which AddNode and
 * AddDeferredShading then fill. The On... callbacks look their object up by pointer, ignore those
 * not registered, and name files with a running counter that shows the order of rendering. All
 * images go through WriteSurface, which copies the target into a format the image writer is given.
 */
#include "engine/graphics/pipeline_dump.h"

#include <cinttypes>
#include <cstdio>

#include "engine/graphics/graphics_log.h"
#include "engine/renderer/screenshot.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace {

// Floating-point formats, saved as HDR images so that values outside 0 to 1 are not lost to an
// 8-bit copy.
const uint32_t kHdrFormats[] = {
    o3dFormat_R32G32B32A32f_In32, o3dFormat_R32G32B32f_In32,    o3dFormat_R32G32f_In32,
    o3dFormat_R32f_In32,          o3dFormat_R16G16B16A16f_In16, o3dFormat_R16G16f_In16,
    o3dFormat_R16f_In16,          o3dFormat_R16G16B16f_In16,    o3dFormat_G16R16f_In16,
};

// Formats saved as bitmaps through an 8-bit RGBA copy; the 16-bit channels among them lose
// precision there. A format in neither list is not written.
const uint32_t kBmpFormats[] = {
    o3dFormat_R8G8B8A8un_In32,
    o3dFormat_R8G8B8A8sn_In32,
    o3dFormat_R8G8B8A8un_sRGB_In32,
    o3dFormat_R16G16B16A16un_In16,
    o3dFormat_R16G16B16A16sn_In16,
    o3dFormat_R16un_In16,
    o3dFormat_R16sn_In16,
    o3dFormat_R8G8un_In16,
    o3dFormat_R8G8sn_In16,
    o3dFormat_R8G8B8A8un_In8,
    o3dFormat_R8G8B8A8sn_In8,
    o3dFormat_R8G8B8A8un_sRGB_In8,
    o3dFormat_R8G8un_In8,
    o3dFormat_R8G8sn_In8,
    o3dFormat_R8un_In8,
    o3dFormat_R8sn_In8,
    o3dFormat_B8G8R8A8un_In32,
    o3dFormat_B8G8R8A8un_sRGB_In32,
    o3dFormat_B8G8R8X8un_In32,
    o3dFormat_B8G8R8A8un_In8,
    o3dFormat_B8G8R8A8un_sRGB_In8,
    o3dFormat_B8G8R8X8un_In8,
    o3dFormat_B5G6R5un_In16,
    o3dFormat_B5G5R5A1un_In16,
    o3dFormat_B5G5R5X1un_In16,
    o3dFormat_B8G8un_In16,
    o3dFormat_B8un_In8,
    o3dFormat_R4G4B4A4un_In16,
    o3dFormat_R5G6B5un_In16,
    o3dFormat_R5G5B5A1un_In16,
};

oStringA Joined(const oStringA& base, const oStringA& name) {
  oStringA out;
  CombinePath(out, base, name, 0);
  return out;
}

}  // namespace

// Both outputs are written only when the format is found; on false they keep the caller's values.
bool PipelineDumpRecorder::CopyFormatOf(uint32_t surfaceFormat, uint32_t* copyFormat, uint32_t* fileKind) {
  for (uint32_t f : kHdrFormats) {
    if (f == surfaceFormat) {
      *copyFormat = o3dFormat_R32G32B32A32f_In32;
      *fileKind = Screenshot::kHdr;
      return true;
    }
  }
  for (uint32_t f : kBmpFormats) {
    if (f == surfaceFormat) {
      *copyFormat = o3dFormat_R8G8B8A8un_In8;
      *fileKind = Screenshot::kBmp;
      return true;
    }
  }
  return false;
}

oStringA PipelineDumpRecorder::DumpName(const oDateTime& utc) {
  // The year is 64-bit: PRIi64, never a platform-specific length letter.
  char text[96];
  // The month counts from zero, hence the + 1: year 2024, month 0, day 5 at 14:03:09 ends up as
  // "PipelineDump_2024-01-05_14-03-09".
  std::snprintf(text, sizeof(text), "%" PRIi64 "-%02u-%02u %02u:%02u:%02u", utc.year,
                static_cast<unsigned>(utc.month + 1), static_cast<unsigned>(utc.day), static_cast<unsigned>(utc.hour),
                static_cast<unsigned>(utc.minute), static_cast<unsigned>(utc.second));
  // The name becomes a folder, and Windows does not allow a colon in file names; the space is
  // replaced as well.
  for (char* c = text; *c != '\0'; ++c) {
    if (*c == ' ') *c = '_';
    if (*c == ':') *c = '-';
  }
  return oStringA("PipelineDump_") + oStringA(text);
}

PipelineDumpRecorder::PipelineDumpRecorder(o3dDevice* device, const oStringA& baseFolder)
    : device_(device), baseFolder_(baseFolder) {}

// Entries left from an earlier dump are dropped, file numbers restart at 0 and the
// unsupported-format report is armed again. False means the folder could not be created, though
// the recorder's state has been reset by then.
bool PipelineDumpRecorder::BeginDump(const oStringA& name) {
  dumpFolder_ = Joined(baseFolder_, name);
  nodes_.clear();
  shading_.clear();
  fileCounter_ = 0;
  reportedFormat_ = false;
  return oFileSystem::CreateDirectoryTree(dumpFolder_);
}

void PipelineDumpRecorder::AddNode(RenderNode* node, const oStringA& name) {
  if (node == nullptr) return;
  nodes_.push_back(NodeEntry{name, node});
}

void PipelineDumpRecorder::AddDeferredShading(const void* object, const oStringA& name) {
  if (object == nullptr) return;
  shading_.push_back(ShadingEntry{name, object});
}

void PipelineDumpRecorder::OnTargetRendered(RenderNode* node, o3dSurface* surface, const char* targetName) {
  for (const NodeEntry& entry : nodes_) {
    if (entry.node != node) continue;
    // A null Text() becomes an empty string, since passing null for %s is undefined. Counter 3,
    // node "Blur" and target "Color" give "3_Blur_Color".
    const oStringA file = oStringA::FromFormat("%u_%s_%s", fileCounter_, entry.name.Text() ? entry.name.Text() : "",
                                               targetName != nullptr ? targetName : "");
    WriteSurface(Joined(dumpFolder_, file), surface);
    // Advances even if WriteSurface skipped the target, so a gap in the numbers marks an image
    // that was not written. The node stays registered, as it may render more targets before
    // OnNodeDone.
    ++fileCounter_;
    return;
  }
}

void PipelineDumpRecorder::OnNodeDone(RenderNode* node) {
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].node != node) continue;
    // Moving the last entry into the gap changes the order, which does no harm because entries are
    // found by node pointer.
    nodes_[i] = nodes_.back();  // unordered removal
    nodes_.pop_back();
    return;
  }
}

void PipelineDumpRecorder::OnDeferredShadingRendered(const void* object, const DumpTextureTarget* targets,
                                                     uint32_t count) {
  for (size_t i = 0; i < shading_.size(); ++i) {
    if (shading_[i].object != object) continue;
    // A copy, not a reference: the entry is overwritten and removed just below, before the name is
    // used for the files.
    const oStringA name = shading_[i].name;
    shading_[i] = shading_.back();
    shading_.pop_back();
    // The object was unregistered above, so it is written once per registration. With counter 4
    // and two targets the files end in _0 and _1 and both start with 4.
    for (uint32_t k = 0; k < count && targets != nullptr; ++k) {
      o3dTexture* texture = targets[k].alternate ? targets[k].current : targets[k].second;
      const oStringA file = oStringA::FromFormat("%u_%s_%u", fileCounter_, name.Text() ? name.Text() : "", k);
      WriteTexture(Joined(dumpFolder_, file), texture);
    }
    ++fileCounter_;  // the targets of one object share the counter value
    return;
  }
}

void PipelineDumpRecorder::WriteSurface(const oStringA& path, o3dSurface* surface) {
  if (surface == nullptr || device_ == nullptr) return;
  uint32_t copyFormat = 0;
  uint32_t kind = 0;
  if (!CopyFormatOf(surface->Format(), &copyFormat, &kind)) {
    // Reported once per dump, whichever format comes first; later unsupported targets are skipped
    // silently.
    if (!reportedFormat_) {
      reportedFormat_ = true;
      GraphicsLogLine(
          oStringA::FromFormat("Pipeline dump: targets of format %u (and other formats without an image "
                               "form) are not written",
                               surface->Format()));
    }
    return;
  }
  o3dTexture* copy = device_->CreateTexture(copyFormat, surface->Width(), surface->Height(), 1, 0x42, "");
  if (copy == nullptr) return;
  o3dSurface* target = copy->GetSurface(0, 0);
  if (target != nullptr) {
    // The image is written from the copy, so the target itself is only read and keeps its format.
    device_->GetImmediateContext()->CopySurface(surface, nullptr, target, nullptr);
    Screenshot::WriteImage(target, path, kind, true);
    // The surface and the texture each hold their own reference, and both must be given back or
    // every dumped target would leak a full-size copy.
    target->Release();
  }
  copy->Release();
}

void PipelineDumpRecorder::WriteTexture(const oStringA& path, o3dTexture* texture) {
  if (texture == nullptr) return;
  o3dSurface* surface = texture->GetSurface(0, 0);
  if (surface == nullptr) return;
  WriteSurface(path, surface);
  // Balances GetSurface; WriteSurface does not release the surface it is given.
  surface->Release();
}
