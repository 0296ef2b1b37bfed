/*
 * Parses a star system document into an owned tree of minor factions, polities and markets, and
 * answers lookups on it. The minor factions are read first because the polities and the system
 * itself hold plain pointers into that table. Lookups that miss can write a diagnostic line, which
 * goes to the caller's sink if one is set and to the process log otherwise. The same lookups serve
 * the parser, so bad references in a document are reported while it is read.
 */
#include "game/galaxyserver/star_system_data.h"

#include <cinttypes>

#include "galaxy/model/economy_names.h"
#include "game/galaxyserver/star_system_elements.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/xml/xml_document.h"

namespace {

// The fallback when no sink is set; without a log instance the line is dropped.
void WriteToProcessLog(void*, const oStringA& line) {
  LogFile* log = LogFile::Instance();
  if (log != nullptr) log->Write(0, line);
}

// Puts back together an id passed as two halves: low 2 and high 1 give 0x100000002.
uint64_t Join(uint32_t low, uint32_t high) { return (static_cast<uint64_t>(high) << 32) | low; }

// Server text that reaches a log line: printable ASCII stays, quote and
// backslash and every other byte become \xHH, so a name can neither break
// the line nor pass for another field.
oStringA EscapeForLog(const oStringA& text) {
  oStringA out;
  for (int32_t i = 0; i < text.Length(); ++i) {
    // Taken as unsigned because a byte such as 0xC3 would be negative as a signed char and print
    // as FFFFFFC3 instead of C3. The name O'Neil comes out as O\x27Neil.
    const auto ch = static_cast<unsigned char>(text[static_cast<uint32_t>(i)]);
    if (ch >= 0x20 && ch < 0x7F && ch != '\'' && ch != '\\') {
      out.AppendChar(static_cast<char>(ch));
    } else {
      out.Append(oStringA::FromFormat("\\x%02X", ch));
    }
  }
  return out;
}

oStringA TextOrEmpty(const XmlElementRef& element) {
  return element.HasText() ? element.GetText(oStringA()) : oStringA();
}

// An element without text gives the none key without asking the registry; otherwise the key holds
// whatever id the registry gives for the name.
FactionKey KeyOfText(const XmlElementRef& element, const IFactionRegistry& factions) {
  return element.HasText() ? FactionKey::FromId(factions.IdByName(element.GetText(oStringA()).Text()))
                           : FactionKey::None();
}

int32_t GovernmentOfText(const XmlElementRef& element) {
  return element.HasText() ? GovernmentFromName(element.GetText(oStringA())) : 0;
}

// Inserts before the first share whose proportion is not less than the new
// one: ascending, the later of equal proportions first.
void InsertEconomy(std::list<EconomyShare>& economies, EconomyShare share) {
  // Adding a new 0.3 to 0.2, 0.3, 0.5 stops at the existing 0.3 and goes in before it. The scan
  // relies on the list being sorted already, so shares should be added only through here.
  auto at = economies.begin();
  while (at != economies.end() && at->proportion < share.proportion) ++at;
  economies.insert(at, share);
}

// Indexing the map creates the market or finds the one already there. A second entry with the same
// id in this polity therefore replaces the name but adds its economies to the first one's.
void ReadMarket(const XmlElementRef& entry, std::map<uint64_t, PolityMarket>& markets) {
  PolityMarket& market = markets[entry.FindChild("id").GetTextUInt64(0)];
  market.name = entry.FindChild("name").GetText(oStringA());
  AppendChildTexts(entry.FindChild("imported"), market.imported);
  AppendChildTexts(entry.FindChild("exported"), market.exported);
  AppendChildTexts(entry.FindChild("services"), market.services);
  const XmlElementRef economies = entry.FindChild("economies");
  const uint32_t count = economies.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef economy = economies.GetChild(i);
    InsertEconomy(market.economies, EconomyShare{EconomyFromName(economy.FindChild("name").GetText(oStringA())),
                                                 economy.FindChild("proportion").GetTextFloat(0.0f)});
  }
}

std::unique_ptr<MinorFaction> ReadMinorFaction(const XmlElementRef& entry, const IFactionRegistry& factions) {
  auto faction = std::make_unique<MinorFaction>();
  faction->id = entry.FindChild("id").GetTextUInt64(0);
  faction->government = GovernmentOfText(entry.FindChild("government_name"));
  faction->majorFaction = KeyOfText(entry.FindChild("majorfaction_name"), factions);
  const XmlElementRef state = entry.FindChild("state");
  // A missing state becomes the word none, unlike the other texts here, which fall back to an
  // empty string.
  faction->state = state.HasText() ? state.GetText(oStringA()) : oStringA("none");
  faction->influence = entry.FindChild("influence").GetTextFloat(0.0f);
  faction->type = entry.FindChild("type").GetText(oStringA());
  faction->homeSystem = entry.FindChild("homesystem_id").GetTextUInt64(0);
  faction->name = entry.FindChild("name").GetText(oStringA());
  return faction;
}

