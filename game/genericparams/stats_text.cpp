#include "game/genericparams/stats_text.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/replication/object_log.h"
#include "src/core/xml/xml_document.h"

namespace {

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

// The kind whose type id's decimal text equals the text exactly.
StatsKind MatchKind(const std::string& typeText) {
  static const StatsKind kOrder[] = {StatsKind::kInt32, StatsKind::kUInt32, StatsKind::kInt64, StatsKind::kUInt64,
                                     StatsKind::kFloat};
  for (StatsKind kind : kOrder) {
    char decimal[16];
    std::snprintf(decimal, sizeof(decimal), "%u", KindOf(kind)->GetTypeId());
    if (typeText == decimal) return kind;
  }
  return StatsKind::kNone;
}

template <class Traits>
bool StoreIfGreater(ParamValue* value, typename Traits::Type parsed) {
  typename Traits::Type* payload = PayloadOf<Traits>(value);
  if (payload == nullptr) return false;
  if (parsed > *payload) *payload = parsed;
  return true;
}

template <class Traits>
bool StoreNew(ParamValue* value, typename Traits::Type parsed) {
  typename Traits::Type* payload = PayloadOf<Traits>(value);
  if (payload == nullptr) return false;
  *payload = parsed;
  return true;
}

std::atomic<bool> gMismatchReported{false};

void ReportMismatch(const std::string& name) {
  if (gMismatchReported.exchange(true)) return;
  ObjectLogWrite(0, oStringA::FromFormat("Statistics: '%s' holds a value of another kind; the loaded value is skipped",
                                         name.c_str()));
}

}  // namespace

oStringA WriteStatsText(const GenericParamTable& table) {
  oStringA out;
  table.ForEach([&out](const char* name, const ParamValue* value) {
    if (value == nullptr) return;  // an entry without a value has no kind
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
  // Split at every comma, empty pieces kept.
  std::vector<std::string> pieces;
  {
    std::string current;
    for (int32_t i = 0; i < text.Length(); ++i) {
      const char c = text.Text()[i];
      if (c == ',') {
        pieces.push_back(current);
        current.clear();
      } else {
        current.push_back(c);
      }
    }
    pieces.push_back(current);
  }
  uint32_t taken = 0;
  for (size_t t = 0; t + 2 < pieces.size(); t += 3) {
    const std::string& name = pieces[t];
    const char* valueText = pieces[t + 1].c_str();
    const StatsKind kind = MatchKind(pieces[t + 2]);
    if (kind == StatsKind::kNone || name.empty()) continue;
    const ParamKind* paramKind = KindOf(kind);
    ParamValueRef value = table.Get(name.c_str());
    const bool fresh = !value;
    if (fresh) value = table.GetOrCreate(name.c_str(), *paramKind);
    if (!value) continue;
    bool ok = false;
    switch (kind) {
      case StatsKind::kInt32: {
        const int32_t parsed = static_cast<int32_t>(std::strtol(valueText, nullptr, 0));
        ok = fresh ? StoreNew<ParamInt32>(value.Get(), parsed) : StoreIfGreater<ParamInt32>(value.Get(), parsed);
        break;
      }
      case StatsKind::kUInt32: {
        const uint32_t parsed = static_cast<uint32_t>(std::strtoul(valueText, nullptr, 0));
        ok = fresh ? StoreNew<ParamUInt32>(value.Get(), parsed) : StoreIfGreater<ParamUInt32>(value.Get(), parsed);
        break;
      }
      case StatsKind::kInt64: {
        const int64_t parsed = static_cast<int64_t>(std::strtoll(valueText, nullptr, 0));
        ok = fresh ? StoreNew<ParamInt64>(value.Get(), parsed) : StoreIfGreater<ParamInt64>(value.Get(), parsed);
        break;
      }
      case StatsKind::kUInt64: {
        const uint64_t parsed = static_cast<uint64_t>(std::strtoull(valueText, nullptr, 0));
        ok = fresh ? StoreNew<ParamUInt64>(value.Get(), parsed) : StoreIfGreater<ParamUInt64>(value.Get(), parsed);
        break;
      }
      case StatsKind::kFloat: {
        const float parsed = std::strtof(valueText, nullptr);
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
  return true;
}
