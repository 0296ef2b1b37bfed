#include "galaxy/generatordata/generator_data_log.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<GeneratorDataLogFunction> logFunction{nullptr};
}  // namespace

void SetGeneratorDataLog(GeneratorDataLogFunction function) { logFunction.store(function); }

void GeneratorDataLog(const char* line) {
  const GeneratorDataLogFunction function = logFunction.load();
  if (function != nullptr) {
    function(line);
  } else {
    std::fprintf(stderr, "%s\n", line);
  }
}
