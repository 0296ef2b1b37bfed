// PresentHook: the presenter the graphics manager gives the device layer.
// The device asks its presenter factory (`PresentHookFactory`, the
// manager's `CreatePresentHook`) for a hook whenever it renews its
// presenter; each hook holds a counted reference to the manager's shared
// control record. While the record names a frame presenter, the hook
// presents through it (`IFramePresenter::PresentFrame`); once the manager
// has gone (the record's presenter cleared), the hook presents the swap
// chain itself with the description's sync interval: 0 unless vertical
// sync is on, then the interval byte, or 1 when that byte is 0.
//
// Threads: the thread that presents (the device's); the control record is
// changed on the same thread between frames.
#pragma once

#include <cstdint>
#include <memory>

#include "src/core/o3d/o3d_device.h"

class IFramePresenter {
 public:
  // Presents one frame; the result of the present.
  virtual int32_t PresentFrame(const o3dDisplayDesc& parameters, const o3dPresentRecord& record) = 0;

 protected:
  ~IFramePresenter() = default;
};

// The record every hook shares with the manager.
struct PresentControl {
  IFramePresenter* presenter = nullptr;
};

class PresentHook final : public o3dPresenter {
 public:
  explicit PresentHook(std::shared_ptr<PresentControl> control) : control_(std::move(control)) {}
  void Present(const o3dDisplayDesc& parameters, const o3dPresentRecord& record) override;
  // The hooks made from one control record.
  long Holders() const { return control_.use_count(); }

 private:
  std::shared_ptr<PresentControl> control_;
};

class PresentHookFactory final : public o3dPresenterFactory {
 public:
  PresentHookFactory() : control_(std::make_shared<PresentControl>()) {}
  // A new hook over the shared record (null when it cannot be made).
  o3dPresenter* Create(o3dDevice* device, o3dSurface* backBuffer) override;
  void SetPresenter(IFramePresenter* presenter) { control_->presenter = presenter; }
  const std::shared_ptr<PresentControl>& Control() const { return control_; }

 private:
  std::shared_ptr<PresentControl> control_;
};
