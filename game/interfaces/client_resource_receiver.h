// The star-data overlay service's side of a client resource download: the
// island's server answers a server admin's RequestClientResource with the
// file's digest info and then its bytes in 512-byte chunks in offset
// order; the server admin on the owner machine hands each answer here as
// it arrives, and the service assembles the file. Without a registered
// receiver the answers are dropped.
// Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class IClientResourceReceiver {
 public:
  static constexpr const char* kInterfaceName = "StarDataOverlayService";
  // The digest is lower-case hexadecimal Keccak-512 text, empty (with size
  // 0) when the server could not read the file.
  virtual void ClientResourceInfo(const oStringA& name, const oStringA& digest, uint64_t size) = 0;
  virtual void ClientResourceChunk(const oStringA& name, uint64_t offset, const oStringA& bytes) = 0;

 protected:
  ~IClientResourceReceiver() = default;
};
