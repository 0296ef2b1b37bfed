// HudTargetPanel: the cockpit panel of the external movie's target pages
// and the gauge movie's target read-outs. Its page takes the movie's
// messages (highlights, selections, the tab and popup reports); its 30 Hz
// update runs, in this order, the contact messages, the contact list and
// the requested contact's details, the selected target (with the cruise
// information while the target is a place or none), the module list and
// the picked module, the target's cargo, the compass, the popup check and
// the tracked and picked markers, then forgets that the tab was just
// opened. A target switch resets the module
// and cargo read-outs along with the target's own.
//
// Game thread.
#pragma once

#include <cstdint>

#include "game/hud/contact_list.h"
#include "game/hud/hud_contact_messages.h"
#include "game/hud/hud_cruise_info.h"
#include "game/hud/selected_target.h"
#include "game/hud/target_cargo_list.h"
#include "game/hud/target_compass.h"
#include "game/hud/target_markers.h"
#include "game/hud/target_modules.h"
#include "game/hud/target_popup_page.h"

class ExternalDataPanelProxy;
class GaugePanelProxy;
class IIndicatorPanel;
class ISensorContacts;
class IShipControl;
class IShipDocking;
class IShipMessages;

struct HudTargetSources {
  const IContactListSource* contactList = nullptr;
  ISelectedTargetSource* target = nullptr;
  const ITargetModuleSource* modules = nullptr;
  const ITargetCargoSource* cargo = nullptr;
  const ITargetMarkerSource* marked = nullptr;
  ICompassSource* compass = nullptr;
  IIndicatorPanel* markers = nullptr;
  IShipMessages* messages = nullptr;
  const ISensorContacts* contacts = nullptr;
  IShipControl* control = nullptr;
  const IShipDocking* docking = nullptr;
};

class HudTargetPanel {
 public:
  static constexpr int32_t kTargetMarkerKind = 4;

  explicit HudTargetPanel(HudTargetSources sources);
  ~HudTargetPanel();
  HudTargetPanel(const HudTargetPanel&) = delete;
  HudTargetPanel& operator=(const HudTargetPanel&) = delete;

  ExternalPanelPage* Page() { return &page_; }
  TargetPageRecords& PageRecords() { return records_; }

  void Bind(ExternalDataPanelProxy* external, GaugePanelProxy* gauge);
  void Unbind();
  void Update(float elapsed);
  // Every frame, after the update slot: the markers follow their objects.
  void Tick(float dt);

  const SelectedTarget& Selected() const { return selected_; }
  int32_t TargetMarkerId() const { return targetMarkerId_; }

 private:
  HudTargetSources sources_;
  TargetPageRecords records_;
  TargetPopupPage page_;
  ExternalDataPanelProxy* external_ = nullptr;
  GaugePanelProxy* gauge_ = nullptr;
  int32_t targetMarkerId_ = -1;
  HudContactMessages contactMessages_;
  ContactList contactList_;
  SelectedTarget selected_;
  HudCruiseInfo cruise_;
  TargetModules modules_;
  TargetCargoList cargo_;
  TargetMarkers marked_;
  TargetCompass compass_;
};
