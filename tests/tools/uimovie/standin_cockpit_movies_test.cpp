// The stand-in cockpit panel movies, compiled from their documents in
// data/standin/ui and played under movie interfaces: each offers exactly
// its panel's method list and keeps each call's arguments under
// _root.hud.<method>; the HUD's target panel reaches two of them through
// their proxies, and a target switch shows in their value trees and texts.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/ui_communication_manager.h"
#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_movie_definition.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_value.h"
#include "game/hud/hud_movie_calls.h"
#include "game/hud/hud_target_panel.h"
#include "platform/uikit/sui_heap_allocator.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/text/symbol.h"
#include "tools/uimovie/ui_movie_compiler.h"

namespace standin_cockpit_movies_test {

std::string ReadCockpitDocument(const char* name) {
  std::ifstream file(std::string(STANDIN_UI_SOURCE) + "/" + name + ".xml", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string Narrow(const sui::Value& value) {
  if (value.Type() == sui::kValueString) return value.GetString();
  if (value.Type() != sui::kValueStringW) return "<not a text>";
  std::string text;
  for (const char16_t* c = value.GetStringW(); *c != 0; ++c) text += static_cast<char>(*c);
  return text;
}

// A target ship as the selected-target step reads it: "First" or
// "Second", fully scanned.
class TargetShip final : public ISelectedTargetSource {
 public:
  uint64_t Target() const override { return target; }
  bool IsLocalWakeInSupercruise() const override { return false; }
  bool HardpointsDeployed() const override { return false; }
  float ScanProgress() const override { return 1.0f; }
  int32_t ScanLevel() const override { return 3; }
  void Gather(TargetFacts* out) const override {
    *out = TargetFacts();
    out->type = oStringA("$Hoopoe;");
    out->name = oStringA(target == 1 ? "First" : "Second");
    out->relationship = 1;
  }
  void CruiseData(LocationInfo*, CruiseRecord*) const override {}
  void TellAudioTarget(uint64_t) override {}
  uint64_t target = 1;
};

class StandInCockpitMovies : public ::testing::Test {
 protected:
  // One movie compiled, loaded, open and ready for the game's calls.
  struct Played {
    UIMovieDefinition definition;
    std::unique_ptr<UIMovieInterface> target;
    sui::Movie* kit = nullptr;
  };

  void SetUp() override {
    sui::Install(&recorder_);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator_, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(256));
  }
  void TearDown() override {
    panel_.reset();
    for (auto& movie : movies_) movie->target->Unload();
    movies_.clear();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    EXPECT_TRUE(recorder_.UnexpectedViolations().empty());
    sui::Install(nullptr);
  }

  Played* Play(const char* movie) {
    sui::MovieData data;
    std::string error;
    EXPECT_TRUE(UIMovieCompiler::Compile(ReadCockpitDocument(movie), &data, &error)) << movie << ": " << error;
    if (!error.empty()) return nullptr;
    sui::LoaderStates states;
    states.scripts = true;
    auto* def = new sui::MovieDef(std::move(data), std::string(movie) + ".suim", states);
    auto played = std::make_unique<Played>();
    played->definition.name = movie;
    played->target =
        std::make_unique<UIMovieInterface>(static_cast<uint32_t>(movies_.size() + 1), &played->definition, 0, nullptr);
    std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1.0f, 2.0f, false));
    def->Release();
    EXPECT_NE(view, nullptr);
    if (view == nullptr) return nullptr;
    played->kit = view->Movie();
    auto owned = std::make_unique<UICommunicationManager>(played->target.get());
    UICommunicationManager* manager = owned.get();
    played->target->Load(std::move(view), std::move(owned));
    EXPECT_TRUE(manager->Initialise(played->kit));
    EXPECT_TRUE(played->target->Open());
    for (int frame = 0; frame < 4 && !played->target->IsReadyForInvokes(); ++frame) {
      played->target->Advance(1 / 60.0f);
    }
    EXPECT_TRUE(played->target->IsReadyForInvokes()) << movie;
    movies_.push_back(std::move(played));
    return movies_.back().get();
  }
  void Frame() {
    for (auto& movie : movies_) movie->target->Advance(1 / 60.0f);
  }
  // A text of the movie's display list, or a field of a kept call
  // ("_root.hud.SetTarget", argument 0, "name").
  static std::string Shown(Played* movie, const char* path) {
    sui::Value value;
    if (!movie->kit->GetVariable(&value, path)) return "<none>";
    return Narrow(value);
  }
  static uint32_t KeptArguments(Played* movie, const char* method) {
    sui::Value value;
    const std::string path = std::string("_root.hud.") + method;
    if (!movie->kit->GetVariable(&value, path.c_str()) || !value.IsArray()) return 0xFFFFFFFFu;
    return value.GetArraySize();
  }
  static std::string KeptField(Played* movie, const char* method, uint32_t argument, const char* field) {
    sui::Value value, element, member;
    const std::string path = std::string("_root.hud.") + method;
    if (!movie->kit->GetVariable(&value, path.c_str()) || !value.GetElement(argument, &element)) return "<none>";
    if (!element.GetMember(field, &member)) return "<no field>";
    return Narrow(member);
  }

  sui::HeapSysAllocator allocator_;
  sui::Recorder recorder_;
  std::vector<std::unique_ptr<Played>> movies_;
  std::unique_ptr<HudTargetPanel> panel_;
};

