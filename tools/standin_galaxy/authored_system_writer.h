// The authored "StarSystem" resources of the stand-in galaxy's star-systems
// file: a system name and a tree of body nodes in the layout the galaxy
// components read (galaxy/service/authored_star_system.h). Build-time tool
// and tests; single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/standin_generator_data/pack_writer.h"

namespace standin {

// One body of an authored tree: a record of `type` with its name (types 0-2)
// or other name (type 3), and its children (kind-0 nodes).
struct AuthoredBody {
  uint32_t type = 0;
  std::string name;
  std::vector<AuthoredBody> children;
  // Entries of a kind-3 node hung below this body: {type, name}.
  std::vector<std::pair<uint8_t, std::string>> entries;
};

// Writes {Ptr32 name, Ptr32 root node} and the tree; answers the root's
// offset.
uint32_t WriteAuthoredSystem(const std::string& systemName, const AuthoredBody& root, BlockBuilder* block);
// Sol with a few bodies: names kept ("Earth", "Luna", "Galileo") and left
// out ("Sol A" begins with the system's name, "[auto] Belt").
AuthoredBody StandInSol();

}  // namespace standin
