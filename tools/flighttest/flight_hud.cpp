#include "tools/flighttest/flight_hud.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/prototype_resource_type.h"
#include "engine/ui/ui_communication_manager.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_definition.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_value.h"
#include "game/frontend/user_interface_services.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/ship/cockpit/cockpit_hud_component.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_system.h"
#include "platform/uikit/sui_value.h"
#include "tools/uimovie/ui_movie_compiler.h"

namespace flighttest {

namespace flight_hud {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr uint32_t kValuePoolBlocks = 4096;

const char* const kPanels[] = {"ExternalDataPanel", "InternalDataPanel", "InfoPanel",    "FuelScoopGauge",
                               "GaugePanel",        "HUDRing",           "ServicesPanel"};

std::string ReadDocument(const std::string& folder, const std::string& name) {
  std::ifstream file(folder + "/" + name + ".xml", std::ios::binary);
  if (!file) return std::string();
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class KitAllocator final : public sui::SysAllocator {
 public:
  void* Alloc(size_t size, size_t align) override {
    return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
  }
  void Free(void* block, size_t, size_t) override { std::free(block); }
  void* Realloc(void*, size_t, size_t, size_t) override { return nullptr; }
};

// The movies' definitions and movies from their documents: a document's
// definition element, or a plain definition of its name.
class DocumentMovies final : public IUIMovieDefinitionSource, public IUIMovieLoader {
 public:
  explicit DocumentMovies(std::string folder) : folder_(std::move(folder)) {}

  bool FindMovieDefinition(const char* name, UIMovieDefinition* out) override {
    const std::string xml = ReadDocument(folder_, name);
    if (xml.empty()) return false;
    bool present = false;
    std::string error;
    if (!UIMovieCompiler::DefinitionOf(xml, name, out, &present, &error)) return false;
    if (!present) {
      *out = UIMovieDefinition();
      out->flags = UIMovieDefinition::kOwnSize;
    }
    out->name = name;
    return true;
  }

  bool LoadMovie(UIMovieInterface* target, std::unique_ptr<UIMovieView>* view,
                 std::unique_ptr<UICommunicationBridge>* bridge) override {
    const std::string& name = target->Definition().name;
    sui::MovieData data;
    std::string error;
    if (!UIMovieCompiler::Compile(ReadDocument(folder_, name), &data, &error)) return false;
    sui::LoaderStates states;
    states.scripts = true;
    auto* def = new sui::MovieDef(std::move(data), name + ".suim", states);
    view->reset(UIMovieView::Create(def, 1.0f, 2.0f, false));
    def->Release();
    if (*view == nullptr) return false;
    (*view)->SetViewport(kWidth, kHeight);
    *bridge = std::make_unique<UICommunicationManager>(target);
    return true;
  }

 private:
  std::string folder_;
};

// A value of a movie's tree as text: texts quoted, numbers, flags, arrays
// as [a, b], objects as {name: value, ...}.
std::string Describe(const sui::Value& value, int depth = 0);

class MemberText final : public sui::ObjectVisitor {
 public:
  explicit MemberText(int depth) : depth_(depth) {}
  void Visit(const char* name, const sui::Value& value) override {
    text += (text.empty() ? "" : ", ") + std::string(name) + ": " + Describe(value, depth_ + 1);
  }
  std::string text;

 private:
  int depth_;
};

std::string Describe(const sui::Value& value, int depth) {
  char number[48];
  switch (value.Type()) {
    case sui::kValueBoolean:
      return value.GetBool() ? "true" : "false";
    case sui::kValueInt:
      return std::to_string(value.GetInt());
    case sui::kValueUInt:
      return std::to_string(value.GetUInt());
    case sui::kValueNumber:
      std::snprintf(number, sizeof number, "%g", value.GetNumber());
      return number;
    case sui::kValueString:
      return std::string("\"") + value.GetString() + "\"";
    case sui::kValueStringW: {
      std::string text = "\"";
      for (const char16_t* c = value.GetStringW(); *c != 0; ++c) text += static_cast<char>(*c);
      return text + "\"";
    }
    case sui::kValueArray: {
      if (depth > 3) return "[...]";
      std::string text = "[";
      for (uint32_t i = 0; i < value.GetArraySize(); ++i) {
        sui::Value element;
        value.GetElement(i, &element);
        text += (i ? ", " : "") + Describe(element, depth + 1);
      }
      return text + "]";
    }
    case sui::kValueObject: {
      if (depth > 3) return "{...}";
      MemberText members(depth);
      value.VisitMembers(&members);
      return "{" + members.text + "}";
    }
    case sui::kValueNull:
      return "null";
    default:
      return "-";
  }
}

}  // namespace flight_hud

// The tool's face of the cockpit: the panels' proxies from their bindings
// (null until the movie offers the panel's list), the displays powered.
class FlightTestCockpit final : public ComponentBase, public ICockpitUI {
 public:
  static constexpr const char* kClassName = "FlightTestCockpit";
  static inline std::map<std::string, UIInterfaceRef*>* bindings = nullptr;

