#include "src/core/xml/xml_settings.h"

#include <strings.h>

#include "src/core/xml/xml_document.h"

const XmlElement* FindSettingsSection(const XmlElement* root, const char* name) {
  if (root == nullptr) return nullptr;
  if (strcasecmp(root->GetNameField().Text(), name) == 0) return root;
  return root->FindChild(name);
}

const XmlValue* FindSettingValue(const XmlElement* section, const char* name) {
  if (section == nullptr) return nullptr;
  if (const XmlElement* child = section->FindChild(name)) return &child->GetTextValue();
  XmlAttribute* attribute = nullptr;
  if (section->Attributes().Find(name, &attribute, true)) return &attribute->Value();
  return nullptr;
}
