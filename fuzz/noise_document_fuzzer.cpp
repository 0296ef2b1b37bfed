// libFuzzer target for NoiseGenerator documents: the input split at its
// first NUL into two texts loaded one after the other into one graph, then
// the evaluation order of its outputs, target assignment, bounds and CPU
// values. Whatever the text, the graph stays consistent: every listed
// module comes after its connected sources, and nothing crashes or loops.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "galaxy/bodytextures/noise_document.h"
#include "galaxy/bodytextures/noise_graph.h"
#include "src/core/memory/early_setup.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const void* split = std::memchr(data, 0, size);
  const size_t first = split != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(split) - data) : size;
  NoiseGraph graph(nullptr);
  LoadNoiseGraph(graph, text, first, nullptr);
  if (first < size) LoadNoiseGraph(graph, text + first + 1, size - first - 1, nullptr);
  std::vector<NoiseModule*> roots;
  std::vector<NoiseOutputRef> requested;
  for (const auto& [type, binding] : graph.Outputs()) {
    if (binding.node == nullptr || binding.node->Module() == nullptr) continue;
    roots.push_back(binding.node->Module());
    if (binding.output >= 0) requested.push_back({binding.node->Module(), static_cast<uint32_t>(binding.output)});
  }
  const std::vector<NoiseModule*> list = CollectEvaluationOrder(roots);
  std::map<const NoiseModule*, size_t> position;
  for (size_t i = 0; i < list.size(); ++i) position[list[i]] = i;
  for (size_t i = 0; i < list.size(); ++i) {
    NoiseModule* m = list[i];
    for (uint32_t k = 0; k < m->InputSlots(); ++k) {
      if (!m->IsConnected(k)) continue;
      auto it = position.find(m->Input(k).source);
      Check(it != position.end() && it->second < i);
    }
    for (uint32_t j = 0; j < m->GetOutputCount(); ++j) {
      (void)m->GetMinValue(j);
      (void)m->GetMaxValue(j);
    }
    m->EvaluateAt(0.3f, -0.5f, 0.8f);
  }
  NoiseTargetPool pool(nullptr, 4, 4);
  pool.AssignTargets(list, requested);
  return 0;
}
