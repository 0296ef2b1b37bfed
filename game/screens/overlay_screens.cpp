#include "game/screens/overlay_screens.h"

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_value.h"

namespace {

class VignetteProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() { return UIMethodLists::kFrontEndShown; }
};

}  // namespace

VignetteActivity::VignetteActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie) {}

void VignetteActivity::OnMovieOpened() {
  VignetteProxy* proxy = Binding().GetProxy<VignetteProxy>();
  if (proxy != nullptr) proxy->Invoke("Show", UIValue::MakeInt(static_cast<int32_t>(Param(0))));
}
