// A test subscriber of one audio channel: it keeps every value raised on it
// (the block behind a pointer copied during the call) and can call a hook
// with the value while it is valid.
#pragma once

#include <functional>
#include <type_traits>
#include <vector>

#include "engine/objects/game_object.h"
#include "game/audio/audio_channel.h"
#include "src/core/app/subscriber_hub.h"

namespace audio_test {

// A subscriber of one channel that keeps every value (the block behind a
// pointer copied at the call).
template <class Arg>
class Probe {
 public:
  using Value = std::remove_cvref_t<Arg>;
  using Kept = std::conditional_t<std::is_pointer_v<Value>, std::remove_cv_t<std::remove_pointer_t<Value>>, Value>;

  bool Attach(GameObject* owner, InterfaceId (*idOf)(uint32_t), uint32_t channel) {
    return BindAudioChannel(slot_, owner->LookupInterface(idOf(channel))) &&
           SubscriberSlot::SubscribeLocal(slot_, Key()) != nullptr;
  }
  void Detach() { SubscriberSlot::UnsubscribeLocal(slot_, Key()); }
  ~Probe() { Detach(); }

  std::vector<Kept> values;
  // Called with each value while it is valid.
  std::function<void(const Value&)> hook;

 private:
  bool On(Arg value) {
    if (hook) hook(value);
    if constexpr (std::is_pointer_v<Value>) {
      values.push_back(*value);
    } else {
      values.push_back(value);
    }
    return false;
  }
  static const UpdatePassInvoker& Key() {
    static const UpdatePass<Probe, &Probe::slot_, Arg, &Probe::On> key;
    return key;
  }
  UpdateSlot slot_;
};

}  // namespace audio_test
