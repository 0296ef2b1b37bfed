// The comms panel's data objects: each builder's fields in order with
// their kinds (the 64-bit id's own form is the UI value's).
#include "game/frontend/comms_data.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend_fixture.h"

namespace {

using frontend_test::DescribeValue;
using frontend_test::FrontEndTest;

using CommsDataTest = FrontEndTest;

TEST_F(CommsDataTest, EachBuilderSetsItsFieldsInOrder) {
  struct Case {
    UIValueRef value;
    const char* expected;
  };
  const Case cases[] = {
      {UIData::MakeCommsLogLine(0, oStringA("Ann"), oStringA("&hi"), 3),
       "{type: 0, target: \"Ann\", message: \"&hi\", group: 3}"},
      {UIData::MakeSystemLogEntry(oStringA("$SYS;")), "{type: 2, message: \"$SYS;\"}"},
      {UIData::MakePopupEntry(11, "$COMMS_mute;"), "{id: 11, label: \"$COMMS_mute;\"}"},
      {UIData::MakeChatLogDate(3301, 12, 30, 2, 55, "Ann", true),
       "{year: 3301u, month: 12u, day: 30u, hour: 2u, minute: 55u, playerName: \"Ann\", audioAvailable: true}"},
      {UIData::MakePlayerPopup(4, 7, UIValueRef(UIValueArray::Create(0))), "{playerID: 4u, objectID: {}, buttons: []}"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeValue(c.value), c.expected);
}

}  // namespace
