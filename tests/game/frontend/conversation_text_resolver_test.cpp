// The conversation text resolver: expressions over a real object's generic
// parameters through the component's interface (literals, format suffixes,
// every value kind, members, missing and foreign names), and the system
// and body texts over a galaxy whose systems are ready or not.
#include "game/frontend/conversation_text_resolver.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <string>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/generic_params_component.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/frontend/conversation_param_kinds.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"

namespace conversation_resolver_test {

// Level 1, z 5, y 3, x 7, index 9: System 9 in L1 of (14,6,10).
constexpr uint64_t kHome = 1 | (5ull << 3) | (3ull << 16) | (7ull << 28) | (9ull << 41);
// The body number starts at bit 55, above the system's fields. The low 55 bits are therefore kHome
// again, and texts about this body can name its system.
constexpr uint64_t kHomeBody3 = kHome | (3ull << 55);

// Drops the high byte of each code unit, so a comparison through it is exact for the plain ASCII
// texts expected here and would not notice a wrong high byte.
std::string Narrow(const oStringW& text) { return oStringA::FromWideLowBytes(text).Text(); }

// One object with a parameter table and the resolver side by side. Tests write parameters through
// table_ and read texts through resolver_, both obtained from the object by interface id, so the
// two components have to find each other on their owner.
class ResolverWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Taken before the prototype is built and given back in TearDown after the object world is
    // gone, so names stay usable for the whole life of the object.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    prototype_ = std::make_unique<ObjectPrototype>("Speaker");
    const GenericParamsComponentData params{};
    const char byte = 0;
    ASSERT_TRUE(prototype_->AddComponent(GenericParamsComponent::kClassName, &params, sizeof params));
    // This component is added by its key and not by its class name. The single zero byte stands in
    // for its data.
    ASSERT_TRUE(prototype_->AddComponentByKey(ConversationTextResolver::kClassKey, &byte, 1));
    object_ = GameObject::FromHandle(Create(*prototype_));
    ASSERT_NE(object_, nullptr);
    // The cast is right only because the id asked for is that of the same type; the two must be
    // changed together.
    table_ = static_cast<GenericParamTable*>(object_->QueryInterface(InterfaceIdFor<GenericParamTable>()));
    resolver_ =
        static_cast<IConversationTextResolver*>(object_->QueryInterface(InterfaceIdFor<IConversationTextResolver>()));
    ASSERT_TRUE(table_ && resolver_);
  }
  // The reverse of SetUp: the world with its object goes first, then the symbol table reference.
  void TearDown() override {
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // A failed assertion in here returns from Put alone. The test then goes on without the parameter
  // and fails at the text that needs it.
  template <class Traits>
  void Put(const char* name, const typename Traits::Type& value) {
    ASSERT_TRUE(table_->Set(name, ParamValueRef(new TypedParamValue<Traits>(value))));
  }

  // The component types are declared before prototype_, so they are destroyed after it and outlast
  // the prototype that was built from them.
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 4};
  ComponentType<ConversationTextResolver> resolverType_{
      ConversationTextResolver::kClassName, 4, FixedPool::kUnlimitedBlocks, ConversationTextResolver::kClassKey};
  std::unique_ptr<ObjectPrototype> prototype_;
  GameObject* object_ = nullptr;
  GenericParamTable* table_ = nullptr;
  IConversationTextResolver* resolver_ = nullptr;
};

