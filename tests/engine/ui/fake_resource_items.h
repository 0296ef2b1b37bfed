// A recording item database for the UI's resource records: items are the
// names it was given, each use and release is logged, and a name's data is
// loaded once the test says so.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/ui/ui_resource_records.h"

struct UIResourceItem {
  std::string name;
};
struct UIResourceItemData {
  UIResourceItem* item;
};

class FakeResourceItems final : public IUIResourceItems {
 public:
  explicit FakeResourceItems(std::set<std::string> known) : known_(std::move(known)) {}
  ~FakeResourceItems() = default;

  UIResourceItem* FindItem(const char* name) override {
    log.push_back(std::string("find ") + name);
    if (known_.count(name) == 0) return nullptr;
    ++liveItems;
    return new UIResourceItem{name};
  }
  UIResourceItemData* GetDataRef(UIResourceItem* item) override {
    log.push_back("data " + item->name);
    ++liveData;
    return new UIResourceItemData{item};
  }
  bool IsDataLoaded(const UIResourceItemData* data) const override { return loaded.count(data->item->name) != 0; }
  ResourceObject* DataScope(const UIResourceItemData* data) const override {
    return IsDataLoaded(data) ? scope : nullptr;
  }
  void ReleaseDataRef(UIResourceItemData* data) override {
    log.push_back("release data " + data->item->name);
    --liveData;
    delete data;
  }
  void ReleaseItem(UIResourceItem* item) override {
    log.push_back("release " + item->name);
    --liveItems;
    delete item;
  }

  std::vector<std::string> log;
  std::set<std::string> loaded;
  ResourceObject* scope = nullptr;
  int liveItems = 0;
  int liveData = 0;

 private:
  std::set<std::string> known_;
};
