#include "tools/clientshots/screen_shot_watcher.h"

#include <algorithm>
#include <cstdio>
#include <utility>

std::string FileNamePart(const std::string& name) {
  if (name.empty()) return "none";
  std::string part = name;
  for (char& c : part) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!plain) c = '_';
  }
  return part;
}

namespace {

std::string ShotNumber(uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02u", number);
  return text;
}

}  // namespace

std::string ScreenShot::PictureName() const {
  return ShotNumber(number) + "-" + FileNamePart(state) + "-" + FileNamePart(movie) + ".png";
}

std::string ScreenShot::TreeName() const { return ShotNumber(number) + "-" + FileNamePart(movie) + ".txt"; }

ScreenShotWatcher::ScreenShotWatcher(std::vector<uint32_t> frames) : frames_(std::move(frames)) {
  std::sort(frames_.begin(), frames_.end());
  frames_.erase(std::unique(frames_.begin(), frames_.end()), frames_.end());
}

std::optional<ScreenShot> ScreenShotWatcher::AfterFrame(uint32_t frame, const std::string& state,
                                                        const std::vector<std::string>& openMovies) {
  // Movies that closed leave the order; the ones that opened join its end
  // in the order given.
  bool changed = !seen_ || state != state_;
  const size_t before = order_.size();
  order_.erase(std::remove_if(order_.begin(), order_.end(),
                              [&](const std::string& name) {
                                return std::find(openMovies.begin(), openMovies.end(), name) == openMovies.end();
                              }),
               order_.end());
  if (order_.size() != before) changed = true;
  for (const std::string& name : openMovies) {
    if (std::find(order_.begin(), order_.end(), name) != order_.end()) continue;
    order_.push_back(name);
    changed = true;
  }
  seen_ = true;
  state_ = state;
  if (changed) {
    stable_ = 0;
    shot_ = false;
  } else {
    ++stable_;
  }

  bool take = false;
  if (!frames_.empty()) {
    take = std::binary_search(frames_.begin(), frames_.end(), frame);
  } else if (!shot_ && stable_ == kShownFrames && !order_.empty()) {
    take = true;
    shot_ = true;
  }
  if (!take) return std::nullopt;
  ScreenShot shot;
  shot.number = ++taken_;
  shot.frame = frame;
  shot.state = state;
  shot.movie = order_.empty() ? std::string("none") : order_.back();
  return shot;
}
