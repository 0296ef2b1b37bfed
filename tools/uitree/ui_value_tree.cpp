/*
 * Prints a kit value's members as indented text by mutual recursion: WriteMembers hands a
 * MemberLines visitor to the value, and the visitor calls WriteMembers again for members that are
 * objects.
 */
#include "tools/uitree/ui_value_tree.h"

#include "platform/uikit/sui_value.h"
#include "src/core/text/utf.h"

namespace uitree {
namespace {

class MemberLines final : public sui::ObjectVisitor {
 public:
  MemberLines(std::set<uintptr_t>* seen, int depth, std::ostream* out) : seen_(seen), depth_(depth), out_(out) {}
  void Visit(const char* name, const sui::Value& value) override {
    *out_ << std::string(static_cast<size_t>(depth_) * 2, ' ') << name << " = " << value.ToText() << "\n";
    // The depth test comes before the insert, so an object cut off at depth 16 is not marked seen.
    if ((value.IsObject() || value.IsDisplayObject()) && depth_ < 16 && seen_->insert(value.DataWord()).second) {
      WriteMembers(value, seen_, depth_ + 1, out_);
    }
  }

 private:
  std::set<uintptr_t>* seen_;
  int depth_;
  std::ostream* out_;
};

}  // namespace

void WriteMembers(const sui::Value& value, std::set<uintptr_t>* seen, int depth, std::ostream* out) {
  MemberLines lines(seen, depth, out);
  value.VisitMembers(&lines);
}

std::string Utf8Of(const std::u16string& text) {
  // The call without a buffer gives the UTF-8 length; the second fills it.
  std::string out(Utf16ToUtf8(text.data(), text.size(), nullptr, 0), '\0');
  Utf16ToUtf8(text.data(), text.size(), out.data(), out.size());
  return out;
}

}  // namespace uitree