  FlightTestCockpit(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICockpitUI>(registry, this, clearing);
  }

  template <class Proxy>
  static UIMovieProxy* ProxyOf() {
    if (bindings == nullptr) return nullptr;
    const auto found = bindings->find(std::string(Proxy::kPanelName));
    UIInterfaceRef* binding = found != bindings->end() ? found->second : nullptr;
    return binding != nullptr ? binding->GetProxy<Proxy>() : nullptr;
  }

  bool IsPowered() const override { return true; }
  UIMovieProxy* GetExternalDataPanel() override { return ProxyOf<ExternalDataPanelProxy>(); }
  UIMovieProxy* GetInternalDataPanel() override { return ProxyOf<InternalDataPanelProxy>(); }
  UIMovieProxy* GetInfoPanel() override { return ProxyOf<InfoPanelProxy>(); }
  UIMovieProxy* GetFuelScoopGauge() override { return ProxyOf<FuelScoopGaugeProxy>(); }
  UIMovieProxy* GetGaugePanel() override { return ProxyOf<GaugePanelProxy>(); }
  UIMovieProxy* GetHUDRing() override { return ProxyOf<HUDRingProxy>(); }
  UIMovieProxy* GetServicesPanel() override { return ProxyOf<ServicesPanelProxy>(); }
  int32_t GetDisplayMode() const override { return 1; }
  bool HasSelection() const override { return false; }
  bool IsPopupOpen() const override { return false; }
  void PowerOn() override {}
  void PowerOff() override {}
  bool ArePanelsPowered() const override { return true; }
  void ShowGalaxyMap() override {}
  void ShowSystemMap() override {}
  CockpitPanel* FindPanel(const oSymbol&) const override { return nullptr; }
  void RegisterPanel(CockpitPanel*) override {}
  void UnregisterPanel(CockpitPanel*) override {}
  void RegisterShieldDisplay(ShieldDisplay*) override {}
  void TriggerScreenEffect(bool, int32_t) override {}
  void SyncScreenMaterials() override {}
  const char* GetStateName() const override { return "Idle"; }
  void RequestState(const char*) override {}
  void TakeOverFrom(const GameObjectHandle&) override {}
  void SetMirrorTarget(const GameObjectHandle&) override {}
  void SetScreensEnabled(bool) override {}
};

struct FlightHud::Parts {
  explicit Parts(const std::string& folder) : movies(folder) {}

