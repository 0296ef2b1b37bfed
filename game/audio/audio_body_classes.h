// Audio body classes: the names the sound banks give classes of celestial
// bodies (planets by their classification, rings, stars, stations) and the
// table that turns a planet's classification codes into its class. The
// table is made once when the audio module registers and freed when it
// goes; between the two it is only read (any thread).
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t kAudioBodyClassCount = 52;
extern const char* const kAudioBodyClassNames[kAudioBodyClassCount];

// A planet's five classification bytes: class code, code A, atmosphere
// class, code B, volcanism class.
struct PlanetAudioKey {
  uint8_t classCode = 0;
  uint8_t codeA = 0;
  uint8_t atmosphere = 0;
  uint8_t codeB = 0;
  uint8_t volcanism = 0;
};

class PlanetBody;

// The key of a generated planet: its class, atmosphere class and
// thickness, volcanism class and strength.
PlanetAudioKey PlanetAudioKeyOf(const PlanetBody& planet);

// The wildcards of a table row's bytes after the class code.
constexpr uint8_t kPlanetAnyCodeA = 21;
constexpr uint8_t kPlanetAnyAtmosphere = 4;
constexpr uint8_t kPlanetAnyCodeB = 15;
constexpr uint8_t kPlanetAnyVolcanism = 4;

class PlanetAudioClassTable {
 public:
  struct Entry {
    PlanetAudioKey key;
    const char* name;
  };

  // Appends the entry and sorts again, most specific rows first (code A,
  // then atmosphere, code B, volcanism given before wildcards).
  void Insert(const Entry& entry);
  // The first row matching the key, or "InvalidPlanetClass".
  const char* Find(const PlanetAudioKey& key) const;
  // Whether a row's key matches: the class code exactly, each other byte
  // exactly or by its wildcard.
  static bool Matches(const PlanetAudioKey& row, const PlanetAudioKey& key);
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

void BuildPlanetAudioClassTable();
void FreePlanetAudioClassTable();
// The process's table (null outside the module's registration).
const PlanetAudioClassTable* GetPlanetAudioClassTable();
// The class of a planet; "InvalidPlanetClass" without a table or a row.
const char* FindPlanetAudioClass(const PlanetAudioKey& key);

// 0 "RingIcy", 1 "RingRocky", 2 and 3 "RingMetalic", else "InvalidRingClass".
const char* RingAudioClassName(uint32_t code);
const char* StarGenericClassName();
const char* StationClassName();
