#include "tools/galaxymap/system_map_dump.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <chrono>
#include <ctime>
#include <thread>

#include "engine/objects/prototype_item.h"
#include "engine/ui/ui_value.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/system_body.h"
#include "game/factions/faction_package.h"
#include "game/factions/faction_registry.h"
#include "game/galaxyserver/star_system_data.h"
#include "game/maps/system/body_scale_range.h"
#include "game/maps/system/orrery_geometry.h"
#include "game/maps/system/system_map_connectors.h"
#include "game/maps/system/system_map_info_panel.h"
#include "game/maps/system/system_map_nodes.h"
#include "game/maps/system/system_map_readiness.h"
#include "game/maps/system/system_map_station_texts.h"
#include "src/core/resource/loaded_packed_file.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_galaxy/standin_world.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace galaxy_map_tool {

namespace {

using namespace system_map;  // NOLINT: the dump drives the system map's tree

// A body's object on the map: its size is its display scale.
struct ScaledBody final : ISystemMapBodyObject {
  float scale = 0.0f;
  float Radius() const override { return scale; }
  bool IsReady() override { return true; }
  void AfterLayout() override {}
  void OnShow() override {}
  void SetTransform(const oMatrix44&) override {}
  void SetVisible(bool) override {}
};

// The tree's host over one system: every body surveyed to every level, no
// player, no models, missions or audio; the server's document when given.
class DumpHost final : public ISystemMapNodeHost {
 public:
  // The body list is completed before the scales are made, because SystemBodyScales::For takes the
  // whole set and not one body at a time. The view is kept as given: it holds plain pointers, so
  // the document and the factions must outlive the host.
  DumpHost(StarSystem& system, uint64_t address, const SystemMapServerView& view) : view_(view) {
    std::vector<SystemBody*> bodies;
    const auto& table = system.BodyTable();
    for (uint32_t i = 0; i < table.Count(); ++i) bodies.push_back(table[i].body);
    const SystemBodyScales scales = SystemBodyScales::For(bodies);
    for (SystemBody* body : bodies) {
      const std::optional<double> scale = scales.ScaleOf(*body);
      // A body without a display scale gets no entry at all, rather than one of size 0, so
      // FindBody answers null for it.
      if (scale.has_value()) objects_[body].scale = static_cast<float>(*scale);
    }
    facts_.address = address;
    facts_.name = system.DisplayName();
  }
  ISystemMapBodyObject* FindBody(const SystemBody& body) override {
    auto it = objects_.find(&body);
    // The pointer goes into a std::map node, which does not move when other entries are added, so
    // it holds for as long as the host does.
    return it == objects_.end() ? nullptr : &it->second;
  }
  SurveyLevels SurveyRecord(const SystemBody&) override { return SurveyLevels::All(); }
  std::unique_ptr<IMapModel> CreateModel(MapModelKind, const SystemMapNode&) override { return nullptr; }
  // Takes over the connector and keeps it in `lines`, the same store that DumpSystemMap hands to
  // ShowTree and counts afterwards.
  void AddConnector(std::unique_ptr<MapConnector> connector) override { lines.Add(std::move(connector)); }
  bool PlayerShips(std::vector<PlayerShipRecord>&, uint64_t&) override { return false; }
  std::vector<uint64_t> MissionsAt(const oStringA&) override { return {}; }
  std::vector<oStringA> ResourceList(const char*) override { return {}; }
  bool ProjectToScreen(const oVector4&, float&, float&) override { return false; }
  IAudioSystemMap* Audio() override { return nullptr; }
  const SystemMapFacts& Facts() override { return facts_; }
  SystemMapServerView ServerView() override { return view_; }

  MapLineSources lines;

