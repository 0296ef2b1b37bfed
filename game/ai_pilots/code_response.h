// CodeResponse: a pilot response that code makes rather than data: the
// record's texts are copied into the resource arena (where its 32-bit
// slots can point) for as long as the object lives. Game thread, while the
// arena is up.
#pragma once

#include <cstdint>

#include "game/interfaces/ai_pilot.h"

class CodeResponse {
 public:
  // Null texts stay null slots.
  CodeResponse(uint32_t flags, int32_t messageKind, const char* text, const char* stateName, const char* chatterEvent);
  ~CodeResponse();
  CodeResponse(const CodeResponse&) = delete;
  CodeResponse& operator=(const CodeResponse&) = delete;

  const PilotResponse& Get() const { return response_; }

 private:
  PilotResponse response_{};
  char* copies_[3] = {nullptr, nullptr, nullptr};
};
