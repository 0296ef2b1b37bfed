// The module types of the noise graph: each a descriptor (inputs, outputs,
// required inputs) and three rules (range, CPU value, passes) over one
// module class.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "galaxy/bodytextures/body_texture_services.h"
#include "galaxy/bodytextures/noise_curves.h"
#include "galaxy/bodytextures/noise_maths.h"
#include "galaxy/bodytextures/noise_module.h"
#include "galaxy/bodytextures/noise_ops.h"
#include "galaxy/bodytextures/noise_report.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace {

class TypedModule;

// The table's rows fill this struct by position, so adding or moving a field means touching each
// row. The three rules may be null: without `range` both bounds are 0, without `evaluate` the
// outputs keep what they hold, and without `render` nothing is drawn.
struct ModuleType {
  const char* name;
  std::vector<const char*> inputs;
  // With six inputs and a value of 3, GetRequiredInputs gives 1, 1, 1, 0, 0, 0.
  uint32_t optionalFrom;  // inputs from this index on are optional
  std::vector<const char*> outputs;
  std::vector<uint32_t> kinds;
  bool seeded;       // takes seed offsets from the graph seed
  bool followsSeed;  // SetSeedBase updates it (all seeded types but the swirls)
  bool keepsTables;  // keeps the permutation tables
  // Arguments are the module, the output index, and where to put the low and the high bound.
  std::function<void(const TypedModule&, uint32_t, float*, float*)> range;
  std::function<void(TypedModule&, float, float, float)> evaluate;
  std::function<void(TypedModule&, const float*, const NoiseRenderContext&)> render;
};

// The one concrete module class: its virtual methods forward to the rules of the ModuleType it
// points at, and it holds what those rules need between calls (seed, permutation tables, prepared
// curves). A new type is therefore a new table row, plus a branch in BuildCurves or
// SetInitialValues if it has data to prepare.
class TypedModule : public NoiseModule {
 public:
  // The order matters. type_ is set before ResizeArrays, which asks the counts through this
  // class's overrides and so could not run in the base constructor. The initial values come after
  // it, because the output setters drop indices outside arrays that are still empty.
  TypedModule(const ModuleType* type, const ModuleParams* params, uint32_t graphSeed, void* owner)
      : NoiseModule(params, owner), type_(type) {
    required_.resize(type->inputs.size());
    for (size_t i = 0; i < required_.size(); ++i) required_[i] = i < type->optionalFrom ? 1 : 0;
    ResizeArrays();
    // Unsigned addition, so it wraps: graph seed 10 with own seed 5 gives 15, and with own seed −1
    // gives 9. Unseeded types keep 0.
    if (type->seeded) seed_ = graphSeed + static_cast<uint32_t>(params != nullptr ? params->seed : 0);
    BuildCurves();
    if (params != nullptr) SetInitialValues();
  }
  uint32_t GetInputCount() const override { return static_cast<uint32_t>(type_->inputs.size()); }
  uint32_t GetOutputCount() const override { return static_cast<uint32_t>(type_->outputs.size()); }
  // Runs the whole rule and discards the high bound, as GetMaxValue discards the low one. The
  // zeros set first are the answer for a type without a range rule.
  float GetMinValue(uint32_t output) const override {
    float lo = 0.0f, hi = 0.0f;
    if (type_->range) type_->range(*this, output, &lo, &hi);
    return lo;
  }
  float GetMaxValue(uint32_t output) const override {
    float lo = 0.0f, hi = 0.0f;
    if (type_->range) type_->range(*this, output, &lo, &hi);
    return hi;
  }
  void EvaluateAt(float x, float y, float z) override {
    if (type_->evaluate) type_->evaluate(*this, x, y, z);
  }
  // Recomputes the seed from the new base instead of adding to the old one, so repeated calls do
  // not accumulate. A seeded type that does not follow keeps the seed from its construction.
  void SetSeedBase(uint32_t base) override {
    if (type_->followsSeed) seed_ = base + static_cast<uint32_t>(params_ != nullptr ? params_->seed : 0);
  }
  // Stores the pointers, not the table contents, so both tables must stay alive for as long as
  // this module may be evaluated.
  void SetPermutationTables(const uint8_t* perm, const uint8_t* permMod12) override {
    if (type_->keepsTables) {
      perm_ = perm;
      permMod12_ = permMod12;
    }
  }
  void Render(const float generation[4], const NoiseRenderContext& context) override {
    if (type_->render) type_->render(*this, generation, context);
  }
  const char* const* GetOutputNames() const override { return type_->outputs.data(); }
  const char* const* GetInputNames() const override { return type_->inputs.data(); }
  const uint32_t* GetOutputKinds() const override { return type_->kinds.data(); }
  const uint8_t* GetRequiredInputs() const override { return required_.data(); }
  const char* TypeName() const override { return type_->name; }

  uint32_t Seed() const { return seed_; }
  const uint8_t* Perm() const { return perm_; }
  const uint8_t* PermMod12() const { return permMod12_; }
  // Dereferences the record without a test. The constructor accepts a null record, but rules that
  // read P() need a module made with one.
  const ModuleParams& P() const { return *params_; }
  using NoiseModule::SetOutputColour;
  using NoiseModule::SetOutputValue;

  // Curves cut to the 32 points a pass holds (reported once, at construction).
  noise::FloatCurve floatCurve;
  noise::TerraceCurve terrace;
  noise::ColourCurve colourCurve;
  // curveOutputs holds one float per point for a float curve and four per point for a colour
  // curve; a terrace fills only curveInputs.
  std::vector<float> curveInputs, curveOutputs;  // the pass arrays
  std::vector<float> tablePositions;             // colour-table keys

 private:
  void BuildCurves();
  void SetInitialValues();

  // Points into the table behind Types(), which is not destroyed, so the module needs no ownership
  // of it.
  const ModuleType* type_;
  std::vector<uint8_t> required_;
  uint32_t seed_ = 0;
  const uint8_t* perm_ = nullptr;
  const uint8_t* permMod12_ = nullptr;
};

constexpr uint32_t kCurvePoints = NoisePass::kCurvePoints;

void ReportCut(const char* name, size_t points) {
  NoiseReport("noise module '%s': curve of %zu points cut to %u", name, points, kCurvePoints);
}

// Prepares the curve data once, so that evaluation and passes work from the same cut points. The
// exact strcmp is enough, because type_->name is the table's own spelling even when the document
// wrote the name in another case.
void TypedModule::BuildCurves() {
  if (params_ == nullptr) return;
  const char* type = type_->name;
  if (std::strcmp(type, "CurveModulatorModule") == 0) {
    // Two floats make a point and an odd last float is dropped: 7 floats give 3 pairs. With 40
    // pairs the cut leaves 32, and Set is given 64 floats.
    const size_t pairs = params_->points.size() / 2;
    if (pairs > kCurvePoints) ReportCut(Name(), pairs);
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(pairs, kCurvePoints));
    floatCurve.Set(params_->points.data(), 2 * n);
    // Copied after Set, because the curve is what splits the pairs into separate input and output
    // arrays for the pass.
    curveInputs.assign(floatCurve.Inputs(), floatCurve.Inputs() + n);
    curveOutputs.assign(floatCurve.Outputs(), floatCurve.Outputs() + n);
  } else if (std::strcmp(type, "TerraceModulatorModule") == 0) {
    if (params_->points.size() > kCurvePoints) ReportCut(Name(), params_->points.size());
    // A terrace point is a single float, so the size is not halved here.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(params_->points.size(), kCurvePoints));
    terrace.Set(params_->points.data(), n);
    curveInputs.assign(params_->points.begin(), params_->points.begin() + n);
  } else if (std::strcmp(type, "ColourCurveModulatorModule") == 0) {
    // A key needs both a position and four colour floats, so the shorter list decides: 5 positions
    // with 18 colour floats give 4 keys.
    const size_t keys = std::min(params_->points.size(), params_->colours.size() / 4);
    if (keys > kCurvePoints) ReportCut(Name(), keys);
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(keys, kCurvePoints));
    colourCurve.Set(params_->points.data(), params_->colours.data(), n);
    curveInputs.assign(params_->points.begin(), params_->points.begin() + n);
    curveOutputs.assign(params_->colours.begin(), params_->colours.begin() + 4 * n);
  } else if (std::strcmp(type, "ColourTableModule") == 0) {
    // Positions ca … cj: reading stops after the first equal to 1; none gives one key at 1.
    for (float p : params_->positions) {
      // Ten keys is the number of colour inputs the table type has (a to j); TableColours reads
      // input k + 1 for key k, so more keys would run past them. Positions 0.2, 1, 0.5 give two
      // keys, since the test for 1 follows the push.
      if (tablePositions.size() == 10) break;
      tablePositions.push_back(p);
      if (p == 1.0f) break;
    }
    if (tablePositions.empty()) tablePositions.push_back(1.0f);
  } else if (std::strcmp(type, "ColourCurveSwitchModule") == 0) {
    // Only reports here. The curves stay whole in the record and DrawColourCurve cuts the count
    // when drawing. The break keeps it to one report per module, however many curves are too long.
    for (const NoiseColourCurveParams& c : params_->curves) {
      const size_t keys = std::min(c.positions.size(), c.colours.size() / 4);
      if (keys > kCurvePoints) {
        ReportCut(Name(), keys);
        break;
      }
    }
  }
}