// An element without text means no faction and stays silent; an id that is present but not in the
// table also gives null, but leaves a diagnostic.
const MinorFaction* FindByText(const StarSystemData& data, const XmlElementRef& element) {
  if (!element.HasText()) return nullptr;
  const uint64_t id = element.GetTextUInt64(0);
  return data.FindMinorFaction(static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32));
}

// Needs the system's minor factions to be complete, since the controlling faction and the
// influence keys are pointers into that table. They stay valid only as long as the data object
// keeps those entries.
void ReadPolity(StarSystemData& data, const XmlElementRef& entry, const IFactionRegistry& factions, Polity& polity) {
  polity.faction = KeyOfText(entry.FindChild("faction"), factions);
  polity.government = GovernmentOfText(entry.FindChild("government"));
  polity.id = entry.FindChild("id").GetTextUInt64(0);
  ReadPolityLaws(entry.FindChild("laws"), polity.laws);
  AppendChildTexts(entry.FindChild("illegalCommodities"), polity.illegalCommodities);
  AppendChildTexts(entry.FindChild("restrictedCommodities"), polity.restrictedCommodities);
  polity.controllingMinorFaction = FindByText(data, entry.FindChild("controllingMinorFaction"));
  const XmlElementRef influences = entry.FindChild("minorFactions");
  const uint32_t count = influences.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    // Influences are keyed by faction, so if one is listed twice the later value wins.
    const XmlElementRef influence = influences.GetChild(i);
    const uint64_t id = influence.FindChild("id").GetTextUInt64(0);
    const MinorFaction* faction = data.FindMinorFaction(static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32));
    // An influence of a minor faction the system does not list has nothing
    // to belong to: it is dropped after the diagnostic.
    if (faction != nullptr) polity.influences[faction] = influence.FindChild("influence").GetTextFloat(0.0f);
  }
  const XmlElementRef markets = entry.FindChild("markets");
  const uint32_t marketCount = markets.CountChildren(nullptr);
  for (uint32_t i = 0; i < marketCount; ++i) ReadMarket(markets.GetChild(i), polity.markets);
}

}  // namespace

// The words end with an opening quote that is closed here after the escaped name. For system Sol
// with id 5 and address 77, a miss on 9 reads: SD: No MF 'Sol' : 5 : 77 : 9 : with a trailing
// space.
oStringA StarSystemData::MissLine(const char* words, uint64_t lookedFor) const {
  oStringA line(words);
  line.Append(EscapeForLog(name));
  line.Append(oStringA::FromFormat("' : %" PRIu64 " : %" PRIu64 " : %" PRIu64 " : ", id, address, lookedFor));
  return line;
}

void StarSystemData::Diagnose(const char* words, uint64_t lookedFor) const {
  const oStringA line = MissLine(words, lookedFor);
  if (sink_ != nullptr) {
    sink_(sinkContext_, line);
  } else {
    WriteToProcessLog(nullptr, line);
  }
}

// The returned object stays owned by the table; callers must not delete it.
const MinorFaction* StarSystemData::FindMinorFaction(uint32_t idLow, uint32_t idHigh) const {
  const uint64_t wanted = Join(idLow, idHigh);
  const auto found = minorFactions.find(wanted);
  if (found != minorFactions.end()) return found->second.get();
  Diagnose("SD: No MF '", wanted);
  return nullptr;
}

// None has two meanings here: the minor faction is unknown, which is reported, or it is known but
// has no major faction, which is not.
FactionKey StarSystemData::MajorFactionOfMinorFaction(uint64_t minorFactionId) const {
  const auto found = minorFactions.find(minorFactionId);
  if (found != minorFactions.end()) return found->second->majorFaction;
  Diagnose("SD: No MF '", minorFactionId);
  return FactionKey::None();
}

// Tries the polities in document order and returns the first that lists the market. It reports
// nothing, so each caller decides whether a miss deserves a line.
const Polity* StarSystemData::PolityOfMarket(uint64_t marketId) const {
  for (const auto& polity : polities) {
    if (polity->markets.count(marketId) != 0) return polity.get();
  }
  return nullptr;
}

