// What the tools that show a UI movie print of it: the members of a kit
// value, one a line and indented by depth, each object walked once (down to
// depth 16), and the kit's UTF-16 texts as UTF-8.
#pragma once

#include <cstdint>
#include <ostream>
#include <set>
#include <string>

namespace sui {
class Value;
}

namespace uitree {

// Writes "name = text" for each member of the value at the given depth and,
// for members that are objects not yet in seen, their members below them.
void WriteMembers(const sui::Value& value, std::set<uintptr_t>* seen, int depth, std::ostream* out);

std::string Utf8Of(const std::u16string& text);

}  // namespace uitree
