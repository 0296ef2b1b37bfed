#include "tools/standin_galaxy/authored_system_writer.h"

namespace standin {
namespace {

uint32_t WriteNode(const AuthoredBody& body, BlockBuilder* block) {
  block->Align(4);
  const uint32_t record = block->Reserve(12);
  block->PutU32(record, body.type);
  block->PointAtText(body.type == 3 ? record + 8 : record + 4, body.name.c_str());
  std::vector<uint32_t> children;
  for (const AuthoredBody& child : body.children) children.push_back(WriteNode(child, block));
  if (!body.entries.empty()) {
    block->Align(4);
    const uint32_t entries = block->Reserve(static_cast<uint32_t>(16 * body.entries.size()));
    for (size_t i = 0; i < body.entries.size(); ++i) {
      const uint32_t at = entries + static_cast<uint32_t>(16 * i);
      block->PutU8(at, body.entries[i].first);
      // Type 0 names through its name slot; type 1 through its second name
      // (no linked record).
      block->PointAtText(body.entries[i].first == 1 ? at + 12 : at + 4, body.entries[i].second.c_str());
    }
    block->Align(4);
    const uint32_t list = block->Reserve(12);
    block->PutU32(list, 3);
    block->PointAt(list + 4, entries);
    block->PutU32(list + 8, static_cast<uint32_t>(body.entries.size()));
    children.push_back(list);
  }
  block->Align(4);
  const uint32_t array = children.empty() ? 0 : block->Reserve(static_cast<uint32_t>(4 * children.size()));
  for (size_t i = 0; i < children.size(); ++i) block->PointAt(array + static_cast<uint32_t>(4 * i), children[i]);
  const uint32_t node = block->Reserve(16);
  block->PutU32(node, 0);
  block->PointAt(node + 4, record);
  if (array != 0) block->PointAt(node + 8, array);
  block->PutU32(node + 12, static_cast<uint32_t>(children.size()));
  return node;
}

}  // namespace

uint32_t WriteAuthoredSystem(const std::string& systemName, const AuthoredBody& root, BlockBuilder* block) {
  block->Align(16);
  const uint32_t at = block->Reserve(8);
  block->PointAtText(at, systemName.c_str());
  block->PointAt(at + 4, WriteNode(root, block));
  return at;
}

AuthoredBody StandInSol() {
  AuthoredBody sol;
  sol.type = 0;
  sol.name = "Sol";
  AuthoredBody companion;
  companion.name = "Sol A";
  AuthoredBody earth;
  earth.name = "Earth";
  earth.entries = {{0, "Luna"}, {1, "Galileo"}};
  AuthoredBody belt;
  belt.name = "[auto] Belt";
  sol.children = {companion, earth, belt};
  return sol;
}

}  // namespace standin