const Polity* StarSystemData::FindPolityOfMarket(uint32_t idLow, uint32_t idHigh) const {
  const uint64_t wanted = Join(idLow, idHigh);
  const Polity* polity = PolityOfMarket(wanted);
  if (polity == nullptr) Diagnose("SD: No P for M '", wanted);
  return polity;
}

const PolityMarket* StarSystemData::FindMarket(uint32_t idLow, uint32_t idHigh) const {
  const uint64_t wanted = Join(idLow, idHigh);
  const Polity* polity = PolityOfMarket(wanted);
  if (polity == nullptr) {
    Diagnose("SD: No M in S '", wanted);
    return nullptr;
  }
  // Cannot throw, because the polity was chosen for holding this very key.
  return &polity->markets.at(wanted);
}

// Falls back to the system's own faction both when no polity has the market and when its polity
// has no controlling minor faction, and reports neither. Otherwise the key is made from the minor
// faction's id.
FactionKey StarSystemData::ControllingFactionIdOfMarket(uint64_t marketId) const {
  const Polity* polity = PolityOfMarket(marketId);
  if (polity == nullptr || polity->controllingMinorFaction == nullptr) return faction;
  return FactionKey::FromId(polity->controllingMinorFaction->id);
}

// Uses the same fallback rule as the id lookup above, so the name and the key describe the same
// faction.
oStringA StarSystemData::ControllingFactionNameOfMarket(uint64_t marketId) const {
  const Polity* polity = PolityOfMarket(marketId);
  if (polity == nullptr || polity->controllingMinorFaction == nullptr) return factionName;
  return polity->controllingMinorFaction->name;
}

// The caller owns the result and must delete it. Null comes back when the text does not parse or
// either of the two nested starsystem elements is missing; other absent fields take their
// defaults.
StarSystemData* ParseStarSystemDocument(const oStringA& text, const IFactionRegistry& factions,
                                        StarSystemData::DiagnosticSink sink, void* context) {
  XmlDocument document;
  if (!document.Parse(text, nullptr)) return nullptr;
  const XmlElementRef outer = document.GetRootRef().FindChild("starsystem");
  const XmlElementRef inner = outer.FindChild("starsystem");
  if (!outer.IsValid() || !inner.IsValid()) return nullptr;

  auto data = std::make_unique<StarSystemData>();
  // Set before any lookup so that misses found during parsing already reach the caller's sink.
  data->SetDiagnosticSink(sink, context);
  data->faction = KeyOfText(inner.FindChild("faction"), factions);
  data->factionName =
      data->faction.IsNone() ? oStringA(IFactionRegistry::kNoFactionName) : factions.NameById(data->faction.Id());
  data->minorFactionType = TextOrEmpty(inner.FindChild("minorfaction_type"));
  data->government = TextOrEmpty(inner.FindChild("government"));
  data->population = inner.FindChild("population").GetTextUInt(0);
  data->wealth = inner.FindChild("wealth").GetTextFloat(0.0f);
  data->security = inner.FindChild("security").GetTextFloat(0.0f);
  data->standardOfLiving = inner.FindChild("standardofliving").GetTextFloat(0.0f);
  data->developmentLevel = inner.FindChild("developmentlevel").GetTextFloat(0.0f);
  // Address, id and name must be read before the factions and polities below, because the
  // diagnostic line prints them.
  data->address = inner.FindChild("address").GetTextUInt64(0);
  data->id = inner.FindChild("id").GetTextUInt64(0);
  data->name = inner.FindChild("name").GetText(oStringA());

  const XmlElementRef minorFactions = inner.FindChild("minorFactions");
  const uint32_t factionCount = minorFactions.CountChildren(nullptr);
  for (uint32_t i = 0; i < factionCount; ++i) {
    std::unique_ptr<MinorFaction> faction = ReadMinorFaction(minorFactions.GetChild(i), factions);
    const uint64_t id = faction->id;
    // A repeated id replaces the earlier faction and destroys it. That is harmless only because no
    // pointer into the table is taken until this loop has ended.
    data->minorFactions[id] = std::move(faction);
  }
  data->controllingMinorFaction = FindByText(*data, inner.FindChild("minorfaction_id"));

  // The polities hang off the outer starsystem element, while the system's own fields and minor
  // factions sit in the inner one.
  const XmlElementRef polities = outer.FindChild("polities");
  const uint32_t polityCount = polities.CountChildren(nullptr);
  for (uint32_t i = 0; i < polityCount; ++i) {
    auto polity = std::make_unique<Polity>();
    ReadPolity(*data, polities.GetChild(i), factions, *polity);
    data->polities.push_back(std::move(polity));
  }
  return data.release();
}
