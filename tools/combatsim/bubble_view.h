// BubbleView: the recording device the shields mode draws the ships' shield
// bubbles on. It opens the model viewer's scene (the device, the stand-in
// model pack and effect, one view with the second-format model renderer),
// and stands behind the world's rendering service, material binding
// provider and per-view model submission hub, so that a shield makes its
// bubble's instances and submits them. Each frame runs every model owner's
// submission into the view and draws it; the device's draws are counted.
//
// Open before the world starts: the model kinds must be registered when the
// world's item data (which holds the bubble's model) loads. Provide once it
// has started; the world must be destroyed before the view. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CombatWorld;

class BubbleView {
 public:
  // What one frame drew: the device's indexed draws.
  struct Drawn {
    uint32_t draws = 0;
  };

  BubbleView();
  ~BubbleView();
  BubbleView(const BubbleView&) = delete;
  BubbleView& operator=(const BubbleView&) = delete;

  // False with the reason when the device, the pack or the effect cannot
  // be had.
  bool Open(const std::string& modelPack, const std::string& effects, std::string* error);
  void ProvideTo(CombatWorld& world);
  Drawn Frame();

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};
