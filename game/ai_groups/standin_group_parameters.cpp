/*
 * Copies name and value pairs from the component's block into the object's parameter table,
 * checking the whole block before the first write.
 */
#include "game/ai_groups/standin_group_parameters.h"

#include "engine/objects/generic_param_table.h"
#include "engine/replication/object_log.h"
#include "game/ai_pilots/record_text.h"

void StandInGroupParameters::OnAttached() {
  written_ = 0;
  const auto* words = static_cast<const uint32_t*>(Data());
  if (words == nullptr || DataBytes() < sizeof(uint32_t)) {
    ObjectLogFormat(0, "StandInGroupParameters: the block has no count");
    return;
  }
  const uint32_t count = words[0];
  // Testing the count against kMaxPairs first keeps the size product small enough not to overflow.
  // Three pairs need 4 + 3 * 8 = 28 bytes.
  if (count > kMaxPairs || DataBytes() < sizeof(uint32_t) + count * sizeof(StandInGroupParameterPair)) {
    ObjectLogFormat(0, "StandInGroupParameters: %u pairs do not fit the block", count);
    return;
  }
  const auto* pairs = reinterpret_cast<const StandInGroupParameterPair*>(words + 1);
  // A separate pass over all pairs, so that a bad last pair cannot leave the earlier ones written.
  for (uint32_t i = 0; i < count; ++i) {
    if (RecordText(pairs[i].name) == nullptr || RecordText(pairs[i].value) == nullptr) {
      ObjectLogFormat(0, "StandInGroupParameters: pair %u names a text outside the resource data", i);
      return;
    }
  }
  GenericParamTable* table = LookupInterface<GenericParamTable>();
  if (table == nullptr) {
    ObjectLogFormat(0, "StandInGroupParameters: the object has no parameter table");
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // A pair for which the table yields no text is skipped and not counted, so Written can be
    // below the block's count.
    if (oStringA* text = table->GetOrInsertText(RecordText(pairs[i].name))) {
      *text = oStringA(RecordText(pairs[i].value));
      ++written_;
    }
  }
}
