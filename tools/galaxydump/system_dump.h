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

class ServiceFinder;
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

  // The default key of an address: (address low word, 0).
  static void DefaultKey(SystemAddress address, uint32_t* low, uint32_t* high);

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

// The text of one generated system (its bodies in table order).
std::string DumpStarSystem(const StarSystem& system, uint64_t twisterDraws, uint64_t minstdSteps);
