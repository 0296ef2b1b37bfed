/*
 * Makes one factory object per module type and keeps it in a fixed array, so that noise modules
 * can be created from a class key. Registration runs through Make, whose factory enters itself in
 * the registry on construction; look-ups then go to the registry, not the array, and Create calls
 * the stored function with the caller's three values. The name table, the generated creator
 * functions and the first slots of the array share one index, so their order must match.
 * RegisterNoiseModuleFactories must run before a look-up can succeed, and it may be run again.
 */
#include "galaxy/bodytextures/noise_module_factories.h"

#include <array>
#include <new>
#include <utility>

#include "galaxy/bodytextures/noise_module.h"

constinit FactoryRegistryCell gNoiseModuleFactoryRegistry{"noisemodule", nullptr, {}};

namespace {

constexpr const char* kRegisteredNames[] = {
    "AddOperatorModule",
    "AutoScaleModule",
    "BellCurveModule",
    "BillowModule",
    "ClampOperatorModule",
    "CloudsModule",
    "ColourBlendColourBurnModule",
    "ColourBlendColourDodgeModule",
    "ColourBlendDarkenModule",
    "ColourBlendLightenModule",
    "ColourBlendLinearBurnModule",
    "ColourBlendLinearDodgeModule",
    "ColourBlendMultiplyModule",
    "ColourBlendNormalModule",
    "ColourBlendOverlayModule",
    "ColourBlendScreenModule",
    "ColourCurveModulatorModule",
    "ColourCurveSwitchModule",
    "ColourNoOpModule",
    "ComplexCratersModule",
    "ConstantColourModule",
    "ConstantModule",
    "CurlPerlinModule",
    "CurveModulatorModule",
    "DiscreteVoronoiModule",
    "DivideOperatorModule",
    "EquatorModule",
    "EuropaLineaeModule",
    "ExponentialCurveModule",
    "FloatNoOpModule",
    "GasGiantModule",
    "LargeCratersModule",
    "LargeDotsModule",
    "LinearScaleModule",
    "MaxOperatorModule",
    "MinOperatorModule",
    "MixOperatorModule",
    "MultiplyOperatorModule",
    "PerlinModule",
    "RandomNumberModule",
    "RidgedMultifractalModule",
    "RotatePointModule",
    "ScaleBiasOperatorModule",
    "ScalePointModule",
    "SelectFalloffOperatorModule",
    "SelectOperatorModule",
    "SimpleCratersModule",
    "SmoothStepModule",
    "Stripes2ModulatorModule",
    "StripesModulatorModule",
    "SubOperatorModule",
    "SwirlBandsMaskModule",
    "SwirlBandsModule",
    "SwirlsModule",
    "SwitchModule",
    "TerraceModulatorModule",
    "VoronoiEdgesModule",
    "VoronoiLinesModule",
    "VoronoiModule",
};
constexpr uint32_t kNamedCount = sizeof kRegisteredNames / sizeof kRegisteredNames[0];
// 59 names and the three extra factories fill the 62 slots; adding a name without raising the
// count in the header stops the build.
static_assert(kNamedCount + 3 == kNoiseModuleFactoryCount);

// Each factory's global pointer, the named types first in the table's
// order, then the colour table, the channel pack and the scale-and-bias.
NoiseModuleFactory* gFactories[kNoiseModuleFactoryCount] = {};

// A create function is a plain pointer without captured state, so the name's index is baked into a
// separate instantiation for each type.
template <uint32_t kIndex>
NoiseModule* CreateNamed(const ModuleParams* params, uint32_t graphSeed, void* owner) {
  return CreateNoiseModule(kRegisteredNames[kIndex], params, graphSeed, owner);
}

NoiseModule* CreateColourTable(const ModuleParams* params, uint32_t graphSeed, void* owner) {
  return CreateNoiseModule("ColourTableModule", params, graphSeed, owner);
}
// Goes straight to the packing's own maker, because CreateNoiseModule refuses this type by name.
// The unnamed seed is there to fit CreateFunction.
NoiseModule* CreateChannelPack(const ModuleParams* params, uint32_t, void* owner) {
  return CreateChannelPackModule(params, owner);
}
NoiseModule* CreateScaleBiasConst(const ModuleParams* params, uint32_t, void* owner) {
  return CreateScaleBiasConstModule(params, owner);
}

template <uint32_t... kIndices>
constexpr auto MakeNamedCreators(std::integer_sequence<uint32_t, kIndices...>) {
  return std::array<NoiseModuleFactory::CreateFunction, sizeof...(kIndices)>{&CreateNamed<kIndices>...};
}
constexpr auto kNamedCreators = MakeNamedCreators(std::make_integer_sequence<uint32_t, kNamedCount>{});

// A filled slot is left alone, so a second run retries just the ones that failed. `ok` is only
// cleared here and not set, which lets one flag gather the result of a whole run.
void Make(uint32_t index, uint32_t classKey, NoiseModuleFactory::CreateFunction create, bool* ok) {
  if (gFactories[index] != nullptr) return;
  NoiseModuleFactory* factory = new (std::nothrow) NoiseModuleFactory(classKey, create);
  // A factory that did not get its key could not be found by a look-up, so it is dropped and its
  // slot stays null for a later try.
  if (factory != nullptr && !factory->IsRegistered()) {
    delete factory;
    factory = nullptr;
  }
  gFactories[index] = factory;
  if (factory == nullptr) *ok = false;
}

}  // namespace

// A failed allocation becomes null here; other exceptions pass on to the caller.
NoiseModule* NoiseModuleFactory::Create(const ModuleParams* params, uint32_t graphSeed, void* owner) const {
  try {
    return create_(params, graphSeed, owner);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const char* const* NoiseModuleFactoryNames(uint32_t* count) {
  *count = kNamedCount;
  return kRegisteredNames;
}

bool RegisterNoiseModuleFactories() {
  bool ok = true;
  for (uint32_t i = 0; i < kNamedCount; ++i) Make(i, ClassKeyOf(kRegisteredNames[i]), kNamedCreators[i], &ok);
  Make(kNamedCount, kColourTableModuleKey, &CreateColourTable, &ok);
  Make(kNamedCount + 1, kChannelPackModuleKey, &CreateChannelPack, &ok);
  Make(kNamedCount + 2, kScaleBiasConstModuleKey, &CreateScaleBiasConst, &ok);
  return ok;
}

void UnregisterNoiseModuleFactories() {
  // The slot is cleared before the delete, so the array holds no pointer to a dying factory and a
  // later registration can fill it again.
  for (NoiseModuleFactory*& slot : gFactories) {
    NoiseModuleFactory* factory = slot;
    slot = nullptr;
    delete factory;
  }
}

NoiseModuleFactory* FindNoiseModuleFactory(uint32_t classKey) {
  return static_cast<NoiseModuleFactory*>(FactoryRegistry::Find(gNoiseModuleFactoryRegistry, classKey));
}

NoiseModule* CreateNoiseModuleByKey(uint32_t classKey, const ModuleParams* params, uint32_t graphSeed, void* owner) {
  const NoiseModuleFactory* factory = FindNoiseModuleFactory(classKey);
  return factory != nullptr ? factory->Create(params, graphSeed, owner) : nullptr;
}
