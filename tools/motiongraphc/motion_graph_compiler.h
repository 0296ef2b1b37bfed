// The motion graph compiler: XML graph sources into the records the motion
// graph runtime reads ("motiongraph", "motiongraphvars" and "actionenum"
// items), and those items into a packed resource file. The source format
// and the fields it fixes are in README.md.
//
// Tool code only; single-threaded. Failures answer false with a text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/packwriter/pack_writer.h"

namespace motiongraphc {

// One loaded block as the loader leaves it once relocated: bytes, and the
// pointer slots in it (slot offset, target offset; both block-relative).
struct Block {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> slots;

  // n zeroed bytes, 4-aligned: their offset.
  uint32_t Alloc(uint32_t n);
  uint32_t Text(const std::string& text);
  void Word(uint32_t at, uint32_t value);
  void Float(uint32_t at, float value);
  void Half(uint32_t at, uint16_t value);
  void Byte(uint32_t at, uint8_t value) { bytes[at] = value; }
  // A pointer slot at at to target (0 leaves a null pointer).
  void Slot(uint32_t at, uint32_t target);
  // A table of pointer slots to the targets: its offset.
  uint32_t Table(const std::vector<uint32_t>& targets);
};

enum class ItemKind { kGraph, kVariableDefs, kActionEnum, kScriptModule };

struct Item {
  std::string name;
  ItemKind kind = ItemKind::kGraph;
  Block block;  // the item's record at offset 0
};

// Compiles one <MotionGraph> source: the graph item first, then its
// <Variables> and <ActionEnum> items in source order.
bool CompileMotionGraphXml(const std::string& xml, std::vector<Item>* items, std::string* error);

// A script module as an "OMNIX" "LuaModule" 1 item (tag "lua"), named by
// its lower-case module name: its 8-byte record {pointer to the bytes, byte
// count} and, behind it, the bytes (source text or a precompiled chunk).
Item ScriptModuleItem(const std::string& moduleName, const std::vector<uint8_t>& bytes);

// The items as one packed file (main stream "STATIC", one block per item).
bool WriteMotionGraphPack(const std::vector<Item>& items, PackWriterOutput* out, std::string* error);

}  // namespace motiongraphc
