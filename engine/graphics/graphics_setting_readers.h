// The typed setting readers and writers of the graphics settings documents
// (the graphics configuration, options, presets and device defaults).
//
// A setting is the first child element of its name (letters compared
// without case); attributes play no part. Each reader answers false and
// leaves out untouched when the section or name is null or the section has
// no such child; otherwise it stores what the XML layer's conversion gives
// for the child's text and answers whether the text converted (a text that
// does not convert stores the conversion's fallback: 0, false, the zero
// vector). Conversions: int decimal with an optional minus, unsigned
// decimal or "0x" hexadecimal, float only when the whole text is a number,
// bool "true"/"1" and "false"/"0", a vector as "x, y, z".
//
// The writers append a child of that name whose text is the value ("%i",
// "%u", "%f" with negative zero as 0, the text, "%f, %f, %f", "true" or
// "false"); false when an argument is null or memory runs out.
//
// These readers differ from the configuration readers of app_config.h
// (which also take attributes and ignore unparsable values); they live here,
// in one place, until the XML layer's reader family takes both forms.
//
// Pure walks of a document: any thread that may read (or write) it.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class XmlElement;

namespace GraphicsSettings {

// The first child of that name, any letter case; null when absent.
const XmlElement* FindChild(const XmlElement* section, const char* name);

bool ReadSettingInt(const XmlElement* section, const char* name, int32_t& out);
bool ReadSettingUInt(const XmlElement* section, const char* name, uint32_t& out);
bool ReadSettingFloat(const XmlElement* section, const char* name, float& out);
bool ReadSettingString(const XmlElement* section, const char* name, oStringA& out);
bool ReadSettingVector3(const XmlElement* section, const char* name, oVector4& out);
bool ReadSettingBool(const XmlElement* section, const char* name, bool& out);
// ReadSettingUInt, then limited to [minimum, maximum] when it converted.
bool ReadSettingUIntClamped(const XmlElement* section, const char* name, uint32_t& out, uint32_t minimum,
                            uint32_t maximum);

// The clamped forms the settings records use: the value is limited only
// when it converted.
bool ReadSettingIntClamped(const XmlElement* section, const char* name, int32_t& out, int32_t minimum, int32_t maximum);
bool ReadSettingFloatClamped(const XmlElement* section, const char* name, float& out, float minimum, float maximum);

XmlElement* WriteXmlChildInt(const char* name, XmlElement* parent, const int32_t* value);
XmlElement* WriteXmlChildUInt(const char* name, XmlElement* parent, const uint32_t* value);
XmlElement* WriteXmlChildFloat(const char* name, XmlElement* parent, const float* value);
XmlElement* WriteXmlChildString(const char* name, XmlElement* parent, const oStringA* value);
XmlElement* WriteXmlChildVector3(const char* name, XmlElement* parent, const oVector4* value);
XmlElement* WriteXmlChildBool(const char* name, XmlElement* parent, const bool* value);

// The first child of that name (exact), else a new child appended with it;
// null when memory runs out.
XmlElement* GetOrAddChildElement(XmlElement* element, const char* name);

}  // namespace GraphicsSettings
