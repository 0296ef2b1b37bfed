// LocationObjectDelay: holds a location slot back while its object is on
// its way: once every child of its object exists (each child handle empty,
// local-only or AwaitingReadyToGoLive or later) it takes the delay
// "Object 0x%016llx" (its object's id) on the slot its data names, and
// releases it when its object is activated. Its data is the slot index
// (32-bit).
//
// StreamWait (class key 0x06E34E56, IStreamWait): holds the delay "Waiting
// for streams" on slot 2 from its object's activation until, once started,
// the streaming service answers that every group's pending streams are
// within its threshold (IResourceStreaming::IsIdle) or its data's time-out
// (float seconds) has passed. One frame-update pass asks both, the streams
// first, so the token is released once. Without a location manager or a
// streaming service it takes no token.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/stream_wait.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class LocationObjectDelay final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "LocationObjectDelay";
  static constexpr uint32_t kClassKey = 0xDF9FAB59u;

  LocationObjectDelay(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~LocationObjectDelay() override;

  // The object-started hook: the delay's name; the update joins its list.
  void OnAttached() override;
  void OnActivated() override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // The frame update: true once the token is taken (leaves the list).
  bool Update(float dt);

  const oStringA& DelayName() const { return name_; }
  bool HoldsDelay() const { return token_ != nullptr; }
  uint32_t Slot() const { return slot_; }

  SubscriberSlot updateSlot_;

 private:
  void Stop();

  uint32_t slot_ = 0;
  oStringA name_;
  LocationDelay token_;
  bool subscribed_ = false;
};

class IResourceStreaming;

class StreamWait final : public ComponentBase, public IStreamWait {
 public:
  static constexpr const char* kClassName = "StreamWait";
  static constexpr uint32_t kClassKey = 0x06E34E56u;
  static constexpr uint32_t kSlot = 2;
  static constexpr const char* kDelayName = "Waiting for streams";

  StreamWait(GameObject* owner, const void* data);
  ~StreamWait() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // IStreamWait.
  void Start() override;

  // The per-frame check of the streams and the time-out (true, once the
  // token is released, leaves the list).
  bool Check(float dt);

  bool HoldsDelay() const { return token_ != nullptr; }
  bool IsStarted() const { return started_; }

  SubscriberSlot checkSlot_;

 private:
  void Stop();

  float timeOut_ = 0.0f;
  LocationDelay token_;
  bool started_ = false;
  bool checking_ = false;
  float elapsed_ = 0.0f;
};
