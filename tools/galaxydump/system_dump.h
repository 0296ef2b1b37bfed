// SystemDump: star systems of the stand-in galaxy generated end to end
// (generator data read from the stand-in data files, the staged generator
// behind the star systems' generator interface) and printed with every
// emitted value raw: doubles as %a, WideFloats as mantissa:exponent pairs,
// and the numbers of random draws the generation took.
//
// GenerationWorld::Start runs once on one thread; Generate and Dump may then
// run on any number of threads at once (each system is generated on the
// calling thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "galaxy/model/system_address.h"
#include "galaxy/sectors/system_request.h"
#include "src/core/serialisation/service_registry.h"

class StarSystem;

namespace standin {
class StandInWorld;
}

struct AuthoredSystem;

class GenerationWorld {
 public:
  GenerationWorld();
  ~GenerationWorld();
  GenerationWorld(const GenerationWorld&) = delete;
  GenerationWorld& operator=(const GenerationWorld&) = delete;

  // Binds the galaxy of a built stand-in world and reads the generator data
  // from `dataRoot` (the stand-in data folder); false with a message.
  bool Start(standin::StandInWorld& world, const std::string& dataRoot, std::string* error);

  // Generates the system of an address to `level` (1 or 2) with the key
  // {low, high}, driving its make-ready steps with the budget (seconds per
  // step; unlimited by default) until it is ready. The text of every
  // emitted body, or an error line.
  std::string Generate(SystemAddress address, uint32_t level, uint32_t keyLow, uint32_t keyHigh,
                       float budgetSeconds = 1e30f);
  // Generates without printing; seconds taken, or a negative value when the
  // system did not become ready.
  double Time(SystemAddress address, uint32_t level);

  // The registry the generator resolves its services on, and the request of
  // an address (for tests that drive a generation state themselves).
  const ServiceFinder* Services() const;
  SystemRequestRef Request(SystemAddress address) const;

  // Up to `count` addresses of stars (kinds below 44) nearest around a
  // system, walked outwards in spheres of growing radius.
  std::vector<uint64_t> SampleAddresses(SystemAddress centre, uint32_t count);
  // Generates every address once to warm the cells, then times one pass on
  // one thread (median and 99th percentile per system) and one pass shared
  // by `threads` threads (systems per second against one thread).
  std::string Bench(const std::vector<uint64_t>& addresses, uint32_t level, uint32_t threads);

  // Generates the system of that name from the authored records (null: from
  // its star again); the records must outlive the generations.
  void SetAuthoredSystem(const char* name, const AuthoredSystem* system);

  // Installs "Sol" from its authored records, as the client's galaxy has
  // it; the world holds the records from then on. False with a message.
  bool InstallAuthoredSol(std::string* error);

  // A system of an address made ready to `level` with its default key, its
  // generator resolving services on `services` (the world's own when null);
  // null when it does not become ready.
  std::unique_ptr<StarSystem> ReadySystem(SystemAddress address, uint32_t level,
                                          const ServiceFinder* services = nullptr);

  // The default key of an address: (address low word, 0).
  static void DefaultKey(SystemAddress address, uint32_t* low, uint32_t* high);

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

// A registry of its own looked in first, then the finder below (services
// put in front of the generation world's).
class LayeredFinder final : public ServiceFinder {
 public:
  explicit LayeredFinder(const ServiceFinder* below) : below_(below) {}
  ServiceRegistry& Own() { return own_; }
  void* FindNewest(InterfaceId id) const override;

 private:
  ServiceRegistry own_;
  const ServiceFinder* below_;
};

// The text of one generated system (its bodies in table order).
std::string DumpStarSystem(const StarSystem& system, uint64_t twisterDraws, uint64_t minstdSteps);
