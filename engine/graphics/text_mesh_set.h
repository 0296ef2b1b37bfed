// The 3D labels of one game object: the text label descriptions its item
// data gives, turned into label records (TextLabel) and rebuilt into a text
// mesh set, one entry (TextMeshSetEntry) for each label group in ascending
// group order.
//
// A description is accepted only when its font and its context are given,
// its text and name are present, both sizes are finite and at least 0, the
// two offsets are finite, the layout kind is 0 (straight) or 1 (arc, whose
// parameters must convert: ConvertArc), the second mode is at most 2 and
// the group is below 8. Of the label record: the first size is the glyph
// size, the second the label's radius for the set's bounds; the offsets
// are the letter spacing and the maximum line width; the first mode is the
// style flags byte, the second the alignment.
//
// Threads: the game thread (the label component's update). Bad input:
// descriptions come from item data; fonts and names without an end within
// kMaxNameBytes, texts without one within kMaxTextBytes, are refused like
// missing ones, and a refused
// description gives no label and leaves the record untouched.
#pragma once
#include <cstdint>
#include "engine/graphics/text_mesh_bounds.h"
#include "engine/graphics/text_mesh_item.h"
#include "src/core/containers/array.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"
class ITextMeshBuilder;
class ResourceObject;

struct TextLabelDescription {
  const char* font = nullptr;
  const char* text = nullptr;
  const char* name = nullptr;
  float size[2] = {0.0f, 0.0f};
  float offset[2] = {0.0f, 0.0f};
  uint8_t kind = TextMeshItem::kStraight;
  uint8_t mode[2] = {0, 0};
  uint8_t group = 0;
  float arc[3] = {0.0f, 0.0f, 0.0f};
};

// The item data form of a description (36 bytes): the three texts and the
// arc's three floats are arena slots.
struct TextLabelRecord {
  Ptr32<const char> font;
  Ptr32<const char> text;
  Ptr32<const char> name;
  float size[2];
  float offset[2];
  uint8_t kind;
  uint8_t mode[2];
  uint8_t group;
  Ptr32<const float> arc;
};
static_assert(sizeof(TextLabelRecord) == 36, "text label record layout");

// The description a record gives: a text without its end inside the arena
// (within TextLabel's bounds) reads as absent, an arc outside the arena as
// zeros (which an arc label's check refuses).
TextLabelDescription DecodeTextLabelRecord(const TextLabelRecord& record);

struct TextLabel {
  static constexpr uint32_t kMaxNameBytes = 256;
  // Longer than any glyph capacity (texts are cut to it when laid out).
  static constexpr uint32_t kMaxTextBytes = 65536;
  static constexpr uint8_t kGroupCount = 8;
  static constexpr uint8_t kMaxAlignment = 2;

  // What the builder lays out (its text is the description's as given).
  TextMeshItem item;
  oStringA name;
  ResourceObject* value = nullptr;
  float radius = 0.0f;
  uint8_t group = 0;

  // Validates and converts; false (and `out` untouched) when refused.
  static bool FromDescription(const TextLabelDescription& description, ResourceObject* value, TextLabel* out);
};

class TextMeshSet {
 public:
  TextMeshSet() = default;
  TextMeshSet(const TextMeshSet&) = delete;
  TextMeshSet& operator=(const TextMeshSet&) = delete;

  // Rebuilds the set from `count` descriptions (labels in the value's
  // context, hung on `anchor`). Without descriptions, count or value only
  // the changed mark is set. Every accepted label's "\n" pairs become line
  // feeds; each group with labels gets one entry (view mask: the set's),
  // an entry without a result is dropped.
  static void Rebuild(TextMeshSet* set, ITextMeshBuilder* builder, const TextLabelDescription* descriptions,
                      uint32_t count, ResourceObject* value, const TextMeshAnchor* anchor);

  // Each entry's sphere brought up to date with its labels' anchors.
  void UpdateBounds();
  // Each entry to the views whose fragment mask shares a bit with its own.
  void SubmitToViews(TextMeshNode* node, const TextMeshView* views, uint32_t viewCount) const;
  // Drops every entry (and its meshes).
  void Clear() { entries_.Clear(); }

  const oArray<TextMeshSetEntry>& Entries() const { return entries_; }
  // The mask new entries get (0: drawn in no view).
  uint32_t viewMask = 0;
  // Set by every rebuild; the owner clears it once it has taken the change.
  bool changed = false;

 private:
  oArray<TextMeshSetEntry> entries_;
};

// The text with every backslash-"n" pair turned into a line feed.
oStringA ExpandLineBreaks(const char* text);
