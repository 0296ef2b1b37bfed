/*
 * Makes a pilot response whose texts are arena copies owned by the object: the constructor takes
 * them and the destructor gives them back.
 */
#include "game/ai_pilots/code_response.h"

#include "src/core/memory/resource_arena.h"

namespace code_response {

char* ArenaCopy(const char* text) {
  ResourceArena* arena = ResourceArena::Get();
  return arena != nullptr ? arena->CopyText(text) : nullptr;
}

}  // namespace code_response

CodeResponse::CodeResponse(uint32_t flags, int32_t messageKind, const char* text, const char* stateName,
                           const char* chatterEvent) {
  response_.flags = flags;
  response_.messageKind = messageKind;
  copies_[0] = code_response::ArenaCopy(text);
  copies_[1] = code_response::ArenaCopy(stateName);
  copies_[2] = code_response::ArenaCopy(chatterEvent);
  // A failed copy leaves its slot as value-initialised; the raw pointers stay in copies_ for the
  // destructor.
  if (copies_[0] != nullptr) response_.text = copies_[0];
  if (copies_[1] != nullptr) response_.stateName = copies_[1];
  if (copies_[2] != nullptr) response_.chatterEvent = copies_[2];
}

CodeResponse::~CodeResponse() {
  ResourceArena* arena = ResourceArena::Get();
  // With the arena gone there is nothing to return the copies to.
  if (arena == nullptr) return;
  for (char* copy : copies_) {
    if (copy != nullptr) arena->Free(copy);
  }
}
