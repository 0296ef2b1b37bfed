/*
 * Owns the type objects that make the generic parameter components, activities and the
 * LODGroupDesc resource known to the engine. A type object's lifetime is its registration:
 * Register creates the objects into State, and Unregister destroys them. The registered_ flag
 * guards both, so repeated calls do nothing. Register tests the component and activity types only
 * after creating the whole set, and a refusal goes through the ordinary Unregister path, which
 * leaves State empty for a later attempt.
 */
#include "game/genericparams/generic_params_module.h"

#include "engine/activities/activity_type.h"
#include "engine/graphics/lod_group_desc.h"
#include "engine/objects/component_type.h"
#include "engine/objects/generic_params_component.h"
#include "game/genericparams/generic_param_activities.h"
#include "game/genericparams/generic_param_components.h"

namespace {
// Pool block size for the types that bring none of their own; Consequence and LockCursor carry
// theirs, and DevelopmentPresetsComponent gets 1.
constexpr uint32_t kPoolBlock = 20;
}  // namespace

// A new type needs a member here, its creation and a term of the registration test in Register,
// and a reset in Unregister.
struct GenericParamsModule::State {
  std::unique_ptr<ComponentType<GenericParamsComponent>> params;
  std::unique_ptr<ComponentType<SuffixedEntriesComponent>> suffixedEntries;
  std::unique_ptr<ComponentType<NameSuffixComponent>> nameSuffix;
  std::unique_ptr<ComponentType<DevelopmentPresetsComponent>> developmentPresets;
  std::unique_ptr<ComponentType<KillWhenUnreferencedComponent>> killWhenUnreferenced;
  std::unique_ptr<ComponentType<LODGroupSetComponent>> lodGroupSet;
  std::unique_ptr<ComponentType<StatsParamsComponent>> statsParams;
  std::unique_ptr<ComponentType<TagListComponent>> tagList;
  std::unique_ptr<ActivityType<Consequence>> consequence;
  std::unique_ptr<ActivityType<SequenceActivity>> sequence;
  std::unique_ptr<ActivityType<GenericParamOperatorPower>> power;
  std::unique_ptr<ActivityType<GenericParamOperatorThreshold>> threshold;
  std::unique_ptr<ActivityType<GenericParamSetLerpTime>> lerpTime;
  std::unique_ptr<ActivityType<KillThisObject>> killThisObject;
  std::unique_ptr<ActivityType<LockCursor>> lockCursor;
  std::unique_ptr<ActivityType<ReferenceKillObjectWhenUnreferenced>> referenceKill;
  std::unique_ptr<LODGroupDescResourceType> lodGroupDesc;
};

GenericParamsModule::GenericParamsModule() : state_(std::make_unique<State>()) {}

// Unregister also clears the LODGroupDesc pointer, which destroying the members alone would leave
// set. The destructor has to stand in this file because unique_ptr can delete State only where the
// type is complete.
GenericParamsModule::~GenericParamsModule() { Unregister(); }

bool GenericParamsModule::Register() {
  // Going on a second time would construct each new type object while its predecessor was still
  // registered under the same name, since the assignment frees the old one last.
  if (registered_) return true;
  State& s = *state_;
  s.params = std::make_unique<ComponentType<GenericParamsComponent>>(GenericParamsComponent::kClassName, kPoolBlock);
  s.suffixedEntries =
      std::make_unique<ComponentType<SuffixedEntriesComponent>>(SuffixedEntriesComponent::kClassName, kPoolBlock);
  s.nameSuffix = std::make_unique<ComponentType<NameSuffixComponent>>(NameSuffixComponent::kClassName, kPoolBlock);
  s.developmentPresets =
      std::make_unique<ComponentType<DevelopmentPresetsComponent>>(DevelopmentPresetsComponent::kClassName, 1);
  s.killWhenUnreferenced = std::make_unique<ComponentType<KillWhenUnreferencedComponent>>(
      KillWhenUnreferencedComponent::kClassName, kPoolBlock);
  s.lodGroupSet = std::make_unique<ComponentType<LODGroupSetComponent>>(LODGroupSetComponent::kClassName, kPoolBlock);
  s.statsParams = std::make_unique<ComponentType<StatsParamsComponent>>(StatsParamsComponent::kClassName, kPoolBlock);
  s.tagList = std::make_unique<ComponentType<TagListComponent>>(TagListComponent::kClassName, kPoolBlock);
  s.consequence = std::make_unique<ActivityType<Consequence>>("Consequence", Consequence::kPoolBlock);
  s.sequence = std::make_unique<ActivityType<SequenceActivity>>(SequenceActivity::kClassName, kPoolBlock);
  s.power = std::make_unique<ActivityType<GenericParamOperatorPower>>("GenericParamOperatorPower", kPoolBlock);
  s.threshold =
      std::make_unique<ActivityType<GenericParamOperatorThreshold>>("GenericParamOperatorThreshold", kPoolBlock);
  s.lerpTime = std::make_unique<ActivityType<GenericParamSetLerpTime>>("GenericParamSetLerpTime", kPoolBlock);
  s.killThisObject = std::make_unique<ActivityType<KillThisObject>>("KillThisObject", kPoolBlock);
  s.lockCursor = std::make_unique<ActivityType<LockCursor>>("LockCursor", LockCursor::kPoolBlock);
  s.referenceKill = std::make_unique<ActivityType<ReferenceKillObjectWhenUnreferenced>>(
      "ReferenceKillObjectWhenUnreferenced", kPoolBlock);
  s.lodGroupDesc = std::make_unique<LODGroupDescResourceType>();
  // Hands out a raw pointer while State keeps the ownership, so Unregister withdraws it before it
  // destroys lodGroupDesc.
  SetLODGroupDescType(s.lodGroupDesc.get());
  registered_ = s.params->IsRegistered() && s.suffixedEntries->IsRegistered() && s.nameSuffix->IsRegistered() &&
                s.developmentPresets->IsRegistered() && s.killWhenUnreferenced->IsRegistered() &&
                s.lodGroupSet->IsRegistered() && s.statsParams->IsRegistered() && s.tagList->IsRegistered() &&
                s.consequence->IsRegistered() && s.sequence->IsRegistered() && s.power->IsRegistered() &&
                s.threshold->IsRegistered() && s.lerpTime->IsRegistered() && s.killThisObject->IsRegistered() &&
                s.lockCursor->IsRegistered() && s.referenceKill->IsRegistered();
  if (!registered_) {
    // Unregister returns at once while the flag is false, so the flag is raised to let the cleanup
    // run, and Unregister lowers it again. Without this, the types that did register would stay
    // registered after a false result.
    registered_ = true;
    Unregister();
    return false;
  }
  return true;
}

void GenericParamsModule::Unregister() {
  if (!registered_) return;
  State& s = *state_;
  // The explicit resets keep registration order; State's own destructor would go through the
  // members backwards, starting with the resource type.
  s.params.reset();
  s.suffixedEntries.reset();
  s.nameSuffix.reset();
  s.developmentPresets.reset();
  s.killWhenUnreferenced.reset();
  s.lodGroupSet.reset();
  s.statsParams.reset();
  s.tagList.reset();
  s.consequence.reset();
  s.sequence.reset();
  s.power.reset();
  s.threshold.reset();
  s.lerpTime.reset();
  s.killThisObject.reset();
  s.lockCursor.reset();
  s.referenceKill.reset();
  SetLODGroupDescType(nullptr);
  s.lodGroupDesc.reset();
  registered_ = false;
}
