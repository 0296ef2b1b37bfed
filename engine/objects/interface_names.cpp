#include "engine/objects/interface_names.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {
struct Table {
  std::mutex lock;
  std::unordered_map<InterfaceId, const char*> names;
  std::unordered_map<std::string, InterfaceId> ids;
};
// Never destroyed: its nodes come from the engine heaps, which are gone by
// the time static destructors run at exit.
Table& TheTable() {
  static Table* table = new Table();
  return *table;
}
}  // namespace

void InterfaceNames::Register(InterfaceId id, const char* name) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  table.names[id] = name;
  table.ids[name] = id;
}

const char* InterfaceNames::NameOf(InterfaceId id) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.names.find(id);
  return found != table.names.end() ? found->second : "<unknown interface>";
}

InterfaceId InterfaceNames::IdOf(const char* name) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.ids.find(name);
  return found != table.ids.end() ? found->second : -1;
}
