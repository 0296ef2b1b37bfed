/*
 * Builds a movie's scripts by appending to flat tables in its data: handlers, steps and operands.
 * Begin opens a handler, and the step methods then append to the one opened last, mostly through
 * Step, while Call writes its own record. A handler owns one unbroken run of steps and a step one
 * unbroken run of operands, each found by first index and count, so a handler must be finished
 * before the next Begin. FrameAction and Class add to tables of their own and need no open
 * handler.
 */
#include "platform/uikit/sui_script.h"

#include <cstring>

#include "platform/uikit/sui_base.h"

namespace sui {

Operand Operand::Number(float f) {
  Operand o{OperandKind::Number, 0, {}};
  // Copies the float's bits unconverted, so 1.0f is kept as 0x3F800000.
  std::memcpy(&o.value, &f, 4);
  return o;
}

uint32_t ScriptBuilder::Begin(const std::string& name, uint8_t params, uint8_t registers) {
  HandlerRecord h;
  h.name = data_->Intern(name);
  h.firstStep = static_cast<uint32_t>(data_->steps.size());
  h.params = params;
  h.registers = registers;
  data_->handlers.push_back(h);
  // Signed, because a negative value means that no handler is open.
  handler_ = static_cast<int64_t>(data_->handlers.size()) - 1;
  return static_cast<uint32_t>(handler_);
}

// The index the next step will get, counted from the handler's start: after three steps it is 3,
// ready to serve as a backward branch target.
uint32_t ScriptBuilder::Here() const { return handler_ < 0 ? 0 : data_->handlers[handler_].stepCount; }

uint32_t ScriptBuilder::Push(const Operand& operand) {
  OperandRecord r;
  r.kind = static_cast<uint8_t>(operand.kind);
  // Only String and Path operands carry text, which is interned; the other kinds store their value
  // as it is.
  r.value = operand.kind == OperandKind::String || operand.kind == OperandKind::Path ? data_->Intern(operand.text)
                                                                                     : operand.value;
  data_->operands.push_back(r);
  return static_cast<uint32_t>(data_->operands.size()) - 1;
}

uint32_t ScriptBuilder::Step(StepOp op, uint8_t dst, const std::string& name, const std::vector<Operand>& operands,
                             uint32_t target, StepRange range) {
  // The operand count is stored in eight bits, so 255 is the most a step can hold.
  SUI_CHECK(handler_ >= 0 && operands.size() < 256);
  StepRecord s;
  s.op = static_cast<uint8_t>(op);
  s.dst = dst;
  s.operandCount = static_cast<uint8_t>(operands.size());
  s.name = name.empty() ? kNone : data_->Intern(name);
  // Taken before the pushes: with 10 operands in the table, a two-operand step gets 10 here and
  // owns entries 10 and 11.
  s.firstOperand = static_cast<uint32_t>(data_->operands.size());
  for (const Operand& o : operands) Push(o);
  s.target = target;
  s.range = static_cast<uint8_t>(range);
  data_->steps.push_back(s);
  // Returns the index within the handler, not in the whole step table; SetTarget expects the same
  // numbering.
  return data_->handlers[handler_].stepCount++;
}

void ScriptBuilder::Get(uint8_t dst, const Operand& base, const std::string& member) {
  Step(StepOp::Get, dst, member, {base}, kNone);
}

void ScriptBuilder::Set(const Operand& target, const std::string& member, const Operand& value) {
  Step(StepOp::Set, 0, member, {target, value}, kNone);
}

void ScriptBuilder::NewObject(uint8_t dst, const std::string& className, std::initializer_list<Operand> args) {
  Step(StepOp::NewObject, dst, className, args, kNone);
}

void ScriptBuilder::NewArray(uint8_t dst, const std::vector<Operand>& elements) {
  Step(StepOp::NewArray, dst, {}, elements, kNone);
}

void ScriptBuilder::Call(uint8_t dst, const Operand& target, const std::string& method,
                         const std::vector<Operand>& args) {
  // The limit is one lower than in Step because the target takes an operand too: 254 arguments
  // make 255.
  SUI_CHECK(handler_ >= 0 && args.size() < 255);
  // The target first, then the arguments.
  StepRecord s;
  s.op = static_cast<uint8_t>(StepOp::Call);
  s.dst = dst;
  s.operandCount = static_cast<uint8_t>(args.size() + 1);
  s.name = method.empty() ? kNone : data_->Intern(method);
  s.firstOperand = static_cast<uint32_t>(data_->operands.size());
  Push(target);
  for (const Operand& o : args) Push(o);
  data_->steps.push_back(s);
  ++data_->handlers[handler_].stepCount;
}

// The handler number travels in the step's target field, where branches keep a step index. As
// Begin moves building on to the new handler, a listener is normally built before the handler that
// adds it.
void ScriptBuilder::AddListener(const Operand& target, const std::string& event, uint32_t handler) {
  Step(StepOp::AddListener, 0, event, {target}, handler);
}

uint32_t ScriptBuilder::BranchEqual(const Operand& a, const Operand& b, uint32_t target) {
  return Step(StepOp::BranchEqual, 0, {}, {a, b}, target);
}

uint32_t ScriptBuilder::Jump(uint32_t target) { return Step(StepOp::Jump, 0, {}, {}, target); }

// Fills in a forward branch once its destination is known, and must run before the next Begin.
// With firstStep 40, step 3 is table entry 43; the target itself stays relative to the handler.
void ScriptBuilder::SetTarget(uint32_t step, uint32_t target) {
  SUI_CHECK(handler_ >= 0 && step < data_->handlers[handler_].stepCount);
  data_->steps[data_->handlers[handler_].firstStep + step].target = target;
}

void ScriptBuilder::GotoFrame(const Operand& clip, const Operand& frame) {
  Step(StepOp::GotoFrame, 0, {}, {clip, frame}, kNone);
}

void ScriptBuilder::LoadUrl(uint8_t dst, const Operand& holder, const Operand& url) {
  Step(StepOp::LoadUrl, dst, {}, {holder, url}, kNone);
}

void ScriptBuilder::Return(const Operand& value) { Step(StepOp::Return, 0, {}, {value}, kNone); }

void ScriptBuilder::Arithmetic(StepOp op, uint8_t dst, const Operand& a, const Operand& b, StepRange range,
                               const Operand& lowest, const Operand& highest) {
  // Without a range the bounds are dropped and the step has two operands; otherwise they follow as
  // the third and fourth.
  if (range == StepRange::None) {
    Step(op, dst, {}, {a, b}, kNone);
  } else {
    Step(op, dst, {}, {a, b, lowest, highest}, kNone, range);
  }
}

void ScriptBuilder::Add(uint8_t dst, const Operand& a, const Operand& b, StepRange range, const Operand& lowest,
                        const Operand& highest) {
  Arithmetic(StepOp::Add, dst, a, b, range, lowest, highest);
}

void ScriptBuilder::Subtract(uint8_t dst, const Operand& a, const Operand& b, StepRange range, const Operand& lowest,
                             const Operand& highest) {
  Arithmetic(StepOp::Subtract, dst, a, b, range, lowest, highest);
}

void ScriptBuilder::GetIndex(uint8_t dst, const Operand& array, const Operand& index) {
  Step(StepOp::GetIndex, dst, {}, {array, index}, kNone);
}

void ScriptBuilder::FrameAction(uint32_t handler, uint32_t frame, uint32_t display) {
  data_->frameActions.push_back(FrameActionRecord{display, frame, handler});
}

void ScriptBuilder::Class(const std::string& name, bool factory, uint32_t constructor) {
  data_->classes.push_back(ClassRecord{data_->Intern(name), factory ? 1u : 0u, constructor});
}

}  // namespace sui
