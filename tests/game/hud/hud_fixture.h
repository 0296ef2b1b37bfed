// The cockpit panel movies over the front end's recording UI services:
// every movie offers the names of every panel list, and each frame's calls
// come back as "Movie.Method(args)" texts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_interface_ref.h"
#include "game/hud/hud_movie_calls.h"
#include "tests/game/frontend/frontend_fixture.h"

namespace hud_test {

inline const char* const* const kPanelLists[] = {
    UIMethodLists::kExternalDataPanel, UIMethodLists::kInternalDataPanel, UIMethodLists::kInfoPanel,
    UIMethodLists::kFuelScoopGauge,    UIMethodLists::kGaugePanel,        UIMethodLists::kHUDRing,
    UIMethodLists::kServicesPanel,     UIMethodLists::kCommsPanel,
};
inline const char* const kPanelNames[] = {"ExternalDataPanel", "InternalDataPanel", "InfoPanel",     "FuelScoopGauge",
                                          "GaugePanel",        "HUDRing",           "ServicesPanel", "CommsPanel"};

class HudTest : public frontend_test::FrontEndTest, public IHudPanelBindings {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    for (const char* name : kPanelNames) definitions.Add(name);
    for (const char* const* list : kPanelLists) {
      for (uint32_t i = 0; list[i] != nullptr; ++i) loader.log.members.insert(list[i]);
    }
    loader.log.trees = true;
    ASSERT_NO_FATAL_FAILURE(MakeUi());
  }
  void TearDown() override {
    for (auto& [name, binding] : bindings_) {
      binding->Close();
      binding->Release();
    }
    bindings_.clear();
    Frame();
    FrontEndTest::TearDown();
  }
  // Opens the panel's movie and waits until it takes invokes.
  UIInterfaceRef* Open(const char* panel) {
    auto* binding = new UIInterfaceRef(ui.get(), panel);
    binding->Open();
    for (int i = 0; i < 50 && !binding->IsReady(); ++i) Frame();
    EXPECT_TRUE(binding->IsReady()) << panel;
    bindings_[panel] = binding;
    Frame();
    loader.log.TakeTrees();
    return binding;
  }
  UIInterfaceRef* FindPanel(const char* panelName) const override {
    auto it = bindings_.find(panelName);
    return it != bindings_.end() ? it->second : nullptr;
  }
  // The whole value trees of the calls made so far: frames run until at
  // least `count` have arrived (a bounded number of frames guards a hang),
  // then one more frame collects any that follow.
  std::vector<std::string> Calls(size_t count) {
    std::vector<std::string> calls;
    for (int i = 0; i < 200 && calls.size() < count; ++i) {
      Frame();
      for (std::string& call : loader.log.TakeTrees()) calls.push_back(std::move(call));
    }
    Frame();
    for (std::string& call : loader.log.TakeTrees()) calls.push_back(std::move(call));
    // Each movie advances in a job of its own: calls keep their order
    // within a movie, and the movies come in name order.
    std::stable_sort(calls.begin(), calls.end(), [](const std::string& a, const std::string& b) {
      return a.substr(0, a.find('.')) < b.substr(0, b.find('.'));
    });
    return calls;
  }

  std::map<std::string, UIInterfaceRef*> bindings_;
};

}  // namespace hud_test
