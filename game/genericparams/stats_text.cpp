/*
 * Turns a parameter table into comma-separated text and merges such text, bare or inside XML, back
 * into a table. MergeStatsXml finds the stats element and hands its text to MergeStatsText, which
 * cuts it into triples, maps each type id to a StatsKind, fetches or creates the entry and parses
 * the value as that kind. Existing entries keep the larger value, while new ones take the loaded
 * value as it is. The type id texts and the mismatch flag are shared by all calls in the process.
 */
#include "game/genericparams/stats_text.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/replication/object_log.h"
#include "src/core/xml/xml_document.h"

namespace {

// The first five values double as indexes into KindTexts, so their order must match kOrder there,
// and kNone must stay last.
enum class StatsKind { kInt32, kUInt32, kInt64, kUInt64, kFloat, kNone };

const ParamKind* KindOf(StatsKind kind) {
  switch (kind) {
    case StatsKind::kInt32:
      return &ParamInt32::Kind();
    case StatsKind::kUInt32:
      return &ParamUInt32::Kind();
    case StatsKind::kInt64:
      return &ParamInt64::Kind();
    case StatsKind::kUInt64:
      return &ParamUInt64::Kind();
    case StatsKind::kFloat:
      return &ParamFloat::Kind();
    case StatsKind::kNone:
      break;
  }
  return nullptr;
}

// The decimal texts of the five kinds' type ids, made once.
struct KindTexts {
  // Twelve characters hold the longest 32-bit id, 4294967295, and its terminator (10 + 1).
  char text[5][12];
  size_t length[5];
  KindTexts() {
    static const StatsKind kOrder[] = {StatsKind::kInt32, StatsKind::kUInt32, StatsKind::kInt64, StatsKind::kUInt64,
                                       StatsKind::kFloat};
    for (int i = 0; i < 5; ++i) {
      length[i] = static_cast<size_t>(std::snprintf(text[i], sizeof(text[i]), "%u", KindOf(kOrder[i])->GetTypeId()));
    }
  }
};

// The kind whose type id's decimal text equals the piece exactly.
StatsKind MatchKind(const char* piece, size_t length) {
  static const KindTexts texts;
  for (int i = 0; i < 5; ++i) {
    if (texts.length[i] == length && std::memcmp(texts.text[i], piece, length) == 0) return static_cast<StatsKind>(i);
  }
  return StatsKind::kNone;
}

// False only when the value is not of the Traits kind. A larger stored value still gives true:
// with 10 stored, a loaded 7 leaves the 10 and the triple counts as taken. A parsed NaN compares
// false, so it never replaces a stored float.
template <class Traits>
bool StoreIfGreater(ParamValue* value, typename Traits::Type parsed) {
  typename Traits::Type* payload = PayloadOf<Traits>(value);
  if (payload == nullptr) return false;
  if (parsed > *payload) *payload = parsed;
  return true;
}

// For an entry just created: without a comparison, a negative value such as -5 is kept whatever
// the entry started with.
template <class Traits>
bool StoreNew(ParamValue* value, typename Traits::Type parsed) {
  typename Traits::Type* payload = PayloadOf<Traits>(value);
  if (payload == nullptr) return false;
  *payload = parsed;
  return true;
}

std::atomic<bool> gMismatchReported{false};

void ReportMismatch(const std::string& name) {
  // The exchange returns the previous flag, so of several threads arriving together exactly one
  // goes on to log.
  if (gMismatchReported.exchange(true)) return;
  ObjectLogWrite(0, oStringA::FromFormat("Statistics: '%s' holds a value of another kind; the loaded value is skipped",
                                         name.c_str()));
}

}  // namespace

oStringA WriteStatsText(const GenericParamTable& table) {
  oStringA out;
  table.ForEach([&out](const char* name, const ParamValue* value) {
    if (value == nullptr) return;  // an entry without a value has no kind
    // Nothing is escaped, so names and value texts must be free of commas for the triples to line
    // up again. A null name becomes an empty piece, which MergeStatsText skips.
    out.AppendCString(name != nullptr ? name : "");
    out.AppendChar(',');
    out.Append(value->ToText());
    out.AppendChar(',');
    out.Append(oStringA::FromFormat("%u", value->GetKind().GetTypeId()));
    out.AppendChar(',');
  });
  return out;
}

