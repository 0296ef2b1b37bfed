/*
 * Mounts one packed file in slot 0 of a node created for it, and turns a resource reference or a
 * raw address into a data pointer with the bytes left in its block. Open and Close keep node_ and
 * overlay_ either both set or both null, and the load state and wait texts derive from overlay_.
 * Both lookups hold a ResourceLock while they run and fill the result only after the last check,
 * so a false return leaves it at its defaults.
 */
#include "galaxy/service/galaxy_resource_file.h"

#include "engine/objects/readiness_reporter.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"

// The path is stored before any step can fail, so AppendWait can still name the file when no
// overlay exists.
bool GalaxyResourceFile::Open(const oStringA& path) {
  Close();
  path_ = path;
  openFailed_ = true;
  if (ResourceManager::Get() == nullptr) return false;
  node_ = ResourceSystem::NewOverlayNode(1);
  if (node_ == nullptr) return false;
  overlay_ = MountOverlay(node_, 0, path.Text());
  if (overlay_ == nullptr) {
    node_->Release();
    node_ = nullptr;
    return false;
  }
  openFailed_ = false;
  return true;
}

void GalaxyResourceFile::Close() {
  // The overlay is unmounted while its node is still held, since the unmount needs the node.
  if (node_ != nullptr) {
    UnmountOverlay(node_, 0, &overlay_);
    node_->Release();
    node_ = nullptr;
  }
  overlay_ = nullptr;
}

int32_t GalaxyResourceFile::LoadState() const { return overlay_ != nullptr ? overlay_->GetLoadState() : 0; }

oStringA GalaxyResourceFile::FailureText() const {
  // A failed state implies a non-null overlay_, because LoadState gives 0 without one; that makes
  // the dereference below valid.
  if (!HasFailed()) return oStringA();
  ResourceLoadInfo* info = overlay_->LoadInfo();
  return info != nullptr ? info->Note() : oStringA();
}

bool GalaxyResourceFile::AppendWait(ReadinessReporter& reporter) const {
  if (!reporter.IsCollecting()) return false;
  if (overlay_ == nullptr) {
    return reporter.AddReason(oStringA::FromFormat("Overlay %s could not be opened", path_.Text()));
  }
  if (HasFailed()) {
    return reporter.AddReason(
        oStringA::FromFormat("Overlay %s failed to load: %s", path_.Text(), FailureText().Text()));
  }
  return reporter.AddReason(oStringA("Waiting for overlay ") + path_);
}

bool FindBoundResource(const ResourceRef& ref, BoundResource* out) {
  *out = BoundResource();
  ResourceLock lock;
  const ResourceEntry* entry = ref.Entry();
  ResourceArena* arena = ResourceArena::Get();
  if (entry == nullptr || !entry->HasData() || entry->loadInfo == nullptr || arena == nullptr) return false;
  const void* data = reinterpret_cast<const void*>(entry->DataAddress());
  if (!arena->Contains(data)) return false;
  const uint32_t offset = arena->OffsetOf(data);
  const ResourceLoadInfo::BlockSpan span = entry->loadInfo->FindBlock(offset);
  // Testing offset < span.start first keeps the unsigned subtraction from wrapping. With a block
  // at 4096 of 1000 bytes, offset 4196 leaves 900 bytes, and offset 5096 is refused as one past
  // the end.
  if (span.size == 0 || offset < span.start || offset - span.start >= span.size) return false;
  out->data = static_cast<const uint8_t*>(data);
  out->offset = offset;
  out->size = span.size - (offset - span.start);
  out->blockStart = span.start;
  return true;
}

bool FindLoadedData(const void* data, BoundResource* out) {
  *out = BoundResource();
  ResourceLock lock;
  ResourceArena* arena = ResourceArena::Get();
  if (data == nullptr || arena == nullptr || !arena->Contains(data)) return false;
  // A bare address has no entry to give its load info, so the overlay is found from the address.
  ResourceOverlay* overlay = ResourceSystem::FindAddress(data);
  if (overlay == nullptr || overlay->LoadInfo() == nullptr) return false;
  const uint32_t offset = arena->OffsetOf(data);
  const ResourceLoadInfo::BlockSpan span = overlay->LoadInfo()->FindBlock(offset);
  if (span.size == 0 || offset < span.start || offset - span.start >= span.size) return false;
  out->data = static_cast<const uint8_t*>(data);
  out->offset = offset;
  out->size = span.size - (offset - span.start);
  out->blockStart = span.start;
  return true;
}
