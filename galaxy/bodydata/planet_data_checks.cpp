/*
 * Walks a record from its root through the offsets it holds, testing each target before anything
 * is read through it, because the next test reads its words from the place just tested. Offset 0
 * stands for a null slot. The three rule tables of a mapping share one check, which tests a rule's
 * result, the result's names and then its tree of conditions. The first failure ends the walk and
 * leaves its text in the caller's reason.
 */
#include "galaxy/bodydata/planet_data_checks.h"

#include <cstdarg>
#include <vector>

namespace planet_data_checks {

namespace {

bool Fail(oStringA* reason, const char* format, ...) O_PRINTF_FORMAT(2, 3);
// Returns false in every case, so a check can report and leave in one statement. A null reason
// skips the formatting.
bool Fail(oStringA* reason, const char* format, ...) {
  if (reason != nullptr) {
    va_list arguments;
    va_start(arguments, format);
    *reason = oStringA::FromFormatV(format, arguments);
    va_end(arguments);
  }
  return false;
}

bool Aligned(uint32_t offset) { return (offset & 3u) == 0; }

// A record of `bytes` at a slot's target: null allowed when `nullable`.
bool Record(const RecordView& view, uint32_t target, uint64_t bytes, bool nullable) {
  // Null is settled before the bounds are tested, so a required record at offset 0 is refused even
  // though the view has bytes there.
  if (target == 0) return nullable;
  return Aligned(target) && view.Holds(target, bytes);
}

bool Array(const RecordView& view, uint32_t target, uint64_t count, uint64_t stride) {
  // An empty array passes whatever its slot holds, so a reader must go by the count and not by the
  // slot.
  if (count == 0) return true;
  return target != 0 && Aligned(target) && view.HoldsArray(target, count, stride);
}

bool TextSlot(const RecordView& view, uint32_t slotOffset, bool nullable) {
  // A null slot is decided here; for a set one the view has to find the whole text.
  if (view.U32(slotOffset) == 0) return nullable;
  const char* text = nullptr;
  return view.Text(slotOffset, &text);
}

}  // namespace

bool CheckOverrideList(const RecordView& view, uint32_t root, oStringA* reason) {
  if (!Record(view, root, sizeof(PlanetVisOverrideList), false)) {
    return Fail(reason, "the list record lies outside its block");
  }
  // These words can be read only because the root record was tested first.
  const uint32_t entries = view.U32(root);
  const uint32_t count = view.U32(root + 4);
  if (!Array(view, entries, count, sizeof(PlanetVisOverrideEntry))) {
    return Fail(reason, "%u entries of 32 bytes do not fit the block", count);
  }
  for (uint32_t i = 0; i < count; ++i) {
    // The array test covered each entry's 32 bytes, so its group slots at +16, +20 and +24 can be
    // read without another test.
    const uint32_t entry = entries + i * 32u;
    const uint32_t group1 = view.U32(entry + 16), group2 = view.U32(entry + 20), group3 = view.U32(entry + 24);
    if (!Record(view, group1, PlanetOverrideGroup1::kFileBytes, true)) {
      return Fail(reason, "entry %u: its group-1 record lies outside the block", i);
    }
    if (!Record(view, group2, PlanetOverrideGroup2::kFileBytes, true)) {
      return Fail(reason, "entry %u: its group-2 record lies outside the block", i);
    }
    if (!Record(view, group3, PlanetOverrideGroup3::kFileBytes, true)) {
      return Fail(reason, "entry %u: its group-3 record lies outside the block", i);
    }
    if (group1 != 0) {
      // Colours are 3-byte items, so their array is tested for room but not for 4-byte alignment.
      const uint32_t colours = view.U32(group1 + 8);
      const uint32_t colourCount = view.U32(group1 + 12);
      // The colours are read only with flag bit 1, but a slot is checked
      // whenever it is set.
      if (colours != 0 && !view.HoldsArray(colours, colourCount, 3)) {
        return Fail(reason, "entry %u: %u colours of 3 bytes do not fit the block", i, colourCount);
      }
      // A count without an array is refused only when the flag says the colours will be read.
      if (colours == 0 && colourCount != 0 && (view.U32(group1) & 2u) != 0) {
        return Fail(reason, "entry %u: %u colours without a colour array", i, colourCount);
      }
    }
  }
  return true;
}

namespace {

// Tests a tree of conditions depth first. The path holds just the records between the rule and the
// current list, so two branches may share a sub-condition; only a record that contains itself,
// directly or further down, is a loop.
struct ConditionWalk {
  const RecordView& view;
  oStringA* reason;
  std::vector<uint32_t> path;  // the kind-0 condition records being walked

