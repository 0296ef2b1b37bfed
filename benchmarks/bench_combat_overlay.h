// The combat set's overlay with a benchmark's own ships added: their source
// and the overlay of both sources are written into a fresh folder.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tools/standin_combat/standin_combat.h"

namespace bench_combat {

// The overlay's base (the folder's "BenchCombat"), or empty with the reason.
// `prefix` names the temporary folder; `ships` is the ships' elements.
inline std::string WriteOverlay(const char* prefix, const std::string& ships, const char* combatSource,
                                std::string* folder, std::string* error) {
  std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = "no temporary folder";
    return std::string();
  }
  *folder = pattern;
  const std::string source = *folder + "/bench.xml";
  std::ofstream(source) << "<StandInCombat>" << ships << "</StandInCombat>";
  const std::string base = *folder + "/BenchCombat";
  if (!standin_combat::WriteCombatOverlay({combatSource, source}, base, error)) return std::string();
  return base;
}

inline void RemoveFolder(const std::string& folder) {
  if (folder.empty()) return;
  unlink((folder + "/bench.xml").c_str());
  unlink((folder + "/BenchCombat.ovl").c_str());
  rmdir(folder.c_str());
}

}  // namespace bench_combat
