/*
 * Converts a UIMovieDefinition to and from its binary item: a fixed header, then tables, then
 * NUL-terminated names, linked by byte offsets from the item's start. Read checks each table and
 * name against the item's size through Reader before using it. Write enforces the same list
 * limits, lays the tables out with empty name slots, and fills those slots in once the names'
 * places are known. Both spell out the same header positions as numbers, so a layout change has to
 * be made in the two together.
 */
#include "engine/ui/ui_movie_definition.h"

#include <cstring>

namespace {

// The index is the slot in the item's sound table, so reordering or inserting entries would attach
// stored sounds to other events. Slots 16 and 17 have no event name, and SoundEvent answers null
// for them just as it does for a position past the end.
const char* const kSoundEvents[UIMovieDefinition::kSoundCount] = {
    "showBegin",
    "showBeginVertical",
    "showBeginVerticalChild",
    "showBeginHorizontal",
    "showBeginHorizontalChild",
    "showBeginImage",
    "showForwardBegin",
    "showBackBegin",
    "showEnd",
    "hide",
    "hideBack",
    "hideCancel",
    "popUpShowBegin",
    "popUpHideBegin",
    "tabChanged",
    "focusChanged",
    nullptr,
    nullptr,
    "optionChanged",
    "select",
    "selectBack",
    "selectCancel",
    "selectDisabled",
    "toggleOn",
    "toggleOff",
    "valueUp",
    "valueDown",
    "valueUpLocked",
    "valueDownLocked",
};

// Bounds-checked view of an item. U32, U16 and F32 do no checking themselves: the header size test
// or a successful Table call must come first. Fail always answers false, so a caller can report
// and return in one statement, and the error text is optional.
class Reader {
 public:
  Reader(const uint8_t* bytes, size_t size, std::string* error) : bytes_(bytes), size_(size), error_(error) {}

