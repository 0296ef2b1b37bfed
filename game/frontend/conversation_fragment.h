// Conversation fragments ("ConversationFragment" resources, tag "cfrag",
// group "Project", kind 1): authored responses, each with its selectable
// options, and named parameters on the fragment and on each response.
//
// The data root (16 bytes): the fragment's parameter pairs, the response
// records, the pair count, the response count. A response (20 bytes): its
// parameter pairs, its text, its option records, the pair count, the
// option count. An option (8 bytes): its text, its select value (16-bit
// text, may be null). A parameter pair (8 bytes): its name, its value (may
// be null). Slots are 32-bit arena offsets; texts are NUL-terminated,
// 8-bit unless said.
//
// Bad input: a fragment comes from a data file. ReadConversationFragment
// checks every record (count times size), every text (its terminator) and
// every reference against the fragment's loaded block before anything is
// built from it, and refuses the whole fragment with a reason otherwise. A
// null text reads as the empty text.
//
// Plain functions; any thread, while the block stays loaded.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

namespace ConversationFragmentFormat {
constexpr const char* kGroup = "Project";
constexpr const char* kTypeName = "ConversationFragment";
constexpr uint32_t kVersion = 1;
constexpr const char* kTag = "cfrag";
constexpr uint32_t kRootBytes = 16;
constexpr uint32_t kResponseBytes = 20;
constexpr uint32_t kOptionBytes = 8;
constexpr uint32_t kPairBytes = 8;
}  // namespace ConversationFragmentFormat

// A checked fragment: pointers into its block (valid while it stays
// loaded), every one terminated inside the block.
struct ConversationFragmentView {
  struct Pair {
    const char* name = "";
    // Null when the fragment gives no value.
    const char* value = nullptr;
  };
  struct Option {
    const char* text = "";
    // Null when the option has no select value.
    const char16_t* select = nullptr;
  };
  struct Response {
    const char* text = "";
    std::vector<Pair> parameters;
    std::vector<Option> options;
  };
  std::vector<Pair> parameters;
  std::vector<Response> responses;
};

// The arena's loaded block a fragment lies in: [start, start + size) in
// arena offsets.
struct ConversationFragmentBlock {
  uint32_t start = 0;
  uint32_t size = 0;
};

// Reads the fragment whose root record is at arena offset `root`; false
// with the reason (out left empty) when anything leaves the block.
bool ReadConversationFragment(uint32_t root, const ConversationFragmentBlock& block, ConversationFragmentView* out,
                              oStringA* error);
