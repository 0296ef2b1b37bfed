// The PortAudio layer of voice capture: the system object's states through
// initialisation and termination requests, and an input stream that opened
// nothing.
#include <gtest/gtest.h>

#include "engine/audio/portaudio_stream.h"

namespace {

TEST(PortAudioSystemTest, StartsTerminatedAndNotReady) {
  PortAudioSystem system;
  EXPECT_EQ(system.GetState(), PortAudioSystem::kTerminated);
  EXPECT_FALSE(system.IsReady());
  EXPECT_FALSE(system.HasToken());
}

// Initialise changes the state only when initialisation was requested, and Terminate only when
// termination was. From another state the call leaves it alone, so a termination asked for during
// start-up is not overwritten.
TEST(PortAudioSystemTest, RequestsMoveTheStateOnlyFromTheirOwnRequest) {
  enum class Call { kInitialise, kTerminate };
  struct Case {
    const char* name;
    int32_t before;
    Call call;
    int32_t after;
    bool ready;
  };
  const Case cases[] = {
      {"initialisation requested", PortAudioSystem::kInitialiseRequested, Call::kInitialise,
       PortAudioSystem::kInitialised, true},
      {"a pending termination wins", PortAudioSystem::kTerminateRequested, Call::kInitialise,
       PortAudioSystem::kTerminateRequested, false},
      {"terminated stays terminated", PortAudioSystem::kTerminated, Call::kInitialise, PortAudioSystem::kTerminated,
       false},
      {"termination requested", PortAudioSystem::kTerminateRequested, Call::kTerminate, PortAudioSystem::kTerminated,
       false},
      {"initialised stays, without a token", PortAudioSystem::kInitialised, Call::kTerminate,
       PortAudioSystem::kInitialised, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PortAudioSystem system;
    system.SetState(c.before);
    if (c.call == Call::kInitialise) {
      system.Initialise();
      // The token is taken in each of the Initialise rows, even where the state does not move.
      EXPECT_TRUE(system.HasToken());
    } else {
      system.Terminate();
      EXPECT_FALSE(system.HasToken());
    }
    EXPECT_EQ(system.GetState(), c.after);
    // Being ready takes both the initialised state and the token, so the last row is in the right
    // state and still not ready.
    EXPECT_EQ(system.IsReady(), c.ready);
    system.Terminate();
  }
}

TEST(PortAudioSystemTest, ReadyFromInitialisationUntilTermination) {
  PortAudioSystem system;
  system.SetState(PortAudioSystem::kInitialiseRequested);
  system.Initialise();
  ASSERT_TRUE(system.IsReady());
  // A second initialisation keeps the one token.
  system.Initialise();
  EXPECT_TRUE(system.IsReady());
  // Readiness ends with the request itself, before Terminate has run.
  system.SetState(PortAudioSystem::kTerminateRequested);
  EXPECT_FALSE(system.IsReady());
  system.Terminate();
  EXPECT_EQ(system.GetState(), PortAudioSystem::kTerminated);
  EXPECT_FALSE(system.HasToken());
  // Terminating again does nothing.
  system.SetState(PortAudioSystem::kTerminateRequested);
  system.Terminate();
  EXPECT_EQ(system.GetState(), PortAudioSystem::kTerminated);
}

TEST(PortAudioDeviceTest, NoDeviceUntilPortAudioIsInitialised) {
  // Index -1 stands for no device. Index 0 is a real one, so validity must not be tested as
  // non-zero.
  EXPECT_FALSE(PortAudioDevice().IsValid());
  EXPECT_EQ(PortAudioDevice().Index(), -1);
  // PortAudio is not initialised here, so being valid speaks only of the index and not of a device
  // that exists.
  EXPECT_TRUE(PortAudioDevice(0).IsValid());
  const PortAudioDevice copy = PortAudioDevice(7);
  EXPECT_EQ(PortAudioDevice(copy).Index(), 7);
  EXPECT_FALSE(PortAudioDevice::DefaultInput().IsValid());
}

// Counts the calls to Process, to show that a stream that did not open delivers no audio.
class CountingStream final : public PortAudioInputStream {
 public:
  using PortAudioInputStream::PortAudioInputStream;
  void Process(const PortAudioBuffers&) override { ++calls; }
  int calls = 0;
};

TEST(PortAudioInputStreamTest, AStreamWithoutADeviceOpensNothingAndStopsQuietly) {
  struct Case {
    const char* name;
    int32_t device;
  };
  // The system is made ready before the streams are built, so what fails below is the device and
  // not a layer that was never started.
  PortAudioSystem system;
  system.SetState(PortAudioSystem::kInitialiseRequested);
  system.Initialise();
  const Case cases[] = {{"no device", -1}, {"an index PortAudio does not know", 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The constructor reports failure only through IsOpen and still keeps its settings. At 48000
    // frames a second, 960 frames are 20 ms.
    CountingStream stream(1, 48000.0, 960, PortAudioDevice(c.device));
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.Channels(), 1);
    EXPECT_EQ(stream.SampleRate(), 48000.0);
    EXPECT_EQ(stream.FramesPerBuffer(), 960u);
    EXPECT_EQ(stream.Device(), c.device);
    // Stopping a stream that never started does nothing, and neither does
    // the destructor after it.
    stream.Stop();
    EXPECT_FALSE(stream.IsStarted());
    // Starting an unopened stream returns an error code, not zero, and must not mark it as
    // started.
    EXPECT_NE(stream.Start(), 0);
    EXPECT_FALSE(stream.IsStarted());
    EXPECT_EQ(stream.calls, 0);
  }
  // Each stream was destroyed at the end of its pass through the loop, so none is left when
  // PortAudio is terminated.
  system.SetState(PortAudioSystem::kTerminateRequested);
  system.Terminate();
}

}  // namespace