  uint32_t U32(size_t at) const {
    uint32_t v;
    // Copied rather than read through a cast pointer, because offsets need not be multiples of 4.
    std::memcpy(&v, bytes_ + at, 4);
    return v;
  }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(bytes_[at] | (bytes_[at + 1] << 8)); }
  float F32(size_t at) const {
    float v;
    std::memcpy(&v, bytes_ + at, 4);
    return v;
  }
  bool Fail(const std::string& why) {
    if (error_ != nullptr) *error_ = why;
    return false;
  }
  // A table of `count` records of `stride` bytes at `offset`.
  bool Table(uint32_t offset, uint32_t count, uint32_t stride, const char* what) {
    // Summed in 64 bits: offset 0xFFFFFFF0 with four 8-byte records would wrap to 16 in 32 bits
    // and pass the check. An empty table is accepted with any offset, since nothing will be read
    // from it.
    const uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * stride;
    if (count != 0 && (offset < UIMovieDefinition::kHeaderSize || end > size_)) {
      return Fail(std::string(what) + " lies outside the item");
    }
    return true;
  }
  // A name at `offset`: starts inside the item and ends with a NUL inside it.
  bool Name(uint32_t offset, std::string* out, const char* what) {
    if (offset < UIMovieDefinition::kHeaderSize || offset >= size_)
      return Fail(std::string(what) + " lies outside the item");
    // The search covers just the bytes left in the item, so a missing terminator is reported
    // instead of being looked for beyond the end.
    const void* nul = std::memchr(bytes_ + offset, 0, size_ - offset);
    if (nul == nullptr) return Fail(std::string(what) + " is not terminated");
    out->assign(reinterpret_cast<const char*>(bytes_ + offset), static_cast<const uint8_t*>(nul) - (bytes_ + offset));
    return true;
  }
  // A name offset that may be 0 (no name).
  bool OptionalName(uint32_t offset, std::string* out, const char* what) {
    // Offset 0 can mean "no name" because a real name never starts inside the header.
    out->clear();
    return offset == 0 || Name(offset, out, what);
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
  std::string* error_;
};

class Writer {
 public:
  void U32(uint32_t v) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U16(uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  // Overwrites four bytes that must already have been written; it does not grow the buffer.
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  uint32_t Here() const { return static_cast<uint32_t>(out.size()); }
  std::vector<uint8_t> out;
};

}  // namespace

const char* UIMovieDefinition::SoundEvent(uint32_t position) {
  return position < kSoundCount ? kSoundEvents[position] : nullptr;
}

bool UIMovieDefinition::Read(const uint8_t* bytes, size_t size, UIMovieDefinition* out, std::string* error) {
  Reader r(bytes, size, error);
  // Has to precede every header read below, as those go straight to fixed positions.
  if (bytes == nullptr || size < kHeaderSize) return r.Fail("the item is shorter than its header");
  if (r.U32(0) != kMagic) return r.Fail("not a movie definition");
  if (r.U16(4) != kVersion) return r.Fail("unknown version " + std::to_string(r.U16(4)));
  if (r.U16(6) != kHeaderSize) return r.Fail("wrong header size " + std::to_string(r.U16(6)));
  // Everything is gathered in d and moved to *out after the last check, so a failed read leaves
  // the caller's definition untouched.
  UIMovieDefinition d;
  d.flags = r.U32(8);
  d.priority = r.U16(12);
  d.soundSetting = r.U16(14);
  if (!r.Name(r.U32(16), &d.name, "the movie name")) return false;
  if (d.name.empty()) return r.Fail("the movie name is empty");

  const uint32_t soundTable = r.U32(20);
  // Without a table all sounds stay empty, which is also how Write stores a definition that has
  // none.
  if (soundTable != 0) {
    if (!r.Table(soundTable, kSoundCount, 4, "the sound table")) return false;
    for (uint32_t i = 0; i < kSoundCount; ++i) {
      if (!r.OptionalName(r.U32(soundTable + 4 * i), &d.sounds[i], "a sound name")) return false;
    }
  }
  const uint32_t pairCount = r.U32(24), pairs = r.U32(28);
  if (!r.Table(pairs, pairCount, 8, "the sound pairs")) return false;
  // The pairs have no count limit of their own, but Table has already held pairCount to at most
  // size / 8, so a damaged count cannot ask for a huge allocation.
  d.extraSounds.resize(pairCount);
  for (uint32_t i = 0; i < pairCount; ++i) {
    if (!r.Name(r.U32(pairs + 8 * i), &d.extraSounds[i].first, "a sound event name") ||
        !r.Name(r.U32(pairs + 8 * i + 4), &d.extraSounds[i].second, "a sound name")) {
      return false;
    }
  }
  const uint32_t cornerCount = r.U32(32), corners = r.U32(36);
  if (cornerCount > kMaxListCount) return r.Fail("too many corners");
  if (!r.Table(corners, cornerCount, 8, "the corner table")) return false;
  d.corners.resize(cornerCount);
  for (uint32_t i = 0; i < cornerCount; ++i) d.corners[i] = {r.F32(corners + 8 * i), r.F32(corners + 8 * i + 4)};
  const uint32_t triangleCount = r.U32(40), triangles = r.U32(44);
  if (triangleCount > kMaxListCount) return r.Fail("too many triangles");
  if (!r.Table(triangles, triangleCount, 3, "the triangle table")) return false;
  d.triangles.resize(triangleCount);
  for (uint32_t i = 0; i < triangleCount; ++i) {
    for (uint32_t k = 0; k < 3; ++k) {
      const uint8_t index = bytes[triangles + 3 * i + k];
      // Later users can index corners without checking. With no corners, any triangle at all is
      // refused.
      if (index >= cornerCount) return r.Fail("a corner index is out of range");
      d.triangles[i].corner[k] = index;
    }
  }
  for (uint32_t list = 0; list < kListCount; ++list) {
    // Each list has an 8-byte header entry, count then table offset: list 0 at 48 and 52, list 1
    // at 56 and 60.
    const uint32_t count = r.U32(48 + 8 * list), names = r.U32(52 + 8 * list);
    if (count > kMaxListCount) return r.Fail("a method list is too long");
    if (!r.Table(names, count, 4, "a method list")) return false;
    d.lists[list].resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      if (!r.Name(r.U32(names + 4 * i), &d.lists[list][i], "a method name")) return false;
    }
  }
  *out = std::move(d);
  return true;
}

