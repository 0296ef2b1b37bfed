// libFuzzer target for "Font" resource data: the input is a font's data as
// a record names it. Whatever the bytes hold, a font that passes the check
// loads, is packed into an atlas in the fixed and in the dynamic layout
// (small atlases, so glyphs also find no room), and lays out text of every
// code it may hold without a write outside the atlas or the output; a font
// that fails the check joins no list.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/font_resource_fuzzer -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ui/font/font_layout.h"
#include "engine/ui/font/font_system.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

void LayOut(omFont::FontRecord* record) {
  std::vector<uint8_t> vertices(6 * 24 * 8);
  uint16_t indices[6 * 8];
  omFont::LayoutStreams streams;
  streams.positions = vertices.data();
  streams.colours = streams.positions + 12;
  streams.texCoords = streams.positions + 16;
  streams.indices = indices;
  const float pen[4] = {0, 0, 0, 0};
  const char text[8] = {'A', 'a', ' ', '0', '\x7F', '\x80', '\xE9', '\xFF'};
  const char16_t wide[8] = {0, 65, 255, 256, 0x263A, 0x20AC, 0xFFFE, 0xFFFF};
  if (omFont::LayoutText(record, 12.0f, 1.0f, text, 8, nullptr, streams, pen, ~0u) != omFont::kLayoutOk) std::abort();
  if (omFont::LayoutText(record, 12.0f, 2.0f, wide, 8, nullptr, streams, pen, ~0u) != omFont::kLayoutOk) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) std::abort();
  if (size == 0 || size > (1u << 20)) return 0;
  auto* record = static_cast<omFont::FontRecord*>(arena->Allocate(sizeof(omFont::FontRecord)));
  auto* bytes = static_cast<uint8_t*>(arena->Allocate(size));
  std::memcpy(bytes, data, size);
  *record = omFont::FontRecord{};
  record->scale = 0.1f;
  record->upper = 8.0f;
  record->lower = -2.0f;
  record->data = reinterpret_cast<omFont::FontDataHeader*>(bytes);
  record->dataSize = static_cast<uint32_t>(size);
  const bool good = omFont::CheckFontData(data, size, nullptr, nullptr);
  const uint32_t modes[2] = {omFont::kFixedLayout, 0};
  for (uint32_t flags : modes) {
    omFont::InitialiseFontSystem(nullptr, nullptr, 64, 16, flags);
    const bool loaded = omFont::OnFontLoaded(record);
    if (loaded != good || omFont::FontCount() != (good ? 1u : 0u)) std::abort();
    if (loaded) {
      LayOut(record);
      omFont::OnFontUnload(record);
      record->data = reinterpret_cast<omFont::FontDataHeader*>(bytes);
      record->scale = 0.1f;
      record->upper = 8.0f;
      record->lower = -2.0f;
    }
    omFont::ShutdownFontSystem();
  }
  arena->Free(bytes);
  arena->Free(record);
  return 0;
}
