// Fuzzes a voice output stream with a peer's packets: after a first byte
// (the stream starts active when it is odd), the input is a run of steps,
// each a control byte, a little-endian 16-bit length and that many packet
// bytes (a length of 0xFFFF marks a gap), pushed into one playing stream
// on the stand-in sound kit, with the kit's pulls and the manager's frames
// in between as the control bytes ask. Whatever arrives, the queue never holds more
// than twice its high length, the history never more than its limit, and
// every pulled frame is finite.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_event_callbacks.h"
#include "game/audio/audio_output_stream.h"
#include "game/audio/audio_service.h"
#include "game/interfaces/resource_service.h"
#include "platform/sound/ssnd_bank.h"
#include "platform/sound/ssnd_engine.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

class NoConditions final : public IAudioConditionManager {
 public:
  class Never final : public AudioCondition {
   public:
    bool Evaluate() override { return false; }
  };
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char*) override {
    auto* c = new Never;
    c->AddRef();
    return c;
  }
};

class ReadyResources final : public IResourceService {
 public:
  bool IsReady() const override { return true; }
};

struct Rig {
  Rig() {
    AudioEngineOutput output;
    output.output = "memory";
    output.manualRender = true;
    AudioService::SetEngineOutput(output);
    registry = std::make_unique<AudioEventCallbackRegistry>(nullptr, nullptr);
    services.Register(InterfaceIdFor<AudioEventCallbackRegistry>(), registry.get());
    services.Register(InterfaceIdFor<IResourceService>(), static_cast<IResourceService*>(&resources));
    services.Register(InterfaceIdFor<IAudioConditionManager>(), static_cast<IAudioConditionManager*>(&conditions));
    service = std::make_unique<AudioService>(nullptr, nullptr);
    service->BindServices(services);
    service->OnAttached();
    ReadinessReporter reporter(true);
    service->ReadinessPhase2(reporter);
    services.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service.get()));
    ssnd::BankContent c;
    c.id = ssnd::HashName("VoiceFuzz");
    ssnd::BankSound in;
    in.id = ssnd::HashName("voice_in");
    in.flags = ssnd::kSoundAudioInput;
    in.channels = 1;
    c.sounds.push_back(in);
    c.actions = {{ssnd::kActionPlay, in.id, 0}, {ssnd::kActionStop, in.id, 0}};
    c.events = {{ssnd::HashName("Voice_Stream_bo"), 0, 1}, {ssnd::HashName("Voice_Stream_eo"), 1, 1}};
    bank = ssnd::WriteBank(c);
    ssnd::BankId id = 0;
    ssnd::engine::LoadBank(bank.data(), static_cast<uint32_t>(bank.size()), &id);
    // The manager's description in the arena.
    auto* texts = static_cast<char*>(ResourceArena::Get()->Allocate(64, 16));
    std::memcpy(texts, "Voice_Stream\0Voice_\0Voice_Rate", 31);
    auto at = [texts](size_t offset) {
      return Ptr32<const char>::FromOffset(ResourceArena::Get()->OffsetOf(texts + offset));
    };
    data.streamEvent = at(0);
    data.namePrefix = at(13);
    data.rateRtpc = at(20);
    data.lingerTime = 1.0f;
    data.sampleRate = 48000;
    data.channels = 1;
    data.blockLength = 960;
    data.targetBlocks = 4;
    data.lowBlocks = 1;
    data.highBlocks = 8;
    data.slowestRate = -0.3f;
    data.fastestRate = 0.5f;
    manager = std::make_unique<AudioOutputStreamManager>(nullptr, &data);
    manager->SetDataBytes(sizeof(data));
    manager->BindServices(services);
    manager->ReadinessPhase2(reporter);
  }

  NoConditions conditions;
  ReadyResources resources;
  ServiceRegistry services;
  std::unique_ptr<AudioEventCallbackRegistry> registry;
  std::unique_ptr<AudioService> service;
  std::vector<uint8_t> bank;
  AudioOutputStreamData data{};
  std::unique_ptr<AudioOutputStreamManager> manager;
};

Rig* gRig = nullptr;

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(8);
  oSymbolTable::Acquire();
  gRig = new Rig;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  if (size == 0) return 0;
  AudioOutputStreamRef stream = gRig->manager->CreateOutputStream();
  stream->Start((data[0] & 1) != 0);
  ssnd::engine::RenderAudio();
  size_t at = 1;
  while (at + 3 <= size) {
    const uint8_t control = data[at];
    const uint32_t length = data[at + 1] | (uint32_t{data[at + 2]} << 8);
    at += 3;
    if ((control & 3) == 0) ssnd::engine::RenderAudio();
    if ((control & 12) == 0) gRig->manager->Update(static_cast<float>(control) / 256.0f);
    if ((control & 0xF0) == 0xF0) stream->SetActive((control & 1) != 0);
    if (length == 0xFFFF) {
      stream->PushPacket(nullptr);
    } else {
      const size_t taken = std::min<size_t>(length, size - at);
      // Packets are binary: copied by length.
      oStringA packet;
      if (taken != 0 && packet.SetLength(static_cast<uint32_t>(taken))) std::memcpy(packet.Data(), data + at, taken);
      at += taken;
      stream->PushPacket(std::make_shared<const oStringA>(packet));
    }
    Require(stream->QueuedBlocks() <= AudioOutputStream::kQueueLimitFactor * gRig->data.highBlocks);
    Require(stream->GetPacketHistory().size() <= stream->HistoryLimit());
    Require(std::isfinite(stream->Rate()));
  }
  std::vector<float> pulled(2048);
  ssnd::engine::AudioInputBuffer buffer;
  buffer.samples = pulled.data();
  buffer.maxFrames = static_cast<uint32_t>(pulled.size());
  AudioOutputStream::OnEngineFill(stream->PlayingId(), &buffer);
  for (uint32_t i = 0; i < buffer.validFrames; ++i) Require(std::isfinite(pulled[i]));
  stream->Stop();
  stream.Reset();
  // The objects of released streams go.
  gRig->service->Update(0.0f);
  gRig->registry->Update(0.0f);
  return 0;
}
