#include "game/hud/cockpit_panel.h"

#include "engine/ui/ui_interface_ref.h"
#include "game/interfaces/cockpit_ui.h"

CockpitPanel::CockpitPanel(const char* name, UIInterfaceRef* binding, bool poweredWithCockpit)
    : name_(name != nullptr ? name : ""), binding_(binding), poweredWithCockpit_(poweredWithCockpit) {
  if (binding_ != nullptr) binding_->AddRef();
}

CockpitPanel::~CockpitPanel() {
  if (binding_ != nullptr) binding_->Release();
}

const char* CockpitPanel::GetMovieName() const { return binding_ != nullptr ? binding_->Name().Text() : name_.Text(); }

namespace {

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
  if (cockpit_ != nullptr) cockpit_->UnregisterPanel(this);
  if (UIInterfaceRef* binding = GetInterfaceRef()) binding->Close();
}
