// Settings in XML configuration documents: a named section and a setting's
// value in it. Read-only walks of a loaded document, any thread that may
// read it; null in, null out.
#pragma once

class XmlElement;
class XmlValue;

// The section of that name: the root itself when it carries the name (any
// case), else the root's child of that name; null when there is none.
const XmlElement* FindSettingsSection(const XmlElement* root, const char* name);
// A setting's value: the child element's text first, else the attribute
// (any case); null when the section has neither.
const XmlValue* FindSettingValue(const XmlElement* section, const char* name);
