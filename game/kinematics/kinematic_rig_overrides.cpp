/*
 * Fills a material-name table from descriptor data once and lets callers change single entries by
 * name or alias. Activation and the setter write to the same table, and the collecting call shares
 * its address instead of a copy, so later changes show through pointers already given out.
 * Attaching leaves the table alone and works only through the two objects' interfaces.
 */
#include "game/kinematics/kinematic_rig_overrides.h"

#include <strings.h>

#include "engine/objects/game_object.h"
#include "game/interfaces/kinematic_attach.h"

namespace {

const char* TextOf(const Ptr32<const char>& text) { return text.Get() != nullptr ? text.Get() : ""; }

}  // namespace

const KinematicRigOverridesDescriptor* KinematicRigOverridesComponent::OverridesDescriptor() const {
  const auto* d = static_cast<const KinematicRigOverridesDescriptor*>(Data());
  // A reported size of 0 passes unchecked; another size below 16 bytes gives null.
  if (d == nullptr || (DataBytes() != 0 && DataBytes() < sizeof(KinematicRigOverridesDescriptor))) return nullptr;
  return d;
}

void KinematicRigOverridesComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IKinematicRigOverrides>(registry, this, clearing);
  RegisterInterface<IKinematicRigOverrideSetter>(registry, this, clearing);
}

void KinematicRigOverridesComponent::OnActivated() {
  if (activatedOnce_) return;
  // Set before the descriptor is read, so a later activation cannot add the initial pairs over
  // values set since.
  activatedOnce_ = true;
  const KinematicRigOverridesDescriptor* d = OverridesDescriptor();
  if (d == nullptr || d->pairs.Get() == nullptr) return;
  for (uint32_t i = 0; i < d->pairCount; ++i) {
    const KinematicRigOverridePair& pair = d->pairs.Get()[i];
    overrides_.AddPair({TextOf(pair.from), TextOf(pair.to)});
  }
}

bool KinematicRigOverridesComponent::CollectOverrides(std::vector<MaterialNameOverrides*>* out) {
  if (out != nullptr) out->push_back(&overrides_);
  return true;
}

void KinematicRigOverridesComponent::SetMaterialOverride(const char* name, const char* value) {
  if (name == nullptr) name = "";
  if (value == nullptr) value = "";
  if (const KinematicRigOverridesDescriptor* d = OverridesDescriptor(); d != nullptr && d->aliases.Get() != nullptr) {
    for (uint32_t i = 0; i < d->aliasCount; ++i) {
      const KinematicRigOverrideAlias& alias = d->aliases.Get()[i];
      // The first match wins and is not resolved again: with aliases A to B and B to C, setting A
      // changes B.
      if (strcasecmp(TextOf(alias.alias), name) == 0) {
        name = TextOf(alias.material);
        break;
      }
    }
  }
  const char* current = overrides_.Lookup(name);
  if (strcasecmp(current != nullptr ? current : "", value) != 0) overrides_.AddPair({name, value});
}

void KinematicRigOverridesComponent::AttachTo(const GameObjectHandle& target, int32_t node, uint32_t first,
                                              uint32_t second) {
  (void)first;
  (void)second;
  auto* attach = GetOwner() != nullptr
                     ? static_cast<IKinematicAttach*>(GetOwner()->LookupInterface(InterfaceIdFor<IKinematicAttach>()))
                     : nullptr;
  const auto* rig = target.GetInterfacePlain<IKinematicRig>();
  // The negative check must precede the cast below, which would turn node -1 into 4294967295.
  if (attach == nullptr || rig == nullptr || node < 0) return;
  if (const KinematicOutput* output = rig->GetNodeBinding(static_cast<uint32_t>(node))) {
    attach->AttachTo(target, output, nullptr, IKinematicAttach::kOverrideNone);
  }
}
