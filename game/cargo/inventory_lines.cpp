/*
 * Turns inventory XML into one CommodityLine per unit and decides whether two such lists hold the
 * same goods. Matching sorts both lists with the same ordering and then compares them pair by
 * pair, so the order in which lines arrived doesn't matter. The sort is a quicksort that hands
 * short ranges to an insertion sort.
 */
#include "game/cargo/inventory_lines.h"

#include <cstdlib>
#include <utility>

#include "src/core/xml/xml_document.h"

namespace {

const XmlAttribute* Attribute(const XmlElement& element, const char* name) {
  XmlAttribute* found = nullptr;
  return element.Attributes().Find(name, &found, true) ? found : nullptr;
}

// Only empty text gives the fallback; text that doesn't begin with a number parses as 0.
uint64_t ParseUInt64(const oStringA& text, uint64_t empty) {
  if (text.IsEmpty()) return empty;
  return std::strtoull(text.Text(), nullptr, 10);
}

void InsertionSort(CommodityLine* lines, int64_t count) {
  for (int64_t i = 1; i < count; ++i) {
    CommodityLine moving = std::move(lines[i]);
    int64_t j = i;
    while (j > 0 && CommodityLine::Less(moving, lines[j - 1])) {
      lines[j] = std::move(lines[j - 1]);
      --j;
    }
    lines[j] = std::move(moving);
  }
}

void QuickSort(CommodityLine* lines, int64_t count) {
  while (count >= 16) {
    const int64_t last = count - 1;
    const int64_t middle = count / 2;
    // Median of three into the middle slot.
    if (CommodityLine::Less(lines[middle], lines[0])) std::swap(lines[middle], lines[0]);
    if (CommodityLine::Less(lines[last], lines[0])) std::swap(lines[last], lines[0]);
    if (CommodityLine::Less(lines[last], lines[middle])) std::swap(lines[last], lines[middle]);
    // A copy, because the swaps below can move the middle line.
    const CommodityLine pivot = lines[middle];
    int64_t i = 0;
    int64_t j = last;
    while (i <= j) {
      while (CommodityLine::Less(lines[i], pivot)) ++i;
      while (CommodityLine::Less(pivot, lines[j])) --j;
      if (i <= j) {
        std::swap(lines[i], lines[j]);
        ++i;
        --j;
      }
    }
    // The smaller side by recursion, the larger by the loop.
    if (j + 1 < count - i) {
      QuickSort(lines, j + 1);
      lines += i;
      count -= i;
    } else {
      QuickSort(lines + i, count - i);
      count = j + 1;
    }
  }
  InsertionSort(lines, count);
}

}  // namespace

bool ReadInventoryLines(const XmlElement& inventory, uint32_t limit, oArray<CommodityLine>& out) {
  const XmlNodeArray& children = inventory.Children();
  for (uint32_t c = 0; c < children.Count(); ++c) {
    const XmlElement& child = *children.At(c);
    const XmlAttribute* commodity = Attribute(child, "commodity");
    const XmlAttribute* qtyText = Attribute(child, "qty");
    const XmlAttribute* owner = Attribute(child, "owner");
    const XmlAttribute* valueText = Attribute(child, "value");
    // Lines of earlier children stay in out when this fails.
    if (commodity == nullptr || qtyText == nullptr || owner == nullptr || valueText == nullptr) return false;
    const uint32_t qty = static_cast<uint32_t>(std::strtoul(qtyText->AsString().Text(), nullptr, 10));
    // Skipping zero quantities also protects the division below.
    if (qty == 0) continue;
    CommodityLine line;
    line.ownerId = ParseUInt64(owner->AsString(), ~0ull);
    line.commodityName = commodity->AsString();
    line.itemName = commodity->AsString();
    // The attribute is the value of the whole stack: 100 for 3 units gives 33 each, the remainder
    // dropped. Dividing in 64 bits keeps negative values signed and fits any 32-bit quantity.
    line.value = static_cast<int32_t>(static_cast<int64_t>(valueText->AsInt()) / static_cast<int64_t>(qty));
    const XmlAttribute* mission = Attribute(child, "mission");
    line.missionId = mission != nullptr ? ParseUInt64(mission->AsString(), 0) : 0;
    // The limit counts lines already in out before the call too.
    for (uint32_t i = 0; i < qty && out.Count() < limit; ++i) {
      if (out.Append(line) == nullptr) return false;
    }
  }
  return true;
}

void SortLines(oArray<CommodityLine>& lines) { QuickSort(lines.Data(), lines.Count()); }

bool InventoriesMatch(oArray<CommodityLine>& held, oArray<CommodityLine>& given) {
  // Lists of different length return here unsorted.
  if (held.Count() != given.Count()) return false;
  SortLines(held);
  SortLines(given);
  for (uint32_t i = 0; i < held.Count(); ++i) {
    if (CommodityLine::Less(held[i], given[i]) || CommodityLine::Less(given[i], held[i])) return false;
  }
  return true;
}
