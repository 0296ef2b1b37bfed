// StandInDrivenAudio: the sound a kinematic drive plays while it moves,
// until the audio engine's driven sounds exist. It keeps what a driven
// sound is told: the definition it was configured from, whether its event
// plays or has been stopped, and the parameter record of the drive (range
// low, range high, time low, time high, current value, current time),
// whose current value UpdateRtpc answers. Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class StandInDrivenAudio {
 public:
  // The parameter record, six floats in this order.
  struct Record {
    float low = 0.0f, high = 0.0f, timeLow = 0.0f, timeHigh = 0.0f, value = 0.0f, time = 0.0f;
  };

  void Configure(const void* definition) { definition_ = definition; }
  float UpdateRtpc(const Record& record) {
    ++updates_;
    last_ = record;
    return record.value;
  }
  void Play() {
    playing_ = true;
    ++plays_;
  }
  // Ends the playing event (the sound stays configured).
  void StopEvent() {
    if (playing_) ++stops_;
    playing_ = false;
  }
  // Releases the sound.
  void Stop() {
    StopEvent();
    definition_ = nullptr;
  }
  bool IsStopped() const { return !playing_; }

  const void* Definition() const { return definition_; }
  const Record& LastRecord() const { return last_; }
  uint32_t Plays() const { return plays_; }
  uint32_t EventStops() const { return stops_; }
  uint32_t Updates() const { return updates_; }

 private:
  const void* definition_ = nullptr;
  bool playing_ = false;
  uint32_t plays_ = 0, stops_ = 0, updates_ = 0;
  Record last_;
};

// StandInDrivenAudioChannels: the sound of a multi-channel kinematic
// playback, until the audio engine's driven channels exist. It keeps the
// channel and sound-definition lists it was started with, whether it
// plays, and the last value of each sound parameter (named after the
// channel's input). Game thread.
class StandInDrivenAudioChannels {
 public:
  void Start(const void* channels, uint32_t channelCount, const void* sounds, uint32_t soundCount) {
    channels_ = channels;
    channelCount_ = channelCount;
    sounds_ = sounds;
    soundCount_ = soundCount;
    playing_ = true;
  }
  void SetParameter(const char* name, float value) {
    if (playing_ && name != nullptr) values_[name] = value;
  }
  void Stop() { playing_ = false; }

  bool IsPlaying() const { return playing_; }
  uint32_t ChannelCount() const { return channelCount_; }
  uint32_t SoundCount() const { return soundCount_; }
  const void* Channels() const { return channels_; }
  const void* Sounds() const { return sounds_; }
  // The last value set for the parameter (null when none was).
  const float* Parameter(const char* name) const {
    auto found = values_.find(name);
    return found != values_.end() ? &found->second : nullptr;
  }

 private:
  const void* channels_ = nullptr;
  const void* sounds_ = nullptr;
  uint32_t channelCount_ = 0, soundCount_ = 0;
  bool playing_ = false;
  std::map<std::string, float> values_;
};
