// VideoWrapper: one video a station's screens play, counted; and
// IVideoWrapperFactory, the service that makes them for an object (declared
// minimal here for the video playback's owner to extend). Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class VideoWrapper {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  // The video is loaded and can start.
  virtual bool IsReady() const = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() const = 0;
  // Whether the screens that show the video are shown.
  virtual void SetShown(bool shown) = 0;

 protected:
  ~VideoWrapper() = default;
};

class IVideoWrapperFactory {
 public:
  static constexpr const char* kInterfaceName = "IVideoWrapperFactory";

  // A new wrapper (one reference, the caller's) of the video and its two
  // companion names; null when none can be made.
  virtual VideoWrapper* MakeVideoWrapper(const GameObjectHandle& owner, const char* video, const char* second,
                                         const char* third) = 0;

 protected:
  ~IVideoWrapperFactory() = default;
};
