// The noise module factory registry: one factory per module type in a
// class-factory registry of its own, keyed by the class key of the type
// name (ClassKeyOf: djb2 over the lower-cased name), so that a tool can
// make a module from its type key alone. The document loader does not use
// it; it names types through CreateNoiseModule.
//
// Registered: the 59 document types that tools make by key, the colour
// table under the key 0xD044B645, and the material packing's channel-pack
// (0xB0DBB0C3) and constant scale-and-bias (0x18E87DBC) modules. Not
// registered: "TextureModule", "ColourTableModule" under its own name and
// the three body-input modules.
//
// Threads: registration and shutdown on the start-up thread; look-ups from
// any thread (the registry locks). A factory that cannot be allocated
// leaves its key unregistered.
#pragma once

#include <cstdint>

#include "src/core/app/factory_registry.h"

class NoiseModule;
struct ModuleParams;

// "noisemodule": null until the first registration and after the last.
extern FactoryRegistryCell gNoiseModuleFactoryRegistry;

constexpr uint32_t kNoiseModuleFactoryCount = 62;
constexpr uint32_t kColourTableModuleKey = 0xD044B645u;
constexpr uint32_t kChannelPackModuleKey = 0xB0DBB0C3u;
constexpr uint32_t kScaleBiasConstModuleKey = 0x18E87DBCu;

class NoiseModuleFactory {
 public:
  using CreateFunction = NoiseModule* (*)(const ModuleParams* params, uint32_t graphSeed, void* owner);

  NoiseModuleFactory(uint32_t classKey, CreateFunction create)
      : create_(create), registration_(gNoiseModuleFactoryRegistry, classKey, this) {}
  // Removes the key (the registry goes with its last key).
  virtual ~NoiseModuleFactory() = default;
  NoiseModuleFactory(const NoiseModuleFactory&) = delete;
  NoiseModuleFactory& operator=(const NoiseModuleFactory&) = delete;

  // A module constructed as the graph constructs it from the same three
  // values; null when memory runs out.
  virtual NoiseModule* Create(const ModuleParams* params, uint32_t graphSeed, void* owner) const;
  bool IsRegistered() const { return registration_.IsRegistered(); }
  uint32_t ClassKey() const { return registration_.ClassKey(); }

 private:
  CreateFunction create_;
  FactoryRegistration registration_;
};

// The registered type names (59), in registration order.
const char* const* NoiseModuleFactoryNames(uint32_t* count);

// Makes every factory that is not made yet; false when one could not be made.
bool RegisterNoiseModuleFactories();
// Destroys every factory in a fixed order; the registry cell ends empty.
void UnregisterNoiseModuleFactories();

// The factory of a key, or null.
NoiseModuleFactory* FindNoiseModuleFactory(uint32_t classKey);
// A module of the type with that key, or null (no such key, or no memory).
NoiseModule* CreateNoiseModuleByKey(uint32_t classKey, const ModuleParams* params, uint32_t graphSeed, void* owner);
