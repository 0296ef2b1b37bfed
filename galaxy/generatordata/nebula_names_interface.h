// INebulaNames: the system metadata service's second interface. For a
// nebula body it gives the nebula's name record: the names of its high- and
// low-resolution density volumes, its catalogue key and the three angles
// its volume is turned by. Read-only; any thread.
#pragma once

#include <cstdint>
#include <string>

// The nebula body asked about: its class byte (0 to 3 volume nebulae, 4 a
// dark nebula), its catalogue id and its system address.
struct NebulaBodyKey {
  uint8_t classByte = 0;
  uint32_t catalogueKey = 0;
  uint64_t address = 0;
};

struct NebulaNameRecord {
  std::string highName;
  std::string lowName;
  uint32_t catalogueKey = 0;
  float angles[3] = {0.0f, 0.0f, 0.0f};
};

class INebulaNames {
 public:
  static constexpr const char* kInterfaceName = "INebulaNames";
  virtual ~INebulaNames() = default;
  // The record of the nebula; null when the metadata has none.
  virtual const NebulaNameRecord* Find(const NebulaBodyKey& nebula) const = 0;  // 5
};
