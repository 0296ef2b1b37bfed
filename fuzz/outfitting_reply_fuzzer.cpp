// libFuzzer target for the outfitting module list reply: the input is the
// reply text, read into a store list that held entries before, with a
// database that knows "Laser" as an item without item data. Nothing may be
// on sale (no item data), so every entry must be a fitted Laser with no
// price and a record for each slot it was listed under.
#include <cstdint>
#include <cstdlib>

#include "game/stationservices/outfitting_store.h"
#include "src/core/memory/early_setup.h"

namespace {

class Items final : public IItemDatabase {
 public:
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    return name != nullptr && oStringA::EqualsNoCase(oStringA(name), laser_.name)
               ? ItemHandle::FromEntry(const_cast<ItemEntry*>(&laser_))
               : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {const_cast<ItemEntry*>(&laser_)}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

  Items() { laser_.name = oStringA("Laser"); }

 private:
  ItemEntry laser_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static const Items items;
  const oStringA text = oStringA::FromCharsMax(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  OutfittingStoreList store;
  store.Read(oStringA("<reply><ship><modules><A><module><name>Laser</name></module></A></modules></ship></reply>"),
             items);
  store.Read(text, items);
  if (store.Entries().size() > 1) std::abort();
  for (const OutfittingStoreEntry& entry : store.Entries()) {
    if (entry.flags != OutfittingStoreEntry::kFitted || entry.price != OutfittingStoreEntry::kNoPrice) std::abort();
    if (entry.slots.empty() || !(entry.item.GetName() == oStringA("Laser"))) std::abort();
  }
  return 0;
}
