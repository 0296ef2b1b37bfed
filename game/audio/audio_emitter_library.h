// AudioEmitterLibrary: keeps one item of the item database loaded for the
// audio of its object and lends it to the object's emitter managers: their
// emitters resources are found in that item data's scope, and the
// library's alias rows map object item names to emitter-set names, so that
// several items share one emitter set.
//
// The item database is found on the object, else on its ancestors or the
// application. Readiness phase 2 waits for it, looks the item up once
// and waits for its data ("waiting for item databased to load <item>");
// phase 4 lets the item go, so a later start finds it again. An item the
// database does not know never loads: the library stays not ready.
//
// Bad input: the description is outside data. Texts and rows must lie in
// the resource arena; a row or a name that does not is skipped (logged
// once), a description shorter than its words reads as empty.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/interfaces/item_database.h"
#include "src/core/containers/hash_map.h"
#include "src/core/memory/ptr32.h"

// One alias row: an emitter-set name and the item names that lead to it.
struct AudioEmitterAliasRow {
  Ptr32<const char> emitterSet;
  Ptr32<const Ptr32<const char>> aliases;
  uint32_t aliasCount;
};
static_assert(sizeof(AudioEmitterAliasRow) == 12);

struct AudioEmitterLibraryData {
  uint32_t unread[2];
  Ptr32<const char> item;
  Ptr32<const AudioEmitterAliasRow> rows;
  uint32_t rowCount;
};
static_assert(sizeof(AudioEmitterLibraryData) == 20);

class AudioEmitterLibrary final : public ComponentBase, public IAudioEmitterLibrary {
 public:
  static constexpr const char* kClassName = "AudioEmitterItemLoader";
  // The key prototypes name the item loader of the emitters by.
  static constexpr uint32_t kClassKey = 0x13A85150u;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr const char* kWaitFormat = "waiting for item databased to load %s";

  AudioEmitterLibrary(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override { return CheckReady(reporter); }
  bool ReadinessPhase4(ReadinessReporter& reporter) override { return Shutdown(reporter); }

  bool CheckReady(ReadinessReporter& reporter);
  bool Shutdown(ReadinessReporter& reporter);

  bool IsReady() const override { return ready_; }
  ResourceObject* ResourceContext() const override;
  void RegisterUser(IAudioEmitterManager* manager) override;
  void UnregisterUser(IAudioEmitterManager* manager) override;
  oStringA ResolveName(const oStringA& name) const override;

  uint32_t UserCount() const { return users_.Count(); }
  const ItemHandle& Item() const { return item_; }

 private:
  struct Row {
    oStringA emitterSet;
    std::vector<oStringA> aliases;
  };
  // The description's item name and rows, read once from the data.
  void ReadData() const;

  InterfaceRef<IItemDatabase> items_;
  oHashSet<IAudioEmitterManager*> users_;
  ItemHandle item_;
  ItemDataRef data_;
  bool ready_ = false;
  mutable bool read_ = false;
  mutable oStringA itemName_;
  mutable std::vector<Row> rows_;
};
