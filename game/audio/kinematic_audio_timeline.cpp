/*
 * Turns description records into emitter events and drives them by time or by a value. The
 * timeline's Start builds one TimedEvent per emitter and window, then subscribes Update, which
 * advances each event's own clock until it is done. Curve values are only stored for FindCurve and
 * do not affect the events. EmitterLoop has no subscription of its own: its owner calls Update
 * with the value. Both classes hold counted emitter pointers from Start to Stop.
 */
#include "game/audio/kinematic_audio_timeline.h"

#include <bit>

#include <algorithm>
#include <cmath>

#include "engine/activities/activity.h"
#include "game/audio/audio_emitter_interfaces.h"

namespace {

constexpr uint32_t kCurveWords = 6;
constexpr uint32_t kKeyWords = 6;
constexpr uint32_t kGroupWords = 7;

// A NaN or infinite word reads as 0, so a window with such a start is due on the first frame.
float FloatWord(uint32_t word) {
  const float value = std::bit_cast<float>(word);
  return std::isfinite(value) ? value : 0.0f;
}

// A table of `count` records of `words` words (null when it leaves the data
// or the count overflows).
const uint32_t* Table(const Activity& activity, uint32_t slot, uint32_t count, uint32_t words) {
  // Dividing first keeps count * words from wrapping: with 6 words, a count above 715827882 is
  // refused.
  if (count == 0 || count > UINT32_MAX / words) return nullptr;
  return activity.DataTable<uint32_t>(slot, count * words);
}

}  // namespace

const UpdatePassInvoker& KinematicAudioTimeline::PassKey() {
  static const UpdatePass<KinematicAudioTimeline, &KinematicAudioTimeline::slot_, float,
                          &KinematicAudioTimeline::Update>
      key;
  return key;
}

