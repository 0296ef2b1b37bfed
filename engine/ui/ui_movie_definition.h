// The static description of one UI movie: its name, flags, input priority,
// sound settings, the corner table of its input-mapping mesh and its four
// method-name lists. Stored as the data of a "UIMovieDefinition" item; the
// movie manager keeps a copy per movie name, filled on first use from the
// definition source the game registers.
//
// Item bytes (little-endian; every offset counts from the item's start):
//   "UIMD", u16 version 1, u16 header size 80,
//   u32 flags, u16 priority, u16 sound setting,
//   u32 name offset,
//   u32 sound table offset (29 u32 name offsets, 0 for none),
//   u32 extra pair count, u32 extra pair offset ({u32 event, u32 sound}),
//   u32 corner count, u32 corner offset ({f32 x, f32 y} each),
//   u32 triangle count, u32 triangle offset ({u8, u8, u8} corner indices),
//   4 x {u32 count, u32 offset (u32 name offsets)} method lists,
// then the NUL-terminated names.
//
// Bad input: Read checks the magic, version and header size, that every
// table lies inside the item, every name starts inside it and ends with a
// NUL inside it, the list and triangle counts fit their count bytes (255),
// and every corner index is below the corner count.
//
// Threads: a definition is read only after it is made; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct UIMovieDefinition {
  static constexpr uint32_t kMagic = 0x444D4955u;  // "UIMD"
  static constexpr uint16_t kVersion = 1;
  static constexpr uint16_t kHeaderSize = 80;
  static constexpr uint32_t kSoundCount = 29;
  static constexpr uint32_t kMaxListCount = 255;

  // Flag bits.
  enum : uint32_t {
    kLoadAtStart = 1u << 0,
    kLoadAtStartToo = 1u << 2,
    kCatchUp = 1u << 5,
    kExclusivePointer = 1u << 9,
    kTweener = 1u << 11,
    kParticleSystem = 1u << 12,
    kOwnSize = 1u << 17,
    kWantsText = 1u << 18,
    kWantsNavigation = 1u << 19,
    kExclusiveInput = 1u << 20,
    kFollowsOwnerPause = 1u << 21,
    kWorldModel = 1u << 22,
  };

  // The four method-name lists.
  enum List : uint32_t {
    kSuppressedNames = 0,  // dropped while a pause is requested
    kCoalescedNames = 1,   // earlier queued calls replaced by the newest
    kKitList1 = 2,
    kKitList2 = 3,
    kListCount = 4,
  };

  struct Corner {
    float x = 0, y = 0;
  };
  struct Triangle {
    uint8_t corner[3] = {0, 0, 0};
  };

  std::string name;
  uint32_t flags = 0;
  uint16_t priority = 0;
  uint16_t soundSetting = 0;
  std::string sounds[kSoundCount];                               // by position; empty for none
  std::vector<std::pair<std::string, std::string>> extraSounds;  // {event, sound}
  std::vector<Corner> corners;
  std::vector<Triangle> triangles;
  std::vector<std::string> lists[kListCount];

  bool Has(uint32_t flag) const { return (flags & flag) != 0; }

  // The UI sound event of a sound position; null for positions 16 and 17
  // (further names kept by the sound map) and past the table.
  static const char* SoundEvent(uint32_t position);

  // False with a reason for bytes that are not a movie definition.
  static bool Read(const uint8_t* bytes, size_t size, UIMovieDefinition* out, std::string* error);
  // The item bytes; false with a reason when a count does not fit its
  // field or a corner index is out of range.
  bool Write(std::vector<uint8_t>* out, std::string* error) const;
};

// What answers movie names with their definitions (the item database of
// the game, registered at start-up).
class IUIMovieDefinitionSource {
 public:
  virtual ~IUIMovieDefinitionSource() = default;
  // False when no definition of that name exists.
  virtual bool FindMovieDefinition(const char* name, UIMovieDefinition* out) = 0;
};