  // A condition-slot array of `count` slots at `array`, at depth `depth`.
  bool Conditions(uint32_t array, uint32_t count, uint32_t depth, const char* where, uint32_t rule) {
    if (!Array(view, array, count, 4)) {
      return Fail(reason, "%s rule %u: %u condition slots do not fit the block", where, rule, count);
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t condition = view.U32(array + 4 * i);
      if (!Record(view, condition, sizeof(MappingCondition), false)) {
        return Fail(reason, "%s rule %u: condition %u lies outside the block", where, rule, i);
      }
      // Only this kind has a sub-list to follow, with its array slot at +4 and its count at +8.
      // For other kinds the record's place and size are all that is tested.
      if (view.U32(condition) != MappingCondition::kAny) continue;
      for (uint32_t seen : path) {
        if (seen == condition) return Fail(reason, "%s rule %u: its sub-conditions loop", where, rule);
      }
      // A rule's own list is depth 0, so a list at depth 7 may still open one at depth 8, but a
      // list at depth 8 may open none. This also bounds the recursion.
      if (depth + 1 > kMaxConditionDepth) {
        return Fail(reason, "%s rule %u: sub-conditions nest deeper than %u", where, rule, kMaxConditionDepth);
      }
      path.push_back(condition);
      const bool ok = Conditions(view.U32(condition + 4), view.U32(condition + 8), depth + 1, where, rule);
      // Popped before the result is looked at, so the path is balanced on success and on failure.
      path.pop_back();
      if (!ok) return false;
    }
    return true;
  }
};

// A rule is three words: its result, its condition array and the condition count. `textSlots`
// gives the byte offsets, inside the result record, of the slots that hold names.
bool CheckRules(const RecordView& view, uint32_t rules, uint32_t count, uint32_t resultBytes, const uint32_t* textSlots,
                uint32_t textCount, const char* where, oStringA* reason) {
  if (!Array(view, rules, count, sizeof(MappingRule))) {
    return Fail(reason, "%u %s rules of 12 bytes do not fit the block", count, where);
  }
  // One walk serves all the rules, since its path is empty again after each of them.
  ConditionWalk walk{view, reason, {}};
  for (uint32_t r = 0; r < count; ++r) {
    const uint32_t rule = rules + r * 12u;
    const uint32_t result = view.U32(rule);
    // Must come before the name slots, which are read from inside the result.
    if (!Record(view, result, resultBytes, false)) {
      return Fail(reason, "%s rule %u: its result lies outside the block", where, r);
    }
    for (uint32_t t = 0; t < textCount; ++t) {
      if (!TextSlot(view, result + textSlots[t], true)) {
        return Fail(reason, "%s rule %u: a name of its result does not end inside the block", where, r);
      }
    }
    if (!walk.Conditions(view.U32(rule + 4), view.U32(rule + 8), 0, where, r)) return false;
  }
  return true;
}

}  // namespace

bool CheckMapping(const RecordView& view, uint32_t root, oStringA* reason) {
  if (!Record(view, root, sizeof(PlanetMappingData), false)) {
    return Fail(reason, "the mapping record lies outside its block");
  }
  const uint32_t surfaceTexts[] = {4, 8};
  const uint32_t thicknessTexts[] = {4};
  const uint32_t cloudTexts[] = {4, 8};
  // The root holds an array slot and a count for each table, at 0 and 4, 8 and 12, 16 and 20. The
  // first table to fail stops the others, so the reason is about that one.
  return CheckRules(view, view.U32(root), view.U32(root + 4), sizeof(SurfaceGeneratorChoice), surfaceTexts, 2,
                    "surface-generator", reason) &&
         CheckRules(view, view.U32(root + 8), view.U32(root + 12), sizeof(ThicknessProfile), thicknessTexts, 1,
                    "thickness-profile", reason) &&
         CheckRules(view, view.U32(root + 16), view.U32(root + 20), sizeof(CloudProfile), cloudTexts, 2,
                    "cloud-profile", reason);
}

bool CheckStar(const RecordView& view, uint32_t root, oStringA* reason) {
  if (!Record(view, root, sizeof(StarResourceData), false)) {
    return Fail(reason, "the star record holds fewer than 648 bytes");
  }
  const char* names[3] = {"kind", "luminosity", "subclass"};
  for (uint32_t k = 0; k < 3; ++k) {
    // Words 0 to 2 are the key arrays and words 3 to 5 their counts: for luminosity, k = 1, the
    // slot is at +4 and the count at +16.
    const uint32_t array = view.U32(root + 4 * k);
    const uint32_t count = view.U32(root + 12 + 4 * k);
    if (!Array(view, array, count, 4)) return Fail(reason, "%u %s keys do not fit the block", count, names[k]);
  }
  // Name slots are numbered by word, so word w lies at byte 4 * w. An unset name is accepted.
  for (uint32_t w = StarResourceData::kFirstNameWord;
       w < StarResourceData::kFirstNameWord + StarResourceData::kNameWords; ++w) {
    if (!TextSlot(view, root + 4 * w, true)) return Fail(reason, "the name in word %u does not end in the block", w);
  }
  return true;
}

}  // namespace planet_data_checks
