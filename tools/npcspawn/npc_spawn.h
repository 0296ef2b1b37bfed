// NpcSpawn: customises computer ships the way spawners do, in a headless
// object world, and reports what each ship was given. The world holds the
// faction registry over the stand-in faction package, a location that
// answers the star system's description (read from a star-system document,
// by default the stand-in web API's "Sol"), and a spawner beneath it. Each
// ship is made with the real customisation component beside recording
// parts (its control block, livery, tags, crime record, defence, hold and
// faction membership, in the tool's own recorders) and customised once
// with every step on.
//
// The loadout catalogue, the name generator, the pilots' prototypes and the
// stations of the location are not part of the world: the loadout pattern
// is reported, no loadout is fitted, capital ships keep their name, no
// pilot object is made and the start record names the empty nearest
// station.
//
// Single-threaded; the caller has started the early framework set-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace npcspawn {

struct NpcSpawnOptions {
  std::vector<std::string> roles = {"*Trader*", "*Pirate*", "*Police*", "*Military*", "*Bounty Hunter*", "*Capital*"};
  uint32_t count = 3;  // ships per role pattern
  int32_t seed = 1;
  std::string factionsRoot;    // the folder above Win32/Factions/StandInFactions.ovl
  std::string systemDocument;  // a star-system reply
};

// The world, for the tool and its benchmark: Start loads the faction package
// and reads the star-system document (false with the reason when a part is
// missing); ships are made in a batch, customised by index with every step
// on, reported, and killed together.
class NpcSpawnWorld {
 public:
  NpcSpawnWorld();
  ~NpcSpawnWorld();
  NpcSpawnWorld(const NpcSpawnWorld&) = delete;
  NpcSpawnWorld& operator=(const NpcSpawnWorld&) = delete;

  bool Start(const std::string& factionsRoot, const std::string& systemDocument, std::string* error);
  void Stop();
  // Reads the description again (the registry keeps minor factions three
  // frames after each reading).
  void RefreshSystem();
  bool MakeShips(uint32_t count);
  size_t ShipCount() const;
  void Customise(size_t ship, const std::string& role);
  // With the nine step flags in the interface's order and a paint job
  // override (may be empty).
  void Customise(size_t ship, const std::string& role, const bool (&steps)[9], const std::string& paintJobOverride);
  // The paint job the ship's customisation applied last, and the slot the
  // livery was given ("" when none).
  std::string PaintJob(size_t ship) const;
  std::string PaintSlot(size_t ship) const;
  // "<role> #<index> role=... wear=...", one line.
  std::string Report(size_t ship, const std::string& role, uint32_t index) const;
  void KillShips();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// One line per ship into *out; false with the reason when the world could
// not be made.
bool RunNpcSpawn(const NpcSpawnOptions& options, std::string* out, std::string* error);

}  // namespace npcspawn
