// The queue of progressive body-texture work: output holders create their
// batches through ITextureWorkQueue, and once a frame the queue spends the
// pixel budget (the square of the texture budget side, 256 at start) on
// the committed batches from the oldest, dropping each once it is finished
// or cancelled. An uncommitted batch holds back the batches behind it (they
// wait for their owner to finish filling it). A batch whose pass cannot
// draw is stepped past for the frame and tried again the next one; it is
// reported once.
//
// Threads: batches are created on the owners' event thread, ProcessQueue
// runs in the rendering service's frame update; both in frame order.
#pragma once

#include <cstdint>

#include "galaxy/bodyrender/astro_tile_batch.h"
#include "galaxy/bodyrender/render_services.h"

class IRenderingService;

class TextureWorkQueue final : public ITextureWorkQueue {
 public:
  static constexpr uint32_t kDefaultTileEdge = 256;
  static constexpr uint32_t kMinTileEdge = 32;
  static constexpr uint32_t kMaxTileEdge = 4096;

  TextureWorkQueue() = default;
  ~TextureWorkQueue();
  TextureWorkQueue(const TextureWorkQueue&) = delete;
  TextureWorkQueue& operator=(const TextureWorkQueue&) = delete;

  AstroTileBatch* CreateWorkItem() override;
  bool GetFlagA() const override { return flagA_; }
  bool GetFlagB() const override { return flagB_; }

  // The budget side (clamped to 32..4096); the frame budget is its square.
  void SetTileEdge(uint32_t edge);
  uint32_t TileEdge() const { return tileEdge_; }
  // One frame's work; the service gives the GPU record (one valid GPU
  // without a service). Answers the cost spent.
  uint32_t ProcessQueue(const IRenderingService* service);

  uint32_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

 private:
  struct Node {
    Node* next;
    Node* previous;
    AstroTileBatch* item;
  };
  Node* Unlink(Node* node);

  Node head_ = {&head_, &head_, nullptr};
  uint32_t size_ = 0;
  uint32_t tileEdge_ = kDefaultTileEdge;
  bool flagA_ = false;
  bool flagB_ = false;
};
