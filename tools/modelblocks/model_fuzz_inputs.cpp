/*
 * Flattens a model set into one byte vector for a fuzz target: 16-bit counts first, then the
 * blocks built by the set writers. The second format puts a size before its name block and its
 * body, while the first format's main block simply runs to the end.
 */
#include "tools/modelblocks/model_fuzz_inputs.h"

namespace modelblocks {

std::vector<uint8_t> Model2SetFuzzInput(const ModelSet2Params& params) {
  // Names used by the declarations are added to this copy, which serves just for the name count;
  // both blocks are built from the caller's set.
  ModelSet2Params named = params;
  for (const auto& declaration : params.declarations) {
    for (const Model2Element& e : declaration) Model2Name(&named, e.name);
  }
  const std::vector<uint8_t> names = BuildModel2NameBlock(params);
  const std::vector<uint8_t> body = BuildModel2Body(params);
  std::vector<uint8_t> out;
  auto put = [&](const void* p, size_t n) {
    out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  const uint16_t counts[4] = {static_cast<uint16_t>(params.parts.size()), static_cast<uint16_t>(params.models.size()),
                              static_cast<uint16_t>(named.names.size()),
                              static_cast<uint16_t>(params.declarations.size())};
  put(counts, 8);
  const uint32_t nameBytes = static_cast<uint32_t>(names.size()), bodyBytes = static_cast<uint32_t>(body.size());
  put(&nameBytes, 4);
  put(names.data(), names.size());
  put(&bodyBytes, 4);
  put(body.data(), body.size());
  // The parts' bytes follow each other with no size between them.
  for (const Model2PartParams& part : params.parts) put(part.cpu.data(), part.cpu.size());
  return out;
}

std::vector<uint8_t> ModelSetFuzzInput(const ModelSetParams& params) {
  const uint16_t counts[3] = {static_cast<uint16_t>(params.buffers.size()), static_cast<uint16_t>(params.models.size()),
                              static_cast<uint16_t>(params.names.size())};
  std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(counts), reinterpret_cast<const uint8_t*>(counts) + 6);
  const std::vector<uint8_t> main = BuildModelMainBlock(params);
  out.insert(out.end(), main.begin(), main.end());
  return out;
}

}  // namespace modelblocks
