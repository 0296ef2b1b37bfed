/*
 * Converts the words of a shell command line into named, typed arguments. Each parser gets its
 * word from NextWord, converts it, and builds a NamedArg whose constructor creates the holder of
 * the matching kind. AppendArg then stores the record and moves the position on, so parsers can be
 * called in sequence with the same next, args and error until one answers false.
 */
#include "src/core/diagnostics/shell_args.h"

#include <new>

namespace Shell {

// The address is the identity of a kind, so each descriptor is defined just once, here; the extern
// declarations in the header give these constants external linkage. The name is used in the "ran
// out of arguments" text.
const ValueKind kInt32Kind = {"int32"};
const ValueKind kUInt32Kind = {"uint32"};
const ValueKind kCommandKind = {"command"};
const ValueKind kStringKind = {"string"};
const ValueKind kBoolKind = {"bool"};

namespace {

// One holder class per kind: its own kind and clone operations.
template <const ValueKind& kKind>
class KindValue final : public ValueHolder {
 public:
  explicit KindValue(uint64_t value) : ValueHolder(value) {}
  // The template parameter is a reference, so this is the address of the descriptor itself and not
  // of a copy.
  const ValueKind* Kind() const override { return &kKind; }
  // The temporary holds the new holder with count 1, the assignment raises it to 2, and the end of
  // the temporary brings it back to 1. If Create answers null, out becomes empty.
  void Clone(ValueRef& out) const override { out = ValueRef(Create(Raw())); }

  static ValueHolder* Create(uint64_t value) { return new (std::nothrow) KindValue(value); }
};

// The string kind holds its text beside the (unused) number.
class ShellStringValue final : public ValueHolder {
 public:
  explicit ShellStringValue(const oStringA& text) : ValueHolder(0), text_(text) {}
  const ValueKind* Kind() const override { return &kStringKind; }
  void Clone(ValueRef& out) const override { out = ValueRef(Create(text_)); }
  void Assign(const ValueHolder& other) override {
    ValueHolder::Assign(other);
    // A holder of another kind supplies the empty string, so assigning from it clears the text;
    // the kind of this holder does not change.
    text_ = other.AsString();
  }
  bool Equals(const ValueHolder& other) const override {
    // Every string holder starts with the number 0, so the base comparison could not tell two
    // texts apart.
    return other.Kind() == &kStringKind && oStringA::Equals(text_, other.AsString());
  }
  const oStringA& Text() const { return text_; }

  static ValueHolder* Create(const oStringA& text) { return new (std::nothrow) ShellStringValue(text); }

