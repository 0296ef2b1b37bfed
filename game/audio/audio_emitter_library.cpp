/*
 * Loads one named item and answers two questions for emitter managers: in which scope to find
 * resources, and which emitter set an item name stands for. CheckReady is polled; it parses the
 * description, finds the item and then waits on its data reference. ResourceContext depends on
 * that loaded data, while ResolveName needs only the parsed rows and reads them itself when asked
 * first.
 */
#include "game/audio/audio_emitter_library.h"

#include <strings.h>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "src/core/memory/resource_arena.h"

AudioEmitterLibrary::AudioEmitterLibrary(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) owner->Resolve(items_.ref);
}

void AudioEmitterLibrary::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioEmitterLibrary>(registry, this, clearing);
}

void AudioEmitterLibrary::ReadData() const {
  if (read_) return;
  // Set before the checks below, so the description is tried once whatever the outcome, and its
  // log lines are not repeated on each poll.
  read_ = true;
  const ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || Data() == nullptr || DataBytes() < sizeof(AudioEmitterLibraryData)) return;
  const auto* data = static_cast<const AudioEmitterLibraryData*>(Data());
  auto text = [arena](const Ptr32<const char>& slot) -> const char* {
    return slot.Offset() != 0 ? arena->TextAt(slot.Offset()) : nullptr;
  };
  if (const char* item = text(data->item); item != nullptr) {
    itemName_ = item;
  } else if (data->item.Offset() != 0) {
    ObjectLogFormat(1, "%s: its item name does not end inside the resource arena", Name().Text());
  }
  if (data->rowCount == 0 || data->rows.Offset() == 0) return;
  const AudioEmitterAliasRow* rows = data->rows.Get();
  // The count is widened before multiplying. In 32 bits, 357913942 rows of 12 bytes would wrap to
  // 8 and pass the range check; a 64-bit size_t holds the true size.
  if (!arena->Contains(rows, size_t{data->rowCount} * sizeof(AudioEmitterAliasRow))) {
    ObjectLogFormat(1, "%s: its %u alias rows do not lie inside the resource arena", Name().Text(), data->rowCount);
    return;
  }
  bool skipped = false;
  for (uint32_t r = 0; r < data->rowCount; ++r) {
    const AudioEmitterAliasRow& row = rows[r];
    const char* set = text(row.emitterSet);
    const Ptr32<const char>* aliases = row.aliasCount != 0 ? row.aliases.Get() : nullptr;
    // Without a set name or a readable alias array the whole row is dropped. A single bad alias
    // further down costs only itself.
    if (set == nullptr ||
        (row.aliasCount != 0 && !arena->Contains(aliases, size_t{row.aliasCount} * sizeof(Ptr32<const char>)))) {
      skipped = true;
      continue;
    }
    Row out;
    out.emitterSet = set;
    for (uint32_t a = 0; a < row.aliasCount; ++a) {
      if (const char* alias = text(aliases[a]); alias != nullptr) {
        out.aliases.emplace_back(alias);
      } else {
        skipped = true;
      }
    }
    rows_.push_back(std::move(out));
  }
  if (skipped) ObjectLogFormat(1, "%s: alias rows or names outside the resource arena were skipped", Name().Text());
}

bool AudioEmitterLibrary::CheckReady(ReadinessReporter& reporter) {
  IItemDatabase* items = items_.Get();
  // Without one of its own the object takes its ancestors' or the
  // application's database.
  if (items == nullptr) items = LookupInterface<IItemDatabase>();
  if (items == nullptr || !items->IsReady())
    return ReportText::AppendNamed(reporter, IItemDatabase::kInterfaceName, nullptr);
  ReadData();
  // Later polls find item_ filled and only test the data_ reference kept from the first lookup.
  if (item_.IsEmpty()) {
    if (!itemName_.IsEmpty()) item_ = items->FindItem(itemName_.Text());
    data_ = item_.GetDataRef();
  }
  if (!data_.IsLoaded()) return reporter.AppendFormat(kWaitFormat, itemName_.Text());
  ready_ = true;
  return true;
}

bool AudioEmitterLibrary::Shutdown(ReadinessReporter&) {
  ready_ = false;
  data_.Reset();
  // An empty item_ is what makes the next CheckReady look the item up again. The parsed name and
  // rows stay, as read_ does.
  item_.Reset();
  return true;
}

ResourceObject* AudioEmitterLibrary::ResourceContext() const {
  return data_.IsLoaded() ? data_.Unit()->DataScope() : nullptr;
}

void AudioEmitterLibrary::RegisterUser(IAudioEmitterManager* manager) {
  if (manager != nullptr) users_.FindOrInsert(manager);
}

void AudioEmitterLibrary::UnregisterUser(IAudioEmitterManager* manager) { users_.Erase(manager); }

oStringA AudioEmitterLibrary::ResolveName(const oStringA& name) const {
  ReadData();
  // Rows are searched in data order and the first match wins: with rows A (x, y) and B (y), the
  // name "Y" gives A.
  for (const Row& row : rows_) {
    for (const oStringA& alias : row.aliases) {
      if (strcasecmp(alias.Text(), name.Text()) == 0) return row.emitterSet;
    }
  }
  return name;
}
