/*
 * Brings PortAudio up and down, finds the default input device and runs a capture stream. SetState
 * places a request; Initialise or Terminate then does the work and moves the state on. A stream
 * opens in its constructor, which needs PortAudio initialised, and is closed by Stop or the
 * destructor.
 */
#include "engine/audio/portaudio_stream.h"

#include <portaudio.h>

#include <utility>

#include "src/core/platform/scoped_lock.h"

PortAudioSystem::~PortAudioSystem() { delete token_; }

void PortAudioSystem::Initialise() {
  bool created = false;
  {
    // The token is read by IsReady on other threads.
    oScopedLock guard(lock_);
    if (token_ == nullptr) {
      token_ = new Token();
      created = true;
    }
  }
  // PortAudio counts its initialisations: a second one would need a second
  // termination.
  if (created) Pa_Initialize();
  // The state moves on only after Pa_Initialize returns, so during a requested start IsReady stays
  // false although HasToken is already true.
  oScopedLock guard(lock_);
  if (state_ == kInitialiseRequested) state_ = kInitialised;
}

void PortAudioSystem::Terminate() {
  Token* token = nullptr;
  {
    oScopedLock guard(lock_);
    // Taking the token out under the lock makes IsReady false before PortAudio goes down and
    // leaves a second call nothing to terminate.
    token = std::exchange(token_, nullptr);
  }
  if (token != nullptr) {
    Pa_Terminate();
    delete token;
  }
  oScopedLock guard(lock_);
  if (state_ == kTerminateRequested) state_ = kTerminated;
}

int32_t PortAudioSystem::GetState() {
  oScopedLock guard(lock_);
  return state_;
}

void PortAudioSystem::SetState(int32_t state) {
  oScopedLock guard(lock_);
  state_ = state;
}

bool PortAudioSystem::IsReady() {
  oScopedLock guard(lock_);
  return token_ != nullptr && state_ == kInitialised;
}

bool PortAudioSystem::HasToken() {
  oScopedLock guard(lock_);
  return token_ != nullptr;
}

PortAudioDevice PortAudioDevice::DefaultInput() {
  const PaDeviceIndex index = Pa_GetDefaultInputDevice();
  // Negative values stand for no device as well as for PortAudio errors; both become kNone.
  return PortAudioDevice(index < 0 ? kNone : static_cast<int32_t>(index));
}

namespace {

// The stream has no output side, so output is null. Input samples are interleaved floats: 480
// frames of 2 channels are 960 values.
int StreamCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user) {
  PortAudioBuffers buffers;
  buffers.input = input;
  buffers.output = output;
  buffers.frames = frames;
  static_cast<PortAudioInputStream*>(user)->Process(buffers);
  return paContinue;
}

}  // namespace

PortAudioInputStream::PortAudioInputStream(int32_t channels, double sampleRate, uint32_t framesPerBuffer,
                                           const PortAudioDevice& device)
    : channels_(channels), sampleRate_(sampleRate), framesPerBuffer_(framesPerBuffer), device_(device.Index()) {
  if (!device.IsValid()) return;
  // Null for an index PortAudio does not know, or before it is initialised.
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device.Index());
  if (info == nullptr) return;
  PaStreamParameters input{};
  input.device = device.Index();
  input.channelCount = channels;
  input.sampleFormat = paFloat32;
  input.suggestedLatency = info->defaultLowInputLatency;
  input.hostApiSpecificStreamInfo = nullptr;
  PaStream* stream = nullptr;
  if (Pa_OpenStream(&stream, &input, nullptr, sampleRate, framesPerBuffer, paNoFlag, &StreamCallback, this) ==
      paNoError)
    stream_ = stream;
}

PortAudioInputStream::~PortAudioInputStream() {
  // The derived part is already destroyed here, so a derived class with a running stream has to
  // call Stop in its own destructor, before its Process goes away.
  Stop();
  // A stream opened but never started is closed too.
  if (stream_ != nullptr) Pa_CloseStream(stream_);
}

int32_t PortAudioInputStream::Start() {
  if (stream_ == nullptr) return paBadStreamPtr;
  const PaError result = Pa_StartStream(stream_);
  started_ = 1;
  return result;
}

// Clearing stream_ keeps the destructor from closing it twice. It also makes the stop final: a
// later Start returns paBadStreamPtr.
void PortAudioInputStream::Stop() {
  if (started_ == 0) return;
  Pa_StopStream(stream_);
  Pa_CloseStream(stream_);
  stream_ = nullptr;
  started_ = 0;
}
