/*
 * Turns text messages into actions on the objects attached to a rig. OnMessage routes by target: a
 * named target is found in the attachment map and handed to ApplyShipAction, while an empty one
 * addresses the rig itself. ApplyShipAction resolves the message name through one table shared by
 * all handlers, then sets a control switch or calls the damage or customisation interface.
 * RegisterRigShipActions must fill that table first; until then every ship message resolves to
 * kNone and does nothing.
 */
#include "game/cameras/cinematic_rig_messages.h"

#include <strings.h>

#include <string>

#include "game/interfaces/damage_info.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_customisation.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/trail_service.h"
#include "src/core/maths/vector.h"

namespace {

std::map<oStringA, RigShipAction>& ActionTable() {
  static std::map<oStringA, RigShipAction> table;
  return table;
}

bool IsEmptyText(const char* text) { return text == nullptr || text[0] == '\0'; }

bool EqualsNoCase(const char* text, const char* word) { return text != nullptr && strcasecmp(text, word) == 0; }

// The control switch an action sets; null for the actions that are not
// switches.
bool* SwitchOf(IShipControl& control, RigShipAction action) {
  // The pointer goes straight into the control's own field, so the caller's write takes effect
  // there and must not outlive the control.
  switch (action) {
    case RigShipAction::kDeployHardpoints:
      return &control.hardpointsDeployed;
    case RigShipAction::kFirePrimaryWeapon:
      return &control.firePrimary;
    case RigShipAction::kFireSecondaryWeapon:
      return &control.fireSecondary;
    case RigShipAction::kLowerCargoScoop:
      return &control.cargoScoopLowered;
    case RigShipAction::kLowerLandingGear:
      return &control.landingGearDown;
    case RigShipAction::kOpenCargoDoors:
      return &control.cargoBayDoorsOpen;
    case RigShipAction::kActivateBoost:
      return &control.boostInput;
    default:
      return nullptr;
  }
}

// A dose that no ship survives, delivered at the ship's centre.
void Explode(const GameObjectHandle& object) {
  // An object that cannot take damage is left alone. The amounts are added to what a new
  // DamageInfo already holds, in entries 0 and 2.
  auto* damageable = object.GetInterface<IDamageable>();
  if (damageable == nullptr) return;
  DamageInfo dose;
  dose.amounts[0] += 100000.0f;
  dose.amounts[2] += 100000.0f;
  HitRecord hit;
  hit.first = 0;
  damageable->ApplyDoseAt(oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f),
                          oVector4(0.0f, 0.0f, 0.0f, 0.0f), dose, 0, hit);
}

}  // namespace

// Running this twice is harmless, as each name is assigned the same action again.
void RegisterRigShipActions() {
  auto& table = ActionTable();
  table[oStringA("DeployHardpoints")] = RigShipAction::kDeployHardpoints;
  table[oStringA("FirePrimaryWeapon")] = RigShipAction::kFirePrimaryWeapon;
  table[oStringA("FireSecondaryWeapon")] = RigShipAction::kFireSecondaryWeapon;
  table[oStringA("LowerCargoScoop")] = RigShipAction::kLowerCargoScoop;
  table[oStringA("LowerLandingGear")] = RigShipAction::kLowerLandingGear;
  table[oStringA("OpenCargoDoors")] = RigShipAction::kOpenCargoDoors;
  table[oStringA("AllowDamage")] = RigShipAction::kAllowDamage;
  table[oStringA("ExplodeShip")] = RigShipAction::kExplodeShip;
  table[oStringA("ChangePaintJob")] = RigShipAction::kChangePaintJob;
  table[oStringA("ActivateBoost")] = RigShipAction::kActivateBoost;
}

void ClearRigShipActions() { ActionTable().clear(); }

RigShipAction LookupAction(const char* name) {
  if (IsEmptyText(name)) return RigShipAction::kNone;
  const auto& table = ActionTable();
  const auto found = table.find(oStringA(name));
  return found != table.end() ? found->second : RigShipAction::kNone;
}

// Case does not matter: "TRUE", "1" and "On" give true. Everything else gives false, including
// "yes", an empty text and null.
bool ParseBool(const char* text) {
  return EqualsNoCase(text, "true") || EqualsNoCase(text, "1") || EqualsNoCase(text, "on");
}

// Splits at the first slash and drops every space: "Red Wing/Blue" gives "RedWing" and "Blue", and
// "a/b/c" gives "a" and "b/c". Without a slash both outputs get the whole text; null gives two
// empty ones.
void SplitPaintJob(const char* value, oStringA* paintJob, oStringA* variant) {
  const std::string whole = value != nullptr ? value : "";
  const size_t slash = whole.find('/');
  std::string first = slash == std::string::npos ? whole : whole.substr(0, slash);
  std::string second = slash == std::string::npos ? whole : whole.substr(slash + 1);
  for (std::string* part : {&first, &second}) std::erase(*part, ' ');
  *paintJob = oStringA(first.c_str());
  *variant = oStringA(second.c_str());
}

void ApplyShipAction(const GameObjectHandle& object, const char* message, const char* value) {
  const RigShipAction action = LookupAction(message);
  switch (action) {
    case RigShipAction::kAllowDamage:
      // The sense is inverted: "true" allows damage and so turns immunity off, and any value
      // ParseBool does not accept turns it on.
      if (auto* ship = object.GetInterface<ISpaceShip>()) ship->SetDamageImmune(!ParseBool(value));
      return;
    case RigShipAction::kExplodeShip:
      Explode(object);
      return;
    case RigShipAction::kChangePaintJob:
      if (auto* customisation = object.GetInterface<IShipCustomisation>()) {
        oStringA paintJob;
        oStringA variant;
        SplitPaintJob(value, &paintJob, &variant);
        customisation->ApplyPaintJob(paintJob, variant, true);
      }
      return;
    case RigShipAction::kNone:
      return;
    default:
      // The remaining actions are plain switches. An object without ship controls ignores them.
      if (auto* control = object.GetInterface<IShipControl>()) {
        if (bool* flag = SwitchOf(*control, action)) *flag = ParseBool(value);
      }
      return;
  }
}

void CinematicRigMessageHandler::OnMessage(const char* target, const char* message, const char* value) {
  if (!IsEmptyText(target)) {
    // A ship message needs a value, even ExplodeShip, which never reads it. An unknown target is
    // dropped and does not fall through to the rig's own messages.
    if (IsEmptyText(value)) return;
    const auto found = attachments_.find(oStringA(target));
    if (found != attachments_.end()) ApplyShipAction(found->second, message, value);
    return;
  }
  if (EqualsNoCase(message, "ResetPolyTrails")) {
    if (trails_ != nullptr) trails_->ResetAll();
  } else if (EqualsNoCase(message, "ControlShipHeatVents")) {
    // This just records the request; ApplyHeatVents carries it out on later calls, so ships
    // attached after the message are reached too.
    heatVents_ = true;
  }
}

void CinematicRigMessageHandler::ApplyHeatVents() const {
  if (!heatVents_) return;
  for (const auto& [name, object] : attachments_) {
    auto* control = object.GetInterface<IShipControl>();
    if (control == nullptr) continue;
    // Both inputs are written again on every call, which keeps them held against other writers
    // between calls.
    control->heatSinkHeld = true;
    control->heatRadiatorToggle = true;
  }
}
