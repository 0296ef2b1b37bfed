#include "game/galaxymap/skybox_galaxy_renderer.h"

#include <algorithm>
#include <cstring>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/shader_globals.h"
#include "engine/replication/game_object_handle.h"
#include "engine/startup_resources/rendering_service.h"
#include "game/interfaces/black_hole_list.h"
#include "game/interfaces/kilnstar_skybox_map.h"
#include "game/items/item_load_waits.h"
#include "src/core/o3dx/o3dx_effect.h"

const UpdatePass<SkyboxGalaxyRenderer, &SkyboxGalaxyRenderer::frameSlot_, float, &SkyboxGalaxyRenderer::Update>
    SkyboxGalaxyRenderer::kFramePass;

SkyboxGalaxyRenderer::SkyboxGalaxyRenderer(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      localStars_(skybox_galaxy::kSkyRecords),
      blackHoleMinimumSize_(skybox_galaxy::BlackHoleMinimumSize()) {
  frame_.localStars = &localStars_;
  for (BlackHoleRecord& record : blackHoles_) record.kind = 48;
}

SkyboxGalaxyRenderer::~SkyboxGalaxyRenderer() {
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  for (StarParameterBlock*& block : blocks_) {
    if (block != nullptr) block->Release();
    block = nullptr;
  }
}

void SkyboxGalaxyRenderer::LookUp() {
  if (!lookedUp_) {
    lookedUp_ = true;
    // The twelve settings, as far as the description holds them.
    if (Data() != nullptr) {
      const size_t bytes = std::min<size_t>(DataBytes(), sizeof(settings_));
      std::memcpy(settings_.data(), Data(), bytes - bytes % sizeof(float));
    }
  }
  Services& s = services_;
  if (s.rendering == nullptr) s.rendering = LookupInterface<IRenderingService>();
  if (s.items == nullptr) s.items = LookupInterface<IItemDatabase>();
  if (s.skyboxMap == nullptr) s.skyboxMap = LookupInterface<IKilnstarSkyboxMap>();
  if (s.blackHoles == nullptr) s.blackHoles = LookupInterface<IBlackHoleList>();
  frame_.blackHoles = s.blackHoles;
}

bool SkyboxGalaxyRenderer::ReadinessPhase1(ReadinessReporter& reporter) {
  LookUp();
  if (services_.rendering == nullptr) {
    return reporter.AppendFormat("Waiting for interface %s that isn't bound", IRenderingService::kInterfaceName);
  }
  if (item_.IsEmpty()) {
    if (services_.items == nullptr) {
      return reporter.AppendFormat("Waiting for interface %s that isn't bound", IItemDatabase::kInterfaceName);
    }
    item_ = services_.items->FindItem(kItemName);
    itemData_ = item_.GetDataRef();
  }
  if (!itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  const char* const names[2] = {kStarsEffect, kLocalStarsEffect};
  for (uint32_t i = 0; i < 2; ++i) {
    if (blocks_[i] != nullptr) continue;
    blocks_[i] = StarParameterBlock::Create(oStringA(names[i]));
    blocks_[i]->Bind(parameters_);
  }
  appearance_.Apply(settings_);
  BindGlobals();
  return true;
}

bool SkyboxGalaxyRenderer::ReadinessPhase4(ReadinessReporter&) {
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  for (StarParameterBlock*& block : blocks_) {
    if (block != nullptr) block->Release();
    block = nullptr;
  }
  parameters_ = MapParameterRegistry();
  localStars_.clear();
  frame_.localStarCount = 0;
  return true;
}

void SkyboxGalaxyRenderer::BindGlobals() {
  if (globals_.IsBound() || services_.rendering == nullptr) return;
  oFragmentRenderManager* manager = services_.rendering->GetRenderManager();
  if (manager != nullptr && manager->shaderGlobals != nullptr && manager->shaderGlobals->globalEffect != nullptr) {
    globals_.Bind(manager->shaderGlobals->globalEffect);
  }
}

void SkyboxGalaxyRenderer::OnActivated() {
  LookUp();
  if (services_.skyboxMap != nullptr) {
    oVector4 basis[3];
    services_.skyboxMap->GetBasis(basis);
    for (int i = 0; i < 3; ++i) frame_.orientation.rows[i] = basis[i];
  }
  SubscriberSlot::SubscribeFrameUpdate(frameSlot_, kFramePass);
}

void SkyboxGalaxyRenderer::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass); }

bool SkyboxGalaxyRenderer::InFramePass() const {
  const uint32_t state = frameSlot_.GetState();
  return state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved;
}

bool SkyboxGalaxyRenderer::Update(float) {
  BindGlobals();
  if (globals_.IsBound()) {
    globals_.Upload(frame_);
    ++uploads_;
  }
  if (bodies_ != nullptr && services_.blackHoles != nullptr) {
    redraw_[1] = true;
    if (redrawState_ == 1) redraw_[0] = true;
    skybox_galaxy::PlaceBlackHoles(blackHoles_, frame_.orientation, *bodies_, *services_.blackHoles);
  }
  return false;
}

oVector4 SkyboxGalaxyRenderer::BlackHoleDirectionAndSize(uint32_t index) const {
  if (services_.blackHoles == nullptr)
    return index < skybox_galaxy::kSkyRecords ? oVector4(-1, -1, -1, -1) : oVector4::Zero();
  return skybox_galaxy::BlackHoleDirectionAndSize(*services_.blackHoles, index);
}

uint32_t SkyboxGalaxyRenderer::BlackHoleCount() const {
  return services_.blackHoles != nullptr ? services_.blackHoles->GetCount() : 0;
}

void SkyboxGalaxyRenderer::SynchroniseFrom(const GameObjectHandle& linked) {
  const ISkyboxGalaxy* source = linked.GetInterface<ISkyboxGalaxy>();
  if (source == nullptr || source == this) return;
  layerValues_[0] = source->LayerValue1();
  layerValues_[1] = source->LayerValue2();
  localStars_ = source->LocalStars();
  frame_.orientation = source->Orientation();
}
