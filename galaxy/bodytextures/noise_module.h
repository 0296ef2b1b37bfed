// NoiseModule: the base of every module type of the noise graph, with its
// parameter record (ModuleParams), its input bindings and its per-output
// targets and CPU values; NoiseRenderContext: what a module's passes draw
// with.
//
// A module has a fixed number of inputs and outputs. An input is either
// unconnected or bound to one output of another module. Render draws each
// output as one full-target pass into the target the graph assigned to it
// (null: no pass for that output), reading the targets of its sources.
//
// Threads: the device thread (the graph's evaluation thread). Bad input:
// output indices outside the module read nothing and answer 0; a source
// output index of −1 reads no target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "galaxy/bodytextures/noise_effects.h"

class IBodyTextureItems;
class NoiseModule;
class o3dTexture;

// Output kinds.
enum : uint32_t { kNoiseFloatOutput = 0, kNoiseColourOutput = 1 };

// One colour curve of a curve list: positions and one colour (4 floats) each.
struct NoiseColourCurveParams {
  std::vector<float> positions;
  std::vector<float> colours;
};

// The parameter record of a module: the header (its name and inverted
// flag) and the fields the types read; each type reads only its own.
struct ModuleParams {
  std::string name;
  bool inverted = false;
  int32_t seed = 0;
  uint32_t octaves = 6;
  uint32_t iterations = 1;
  bool flag = false;  // distanceEnabled, includeSwirl
  float value = 0.0f;
  float rotation = 0.0f;
  float frequency = 1.0f;
  float scale = 1.0f;
  float bias = 0.0f;
  uint16_t channels = 0;
  float colour[4] = {};
  std::vector<float> points;     // ControlPoints
  std::vector<float> colours;    // KeyColours, 4 floats each
  std::vector<float> positions;  // colour-table key positions
  std::vector<NoiseColourCurveParams> curves;
  std::string texture;
  // The body-input modules' values in output order (4 floats per colour output, 1 per float output).
  std::vector<float> inputValues;
};

struct NoiseModuleInput {
  NoiseModule* source = nullptr;
  int32_t output = 0;
};

// What a module's passes draw with.
struct NoiseRenderContext {
  NoisePassDevice device;
  IBodyTextureItems* items = nullptr;
  o3dTexture* permutationTexture = nullptr;
  o3dTexture* gradientTable = nullptr;
};

class NoiseModule {
 public:
  NoiseModule(const ModuleParams* params, void* owner) : params_(params), owner_(owner) {}
  virtual ~NoiseModule() = default;
  NoiseModule(const NoiseModule&) = delete;
  NoiseModule& operator=(const NoiseModule&) = delete;

  virtual uint32_t GetInputCount() const = 0;
  virtual uint32_t GetOutputCount() const = 0;
  virtual float GetMinValue(uint32_t output) const = 0;
  virtual float GetMaxValue(uint32_t output) const = 0;
  // The CPU value at one point, into the output values or colours.
  virtual void EvaluateAt(float x, float y, float z) = 0;
  virtual void SetSeedBase(uint32_t base) { (void)base; }
  virtual void SetPermutationTables(const uint8_t* perm, const uint8_t* permMod12) {
    (void)perm;
    (void)permMod12;
  }
  // Draws the module's passes.
  virtual void Render(const float generation[4], const NoiseRenderContext& context) = 0;
  virtual const char* const* GetOutputNames() const = 0;
  // The input names documents use, in input order (GetInputCount of them).
  virtual const char* const* GetInputNames() const = 0;
  virtual const uint32_t* GetOutputKinds() const = 0;
  virtual const uint8_t* GetRequiredInputs() const = 0;
  // The type name documents use.
  virtual const char* TypeName() const = 0;

  // The index of the output named `name` (without regard to case), or −1.
  int32_t FindOutput(const char* name) const;
  // Sizes the four arrays from the counts (inputs unbound).
  void ResizeArrays();

  const ModuleParams* Params() const { return params_; }
  const char* Name() const { return params_ != nullptr ? params_->name.c_str() : ""; }
  bool Inverted() const { return params_ != nullptr && params_->inverted; }
  void* Owner() const { return owner_; }

  uint32_t InputSlots() const { return static_cast<uint32_t>(inputs_.size()); }
  const NoiseModuleInput& Input(uint32_t i) const { return inputs_[i]; }
  void SetInput(uint32_t i, NoiseModule* source, int32_t output);
  // The source of input i when it is connected and not cut for this evaluation.
  bool IsConnected(uint32_t i) const;
  // Cut inputs (cycles) read as unconnected until ClearCuts.
  void CutInput(uint32_t i);
  void ClearCuts() { cuts_ = 0; }

  o3dTexture* OutputTarget(uint32_t j) const { return j < targets_.size() ? targets_[j] : nullptr; }
  void SetOutputTarget(uint32_t j, o3dTexture* t) {
    if (j < targets_.size()) targets_[j] = t;
  }
  float OutputValue(uint32_t j) const { return j < values_.size() ? values_[j] : 0.0f; }
  void OutputColour(uint32_t j, float out[4]) const;
  // The target of the source of input i at its bound output (null when
  // unconnected or the source's output has no target).
  o3dTexture* InputTarget(uint32_t i) const;
  // The CPU value of input i's source output (0 when unconnected); a colour
  // output gives its first channel.
  float InputValue(uint32_t i) const;
  void InputColour(uint32_t i, float out[4]) const;
  // The bounds the source of input i reports for its bound output (0 when unconnected).
  float InputMin(uint32_t i) const;
  float InputMax(uint32_t i) const;

 protected:
  void SetOutputValue(uint32_t j, float v) {
    if (j < values_.size()) values_[j] = v;
  }
  void SetOutputColour(uint32_t j, const float c[4]);

  const ModuleParams* params_;
  void* owner_;
  std::vector<NoiseModuleInput> inputs_;
  std::vector<o3dTexture*> targets_;
  std::vector<float> values_;
  std::vector<float> colours_;  // 4 per output
  uint64_t cuts_ = 0;
};

// Makes a module of the named type (case-insensitive), or null for an
// unknown name. Seeded types take seed offset = graph seed + their seed.
NoiseModule* CreateNoiseModule(const char* typeName, const ModuleParams* params, uint32_t graphSeed, void* owner);
// The type names, in the order of the document format; `count` gets their number.
const char* const* NoiseModuleTypeNames(uint32_t* count);
// The channel-pack and constant scale-and-bias modules of the material
// packing (no document names).
NoiseModule* CreateChannelPackModule(const ModuleParams* params, void* owner);
NoiseModule* CreateScaleBiasConstModule(const ModuleParams* params, void* owner);
// The constant module of a given value.
NoiseModule* CreateConstantModule(const ModuleParams* params, void* owner);
