// libFuzzer target for first-format model sets: the input is the set
// header's three counts {u16 buffers, u16 models, u16 names}, then the main
// block as stored (descriptors, model records, every model's arrays). The
// fix-up either refuses the set with a reason and leaves no pointer set, or
// lays it out with every array inside the block; the set is then taken
// down again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/models/model_set_records.h"
#include "engine/models/model_set_resource.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"

namespace {

bool InBlock(const void* p, const uint8_t* block, uint64_t bytes) {
  const auto* b = static_cast<const uint8_t*>(p);
  return p == nullptr || (b >= block && b <= block + bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > (1u << 20)) return 0;
  uint16_t counts[3];
  std::memcpy(counts, data, 6);
  const uint64_t bytes = size - 6;
  ResourceArena* arena = ResourceArena::Get();
  void* headerBlock = arena->Allocate(sizeof(ModelSetHeader), 16);
  const uint32_t handles = model_set_fixup::HandleBytes(counts[2]);
  auto* main = static_cast<uint8_t*>(arena->Allocate(handles + bytes + 16, 16));
  if (headerBlock == nullptr || main == nullptr) std::abort();
  std::memset(headerBlock, 0, sizeof(ModelSetHeader));
  auto* header = static_cast<ModelSetHeader*>(headerBlock);
  header->bufferCount = counts[0];
  header->modelCount = counts[1];
  header->nameCount = counts[2];
  std::memset(main, 0, handles);
  if (bytes != 0) std::memcpy(main + handles, data + 6, bytes);
  header->main = main;
  uint8_t* body = main + handles;
  oStringA reason;
  if (!model_set_fixup::LayOutMain(header, body, bytes, &reason)) {
    if (reason.IsEmpty() || !header->buffers.IsNull() || !header->models.IsNull()) std::abort();
  } else {
    for (uint32_t m = 0; m < header->modelCount; ++m) {
      const ModelRecord* model = header->Model(m);
      const void* arrays[] = {model->names.Get(),     model->meshes.Get(),   model->links.Get(),
                              model->drawItems.Get(), model->skeleton.Get(), model->collision.Get()};
      for (const void* a : arrays) {
        if (!InBlock(a, body, bytes)) std::abort();
      }
      for (uint32_t k = 0; k < model->meshCount; ++k) {
        const ModelMesh& mesh = model->meshes.Get()[k];
        if (mesh.bufferIndex >= header->bufferCount || mesh.endLink > model->linkCount) std::abort();
      }
    }
    model_set_fixup::UndoLayout(header);
  }
  arena->Free(main);
  arena->Free(headerBlock);
  return 0;
}
