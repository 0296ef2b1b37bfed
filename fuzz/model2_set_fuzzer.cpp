// libFuzzer target for second-format model sets: the input is a set header's
// four counts {u16 parts, u16 models, u16 names, u16 declarations}, a u32
// name block size, the name block, a u32 body size, the body, then each
// part's CPU bytes as its part record gives them. The fix-up either refuses
// the set with a reason and leaves no pointer set, or lays it out with
// every array inside the body; each part is then checked with its CPU
// bytes, and the set is taken down again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/models/model2_records.h"
#include "engine/models/model2_set_fixup.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool Take(void* out, size_t bytes) {
    if (bytes > size - at) return false;
    std::memcpy(out, data + at, bytes);
    at += bytes;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Reader in{data, size};
  uint16_t counts[4];
  uint32_t nameBytes = 0, bodyBytes = 0;
  if (!in.Take(counts, 8) || !in.Take(&nameBytes, 4) || nameBytes > size - in.at) return 0;
  const uint8_t* names = data + in.at;
  in.at += nameBytes;
  if (!in.Take(&bodyBytes, 4) || bodyBytes > size - in.at) return 0;
  ResourceArena* arena = ResourceArena::Get();
  auto* header = static_cast<omModel2SetHeader*>(arena->Allocate(sizeof(omModel2SetHeader) + 4ull * counts[0], 16));
  auto* body = static_cast<uint8_t*>(arena->Allocate(bodyBytes + 16, 16));
  if (header == nullptr || body == nullptr) std::abort();
  std::memset(static_cast<void*>(header), 0, sizeof *header);
  header->partCount = counts[0];
  header->modelCount = counts[1];
  header->nameCount = counts[2];
  header->declarationCount = counts[3];
  auto* table = reinterpret_cast<uint32_t*>(header + 1);
  for (uint32_t p = 0; p < counts[0]; ++p) table[p] = omModel2SetHeader::kInFile;
  header->partStreams = table;
  if (bodyBytes != 0) std::memcpy(body, data + in.at, bodyBytes);
  in.at += bodyBytes;

  model2_fixup::NameBlock block;
  oStringA reason;
  if (!model2_fixup::ReadNameBlock(names, nameBytes, counts[2], counts[3], &block, &reason) ||
      !model2_fixup::LayOutBody(header, block, body, bodyBytes, &reason)) {
    if (reason.IsEmpty() || !header->parts.IsNull() || !header->models.IsNull()) std::abort();
  } else {
    // Everything the layout set lies inside the body.
    for (uint32_t m = 0; m < header->modelCount; ++m) {
      const omModel2Model* model = header->Model(m);
      const uint8_t* arrays[] = {reinterpret_cast<const uint8_t*>(model->streams.Get()),
                                 reinterpret_cast<const uint8_t*>(model->blendEntries.Get())};
      for (const uint8_t* a : arrays) {
        if (a != nullptr && (a < body || a >= body + bodyBytes)) std::abort();
      }
    }
    // The loader's resolution of part indices, then each part with its CPU bytes.
    for (uint32_t m = 0; m < header->modelCount; ++m) {
      omModel2Model* model = header->Model(m);
      for (uint32_t s = 0; s < model->streamCount; ++s) {
        omModel2Stream& stream = model->streams.Get()[s];
        stream.partWord = Ptr32<omModel2Part>(header->Part(stream.partWord)).Offset();
      }
      for (uint32_t s = 0; s < model->simPieceCount; ++s) {
        omModel2SimPiece& piece = model->simPieces.Get()[s];
        piece.partWord = Ptr32<omModel2Part>(header->Part(piece.partWord)).Offset();
      }
    }
    for (uint32_t p = 0; p < header->partCount; ++p) {
      omModel2Part* part = header->Part(p);
      if (part->cpuBytes > size - in.at) break;
      auto* cpu = static_cast<uint8_t*>(arena->Allocate(part->cpuBytes + 16ull, 16));
      if (cpu == nullptr) std::abort();
      if (part->cpuBytes != 0) std::memcpy(cpu, data + in.at, part->cpuBytes);
      in.at += part->cpuBytes;
      part->cpu = cpu;
      oStringA why;
      if (!model2_fixup::CheckPart(header, p, &why) && why.IsEmpty()) std::abort();
      part->cpu = nullptr;
      arena->Free(cpu);
    }
    model2_fixup::UndoLayout(header);
  }
  arena->Free(body);
  arena->Free(header);
  return 0;
}