// Fills the outputs of types that have no evaluate rule. Nothing in the table rewrites them later,
// so what is stored here is what downstream modules and the Constants pass read for the module's
// life.
void TypedModule::SetInitialValues() {
  const char* type = type_->name;
  if (std::strcmp(type, "ConstantModule") == 0) {
    SetOutputValue(0, params_->value);
  } else if (std::strcmp(type, "ConstantColourModule") == 0) {
    SetOutputColour(0, params_->colour);
  } else if (std::strncmp(type, "KilnstarInput", 13) == 0) {
    // `at` walks the flat value list in output order, moving by 4 for a colour and by 1 for a
    // float. For kinds float, colour, colour, the outputs take entries 0, 1 to 4, and 5 to 8. When
    // the list runs short, the missing colour channels are 0 and the remaining floats keep the 0
    // from ResizeArrays.
    size_t at = 0;
    for (uint32_t j = 0; j < GetOutputCount(); ++j) {
      if (type_->kinds[j] == kNoiseColourOutput) {
        float c[4] = {};
        for (uint32_t k = 0; k < 4 && at < params_->inputValues.size(); ++k) c[k] = params_->inputValues[at++];
        SetOutputColour(j, c);
      } else if (at < params_->inputValues.size()) {
        SetOutputValue(j, params_->inputValues[at++]);
      }
    }
  }
}

// --- Rules shared by the tables --------------------------------------------------------------------

using Range = std::function<void(const TypedModule&, uint32_t, float*, float*)>;
using Evaluate = std::function<void(TypedModule&, float, float, float)>;
using Render = std::function<void(TypedModule&, const float*, const NoiseRenderContext&)>;

// The bounds are captured by value, because the returned rule lives in the type table long after
// this call.
Range Fixed(float lo, float hi) {
  return [lo, hi](const TypedModule&, uint32_t, float* l, float* h) {
    *l = lo;
    *h = hi;
  };
}

// Bounds a two-argument operation over a box by trying its four corners, which is exact when op is
// monotonic in each argument over that box. For a product with a in [−1, 2] and b in [−3, 4] the
// corners are 3, −4, −6 and 8, so the range is [−6, 8]; multiplying just the lows and the highs
// would give [3, 8].
void Corners(float a0, float a1, float b0, float b1, float (*op)(float, float), float* lo, float* hi) {
  const float v[4] = {op(a0, b0), op(a0, b1), op(a1, b0), op(a1, b1)};
  *lo = std::min(std::min(v[0], v[1]), std::min(v[2], v[3]));
  *hi = std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
}

// For types whose result exists only in their passes: CPU readers downstream get a definite 0 on
// each output.
Evaluate Zero() {
  return [](TypedModule& m, float, float, float) {
    for (uint32_t j = 0; j < m.GetOutputCount(); ++j) m.SetOutputValue(j, 0.0f);
  };
}

// Evaluates a float rule of the inputs' values.
Evaluate Value(float (*rule)(const TypedModule&)) {
  // The rule is a plain function pointer, so it takes only lambdas without captures. It ignores
  // the position and reads the sources' stored values, so the sources must have been evaluated
  // before this module.
  return [rule](TypedModule& m, float, float, float) { m.SetOutputValue(0, rule(m)); };
}

o3dTexture* In(const TypedModule& m, uint32_t i) { return m.InputTarget(i); }

// The sum of p^i over i < octaves, powers accumulated in single precision.
float PowerSum(float p, uint32_t octaves) {
  // For p = 0.5 and 3 octaves this is 1 + 0.5 + 0.25 = 1.75; no octaves gives 0. The limit of 64
  // keeps a huge octave count from a document from turning into a long loop.
  float sum = 0.0f, power = 1.0f;
  for (uint32_t i = 0; i < octaves && i < 64; ++i) {
    sum += power;
    power *= p;
  }
  return sum;
}

// A NoiseGenerators pass: `plain` inputs from input 0 on into the first
// slots, the warp inputs (the last three when `warped`) into the warp slots;
// `warpStep` is added to the technique when any warp input is present.
struct GeneratorCall {
  // The order is the texture slot order, which need not be the input order: {1, 2, 0} puts input 1
  // in slot 0, input 2 in slot 1 and input 0 in slot 2.
  std::vector<uint32_t> slots;  // module input feeding texture slot k
  bool warp = false;
  int32_t technique = 0;
  // Distance from a plain technique to its warped twin. Types that draw three outputs keep three
  // plain techniques together and then three warped ones, so they use 3; single-output types use
  // 1.
  int32_t warpStep = 1;
  // For types with one technique that takes the warp slots whether or not anything is connected to
  // them.
  bool alwaysWarp = false;
  bool invert = true;  // false: the flag is passed clear
  bool collisions = false;
};

// Draws one output of a generator type. It answers false without drawing when the graph gave the
// output no target; otherwise the result is that of the pass.
bool RunGenerator(TypedModule& m, const float* generation, const NoiseRenderContext& c, const GeneratorCall& call,
                  uint32_t output, int32_t techniqueOffset, int32_t octaves, int32_t iterations, uint8_t mask,
                  float angle, bool seeded) {
  o3dTexture* target = m.OutputTarget(output);
  if (target == nullptr) return false;
  o3dTexture* inputs[NoisePass::kGeneratorInputs] = {};
  // Slots that no input feeds, or whose input is unconnected or cut, stay null.
  for (size_t k = 0; k < call.slots.size() && k < NoisePass::kGeneratorInputs; ++k) inputs[k] = In(m, call.slots[k]);
  o3dTexture* warp[3] = {};
  if (call.warp) {
    // Warping types must list x, y and z as their last three inputs; with fewer than three inputs
    // in all the subtraction would wrap. A type with three inputs of its own has six, so the warp
    // starts at input 3.
    const uint32_t first = m.GetInputCount() - 3;
    for (uint32_t k = 0; k < 3; ++k) warp[k] = In(m, first + k);
  }
  int32_t technique = call.technique + techniqueOffset;
  // For technique 32 with a step of 3, output 1 draws with 33 when there is no warp and with 32 +
  // 1 + 3 = 36 when there is.
  if (call.warp && !call.alwaysWarp && NoisePass::IsWarped(warp)) technique += call.warpStep;
  NoiseGeneratorSettings s;
  s.octaves = octaves;
  s.iterations = iterations;
  s.seed = seeded ? static_cast<int32_t>(m.Seed()) : 0;
  s.angle = angle;
  s.mask = mask;
  s.invert = call.invert && m.Inverted() ? 1 : 0;
  // Declared outside the branch because s.collisions points into it and has to stay valid until
  // the pass below has run.
  uint32_t list[NoisePass::kCollisionEntries];
  if (call.collisions) {
    const uint32_t n = NoisePass::FindCraterCollisions(m.Seed(), NoisePass::kCollisionEntries, list);
    // Entries past the list hold −1, which no candidate index takes.
    for (uint32_t i = n; i < NoisePass::kCollisionEntries; ++i) list[i] = 0xffffffffu;
    s.collisions = list;
  }
  return NoisePass::Generator(generation, c.device, target, inputs, warp, s, technique);
}

