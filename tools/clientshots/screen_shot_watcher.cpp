/*
 * Turns log text and per-frame screen states into numbered shots. LogText only advances the count
 * of awaited texts found; AfterFrame updates the movie order and stability count, then decides by
 * fixed frames, log texts or settled screens, in that precedence. A frame's log has to be passed
 * in before its AfterFrame call for the shot to fall on that frame.
 */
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

// Pads to two digits and widens beyond that: 7 gives "07", 123 gives "123".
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

ScreenShotWatcher::ScreenShotWatcher(std::vector<uint32_t> frames, std::vector<std::string> lines)
    : frames_(std::move(frames)), lines_(std::move(lines)) {
  // The binary search in AfterFrame needs ascending order, and std::unique drops only neighbouring
  // repeats: 5,2,5 becomes 2,5.
  std::sort(frames_.begin(), frames_.end());
  frames_.erase(std::unique(frames_.begin(), frames_.end()), frames_.end());
  if (!frames_.empty()) lines_.clear();
}

// Text without a line end waits in partial_: "ab" and then "c\nd" tests "abc" and keeps "d" for
// the next call.
void ScreenShotWatcher::LogText(std::string_view text) {
  while (!text.empty() && reached_ < lines_.size()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      partial_.append(text);
      return;
    }
    partial_.append(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
    // One text a line: the next one is awaited in the lines after it.
    if (partial_.find(lines_[reached_]) != std::string::npos) ++reached_;
    partial_.clear();
  }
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
  // A name listed twice joins the order once, so repeats never count as a change.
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
  } else if (!lines_.empty()) {
    // Two texts found in one frame move reached_ from 0 to 2: one shot results, carrying
    // lines_[1].
    take = reached_ > shotAt_;
    shotAt_ = reached_;
  } else if (!shot_ && stable_ == kShownFrames && !order_.empty()) {
    // A change on frame 10 leaves stable_ at 0, then 1 on frame 11 and 2 on frame 12, where the
    // shot is taken.
    take = true;
    shot_ = true;
  }
  if (!take) return std::nullopt;
  ScreenShot shot;
  shot.number = ++taken_;
  shot.frame = frame;
  shot.state = state;
  shot.movie = order_.empty() ? std::string("none") : order_.back();
  if (!lines_.empty()) shot.line = lines_[shotAt_ - 1];
  return shot;
}
