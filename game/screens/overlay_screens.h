// The front end's overlay screens.
//
// VignetteActivity ("Vignette" movie, no handlers): once its movie is open
// it sends "Show" with the record's integer (word 0).
//
// Game thread.
#pragma once

#include <cstdint>

#include "game/frontend/ui_screen_activity.h"

class VignetteActivity final : public UiScreenActivity {
 public:
  static constexpr const char* kClassName = "VignetteActivity";
  static constexpr const char* kMovie = "Vignette";

  VignetteActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  const char* TypeName() const override { return kClassName; }
  void OnMovieOpened() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<VignetteActivity>(); }
};
