/*
 * Turns the text of named child elements into typed values and writes typed values back as new
 * child elements. The readers share ChildText, which folds a missing section, name or child into
 * one null result, and let the XML value convert its own text; the clamped forms call the plain
 * ones and then limit the result. The writers share AddChild and set the text only once the child
 * exists.
 */
#include "engine/graphics/graphics_setting_readers.h"

#include "src/core/xml/xml_document.h"

namespace GraphicsSettings {

namespace {

// The result points to the child's own text value, so it is usable only while that child exists.
// Null means there is no child; a child with empty text still gives a value, and the caller's
// conversion decides what that means.
const XmlValue* ChildText(const XmlElement* section, const char* name) {
  const XmlElement* child = FindChild(section, name);
  return child != nullptr ? &child->GetTextValue() : nullptr;
}

XmlElement* AddChild(const char* name, XmlElement* parent) {
  if (name == nullptr || parent == nullptr) return nullptr;
  XmlElement* child = nullptr;
  if (!parent->AddChildCString(name, &child)) return nullptr;
  return child;
}

}  // namespace

const XmlElement* FindChild(const XmlElement* section, const char* name) {
  if (section == nullptr || name == nullptr) return nullptr;
  return section->FindChild(name, false);
}

bool ReadSettingInt(const XmlElement* section, const char* name, int32_t& out) {
  const XmlValue* value = ChildText(section, name);
  if (value == nullptr) return false;
  bool parsed = false;
  // The converted value is stored before success is known, so a caller that wants to keep its
  // default on bad text must restore it after a false answer.
  out = value->AsInt(&parsed);
  return parsed;
}

bool ReadSettingUInt(const XmlElement* section, const char* name, uint32_t& out) {
  const XmlValue* value = ChildText(section, name);
  if (value == nullptr) return false;
  bool parsed = false;
  out = value->AsUInt(&parsed);
  // Empty text is refused here whatever the conversion reports, while the other numeric readers go
  // by the conversion's flag alone. By this point out has already been overwritten.
  return parsed && !value->IsEmpty();
}

bool ReadSettingFloat(const XmlElement* section, const char* name, float& out) {
  const XmlValue* value = ChildText(section, name);
  if (value == nullptr) return false;
  bool parsed = false;
  out = value->AsFloat(&parsed);
  return parsed;
}

bool ReadSettingString(const XmlElement* section, const char* name, oStringA& out) {
  const XmlValue* value = ChildText(section, name);
  if (value == nullptr) return false;
  out = value->AsString();
  // There is no conversion to fail, so true only means that the child exists, even when its text
  // is empty.
  return true;
}

bool ReadSettingVector3(const XmlElement* section, const char* name, oVector4& out) {
  const XmlValue* value = ChildText(section, name);
  if (value == nullptr) return false;
  bool parsed = false;
  out = value->AsVector3(&parsed);
  return parsed;
}

bool ReadSettingBool(const XmlElement* section, const char* name, bool& out) {
  const XmlValue* value = ChildText(section, name);
  if (value == nullptr) return false;
  bool parsed = false;
  out = value->AsBool(&parsed);
  return parsed;
}

bool ReadSettingUIntClamped(const XmlElement* section, const char* name, uint32_t& out, uint32_t minimum,
                            uint32_t maximum) {
  if (!GraphicsSettings::ReadSettingUInt(section, name, out)) return false;
  // Both limits are inclusive: with 1 and 8, a read 0 becomes 1, 12 becomes 8 and 5 stays. The
  // maximum is applied last and so wins if the limits are crossed.
  if (out < minimum) out = minimum;
  if (out > maximum) out = maximum;
  return true;
}

bool ReadSettingIntClamped(const XmlElement* section, const char* name, int32_t& out, int32_t minimum,
                           int32_t maximum) {
  // A failed read returns before the limits are applied, so a fallback of 0 stays in out even when
  // the minimum is 1.
  if (!GraphicsSettings::ReadSettingInt(section, name, out)) return false;
  if (out < minimum) out = minimum;
  if (out > maximum) out = maximum;
  return true;
}

bool ReadSettingFloatClamped(const XmlElement* section, const char* name, float& out, float minimum, float maximum) {
  if (!GraphicsSettings::ReadSettingFloat(section, name, out)) return false;
  if (out < minimum) out = minimum;
  if (out > maximum) out = maximum;
  return true;
}

XmlElement* WriteXmlChildInt(const char* name, XmlElement* parent, const int32_t* value) {
  // Tested before AddChild so that a refused call leaves no empty element in the parent. Calling
  // again with the same name appends another child, and the readers go on finding the first.
  if (value == nullptr) return nullptr;
  XmlElement* child = AddChild(name, parent);
  if (child != nullptr) child->TextValue().SetInt(*value);
  return child;
}

XmlElement* WriteXmlChildUInt(const char* name, XmlElement* parent, const uint32_t* value) {
  if (value == nullptr) return nullptr;
  XmlElement* child = AddChild(name, parent);
  if (child != nullptr) child->TextValue().SetUInt(*value);
  return child;
}

XmlElement* WriteXmlChildFloat(const char* name, XmlElement* parent, const float* value) {
  if (value == nullptr) return nullptr;
  XmlElement* child = AddChild(name, parent);
  if (child != nullptr) child->TextValue().SetFloat(*value);
  return child;
}

XmlElement* WriteXmlChildString(const char* name, XmlElement* parent, const oStringA* value) {
  if (value == nullptr) return nullptr;
  XmlElement* child = AddChild(name, parent);
  if (child != nullptr) child->TextValue().SetString(*value);
  return child;
}

XmlElement* WriteXmlChildVector3(const char* name, XmlElement* parent, const oVector4* value) {
  if (value == nullptr) return nullptr;
  XmlElement* child = AddChild(name, parent);
  if (child != nullptr) child->TextValue().SetVector3(*value);
  return child;
}

XmlElement* WriteXmlChildBool(const char* name, XmlElement* parent, const bool* value) {
  if (value == nullptr) return nullptr;
  XmlElement* child = AddChild(name, parent);
  if (child != nullptr) child->TextValue().SetBool(*value);
  return child;
}

XmlElement* GetOrAddChildElement(XmlElement* element, const char* name) {
  if (element == nullptr || name == nullptr) return nullptr;
  // True asks for the exact spelling, unlike FindChild above: an existing "width" is not reused
  // for "Width", and a second element is added.
  if (XmlElement* child = element->FindChild(name, true)) return child;
  return AddChild(name, element);
}

}  // namespace GraphicsSettings
