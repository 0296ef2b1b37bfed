// MoviePlayer: one movie played into a texture, as the game flow drives it,
// and IMoviePlayerService, the service that makes players by movie name. A
// player reports its state with VideoPlayer's numbers: 0 closed, 1 opened,
// 2 ready, 3 to 5 paused or playing, 6 stopping, 7 ended (or failed).
// Open, Start and Play are requests that may be refused (false); the player
// moves through its states as it carries them out. While it plays it gives
// the size and the data of its current frame (null while it has none).
//
// Minimal declarations for the video playback to implement over its
// VideoPlayer. Game thread.
#pragma once

#include <cstdint>
#include <memory>

class MoviePlayer {
 public:
  enum State : uint32_t { kClosed = 0, kOpened = 1, kReady = 2, kStopping = 6, kEnded = 7 };
  virtual ~MoviePlayer() = default;
  virtual uint32_t GetState() const = 0;
  virtual bool Open() = 0;
  virtual bool Start() = 0;
  // The play request: true when the player accepts it.
  virtual bool Play() = 0;
  virtual void Stop() = 0;
  virtual void FinishStopping() = 0;
  virtual void GetFrameSize(uint32_t* width, uint32_t* height) const = 0;
  virtual const uint8_t* GetFrameData() const = 0;
};

class IMoviePlayerService {
 public:
  static constexpr const char* kInterfaceName = "IMoviePlayerService";
  // A player of the named movie, with or without its sound; null when none
  // can be made.
  virtual std::unique_ptr<MoviePlayer> CreateMoviePlayer(const char* name, bool sound) = 0;

 protected:
  ~IMoviePlayerService() = default;
};
