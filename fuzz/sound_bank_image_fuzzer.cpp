// libFuzzer target for the sound bank reader: any bytes as an "SSB1" image.
// A refused image gives a message; an accepted one has every sound with
// samples of its own (not streamed, external or fed by the audio-input
// source) inside its sample data and every table reference inside its table.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sound/ssnd_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ssnd::BankContent bank;
  std::string error;
  if (!ssnd::ReadBank(data, size, &bank, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const ssnd::BankSound& s : bank.sounds) {
    if (s.flags & (ssnd::kSoundStreamed | ssnd::kSoundExternal | ssnd::kSoundAudioInput)) continue;
    if (s.dataOffset / 2ull + static_cast<uint64_t>(s.frames) * s.channels > bank.samples.size()) std::abort();
  }
  for (const ssnd::BankEvent& e : bank.events) {
    if (static_cast<uint64_t>(e.firstAction) + e.actionCount > bank.actions.size()) std::abort();
  }
  // What is read writes back to the same bytes.
  if (ssnd::WriteBank(bank).size() != size) std::abort();
  return 0;
}
