/*
 * Three activities that pass their parameter words on to engine services. The constructors look
 * the services up through the owner and leave the pointers null without one, which the Start
 * methods test before use. Two activities finish inside Start. The environment map has to load
 * first, so its Start only requests the resource and joins the frame update, and Update hands the
 * map over in a later call.
 */
#include "galaxy/systemscene/render_option_activities.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/startup_resources/startup_services.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/service/galaxy_resource_file.h"
#include "galaxy/service/star_system_manager.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_type_info.h"

const UpdatePass<SetEnvMapOptions, &SetEnvMapOptions::slot_, float, &SetEnvMapOptions::Update> SetEnvMapOptions::kPass;

SetEnvMapOptions::SetEnvMapOptions(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    renderModule_ = owner->LookupInterface<IRenderModule>();
    if (GameObject* object = owner->GetGameObject()) object->ResolveInParents(lighting_.ref);
  }
}

// The frame update reaches this object through slot_, so the slot has to leave the list before the
// members are destroyed.
SetEnvMapOptions::~SetEnvMapOptions() { SubscriberSlot::UnsubscribeFrameUpdate(slot_.slot, kPass); }

void SetEnvMapOptions::Start() {
  const ResourceTypeInfo* type = renderModule_ != nullptr ? renderModule_->GetResourceType(1) : nullptr;
  const char* name = Ptr32<const char>::FromOffset(Param(0)).Get();
  // With no render module, type or name, map_ stays as constructed, and the activity still joins
  // the frame update.
  if (type != nullptr && name != nullptr) {
    map_ = ResourceRef(type->QualifyName(name), renderModule_->GetResourceScope());
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_.slot, kPass);
}

// applied_ stays 0 until the map has data, then grows by one per call. The hand-over needs it to
// be 0, so it happens at most once.
bool SetEnvMapOptions::Update(float) {
  if (!map_.HasData()) return false;
  ILocationLighting* lighting = lighting_.Get();
  if (applied_ == 0 && lighting != nullptr) {
    // The map's two texture parts are the resource's first two slots.
    const void* parts[2] = {nullptr, nullptr};
    BoundResource bound;
    // Two 4-byte slots need 8 bytes: the second pass reads bytes 4 to 7. If the data is not found
    // or is shorter, both parts stay null and the map is built from nulls.
    if (FindLoadedData(reinterpret_cast<const void*>(map_.DataAddress()), &bound) && bound.size >= 8) {
      for (int i = 0; i < 2; ++i) {
        uint32_t slot;
        std::memcpy(&slot, bound.data + 4 * i, sizeof slot);
        parts[i] = Ptr32<const uint8_t>::FromOffset(slot).Get();
      }
    }
    auto* map = new EnvironmentMap(parts[0], parts[1]);
    // This reference keeps the map alive across both setter calls; after Release it lives on only
    // through references taken elsewhere.
    map->AddRef();
    lighting->SetSecondaryEnvironmentMap(map);
    lighting->SetEnvironmentMap(map);
    map->Release();
  }
  ++applied_;
  return false;
}

SetPlanetTime::SetPlanetTime(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) kilnstar_ = owner->LookupInterface<IKilnstar>();
}

void SetPlanetTime::Start() {
  if (kilnstar_ == nullptr) return;
  // A non-zero flag wins, and the time in word 0 is then not read.
  if (Param(1) != 0) {
    kilnstar_->ResetSimulationTime();
  } else {
    kilnstar_->SetSimulationTime(static_cast<double>(ParamFloat(0)));
  }
}

SetDustMoteOptions::SetDustMoteOptions(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    kilnstar_ = owner->LookupInterface<IKilnstar>();
    renderModule_ = owner->LookupInterface<IRenderModule>();
  }
}

void SetDustMoteOptions::Start() {
  if (kilnstar_ == nullptr) return;
  // Values 1 to 14 are parameters 0 to 13; 11 to 13 form the vector.
  auto value = [this](uint32_t n) { return ParamFloat(n - 1); };
  const float vector[4] = {value(11), value(12), value(13), 0.0f};
  // Index 0 takes values 1 to 5 and index 1 takes values 6 to 10, while the vector and value 14 go
  // to both. value(6), for example, reads parameter 5.
  kilnstar_->SetParameterValue(0, value(1));
  kilnstar_->SetParameterFirstPair(0, value(2), value(3));
  kilnstar_->SetParameterSecondPair(0, value(4), value(5));
  kilnstar_->SetParameterVector(0, vector);
  kilnstar_->SetParameterLast(0, value(14));
  kilnstar_->SetParameterValue(1, value(6));
  kilnstar_->SetParameterFirstPair(1, value(7), value(8));
  kilnstar_->SetParameterSecondPair(1, value(9), value(10));
  kilnstar_->SetParameterVector(1, vector);
  kilnstar_->SetParameterLast(1, value(14));
}
