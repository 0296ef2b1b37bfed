/*
 * Runs a sound's delay down step by step until its event is due, and keeps, for each movie, the
 * set of groups that need it.
 */
#include "engine/ui/ui_delayed_sound.h"

#include <algorithm>
#include <vector>

void UIDelayedSound::Arm(const char* event, float delay) {
  event_ = oStringA(event != nullptr ? event : "");
  remaining_ = delay > 0 ? delay : 0;
  armed_ = true;
}

const char* UIDelayedSound::Step(float frameTime) {
  const float step = frameTime > 0 ? frameTime / (armed_ ? kArmedStep : kIdleStep) : 0;
  // Taking the smaller value makes the last subtraction land on exactly 0, which the test below
  // relies on. A delay of 1 with frames of 0.022 goes about 1, 0.6, 0.2, 0 and plays at the third
  // step.
  const float decrease = std::min(remaining_, step);
  remaining_ -= decrease;
  if (armed_ && decrease > 0 && remaining_ == 0) {
    armed_ = false;
    return event_.Text();
  }
  return nullptr;
}

UIStreamingListener::UIStreamingListener(IsLoaded isLoaded) : isLoaded_(std::move(isLoaded)) {}

void UIStreamingListener::AddNeed(const oSymbol& movie, uint32_t group) {
  if (!movie.IsValid() || movie.IsEmpty()) return;
  lock_.Lock();
  Needs& needs = needs_[movie.Handle()];
  needs.movie = movie;
  needs.groups.insert(group);
  lock_.Unlock();
}

void UIStreamingListener::RemoveNeed(const oSymbol& movie, uint32_t group) {
  lock_.Lock();
  auto it = needs_.find(movie.Handle());
  if (it != needs_.end()) {
    it->second.groups.erase(group);
    // An entry stays only while some group needs its movie.
    if (it->second.groups.empty()) needs_.erase(it);
  }
  lock_.Unlock();
}

bool UIStreamingListener::IsGroupReady(uint32_t group) const {
  // The names are collected under the lock and asked about after it.
  std::vector<oSymbol> movies;
  lock_.Lock();
  for (const auto& entry : needs_) {
    if (entry.second.groups.count(group) != 0) movies.push_back(entry.second.movie);
  }
  lock_.Unlock();
  // The callback runs unlocked, so a slow answer does not hold up AddNeed or RemoveNeed on other
  // threads.
  for (const oSymbol& movie : movies) {
    if (!isLoaded_ || !isLoaded_(movie)) return false;
  }
  return true;
}
