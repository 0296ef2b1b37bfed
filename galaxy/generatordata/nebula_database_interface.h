// INebulaDatabase: the nebula queries offered to the generator. Implemented
// by NebulaDatabase; read-only, any thread once ready. The system query takes
// the fields of the system's star record (the caller resolves its request).
#pragma once

#include <cstdint>

struct NebulaEntry;

class INebulaDatabase {
 public:
  static constexpr const char* kInterfaceName = "INebulaDatabase";
  virtual ~INebulaDatabase() = default;
  virtual const NebulaEntry* Pick(uint32_t category, uint64_t seed) const = 0;  // 3
  virtual const NebulaEntry* ById(uint32_t id) const = 0;                       // 4
  virtual const NebulaEntry* ForSystem(bool hasStar, uint32_t starNebulaId, uint32_t starCategory,
                                       uint64_t address) const = 0;  // 5
  virtual bool IsReady() const = 0;  // the loaded flag, a slot of the component's own table
};