  flight_hud::KitAllocator allocator;
  bool kit = false;
  bool pool = false;
  flight_hud::DocumentMovies movies;
  std::unique_ptr<UserInterfaceServices> ui;
  std::map<std::string, UIInterfaceRef*> bindings;
  ComponentType<FlightTestCockpit> cockpitType{FlightTestCockpit::kClassName, 1};
  ObjectPrototype cockpit{"FlightTestCockpit"};
};

FlightHud::FlightHud() = default;

FlightHud::~FlightHud() { Stop(); }

bool FlightHud::Start(const std::string& uiSource, std::string* error) {
  parts_ = std::make_unique<Parts>(uiSource);
  Parts& p = *parts_;
  p.kit = sui::System::Init(&p.allocator, sui::RootHeapDesc{});
  p.pool = p.kit && UIValuePool::Create(flight_hud::kValuePoolBlocks);
  if (!p.pool) {
    *error = "the UI kit or its value pool cannot start";
    return false;
  }
  p.ui = std::make_unique<UserInterfaceServices>();
  p.ui->SetDisplayToken(1);
  if (!p.ui->Setup(&p.movies, nullptr, flight_hud::kWidth, flight_hud::kHeight, {}, &p.movies)) {
    *error = "the UI services cannot start";
    return false;
  }
  for (const char* name : flight_hud::kPanels) {
    if (flight_hud::ReadDocument(uiSource, name).empty()) {
      *error = "no movie document " + uiSource + "/" + name + ".xml";
      return false;
    }
    auto* binding = new UIInterfaceRef(p.ui.get(), name);
    binding->Open();
    p.bindings[name] = binding;
  }
  FlightTestCockpit::bindings = &p.bindings;
  const uint8_t none = 0;
  if (!p.cockpit.AddComponent(FlightTestCockpit::kClassName, &none, 1) ||
      !p.cockpit.AddComponentByKey(CockpitHudComponent::kClassKey)) {
    *error = "the cockpit prototype cannot be made";
    return false;
  }
  return true;
}

void FlightHud::Frame(float dt) {
  if (parts_ == nullptr || parts_->ui == nullptr) return;
  parts_->ui->Frame(dt);
  parts_->ui->Host()->Manager()->WaitForJobs();
}

bool FlightHud::PanelsReady() const {
  if (parts_ == nullptr) return false;
  return FlightTestCockpit::ProxyOf<ExternalDataPanelProxy>() != nullptr &&
         FlightTestCockpit::ProxyOf<InternalDataPanelProxy>() != nullptr &&
         FlightTestCockpit::ProxyOf<InfoPanelProxy>() != nullptr &&
         FlightTestCockpit::ProxyOf<FuelScoopGaugeProxy>() != nullptr &&
         FlightTestCockpit::ProxyOf<GaugePanelProxy>() != nullptr &&
         FlightTestCockpit::ProxyOf<HUDRingProxy>() != nullptr &&
         FlightTestCockpit::ProxyOf<ServicesPanelProxy>() != nullptr;
}

const ObjectPrototype& FlightHud::CockpitPrototype() const { return parts_->cockpit; }

std::string FlightHud::Report(double t) const {
  if (parts_ == nullptr) return std::string();
  // An argument of a panel's latest call; false when the panel was never
  // sent that call.
  auto argumentOf = [&](const char* panel, const char* method, uint32_t argument, sui::Value* out) {
    const auto found = parts_->bindings.find(panel);
    UIMovieInterface* movie = found != parts_->bindings.end() ? found->second->Interface() : nullptr;
    sui::Movie* kit = movie != nullptr && movie->View() != nullptr ? movie->View()->Movie() : nullptr;
    sui::Value call;
    const std::string path = std::string("_root.hud.") + method;
    return kit != nullptr && kit->GetVariable(&call, path.c_str()) && call.GetElement(argument, out);
  };
  // That argument (or its field) as text, "-" for none.
  auto kept = [&](const char* panel, const char* method, uint32_t argument, const char* field) {
    sui::Value value, member;
    if (!argumentOf(panel, method, argument, &value)) return std::string("-");
    if (field == nullptr) return flight_hud::Describe(value);
    return value.GetMember(field, &member) ? flight_hud::Describe(member) : std::string("-");
  };
  // The length of a list sent as the call's first argument, "-" for none.
  auto count = [&](const char* panel, const char* method) {
    sui::Value list;
    if (!argumentOf(panel, method, 0, &list) || !list.IsArray()) return std::string("-");
    return std::to_string(list.GetArraySize());
  };
  char at[32];
  std::snprintf(at, sizeof at, "hud %.3f", t);
  std::string line = at;
  line += " target " + kept("GaugePanel", "SetTarget", 0, "name");
  line += " legal " + kept("GaugePanel", "SetTarget", 0, "legalStatusEnum");
  line += " distance " + kept("GaugePanel", "SetTarget", 0, "distance");
  line += " contacts " + count("ExternalDataPanel", "SetContactList");
  line += " message " + kept("InfoPanel", "AddMessage", 0, "message");
  line += " warning " + kept("InfoPanel", "SetCentralWarning", 0, nullptr) + " " +
          kept("InfoPanel", "SetCentralWarning", 2, nullptr);
  line += " compass " + kept("GaugePanel", "SetCompassData", 0, nullptr);
  line += " jumping " + kept("ExternalDataPanel", "SetJumpingInfo", 0, nullptr);
  line += " destinations " + count("ExternalDataPanel", "SetDestinationData");
  line += " location " + kept("GaugePanel", "SetLocationInfo", 0, "locationName");
  return line;
}

void FlightHud::Stop() {
  if (parts_ == nullptr) return;
  Parts& p = *parts_;
  FlightTestCockpit::bindings = nullptr;
  for (auto& [name, binding] : p.bindings) {
    binding->Close();
    binding->Release();
  }
  p.bindings.clear();
  if (p.ui != nullptr) {
    Frame(1.0f / 60.0f);
    p.ui.reset();
  }
  if (p.pool) UIValuePool::Destroy();
  if (p.kit) sui::System::Shutdown();
  parts_.reset();
}

}  // namespace flighttest
