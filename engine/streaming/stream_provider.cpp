/*
 * Gathers overlays in holders, sums the memory of their static part and makes streams over those
 * that have a named part. AddOverlay and Clear mark the cached sum stale, and GetMemory recomputes
 * it while it is. GetStream scans the holders at each call.
 */
#include "engine/streaming/stream_provider.h"

#include "engine/streaming/streaming_module.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/serialisation/type_id.h"

// A new provider starts at 0, so it needs an AddRef before the first Release; the drop from 1 to 0
// deletes it.
void StreamProvider::Release() {
  ENGINE_ASSERT(refCount_ > 0);
  if (--refCount_ == 0) delete this;
}

OverlayStreamProvider::OverlayStreamProvider(const oStringA& label, const oSymbol& group)
    : label_(label), group_(group) {}

OverlayStreamProvider::~OverlayStreamProvider() { Clear(); }

int32_t OverlayStreamProvider::GetTypeId() const {
  static const int32_t id = gClassTypeIdFamily.Next();
  return id;
}

bool OverlayStreamProvider::AddOverlay(ResourceOverlay* overlay) {
  if (overlay == nullptr) return false;
  for (const OverlayHolder* holder : holders_) {
    if (holder->Overlay() == overlay) {
      // The holder already present keeps the overlay, so without these two calls the caller's
      // reference and request would stay outstanding after Clear.
      overlay->CancelLoad();
      overlay->Release();
      return true;
    }
  }
  holders_.Append(OverlayHolder::Adopt(overlay));
  dirty_ = true;
  return true;
}

void OverlayStreamProvider::Clear() {
  for (OverlayHolder* holder : holders_) holder->Release();
  holders_.Clear();
  dirty_ = true;
}

StreamSizes OverlayStreamProvider::GetMemory(const oSymbol& group) {
  if (group != group_) return {};
  if (dirty_) {
    // Starts from zero because the sum may be recomputed several times while overlays load.
    memory_ = {};
    const oStringA& part = StreamingModule::StaticPartName();
    for (const OverlayHolder* holder : holders_) {
      const ResourceLoadInfo::MemoryFigures figures = holder->Overlay()->LoadInfo()->MemoryUse(part.Text());
      memory_.cpu += figures.mainMemory;
      memory_.gpu += figures.secondMemory;
    }
    // Figures of a part come from the file's table or from its loaded
    // blocks: keep asking until every overlay has loaded.
    dirty_ = !IsReady();
  }
  return memory_;
}

ResourceStream* OverlayStreamProvider::GetStream(const oStringA& partName) {
  oArray<OverlayHolder*> having;
  for (OverlayHolder* holder : holders_) {
    if (holder->Overlay()->HasPart(partName.Text())) having.Append(holder);
  }
  if (having.IsEmpty()) return new DummyStream(partName);
  return new OverlayStream(partName, having.Data(), having.Count());
}

oStringA OverlayStreamProvider::GetDisplayName() const {
  oStringA text;
  for (uint32_t i = 0; i < holders_.Count(); ++i) {
    if (i != 0) text.AppendChar(';');
    text += holders_[i]->Overlay()->Path();
  }
  return text;
}

// True for a provider without overlays. While this is false, StreamingManager::Update starts no
// new load in the whole group.
bool OverlayStreamProvider::IsReady() const {
  for (const OverlayHolder* holder : holders_) {
    if (holder->Overlay()->LoadInfo()->Stage() != kLoadLoaded) return false;
  }
  return true;
}
