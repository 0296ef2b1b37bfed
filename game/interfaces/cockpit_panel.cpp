/*
 * Holds one reference on the panel's binding from construction to destruction, and picks the movie
 * name.
 */
#include "game/interfaces/cockpit_panel.h"

#include "engine/ui/ui_interface_ref.h"

CockpitPanel::CockpitPanel(const char* name, UIInterfaceRef* binding, bool poweredWithCockpit)
    : name_(name != nullptr ? name : ""), binding_(binding), poweredWithCockpit_(poweredWithCockpit) {
  if (binding_ != nullptr) binding_->AddRef();
}

CockpitPanel::~CockpitPanel() {
  if (binding_ != nullptr) binding_->Release();
}

const char* CockpitPanel::GetMovieName() const {
  // Goes through the virtual getter, not binding_, so a derived panel's override decides the name.
  const UIInterfaceRef* binding = GetInterfaceRef();
  return binding != nullptr ? binding->Name().Text() : name_.Text();
}
