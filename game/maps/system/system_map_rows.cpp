/*
 * Turns survey records into level bits, and turns labels and values into panel rows appended to
 * the caller's array. The AddInfoRow overloads convert each value type to text and meet in
 * AddDetail, which joins the prefix, the text and the closing semicolon. Rows of each kind go
 * through Append, which leaves out a row that could not be made.
 */
#include "game/maps/system/system_map_rows.h"

#include <cstring>

#include "game/frontend/ui_panel_records.h"
#include "game/interfaces/survey_data.h"

namespace system_map {

SurveyLevels SurveyLevels::FromRecord(const SurveyBodyRecord* record) {
  // An unknown record answers every bit: it is no record yet.
  if (record == nullptr || !record->IsKnown()) return None();
  uint8_t levels = 0;
  // Level n becomes the mask 1 << n, so a record with bits 0 and 2 set gives 1 | 4 = 5.
  for (int32_t level = 0; level < 3; ++level) {
    if (record->HasBit(level)) levels |= static_cast<uint8_t>(1u << level);
  }
  return Levels(levels);
}

namespace system_map_rows_detail {

// An empty reference is dropped, so the array gets no blank entries and callers need no test of
// their own.
void Append(UIValueArray& rows, UIValueRef row) {
  if (row) rows.Append(std::move(row));
}

// Prefix "$x_" and text "12" give "$x_12;", or "$x_12" with noClose. A null label, prefix or text
// counts as empty, so a row is still made.
void AddDetail(UIValueArray& rows, const char* label, const char* prefix, const char* formatted, bool noClose) {
  oStringA detail(prefix != nullptr ? prefix : "");
  detail.AppendCString(formatted != nullptr ? formatted : "");
  if (!noClose) detail.AppendChar(';');
  Append(rows, UIData::MakeInfoRow(oStringA(label != nullptr ? label : ""), detail, false));
}

}  // namespace system_map_rows_detail

void AddInfoRow(UIValueArray& rows, const char* label, const char* prefix, const char* value, bool noClose) {
  system_map_rows_detail::AddDetail(rows, label, prefix, value, noClose);
}

// Takes a pointer to a text pointer, and either of the two may be null; the detail text is then
// empty.
void AddInfoRow(UIValueArray& rows, const char* label, const char* prefix, const char* const* value, bool noClose) {
  system_map_rows_detail::AddDetail(rows, label, prefix, value != nullptr ? *value : nullptr, noClose);
}

void AddInfoRow(UIValueArray& rows, const char* label, const char* prefix, const oStringA& value, bool noClose) {
  system_map_rows_detail::AddDetail(rows, label, prefix, value.Text(), noClose);
}

void AddInfoRow(UIValueArray& rows, const char* label, const char* prefix, uint16_t value, bool noClose) {
  // The temporary string lives until the end of the full expression, so its text stays valid
  // throughout the AddDetail call.
  system_map_rows_detail::AddDetail(rows, label, prefix, oStringA::FromFormat("%i", static_cast<int>(value)).Text(),
                                    noClose);
}

void AddInfoRow(UIValueArray& rows, const char* label, const char* prefix, uint32_t value, bool noClose) {
  // %u keeps values above 2147483647 positive, where %i would print them as negative.
  system_map_rows_detail::AddDetail(rows, label, prefix, oStringA::FromFormat("%u", value).Text(), noClose);
}

void AddInfoRow(UIValueArray& rows, const char* label, const char* prefix, float value, bool noClose) {
  // -0.0 compares equal to 0 and prints as "0.000000".
  if (value == 0.0f) value = 0.0f;
  // %f gives six decimals, so 1.5 becomes "1.500000".
  system_map_rows_detail::AddDetail(rows, label, prefix, oStringA::FromFormat("%f", static_cast<double>(value)).Text(),
                                    noClose);
}

void AddInfoRow(UIValueArray& rows, const char* label, const char* prefix, double value, bool noClose) {
  // Narrowing to float keeps about seven digits: 16777217.0 is shown as "16777216.000000".
  AddInfoRow(rows, label, prefix, static_cast<float>(value), noClose);
}

void AddTextRow(UIValueArray& rows, const oStringA& text) {
  system_map_rows_detail::Append(rows, UIData::MakeTextRow(text));
}

void AddTitleRow(UIValueArray& rows, const oStringA& label) {
  system_map_rows_detail::Append(rows, UIData::MakeDataHeaderRow(label, 0));
}

void AddHeaderRow(UIValueArray& rows, const oStringA& label, int32_t headerType) {
  system_map_rows_detail::Append(rows, UIData::MakeHeaderRow(label, headerType));
}

void AddSeparatorRow(UIValueArray& rows) { system_map_rows_detail::Append(rows, UIData::MakeSeparatorRow()); }

// With first false, prefix "a_", suffix "_b" and item "x" the result is "<br>$a_x_b;". The break
// leads each later item, so the list does not end with one.
oStringA MakeTokenItem(bool first, const char* prefix, const char* suffix, const oStringA& item) {
  oStringA text;
  if (!first) text.AppendCString("<br>");
  text.AppendChar('$');
  text.AppendCString(prefix != nullptr ? prefix : "");
  text.Append(item);
  text.AppendCString(suffix != nullptr ? suffix : "");
  text.AppendChar(';');
  return text;
}

void AddTokenListRow(UIValueArray& rows, const char* label, const std::vector<oStringA>& list, const char* prefix,
                     const char* suffix, const std::vector<oSymbol>* exclusions, uint32_t maximum) {
  // An empty list adds no row, but a list whose entries are all excluded still adds one with empty
  // text.
  if (list.empty()) return;
  oStringA text;
  bool first = true;
  uint32_t walked = 0;
  for (const oStringA& entry : list) {
    // The limit counts entries walked, not entries kept, and 0 means no limit. With maximum 2 and
    // A excluded, the list A, B, C shows just B.
    if (maximum != 0 && walked == maximum) break;
    ++walked;
    if (exclusions != nullptr && !exclusions->empty()) {
      const oSymbol symbol(entry);
      bool excluded = false;
      for (const oSymbol& exclusion : *exclusions) {
        // An entry whose symbol is empty is never excluded.
        if (!symbol.IsEmpty() && exclusion == symbol) {
          excluded = true;
          break;
        }
      }
      if (excluded) continue;
    }
    text.Append(MakeTokenItem(first, prefix, suffix, entry));
    // Cleared just after an item is kept, so excluded entries at the front leave no leading break.
    first = false;
  }
  system_map_rows_detail::Append(rows, UIData::MakeInfoRow(oStringA(label != nullptr ? label : ""), text, false));
}

bool ContainsText(const std::vector<oStringA>& strings, const char* text) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  for (const oStringA& entry : strings) {
    // Lengths are compared first, which keeps memcmp inside both texts and rules out matches on a
    // prefix alone. Null text is treated as empty and so matches an empty entry.
    if (static_cast<size_t>(entry.Length()) == length &&
        std::memcmp(entry.Text(), text != nullptr ? text : "", length) == 0)
      return true;
  }
  return false;
}

}  // namespace system_map
