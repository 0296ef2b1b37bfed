/*
 * Keeps batches in a circular list whose sentinel is head_, so linking and unlinking need no end
 * cases. Each node holds one reference to its batch, which Unlink gives back; a caller's own
 * reference outlives the node.
 */
#include "galaxy/bodyrender/texture_work_queue.h"

#include "engine/startup_resources/rendering_service.h"
#include "src/core/o3d/o3d_log.h"

TextureWorkQueue::~TextureWorkQueue() {
  while (head_.next != &head_) Unlink(head_.next);
}

AstroTileBatch* TextureWorkQueue::CreateWorkItem() {
  AstroTileBatch* item = new AstroTileBatch();  // the queue's count
  item->AddRef();                               // the caller's
  Node* node = new Node{&head_, head_.previous, item};
  head_.previous->next = node;
  head_.previous = node;
  ++size_;
  return item;
}

void TextureWorkQueue::SetTileEdge(uint32_t edge) {
  tileEdge_ = edge < kMinTileEdge ? kMinTileEdge : (edge > kMaxTileEdge ? kMaxTileEdge : edge);
}

TextureWorkQueue::Node* TextureWorkQueue::Unlink(Node* node) {
  Node* next = node->next;
  node->previous->next = next;
  next->previous = node->previous;
  node->item->Release();
  delete node;
  --size_;
  return next;
}

uint32_t TextureWorkQueue::ProcessQueue(const IRenderingService* service) {
  const uint32_t budget = tileEdge_ * tileEdge_;
  uint32_t left = budget;
  Node* node = head_.next;
  // Stops at the first uncommitted batch, even one reached by stepping past a failed pass.
  while (node != &head_ && node->item->IsCommitted()) {
    AstroTileBatch* item = node->item;
    if (item->IsCancelled()) {
      node = Unlink(node);
      continue;
    }
    MultiGpuFrameInfo info;
    const bool valid = service != nullptr ? service->GetMultiGpuFrameInfo(&info) : true;
    const uint32_t used = item->Step(left, info, valid, flagB_ ? 1u : 0u);
    // Clamped because a step may cost more than was left, and the unsigned difference would wrap.
    left = used >= left ? 0 : left - used;
    if (item->IsFinished()) {
      node = Unlink(node);
    } else if (used == 0 && item->PassFailed()) {
      // Its pass cannot draw: the work behind it goes first this frame.
      if (!item->Reported()) {
        o3dLog("Texture work: a batch's pass cannot draw; it is retried every frame behind the others\n");
        item->SetReported();
      }
      node = node->next;
      continue;
    }
    // An unfinished batch that spent something is stepped again while budget remains. One that
    // spent nothing without failing must end the frame, since node has not moved and the loop
    // would spin on it.
    if (used == 0 || left == 0) break;
  }
  return budget - left;
}
