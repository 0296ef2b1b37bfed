#include "src/core/diagnostics/shell_args.h"

#include <new>

namespace Shell {

const ValueKind kInt32Kind = {"int32"};
const ValueKind kUInt32Kind = {"uint32"};
const ValueKind kCommandKind = {"command"};

namespace {

// One holder class per kind: its own kind and clone operations.
template <const ValueKind& kKind>
class KindValue final : public ValueHolder {
 public:
  explicit KindValue(uint64_t value) : ValueHolder(value) {}
  const ValueKind* Kind() const override { return &kKind; }
  void Clone(ValueRef& out) const override { out = ValueRef(Create(Raw())); }

  static ValueHolder* Create(uint64_t value) { return new (std::nothrow) KindValue(value); }
};

}  // namespace

ValueRef& ValueRef::operator=(const ValueRef& other) {
  if (holder_ != other.holder_) {
    if (other.holder_ != nullptr) ++other.holder_->refCount_;
    Release();
    holder_ = other.holder_;
  }
  return *this;
}

void ValueRef::Release() {
  ValueHolder* holder = holder_;
  holder_ = nullptr;
  if (holder != nullptr && --holder->refCount_ == 0) delete holder;
}

NamedArg::NamedArg(const oStringA& name, int32_t value)
    : name_(name), value_(KindValue<kInt32Kind>::Create(static_cast<uint32_t>(value))) {}

NamedArg::NamedArg(const oStringA& name, uint32_t value)
    : name_(name), value_(KindValue<kUInt32Kind>::Create(value)) {}

NamedArg::NamedArg(const oStringA& name, CommandBase* command)
    : name_(name), value_(KindValue<kCommandKind>::Create(reinterpret_cast<uintptr_t>(command))) {}

namespace {

// The next word, or the missing-argument text and null.
const oStringA* NextWord(const ValueKind& kind, const oArray<oStringA>& words, uint32_t next, oStringA& error) {
  if (next < words.Count()) return &words[next];
  error.AppendCString("Expecting ");
  error.AppendCString(kind.typeName);
  error.AppendCString(" but ran out of arguments\n");
  return nullptr;
}

bool AppendArg(oArray<NamedArg>& args, NamedArg&& arg, uint32_t& next) {
  if (args.Append(static_cast<NamedArg&&>(arg)) == nullptr) return false;
  ++next;
  return true;
}

}  // namespace

bool ParseInt32Arg(const oStringA& name, const oArray<oStringA>& words, uint32_t& next, oArray<NamedArg>& args,
                   oStringA& error) {
  const oStringA* word = NextWord(kInt32Kind, words, next, error);
  if (word == nullptr) return false;
  return AppendArg(args, NamedArg(name, ParseInt32(word->Text())), next);
}

bool ParseUInt32Arg(const oStringA& name, const oArray<oStringA>& words, uint32_t& next, oArray<NamedArg>& args,
                    oStringA& error) {
  const oStringA* word = NextWord(kUInt32Kind, words, next, error);
  if (word == nullptr) return false;
  return AppendArg(args, NamedArg(name, ParseDecimalU32(word->Text())), next);
}

bool ParseCommandArg(const oStringA& name, const oArray<oStringA>& words, uint32_t& next, CommandLookup lookup,
                     oArray<NamedArg>& args, oStringA& error) {
  const oStringA* word = NextWord(kCommandKind, words, next, error);
  if (word == nullptr) return false;
  CommandBase* command = lookup != nullptr ? lookup(*word) : nullptr;
  return AppendArg(args, NamedArg(name, command), next);
}

}  // namespace Shell
