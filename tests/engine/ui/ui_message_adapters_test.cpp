/*
 * Sends named UI events through a handler table and compares the resulting C++ call, written out
 * as text, with the expected one. SetUp pairs event names with adapters, each instantiated for one
 * method of a recording screen object. Send packs the arguments into a value array, looks the name
 * up, runs the handler on that object and returns the one call it recorded. The symbol table and
 * value pool have to exist before any event is registered or argument made, and all values have to
 * be gone again by TearDown.
 */
#include "engine/ui/ui_message_adapters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/ui_interface_node.h"
#include "src/core/text/symbol.h"

namespace {

// A screen's handler object: each operation records what it was given.
struct Screen {
  std::vector<std::string> calls;
  void Back() { calls.push_back("Back()"); }
  void Item(int32_t i) { calls.push_back("Item(" + std::to_string(i) + ")"); }
  void Bounty(uint32_t u) { calls.push_back("Bounty(" + std::to_string(u) + ")"); }
  // std::to_string writes a float with six decimals, so 0.25 is recorded as "0.250000", the form
  // the expected texts use.
  void Slider(float f) { calls.push_back("Slider(" + std::to_string(f) + ")"); }
  void Button(int32_t a, int32_t b) { calls.push_back("Button(" + std::to_string(a) + "," + std::to_string(b) + ")"); }
  void BoolOption(int32_t i, bool b) {
    calls.push_back("BoolOption(" + std::to_string(i) + "," + (b ? "true" : "false") + ")");
  }
  void Cargo(uint32_t u, int32_t i) { calls.push_back("Cargo(" + std::to_string(u) + "," + std::to_string(i) + ")"); }
  void FloatOption(int32_t i, float f) {
    calls.push_back("FloatOption(" + std::to_string(i) + "," + std::to_string(f) + ")");
  }
  void Find(const oStringA& text, bool b) {
    calls.push_back("Find(" + std::string(text.Text()) + "," + (b ? "true" : "false") + ")");
  }
  // Entries follow each other without a separator, so an empty list gives "Sales()" and two sales
  // give "Sales({12,3}{0,5})".
  void Sales(const std::vector<UIMessageAdapter::Sale>& sales) {
    std::string text = "Sales(";
    for (const auto& s : sales) text += "{" + std::to_string(s.uid) + "," + std::to_string(s.amount) + "}";
    calls.push_back(text + ")");
  }
};

class UIMessageAdaptersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(128));
    table.Register("BackPressed", &UIMessageAdapter::None<Screen, &Screen::Back>);
    table.Register("ItemSelected", &UIMessageAdapter::Int<Screen, &Screen::Item>);
    table.Register("BountyItemSelected", &UIMessageAdapter::UInt<Screen, &Screen::Bounty>);
    table.Register("CargoSliderChanged", &UIMessageAdapter::Float<Screen, &Screen::Slider>);
    table.Register("ButtonStateChanged", &UIMessageAdapter::IntInt<Screen, &Screen::Button>);
    table.Register("BoolOptionChanged", &UIMessageAdapter::IntBool<Screen, &Screen::BoolOption>);
    table.Register("CargoSelected", &UIMessageAdapter::UIntInt<Screen, &Screen::Cargo>);
    table.Register("FloatOptionChanged", &UIMessageAdapter::IntFloat<Screen, &Screen::FloatOption>);
    table.Register("FindSystem", &UIMessageAdapter::TextBool<Screen, &Screen::Find>);
    table.Register("ConfirmSale", &UIMessageAdapter::SaleList<Screen, &Screen::Sales>);
  }
  void TearDown() override {
    // The values a test builds are locals of its body, which ends before TearDown, so a count
    // other than 0 means that a handler, list or object kept a reference. It has to be read before
    // the pool is destroyed.
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }
  // Returns the text of the recorded call, "no handler" for an unregistered name, or "calls: N"
  // when the handler made no call or several. A skipped or doubled call therefore fails the
  // comparison instead of passing unseen.
  std::string Send(const char* name, std::vector<UIValueRef> args) {
    UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(args.size()));
    for (UIValueRef& a : args) list->Append(a);
    screen.calls.clear();
    UIEventHandler handler = table.Find(oSymbol(oStringA(name)));
    if (handler == nullptr) return "no handler";
    handler(&screen, list);
    return screen.calls.size() == 1 ? screen.calls[0] : "calls: " + std::to_string(screen.calls.size());
  }

  UIHandlerTable table;
  Screen screen;
};

