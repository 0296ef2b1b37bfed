// libFuzzer target for whole loads of packed resource files: the input is
// the main file (and every stream file, which reads the same bytes) on an
// in-memory device. The overlay is mounted in a node, every part is
// requested, then everything is unmounted; a load either fails with a note
// or finishes, every block lies in the resource arena, and the arena gets
// all its bytes back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/streaming/stream_lod_weights.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_block_reader.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/support/memory_file_device.h"

namespace {

test_support::MemoryFileDevice* gDevice = nullptr;

// Reads a little of each step, symbols moved to their first byte.
class FuzzHandler : public ResourceHandler {
 public:
  bool AllocateStep(uint32_t, uint32_t) override { return true; }
  bool ReadStep(ResourceBlockReader& reader, uint32_t byteCount, uint32_t argument) override {
    uint8_t bytes[16];
    const uint32_t ask = (argument & 1) != 0 ? byteCount : (byteCount < 16 ? byteCount : 16);
    if (ask <= sizeof(bytes)) return reader.Read(bytes, ask);
    return reader.Skip(static_cast<int64_t>(ask));
  }
  ExternalLoadRecord* ExternalLoad() override { return nullptr; }
  void OnLoaded() override {}
  void FinaliseStepWithSymbols(uint32_t, SymbolRecord* symbols, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) {
      if (symbols[i].name == nullptr) std::abort();
    }
  }
  void FinaliseStep(uint32_t) override {}
  void UnloadStep(uint32_t) override {}
  uint32_t SymbolPass() override { return 0; }
};

class FuzzType : public ResourceTypeInfo {
 public:
  FuzzType(const char* type, const char* tag) : ResourceTypeInfo("Project", type, 1, tag) {}
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char*, void*) override { return new FuzzHandler(); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oFileSystem::StartUp(false);
  gDevice = new test_support::MemoryFileDevice("Mem:\\");
  gDevice->readOnly = true;
  if (!oFileSystem::AddMount(gDevice)) std::abort();
  if (!ResourceSystem::Init(256)) std::abort();
  // Types the writer's seeds use.
  new FuzzType("Sample", "sample");
  new FuzzType("T", "tag");
  new FuzzType("StreamLODWeights", "lodweights");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gDevice->SetBytes(data, size);
  ResourceArena* arena = ResourceArena::Get();
  const size_t freeBefore = arena->FreeBytes();
  ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(2);
  ResourceOverlay* overlay = MountOverlay(node, 1, "Mem:\\f");
  ResourceManager* manager = ResourceManager::Get();
  manager->ProcessQueue();
  ResourceLoadInfo* info = overlay->LoadInfo();
  if (overlay->GetLoadState() == 2) {
    const PackedResourceFile& file = info->File();
    for (uint32_t s = 0; s < file.Streams().Count(); ++s) overlay->RequestPart(file.StreamName(s), 0, -1.0f);
    manager->ProcessQueue();
    for (uint32_t s = 0; s < file.Streams().Count(); ++s) {
      const StreamLoadState* state = info->Stream(s);
      if (state == nullptr) continue;
      for (size_t b = 0; b < state->blockMemory.size(); ++b) {
        if (state->blockMemory[b] != nullptr && !arena->Contains(state->blockMemory[b], state->blocks[b].size)) {
          std::abort();
        }
        // Every loaded block also read as level-of-detail weights.
        StreamLODWeights weights;
        if (state->blockMemory[b] != nullptr) {
          StreamLODWeights::FromRecord(state->blockMemory[b], state->blocks[b].size, &weights, nullptr);
        }
      }
    }
    for (uint32_t s = 0; s < file.Streams().Count(); ++s) overlay->ReleasePart(file.StreamName(s));
  } else if (overlay->GetLoadState() != -1) {
    std::abort();  // a finished queue leaves no load half done
  }
  UnmountOverlay(node, 1, &overlay);
  manager->ProcessQueue();
  node->Release();
  if (arena->FreeBytes() != freeBefore) {
    std::fprintf(stderr, "arena %zu -> %zu overlays %u\n", freeBefore, arena->FreeBytes(),
                 ResourceSystem::OverlayCount());
    std::abort();
  }
  return 0;
}
