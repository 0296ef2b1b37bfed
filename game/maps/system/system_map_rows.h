// The row builders of the system map's information panel: AddInfoRow, one
// member per value type (the detail is prefix + the value formatted + ";"
// unless noClose), the token list rows (MakeTokenItem, AddTokenListRow,
// ContainsText), and SurveyLevels, what the player's survey record of a body
// unlocks.
//
// Rows are appended to a UIValueArray in call order; a row the value pool
// has no room for is left out. Texts are counted strings of localisation
// tokens ("$KEY;", unit tokens "$UNIT:#value=N;") that the panel movie
// resolves.
//
// Threads: the frame thread (any thread that may make UI values).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

struct SurveyBodyRecord;

namespace system_map {

// What a body's survey record unlocks: level 0 the physical quantities,
// level 1 the classification, level 2 the surface. Without a record
// (`present` false) no level is known; the orbit rows show everything then.
struct SurveyLevels {
  bool present = false;
  uint8_t mask = 0;  // bit n: level n

  // No record.
  static SurveyLevels None() { return SurveyLevels{}; }
  // A record with every level (stations always get one).
  static SurveyLevels All() { return SurveyLevels{true, 7}; }
  // A record holding exactly the given levels (bits 0 to 2).
  static SurveyLevels Levels(uint8_t levels) { return SurveyLevels{true, static_cast<uint8_t>(levels & 7u)}; }
  // The survey client's record: its bits 0 to 2; null or a record not yet
  // known (its mask answers every bit) is no record.
  static SurveyLevels FromRecord(const SurveyBodyRecord* record);

  bool Has(int32_t level) const { return present && level >= 0 && level < 3 && ((mask >> level) & 1u) != 0; }
  // A record exists and holds nothing.
  bool IsEmpty() const { return present && mask == 0; }
};

// ---- the AddInfoRow family: info row (label, prefix + value + ";") ----
// An empty label gives a row without label.
void AddInfoRow(UIValueArray& rows, const char* label, const char* prefix, const char* value, bool noClose = false);
// A text reference (null, or a null text: empty).
void AddInfoRow(UIValueArray& rows, const char* label, const char* prefix, const char* const* value,
                bool noClose = false);
void AddInfoRow(UIValueArray& rows, const char* label, const char* prefix, const oStringA& value, bool noClose = false);
// "%i".
void AddInfoRow(UIValueArray& rows, const char* label, const char* prefix, uint16_t value, bool noClose = false);
// "%u".
void AddInfoRow(UIValueArray& rows, const char* label, const char* prefix, uint32_t value, bool noClose = false);
// "%f"; a negative zero prints as zero.
void AddInfoRow(UIValueArray& rows, const char* label, const char* prefix, float value, bool noClose = false);
// Converted to float first, then as the float member.
void AddInfoRow(UIValueArray& rows, const char* label, const char* prefix, double value, bool noClose = false);

// The other rows, in the forms the panel takes.
void AddTextRow(UIValueArray& rows, const oStringA& text);
// The title row: type 0, header type 0.
void AddTitleRow(UIValueArray& rows, const oStringA& label);
void AddHeaderRow(UIValueArray& rows, const oStringA& label, int32_t headerType);
void AddSeparatorRow(UIValueArray& rows);

// ---- token lists ----
// Nothing when first, else "<br>"; then "$", prefix, item, suffix and ";".
oStringA MakeTokenItem(bool first, const char* prefix, const char* suffix, const oStringA& item);
// Nothing for an empty list. Otherwise one info row (label, the items joined
// by "<br>"): at most `maximum` entries are walked when it is not 0 (skipped
// ones count); an entry whose text, as a symbol, is among the exclusions is
// skipped. The row stays when every entry was skipped.
void AddTokenListRow(UIValueArray& rows, const char* label, const std::vector<oStringA>& list, const char* prefix,
                     const char* suffix, const std::vector<oSymbol>* exclusions, uint32_t maximum);
// Some string of the list equals text exactly (length and every byte).
bool ContainsText(const std::vector<oStringA>& strings, const char* text);

}  // namespace system_map