 private:
  std::map<const SystemBody*, ScaledBody> objects_;
  SystemMapFacts facts_;
  SystemMapServerView view_;
};

// The information panel's calls as the panel movie gets them: the popup
// and the rows of the last fill.
class PanelRecord final : public ISystemMapPanelController {
 public:
  // Leaves null row and ship references behind. AppendSystemMap's casts of them then give null, so
  // a cleared panel prints its popup line and nothing below it.
  void ClearPanels() override {
    popup.clear();
    rows = UIValueRef();
    ships = UIValueRef();
  }
  void ShowSystemPopup(const oVector4&, const oStringA& name, const oStringA& title,
                       const oStringA& subtitle) override {
    // The position is dropped here; the text keeps the form "name": title / subtitle, which is
    // printed as it stands after "popup".
    popup = std::string("\"") + name.Text() + "\": " + title.Text() + " / " + subtitle.Text();
  }
  void HideSystemInfoPopup() override { popup = "none"; }
  void ConfigurePanels(const UIValueRef& shownRows, const UIValueRef& shownShips) override {
    rows = shownRows;
    ships = shownShips;
  }
  void ShowPanelMovie(bool) override {}

  std::string popup;
  UIValueRef rows;
  UIValueRef ships;
};

// The block of a loaded packed file that holds an arena offset.
ArenaBlockSpan FindFileBlock(const void* context, uint32_t offset) {
  const auto* file = static_cast<const LoadedPackedFile*>(context);
  for (uint32_t i = 0; i < file->ItemCount(); ++i) {
    const LoadedPackedFile::Item& item = file->ItemAt(i);
    // A data offset of 0 marks an item without data, which can't hold any offset.
    if (item.dataOffset == 0) continue;
    // The sum is made in 64 bits so that an offset near the top of the 32-bit range does not wrap
    // and make the end smaller than the start.
    const uint64_t end = static_cast<uint64_t>(item.dataOffset) + item.dataSize;
    if (offset >= item.blockStart && offset < end) {
      // The span runs from the block's start, not from the item's data, to the end of that data.
      // With a block start of 100, a data offset of 116 and a size of 40 the end is 156, so
      // offsets 100 to 155 match and the span is 56 bytes long.
      return ArenaBlockSpan{item.blockStart, static_cast<uint32_t>(end - item.blockStart)};
    }
  }
  // An empty span tells the caller that no item's block holds the offset.
  return ArenaBlockSpan{};
}

// The system generated as the tool shows it, with what it was made from
// (the system goes first).
struct GeneratedSystem {
  // Members are destroyed in reverse order of declaration, so the system is released while the
  // generation world and the galaxy still stand. Reordering these fields would break that.
  standin::StandInWorld galaxy;
  GenerationWorld generation;
  SystemAddress address;
  std::unique_ptr<StarSystem> system;

