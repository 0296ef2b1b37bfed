// DynamicRangeMix: global game parameters of the audio service with one
// value per dynamic range, from its definition data. Once the audio service
// is ready it sets each to its value for the data's initial range; the
// audio settings call SetDynamicRange with the player's range every time
// they are applied.
//
// AudioPlaceholderComponent: a component that only offers an interface that
// does nothing, for object definitions to name.
//
// Bad input: an entry block that does not lie wholly in the resource arena
// is not read (the component says so once and is ready with no entries); an
// entry whose name does not end inside the arena is skipped; a range other
// than 0, 1 and 2 sets every parameter to 0.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/audio_service.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class IDynamicRangeMix {
 public:
  static constexpr const char* kInterfaceName = "IDynamicRangeMix";

  // Sets every listed parameter to its value for the range (0 for a range
  // other than 0, 1 and 2). The range is not stored.
  virtual void SetDynamicRange(int32_t range) = 0;

 protected:
  ~IDynamicRangeMix() = default;
};

// One parameter of the definition data: its name and its value for
// "Default", "Wide" and "NightTime".
struct DynamicRangeMixEntry {
  Ptr32<const char> name;
  float values[3];
};
static_assert(sizeof(DynamicRangeMixEntry) == 16);

struct DynamicRangeMixData {
  uint32_t unread[2];
  int32_t initialRange;
  Ptr32<const DynamicRangeMixEntry> entries;
  uint32_t count;
};
static_assert(sizeof(DynamicRangeMixData) == 20);

class DynamicRangeMix final : public ComponentBase, public IDynamicRangeMix {
 public:
  static constexpr const char* kClassName = "AudioDynamicRangeControl";
  static constexpr uint32_t kClassKey = 0xA1B72ACAu;

  struct Entry {
    oStringA name;
    float values[3];
  };

  DynamicRangeMix(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  void SetDynamicRange(int32_t range) override;

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  void Apply(const Entry& entry, int32_t range) const;

  InterfaceRef<IAudioService> audio_;
  std::vector<Entry> entries_;
};

class IAudioPlaceholder {
 public:
  static constexpr const char* kInterfaceName = "IAudioPlaceholder";

  virtual void Touch() = 0;            // does nothing
  virtual bool IsPlaying() const = 0;  // false

 protected:
  ~IAudioPlaceholder() = default;
};

class AudioPlaceholderComponent final : public ComponentBase, public IAudioPlaceholder {
 public:
  static constexpr const char* kClassName = "AudioMixerDebug";
  static constexpr uint32_t kClassKey = 0x220A5C43u;

  AudioPlaceholderComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  void Touch() override {}
  bool IsPlaying() const override { return false; }
};