void KinematicAudioTimeline::Start(const Activity& activity, uint32_t descSlot) {
  const uint32_t* desc = activity.DataTable<uint32_t>(descSlot, 4);
  if (desc == nullptr) return;
  const uint32_t* groups = Table(activity, desc[2], desc[3], kGroupWords);
  // Leaving here keeps started_ false and the slot unsubscribed, so a later Stop does nothing.
  if (groups == nullptr) return;
  if (const uint32_t* curves = Table(activity, desc[0], desc[1], kCurveWords)) {
    for (uint32_t c = 0; c < desc[1]; ++c) {
      const uint32_t* curve = curves + c * kCurveWords;
      float length = 0.0f;
      if (const uint32_t* keys = Table(activity, curve[3], curve[4], kKeyWords)) {
        // Takes the largest key time, so key order does not matter: times 0, 2.5 and 1 give 2.5. A
        // curve without readable keys keeps length 0.
        for (uint32_t k = 0; k < curve[4]; ++k) length = std::max(length, FloatWord(keys[k * kKeyWords]));
      }
      const char* name = activity.DataText(curve[0]);
      curves_[name != nullptr ? name : ""] = Curve{length, 0.0f};
    }
  }
  // The first pass looks up each distinct emitter name once, even when several groups share it. A
  // failed lookup is stored as an empty pointer, which the second pass skips.
  for (uint32_t g = 0; g < desc[3]; ++g) {
    const uint32_t* group = groups + g * kGroupWords;
    const uint32_t* names = Table(activity, group[2], group[3], 1);
    for (uint32_t n = 0; names != nullptr && n < group[3]; ++n) {
      const char* name = activity.DataText(names[n]);
      const std::string key = name != nullptr ? name : "";
      auto it = emitterTable_.find(key);
      if (it == emitterTable_.end()) {
        it = emitterTable_
                 .emplace(key, emitters_ != nullptr ? emitters_->FindEmitter(key.c_str()) : CountedPtr<AudioEmitter>())
                 .first;
      }
    }
  }
  for (uint32_t g = 0; g < desc[3]; ++g) {
    const uint32_t* group = groups + g * kGroupWords;
    const uint32_t* names = Table(activity, group[2], group[3], 1);
    const uint32_t* windows = Table(activity, group[5], group[6], 2);
    const char* event = activity.DataText(group[0]);
    for (uint32_t n = 0; names != nullptr && n < group[3]; ++n) {
      const char* name = activity.DataText(names[n]);
      auto it = emitterTable_.find(name != nullptr ? name : "");
      if (it == emitterTable_.end() || !it->second) continue;
      // Two found emitters and three windows make six events, each with its own handle and clock.
      for (uint32_t w = 0; windows != nullptr && w < group[6]; ++w) {
        TimedEvent timed;
        timed.event = AudioEmitter::CreateEvent(it->second.Get(), oStringA(event != nullptr ? event : ""),
                                                group[1] == 1 ? 6u : 2u);
        timed.mode = group[1];
        timed.start = FloatWord(windows[w * 2]);
        timed.end = FloatWord(windows[w * 2 + 1]);
        events_.push_back(timed);
      }
    }
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
  started_ = true;
}

void KinematicAudioTimeline::Stop() {
  if (!started_) return;
  // The handles are destroyed before emitterTable_ is cleared, while their emitters are still
  // held.
  for (TimedEvent& timed : events_) {
    timed.event.StopEvent();
    timed.event.DestroyEvent();
  }
  events_.clear();
  curves_.clear();
  emitterTable_.clear();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  started_ = false;
}

void KinematicAudioTimeline::SetCurveValue(float value, const char* name) {
  // Uses find rather than operator[], so an unknown name is ignored instead of adding a curve.
  auto it = curves_.find(name != nullptr ? name : "");
  if (it != curves_.end()) it->second.value = value;
}

const KinematicAudioTimeline::Curve* KinematicAudioTimeline::FindCurve(const char* name) const {
  auto it = curves_.find(name != nullptr ? name : "");
  return it != curves_.end() ? &it->second : nullptr;
}

bool KinematicAudioTimeline::Update(float dt) {
  for (TimedEvent& timed : events_) {
    if (timed.done) continue;
    // A NaN added once would stay in the sum and make every later comparison false, so a
    // non-finite step counts as 0.
    timed.elapsed += std::isfinite(dt) ? dt : 0.0f;
    if (timed.mode == 0) {
      if (timed.elapsed >= timed.start && !timed.playing) {
        timed.event.StartEvent();
        timed.playing = timed.done = true;
      }
    } else if (timed.mode == 1) {
      // A start and its stop never share a frame. With a window of 1.0 to 1.05 and frames at 0.9
      // and 1.2, the event starts at 1.2 and stops on the next frame.
      if (timed.elapsed >= timed.end && timed.playing) {
        timed.event.StopEvent();
        timed.playing = false;
        timed.done = true;
      } else if (timed.elapsed >= timed.start && !timed.playing) {
        timed.event.StartEvent();
        timed.playing = true;
      }
    }
  }
  return false;
}

void EmitterLoop::Start(const Activity& activity, uint32_t descSlot) {
  const uint32_t* desc = activity.DataTable<uint32_t>(descSlot, 3);
  const char* emitter = desc != nullptr ? activity.DataText(desc[0]) : nullptr;
  emitter_ = emitters_ != nullptr && emitter != nullptr ? emitters_->FindEmitter(emitter) : CountedPtr<AudioEmitter>();
  // An unreadable description also ends here, so desc is not null below.
  if (!emitter_) return;
  const char* event = activity.DataText(desc[1]);
  event_ = AudioEmitter::CreateEvent(emitter_.Get(), oStringA(event != nullptr ? event : ""), 6);
  AudioRtpcDesc rtpc;
  const char* name = activity.DataText(desc[2]);
  rtpc.name = oStringA(name != nullptr ? name : "");
  rtpc.flags = AudioEmitterRtpc::kClamp;
  rtpc.minimum = 0.0f;
  rtpc.maximum = 1.0f;
  rtpc_ = AudioEmitter::CreateRtpc(emitter_.Get(), rtpc);
  started_ = true;
}

void EmitterLoop::Update(float value) {
  if (!std::isfinite(value)) return;
  // Only a change between zero and non-zero starts or stops the event: 0, 0.4, 0.7, 0 starts it at
  // 0.4 and stops it at the last 0. The RTPC is set on each finite call, even while the event is
  // stopped.
  if (playing_ && value == 0.0f) {
    event_.StopEvent();
    playing_ = false;
  } else if (!playing_ && value != 0.0f) {
    event_.StartEvent();
    playing_ = true;
  }
  rtpc_.SetRtpc(value);
}

void EmitterLoop::Stop() {
  if (!started_) return;
  rtpc_.DestroyRtpc();
  event_.DestroyEvent();
  emitter_ = CountedPtr<AudioEmitter>();
  started_ = playing_ = false;
}