  // Builds the galaxy, starts the generator over it and installs the authored Sol, in that order;
  // the || chain stops at the first step that fails. The address is looked up only once the galaxy
  // exists, and `system` is set only when everything before it worked.
  bool Make(const std::string& name, std::string* error) {
    if (!galaxy.Build(STANDIN_GALAXY_SOURCE, {}, error) ||
        !generation.Start(galaxy, STANDIN_GENERATOR_DATA_ROOT, error) || !generation.InstallAuthoredSol(error)) {
      return false;
    }
    if (!galaxy.FindSystem(name, &address)) {
      *error = "no system \"" + name + "\" in the stand-in galaxy";
      return false;
    }
    system = generation.ReadySystem(address, 2);
    if (system == nullptr) {
      *error = "system " + std::to_string(address.Value()) + " did not become ready";
      return false;
    }
    return true;
  }
};

const char* KindName(uint32_t kind) {
  switch (kind) {
    case kBodyPairCentre:
      return "pair";
    case kBodyStar:
      return "star";
    case kBodyPlanet:
      return "planet";
    case kBodyRing:
      return "ring";
    case kBodyBelt:
      return "belt";
    case kBodyStation:
      return "station";
    case kBodyCluster:
      return "cluster";
    default:
      return "group";
  }
}

// Turns a field of any of these value types into text, so that callers can compare plain strings:
// the integer 0 becomes "0" and a true bool "true". A field that is there without a value gives
// "null", while a missing field gives an empty string.
std::string FieldText(const UIDataObject& row, const char* name) {
  for (uint32_t i = 0; i < row.FieldCount(); ++i) {
    if (std::string(row.FieldName(i)) != name) continue;
    const UIValueRef value = row.FieldValue(i);
    if (!value) return "null";
    if (value->Type() == kUIValueInt) return std::to_string(value->AsInt());
    if (value->Type() == kUIValueBool) return value->AsBool() ? "true" : "false";
    return value->AsStringA().Text();
  }
  return "";
}

// One token line per row: "title L", "info L | D", "text T", "separator",
// "header L (type)".
void AppendRows(const UIValueArray& rows, std::string* out) {
  for (uint32_t i = 0; i < rows.Count(); ++i) {
    const auto* row = dynamic_cast<const UIDataObject*>(rows.At(i).Get());
    if (row == nullptr) continue;
    // The type is compared as text because FieldText has already converted it. An integer type of
    // 1 arrives as "1" and selects the info line; a type outside 0 to 3, or a row without one,
    // falls through to the header form.
    const std::string type = FieldText(*row, "type");
    std::string line;
    if (type == "0") {
      line = "title " + FieldText(*row, "label");
    } else if (type == "1") {
      line = "info " + FieldText(*row, "label") + " | " + FieldText(*row, "detail") +
             (FieldText(*row, "isBad") == "true" ? " (bad)" : "");
    } else if (type == "2") {
      line = "text " + FieldText(*row, "text");
    } else if (type == "3") {
      line = "separator";
    } else {
      line = "header " + FieldText(*row, "label") + " (" + FieldText(*row, "headerType") + ")";
    }
    *out += "    " + line + "\n";
  }
}

// The attribute has the compiler check each call's arguments against its format, which is
// parameter 2 with the values from parameter 3 on. One call adds at most 511 characters, the
// buffer less its terminator; AppendRows joins its lines with += and has no such bound.
void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* out, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  *out += buffer;
}

// Counts the steps up to the node without a parent, so the root has depth 0. The tree print
// indents by twice this number: a node three levels down starts after 6 spaces.
int Depth(const SystemMapNode& node) {
  int depth = 0;
  for (const SystemMapNode* p = node.Parent(); p != nullptr; p = p->Parent()) ++depth;
  return depth;
}

}  // namespace

