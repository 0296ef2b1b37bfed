/*
 * Resolves a module's inputs to what their sources hold: the target for a pass, the CPU value or
 * colour for evaluation, and the bounds for ranges. Each of these readers first goes through
 * IsConnected, which combines the binding with the cut bits, so a cut input reads just like an
 * unbound one. ResizeArrays has to run before outputs are written, since the setters drop an index
 * outside the arrays. Bounds are pulled recursively through the sources, and a thread-local stack
 * stops the recursion at a cycle.
 */
#include "galaxy/bodytextures/noise_module.h"

#include <strings.h>

#include <algorithm>

int32_t NoiseModule::FindOutput(const char* name) const {
  if (name == nullptr) return -1;
  const char* const* names = GetOutputNames();
  for (uint32_t j = 0; j < GetOutputCount(); ++j) {
    if (strcasecmp(names[j], name) == 0) return static_cast<int32_t>(j);
  }
  return -1;
}

void NoiseModule::ResizeArrays() {
  inputs_.assign(GetInputCount(), NoiseModuleInput{});
  targets_.assign(GetOutputCount(), nullptr);
  values_.assign(GetOutputCount(), 0.0f);
  // Four floats per output whatever its kind, so the colour of output j starts at 4 * j; output 2
  // holds entries 8 to 11.
  colours_.assign(4 * static_cast<size_t>(GetOutputCount()), 0.0f);
}

void NoiseModule::SetInput(uint32_t i, NoiseModule* source, int32_t output) {
  if (i >= inputs_.size()) inputs_.resize(i + 1);
  inputs_[i] = NoiseModuleInput{source, source != nullptr ? output : 0};
}

bool NoiseModule::IsConnected(uint32_t i) const {
  if (i >= inputs_.size() || inputs_[i].source == nullptr) return false;
  // The mask has 64 bits, and the i >= 64 test comes first because a shift by 64 or more is
  // undefined.
  return i >= 64 || (cuts_ & (uint64_t{1} << i)) == 0;
}

void NoiseModule::CutInput(uint32_t i) {
  if (i < 64) cuts_ |= uint64_t{1} << i;
}

void NoiseModule::OutputColour(uint32_t j, float out[4]) const {
  for (uint32_t c = 0; c < 4; ++c) out[c] = j < targets_.size() ? colours_[4 * j + c] : 0.0f;
}

void NoiseModule::SetOutputColour(uint32_t j, const float c[4]) {
  if (j >= targets_.size()) return;
  for (uint32_t k = 0; k < 4; ++k) colours_[4 * j + k] = c[k];
}

o3dTexture* NoiseModule::InputTarget(uint32_t i) const {
  if (!IsConnected(i)) return nullptr;
  const NoiseModuleInput& in = inputs_[i];
  return in.output >= 0 ? in.source->OutputTarget(static_cast<uint32_t>(in.output)) : nullptr;
}

float NoiseModule::InputValue(uint32_t i) const {
  if (!IsConnected(i) || inputs_[i].output < 0) return 0.0f;
  const NoiseModuleInput& in = inputs_[i];
  const uint32_t j = static_cast<uint32_t>(in.output);
  if (j < in.source->GetOutputCount() && in.source->GetOutputKinds()[j] == kNoiseColourOutput) {
    float c[4];
    in.source->OutputColour(j, c);
    return c[0];
  }
  return in.source->OutputValue(j);
}

void NoiseModule::InputColour(uint32_t i, float out[4]) const {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (!IsConnected(i) || inputs_[i].output < 0) return;
  const NoiseModuleInput& in = inputs_[i];
  const uint32_t j = static_cast<uint32_t>(in.output);
  if (j >= in.source->GetOutputCount()) return;
  if (in.source->GetOutputKinds()[j] == kNoiseColourOutput) {
    in.source->OutputColour(j, out);
  } else {
    out[0] = out[1] = out[2] = out[3] = in.source->OutputValue(j);
  }
}

namespace {

// Bounds are asked through the sources; in a graph with a cycle a module
// met again while its own bounds are being asked reads 0 there.
thread_local std::vector<const NoiseModule*> tAsking;

// Pushes the module for one scope and pops it only if this object pushed it, so a module already
// on the stack keeps its entry. With A reading B and B reading A, A's question pushes A and B; B's
// question then finds A and answers 0.
struct Asking {
  explicit Asking(const NoiseModule* m) : cycle(std::find(tAsking.begin(), tAsking.end(), m) != tAsking.end()) {
    if (!cycle) tAsking.push_back(m);
  }
  ~Asking() {
    if (!cycle) tAsking.pop_back();
  }
  bool cycle;
};

}  // namespace

float NoiseModule::InputMin(uint32_t i) const {
  if (!IsConnected(i) || inputs_[i].output < 0) return 0.0f;
  const Asking self(this);
  const Asking source(inputs_[i].source);
  if (source.cycle) return 0.0f;
  return inputs_[i].source->GetMinValue(static_cast<uint32_t>(inputs_[i].output));
}

float NoiseModule::InputMax(uint32_t i) const {
  if (!IsConnected(i) || inputs_[i].output < 0) return 0.0f;
  const Asking self(this);
  const Asking source(inputs_[i].source);
  if (source.cycle) return 0.0f;
  return inputs_[i].source->GetMaxValue(static_cast<uint32_t>(inputs_[i].output));
}
