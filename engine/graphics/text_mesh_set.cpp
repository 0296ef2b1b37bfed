/*
 * Turns label descriptions into entries ready for drawing. Arena records are decoded into plain
 * descriptions, which FromDescription checks and converts. Rebuild sorts the accepted labels into
 * group lists and passes each list that is not empty to TextMeshBounds::Assign to fill one entry.
 * UpdateBounds and SubmitToViews work on the stored entries alone, so a changed description takes
 * effect only through another Rebuild.
 */
#include "engine/graphics/text_mesh_set.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/graphics/text_glyphs.h"
#include "src/core/memory/resource_arena.h"

namespace text_mesh_set_detail {

// The text when it ends within `bound` bytes; null for none or no end.
const char* BoundedText(const char* text, uint32_t bound) {
  if (text == nullptr) return nullptr;
  // The terminator itself must lie within the bound: at 256 bytes, the longest accepted name has
  // 255 characters.
  return memchr(text, '\0', bound) != nullptr ? text : nullptr;
}

bool Finite(float v) { return std::isfinite(v); }

}  // namespace text_mesh_set_detail

bool TextLabel::FromDescription(const TextLabelDescription& d, ResourceObject* value, TextLabel* out) {
  using namespace text_mesh_set_detail;
  if (out == nullptr || value == nullptr) return false;
  const char* font = BoundedText(d.font, kMaxNameBytes);
  const char* text = BoundedText(d.text, kMaxTextBytes);
  const char* name = BoundedText(d.name, kMaxNameBytes);
  if (font == nullptr || font[0] == '\0' || text == nullptr || name == nullptr) return false;
  for (float size : d.size) {
    // The finite test is needed beside the sign test, because not-a-number compares false with 0
    // and would pass it.
    if (!Finite(size) || size < 0.0f) return false;
  }
  if (!Finite(d.offset[0]) || !Finite(d.offset[1])) return false;
  // The arc is converted into a local array, so a refused arc leaves the output untouched; a
  // straight label stores these zeros.
  float arc[3] = {0.0f, 0.0f, 0.0f};
  if (d.kind == TextMeshItem::kArc) {
    if (!ConvertArc(d.arc, arc)) return false;
  } else if (d.kind != TextMeshItem::kStraight) {
    return false;
  }
  if (d.mode[1] > kMaxAlignment || d.group >= kGroupCount) return false;

  // Nothing can be refused from here on, so writing may start. The fresh item clears fields left
  // from an earlier use of the output.
  out->item = TextMeshItem();
  out->item.font = font;
  out->item.fontContext = value;
  out->item.text = text;
  out->item.size = d.size[0];
  out->item.spacing = d.offset[0];
  out->item.maxWidth = d.offset[1];
  out->item.flags = d.mode[0];
  out->item.layoutValue = static_cast<float>(d.mode[1]);
  out->item.kind = d.kind;
  for (int i = 0; i < 3; ++i) out->item.arc[i] = arc[i];
  out->name = name;
  out->value = value;
  out->radius = d.size[1];
  out->group = d.group;
  return true;
}

TextLabelDescription DecodeTextLabelRecord(const TextLabelRecord& record) {
  TextLabelDescription d;
  // Without an arena the three texts stay null, and FromDescription refuses such a description.
  const ResourceArena* arena = ResourceArena::Get();
  if (arena != nullptr) {
    d.font = arena->TextAt(record.font.Offset(), TextLabel::kMaxNameBytes);
    d.text = arena->TextAt(record.text.Offset(), TextLabel::kMaxTextBytes);
    d.name = arena->TextAt(record.name.Offset(), TextLabel::kMaxNameBytes);
    const float* arc = record.arc.Get();
    if (arc != nullptr && arena->Contains(arc, 3 * sizeof(float))) {
      for (int i = 0; i < 3; ++i) d.arc[i] = arc[i];
    }
  }
  for (int i = 0; i < 2; ++i) {
    d.size[i] = record.size[i];
    d.offset[i] = record.offset[i];
    d.mode[i] = record.mode[i];
  }
  d.kind = record.kind;
  d.group = record.group;
  return d;
}

oStringA ExpandLineBreaks(const char* text) {
  oStringA out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != '\0'; ++p) {
    // p[0] is not the terminator, so p[1] can be read; a backslash at the very end is copied as it
    // is. The four characters a, backslash, n, b become three.
    if (p[0] == '\\' && p[1] == 'n') {
      out.AppendChar('\n');
      ++p;
    } else {
      out.AppendChar(*p);
    }
  }
  return out;
}

void TextMeshSet::Rebuild(TextMeshSet* set, ITextMeshBuilder* builder, const TextLabelDescription* descriptions,
                          uint32_t count, ResourceObject* value, const TextMeshAnchor* anchor) {
  if (set == nullptr) return;
  if (descriptions == nullptr || count == 0 || value == nullptr) {
    // The old entries stay in place on this path. A rebuild whose descriptions are all refused
    // goes further and empties the set.
    set->changed = true;
    return;
  }
  struct Group {
    std::vector<TextMeshItem> items;
    std::vector<float> radii;
  };
  Group groups[TextLabel::kGroupCount];
  for (uint32_t i = 0; i < count; ++i) {
    TextLabel label;
    if (!TextLabel::FromDescription(descriptions[i], value, &label)) continue;
    label.item.text = ExpandLineBreaks(label.item.text.Text());
    Group& group = groups[label.group];
    group.items.push_back(label.item);
    // Items and radii grow together, so one index means the same label in both arrays.
    group.radii.push_back(label.radius);
  }
  set->entries_.Clear();
  set->entries_.Reserve(TextLabel::kGroupCount);
  for (Group& group : groups) {
    if (group.items.empty()) continue;
    const auto labels = static_cast<uint32_t>(group.items.size());
    // Assign takes an anchor pointer for each label, so the one shared anchor is repeated.
    const std::vector<const TextMeshAnchor*> anchors(labels, anchor);
    TextMeshSetEntry* entry = set->entries_.Append(TextMeshSetEntry());
    if (entry == nullptr) continue;
    entry->viewMask = set->viewMask;
    if (!TextMeshBounds::Assign(entry, builder, group.items.data(), anchors.data(), group.radii.data(), labels)) {
      // The failed entry was appended last, so erasing the last one leaves earlier groups alone.
      set->entries_.EraseAt(set->entries_.Count() - 1);
    }
  }
  set->changed = true;
}

void TextMeshSet::UpdateBounds() {
  for (TextMeshSetEntry& entry : entries_) TextMeshBounds::Update(&entry);
}

void TextMeshSet::SubmitToViews(TextMeshNode* node, const TextMeshView* views, uint32_t viewCount) const {
  TextMeshSetList::SubmitToViews(entries_.Data(), entries_.Count(), node, views, viewCount);
}