// Expects a tree that is already laid out and shown, since it only reads positions and sizes. The
// bounds serve both the heading and the point used to move the focus off the bodies, so they must
// cover the whole tree.
void AppendSystemMap(SystemMapNode& root, ISystemMapNodeHost& host, const char* name, size_t connectors,
                     const float min[2], const float max[2], std::string* out) {
  Append(out, "tree of \"%s\": columns %.3f to %.3f, rows %.3f to %.3f, %zu connectors\n", name, min[0], max[0], min[1],
         max[1], connectors);
  root.Walk([&](SystemMapNode& node) {
    const oVector4 p = node.Position();
    Append(out, "%*s%s \"%s\" at (%.3f, %.3f) point (%.3f, %.3f, %.3f) radius %.4f scale %.4f%s\n", 2 * Depth(node), "",
           KindName(node.Kind()), node.GetName().Text(), node.Column(), node.Row(), p.x(), p.y(), p.z(),
           node.Radius(false), node.DisplayScale(), node.IsKnown() ? "" : " unknown");
  });
  // The camera's focus moved onto each body in turn, as the map's hover
  // does it: the panel shows the body under the focus; then off every
  // body, where it shows the system's overview.
  PanelRecord panel;
  // One panel serves all the hovers below, so each print shows the state left by the latest move
  // of the focus, as it would while a pointer travels over the map.
  SystemMapInfoPanel info(panel, host);
  auto printPanel = [&](const char* what) {
    Append(out, "%s: popup %s\n", what, panel.popup.c_str());
    if (const auto* rows = dynamic_cast<const UIValueArray*>(panel.rows.Get())) AppendRows(*rows, out);
    const auto* ships = dynamic_cast<const UIValueArray*>(panel.ships.Get());
    if (ships != nullptr && ships->Count() != 0) Append(out, "    %u stored ships\n", ships->Count());
  };
  root.Walk([&](SystemMapNode& node) {
    if (!node.IsBody()) return;
    const oVector4 focus = node.Position();
    // The focus is the node's own position, yet the body shown is read back from the panel. The
    // line names both, so a body whose spot selects a different one is visible in the text.
    info.Hover(&root, focus, false);
    const SystemMapNode* shown = info.LastShown();
    char what[256];
    std::snprintf(what, sizeof what, "focus on \"%s\" at (%.3f, %.3f, %.3f) shows \"%s\"", node.GetName().Text(),
                  focus.x(), focus.y(), focus.z(), shown != nullptr ? shown->GetName().Text() : "the system");
    printPanel(what);
    // The player's missions that name a station mark it with the mission
    // icon.
    const auto* station = dynamic_cast<const SystemMapStationNode*>(&node);
    if (station != nullptr && !station->Missions().empty()) {
      std::string ids;
      for (uint64_t id : station->Missions()) ids += " " + std::to_string(id);
      Append(out, "    missions%s\n", ids.c_str());
    }
  });
  // Lies 10 units beyond the smallest column and 10 beyond the largest row. With a smallest column
  // of -2 and a largest row of 3 the point is (-12, 0, 13).
  const oVector4 away(min[0] - 10.0f, 0.0f, max[1] + 10.0f, 1.0f);
  info.Hover(&root, away, false);
  // The heading follows what the panel reports, so a focus that still catches a body is printed as
  // such and not hidden.
  printPanel(info.LastShown() == nullptr ? "focus off the bodies shows the system"
                                         : "focus off the bodies shows a body");
}

// Both failures return before anything is added to `out`. A null document or null factions stand
// for a map without server data; the pointers are borrowed for the length of the call.
bool DumpSystemMap(StarSystem& system, uint64_t address, const StarSystemData* document,
                   const FactionRegistry* factions, std::string* out, std::string* error) {
  const SystemBodyRef primary = system.GetPrimaryBody();
  if (primary.Get() == nullptr) {
    *error = "the system has no primary body";
    return false;
  }
  SystemMapServerView view;
  view.document = document;
  view.factions = factions;
  // Declared before the root so that it is destroyed after it: the tree is created over this host
  // and must not outlast it.
  DumpHost host(system, address, view);
  std::unique_ptr<SystemMapNode> root = SystemMapNode::CreateRoot(primary.Get(), host);
  if (root == nullptr) {
    *error = "no tree could be made of the system's primary body";
    return false;
  }
  float min[2] = {0.0f, 0.0f};
  float max[2] = {0.0f, 0.0f};
  // Fills the bounds along with the layout, so it has to run before the print that uses them.
  // ShowTree comes next because the connector count is read from the host's lines after it.
  LayOutTree(*root, min, max);
  ShowTree(*root, host.lines);
  AppendSystemMap(*root, host, system.DisplayName().Text(), host.lines.Count(), min, max, out);
  return true;
}

