/*
 * Opens a panel's interface binding, registers the panel with the cockpit while it lives, and
 * closes the binding on destruction.
 */
#include "game/hud/cockpit_panel.h"

#include "engine/ui/ui_interface_ref.h"
#include "game/interfaces/cockpit_ui.h"

namespace {

// Null without an interface or a name; the constructor and destructor both test for that.
UIInterfaceRef* OpenPanelBinding(const char* name, IUserInterface* ui) {
  if (ui == nullptr || name == nullptr) return nullptr;
  auto* binding = new UIInterfaceRef(ui, name);
  binding->Open();
  return binding;
}

}  // namespace

StandInCockpitPanel::StandInCockpitPanel(const char* name, IUserInterface* ui, ICockpitUI* cockpit,
                                         bool poweredWithCockpit)
    : CockpitPanel(name, OpenPanelBinding(name, ui), poweredWithCockpit), cockpit_(cockpit) {
  // The panel holds its own reference; the opening one goes.
  if (UIInterfaceRef* binding = GetInterfaceRef()) binding->Release();
  if (cockpit_ != nullptr) cockpit_->RegisterPanel(this);
}

StandInCockpitPanel::~StandInCockpitPanel() {
  // Unregistering comes first, so the binding closes after the cockpit was told.
  if (cockpit_ != nullptr) cockpit_->UnregisterPanel(this);
  if (UIInterfaceRef* binding = GetInterfaceRef()) binding->Close();
}