// Builds a render rule around RunGenerator. `call` is captured by copy, so a local GeneratorCall
// in BuildTypes may go out of scope. With perOutput, output j uses the technique j places after
// the base one, which relies on a type's techniques being consecutive; without it only output 0 is
// drawn.
Render Generator(GeneratorCall call, bool octaves, bool iterations, bool perOutput, bool seeded = true) {
  return [call, octaves, iterations, perOutput, seeded](TypedModule& m, const float* generation,
                                                        const NoiseRenderContext& c) {
    // The record is read only by types that use octaves or iterations; the others pass 0.
    const int32_t o = octaves ? static_cast<int32_t>(m.P().octaves) : 0;
    const int32_t it = iterations ? static_cast<int32_t>(m.P().iterations) : 0;
    const uint32_t outputs = perOutput ? m.GetOutputCount() : 1;
    for (uint32_t j = 0; j < outputs; ++j) {
      RunGenerator(m, generation, c, call, j, static_cast<int32_t>(j), o, it, 0, 0.0f, seeded);
    }
  };
}

// The identity slot order: Seq(3) is {0, 1, 2}, which feeds the first three inputs to the first
// three texture slots.
std::vector<uint32_t> Seq(uint32_t n) {
  std::vector<uint32_t> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

// Makes the pass rule of the operators: input i goes to texture slot i, with null for an
// unconnected one. The pass takes six textures, so the loop stops there.
Render Blend(int32_t technique, uint32_t inputs) {
  return [technique, inputs](TypedModule& m, const float*, const NoiseRenderContext& c) {
    o3dTexture* target = m.OutputTarget(0);
    if (target == nullptr) return;
    o3dTexture* in[6] = {};
    for (uint32_t i = 0; i < inputs && i < 6; ++i) in[i] = In(m, i);
    NoisePass::Blend(c.device, target, in, technique, m.Inverted());
  };
}

// A colour blend's CPU value: lerp(A, mode(A, B), Control) per channel.
Evaluate ColourBlend(float (*mode)(float, float)) {
  // With A = 0.2, B = 0.5, a product as the mode and Control = 0.5, a channel gives 0.2 + (0.1 −
  // 0.2) * 0.5 = 0.15. An unconnected Control reads 0 and leaves A unchanged. The fourth channel
  // is blended like the other three.
  return [mode](TypedModule& m, float, float, float) {
    float a[4], b[4], r[4];
    m.InputColour(0, a);
    m.InputColour(1, b);
    const float control = m.InputValue(2);
    for (int k = 0; k < 4; ++k) r[k] = a[k] + (mode(a[k], b[k]) - a[k]) * control;
    m.SetOutputColour(0, r);
  };
}

// Like Blend, but for the passes that take five textures. The loop has no bound of its own, so
// `inputs` must not exceed 5.
Render Modulate(int32_t technique, uint32_t inputs) {
  return [technique, inputs](TypedModule& m, const float*, const NoiseRenderContext& c) {
    o3dTexture* target = m.OutputTarget(0);
    if (target == nullptr) return;
    o3dTexture* in[5] = {};
    for (uint32_t i = 0; i < inputs; ++i) in[i] = In(m, i);
    NoisePass::Modulate(c.device, target, in, technique, m.Inverted());
  };
}

// A constant pass per output: the value or the colour the module holds.
Render Constants() {
  return [](TypedModule& m, const float*, const NoiseRenderContext& c) {
    for (uint32_t j = 0; j < m.GetOutputCount(); ++j) {
      o3dTexture* target = m.OutputTarget(j);
      // An output nobody asked for is skipped and the later ones are still drawn.
      if (target == nullptr) continue;
      if (m.GetOutputKinds()[j] == kNoiseColourOutput) {
        float colour[4];
        m.OutputColour(j, colour);
        NoisePass::ConstantColour(c.device, target, colour, m.Inverted());
      } else {
        NoisePass::ConstantValue(c.device, target, m.OutputValue(j), m.Inverted());
      }
    }
  };
}

// Bounds of 0 and 0 for colour outputs, whose rules compute no range.
Range Colour0() { return Fixed(0.0f, 0.0f); }

// The pass of a colour curve over positions and colours.
void DrawColourCurve(TypedModule& m, const NoiseRenderContext& c, uint32_t input, const float* positions,
                     const float* colours, uint32_t count) {
  // The count is cut here as well, because the curve-switch type hands over curves straight from
  // the record, at their full length.
  o3dTexture* target = m.OutputTarget(0);
  if (target == nullptr) return;
  NoisePass::ColourCurve(c.device, target, In(m, input), positions, colours, std::min(count, kCurvePoints),
                         m.Inverted());
}

// The colour table's key colours: the CPU colours of the outputs feeding a … j.
std::vector<float> TableColours(const TypedModule& m) {
  // Input 0 is the value to look up, so key k takes its colour from input k + 1. Unconnected keys
  // stay at four zeros. The list is rebuilt on each call because the sources' colours can change
  // between evaluations.
  std::vector<float> colours(4 * m.tablePositions.size(), 0.0f);
  for (size_t k = 0; k < m.tablePositions.size(); ++k) m.InputColour(static_cast<uint32_t>(k + 1), &colours[4 * k]);
  return colours;
}

// These constants are constructed during static initialization and BuildTypes copies them. The
// type table must therefore not be asked for from another file's static initializers, which might
// run first and copy empty lists.
const std::vector<const char*> kOut = {"out"};
const std::vector<uint32_t> kFloat = {kNoiseFloatOutput};
const std::vector<uint32_t> kColour = {kNoiseColourOutput};
const std::vector<const char*> kXyz = {"x", "y", "z"};
const std::vector<uint32_t> kFloat3 = {0, 0, 0};

// Takes `a` by value and appends to that copy: Join({"frequency"}, kXyz) gives frequency, x, y, z,
// which keeps the warp inputs last, where RunGenerator looks for them.
std::vector<const char*> Join(std::vector<const char*> a, const std::vector<const char*>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

float Mul(float a, float b) { return a * b; }
float DivCorner(float a, float b) { return a * (1.0f / b); }
float PowCorner(float a, float b) { return std::pow(a, b); }

// --- The table -----------------------------------------------------------------------------------

std::vector<ModuleType> BuildTypes() {
  // The rows follow ModuleType's field order. The input indices in the rules count along a row's
  // own input list, so inserting an input means renumbering its rules. The order of the rows is
  // also the order NoiseModuleTypeNames reports.
  std::vector<ModuleType> t;
  auto generatorRange = [](bool billow) {
    return [billow](const TypedModule& m, uint32_t, float* lo, float* hi) {
      // The amplitudes sum as powers of the persistence (input 2), taken at its upper bound. With
      // 0.5 and 6 octaves the sum is 1.96875, which gives ±1.96875 for Perlin and −1.46875 to
      // 2.46875 for Billow.
      const float s = PowerSum(m.InputMax(2), m.P().octaves);
      *lo = billow ? 0.5f - s : -s;
      *hi = billow ? 0.5f + s : s;
    };
  };
  // Generators.
  t.push_back({"BillowModule", Join({"frequency", "lacunarity", "persistence"}, kXyz), 3, kOut, kFloat, true, true,
               true, generatorRange(true), Zero(), Generator({Seq(3), true, 4}, true, false, false)});
  t.push_back({"PerlinModule", Join({"frequency", "lacunarity", "persistence"}, kXyz), 3, kOut, kFloat, true, true,
               true, generatorRange(false), Zero(), Generator({Seq(3), true, 0}, true, false, false)});
  t.push_back({"RidgedMultifractalModule", Join({"frequency", "lacunarity"}, kXyz), 2, kOut, kFloat, true, true, true,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) {
                 // Here each octave is weighted by 1 / lacunarity. At 2 with 6 octaves the upper
                 // bound is 2 * 1.96875 − 1 = 2.9375.
                 const float l = m.InputMax(1);
                 *lo = -1.0f;
                 *hi = 2.0f * PowerSum(1.0f / l, m.P().octaves) - 1.0f;
               },
               [](TypedModule& m, float x, float y, float z) {
                 // The tables come in through SetPermutationTables; until both are there the CPU
                 // value is 0.
                 if (m.Perm() == nullptr || m.PermMod12() == nullptr) return m.SetOutputValue(0, 0.0f);
                 noise::RidgedSimplexEvaluator r;
                 // Only the low 8 bits of the seed take part on the CPU: a seed of 300 acts as 44.
                 r.seed = static_cast<uint8_t>(m.Seed());
                 r.octaveCount = std::min<uint32_t>(m.P().octaves, noise::RidgedSimplexEvaluator::kMaxOctaves);
                 // The warp inputs are added to the point before evaluation, and an unconnected
                 // one adds 0.
                 m.SetOutputValue(0, r.Evaluate(x + m.InputValue(2), y + m.InputValue(3), z + m.InputValue(4), m.Perm(),
                                                m.PermMod12()));
               },
               Generator({Seq(2), true, 2}, true, false, false)});
  t.push_back({"VoronoiModule", Join({"frequency", "displacement"}, kXyz), 2, kOut, kFloat, true, true, false,
               Fixed(-1, 1), Zero(), [](TypedModule& m, const float* g, const NoiseRenderContext& c) {
                 // The flag picks another technique pair and drops the displacement input: the
                 // distance form feeds only the frequency and uses 8, or 9 when warped; the plain
                 // form feeds both inputs and uses 6 or 7.
                 const bool distance = m.P().flag;
                 GeneratorCall call{distance ? std::vector<uint32_t>{0} : Seq(2), true, distance ? 8 : 6};
                 RunGenerator(m, g, c, call, 0, 0, 0, 0, 0, 0.0f, true);
               }});
  // Works on the CPU only: it has no inputs, takes its frequency from the record, and its null
  // render rule leaves an assigned target undrawn.
  t.push_back({"VoronoiLinesModule",
               {},
               0,
               kOut,
               kFloat,
               true,
               true,
               false,
               Fixed(-1, 1),
               [](TypedModule& m, float x, float y, float z) {
                 noise::VoronoiLinesEvaluator v;
                 v.frequency = m.P().frequency;
                 v.seed = m.Seed();
                 m.SetOutputValue(0, v.Evaluate(x, y, z));
               },
               nullptr});
  // One technique serves warped and unwarped use alike, so the step is 0 and alwaysWarp is set;
  // the warp textures are still handed to the pass.
  t.push_back({"DiscreteVoronoiModule", Join({"frequency", "probability"}, kXyz), 2, kOut, kFloat, true, true, false,
               Fixed(-1, 1), Zero(), Generator({Seq(2), true, 40, 0, true}, false, false, false)});
  t.push_back({"VoronoiEdgesModule", Join({"frequency"}, kXyz), 1, kOut, kFloat, true, true, false, Fixed(0, 1), Zero(),
               Generator({Seq(1), true, 41, 0, true}, false, false, false)});
  t.push_back({"LargeDotsModule", Join({"amount", "minRadius", "maxRadius"}, kXyz), 3, kOut, kFloat, true, true, false,
               Fixed(-1, 1), Zero(), Generator({Seq(3), true, 42, 0, true}, false, false, false)});
  // x, y and z are ordinary required inputs here, not warp inputs: they go to slots 0 to 2 and
  // `warp` is false.
  t.push_back({"RandomNumberModule",
               {"x", "y", "z"},
               3,
               kOut,
               kFloat,
               true,
               true,
               false,
               Fixed(-1, 1),
               Zero(),
               Generator({Seq(3), false, 48}, false, false, false)});
  t.push_back({"SwirlBandsMaskModule",
               Join({"frequency", "widthMin", "widthMax", "heightMin", "heightMax", "power"}, kXyz), 6, kOut, kFloat,
               true, true, false, Fixed(0, 1), Zero(), [](TypedModule& m, const float* g, const NoiseRenderContext& c) {
                 // The flag travels as the pass's mask byte, 1 or 0.
                 RunGenerator(m, g, c, GeneratorCall{Seq(6), true, 30}, 0, 0, 0, 0, m.P().flag ? 1 : 0, 0.0f, true);
               }});
  // Not seeded, so the pass gets seed 0. The rotation comes from the record as the pass's angle
  // and not from an input.
  t.push_back({"StripesModulatorModule", Join({"IN", "frequency", "spacing", "displacement"}, kXyz), 4, kOut, kFloat,
               false, false, false, Fixed(0, 1), Zero(),
               [](TypedModule& m, const float* g, const NoiseRenderContext& c) {
                 RunGenerator(m, g, c, GeneratorCall{Seq(4), true, 14}, 0, 0, 0, 0, 0, m.P().rotation, false);
               }});
  // The upper bound is that of heightRange, input 5; the other inputs do not enter the range.
  t.push_back({"Stripes2ModulatorModule",
               Join({"IN", "frequency", "spacing", "coverage", "displacement", "heightRange"}, kXyz), 6, kOut, kFloat,
               true, true, false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) {
                 *lo = 0.0f;
                 *hi = m.InputMax(5);
               },
               Zero(),
               [](TypedModule& m, const float* g, const NoiseRenderContext& c) {
                 RunGenerator(m, g, c, GeneratorCall{Seq(6), true, 16}, 0, 0, 0, 0, 0, m.P().rotation, true);
               }});
  {
    // Three outputs on techniques 32 to 34, and 35 to 37 when warped. The collision list is worked
    // out from the seed again for each output that has a target.
    GeneratorCall craters{Seq(4), true, 32, 3};
    craters.collisions = true;
    t.push_back({"LargeCratersModule",
                 Join({"radiusMin", "radiusMax", "coherency", "iterations"}, kXyz),
                 4,
                 {"height", "height_mask", "ejecta"},
                 kFloat3,
                 true,
                 true,
                 false,
                 Fixed(-1, 1),
                 Zero(),
                 Generator(craters, false, false, true)});
  }
  // Techniques 44 for the height and 45 for the mask. There are no warp inputs, and all three
  // inputs are required.
  t.push_back({"SimpleCratersModule",
               {"frequency", "probability", "planetRadius"},
               3,
               {"height", "height_mask"},
               {0, 0},
               true,
               true,
               false,
               Fixed(-1, 1),
               Zero(),
               Generator({Seq(3), false, 44}, false, false, true)});
  // The same layout as the simple craters, on techniques 46 and 47.
  t.push_back({"ComplexCratersModule",
               {"frequency", "probability", "planetRadius"},
               3,
               {"height", "height_mask"},
               {0, 0},
               true,
               true,
               false,
               Fixed(-1, 1),
               Zero(),
               Generator({Seq(3), false, 46}, false, false, true)});
  t.push_back({"EuropaLineaeModule",
               Join({"divisions", "thinness", "thinnessVar", "size", "sizeVar", "probability"}, kXyz), 6, kOut, kFloat,
               true, true, false, Fixed(-1, 1), Zero(), Generator({Seq(6), true, 43, 0, true}, false, false, false)});
  {
    // The ten inputs fill ten texture slots. With `invert` false, the record's inverted flag has
    // no effect on this type's pass; the clouds below are set up the same way.
    GeneratorCall gas{Seq(10), false, 38};
    gas.invert = false;
    t.push_back({"GasGiantModule",
                 {"frequency", "coherence", "windSpeed", "stormSizeMin", "stormSizeMax", "stormSizeBias",
                  "stormStrength", "turbulenceStrength", "bandDepthScale", "bandDepthPoleBias"},
                 10,
                 {"height"},
                 kFloat,
                 true,
                 true,
                 false,
                 Fixed(-1, 1),
                 Zero(),
                 Generator(gas, false, false, false)});
    GeneratorCall clouds{Seq(1), false, 39};
    clouds.invert = false;
    t.push_back({"CloudsModule",
                 {"coverage"},
                 1,
                 {"height"},
                 kFloat,
                 true,
                 true,
                 false,
                 Fixed(-1, 1),
                 Zero(),
                 Generator(clouds, false, false, false)});
  }
  // Coordinate and flow modules.
  t.push_back({"CurlPerlinModule",
               {"speed", "frequency", "lacunarity"},
               3,
               kXyz,
               kFloat3,
               true,
               true,
               false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) {
                 // The range is the speed's bounds times the iteration count: a speed of 0.25 to
                 // 0.5 over 4 iterations gives 1 to 2.
                 const float it = static_cast<float>(m.P().iterations);
                 *lo = m.InputMin(0) * it;
                 *hi = m.InputMax(0) * it;
               },
               Zero(),
               Generator({{1, 2, 0}, false, 10}, true, true, true)});
  // Seeded at construction but set not to follow, so SetSeedBase leaves it alone. The outputs use
  // techniques 18 to 20, or 21 to 23 when warped.
  t.push_back({"SwirlsModule", Join({"frequency", "size", "speed"}, kXyz), 3, kXyz, kFloat3, true, false, false,
               Fixed(0, 0), Zero(), Generator({Seq(3), true, 18, 3}, false, false, true)});
  // Eight inputs of its own and then the warp, on techniques 24 to 26, or 27 to 29 when warped.
  // Unlike the swirls it follows a new seed base.
  t.push_back(
      {"SwirlBandsModule",
       Join({"frequency", "speedMin", "speedMax", "widthMin", "widthMax", "heightMin", "heightMax", "power"}, kXyz), 8,
       kXyz, kFloat3, true, true, false, Fixed(0, 1), Zero(), Generator({Seq(8), true, 24, 3}, false, false, true)});
  t.push_back({"ScalePointModule",
               {"input"},
               1,
               kXyz,
               kFloat3,
               false,
               false,
               false,
               Fixed(0, 0),
               [](TypedModule& m, float x, float y, float z) {
                 // The outputs are offsets from the point and not the scaled point, hence the −1:
                 // a scale of 1.5 at x = 2 gives 1, and adding that to x gives 3. A scale of 1
                 // gives no offset.
                 const float s = m.InputValue(0) - 1.0f;
                 m.SetOutputValue(0, s * x);
                 m.SetOutputValue(1, s * y);
                 m.SetOutputValue(2, s * z);
               },
               [](TypedModule& m, const float* g, const NoiseRenderContext& c) {
                 // One pass per axis, with j telling the pass which one. An axis without a target
                 // is skipped on its own.
                 for (uint32_t j = 0; j < 3; ++j) {
                   if (o3dTexture* target = m.OutputTarget(j)) {
                     NoisePass::ScalePoint(g, c.device, target, In(m, 0), j, m.Inverted());
                   }
                 }
               }});
  t.push_back({"RotatePointModule",
               {"AngleX", "AngleY", "AngleZ"},
               3,
               kXyz,
               kFloat3,
               false,
               false,
               false,
               Fixed(0, 0),
               Zero(),
               [](TypedModule& m, const float* g, const NoiseRenderContext& c) {
                 // All three angles go to each axis pass, so the textures are looked up once. The
                 // CPU value of this type is 0 on each axis.
                 o3dTexture* in[3] = {In(m, 0), In(m, 1), In(m, 2)};
                 for (uint32_t j = 0; j < 3; ++j) {
                   if (o3dTexture* target = m.OutputTarget(j))
                     NoisePass::RotatePoint(g, c.device, target, in, j, m.Inverted());
                 }
               }});
  // Operators.
  t.push_back({"AddOperatorModule",
               {"A", "B"},
               2,
               kOut,
               kFloat,
               false,
               false,
               false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) {
                 *lo = m.InputMin(0) + m.InputMin(1);
                 *hi = m.InputMax(0) + m.InputMax(1);
               },
               Value([](const TypedModule& m) { return m.InputValue(0) + m.InputValue(1); }),
               Blend(27, 2)});
  // The bounds cross over: the lowest result takes B's highest value. With A in [0, 1] and B in
  // [2, 5] the range is [−5, −1].
  t.push_back({"SubOperatorModule",
               {"A", "B"},
               2,
               kOut,
               kFloat,
               false,
               false,
               false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) {
                 *lo = m.InputMin(0) - m.InputMax(1);
                 *hi = m.InputMax(0) - m.InputMin(1);
               },
               Value([](const TypedModule& m) { return m.InputValue(0) - m.InputValue(1); }),
               Blend(28, 2)});
  // The corner test covers negative factors, where the two low bounds need not give the lowest
  // product.
  t.push_back({"MultiplyOperatorModule",
               {"A", "B"},
               2,
               kOut,
               kFloat,
               false,
               false,
               false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) {
                 Corners(m.InputMin(0), m.InputMax(0), m.InputMin(1), m.InputMax(1), Mul, lo, hi);
               },
               Value([](const TypedModule& m) { return m.InputValue(0) * m.InputValue(1); }),
               Blend(29, 2)});
  t.push_back({"DivideOperatorModule",
               {"A", "B"},
               2,
               kOut,
               kFloat,
               false,
               false,
               false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) {
                 // A in [1, 2] and B in [2, 4] give the corners 0.5, 0.25, 1 and 0.5, so the range
                 // is [0.25, 1]. The corners bound the quotient while B's range keeps to one side
                 // of zero.
                 Corners(m.InputMin(0), m.InputMax(0), m.InputMin(1), m.InputMax(1), DivCorner, lo, hi);
               },
               Value([](const TypedModule& m) { return m.InputValue(0) / m.InputValue(1); }),
               Blend(30, 2)});
  t.push_back({"ExponentialCurveModule",
               {"Base", "Exponent"},
               2,
               kOut,
               kFloat,
               false,
               false,
               false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) {
                 // A base in [2, 3] with an exponent in [1, 2] gives 2, 4, 3 and 9, so the range
                 // is [2, 9].
                 Corners(m.InputMin(0), m.InputMax(0), m.InputMin(1), m.InputMax(1), PowCorner, lo, hi);
               },
               Value([](const TypedModule& m) { return std::pow(m.InputValue(0), m.InputValue(1)); }),
               Blend(33, 2)});
  // The range that spans two inputs, for types whose result lies between them or is one of them. A
  // in [0, 1] and B in [−2, 0.5] give [−2, 1]. With the same input twice it passes that input's
  // range through, which the no-op types use.
  auto spanRange = [](uint32_t a, uint32_t b) {
    return [a, b](const TypedModule& m, uint32_t, float* lo, float* hi) {
      *lo = std::min(m.InputMin(a), m.InputMin(b));
      *hi = std::max(m.InputMax(a), m.InputMax(b));
    };
  };
  t.push_back({"MixOperatorModule",
               {"A", "B", "Mask"},
               3,
               kOut,
               kFloat,
               false,
               false,
               false,
               spanRange(0, 1),
               Value([](const TypedModule& m) {
                 // A mask of 0 gives A and 1 gives B: for A = 4, B = 8 and a mask of 0.25 the
                 // result is 3 + 2 = 5. The mask is not clamped, so the span of A and B bounds the
                 // result for masks from 0 to 1.
                 const float mask = m.InputValue(2);
                 return (1.0f - mask) * m.InputValue(0) + mask * m.InputValue(1);
               }),
               Blend(31, 3)});
  // Both bounds take the smaller side: A in [0, 5] and B in [2, 3] give [0, 3], since the result
  // cannot exceed either upper bound.
  t.push_back({"MinOperatorModule",
               {"A", "B"},
               2,
               kOut,
               kFloat,
               false,
               false,
               false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) {
                 *lo = std::min(m.InputMin(0), m.InputMin(1));
                 *hi = std::min(m.InputMax(0), m.InputMax(1));
               },
               Value([](const TypedModule& m) { return std::min(m.InputValue(0), m.InputValue(1)); }),
               Blend(19, 2)});
  // The mirror of the minimum: A in [0, 5] and B in [2, 3] give [2, 5].
  t.push_back({"MaxOperatorModule",
               {"A", "B"},
               2,
               kOut,
               kFloat,
               false,
               false,
               false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) {
                 *lo = std::max(m.InputMin(0), m.InputMin(1));
                 *hi = std::max(m.InputMax(0), m.InputMax(1));
               },
               Value([](const TypedModule& m) { return std::max(m.InputValue(0), m.InputValue(1)); }),
               Blend(20, 2)});
  t.push_back({"ScaleBiasOperatorModule",
               {"IN", "scale", "bias"},
               3,
               kOut,
               kFloat,
               false,
               false,
               false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) {
                 // The product's corners first, then the bias. Taking the min and max of both bias
                 // bounds keeps the order right even if a source reports them reversed. IN in [0,
                 // 1], a scale of 2 and a bias of −1 give [−1, 1].
                 Corners(m.InputMin(0), m.InputMax(0), m.InputMin(1), m.InputMax(1), Mul, lo, hi);
                 *lo += std::min(m.InputMin(2), m.InputMax(2));
                 *hi += std::max(m.InputMin(2), m.InputMax(2));
               },
               Value([](const TypedModule& m) { return m.InputValue(0) * m.InputValue(1) + m.InputValue(2); }),
               Blend(21, 3)});
  t.push_back({"AutoScaleModule",
               {"IN", "min", "max"},
               3,
               kOut,
               kFloat,
               false,
               false,
               false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) {
                 *lo = m.InputMin(1);
                 *hi = m.InputMax(2);
               },
               Value([](const TypedModule& m) {
                 // Needs the range the source reports as well as its value, so a change to a
                 // source type's range rule changes this module's result too.
                 return noise::AutoScaleValue(m.InputValue(0), m.InputMin(0), m.InputMax(0), m.InputValue(1),
                                              m.InputValue(2));
               }),
               [](TypedModule& m, const float*, const NoiseRenderContext& c) {
                 if (o3dTexture* target = m.OutputTarget(0)) {
                   // The source's bounds go to the pass as two numbers, fixed for the whole
                   // target, while min and max are textures and can differ from texel to texel.
                   NoisePass::AutoScale(c.device, target, In(m, 0), m.InputMin(0), m.InputMax(0), In(m, 1), In(m, 2),
                                        m.Inverted());
                 }
               }});
  // The bounds are IN's own, narrowed by the lowest `min` and the highest `max`. IN in [−1, 3]
  // clamped to 0 and 1 gives [0, 1], while IN in [0.2, 0.4] keeps its own range.
  t.push_back(
      {"ClampOperatorModule",
       {"IN", "min", "max"},
       3,
       kOut,
       kFloat,
       false,
       false,
       false,
       [](const TypedModule& m, uint32_t, float* lo, float* hi) {
         *lo = std::max(m.InputMin(0), m.InputMin(1));
         *hi = std::min(m.InputMax(0), m.InputMax(2));
       },
       Value([](const TypedModule& m) { return noise::ClampValue(m.InputValue(0), m.InputValue(1), m.InputValue(2)); }),
       Blend(24, 3)});
  // The range covers Lower and Upper only; the control and the two bounds decide between them and
  // add nothing to it.
  t.push_back({"SelectOperatorModule",
               {"Lower", "Upper", "Control", "lowerBound", "upperBound"},
               5,
               kOut,
               kFloat,
               false,
               false,
               false,
               spanRange(0, 1),
               Value([](const TypedModule& m) {
                 return noise::SelectValue(m.InputValue(0), m.InputValue(1), m.InputValue(2), m.InputValue(3),
                                           m.InputValue(4));
               }),
               Blend(25, 5)});
  // The falloff is the sixth input, which fills the last texture slot Blend has.
  t.push_back({"SelectFalloffOperatorModule",
               {"Lower", "Upper", "Control", "lowerBound", "upperBound", "edgeFalloff"},
               6,
               kOut,
               kFloat,
               false,
               false,
               false,
               spanRange(0, 1),
               Value([](const TypedModule& m) {
                 return noise::SelectWithFalloff(m.InputValue(0), m.InputValue(1), m.InputValue(2), m.InputValue(3),
                                                 m.InputValue(4), m.InputValue(5));
               }),
               Blend(26, 6)});
  // Sixteen inputs, of which only IN is required. The choice is made in the pass alone: the CPU
  // value is 0, and a case without a source reaches the pass as null.
  t.push_back({"SwitchModule",
               {"IN", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o"},
               1,
               kOut,
               kFloat,
               false,
               false,
               false,
               Fixed(-1, 0),
               Zero(),
               [](TypedModule& m, const float*, const NoiseRenderContext& c) {
                 // Sixteen textures are more than Blend takes, so this type fills its own array.
                 o3dTexture* target = m.OutputTarget(0);
                 if (target == nullptr) return;
                 o3dTexture* in[16];
                 for (uint32_t i = 0; i < 16; ++i) in[i] = In(m, i);
                 NoisePass::Switch(c.device, target, in, m.Inverted());
               }});
  t.push_back({"FloatNoOpModule",
               {"IN"},
               1,
               kOut,
               kFloat,
               false,
               false,
               false,
               spanRange(0, 0),
               Value([](const TypedModule& m) { return m.InputValue(0); }),
               [](TypedModule& m, const float*, const NoiseRenderContext& c) {
                 // A copy made by scaling with 1 and adding 0; the inverted flag is still passed
                 // on.
                 if (o3dTexture* target = m.OutputTarget(0)) {
                   NoisePass::ScaleBiasConst(c.device, target, In(m, 0), 1.0f, 0.0f, m.Inverted());
                 }
               }});
  // Modulators.
  t.push_back({"CurveModulatorModule",
               {"IN"},
               1,
               kOut,
               kFloat,
               false,
               false,
               false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) { m.floatCurve.SampledRange(lo, hi); },
               [](TypedModule& m, float, float, float) {
                 // With no points the output is not written and keeps the 0 it got at
                 // construction.
                 if (m.floatCurve.Count() > 0) m.SetOutputValue(0, m.floatCurve.Evaluate(m.InputValue(0)));
               },
               [](TypedModule& m, const float*, const NoiseRenderContext& c) {
                 if (o3dTexture* target = m.OutputTarget(0)) {
                   NoisePass::Curve(c.device, target, In(m, 0), m.curveInputs.data(), m.curveOutputs.data(),
                                    static_cast<uint32_t>(m.curveInputs.size()), m.Inverted());
                 }
               }});
  t.push_back({"TerraceModulatorModule",
               {"IN"},
               1,
               kOut,
               kFloat,
               false,
               false,
               false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) {
                 // Takes the first and the last point as the bounds, which is right for points
                 // held in ascending order. No points gives 0 and 0.
                 const uint32_t n = m.terrace.Count();
                 *lo = n > 0 ? m.terrace.Points()[0] : 0.0f;
                 *hi = n > 0 ? m.terrace.Points()[n - 1] : 0.0f;
               },
               [](TypedModule& m, float, float, float) {
                 // Without points the output keeps its initial 0.
                 if (m.terrace.Count() > 0) m.SetOutputValue(0, m.terrace.Evaluate(m.InputValue(0)));
               },
               [](TypedModule& m, const float*, const NoiseRenderContext& c) {
                 if (o3dTexture* target = m.OutputTarget(0)) {
                   NoisePass::Terrace(c.device, target, In(m, 0), m.curveInputs.data(),
                                      static_cast<uint32_t>(m.curveInputs.size()), false, m.Inverted());
                 }
               }});
  // Shared by the next two types. Their range spans inputs 3 and 4 with a min and a max, so an
  // outputMin above outputMax still gives bounds in order.
  const std::vector<const char*> stepInputs = {"input", "inputMin", "inputMax", "outputMin", "outputMax"};
  t.push_back({"SmoothStepModule", stepInputs, 5, kOut, kFloat, false, false, false, spanRange(3, 4),
               Value([](const TypedModule& m) {
                 return noise::SmoothStepValue(m.InputValue(0), m.InputValue(1), m.InputValue(2), m.InputValue(3),
                                               m.InputValue(4));
               }),
               Modulate(3, 5)});
  t.push_back({"LinearScaleModule", stepInputs, 5, kOut, kFloat, false, false, false, spanRange(3, 4),
               Value([](const TypedModule& m) {
                 return noise::SmoothStepValue(m.InputValue(0), m.InputValue(1), m.InputValue(2), m.InputValue(3),
                                               m.InputValue(4));
               }),
               Modulate(5, 5)});
  // Only three of the five texture slots are used; Modulate leaves the other two null.
  t.push_back({"BellCurveModule",
               {"IN", "Center", "Falloff"},
               3,
               kOut,
               kFloat,
               false,
               false,
               false,
               Fixed(0, 1),
               Value([](const TypedModule& m) {
                 return noise::BellCurveValue(m.InputValue(0), m.InputValue(1), m.InputValue(2));
               }),
               Modulate(4, 3)});
  t.push_back({"EquatorModule",
               {},
               0,
               kOut,
               kFloat,
               false,
               false,
               false,
               Fixed(0, 1),
               [](TypedModule& m, float x, float y, float z) {
                 // Depends on the point alone, so the CPU value can be taken without evaluating
                 // another module first.
                 m.SetOutputValue(0, noise::EquatorAt({x, y, z}));
               },
               [](TypedModule& m, const float* g, const NoiseRenderContext& c) {
                 if (o3dTexture* target = m.OutputTarget(0)) NoisePass::Equator(g, c.device, target, m.Inverted());
               }});
  // Colour modules.
  t.push_back({"ColourCurveModulatorModule",
               {"IN"},
               1,
               kOut,
               kColour,
               false,
               false,
               false,
               Colour0(),
               [](TypedModule& m, float, float, float) {
                 // An empty curve leaves the stored colour as it was, four zeros from
                 // construction.
                 if (m.colourCurve.Count() == 0) return;
                 float c[4];
                 m.colourCurve.Evaluate(m.InputValue(0), c);
                 m.SetOutputColour(0, c);
               },
               [](TypedModule& m, const float*, const NoiseRenderContext& c) {
                 DrawColourCurve(m, c, 0, m.curveInputs.data(), m.curveOutputs.data(),
                                 static_cast<uint32_t>(m.curveInputs.size()));
               }});
  // Only "in" is required. The keys in use are as many as tablePositions holds, and one of them
  // without a source has a colour of four zeros.
  t.push_back({"ColourTableModule",
               {"in", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j"},
               1,
               kOut,
               kColour,
               false,
               false,
               false,
               Colour0(),
               [](TypedModule& m, float, float, float) {
                 // The curve is set up anew on each evaluation because its colours come from other
                 // modules. Those sources must have been evaluated first, or the keys hold their
                 // earlier colours.
                 const std::vector<float> colours = TableColours(m);
                 noise::ColourCurve curve;
                 curve.Set(m.tablePositions.data(), colours.data(), static_cast<uint32_t>(m.tablePositions.size()));
                 float c[4];
                 curve.Evaluate(m.InputValue(0), c);
                 m.SetOutputColour(0, c);
               },
               [](TypedModule& m, const float*, const NoiseRenderContext& c) {
                 // The pass takes the key colours from the sources' CPU colours and not from their
                 // targets. Sources of a to j therefore need their CPU values ready before this
                 // module is rendered; only "in" is read as a texture.
                 const std::vector<float> colours = TableColours(m);
                 DrawColourCurve(m, c, 0, m.tablePositions.data(), colours.data(),
                                 static_cast<uint32_t>(m.tablePositions.size()));
               }});
  t.push_back({"ColourCurveSwitchModule",
               {"Switch", "Val"},
               2,
               kOut,
               kColour,
               false,
               false,
               false,
               Colour0(),
               nullptr,
               [](TypedModule& m, const float*, const NoiseRenderContext& c) {
                 // Picks one curve for the whole target, from a single texel of the switch input,
                 // and draws it over the Val input. There is no evaluate rule, so the CPU colour
                 // stays at zero.
                 const std::vector<NoiseColourCurveParams>& curves = m.P().curves;
                 o3dTexture* control = In(m, 0);
                 // Leaves before the read-back when there is nothing to draw. The empty test also
                 // keeps curves.size() − 1 below from wrapping.
                 if (curves.empty() || control == nullptr || m.OutputTarget(0) == nullptr) return;
                 // Texel (0, 0) of the switch input, read back.
                 float value = 0.0f;
                 // The switch input's pass must have been drawn before this read. Unlock is called
                 // only after a lock that gave memory, and Release in either case. If the surface
                 // or the lock fails, the value stays 0 and the first curve is used.
                 if (o3dSurface* s = control->GetSurface(0, 0)) {
                   const uint32_t rect[4] = {0, 0, 1, 1};
                   const o3dLockedRect r = s->Lock(rect, 1);
                   if (r.bits != nullptr) {
                     // Takes the first four bytes of the texel as a float, which needs a switch
                     // target whose texels begin with a 32-bit float.
                     std::memcpy(&value, r.bits, sizeof(value));
                     s->Unlock();
                   }
                   s->Release();
                 }
                 uint32_t k = static_cast<uint32_t>(noise::TruncToInt(value));
                 // The unsigned compare catches both ends. With 3 curves, 5 becomes curve 2, and
                 // −1 turns into a huge unsigned number and also becomes curve 2.
                 if (k > curves.size() - 1) k = static_cast<uint32_t>(curves.size() - 1);
                 const NoiseColourCurveParams& curve = curves[k];
                 // As at construction, a key needs a position and four colour floats. This count
                 // is not cut yet; DrawColourCurve does that.
                 const uint32_t n = static_cast<uint32_t>(std::min(curve.positions.size(), curve.colours.size() / 4));
                 DrawColourCurve(m, c, 1, curve.positions.data(), curve.colours.data(), n);
               }});
  // Pairs the technique of the pass with the same blend as a CPU function. The two must agree, or
  // a colour read on the CPU would differ from the one drawn.
  struct BlendType {
    const char* name;
    int32_t technique;
    float (*mode)(float, float);
  };
  // Each mode works on one channel, with `a` from input A and `b` from input B; ColourBlend mixes
  // the result back by Control. Overlay changes formula at a = 0.5: with b = 0.5, a = 0.25 gives 2
  // * 0.25 * 0.5 = 0.25, and a = 0.75 gives 1 − 0.5 * 0.5 = 0.75.
  const BlendType blends[] = {
      {"ColourBlendNormalModule", 18, [](float, float b) { return b; }},
      {"ColourBlendDarkenModule", 9, [](float a, float b) { return std::min(a, b); }},
      {"ColourBlendMultiplyModule", 10, [](float a, float b) { return a * b; }},
      {"ColourBlendColourBurnModule", 11, [](float a, float b) { return noise::Saturate(1.0f - (1.0f - a) / b); }},
      {"ColourBlendLinearBurnModule", 12, [](float a, float b) { return a + b - 1.0f; }},
      {"ColourBlendLightenModule", 13, [](float a, float b) { return std::max(a, b); }},
      {"ColourBlendScreenModule", 14, [](float a, float b) { return 1.0f - (1.0f - a) * (1.0f - b); }},
      {"ColourBlendColourDodgeModule", 15, [](float a, float b) { return a / (1.0f - b); }},
      {"ColourBlendLinearDodgeModule", 16, [](float a, float b) { return a + b; }},
      {"ColourBlendOverlayModule", 17,
       [](float a, float b) { return a <= 0.5f ? 2.0f * a * b : 1.0f - (2.0f - 2.0f * a) * (1.0f - b); }},
  };
  // The ten modes differ only in name, technique and function, so one row pattern makes them all.
  for (const BlendType& b : blends) {
    t.push_back({b.name,
                 {"A", "B", "Control"},
                 3,
                 kOut,
                 kColour,
                 false,
                 false,
                 false,
                 Colour0(),
                 ColourBlend(b.mode),
                 Blend(b.technique, 3)});
  }
  t.push_back({"ColourNoOpModule",
               {"IN"},
               1,
               kOut,
               kColour,
               false,
               false,
               false,
               spanRange(0, 0),
               [](TypedModule& m, float, float, float) {
                 // InputColour spreads a float source over all four channels, so this type also
                 // turns a float into a grey colour.
                 float c[4];
                 m.InputColour(0, c);
                 m.SetOutputColour(0, c);
               },
               [](TypedModule& m, const float*, const NoiseRenderContext& c) {
                 if (o3dTexture* target = m.OutputTarget(0)) {
                   // Drawn with technique 27, the one AddOperatorModule uses, with the device's
                   // default texture as the second operand. The other four slots stay null.
                   o3dTexture* in[6] = {In(m, 0), c.device.defaultTexture};
                   NoisePass::Blend(c.device, target, in, 27, m.Inverted());
                 }
               }});
  // No evaluate rule: the colour set at construction stays, and Constants draws it.
  t.push_back({"ConstantColourModule", {}, 0, kOut, kColour, false, false, false, Colour0(), nullptr, Constants()});
  // Constants and inputs.
  t.push_back({"ConstantModule",
               {},
               0,
               kOut,
               kFloat,
               false,
               false,
               false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) { *lo = *hi = m.P().value; },
               nullptr,
               Constants()});
  t.push_back({"TextureModule",
               {},
               0,
               {"R", "G", "B"},
               kFloat3,
               false,
               false,
               false,
               Fixed(-1, 1),
               Zero(),
               [](TypedModule& m, const float* g, const NoiseRenderContext& c) {
                 // Without an item source there is no texture to fetch and the targets are left
                 // undrawn.
                 if (c.items == nullptr) return;
                 // The reference acquired here is given back by the Release after the loop. An
                 // output without a target uses continue, not return, so that the Release is still
                 // reached.
                 o3dTexture* texture = c.items->AcquireItemTexture(m.P().texture.c_str());
                 if (texture == nullptr) return;
                 for (uint32_t j = 0; j < 3; ++j) {
                   o3dTexture* target = m.OutputTarget(j);
                   if (target == nullptr) continue;
                   o3dTexture* inputs[NoisePass::kGeneratorInputs] = {texture};
                   o3dTexture* warp[3] = {};
                   // The settings keep their defaults, so neither a seed nor the inverted flag of
                   // this module reaches the pass. R, G and B use techniques 49, 50 and 51.
                   NoiseGeneratorSettings s;
                   NoisePass::Generator(g, c.device, target, inputs, warp, s, 49 + static_cast<int32_t>(j));
                 }
                 texture->Release();
               }});
  {
    // Names and kinds grow together and must stay the same length. Their order is also how
    // SetInitialValues cuts up the flat value list: 1 float, 7 colours (28 floats), 9 floats and a
    // last colour, 42 in all.
    std::vector<const char*> names = {"Cloud_AverageWindFactor"};
    std::vector<uint32_t> kinds = {0};
    static const char* const kColours[7] = {"Cloud_Colour0", "Cloud_Colour1", "Cloud_Colour2", "Cloud_Colour3",
                                            "Cloud_Colour4", "Cloud_Colour5", "Cloud_Colour6"};
    for (const char* n : kColours) {
      names.push_back(n);
      kinds.push_back(1);
    }
    for (const char* n : {"Cloud_BandFrequency", "Cloud_BandCoherancy", "Cloud_MinimumStormSize",
                          "Cloud_MaximumStormSize", "Cloud_StormSizeBias", "Cloud_StormStrength",
                          "Cloud_TurbulenceStrength", "Cloud_BandDepthScale", "Cloud_BandDepthPoleBias"}) {
      names.push_back(n);
      kinds.push_back(0);
    }
    // Comes last, so its colour takes entries 38 to 41 of the value list.
    names.push_back("AverageColour");
    kinds.push_back(1);
    t.push_back(
        {"KilnstarInputGasGiantModule", {}, 0, names, kinds, false, false, false, Fixed(-1, 1), nullptr, Constants()});
  }
  // Three colours, which take 12 entries of the value list.
  t.push_back({"KilnstarInputRockyPlanetModule",
               {},
               0,
               {"ColourSolids", "ColourLiquids", "ColourGases"},
               {1, 1, 1},
               false,
               false,
               false,
               Fixed(-1, 1),
               nullptr,
               Constants()});
  // Five floats, one entry each.
  t.push_back({"KilnstarInputGeneralModule",
               {},
               0,
               {"WaterMaterial", "WaterLevel", "IceCoverage", "CloudCoverage", "AtmosphereClass"},
               {0, 0, 0, 0, 0},
               false,
               false,
               false,
               Fixed(-1, 1),
               nullptr,
               Constants()});
  // The material packing's modules (no document names).
  t.push_back({"ChannelPackModule",
               {"in0", "in1", "in2", "in3"},
               0,
               kOut,
               kColour,
               false,
               false,
               false,
               Colour0(),
               [](TypedModule& m, float, float, float) {
                 // The inputs' colours lie end to end, so index 4 * input + channel finds any
                 // channel: 6 is channel 2 of in1. Output channel c takes its index from the c-th
                 // group of 4 bits, lowest first. A `channels` of 0xC840 gives indices 0, 4, 8 and
                 // 12, the first channel of each input. The mask with 15 keeps the index inside v.
                 float v[16];
                 for (uint32_t i = 0; i < 4; ++i) m.InputColour(i, &v[4 * i]);
                 float out[4];
                 for (uint32_t c = 0; c < 4; ++c) out[c] = v[(m.P().channels >> (4 * c)) & 15u];
                 m.SetOutputColour(0, out);
               },
               [](TypedModule& m, const float*, const NoiseRenderContext& c) {
                 if (o3dTexture* target = m.OutputTarget(0)) {
                   // The same 16-bit selector goes to the pass, and the inverted flag is not
                   // passed on.
                   o3dTexture* in[4] = {In(m, 0), In(m, 1), In(m, 2), In(m, 3)};
                   NoisePass::ChannelPack(c.device, target, in, m.P().channels);
                 }
               }});
  t.push_back({"ScaleBiasConstModule",
               {"IN"},
               1,
               kOut,
               kFloat,
               false,
               false,
               false,
               [](const TypedModule& m, uint32_t, float* lo, float* hi) {
                 // A negative scale swaps the ends, hence the min and max: a scale of −2 and a
                 // bias of 1 over [0, 1] give [−1, 1].
                 const float s = m.P().scale, b = m.P().bias;
                 *lo = std::min(s * m.InputMin(0), s * m.InputMax(0)) + b;
                 *hi = std::max(s * m.InputMin(0), s * m.InputMax(0)) + b;
               },
               Value([](const TypedModule& m) { return m.InputValue(0) * m.P().scale + m.P().bias; }),
               [](TypedModule& m, const float*, const NoiseRenderContext& c) {
                 if (o3dTexture* target = m.OutputTarget(0)) {
                   NoisePass::ScaleBiasConst(c.device, target, In(m, 0), m.P().scale, m.P().bias, m.Inverted());
                 }
               }});
  return t;
}

