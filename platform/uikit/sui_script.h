// Builds a movie's scripts in C++: handlers of steps over operands, frame
// actions and classes, written into a MovieData that WriteMovie turns into
// file bytes. Tests script movies with it; the movie compiler uses the same
// records.
//
// Any thread; one builder per MovieData.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/uikit/sui_format.h"

namespace sui {

// An operand before it is written: texts are interned when the step is added.
struct Operand {
  OperandKind kind = OperandKind::Undefined;
  uint32_t value = 0;
  std::string text;

  static Operand Undefined() { return {}; }
  static Operand Null() { return {OperandKind::Null, 0, {}}; }
  static Operand Bool(bool b) { return {OperandKind::Bool, b ? 1u : 0u, {}}; }
  static Operand Int(int32_t i) { return {OperandKind::Int, static_cast<uint32_t>(i), {}}; }
  static Operand Number(float f);
  static Operand String(std::string s) { return {OperandKind::String, 0, std::move(s)}; }
  static Operand Arg(uint32_t n) { return {OperandKind::Argument, n, {}}; }
  static Operand Reg(uint32_t n) { return {OperandKind::Register, n, {}}; }
  static Operand Path(std::string p) { return {OperandKind::Path, 0, std::move(p)}; }
  static Operand This() { return {OperandKind::This, 0, {}}; }
  static Operand Handler(uint32_t index) { return {OperandKind::Handler, index, {}}; }
};

class ScriptBuilder {
 public:
  explicit ScriptBuilder(MovieData* data) : data_(data) {}

  // Starts a handler; steps added until the next Begin belong to it. Answers
  // the handler's index.
  uint32_t Begin(const std::string& name, uint8_t params = 0, uint8_t registers = 4);
  // The index the next step of the current handler will have (jump targets).
  uint32_t Here() const;

  void Get(uint8_t dst, const Operand& base, const std::string& member = {});
  void Set(const Operand& target, const std::string& member, const Operand& value);
  void NewObject(uint8_t dst, const std::string& className = {}, std::initializer_list<Operand> args = {});
  void NewArray(uint8_t dst, const std::vector<Operand>& elements);
  // dst = target.method(args...), or target(args...) with no method.
  void Call(uint8_t dst, const Operand& target, const std::string& method, const std::vector<Operand>& args = {});
  void AddListener(const Operand& target, const std::string& event, uint32_t handler);
  // Returns the step's index so that its target can be set later.
  uint32_t BranchEqual(const Operand& a, const Operand& b, uint32_t target = kNone);
  uint32_t Jump(uint32_t target = kNone);
  // Sets the jump target of an earlier step of the current handler.
  void SetTarget(uint32_t step, uint32_t target);
  void GotoFrame(const Operand& clip, const Operand& frame);
  void LoadUrl(uint8_t dst, const Operand& holder, const Operand& url);
  void Return(const Operand& value);
  // dst = a + b or a - b; with a range, kept in [lowest, highest] by
  // wrapping around or clamping.
  void Add(uint8_t dst, const Operand& a, const Operand& b, StepRange range = StepRange::None,
           const Operand& lowest = {}, const Operand& highest = {});
  void Subtract(uint8_t dst, const Operand& a, const Operand& b, StepRange range = StepRange::None,
                const Operand& lowest = {}, const Operand& highest = {});
  // dst = array[index].
  void GetIndex(uint8_t dst, const Operand& array, const Operand& index);

  // Runs `handler` when `display` (kNone: the root) reaches `frame`.
  void FrameAction(uint32_t handler, uint32_t frame = 1, uint32_t display = kNone);
  // A class "package.Class" (with a constructor handler) or a factory
  // "package.ClassFactory".
  void Class(const std::string& name, bool factory = false, uint32_t constructor = kNone);

 private:
  uint32_t Step(StepOp op, uint8_t dst, const std::string& name, const std::vector<Operand>& operands, uint32_t target,
                StepRange range = StepRange::None);
  void Arithmetic(StepOp op, uint8_t dst, const Operand& a, const Operand& b, StepRange range, const Operand& lowest,
                  const Operand& highest);
  uint32_t Push(const Operand& operand);
  MovieData* data_;
  int64_t handler_ = -1;
};

}  // namespace sui
