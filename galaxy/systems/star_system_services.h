// StarSystemServices: the interfaces a star system looks up on its owner
// (the galaxy's loaded test, the faction service, planet overrides and the
// generator that fills a system), and the body listener and body record
// interfaces the generator and the system's users implement.
//
// Implementations are registered in the owner's service registry; a star
// system looks each one up once, at construction, and treats a missing one
// as "not there" (never loaded, no overrides, no generator).
#pragma once

#include <cstdint>

#include "galaxy/generatordata/planet_render_values.h"
#include "galaxy/model/system_address.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/text/string.h"

class StarSystem;
class SystemBody;
class SystemRequest;
class SystemRequestCache;

class ResourceOverlay;
class ResourceOverlayNode;

// The galaxy's name and files. IsLoaded: the density model and catalogue
// are bound (systems can be made); the file operations default to "none"
// for owners without files.
class IGalaxy {
 public:
  static constexpr const char* kInterfaceName = "IGalaxy";
  virtual bool IsLoaded() const = 0;
  virtual const char* GetGalaxyName() const { return ""; }
  virtual bool IsGalaxyFileLoaded() const { return false; }
  virtual ResourceOverlayNode* GetGalaxyFileNode() const { return nullptr; }
  virtual ResourceOverlay* GetGalaxyFileHandle() const { return nullptr; }
  virtual bool IsStarSystemsFileLoaded() const { return false; }
  virtual ResourceOverlayNode* GetStarSystemsFileNode() const { return nullptr; }
  virtual ResourceOverlay* GetStarSystemsFileHandle() const { return nullptr; }
  // The star-systems file failed because it is not there: it counts as a
  // file without authored systems.
  virtual bool IsStarSystemsFileMissing() const { return false; }
  // The system name of the authored "StarSystem" resource named after the
  // system in the star-systems file; empty when there is none.
  virtual oStringA AuthoredSystemName(const char* systemName) const {
    (void)systemName;
    return oStringA();
  }
  // The checked authored-system record (the generator's AuthoredSystem) of
  // the authored "StarSystem" resource named after the system; null when
  // there is none or the resource was refused. Valid while the star-systems
  // file stays open. Any thread.
  virtual const void* AuthoredSystemRecord(const char* systemName) const {
    (void)systemName;
    return nullptr;
  }
  // The checked authored-system record carried by the override record of
  // the system (its bytes from 60 on, read against the overrides file);
  // null when the system has no override or its authored data was refused.
  // Valid while the overrides file stays open. Any thread.
  virtual const void* OverrideAuthoredRecord(SystemAddress address) const {
    (void)address;
    return nullptr;
  }

  virtual ~IGalaxy() = default;
};

// The factions of a new station, chosen by the faction service.
class IFactionService {
 public:
  static constexpr const char* kInterfaceName = "IFactionService";
  virtual uint64_t ForStation(uint64_t faction, uint64_t government, uint64_t allegiance) = 0;

  virtual ~IFactionService() = default;
};

// The look record the generator keeps in every planet (its render values,
// field for field), which authored overrides change.
using PlanetVisualParams = PlanetRenderValues;

// Authored planet looks: after a system is linked, the system asks
// HasOverridesInSystem with its address and, when true, ApplyOverride for
// every planet with its body address and look record.
class IPlanetOverrides {
 public:
  static constexpr const char* kInterfaceName = "IPlanetOverrides";
  // At least one override names a body of the system.
  virtual bool HasOverridesInSystem(SystemAddress system) const = 0;
  // An override names exactly this body.
  virtual bool HasOverride(BodyAddress body) const = 0;
  // Writes the body's override (if any) into its look record.
  virtual void ApplyOverride(BodyAddress body, PlanetVisualParams& params) = 0;

  virtual ~IPlanetOverrides() = default;
};

// Told where the observer (the viewed ship) is, in the system's reference
// space, and whether it travels (supercruise), by the in-flight scene.
class ISystemPositionListener {
 public:
  virtual void ObserverMoved(const oVector3d& position, bool travelling) = 0;

 protected:
  ~ISystemPositionListener() = default;
};

// The generator's record of one body: counted by the bodies that hold it.
class IBodyDescription {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;

  virtual ~IBodyDescription() = default;
};

// One system being made, in steps.
class StarSystemGenerator {
 public:
  virtual ~StarSystemGenerator() = default;
  // The authored data of the system (null: none); may change between steps.
  virtual void SetAuthoredData(const void* data) = 0;
  // Runs for at most `allowance` seconds; true when generation has finished
  // (the generator has then set the system Generated with its made level).
  virtual bool GenerateStaged(float allowance) = 0;
};

class IStarSystemGeneratorFactory {
 public:
  static constexpr const char* kInterfaceName = "IStarSystemGeneratorFactory";
  // Null when no generator can be made.
  virtual StarSystemGenerator* Create(StarSystem* system, SystemRequest* request, uint32_t wantedLevel,
                                      const uint32_t systemKey[2]) = 0;

  virtual ~IStarSystemGeneratorFactory() = default;
};

// Told of every body a system adds (operation 0) and removes (operation 1),
// on the thread that adds or removes it.
class IBodyListener {
 public:
  virtual ~IBodyListener() = default;
  virtual void BodyAdded(SystemBody* body) = 0;
  virtual void BodyRemoved(SystemBody* body) = 0;
};
