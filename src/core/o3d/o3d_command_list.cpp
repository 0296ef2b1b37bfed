/*
 * Builds command lists in pooled storage, each owning one reference to a device list that goes on
 * replacement or destruction.
 */
#include "src/core/o3d/o3d_command_list.h"

#include <new>

#include "platform/d3d11/sd3d_context.h"
#include "src/core/o3d/o3d_block_pool.h"

namespace {
o3dBlockPool<sizeof(o3dCommandList)>& CommandListPool() {
  // Never deleted, so a list released during static destruction can still give its storage back.
  static auto* pool = new o3dBlockPool<sizeof(o3dCommandList)>;
  return *pool;
}
}  // namespace

o3dCommandList* o3dCommandList::Create() {
  void* storage = CommandListPool().Take();
  return storage != nullptr ? new (storage) o3dCommandList : nullptr;
}

void o3dCommandList::operator delete(void* p) { CommandListPool().Give(p); }

o3dCommandList::~o3dCommandList() { SetD3D(nullptr); }

void o3dCommandList::SetD3D(sd3d::CommandList* list) {
  if (list_ != nullptr) list_->Release();
  list_ = list;
}