void DumpOrrery(const StarSystem& system, const float eye[3], std::string* out) {
  std::vector<SystemBody*> bodies;
  const auto& table = system.BodyTable();
  for (uint32_t i = 0; i < table.Count(); ++i) bodies.push_back(table[i].body);
  const SystemBodyRef reference = system.GetPrimaryBody();
  // A system without a primary body has nothing to centre the orrery on, so the output stays
  // untouched and no error is given.
  if (reference.Get() == nullptr) return;
  orrery::OrreryFrame frame;
  orrery::BuildOrreryFrame(
      bodies, *reference.Get(), eye, orrery::OrreryMotion{}, [](const SystemBody& body) { return body.GetFrame(); },
      frame);
  Append(out, "orrery of \"%s\" around \"%s\", eye (%.2f, %.2f, %.2f): blend %.4f, orbit width %.4f / %.4f\n",
         system.DisplayName().Text(), reference.Get()->name.Text(), eye[0], eye[1], eye[2], frame.blend,
         orrery::kOrbitWidth, frame.orbitSecondWidth);
  const struct {
    const char* what;
    const std::vector<orrery::OrrerySphere>* spheres;
  } lists[] = {{"star", &frame.stars}, {"planet", &frame.planets}, {"highlight", &frame.highlights}};
  for (const auto& list : lists) {
    for (const orrery::OrrerySphere& sphere : *list.spheres) {
      Append(out, "%s at (%.5f, %.5f, %.5f) size %.5f\n", list.what, sphere.position[0], sphere.position[1],
             sphere.position[2], sphere.size);
    }
  }
  // Each orbit is one closed ring of segments; its first point stands for it.
  const size_t rings = frame.orbits.size() / orrery::kOrbitSteps;
  Append(out, "%zu orbit lines (%zu orbits of %u)\n", frame.orbits.size(), rings, orrery::kOrbitSteps);
  for (size_t i = 0; i < rings; ++i) {
    const orrery::OrreryLine& first = frame.orbits[i * orrery::kOrbitSteps];
    Append(out, "orbit %zu from (%.5f, %.5f, %.5f)\n", i, first.a[0], first.a[1], first.a[2]);
  }
}

// The faction kinds stay registered only for the length of this call. Past the registration there
// is a single way out, so the file is unloaded and the kinds are unregistered whether or not the
// load worked.
bool LoadStandInFactions(FactionRegistry* registry, std::string* error) {
  if (!RegisterFactionKinds()) {
    *error = "the faction kinds could not be registered";
    return false;
  }
  LoadedPackedFile file;
  oStringA message;
  const std::string path = std::string(STANDIN_FACTIONS_DATA) + "/Win32/Factions/StandInFactions.ovl";
  bool loaded = file.LoadFile(path.c_str(), &message);
  if (loaded) {
    const ArenaItemChecker checker(&FindFileBlock, &file);
    for (uint32_t i = 0; i < file.ItemCount(); ++i) {
      const LoadedPackedFile::Item& item = file.ItemAt(i);
      const ResourceTypeInfo* type = nullptr;
      if (item.typeName == oStringA(FactionKinds::kFactionType)) type = FactionKindType();
      if (item.typeName == oStringA(FactionKinds::kRelationshipsType)) type = FactionRelationshipsKindType();
      // Items of other types, and items without data, are passed over silently.
      if (type != nullptr && item.dataOffset != 0)
        registry->OnResource(item.name.Text(), item.dataOffset, type, checker);
    }
    // Runs after the loop because a relationships item may come before the factions in the file;
    // by now each item has been handed over.
    registry->ApplyRelationships();
    registry->SetReady();
    // One refused resource fails the whole load, and only the first refusal is reported.
    if (!registry->Refused().empty()) {
      message = registry->Refused().front();
      loaded = false;
    }
  }
  file.Unload();
  UnregisterFactionKinds();
  if (!loaded) *error = path + ": " + message.Text();
  return loaded;
}

