/*
 * Feeds the selected target's data to the external and gauge movies from sources that may each be
 * null, in which case the step that needs one is skipped. Bind stores the proxies and resets the
 * steps' caches, Update runs the steps, Tick moves the markers, and Unbind gives back markers and
 * listener. The tab and request fields in records_ link the page to the steps.
 */
#include "game/hud/hud_target_panel.h"

#include <utility>

#include "engine/ui/ui_movie_interface.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/indicator_panel.h"
#include "game/interfaces/sensor_contacts.h"

// The page reads the member sources_, which is declared before it and so already filled. It is
// also handed the address of records_, so the panel must stay where it was built.
HudTargetPanel::HudTargetPanel(HudTargetSources sources)
    : sources_(std::move(sources)), page_(&records_, sources_.control, sources_.contacts, sources_.docking) {}

HudTargetPanel::~HudTargetPanel() { Unbind(); }

void HudTargetPanel::Bind(ExternalDataPanelProxy* external, GaugePanelProxy* gauge) {
  // Binding the same proxy again skips both the detach and the attach, so the page stays attached
  // once. Going from movie A to movie B detaches from A first.
  if (external_ != nullptr && external_ != external) external_->Target()->DetachListener(&page_);
  if (external != nullptr && external_ != external) external->Target()->AttachListener(&page_);
  external_ = external;
  gauge_ = gauge;
  page_.SetMovie(external);
  records_ = TargetPageRecords();
  if (gauge_ != nullptr) {
    gauge_->ClearCruiseInfo();
    gauge_->ClearTargetedSystem();
  }
  // An id below 0 means no marker is held. A second Bind without an Unbind keeps the id it has
  // instead of taking another.
  if (sources_.markers != nullptr && targetMarkerId_ < 0) {
    sources_.markers->AddIndicators(kTargetMarkerKind, &targetMarkerId_, 1);
  }
  selected_.SetMarkerId(targetMarkerId_);
  marked_.Bind(sources_.markers);
  contactMessages_.Reset();
  contactList_.Reset();
  selected_.Reset();
  cruise_.Reset();
  modules_.Reset();
  cargo_.Reset();
  compass_.Reset();
}

void HudTargetPanel::Unbind() {
  // The ids are copied out of marked_ before its Release call. The id test also makes a repeated
  // Unbind, such as the destructor's, skip this block.
  if (sources_.markers != nullptr && targetMarkerId_ >= 0) {
    const int32_t ids[] = {targetMarkerId_, marked_.TrackedMarkerId(), marked_.PickedMarkerId()};
    sources_.markers->ReleaseIndicators(ids, 3);
  }
  targetMarkerId_ = -1;
  marked_.Release();
  if (external_ != nullptr) external_->Target()->DetachListener(&page_);
  external_ = nullptr;
  gauge_ = nullptr;
  page_.SetMovie(nullptr);
}

void HudTargetPanel::Update(float elapsed) {
  const int32_t tab = records_.currentTab;
  const bool tabChanged = records_.tabChanged;
  const RadarContactMap* ships = sources_.contacts != nullptr ? sources_.contacts->GetShipContactMap() : nullptr;
  const bool posted = contactMessages_.Update(elapsed, ships, sources_.messages);
  if (sources_.contactList != nullptr) {
    contactList_.UpdateList(posted, *sources_.contactList, external_);
    contactList_.UpdateDetails(tab, records_.requestedContact, *sources_.contactList, external_);
  }
  if (sources_.target != nullptr) {
    const SelectedTarget::Result result = selected_.Update(elapsed, tab, tabChanged, *sources_.target, external_,
                                                           gauge_, sources_.markers, sources_.messages, &cruise_);
    // Resetting here, ahead of the module and cargo steps, lets both start afresh for the new
    // target in this same update.
    if (result.switched) {
      modules_.Reset();
      cargo_.Reset();
    }
  }
  if (sources_.modules != nullptr) {
    modules_.UpdateList(tab, *sources_.modules, external_);
    modules_.Update(tab, tabChanged, *sources_.modules, external_, gauge_);
  }
  if (sources_.cargo != nullptr) cargo_.Update(tab, *sources_.cargo, external_);
  if (sources_.compass != nullptr) compass_.Update(*sources_.compass, gauge_);
  UpdateTargetPopup(&records_, sources_.contacts, external_);
  if (sources_.marked != nullptr) marked_.Update(*sources_.marked);
  // Cleared last, because the target and module steps take the flag as it stood at the start of
  // the update.
  records_.tabChanged = false;
}

void HudTargetPanel::Tick(float) {
  if (sources_.marked != nullptr) marked_.Tick(*sources_.marked, &selected_, targetMarkerId_);
}
