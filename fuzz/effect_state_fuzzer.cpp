// libFuzzer target for effect state records: the input's first 132 bytes
// through CopyEffectStateRecord (the copy a loaded overlay's owner keeps),
// the input's bytes as a record (with any name offset) through
// ReadEffectState, then a read state blended onto every layer above a base
// state for both groups of views.
// A read state has only finite floats and a name within the bytes; the
// blend must not touch memory beyond its states.
//
// Built and run as the README's fuzz section shows, for example:
//   cmake --build build-fuzz --target effect_state_fuzzer
//   build-fuzz/fuzz/effect_state_fuzzer -max_total_time=30 -max_len=512 corpus/
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/postfx/effect_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace HighDynamicRange;
  EffectState state;
  if (size >= kEffectStateBytes && CopyEffectStateRecord(data, &state)) {
    if (!std::isfinite(state.exposure) || !std::isfinite(state.weight)) std::abort();
  }
  std::string name;
  if (!ReadEffectState(data, size, &state, &name)) return 0;
  if (!std::isfinite(state.exposure) || !std::isfinite(state.gamma) || !std::isfinite(state.weight)) std::abort();
  if (name.empty() && state.name == 0) std::abort();
  EffectBlendingStack stack;
  EffectState base;
  stack.Push(0, &base, 0);
  stack.Push(0, &base, 2);
  for (uint32_t layer = 1; layer < EffectBlendingStack::kLayers; ++layer) {
    stack.Push(layer, &state, layer % 3);
  }
  stack.Blend();
  if (state.blendMode == 1 && stack.Blended(0).gradingAmount < 0.0f) std::abort();
  ToneMapParams params;
  stack.ApplyToneMap(&params, 0);
  for (uint32_t layer = 1; layer < EffectBlendingStack::kLayers; ++layer) stack.Remove(layer, &state, layer % 3);
  stack.Blend();
  return 0;
}