bool FetchStarSystemDocument(uint16_t port, uint64_t address, std::string* text, std::string* error) {
  // The request as the game's web API client sends it: its session query
  // (no login here: an empty machine id) and headers.
  oWeb::HttpClient client;
  auto* connection = new oWeb::WebApiConnection(client.Connect(oStringA("127.0.0.1"), port, false), nullptr, nullptr,
                                                nullptr, false, oStringA());
  connection->AddRef();
  // Drops the reference taken above on each return path. It is declared after the client, so the
  // connection is let go before the client is destroyed.
  struct Releaser {
    oWeb::WebApiConnection* connection;
    ~Releaser() { connection->Release(); }
  } releaser{connection};
  uint32_t handle = 0;
  const std::string path = std::string(kStarSystemRequestPath) + "?systemAddr=" + std::to_string(address);
  const oWeb::HttpHeaders headers = {
      {"Request-Time", oStringA::FromFormat("%u", static_cast<uint32_t>(std::time(nullptr)))}};
  // 30 seconds in nanoseconds, the same span as the polling deadline below.
  constexpr int64_t kTimeoutNs = 30'000'000'000;
  if (!connection->SendRequest(&handle, oWeb::kHttpGet, oStringA(path.c_str()), oArray<uint8_t>(), headers,
                               kTimeoutNs)) {
    *error = "the \"starsystem\" request could not be sent";
    return false;
  }
  std::unique_ptr<oWeb::HttpRequest> reply;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // PollRequest is asked before the clock is looked at, so a reply that is there at the deadline
  // is still taken. On a timeout the handle is closed, as no one will poll it again.
  while (!connection->PollRequest(handle, reply)) {
    if (std::chrono::steady_clock::now() > deadline) {
      connection->CloseRequest(handle);
      *error = "no reply to the \"starsystem\" request";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!reply->Succeeded() || reply->GetStatusCode() != 200) {
    *error = "the \"starsystem\" request failed (status " + std::to_string(reply->GetStatusCode()) + ")";
    return false;
  }
  const oArray<uint8_t>& body = reply->GetBody();
  // The body is copied by its length, since a byte array carries no terminator.
  text->assign(reinterpret_cast<const char*>(body.Data()), body.Count());
  return true;
}

// With an empty source no request is made and no factions are loaded, and the dump gets null for
// both. With one, the factions must be loaded before the document, which is parsed against them.
bool SystemMapText(const std::string& name, const StarSystemDocumentSource& source, std::string* out,
                   std::string* error) {
  GeneratedSystem generated;
  if (!generated.Make(name, error)) return false;
  // Declared before the document so that it outlives it.
  FactionRegistry factions;
  std::unique_ptr<StarSystemData> document;
  if (source) {
    std::string text;
    if (!source(generated.address.Value(), &text, error) || !LoadStandInFactions(&factions, error)) return false;
    document.reset(ParseStarSystemDocument(oStringA(text.c_str()), factions));
    if (document == nullptr) {
      *error = "the server's \"starsystem\" document does not parse";
      return false;
    }
  }
  // Started only after the last early return, so each start is matched by the stop below, and a
  // failed dump passes through that stop too.
  StartClassTables();
  const bool dumped = DumpSystemMap(*generated.system, generated.address.Value(), document.get(),
                                    source ? &factions : nullptr, out, error);
  StopClassTables();
  return dumped;
}

int RunSystemMap(const std::string& name, bool orreryView, FILE* out, FILE* err) {
  std::string error;
  std::string text;
  if (orreryView) {
    GeneratedSystem generated;
    if (!generated.Make(name, &error)) {
      std::fprintf(err, "galaxymap: %s\n", error.c_str());
      return 1;
    }
    DumpOrrery(*generated.system, kOrreryEye, &text);
    std::fputs(text.c_str(), out);
    return 0;
  }
  webapi_standin::StandIn::Options options;
  options.sessionFields = false;
  options.fixtures = STANDIN_WEBAPI_FIXTURES;
  webapi_standin::StandIn server(options);
  const StarSystemDocumentSource source = [&server](uint64_t address, std::string* document, std::string* why) {
    return FetchStarSystemDocument(server.Port(), address, document, why);
  };
  if (!SystemMapText(name, source, &text, &error)) {
    std::fprintf(err, "galaxymap: %s\n", error.c_str());
    return 1;
  }
  std::fputs(text.c_str(), out);
  return 0;
}

}  // namespace galaxy_map_tool
