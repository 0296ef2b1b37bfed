/*
 * Walks an authored conversation fragment in arena memory and builds a view of pointers into it.
 * ReadConversationFragment checks the root record, then the fragment's parameters, then the
 * responses in turn with their parameters, text and options. A record range goes through
 * BlockReader::Inside before Word reads from it, and texts go through Text or WideText. The first
 * failure ends the walk through Fail, which carries the reason. The view copies no text, so it is
 * usable for as long as the block stays loaded.
 */
#include "game/frontend/conversation_fragment.h"

#include <cstring>

#include "src/core/memory/resource_arena.h"

namespace conversation_fragment_reader {

// The checks of one block.
class BlockReader {
 public:
  BlockReader(const ConversationFragmentBlock& block, uintptr_t base) : block_(block), base_(base) {}

  // [offset, offset + bytes) lies in the block, aligned.
  bool Inside(uint32_t offset, uint64_t bytes, uint32_t alignment) const {
    // Offset 0 is refused here because a zero slot means "nothing there"; callers that allow it
    // test for it first.
    if (offset == 0 || offset < block_.start || offset % alignment != 0) return false;
    // Summed in 64 bits: offset 0xFFFFFFF8 plus 16 would wrap to 8 in 32 bits and pass. With start
    // 0x1000 and size 0x100, 16 bytes at 0x10F0 end exactly at 0x1100 and fit, while at 0x10F4
    // they do not.
    return uint64_t{offset} + bytes <= uint64_t{block_.start} + block_.size;
  }
  // Does no check of its own: the caller must have passed the enclosing record through Inside.
  uint32_t Word(uint32_t offset) const {
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const void*>(base_ + offset), 4);
    return value;
  }
  // A text whose terminator lies in the block: "" for slot 0, null when it
  // runs out.
  const char* Text(uint32_t slot) const {
    if (slot == 0) return "";
    // Proving one byte inside also keeps the subtraction for room from going below 1.
    if (!Inside(slot, 1, 1)) return nullptr;
    const char* text = reinterpret_cast<const char*>(base_ + slot);
    const size_t room = static_cast<size_t>(uint64_t{block_.start} + block_.size - slot);
    return std::memchr(text, 0, room) != nullptr ? text : nullptr;
  }
  // The same for a 16-bit text; *ok false when it runs out or is not
  // aligned; null for slot 0.
  const char16_t* WideText(uint32_t slot, bool* ok) const {
    *ok = true;
    // Null with *ok true means no value was given; null with *ok false means the text is bad, so
    // callers must look at *ok and not at the pointer.
    if (slot == 0) return nullptr;
    *ok = false;
    if (!Inside(slot, 2, 2)) return nullptr;
    const auto* text = reinterpret_cast<const char16_t*>(base_ + slot);
    // Halving drops an odd last byte: with 5 bytes left, 2 units are searched and the loop stays
    // in the block.
    const size_t units = static_cast<size_t>((uint64_t{block_.start} + block_.size - slot) / 2);
    for (size_t i = 0; i < units; ++i) {
      if (text[i] == 0) {
        *ok = true;
        return text;
      }
    }
    return nullptr;
  }

 private:
  ConversationFragmentBlock block_;
  uintptr_t base_;
};

// Returns false in every case, so a caller can report and leave in one statement; error may be
// null.
bool Fail(oStringA* error, const oStringA& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

bool ReadPairs(const BlockReader& reader, uint32_t slot, uint32_t count, const char* owner,
               std::vector<ConversationFragmentView::Pair>* out, oStringA* error) {
  using namespace ConversationFragmentFormat;  // NOLINT: the record sizes
  // Returns before the slot is looked at, so an empty list may have any slot, 0 included.
  if (count == 0) return true;
  if (!reader.Inside(slot, uint64_t{count} * kPairBytes, 4)) {
    return Fail(error, oStringA::FromFormat("the %u parameters of %s leave the fragment", count, owner));
  }
  // Reserved after the range check, which limits count to what the block can hold; a damaged count
  // therefore cannot ask for a huge allocation.
  out->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = slot + i * kPairBytes;
    ConversationFragmentView::Pair pair;
    pair.name = reader.Text(reader.Word(at));
    const uint32_t value = reader.Word(at + 4);
    // Text would turn slot 0 into "", so it is tested here to keep "no value" as null. The test
    // below needs the raw slot to tell that null from a text that runs out.
    pair.value = value == 0 ? nullptr : reader.Text(value);
    if (pair.name == nullptr || (value != 0 && pair.value == nullptr)) {
      return Fail(error, oStringA::FromFormat("parameter %u of %s has a text that leaves the fragment", i, owner));
    }
    out->push_back(pair);
  }
  return true;
}

}  // namespace conversation_fragment_reader