// Each movie offers its panel's whole list and nothing of the others'; a
// call of the list is kept with its arguments, and the texts it drives
// show.
TEST_F(StandInCockpitMovies, EachMovieOffersItsListAndKeepsEachCallsArguments) {
  struct Case {
    const char* movie;
    const char* const* list;
    const char* foreign;  // a method of another panel's list
  };
  const Case cases[] = {
      {"ExternalDataPanel", UIMethodLists::kExternalDataPanel, "AddMessage"},
      {"InternalDataPanel", UIMethodLists::kInternalDataPanel, "SetContactList"},
      {"InfoPanel", UIMethodLists::kInfoPanel, "SetTarget"},
      {"FuelScoopGauge", UIMethodLists::kFuelScoopGauge, "SetThrottle"},
      {"GaugePanel", UIMethodLists::kGaugePanel, "SetContactList"},
      {"HUDRing", UIMethodLists::kHUDRing, "SetHeat"},
      {"ServicesPanel", UIMethodLists::kServicesPanel, "AddMessage"},
      // The cockpit's gunsight panel: its indicators and show/hide.
      {"StandInGunsight", UIMethodLists::kModuleIndicators, "SetTarget"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    Played* movie = Play(c.movie);
    ASSERT_NE(movie, nullptr);
    for (uint32_t i = 0; c.list[i] != nullptr; ++i) {
      EXPECT_TRUE(movie->target->HasMember(oSymbol(oStringA(c.list[i])))) << c.list[i];
    }
    EXPECT_FALSE(movie->target->HasMember(oSymbol(oStringA(c.foreign))));
  }
  // Calls with their arguments, and the texts they show.
  Played* info = movies_[2].get();
  UIRef<UIDataObject> message = UIDataObject3::Create();
  message->SetIntField(0, "priority", 1);
  message->SetStringField(1, "message", "$WARNING_missile;");
  message->SetStringField(2, "shortMessage", "");
  InfoPanelProxy infoProxy(info->target.get());
  EXPECT_TRUE(infoProxy.AddMessage(message));
  EXPECT_TRUE(infoProxy.SetCentralWarning(UIValue::MakeInt(2), UIValue::MakeFloat(0.5f),
                                          UIValue::MakeText("$DOCKING_denied;")));
  Played* services = movies_[6].get();
  ServicesPanelProxy servicesProxy(services->target.get());
  EXPECT_TRUE(servicesProxy.SetDate(UIValue::MakeText("$DATE:#day=30;")));
  Frame();
  EXPECT_EQ(KeptArguments(info, "AddMessage"), 1u);
  EXPECT_EQ(KeptField(info, "AddMessage", 0, "message"), "$WARNING_missile;");
  EXPECT_EQ(KeptArguments(info, "SetCentralWarning"), 3u);
  EXPECT_EQ(Shown(info, "_root.panel.message.text"), "$WARNING_missile;");
  EXPECT_EQ(Shown(info, "_root.panel.warning.text"), "$DOCKING_denied;");
  EXPECT_EQ(Shown(services, "_root.panel.date.text"), "$DATE:#day=30;");
  EXPECT_EQ(KeptArguments(info, "SetGForceAlert"), 0xFFFFFFFFu) << "nothing kept for a method never called";
}

// The one path on real bytes: the movies, their proxies, the target panel
// and a switch of target, read back from the movies' value trees.
TEST_F(StandInCockpitMovies, ATargetSwitchReachesBothMoviesThroughTheirProxies) {
  Played* external = Play("ExternalDataPanel");
  Played* gauge = Play("GaugePanel");
  ASSERT_NE(external, nullptr);
  ASSERT_NE(gauge, nullptr);
  ExternalDataPanelProxy externalProxy(external->target.get());
  GaugePanelProxy gaugeProxy(gauge->target.get());
  TargetShip ship;
  HudTargetSources sources;
  sources.target = &ship;
  panel_ = std::make_unique<HudTargetPanel>(sources);
  panel_->Bind(&externalProxy, &gaugeProxy);
  panel_->PageRecords().currentTab = 1;  // the target's tab: both movies show it
  Frame();
  EXPECT_EQ(KeptArguments(gauge, "ClearCruiseInfo"), 0u) << "binding clears the gauge's read-outs";
  EXPECT_EQ(KeptArguments(gauge, "ClearTargetedSystem"), 0u);

  panel_->Update(1 / 30.0f);
  Frame();
  for (Played* movie : {external, gauge}) {
    SCOPED_TRACE(movie->definition.name);
    EXPECT_EQ(KeptArguments(movie, "SetTarget"), 1u);
    EXPECT_EQ(KeptField(movie, "SetTarget", 0, "name"), "First");
    EXPECT_EQ(Shown(movie, "_root.panel.target.text"), "First");
  }

  // The switch clears the read-outs, then sends the new target: the text
  // shows the new name (a clear after it would have emptied it).
  ship.target = 2;
  panel_->Update(1 / 30.0f);
  Frame();
  for (Played* movie : {external, gauge}) {
    SCOPED_TRACE(movie->definition.name);
    EXPECT_EQ(KeptArguments(movie, "ClearTarget"), 0u);
    EXPECT_EQ(KeptField(movie, "SetTarget", 0, "name"), "Second");
    EXPECT_EQ(Shown(movie, "_root.panel.target.text"), "Second");
  }
  panel_->Unbind();
}

}  // namespace standin_cockpit_movies_test
