#include "game/graphics/render_feature_activities.h"

#include "engine/graphics/graphics_manager.h"

PostGuiDepthPassActivity::PostGuiDepthPassActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      graphics_(owner != nullptr ? owner->LookupInterface<IGraphicsManager>() : nullptr) {}

bool PostGuiDepthPassActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (graphics_ == nullptr && Owner() != nullptr) graphics_ = Owner()->LookupInterface<IGraphicsManager>();
  if (graphics_ != nullptr) return true;
  return reporter.AppendFormat("Waiting for interface %s that isn't bound", IGraphicsManager::kInterfaceName);
}

void PostGuiDepthPassActivity::Start() {
  if (graphics_ == nullptr) return;
  graphics_->AddUser();
  requested_ = true;
}

void PostGuiDepthPassActivity::Stop() {
  if (!requested_) return;
  if (graphics_ != nullptr) graphics_->ReleaseUser();
  requested_ = false;
}

void SetIdentStereoRenderModeActivity::Stop() {
  IGraphicsManager* graphics = Owner() != nullptr ? Owner()->LookupInterface<IGraphicsManager>() : nullptr;
  if (graphics == nullptr) return;
  graphics->SetQuadPlacementMode(PlacementMode(static_cast<int32_t>(Param(0))));
}

RenderFeatureActivityTypes::RenderFeatureActivityTypes()
    : postGuiDepthPass_(PostGuiDepthPassActivity::kClassName, PostGuiDepthPassActivity::kPoolReservation),
      setIdentStereoRenderMode_(SetIdentStereoRenderModeActivity::kClassName,
                                SetIdentStereoRenderModeActivity::kPoolReservation) {}

bool RenderFeatureActivityTypes::AllRegistered() const {
  return postGuiDepthPass_.IsRegistered() && setIdentStereoRenderMode_.IsRegistered();
}