 private:
  oStringA text_;
};

}  // namespace

const oStringA& ValueHolder::AsString() const {
  static const oStringA kNoText;
  // The cast relies on ShellStringValue being the only class here that answers &kStringKind;
  // another holder class must not use that descriptor. The static empty string keeps the returned
  // reference valid for the other kinds.
  if (Kind() == &kStringKind) return static_cast<const ShellStringValue*>(this)->Text();
  return kNoText;
}

ValueRef& ValueRef::operator=(const ValueRef& other) {
  if (holder_ != other.holder_) {
    // The new reference is counted before the old one is dropped, so the new holder survives even
    // if deleting the old one releases another reference to it. Self-assignment, or two references
    // to one holder, skips all of this.
    if (other.holder_ != nullptr) ++other.holder_->refCount_;
    Release();
    holder_ = other.holder_;
  }
  return *this;
}

void ValueRef::Release() {
  ValueHolder* holder = holder_;
  // Cleared first, so a later Release, such as the one in the destructor, finds null and does not
  // lower the count twice.
  holder_ = nullptr;
  if (holder != nullptr && --holder->refCount_ == 0) delete holder;
}

// Going through uint32_t keeps the upper 32 bits zero: -1 is stored as 0xFFFFFFFF, and AsInt32
// turns it back into -1. A direct conversion to 64 bits would set the upper half as well.
NamedArg::NamedArg(const oStringA& name, int32_t value)
    : name_(name), value_(KindValue<kInt32Kind>::Create(static_cast<uint32_t>(value))) {}

NamedArg::NamedArg(const oStringA& name, uint32_t value) : name_(name), value_(KindValue<kUInt32Kind>::Create(value)) {}

NamedArg::NamedArg(const oStringA& name, CommandBase* command)
    : name_(name), value_(KindValue<kCommandKind>::Create(reinterpret_cast<uintptr_t>(command))) {}

NamedArg::NamedArg(const oStringA& name, const oStringA& text) : name_(name), value_(ShellStringValue::Create(text)) {}

// Text literals do not end up here only because the header has a const char* overload; without it
// the pointer would convert to bool in preference to oStringA.
NamedArg::NamedArg(const oStringA& name, bool value)
    : name_(name), value_(KindValue<kBoolKind>::Create(value ? 1u : 0u)) {}

namespace {

// The next word, or the missing-argument text and null.
const oStringA* NextWord(const ValueKind& kind, const oArray<oStringA>& words, uint32_t next, oStringA& error) {
  // The result points into words and does not move next; only AppendArg does that.
  if (next < words.Count()) return &words[next];
  error.AppendCString("Expecting ");
  error.AppendCString(kind.typeName);
  error.AppendCString(" but ran out of arguments\n");
  return nullptr;
}

bool AppendArg(oArray<NamedArg>& args, NamedArg&& arg, uint32_t& next) {
  // A failed append leaves next on the same word. An argument whose holder could not be allocated
  // is still appended and counts as success, so readers must test Value() before using it.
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
  // An unknown word or a null lookup is no parse failure: the argument is appended with a null
  // command, and the caller has to test AsCommand().
  CommandBase* command = lookup != nullptr ? lookup(*word) : nullptr;
  return AppendArg(args, NamedArg(name, command), next);
}

bool ParseCommandArg(const oStringA& name, const oArray<oStringA>& words, uint32_t& next, CommandLookupIn lookup,
                     void* context, oArray<NamedArg>& args, oStringA& error) {
  const oStringA* word = NextWord(kCommandKind, words, next, error);
  if (word == nullptr) return false;
  // The context is only passed through to the lookup.
  CommandBase* command = lookup != nullptr ? lookup(context, *word) : nullptr;
  return AppendArg(args, NamedArg(name, command), next);
}

bool ParseStringArg(const oStringA& name, const oArray<oStringA>& words, uint32_t& next, oArray<NamedArg>& args,
                    oStringA& error) {
  const oStringA* word = NextWord(kStringKind, words, next, error);
  if (word == nullptr) return false;
  return AppendArg(args, NamedArg(name, *word), next);
}

namespace {

bool ShellWordIsTrue(const oStringA& word) {
  if (word.CompareNoCaseCString("true") == 0 || word.CompareNoCaseCString("on") == 0 ||
      word.CompareNoCaseCString("yes") == 0) {
    return true;
  }
  // Words such as "off" need no case of their own, as they fall through to this number test; "12"
  // is true because 12 is not 0.
  return ParseInt32(word.Text()) != 0;
}

}  // namespace

bool ParseBoolArg(const oStringA& name, const oArray<oStringA>& words, uint32_t& next, oArray<NamedArg>& args,
                  oStringA& error) {
  const oStringA* word = NextWord(kBoolKind, words, next, error);
  if (word == nullptr) return false;
  return AppendArg(args, NamedArg(name, ShellWordIsTrue(*word)), next);
}

bool ParseKeyPressArg(const oStringA& name, const oArray<oStringA>& words, uint32_t& next, oArray<NamedArg>& args,
                      oStringA& error) {
  const oStringA* word = NextWord(kInt32Kind, words, next, error);
  if (word == nullptr) return false;
  // The cast to unsigned char keeps codes above 127 positive: the byte 0xE9 gives 233, not -23. A
  // single digit counts as a character too, so "5" gives 53, while "13" is read as the number 13.
  const int32_t key =
      word->Length() == 1 ? static_cast<int32_t>(static_cast<unsigned char>((*word)[0])) : ParseInt32(word->Text());
  return AppendArg(args, NamedArg(name, key), next);
}

}  // namespace Shell
