// DefaultBlockHandler: the handler of types whose items need no work of
// their own: every check passes, nothing is read or kept.
#pragma once

#include "src/core/resource/resource_handler.h"

class DefaultBlockHandler : public ResourceHandler {
 public:
  bool AllocateStep(uint32_t, uint32_t) override { return true; }
  bool ReadStep(ResourceBlockReader&, uint32_t, uint32_t) override { return true; }
  ExternalLoadRecord* ExternalLoad() override { return nullptr; }
  void OnLoaded() override {}
  void FinaliseStepWithSymbols(uint32_t argument, SymbolRecord*, uint32_t) override { FinaliseStep(argument); }
  void FinaliseStep(uint32_t) override {}
  void UnloadStep(uint32_t) override {}
  uint32_t SymbolPass() override { return 0; }
};