TEST_F(UIMessageAdaptersTest, ArgumentsOfTheirKindsOfOtherKindsAndMissing) {
  struct Case {
    const char* name;
    std::vector<UIValueRef> args;
    const char* call;
  };
  // Arguments are read by position and extra ones are ignored. One of an unreadable kind becomes
  // 0, false or empty text without stopping the call: Int 1 given for a bool arrives as false, and
  // Int 3 given for a text arrives as "".
  const std::vector<Case> cases = {
      {"BackPressed", {}, "Back()"},
      {"BackPressed", {UIValue::MakeInt(3)}, "Back()"},
      {"ItemSelected", {UIValue::MakeInt(-4)}, "Item(-4)"},
      {"ItemSelected", {UIValue::MakeNumber(7.0)}, "Item(7)"},  // a Number reads as Int
      {"ItemSelected", {UIValue::MakeText("7")}, "Item(0)"},    // text: 0, still called
      {"ItemSelected", {}, "Item(0)"},                          // missing: 0
      {"BountyItemSelected", {UIValue::MakeUInt(4000000000u)}, "Bounty(4000000000)"},
      {"BountyItemSelected", {UIValue::MakeBool(true)}, "Bounty(0)"},
      {"CargoSliderChanged", {UIValue::MakeNumber(0.25)}, "Slider(0.250000)"},
      {"CargoSliderChanged", {UIValue::MakeFloat(0.5f)}, "Slider(0.500000)"},
      {"CargoSliderChanged", {UIValue::MakeInt(2)}, "Slider(0.000000)"},  // an Int has no float reading
      {"ButtonStateChanged", {UIValue::MakeInt(1), UIValue::MakeInt(2)}, "Button(1,2)"},
      {"ButtonStateChanged", {UIValue::MakeInt(1)}, "Button(1,0)"},
      {"BoolOptionChanged", {UIValue::MakeInt(5), UIValue::MakeBool(true)}, "BoolOption(5,true)"},
      {"BoolOptionChanged", {UIValue::MakeInt(5), UIValue::MakeInt(1)}, "BoolOption(5,false)"},
      {"CargoSelected", {UIValue::MakeUInt(9), UIValue::MakeInt(-1)}, "Cargo(9,-1)"},
      {"FloatOptionChanged", {UIValue::MakeInt(2), UIValue::MakeNumber(1.5)}, "FloatOption(2,1.500000)"},
      {"FindSystem", {UIValue::MakeText("Sol"), UIValue::MakeBool(true)}, "Find(Sol,true)"},
      {"FindSystem", {UIValue::MakeInt(3), UIValue::MakeBool(false)}, "Find(,false)"},
      {"Unknown", {}, "no handler"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Send(c.name, c.args), c.call);
  }
  // An event without an argument list reads every argument as missing.
  screen.calls.clear();
  // Calls the handler directly because Send passes a list even when there are no arguments. The
  // name is registered in SetUp, so the lookup result is used without a null check.
  table.Find(oSymbol(oStringA("ButtonStateChanged")))(&screen, nullptr);
  EXPECT_EQ(screen.calls, (std::vector<std::string>{"Button(0,0)"}));
}

TEST_F(UIMessageAdaptersTest, SalesAreReadFromEveryObjectArgument) {
  // Without withUid the field is left out altogether, not set to 0, which tests the default for a
  // missing field.
  auto sale = [](bool withUid, uint32_t uid, int32_t amount) {
    UIRef<UIValueObject> object = UIValueObject::Create();
    if (withUid) object->Set(oStringA("uid"), UIValue::MakeUInt(uid));
    object->Set(oStringA("amount"), UIValue::MakeInt(amount));
    return UIValueRef(object);
  };
  EXPECT_EQ(Send("ConfirmSale", {}), "Sales()");
  // Every argument gives one sale, in order. The object without a uid reads as {0,5}, and the
  // plain Int 8 is not skipped but becomes {0,0}. A negative amount keeps its sign.
  EXPECT_EQ(Send("ConfirmSale", {sale(true, 12, 3), sale(false, 0, 5), UIValue::MakeInt(8), sale(true, 40, -2)}),
            "Sales({12,3}{0,5}{0,0}{40,-2})");
}

}  // namespace
