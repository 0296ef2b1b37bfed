// voiceloop: sends speech the way voice chat does and writes what a
// listener hears. The speech is a WAV file (or, with a device, the default
// input device's capture): it goes through the voice capture stream (the
// band-pass filters, the level gate and the Opus encoder), its packets into
// a remote talker's voice output stream (the Opus decoder and the queue the
// rate follows), which plays through the stand-in sound kit's audio-input
// source and mixer into a WAV file: one block of one capture buffer (20 ms)
// a frame.
//
// The capture settings are the voice service's: 48 kHz mono, 960-frame
// buffers, the gate at RMS 0.05 opening at once and closing over 0.25 s,
// the band 300 Hz to 3.4 kHz, Opus at 24 kbit/s. The stream plays the
// stand-in voice bank's "VoiceChat_Stream" event.
//
// Single-threaded (the capture device's callbacks run on PortAudio's
// thread); one run at a time (the sound kit is global).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VoiceLoopOptions {
  std::string input;   // the WAV sent (without a device)
  std::string output;  // the WAV written
  // Capture from the default input device for `seconds` instead.
  bool device = false;
  float seconds = 0.0f;
  std::string bankFolder;  // the stand-in bank documents
};

struct VoiceLoopReport {
  // Capture buffers taken (from a device: a buffer's time for each block
  // written while it captured), and of those the ones after which the
  // gate was open.
  uint32_t buffers = 0;
  uint32_t openBuffers = 0;
  uint32_t packets = 0;  // voice packets sent
  uint32_t blocks = 0;   // blocks of the output written
  uint32_t decodeErrors = 0;
  uint32_t droppedBlocks = 0;
};

// A WAV file's samples as mono floats (stereo is averaged); false with a
// reason unless it is PCM 16-bit or float 32-bit, one or two channels, at
// `rate`.
bool ReadMonoWav(const std::string& path, uint32_t rate, std::vector<float>* samples, std::string* error);

// The run; false with a reason (nothing is written when the input cannot be
// read or the kit cannot start).
bool RunVoiceLoop(const VoiceLoopOptions& options, VoiceLoopReport* report, std::string* error);

// One line of what the run did.
std::string DescribeVoiceLoop(const VoiceLoopReport& report);
