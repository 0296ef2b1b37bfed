/*
 * Loads compound records from a packed file into owned objects and answers queries by name or
 * ordering value. Build hands each item with the compound tag to VisitCompound, which checks the
 * record, resolves its elements and files the result in the list and both name maps; sorting and
 * the ready flag come last. The list owns the compounds and byName_ only points at them.
 * Components point into the periodic table, which must outlive their use.
 */
#include "galaxy/generatordata/compound_table.h"

#include <strings.h>

#include "galaxy/generator/sorts.h"

CompoundTable::~CompoundTable() {
  // A compound displaced from byName_ by a later namesake is still in list_, so deleting through
  // the list frees each one exactly once.
  byName_.ClearReleasingKeys();
  molarMass_.ClearReleasingKeys();
  for (Compound* compound : list_) delete compound;
}

void CompoundTable::Build(const LoadedPackedFile& file, const PeriodicTable& elements, std::vector<oStringA>* notes) {
  for (uint32_t i = 0; i < file.ItemCount(); ++i) {
    const LoadedPackedFile::Item& item = file.ItemAt(i);
    if (strcasecmp(item.tag.Text(), kTag) != 0) continue;
    VisitCompound(file.View(item), item.dataOffset, item.dataSize, elements, notes);
  }
  SortList();
  ready_ = true;
}

void CompoundTable::VisitCompound(const RecordView& contents, uint32_t offset, uint32_t size,
                                  const PeriodicTable& elements, std::vector<oStringA>* notes) {
  auto skip = [&](const char* name, const char* why) {
    if (notes != nullptr) notes->push_back(oStringA::FromFormat("Compound \"%s\" skipped: %s", name, why));
  };
  const char* name = nullptr;
  if (size < Compound::kRecordSize || !contents.Holds(offset, Compound::kRecordSize))
    return skip("?", "record outside its file");
  if (!contents.Text(offset, &name)) return skip("?", "name outside its file");
  const uint32_t list = contents.U32(offset + 4);
  const uint32_t count = contents.U32(offset + 8);
  // Checking the whole array here covers the fixed-size component reads in the loop. An empty list
  // passes whatever its offset and yields molar mass 0.
  if (count != 0 && !contents.HoldsArray(list, count, Compound::kComponentSize)) {
    return skip(name, "component list outside its file");
  }
  Compound* compound = new Compound;
  compound->name.AssignCString(name);
  compound->ordering = contents.F32(offset + 12);
  float molar = 0.0f;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t at = list + k * Compound::kComponentSize;
    const char* elementName = nullptr;
    const PeriodicElement* element = contents.Text(at, &elementName) ? elements.ElementByName(elementName) : nullptr;
    if (element == nullptr) {
      // The compound is not in list_ yet, so nothing else would free it. An unreadable element
      // name ends here too.
      delete compound;
      return skip(name, "unknown element");
    }
    const uint32_t atoms = contents.U32(at + 4);
    compound->components.push_back({element, atoms});
    molar += static_cast<float>(atoms) * element->molarMass;
  }
  // Listing comes before indexing, so a compound whose map insertion fails is still owned and
  // sorted.
  list_.push_back(compound);
  auto* named = byName_.FindOrInsert(compound->name);
  auto* mass = molarMass_.FindOrInsert(compound->name);
  if (named == nullptr || mass == nullptr) {
    if (notes != nullptr) notes->push_back(oStringA::FromFormat("Compound \"%s\" not indexed: out of memory", name));
    return;
  }
  named->value = compound;
  // Two atoms of 1.008 and one of 15.999 sum to 18.015 g/mol, stored as 0.018015.
  mass->value = molar * 0.001f;
}

void CompoundTable::SortList() {
  if (list_.size() > 1) SortCompounds<Compound, &Compound::ordering>(list_.data(), list_.data() + list_.size());
}

const Compound* CompoundTable::FindCompound(const oStringA& name) const {
  const auto* node = byName_.Find(name);
  return node != nullptr ? node->value : nullptr;
}

void CompoundTable::CompoundsBelow(std::vector<const Compound*>* out, float x) const {
  for (const Compound* compound : list_) {
    // The bound is strict: orderings 9, 5 and 2 with x = 5 append only the 2.
    if (x > compound->ordering) out->push_back(compound);
  }
}

float CompoundTable::MolarMass(const oStringA& name) const {
  const auto* node = molarMass_.Find(name);
  return node != nullptr ? node->value : 0.0f;
}
