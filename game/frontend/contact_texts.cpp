#include "game/frontend/contact_texts.h"

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/ship_control.h"

oStringA ContactTexts::SanitisedName(const oStringA& name) {
  const int32_t length = name.Length() < kMaxNameBytes ? name.Length() : kMaxNameBytes;
  oStringA out;
  for (int32_t i = 0; i < length; ++i) {
    const char c = name.Text()[i];
    out.AppendChar(c == ';' || c == '#' ? '_' : c);
  }
  return out;
}

oStringA ContactTexts::GetName(const GameObjectHandle& contact) {
  const auto* control = contact.GetInterface<IShipControl>();
  if (control == nullptr) return oStringA();
  if (control->derelict) return oStringA("$DerelictShip;");
  return SanitisedName(control->GetDisplayName());
}
