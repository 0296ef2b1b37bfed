// npcspawn: customises computer ships by role pattern in a headless world
// of the stand-in factions and a star system's description, and prints one
// line per ship: role, pilot tier and skill, bounty, cargo fill, faction and
// superpower, loadout pattern, start record, tags, name key, group members,
// paint job and slot, hull wear.
//
//   npcspawn [--seed <n>] [--count <ships per role>] [--role <pattern>]...
//            [--factions <root of Win32/Factions>] [--system <star-system reply>]
//
// Without --role the patterns are "*Trader*", "*Pirate*", "*Police*",
// "*Military*", "*Bounty Hunter*" and "*Capital*". Exit code 0 after the
// ships, 1 when the world could not be made, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/npcspawn/npc_spawn.h"

namespace {

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--seed <n>] [--count <n>] [--role <pattern>]... [--factions <folder>] [--system <file>]\n",
               program);
  return 2;
}

bool ReadNumber(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  npcspawn::NpcSpawnOptions options;
  options.factionsRoot = STANDIN_FACTIONS_DATA;
  options.systemDocument = STANDIN_STARSYSTEM;
  bool rolesGiven = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool more = i + 1 < argc;
    long value = 0;
    if (std::strcmp(arg, "--seed") == 0 && more) {
      if (!ReadNumber(argv[++i], -2147483647L - 1, 2147483647L, &value)) return Usage(argv[0]);
      options.seed = static_cast<int32_t>(value);
    } else if (std::strcmp(arg, "--count") == 0 && more) {
      if (!ReadNumber(argv[++i], 1, 1000, &value)) return Usage(argv[0]);
      options.count = static_cast<uint32_t>(value);
    } else if (std::strcmp(arg, "--role") == 0 && more) {
      if (!rolesGiven) options.roles.clear();
      rolesGiven = true;
      options.roles.emplace_back(argv[++i]);
    } else if (std::strcmp(arg, "--factions") == 0 && more) {
      options.factionsRoot = argv[++i];
    } else if (std::strcmp(arg, "--system") == 0 && more) {
      options.systemDocument = argv[++i];
    } else {
      return Usage(argv[0]);
    }
  }
  FrameworkEarlySetUp();
  std::string out, error;
  const bool ok = npcspawn::RunNpcSpawn(options, &out, &error);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!ok) {
    std::fprintf(stderr, "npcspawn: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
