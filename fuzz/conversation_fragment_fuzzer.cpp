// libFuzzer target for the conversation fragment reader: the input after
// its first eight bytes is laid out in one arena block as a fragment whose
// root is the block's start; the first eight bytes are a mask of the
// block's first 64 words that are slots, taken as offsets from the block's
// start and rebased (wrapping is fine: the reader must refuse whatever
// lands outside). Whatever the block holds, a fragment the reader accepts
// has every text, option and parameter inside the block and terminated
// there, and no more records than the block can hold.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/conversation_fragment_fuzzer -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/arena_copy_input.h"
#include "game/frontend/conversation_fragment.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// [text, its terminator] inside the block.
void CheckText(const char* text, const uint8_t* start, size_t size) {
  if (text == nullptr || text[0] == '\0') return;
  const auto* at = reinterpret_cast<const uint8_t*>(text);
  Check(at >= start && at < start + size);
  Check(std::memchr(at, 0, static_cast<size_t>(start + size - at)) != nullptr);
}

void CheckWide(const char16_t* text, const uint8_t* start, size_t size) {
  if (text == nullptr) return;
  const auto* at = reinterpret_cast<const uint8_t*>(text);
  Check(at >= start && at + 2 <= start + size && (at - start) % 2 == 0);
  size_t i = 0;
  while (at + 2 * i + 2 <= start + size && text[i] != 0) ++i;
  Check(at + 2 * i + 2 <= start + size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > 8192 + 8) return 0;
  uint64_t slots = 0;
  std::memcpy(&slots, data, 8);
  const size_t bytes = size - 8;
  if (bytes == 0) return 0;
  arena_copy_input::ArenaCopy copy(data + 8, bytes);
  if (!copy.Ok()) return 0;
  for (uint32_t word = 0; word < 64; ++word) {
    if ((slots >> word) & 1u) copy.Rebase(4 * word);
  }
  const ConversationFragmentBlock block{copy.Base(), static_cast<uint32_t>(bytes)};
  ConversationFragmentView view;
  oStringA error;
  const bool read = ReadConversationFragment(copy.Base(), block, &view, &error);
  if (!read) {
    Check(!error.IsEmpty() && view.responses.empty() && view.parameters.empty());
    return 0;
  }
  const uint8_t* start = copy.Bytes();
  Check(view.responses.size() * ConversationFragmentFormat::kResponseBytes <= bytes);
  Check(view.parameters.size() * ConversationFragmentFormat::kPairBytes <= bytes);
  for (const ConversationFragmentView::Pair& pair : view.parameters) {
    CheckText(pair.name, start, bytes);
    CheckText(pair.value, start, bytes);
  }
  for (const ConversationFragmentView::Response& response : view.responses) {
    CheckText(response.text, start, bytes);
    Check(response.options.size() * ConversationFragmentFormat::kOptionBytes <= bytes);
    for (const ConversationFragmentView::Pair& pair : response.parameters) {
      CheckText(pair.name, start, bytes);
      CheckText(pair.value, start, bytes);
    }
    for (const ConversationFragmentView::Option& option : response.options) {
      CheckText(option.text, start, bytes);
      CheckWide(option.select, start, bytes);
    }
  }
  return 0;
}
