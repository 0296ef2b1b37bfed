/*
 * Drives an item database by hand, with no game loop, and writes what it holds as text. The names
 * and definition words come straight from the built entries; then one data reference per item is
 * held over a fixed number of frames, so that loads can run, and each item's wait text is written.
 * Dropping the references and running two more frames moves unused data on to the parking lists,
 * which are written last. Telemetry events go into the same text at the point where they are
 * posted.
 */
#include "tools/itemdump/item_dump.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "engine/webservices/web_api_interfaces.h"
#include "game/items/item_data.h"
#include "game/items/item_database.h"
#include "game/items/item_load_waits.h"
#include "src/core/resource/resource_manager.h"

namespace {

void Line(std::string* out, const oStringA& text) {
  out->append(text.Text());
  out->push_back('\n');
}

// Telemetry events as lines of the dump.
class TelemetryLines final : public oWeb::ITelemetry {
 public:
  // Borrows the string: it must outlive this object, and events mix with the dump's own lines in
  // the order they happen.
  explicit TelemetryLines(std::string* out) : out_(out) {}
  virtual ~TelemetryLines() = default;
  void PostEventCode(uint32_t code, const oStringA& data) override {
    Line(out_, oStringA::FromFormat("event %u %s", code, data.Text()));
  }
  void PostEvent(const oStringA& name, const oStringA& data) override {
    Line(out_, oStringA::FromFormat("event %s %s", name.Text(), data.Text()));
  }

 private:
  std::string* out_;
};

// One round serves the resource queue first, so that the database update after it sees what has
// just loaded.
void Frames(ItemDatabase& database, int count) {
  for (int i = 0; i < count; ++i) {
    ResourceManager::Get()->ProcessQueue();
    database.UpdateAll();
  }
}

}  // namespace

bool DumpItems(const oStringA& root, std::string* out, std::string* error) {
  if (ResourceManager::Get() == nullptr) {
    if (error != nullptr) *error = "the resource system is not up";
    return false;
  }
  RegisterItemDatabaseTypes();
  bool ok = false;
  {
    ItemDatabase database(root);
    TelemetryLines telemetry(out);
    // The manager gets a pointer to a local, so TearDownNow below has to run before this block
    // ends.
    database.Manager().SetTelemetry(&telemetry);
    database.LoadInstanceOverlays();
    database.RegisterReleaser();
    ReadinessReporter reporter(true);
    if (!database.BuildDatabaseNow(&reporter, 1)) {
      if (error != nullptr) *error = std::string("the item database does not build: ") + reporter.Text().Text();
    } else {
      ok = true;
      // Items in name order, so that dumps compare.
      std::vector<ItemEntry*> entries = database.Entries();
      std::sort(entries.begin(), entries.end(), [](const ItemEntry* a, const ItemEntry* b) {
        return a->name.CompareNoCaseCString(b->name.Text()) < 0;
      });
      Line(out, oStringA::FromFormat("items %u", static_cast<uint32_t>(entries.size())));
      for (ItemEntry* entry : entries) {
        const ItemHandle item = ItemHandle::FromEntry(entry);
        Line(out,
             oStringA::FromFormat("item %s key %08X %s %s %s", item.GetName().Text(), item.GetNameHash(),
                                  item.GetNameKey().Text(), item.GetLongNameKey().Text(), item.GetInfoKey().Text()));
        oStringA words("  words");
        const uint32_t* definition = item.GetDefinitionRoot();
        // An item without a definition still gets its line, holding just the word "words".
        for (uint32_t w = 0; definition != nullptr && w < ItemResourceTypes::kDefinitionWords; ++w) {
          words.Append(oStringA::FromFormat(" %08X", definition[w]));
        }
        Line(out, words);
      }
      for (const oStringA& refused : database.RefusedItems())
        Line(out, oStringA::FromFormat("refused %s", refused.Text()));

      // Every item's data, held until all have settled.
      std::vector<ItemDataRef> refs;
      // Filled in the order of entries, so refs[i] belongs to entries[i] when the wait texts are
      // written.
      for (ItemEntry* entry : entries) refs.push_back(ItemHandle::FromEntry(entry).GetDataRef());
      Frames(database, 16);
      // Units whose file failed are back at state 0 after the frame that saw
      // the failure: one more start and load shows why they fail.
      database.UpdateAll();
      ResourceManager::Get()->ProcessQueue();
      for (size_t i = 0; i < entries.size(); ++i) {
        Line(out, DescribeItemDataWait(ItemHandle::FromEntry(entries[i]), refs[i]));
      }
      // Units can only be parked once nothing refers to them; the two frames let the manager act
      // on that.
      refs.clear();
      Frames(database, 2);
      for (uint32_t list = 0; list < ItemDataManager::kParkingLists; ++list) {
        for (ItemData* unit : database.Manager().ParkedUnits(list)) {
          Line(out, oStringA::FromFormat("parked %u %s", list, unit->Entry()->name.Text()));
        }
      }
    }
    database.TearDownNow(8);
  }
  // The database lives in the inner block so that it is destroyed before its types are
  // unregistered.
  UnregisterItemDatabaseTypes();
  return ok;
}