uint32_t MergeStatsText(GenericParamTable& table, const oStringA& text) {
  // Pieces between commas (empty ones kept); triple i is pieces 3i, 3i + 1
  // and 3i + 2, and pieces after the last complete triple are ignored.
  const char* cursor = text.Text();
  const char* const end = cursor + text.Length();
  std::string name;
  std::string valueText;
  uint32_t taken = 0;
  auto nextPiece = [&cursor, end](const char** start, size_t* length) {
    // Strictly greater, because cursor == end still yields a last empty piece. The text
    // "kills,5,7," gives kills, 5, 7 and an empty piece; the next call finds cursor at end + 1,
    // and the incomplete triple ends the loop.
    if (cursor > end) return false;
    const char* comma = static_cast<const char*>(std::memchr(cursor, ',', static_cast<size_t>(end - cursor)));
    const char* stop = comma != nullptr ? comma : end;
    *start = cursor;
    *length = static_cast<size_t>(stop - cursor);
    cursor = stop + 1;  // past the end after the last piece
    return true;
  };
  for (;;) {
    const char* pieces[3];
    size_t lengths[3];
    if (!nextPiece(&pieces[0], &lengths[0]) || !nextPiece(&pieces[1], &lengths[1]) ||
        !nextPiece(&pieces[2], &lengths[2])) {
      break;
    }
    const StatsKind kind = MatchKind(pieces[2], lengths[2]);
    // All three pieces are already consumed here, so a skipped triple leaves the following ones
    // aligned.
    if (kind == StatsKind::kNone || lengths[0] == 0) continue;
    name.assign(pieces[0], lengths[0]);
    // The copy is zero-terminated, which keeps the number parsers from reading into the next
    // piece.
    valueText.assign(pieces[1], lengths[1]);
    const char* valueChars = valueText.c_str();
    ParamValueRef value = table.Get(name.c_str());
    const bool fresh = !value;
    if (fresh) value = table.GetOrCreate(name.c_str(), *KindOf(kind));
    if (!value) continue;
    bool ok = false;
    switch (kind) {
      case StatsKind::kInt32: {
        // Base 0 follows the prefix: "0x1F" is 31 and "010" is 8. Text without a number gives 0,
        // which cannot lower a positive counter.
        const int32_t parsed = static_cast<int32_t>(std::strtol(valueChars, nullptr, 0));
        ok = fresh ? StoreNew<ParamInt32>(value.Get(), parsed) : StoreIfGreater<ParamInt32>(value.Get(), parsed);
        break;
      }
      case StatsKind::kUInt32: {
        const uint32_t parsed = static_cast<uint32_t>(std::strtoul(valueChars, nullptr, 0));
        ok = fresh ? StoreNew<ParamUInt32>(value.Get(), parsed) : StoreIfGreater<ParamUInt32>(value.Get(), parsed);
        break;
      }
      case StatsKind::kInt64: {
        const int64_t parsed = static_cast<int64_t>(std::strtoll(valueChars, nullptr, 0));
        ok = fresh ? StoreNew<ParamInt64>(value.Get(), parsed) : StoreIfGreater<ParamInt64>(value.Get(), parsed);
        break;
      }
      case StatsKind::kUInt64: {
        const uint64_t parsed = static_cast<uint64_t>(std::strtoull(valueChars, nullptr, 0));
        ok = fresh ? StoreNew<ParamUInt64>(value.Get(), parsed) : StoreIfGreater<ParamUInt64>(value.Get(), parsed);
        break;
      }
      case StatsKind::kFloat: {
        const float parsed = std::strtof(valueChars, nullptr);
        ok = fresh ? StoreNew<ParamFloat>(value.Get(), parsed) : StoreIfGreater<ParamFloat>(value.Get(), parsed);
        break;
      }
      case StatsKind::kNone:
        break;
    }
    if (!ok) {
      ReportMismatch(name);
      continue;
    }
    ++taken;
  }
  return taken;
}

bool MergeStatsXml(GenericParamTable& table, const oStringA& xml) {
  XmlDocument document;
  oStringA error;
  if (xml.IsEmpty() || !document.Parse(xml, &error)) return false;
  XmlElement* root = nullptr;
  if (!document.GetRoot(&root) || root == nullptr) return false;
  const XmlElement* stats = root->FindChild("stats", true);
  if (stats == nullptr) return false;
  MergeStatsText(table, stats->GetTextValue().AsString());
  // True says that a stats element was found, even when none of its triples was taken.
  return true;
}