bool UIMovieDefinition::Write(std::vector<uint8_t>* out, std::string* error) const {
  auto fail = [error](const char* why) {
    if (error != nullptr) *error = why;
    return false;
  };
  // These checks mirror Read's, and they run before any output is built, so a refused definition
  // leaves *out as it was.
  if (name.empty()) return fail("the movie name is empty");
  if (corners.size() > kMaxListCount) return fail("too many corners");
  if (triangles.size() > kMaxListCount) return fail("too many triangles");
  for (const Triangle& t : triangles) {
    for (uint8_t index : t.corner) {
      if (index >= corners.size()) return fail("a corner index is out of range");
    }
  }
  for (const auto& list : lists) {
    if (list.size() > kMaxListCount) return fail("a method list is too long");
  }
  bool anySound = false;
  for (const std::string& s : sounds) anySound = anySound || !s.empty();

  Writer w;
  w.U32(kMagic);
  w.U16(kVersion);
  w.U16(kHeaderSize);
  w.U32(flags);
  w.U16(priority);
  w.U16(soundSetting);
  // The fields so far fill bytes 0 to 15. The rest of the header is zeroed here and patched below,
  // so any offset left alone reads as absent.
  w.out.resize(kHeaderSize, 0);

  // Names are written after the tables; each patch records where its offset goes.
  std::vector<std::pair<size_t, const std::string*>> patches;
  // Each entry pairs the position of a 4-byte slot with the name it must point to. The names are
  // held by pointer, which works because the definition is not modified during the call.
  patches.push_back({16, &name});
  if (anySound) {
    w.PatchU32(20, w.Here());
    for (const std::string& s : sounds) {
      // The slot's position is noted before its placeholder is written, since Here() moves on with
      // U32. An empty sound gets no patch and keeps the 0 that OptionalName takes as no name.
      if (!s.empty()) patches.push_back({w.Here(), &s});
      w.U32(0);
    }
  }
  w.PatchU32(24, static_cast<uint32_t>(extraSounds.size()));
  w.PatchU32(28, extraSounds.empty() ? 0 : w.Here());
  for (const auto& pair : extraSounds) {
    patches.push_back({w.Here(), &pair.first});
    w.U32(0);
    patches.push_back({w.Here(), &pair.second});
    w.U32(0);
  }
  w.PatchU32(32, static_cast<uint32_t>(corners.size()));
  w.PatchU32(36, corners.empty() ? 0 : w.Here());
  for (const Corner& c : corners) {
    w.F32(c.x);
    w.F32(c.y);
  }
  w.PatchU32(40, static_cast<uint32_t>(triangles.size()));
  w.PatchU32(44, triangles.empty() ? 0 : w.Here());
  // Three bytes per triangle without padding, so five triangles take 15 bytes and the tables after
  // them may start at an odd offset.
  for (const Triangle& t : triangles) w.out.insert(w.out.end(), t.corner, t.corner + 3);
  for (uint32_t list = 0; list < kListCount; ++list) {
    w.PatchU32(48 + 8 * list, static_cast<uint32_t>(lists[list].size()));
    w.PatchU32(52 + 8 * list, lists[list].empty() ? 0 : w.Here());
    for (const std::string& s : lists[list]) {
      patches.push_back({w.Here(), &s});
      w.U32(0);
    }
  }
  // By now all tables are in place, so Here() is the final offset of each name. A name used twice
  // is written twice, and the closing 0 is what Reader::Name searches for: "Hud" takes 4 bytes.
  for (const auto& patch : patches) {
    w.PatchU32(patch.first, w.Here());
    w.out.insert(w.out.end(), patch.second->begin(), patch.second->end());
    w.out.push_back(0);
  }
  *out = std::move(w.out);
  return true;
}
