// The debug shell's parsed arguments: named, typed values.
//
// A parsed command line is an array of Shell::NamedArg records {name, value}.
// The value is a small reference-counted holder whose kind is identified by
// the address of a static descriptor (Shell::ValueKind). The shell's argument
// parsers below build the records for the kinds int32, uint32, command,
// string and bool.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/text/string.h"

namespace Shell {

// A command registered in the shell's command table (defined with the
// shell). A command argument points to one without holding a reference.
class CommandBase;

// One static descriptor per value kind, built at start-up; two values are of
// the same kind when their descriptors have the same address.
struct ValueKind {
  const char* typeName;
};

extern const ValueKind kInt32Kind;    // signed decimal and key-press arguments
extern const ValueKind kUInt32Kind;   // unsigned decimal arguments
extern const ValueKind kCommandKind;  // arguments that name a shell command
extern const ValueKind kStringKind;   // text arguments (one word of the line)
extern const ValueKind kBoolKind;     // true/false arguments and given options

class ValueRef;

// A parsed value. The reference count is a plain integer: holders are used by
// the shell's thread only.
class ValueHolder {
 public:
  virtual ~ValueHolder() = default;
  // The kind's descriptor.
  virtual const ValueKind* Kind() const = 0;
  // A new holder of the same kind and value with reference count 1 (an empty
  // reference when it cannot be allocated).
  virtual void Clone(ValueRef& out) const = 0;
  // Copies the other holder's value.
  virtual void Assign(const ValueHolder& other) { value_ = other.value_; }
  // True when the two values are equal.
  virtual bool Equals(const ValueHolder& other) const { return value_ == other.value_; }

  int32_t AsInt32() const { return static_cast<int32_t>(static_cast<uint32_t>(value_)); }
  uint32_t AsUInt32() const { return static_cast<uint32_t>(value_); }
  CommandBase* AsCommand() const { return reinterpret_cast<CommandBase*>(static_cast<uintptr_t>(value_)); }
  bool AsBool() const { return value_ != 0; }
  // The text of a string value; the empty string for the other kinds.
  const oStringA& AsString() const;
  int32_t RefCount() const { return refCount_; }

 protected:
  explicit ValueHolder(uint64_t value) : value_(value) {}
  uint64_t Raw() const { return value_; }

 private:
  friend class ValueRef;
  int32_t refCount_ = 1;
  uint64_t value_;  // the number, or the command's address
};

// A counted pointer to a holder.
class ValueRef {
 public:
  ValueRef() = default;
  // Takes over the holder's one reference (a new holder has count 1).
  explicit ValueRef(ValueHolder* adopted) : holder_(adopted) {}
  ValueRef(const ValueRef& other) : holder_(other.holder_) {
    if (holder_ != nullptr) ++holder_->refCount_;
  }
  ValueRef& operator=(const ValueRef& other);
  ~ValueRef() { Release(); }

  ValueHolder* Get() const { return holder_; }
  ValueHolder* operator->() const { return holder_; }
  ValueHolder& operator*() const { return *holder_; }
  explicit operator bool() const { return holder_ != nullptr; }
  void Release();

 private:
  ValueHolder* holder_ = nullptr;
};

// One parsed argument: its name as the command's usage gives it, and its
// value (null when allocating the holder failed). Copies share the name and
// the holder.
class NamedArg {
 public:
  NamedArg(const oStringA& name, int32_t value);
  NamedArg(const oStringA& name, uint32_t value);
  NamedArg(const oStringA& name, CommandBase* command);
  NamedArg(const oStringA& name, const oStringA& text);
  NamedArg(const oStringA& name, const char* text) : NamedArg(name, oStringA(text)) {}
  NamedArg(const oStringA& name, bool value);

  const oStringA& Name() const { return name_; }
  const ValueRef& Value() const { return value_; }

 private:
  oStringA name_;
  ValueRef value_;
};

// Finds a registered command by the word that names it (null when none).
using CommandLookup = CommandBase* (*)(const oStringA& word);
// The same for a lookup that needs its table (context).
using CommandLookupIn = CommandBase* (*)(void* context, const oStringA& word);

// The shell's argument parsers. Each takes the next word of the command line
// (words[next]), builds an argument of its kind named `name`, appends it to
// `args` and moves `next` on. When no word is left it appends "Expecting ",
// the kind's type name and " but ran out of arguments\n" to `error` and
// answers false; false too when the argument cannot be appended.
bool ParseInt32Arg(const oStringA& name, const oArray<oStringA>& words, uint32_t& next, oArray<NamedArg>& args,
                   oStringA& error);
bool ParseUInt32Arg(const oStringA& name, const oArray<oStringA>& words, uint32_t& next, oArray<NamedArg>& args,
                    oStringA& error);
// The command is the one the lookup finds for the word (null when none).
bool ParseCommandArg(const oStringA& name, const oArray<oStringA>& words, uint32_t& next, CommandLookup lookup,
                     oArray<NamedArg>& args, oStringA& error);
bool ParseCommandArg(const oStringA& name, const oArray<oStringA>& words, uint32_t& next, CommandLookupIn lookup,
                     void* context, oArray<NamedArg>& args, oStringA& error);
// The word as it is.
bool ParseStringArg(const oStringA& name, const oArray<oStringA>& words, uint32_t& next, oArray<NamedArg>& args,
                    oStringA& error);
// "true", "on" and "yes" (any case) and decimal numbers other than 0 are
// true; every other word is false.
bool ParseBoolArg(const oStringA& name, const oArray<oStringA>& words, uint32_t& next, oArray<NamedArg>& args,
                  oStringA& error);
// A key press is an int32 value: a word of one character gives that
// character's code (0-255), a longer word is read as a signed decimal key
// code.
bool ParseKeyPressArg(const oStringA& name, const oArray<oStringA>& words, uint32_t& next, oArray<NamedArg>& args,
                      oStringA& error);

}  // namespace Shell
