// A thin layer over PortAudio for voice capture, which runs outside the
// sound engine kit:
//
//   PortAudioSystem       PortAudio's initialisation and termination, carried
//                         out on request by the owner's thread: a token that
//                         exists while PortAudio is initialised and a state
//                         (0 initialisation requested, 1 initialised,
//                         2 termination requested, 3 terminated; 3 at first)
//   PortAudioDevice       a device index (-1: no device)
//   PortAudioInputStream  an input stream that hands every captured buffer
//                         to its owner's Process
//
// Initialise and Terminate run on the owner's PortAudio thread; GetState,
// SetState and IsReady on any thread, under the object's lock. Process runs
// on PortAudio's audio thread.
#pragma once

#include <cstdint>

#include "src/core/platform/locks.h"

class PortAudioSystem {
 public:
  enum State : int32_t { kInitialiseRequested = 0, kInitialised = 1, kTerminateRequested = 2, kTerminated = 3 };

  PortAudioSystem() = default;
  // Leaves PortAudio as it is (the owner terminates it on its thread).
  ~PortAudioSystem();
  PortAudioSystem(const PortAudioSystem&) = delete;
  PortAudioSystem& operator=(const PortAudioSystem&) = delete;

  // Initialises PortAudio (its result is not kept); state 0 becomes 1, any
  // other state stays (a pending termination wins).
  void Initialise();
  // Terminates PortAudio when it was initialised; state 2 becomes 3.
  void Terminate();
  int32_t GetState();
  void SetState(int32_t state);
  // The token exists and the state is 1.
  bool IsReady();
  bool HasToken();

 private:
  struct Token {
    uint8_t unused = 0;
  };
  Token* token_ = nullptr;
  oCriticalSection lock_;
  int32_t state_ = kTerminated;
};

class PortAudioDevice {
 public:
  static constexpr int32_t kNone = -1;

  PortAudioDevice() = default;
  explicit PortAudioDevice(int32_t index) : index_(index) {}

  // PortAudio's default input device (-1 without one, or before PortAudio
  // is initialised).
  static PortAudioDevice DefaultInput();
  bool IsValid() const { return index_ != kNone; }
  int32_t Index() const { return index_; }

 private:
  int32_t index_ = kNone;
};

// What one callback hands on.
struct PortAudioBuffers {
  const void* input = nullptr;
  void* output = nullptr;
  unsigned long frames = 0;
};

class PortAudioInputStream {
 public:
  // Opens a 32-bit float input stream on the device with the device's
  // default low input latency. A device PortAudio does not know (or -1)
  // opens nothing: Start then fails and Process is never called.
  PortAudioInputStream(int32_t channels, double sampleRate, uint32_t framesPerBuffer, const PortAudioDevice& device);
  // As Stop.
  virtual ~PortAudioInputStream();
  PortAudioInputStream(const PortAudioInputStream&) = delete;
  PortAudioInputStream& operator=(const PortAudioInputStream&) = delete;

  // Starts the stream; PortAudio's result (paNoError is 0).
  int32_t Start();
  // When started: stops and closes the stream.
  void Stop();

  // The captured buffers (PortAudio's audio thread).
  virtual void Process(const PortAudioBuffers& buffers) = 0;

  bool IsOpen() const { return stream_ != nullptr; }
  bool IsStarted() const { return started_ != 0; }
  int32_t Channels() const { return channels_; }
  double SampleRate() const { return sampleRate_; }
  uint32_t FramesPerBuffer() const { return framesPerBuffer_; }
  int32_t Device() const { return device_; }

 private:
  void* stream_ = nullptr;
  uint8_t started_ = 0;
  int32_t channels_;
  double sampleRate_;
  uint32_t framesPerBuffer_;
  int32_t device_;
};