bool ReadConversationFragment(uint32_t root, const ConversationFragmentBlock& block, ConversationFragmentView* out,
                              oStringA* error) {
  namespace reader_detail = conversation_fragment_reader;
  using namespace ConversationFragmentFormat;  // NOLINT: the record sizes
  *out = ConversationFragmentView();
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) return reader_detail::Fail(error, oStringA("no resource arena"));
  const reader_detail::BlockReader reader(block, arena->Base());
  // Must come before the Word calls on the root, which read its four words unchecked.
  if (!reader.Inside(root, kRootBytes, 4)) {
    return reader_detail::Fail(error, oStringA("the root record leaves the fragment"));
  }
  // Filled apart from *out, so a failure halfway leaves the caller with the empty view set at the
  // top.
  ConversationFragmentView view;
  if (!reader_detail::ReadPairs(reader, reader.Word(root), reader.Word(root + 8), "the fragment", &view.parameters,
                                error)) {
    return false;
  }
  const uint32_t responses = reader.Word(root + 4);
  const uint32_t responseCount = reader.Word(root + 12);
  if (responseCount != 0 && !reader.Inside(responses, uint64_t{responseCount} * kResponseBytes, 4)) {
    return reader_detail::Fail(error, oStringA::FromFormat("the %u responses leave the fragment", responseCount));
  }
  // Sized once the records are known to fit: a block of 200 bytes can never lead to more than 10
  // responses of 20 bytes.
  view.responses.resize(responseCount);
  for (uint32_t r = 0; r < responseCount; ++r) {
    const uint32_t at = responses + r * kResponseBytes;
    ConversationFragmentView::Response& response = view.responses[r];
    // A named local, because ReadPairs takes its characters by pointer for the error message.
    const oStringA owner = oStringA::FromFormat("response %u", r);
    if (!reader_detail::ReadPairs(reader, reader.Word(at), reader.Word(at + 12), owner.Text(), &response.parameters,
                                  error)) {
      return false;
    }
    response.text = reader.Text(reader.Word(at + 4));
    // A missing text has already become "", so null here can mean nothing but a text that leaves
    // the block.
    if (response.text == nullptr) {
      return reader_detail::Fail(error, oStringA::FromFormat("the text of response %u leaves the fragment", r));
    }
    const uint32_t options = reader.Word(at + 8);
    const uint32_t optionCount = reader.Word(at + 16);
    if (optionCount != 0 && !reader.Inside(options, uint64_t{optionCount} * kOptionBytes, 4)) {
      return reader_detail::Fail(
          error, oStringA::FromFormat("the %u options of response %u leave the fragment", optionCount, r));
    }
    response.options.resize(optionCount);
    for (uint32_t o = 0; o < optionCount; ++o) {
      const uint32_t option = options + o * kOptionBytes;
      ConversationFragmentView::Option& made = response.options[o];
      bool selectOk = false;
      made.text = reader.Text(reader.Word(option));
      made.select = reader.WideText(reader.Word(option + 4), &selectOk);
      if (made.text == nullptr || !selectOk) {
        return reader_detail::Fail(
            error, oStringA::FromFormat("option %u of response %u has a text that leaves the fragment", o, r));
      }
    }
  }
  *out = std::move(view);
  return true;
}
