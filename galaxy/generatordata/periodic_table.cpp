/*
 * Turns matching items of a loaded file into heap records that the table owns, and folds each into
 * its category's running averages. Build walks the items, and VisitElement checks a record
 * completely before anything is allocated, so a skipped one leaves no trace in the indexes or
 * aggregates. The lookups return pointers to the owned records, which hold only as long as the
 * table does.
 */
#include "galaxy/generatordata/periodic_table.h"

#include <strings.h>

PeriodicTable::PeriodicTable() = default;

PeriodicTable::~PeriodicTable() {
  // The indexes are emptied first, because their entries point at the records deleted below.
  byName_.ClearReleasingKeys();
  byKey_.ClearReleasingKeys();
  for (PeriodicElement* element : elements_) delete element;
}

void PeriodicTable::Build(const LoadedPackedFile& file, std::vector<oStringA>* notes) {
  for (uint32_t i = 0; i < file.ItemCount(); ++i) {
    const LoadedPackedFile::Item& item = file.ItemAt(i);
    if (strcasecmp(item.tag.Text(), kTag) != 0) continue;
    VisitElement(item.name.Text(), file.View(item), item.dataOffset, item.dataSize, notes);
  }
  ready_ = true;
}

void PeriodicTable::VisitElement(const char* name, const RecordView& contents, uint32_t offset, uint32_t size,
                                 std::vector<oStringA>* notes) {
  auto skip = [&](const char* why) {
    if (notes != nullptr) notes->push_back(oStringA::FromFormat("Element \"%s\" skipped: %s", name, why));
  };
  const char* key = nullptr;
  // Both the declared size and the file's bounds must cover 48 bytes; the furthest read below is
  // four bytes at offset 44.
  if (size < PeriodicElement::kRecordSize || !contents.Holds(offset, PeriodicElement::kRecordSize)) {
    return skip("record outside its file");
  }
  if (!contents.Text(offset, &key)) return skip("second key outside its file");
  const uint8_t number = contents.U8(offset + 8);
  const uint32_t category = contents.U32(offset + 16);
  // These two checks keep the later array indexes in range: byNumber_ has 255 slots and
  // aggregates_ has 12.
  if (number >= kNumberSlots) return skip("atomic number 255");
  if (category >= kCategories) return skip("category above 11");

  PeriodicElement* element = new PeriodicElement;
  element->name.AssignCString(name);
  element->secondKey.AssignCString(key);
  element->number = number;
  element->molarMass = contents.F32(offset + 12);
  element->category = category;
  element->average[0] = contents.F32(offset + 24);
  element->weight = contents.F32(offset + 28);
  element->summed = contents.F32(offset + 32);
  element->average[1] = contents.F32(offset + 36);
  element->average[2] = contents.F32(offset + 40);
  element->average[3] = contents.F32(offset + 44);
  elements_.push_back(element);

  byName_.Insert(element->name.Text(), element);
  byKey_.Insert(element->secondKey.Text(), element);
  if (byNumber_[number] == nullptr) byNumber_[number] = element;

  // A running weighted mean: totalWeight must keep its old value until all four averages are
  // updated. Averages 10 and 20 with weights 1 and 3 give (10 x 1 + 20 x 3) / 4 = 17.5.
  ElementAggregate& aggregate = aggregates_[category];
  const float w = element->weight;
  const float total = aggregate.totalWeight + w;
  for (int k = 0; k < 4; ++k) {
    aggregate.average[k] =
        total > 0.0f ? (aggregate.average[k] * aggregate.totalWeight + element->average[k] * w) / total : 0.0f;
  }
  aggregate.totalWeight = total;
  aggregate.summed += element->summed;
}

const PeriodicElement* PeriodicTable::ElementByName(const char* name) const {
  const auto* node = byName_.Find(name);
  return node != nullptr ? node->value : nullptr;
}

const PeriodicElement* PeriodicTable::ElementBySecondKey(const char* key) const {
  const auto* node = byKey_.Find(key);
  return node != nullptr ? node->value : nullptr;
}

const PeriodicElement* PeriodicTable::ElementByNumber(uint32_t number) const {
  return number < kNumberSlots ? byNumber_[number] : nullptr;
}
