// The client's start-up resources: the component types of the start-up
// resource manager and the resource directory (carried by the root
// object's prototype) and the resource type of the "Main" table (the audio
// module, whose service, callback registry and condition context sit
// beside the manager on the root, is one of the client's modules, so the
// base overlay's machines find its activities). Made by ClientRoot::Start
// once the resource system runs, gone with the root before the system
// stops. RunLoop thread.
#pragma once

#include <cstdint>
#include <memory>

#include "src/core/text/string.h"

class XmlElement;

// The "Audio" section: where the sound engine's blocks go ("null", the
// default; "wav:<path>"; "memory"; "device") and how they are made. Read
// before the root object starts its audio service; Apply hands it to the
// service's next start.
struct ClientAudioSettings {
  oStringA output{"null"};
  uint32_t sampleRate = 48000;
  uint32_t channels = 2;
  uint32_t blockFrames = 1024;

  // Applies one configuration document's "Audio" section (null: none);
  // values moved into their range are noted in *notes.
  void Read(const XmlElement* documentRoot, oStringA* notes);
  void Apply() const;
};

class ClientStartupResources {
 public:
  ClientStartupResources();
  ~ClientStartupResources();
  ClientStartupResources(const ClientStartupResources&) = delete;
  ClientStartupResources& operator=(const ClientStartupResources&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
