#include <gtest/gtest.h>

#include "src/core/xml/xml_document.h"

TEST(XmlOtherNames, CountSetWriteAndTextUnderTheirOtherNames) {
  XmlDocument document;
  ASSERT_TRUE(document.Parse(oStringA("<c><Key>a</Key><Key>b</Key><Other/>text</c>"), nullptr));
  const XmlElementRef root = document.GetRootRef();
  EXPECT_EQ(root.FindChildElement("Key"), 2u);
  EXPECT_EQ(root.FindChildElement(nullptr), 3u);
  EXPECT_EQ(XmlElementRef().FindChildElement(nullptr), 0u);

  XmlElement* element = document.Root();
  ASSERT_NE(element->SetAttributeInt("n", -5), nullptr);
  ASSERT_NE(element->SetAttributeInt("n", 7), nullptr);  // replaces
  EXPECT_EQ(element->GetAttributeInt("n", 0), 7);
  oStringA text;
  element->WriteToText(text, 0);
  EXPECT_NE(std::string(text.Text()).find("n=\"7\""), std::string::npos);
  EXPECT_EQ(std::string(text.Text()).find("-5"), std::string::npos);
  const XmlValue* value = nullptr;
  ASSERT_TRUE(element->GetTextValueOut(&value));
  EXPECT_EQ(value, &element->GetTextValue());
}