TEST_F(ResolverWorld, ExpressionsGiveTheTextsOfTheOwnersParameters) {
  const GameObjectHandle self = object_->Handle();
  Put<ParamFloat>("Speed", 2.5f);
  // Negative zero has to read "0.000000", without a sign.
  Put<ParamFloat>("Calm", -0.0f);
  Put<ParamHandle>("Ship", self);
  Put<ParamText>("Greeting", oStringA("Hi there"));
  Put<ParamWideText>("Title", oStringW(u"Commander"));
  Put<ParamSystemAddress>("Home", kHome);
  // A kind that has no text: the parameter exists, yet "=Count" gives an empty text and not "7".
  Put<ParamInt32>("Count", 7);
  BodyFrameLocation place;
  const double position[3] = {1.5, -2.0, 1e9};
  const double rotation[3] = {0.0, 0.0, 0.5};
  // Init takes the 64-bit body address as its low and its high half, in that order.
  place.Init(static_cast<uint32_t>(kHomeBody3), static_cast<uint32_t>(kHomeBody3 >> 32), position, rotation);
  ASSERT_TRUE(table_->Set("Place", ParamValueRef(new BodyFrameLocationValue(place))));

  const std::string id = oStringA::FromFormat("%" PRIu64, static_cast<uint64_t>(self.GetId())).Text();
  const std::string debugName = self.GetDebugName().Text();
  const std::string home = "System 9 in L1 of (14,6,10)";
  // Cell x, y, z, then level, system index and body, then position and rotation. The cells are in
  // finest-level units (7, 3, 5 at level 1 become 14, 6, 10). Position uses the short number form
  // (1e9 is "1e+09"), rotation six fixed decimals.
  const std::string placeText = "14, 6, 10, 1, 9, 3, 1.5, -2, 1e+09, 0.000000, 0.000000, 0.500000";
  struct Case {
    const char16_t* expression;
    std::string text;
  };
  // A leading "=" makes a text an expression; without it the text comes back as it is. What
  // follows "?" does not change the number: "0.00" still gives six decimals. A member after "."
  // matters for handles, addresses and places, is ignored by plain texts, and a second member adds
  // nothing.
  const Case cases[] = {
      {u"Hello", "Hello"},
      {u"", ""},
      {u"=", ""},
      {u"=Speed?0.00", "2.500000"},
      {u"=Calm", "0.000000"},
      {u"=Ship", id},
      {u"=Ship.Name", "Name of " + debugName},
      {u"=Ship.Name.First", "Name of " + debugName},
      {u"=Greeting", "Hi there"},
      {u"=Greeting.Member", "Hi there"},
      {u"=Title", "Commander"},
      {u"=Home", home},
      {u"=Home.Economy", "Economy of " + home},
      {u"=Home.SystemName", home},
      {u"=Place", placeText},
      {u"=Place.SystemName", home},
      {u"=Place.Planet", "Planet of " + placeText},
      // No galaxy knows the body: it has no name to show.
      {u"=Place.BodyName", ""},
      {u"=Count", ""},
      {u"=Missing", ""},
      {u"=missing?", ""},
      // A code unit whose low byte is 0 narrows to a NUL: the name is not
      // cut short there and names no parameter.
      {u"=Speed\u0100x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(oStringW(c.expression)));
    EXPECT_EQ(Narrow(resolver_->Resolve(oStringW(c.expression))), c.text);
  }
  // Names are the table's (case-insensitive); the narrow form keeps low bytes.
  EXPECT_EQ(std::string(resolver_->ResolveNarrow(oStringA("=speed")).Text()), "2.500000");
  // The narrow form passes texts without "=" through as well.
  EXPECT_EQ(std::string(resolver_->ResolveNarrow(oStringA("plain text")).Text()), "plain text");
}

// A galaxy of one system whose readiness, star name and bodies a case sets.
struct Galaxy final : ILocationTextSource {
  // Availability and name are separate answers: a ready system may still have an empty star name,
  // which the texts must not take for "not ready".
  oStringA SystemStarName(SystemAddress system, bool* available) const override {
    *available = ready && system.Value() == kHome;
    return *available ? star : oStringA();
  }
  bool FindBody(BodyAddress body, LocationBodyFacts* out) const override {
    // A null bodyName means that the galaxy has no such body, which differs from a body with an
    // empty name.
    if (!ready || body.Value() != kHomeBody3 || bodyName == nullptr) return false;
    out->name = bodyName;
    return true;
  }
  bool ready = false;
  oStringA star;
  const char* bodyName = nullptr;
};

// Covers how the address text gives way to the star's name once the system is ready, and how
// members wrap or replace the result.
TEST(ConversationTextsTest, SystemAndBodyTextsFollowTheSystemsReadiness) {
  const oStringW economy(u"Economy"), systemName(u"SystemName"), bodyName(u"BodyName");
  struct Case {
    const char* what;
    bool ready;
    const char* star;
    const char* body;
    std::string system, systemEconomy, bodyText, bodyEconomy, bodySystem, bodyNamed;
  };
  // While the system is not ready its address is spelled out, and the body name stays empty
  // although "Earth" is set. Once ready, the star name is used even when empty, giving "Body 3 in
  // " with nothing behind it and no return to the address text.
  const Case cases[] = {
      {"not ready", false, "Sol", "Earth", "System 9 in L1 of (14,6,10)", "Economy of System 9 in L1 of (14,6,10)",
       "Body 3 in system 9 in L1 of (14,6,10)", "Economy of Body 3 in system 9 in L1 of (14,6,10)",
       "System 9 in L1 of (14,6,10)", ""},
      {"ready", true, "Sol", "Earth", "Sol", "Economy of Sol", "Body 3 in Sol", "Economy of Body 3 in Sol", "Sol",
       "Earth"},
      {"ready, star without a name", true, "", "Earth", "", "Economy of ", "Body 3 in ", "Economy of Body 3 in ", "",
       "Earth"},
      {"ready, no such body", true, "Sol", nullptr, "Sol", "Economy of Sol", "Body 3 in Sol",
       "Economy of Body 3 in Sol", "Sol", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Galaxy galaxy;
    galaxy.ready = c.ready;
    galaxy.star = oStringA(c.star);
    galaxy.bodyName = c.body;
    const SystemAddress home(kHome);
    EXPECT_EQ(Narrow(ConversationTexts::SystemText(home, nullptr, &galaxy)), c.system);
    // SystemName is the one member that adds no prefix: it gives the same text as no member at
    // all.
    EXPECT_EQ(Narrow(ConversationTexts::SystemText(home, &systemName, &galaxy)), c.system);
    EXPECT_EQ(Narrow(ConversationTexts::SystemText(home, &economy, &galaxy)), c.systemEconomy);
    EXPECT_EQ(Narrow(ConversationTexts::BodyText(kHomeBody3, nullptr, &galaxy)), c.bodyText);
    EXPECT_EQ(Narrow(ConversationTexts::BodyText(kHomeBody3, &economy, &galaxy)), c.bodyEconomy);
    // For a body, SystemName drops the body part and leaves the text of its system.
    EXPECT_EQ(Narrow(ConversationTexts::BodyText(kHomeBody3, &systemName, &galaxy)), c.bodySystem);
    EXPECT_EQ(Narrow(ConversationTexts::BodyText(kHomeBody3, &bodyName, &galaxy)), c.bodyNamed);
  }
  // Without a galaxy nothing is ready and no body is found.
  EXPECT_EQ(Narrow(ConversationTexts::SystemText(SystemAddress(kHome), nullptr, nullptr)),
            "System 9 in L1 of (14,6,10)");
  EXPECT_EQ(Narrow(ConversationTexts::BodyText(kHomeBody3, &bodyName, nullptr)), "");
}

TEST(ConversationTextsTest, AddressFieldsAreReadAtEveryCellLevel) {
  // The coordinates are shown in finest-level cells (shifted left by the
  // level), the index as stored.
  struct Case {
    uint32_t x, y, z, level, index;
    std::string text;
  };
  // The coordinates must be multiples of 2^level to come back unchanged: 16256 is 127 << 7 and
  // 8064 is 63 << 7. The first two rows also fill the index. At level 0 the cells take 14, 13 and
  // 14 bits and leave 11 below the body's bit 55, so 2047 is the largest; at level 7 they take 7,
  // 6 and 7 and leave 32.
  const Case cases[] = {
      {16383, 8191, 16383, 0, 2047, "System 2047 in L0 of (16383,8191,16383)"},
      {16256, 8064, 16256, 7, 0xFFFFFFFFu, "System 4294967295 in L7 of (16256,8064,16256)"},
      {1024, 512, 2048, 3, 17, "System 17 in L3 of (1024,512,2048)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // PackSystem takes finest-level coordinates, the same ones that the text shows.
    const SystemAddress address = SystemAddress::PackSystem(c.x, c.y, c.z, c.level, c.index);
    EXPECT_EQ(Narrow(ConversationTexts::SystemText(address, nullptr, nullptr)), c.text);
  }
}

}  // namespace conversation_resolver_test
