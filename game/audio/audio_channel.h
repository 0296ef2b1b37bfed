// Audio event channels: how a component that watches game state hands each
// kind of change to the audio activities that voice it.
//
// A channel is a SubscriberHub followed by a small marker interface that the
// component registers under the channel's own interface id. An activity finds
// the marker by that id in the owner's registry, takes the hub in front of it
// and subscribes its slot; the component then raises the channel with a
// value, and every subscriber is called synchronously, in list order, with
// it. Raising a channel whose hub is idle does nothing. A value passed by
// pointer is valid only during the call.
//
// The channels of one family take consecutive interface ids, in channel
// order, once at start-up (AudioChannelIds).
//
// Game thread.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/objects/interface_names.h"
#include "src/core/app/subscriber_hub.h"

class AudioChannelMarker {
 public:
  AudioChannelMarker(SubscriberHub* hub, InterfaceId id) : hub_(hub), id_(id) {}
  AudioChannelMarker(const AudioChannelMarker&) = delete;
  AudioChannelMarker& operator=(const AudioChannelMarker&) = delete;
  virtual ~AudioChannelMarker() = default;

  virtual InterfaceId GetInterfaceId() const { return id_; }
  void SetId(InterfaceId id) { id_ = id; }
  virtual bool IsAvailable() const { return true; }
  // The hub in front of the marker.
  SubscriberHub* Hub() const { return hub_; }

 private:
  SubscriberHub* hub_;
  InterfaceId id_;
};

// The value of a channel that carries none.
struct AudioChannelSignal {};

class AudioChannel {
 public:
  explicit AudioChannel(InterfaceId id = -1) : marker_(&hub_, id) {}
  AudioChannel(const AudioChannel&) = delete;
  AudioChannel& operator=(const AudioChannel&) = delete;

  // Runs the subscribers with the value unless the hub is idle.
  template <class T>
  void Raise(const T& value) {
    if (!hub_.IsIdle()) hub_.Run(&value);
  }

  SubscriberHub& Hub() { return hub_; }
  AudioChannelMarker* Marker() { return &marker_; }
  InterfaceId Id() const { return marker_.GetInterfaceId(); }
  void SetId(InterfaceId id) { marker_.SetId(id); }

 private:
  SubscriberHub hub_;
  AudioChannelMarker marker_;
};

// The ids of a family of Count channels, named by the family's name for the
// wait texts.
template <class Family, uint32_t Count>
class AudioChannelIds {
 public:
  static InterfaceId Of(uint32_t channel) { return channel < Count ? Ids().first + static_cast<int32_t>(channel) : -1; }
  static bool Consecutive() { return Ids().second; }

 private:
  template <uint32_t N>
  struct Tag {};

  template <uint32_t... N>
  static std::pair<InterfaceId, bool> Take(std::integer_sequence<uint32_t, N...>) {
    const InterfaceId ids[] = {InterfaceIdOf<Tag<N>>()...};
    bool consecutive = true;
    for (uint32_t i = 0; i < Count; ++i) {
      InterfaceNames::Register(ids[i], Family::kChannelName);
      consecutive = consecutive && ids[i] == ids[0] + static_cast<int32_t>(i);
    }
    return {ids[0], consecutive};
  }
  static const std::pair<InterfaceId, bool>& Ids() {
    static const std::pair<InterfaceId, bool> ids = Take(std::make_integer_sequence<uint32_t, Count>{});
    return ids;
  }
};

// A subscriber's side: binds the hub of a channel marker that the owner's
// registry gave for the channel's id (null: the owner offers no such
// channel, and the slot stays unbound). The slot then subscribes with
// SubscriberSlot::SubscribeLocal.
inline bool BindAudioChannel(UpdateSlot& slot, void* found) {
  auto* marker = static_cast<AudioChannelMarker*>(found);
  if (marker == nullptr || marker->Hub() == nullptr) return false;
  slot.BindHub(marker->Hub());
  return true;
}

// The pass of a reporter's channel N: the list's members are element N of
// the reporters' slot array `Slots` (an UpdateSlot array member of Owner);
// each gets the hub run's argument through Owner::*Handler.
template <typename Owner, auto Slots, uint32_t N, typename Arg, bool (Owner::*Handler)(Arg)>
class AudioChannelPass final : public UpdatePassInvoker {
 public:
  static const AudioChannelPass& Key() {
    static const AudioChannelPass key;
    return key;
  }
  void Invoke(ComponentUpdateSystem& list, const void* argument) const override {
    list.CommitPendingAdds();
    const auto& value = *static_cast<const std::remove_cvref_t<Arg>*>(argument);
    const bool compact = list.Walk([&value](SubscriberSlot* slot) {
      SubscriberSlot* first = &(reinterpret_cast<UpdateSlot*>(slot) - N)->slot;
      return (SlotOwner<Owner, Slots>(first)->*Handler)(value);
    });
    if (compact) list.Compact();
  }
};
