// ScreenShotWatcher: decides, frame by frame, when the client's open screens
// are worth a picture and what the picture is called. Fed after each frame
// with the main flow's state and the movies open then, it keeps the movies
// in the order they opened (the newest names the picture) and answers a
// shot once the state and the set of open movies have stayed the same for
// two frames after a change (one shot per change; none while no movie is
// open). Given a list of frames instead, it answers a shot at exactly those
// frames, whatever is open ("none" when no movie is). Given texts of log
// lines instead, fed the log's text as it grows, it answers a shot after
// each frame in whose log the next awaited text appeared: the texts are
// awaited in the order given, each in a line after the one that held the
// text before it, and texts reached in the same frame share that frame's
// shot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ScreenShot {
  uint32_t number = 0;  // 1, 2, ... in the run's order
  uint32_t frame = 0;
  std::string state;  // the main flow's state ("" before the flow runs)
  std::string movie;  // the newest open movie ("none": no movie is open)
  // The last awaited log text this shot was taken at ("": not a line shot).
  std::string line;
  // "NN-<state>-<movie>.png" and "NN-<movie>.txt", each name reduced to
  // letters, digits, '_' and '-' (anything else becomes '_'; an empty one
  // is "none").
  std::string PictureName() const;
  std::string TreeName() const;
};

class ScreenShotWatcher {
 public:
  // Frames counted from 1; an empty list watches for screen changes, or
  // for the log lines when texts are given (frames and texts do not go
  // together: the frames win).
  explicit ScreenShotWatcher(std::vector<uint32_t> frames = {}, std::vector<std::string> lines = {});

  // More of the log as written since the last call, cut anywhere (a line
  // counts once its end has come; '\r' before it is dropped).
  void LogText(std::string_view text);

  std::optional<ScreenShot> AfterFrame(uint32_t frame, const std::string& state,
                                       const std::vector<std::string>& openMovies);

  // Whether texts were given, and the one awaited next (null once all
  // have appeared).
  bool WatchesLines() const { return frames_.empty() && !lines_.empty(); }
  const std::string* AwaitedLine() const { return reached_ < lines_.size() ? &lines_[reached_] : nullptr; }

  // Frames the current state and movies have been unchanged since the
  // frame that showed the change (0 on that frame).
  uint32_t StableFrames() const { return stable_; }
  // The open movies, oldest first.
  const std::vector<std::string>& OpenOrder() const { return order_; }

  static constexpr uint32_t kShownFrames = 2;

 private:
  std::vector<uint32_t> frames_;
  std::vector<std::string> lines_;
  size_t reached_ = 0;   // the texts that appeared
  size_t shotAt_ = 0;    // of them, the ones a shot was answered for
  std::string partial_;  // the log's last line while its end has not come
  std::vector<std::string> order_;
  std::string state_;
  bool seen_ = false;
  bool shot_ = false;
  uint32_t stable_ = 0;
  uint32_t taken_ = 0;
};

// A name as a file name part (see ScreenShot).
std::string FileNamePart(const std::string& name);