// Built on first use and never destroyed: a program's final shut-down
// takes the heaps its blocks came from, and a destructor run at exit would
// read them.
const std::vector<ModuleType>& Types() {
  // The static reference is initialised once, even if two threads arrive together. The vector does
  // not change afterwards, so pointers to its elements, such as type_ in each module, stay valid.
  static const std::vector<ModuleType>& types = *new std::vector<ModuleType>(BuildTypes());
  return types;
}

// Finds the row by name without regard to case, or answers null. It also finds the packing's two
// types, which CreateNoiseModule has to turn away itself.
const ModuleType* FindType(const char* name) {
  if (name == nullptr) return nullptr;
  for (const ModuleType& t : Types()) {
    if (strcasecmp(t.name, name) == 0) return &t;
  }
  return nullptr;
}

// The 64 names documents use, in the table's order (the packing's two last).
std::vector<const char*> DocumentNames() {
  std::vector<const char*> names;
  for (const ModuleType& t : Types()) {
    if (std::strcmp(t.name, "ChannelPackModule") != 0 && std::strcmp(t.name, "ScaleBiasConstModule") != 0) {
      names.push_back(t.name);
    }
  }
  return names;
}

}  // namespace

// The packing's types are refused here, so a document cannot make them by naming them. The result
// comes from a plain new: the caller must delete it, and a failed allocation throws.
NoiseModule* CreateNoiseModule(const char* typeName, const ModuleParams* params, uint32_t graphSeed, void* owner) {
  if (typeName == nullptr || strcasecmp(typeName, "ChannelPackModule") == 0 ||
      strcasecmp(typeName, "ScaleBiasConstModule") == 0) {
    return nullptr;
  }
  const ModuleType* type = FindType(typeName);
  return type != nullptr ? new TypedModule(type, params, graphSeed, owner) : nullptr;
}

const char* const* NoiseModuleTypeNames(uint32_t* count) {
  // Built once, so the returned array stays the same for later calls and the caller must not free
  // it.
  static const std::vector<const char*> names = DocumentNames();
  *count = static_cast<uint32_t>(names.size());
  return names.data();
}

// Looks the row up directly and so passes by the refusal in CreateNoiseModule. The type is not
// seeded, so the graph seed of 0 has no effect.
NoiseModule* CreateChannelPackModule(const ModuleParams* params, void* owner) {
  return new TypedModule(FindType("ChannelPackModule"), params, 0, owner);
}

NoiseModule* CreateScaleBiasConstModule(const ModuleParams* params, void* owner) {
  return new TypedModule(FindType("ScaleBiasConstModule"), params, 0, owner);
}

// The value is read from params->value at construction, so a later change to the record alters the
// range this module reports but not its output.
NoiseModule* CreateConstantModule(const ModuleParams* params, void* owner) {
  return new TypedModule(FindType("ConstantModule"), params, 0, owner);
}
