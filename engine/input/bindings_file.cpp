/*
 * Converts control schemes between XML elements and ControlSchemeSettings; both directions walk a
 * semantic list and switch on the storage of the semantic's kind. Reading runs from ReadScheme
 * through SchemeReading, where ControlFromBinding turns device and key names into codes. Writing
 * runs from WriteScheme, partly through SchemeWriting, where BindingFromControl turns codes back
 * into names. While semantics are read, the highest index per device id gathers in one table,
 * which is compared with the connected devices only after the last semantic. A failed semantic
 * adds its message and the reader moves on to the next, so one pass collects messages from
 * several.
 */
#include "engine/input/bindings_file.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "engine/input/control_code.h"
#include "engine/input/device_name_table.h"
#include "engine/input/input_device.h"
#include "engine/input/input_device_manager.h"
#include "engine/input/keyboard_device.h"
#include "src/core/containers/hash_map.h"
#include "src/core/xml/xml_document.h"

namespace {

constexpr const char* kDefaultLayout = "en-GB";
constexpr uint32_t kMaxModifiers = 3;
// The selector that "Neg_" stands for. It sits in bits 12 to 15 of a code, so 12 becomes 0xC000.
constexpr uint32_t kSelectorNegative = 12;

// The highest device index a document uses per device id.
using IndexTable = oHashMap<uint32_t, uint32_t>;

// A null parent gives null, so the result can be passed straight on to Attribute without a test in
// between.
const XmlElement* Child(const XmlElement* element, const char* tag) {
  return element != nullptr ? element->FindChild(tag, true) : nullptr;
}

// A null element and a missing attribute both give null; a caller that needs separate messages has
// to test the element first, as ReadChildValue does.
const XmlAttribute* Attribute(const XmlElement* element, const char* name) {
  XmlAttribute* attribute = nullptr;
  if (element == nullptr || !element->Attributes().Find(name, &attribute, true)) return nullptr;
  return attribute;
}

// The fallback stands in for an absent attribute only. One that is present but empty gives its
// empty text.
oStringA AttributeText(const XmlElement* element, const char* name, const char* fallback) {
  const XmlAttribute* attribute = Attribute(element, name);
  return attribute != nullptr ? attribute->AsString() : oStringA(fallback);
}

// An unsigned attribute; the default when absent or not a number.
uint32_t AttributeUInt(const XmlElement* element, const char* name, uint32_t fallback) {
  const XmlAttribute* attribute = Attribute(element, name);
  if (attribute == nullptr) return fallback;
  bool parsed = false;
  const uint32_t value = attribute->AsUInt(&parsed);
  return parsed ? value : fallback;
}

void Note(oStringA& messages, const oStringA& text) {
  messages.Append(text);
  messages.AppendCString("\r\n");
}

// Keeps the maximum per id: indexes 0, 2 and 1 for the same id leave 2. A null table means the
// semantic is exempt from the device test, and nothing is recorded.
void RecordIndex(IndexTable* table, uint32_t id, uint32_t index) {
  if (table == nullptr) return;
  const IndexTable::InsertResult result = table->Insert(id, index);
  if (result.node != nullptr && !result.inserted) result.node->value = std::max(result.node->value, index);
}

// Reads the semantics of one document. It holds references to the context and the message text, so
// both must outlive it, and it shares one name look-up, built for the document's language, among
// the keys it reads.
class SchemeReading {
 public:
  SchemeReading(const BindingDevices& context, uint16_t language, oStringA& messages)
      : context_(context), language_(language), messages_(messages), names_(context.keyboard, language) {}

  // A control element of a button binding; false fails the semantic.
  bool ReadControl(const XmlElement* element, IndexTable* table, uint32_t* code) {
    // A missing "Device" is looked up under the no-device name and takes the same path as a
    // written one, including the failure when the table does not know the name.
    const oStringA device = AttributeText(element, "Device", kNoDeviceName);
    uint32_t id = 0;
    if (context_.names == nullptr || !context_.names->IdFromName(device, &id)) {
      Note(messages_, oStringA("Failed to find GUID for device: ") + device);
      return false;
    }
    const uint32_t index = AttributeUInt(element, "DeviceIndex", 0);
    oStringW key = oStringW::FromUtf8(AttributeText(element, "Key", ""));
    uint32_t selector = 0;
    // The prefix is cut off before the look-up, since the selector is no part of the control's
    // name. "Neg_X" looks up "X" and adds 0xC000 to its code; "Pos_X" looks up "X" and adds
    // nothing. The case of the prefix does not matter.
    if (key.Length() >= 4 && key.StartsWithNoCase(u"Neg_")) {
      selector = kSelectorNegative;
      key = oStringW::Substring(key, 4, static_cast<uint32_t>(key.Length() - 4));
    } else if (key.Length() >= 4 && key.StartsWithNoCase(u"Pos_")) {
      key = oStringW::Substring(key, 4, static_cast<uint32_t>(key.Length() - 4));
    }
    // A result of 0 does not fail the semantic: a device that is not connected just leaves the
    // control unbound here. Its index is still recorded below, so the document can be refused
    // later by the test at the end of ReadScheme.
    const uint32_t control = ControlFromBinding(context_, id, index, key, language_, &names_);
    // A selector alone names no control.
    *code = control != 0 ? (selector << 12) | control : 0;
    RecordIndex(table, id, index);
    return true;
  }

  // Collects the "Modifier" children in document order and puts the element's own control after
  // them. Two modifiers M and N on control C give the codes M, N, C, 0. The combo is written only
  // when every control that was read succeeded.
  bool ReadCombination(const XmlElement* semantic, const char* tag, const char* name, IndexTable* table,
                       KeyCombo* combo) {
    const XmlElement* element = Child(semantic, tag);
    if (element == nullptr) {
      Note(messages_, oStringA::FromFormat("Failed to find tag \"Bindings\" in tag \"%s\" for binding: %s", tag, name));
      return false;
    }
    uint32_t codes[kMaxModifiers + 1] = {};
    uint32_t used = 0;
    const XmlNodeArray& children = element->Children();
    for (uint32_t i = 0; i < children.Count(); ++i) {
      const XmlElement* child = children.At(i);
      if (child == nullptr || std::strcmp(child->GetNameField().Text(), "Modifier") != 0) continue;
      // Tested before the read, so that the last of the four places stays free for the element's
      // own control. A fourth modifier only adds a message and ends the loop; its device is not
      // looked up and its index is not recorded.
      if (used == kMaxModifiers) {
        Note(messages_, oStringA::FromFormat("The binding %s for semantic %s has too many modifiers, maximum is 3, "
                                             "ignoring the extras",
                                             tag, name));
        break;
      }
      if (!ReadControl(child, table, &codes[used])) return false;
      ++used;
    }
    // With no modifiers this fills the first place. WriteCombination relies on the same order when
    // it takes the last code as the element's own.
    if (!ReadControl(element, table, &codes[used])) return false;
    *combo = KeyCombo::Build(codes[0], codes[1], codes[2], codes[3]);
    return true;
  }

  // The "Value" of a child element: absent child, absent attribute and a
  // value that does not parse each have their message.
  bool ReadChildValue(const XmlElement* semantic, const char* tag, const char* name, bool asBool, float* number,
                      bool* flag) {
    const XmlElement* element = Child(semantic, tag);
    if (element == nullptr) {
      Note(messages_, oStringA::FromFormat("Failed to find tag \"%s\" for binding: %s", tag, name));
      return false;
    }
    return ReadValue(element, name, asBool, number, flag);
  }

  // Writes only the output that asBool selects, which is why callers pass an unused variable for
  // the other. The output is assigned before the parse result is tested, so it must not be used
  // when this returns false.
  bool ReadValue(const XmlElement* element, const char* name, bool asBool, float* number, bool* flag) {
    const XmlAttribute* value = Attribute(element, "Value");
    if (value == nullptr) {
      Note(messages_, oStringA("Failed to find attribute \"Value\" for binding: ") + oStringA(name));
      return false;
    }
    bool parsed = false;
    if (asBool) {
      *flag = value->AsBool(&parsed);
    } else {
      *number = value->AsFloat(&parsed);
    }
    if (!parsed) {
      Note(messages_, oStringA::FromFormat("Failed to load attribute \"Value\" as %s for binding: %s",
                                           asBool ? "bool" : "float", name));
    }
    return parsed;
  }

  // Stores into the settings only after the required parts have been read, so a false return means
  // this semantic has stored nothing. ReadScheme then resets it to its default.
  bool ReadSemantic(const XmlElement* element, const BindingSemantic& semantic, IndexTable* table,
                    ControlSchemeSettings& settings) {
    const char* name = semantic.name;
    const uint32_t kind = semantic.kind;
    switch (SchemeKind::StorageOf(kind)) {
      case SchemeKind::Storage::kButton: {
        ButtonBinding binding;
        if (!ReadCombination(element, "Primary", name, table, &binding.primary)) return false;
        if (!ReadCombination(element, "Secondary", name, table, &binding.secondary)) return false;
        if (semantic.toggleAllowed) {
          // "ToggleOn" is optional, unlike the two combinations: a missing element, a missing
          // attribute or text that does not parse leaves the toggle off, with no message and no
          // failure.
          const XmlAttribute* toggle = Attribute(Child(element, "ToggleOn"), "Value");
          bool parsed = false;
          const bool on = toggle != nullptr && toggle->AsBool(&parsed);
          binding.toggleOn = parsed && on;
        }
        settings.SetButton(oStringA(name), binding);
        return true;
      }
      case SchemeKind::Storage::kAxis: {
        AxisBinding binding;
        float unused = 0.0f;
        bool inverted = false;
        // The parts are required in turn, "Inverted", "Deadzone", then "Binding", and the first
        // one missing ends the semantic, so one message at most comes from an axis.
        if (!ReadChildValue(element, "Inverted", name, true, &unused, &inverted)) return false;
        float zone = 0.0f;
        bool flag = false;
        if (!ReadChildValue(element, "Deadzone", name, false, &zone, &flag)) return false;
        const XmlElement* control = Child(element, "Binding");
        if (control == nullptr) {
          Note(messages_, oStringA("Failed to find tag \"Binding\" for binding: ") + oStringA(name));
          return false;
        }
        const oStringA device = AttributeText(control, "Device", kNoDeviceName);
        uint32_t id = 0;
        if (context_.names == nullptr || !context_.names->IdFromName(device, &id)) {
          Note(messages_, oStringA("Failed to find GUID for device: ") + device);
          return false;
        }
        const uint32_t index = AttributeUInt(control, "DeviceIndex", 0);
        // Axis keys are looked up whole: no "Neg_" or "Pos_" is cut off and no selector is added.
        // WriteScheme matches this by writing the plain name for an axis.
        const oStringW key = oStringW::FromUtf8(AttributeText(control, "Key", ""));
        binding.code = ControlFromBinding(context_, id, index, key, language_, &names_);
        RecordIndex(table, id, index);
        binding.inverted = inverted;
        // Not a number stays out of the range too.
        binding.deadzone = zone >= 0.0f ? std::min(zone, 1.0f) : 0.0f;
        settings.SetAxis(oStringA(name), binding);
        return true;
      }
      case SchemeKind::Storage::kText: {
        const XmlAttribute* value = Attribute(element, "Value");
        if (value == nullptr) {
          Note(messages_, oStringA("Failed to find attribute \"Value\" for binding: ") + oStringA(name));
          return false;
        }
        settings.SetTextByKind(kind, value->AsString());
        return true;
      }
      case SchemeKind::Storage::kBool: {
        float unused = 0.0f;
        bool flag = false;
        if (!ReadValue(element, name, true, &unused, &flag)) return false;
        settings.SetBoolByKind(kind, flag);
        return true;
      }
      case SchemeKind::Storage::kFloat: {
        float number = 0.0f;
        bool unused = false;
        if (!ReadValue(element, name, false, &number, &unused)) return false;
        settings.SetFloatByKind(kind, number);
        return true;
      }
      // Nothing is stored, so an element for the unused kind passes as it stands. Another kind
      // without storage fails the semantic, without a message.
      case SchemeKind::Storage::kNone:
        return kind == SchemeKind::kUnused;
    }
    return false;
  }

 private:
  const BindingDevices& context_;
  uint16_t language_;
  oStringA& messages_;
  // The file's layout does not change while it is read.
  ControlCode::NameLookup names_;
};

// Adds the prefix that ReadControl cuts off. Selector 12 gives "Neg_"; other non-zero selectors
// give "Pos_", which reads back as selector 0. An axis with selector 0 also gets "Pos_", so a
// button binding on an axis states its direction.
oStringA KeyText(uint32_t code, const oStringW& name) {
  const uint32_t selector = ControlCode::ThresholdSelectorOf(code);
  const oStringA text = name.ToUtf8();
  if (selector == kSelectorNegative) return oStringA("Neg_") + text;
  if (selector != 0) return oStringA("Pos_") + text;
  if (ControlCode::GetKind(code) == ControlCode::kKindAxis) return oStringA("Pos_") + text;
  return text;
}

}  // namespace

// Finds the connected device first, because its class decides which set of key names applies and,
// for pads, its slot bits become part of the code.
uint32_t ControlFromBinding(const BindingDevices& context, uint32_t id, uint32_t index, const oStringW& key,
                            uint16_t languageId, ControlCode::NameLookup* lookup) {
  if (id == 0) return 0;
  uint32_t slotBits = 0;
  InputDevice* device = FindConnectedDevice(context.devices, id, index, &slotBits);
  if (device == nullptr) return 0;
  uint32_t code = 0;
  // The class is the top byte of the class code; the shift brings it to the scale of the kClass
  // constants.
  const uint32_t deviceClass = device->GetClassCode() >> 24;
  // On this path neither languageId nor the context's keyboard is consulted. The look-up must
  // therefore have been made for the same language, or key names resolve differently from the path
  // below.
  if (lookup != nullptr) {
    switch (deviceClass) {
      case ControlCode::kClassMouse:
      case ControlCode::kClassKeyboard:
        lookup->Find(deviceClass, key, &code);
        return code;
      case ControlCode::kClassPCPad:
      case ControlCode::kClassXB360Pad:
        lookup->Find(deviceClass, key, &code);
        // The slot bits tell several pads of one class apart. Mouse and keyboard codes above are
        // returned without them.
        return code | slotBits;
      default:
        return 0;
    }
  }
  switch (deviceClass) {
    case ControlCode::kClassMouse:
      ControlCode::FindMouseCode(key, &code);
      return code;
    case ControlCode::kClassKeyboard:
      ControlCode::FindKeyboardCode(key, &code, context.keyboard, languageId);
      return code;
    case ControlCode::kClassPCPad:
      ControlCode::FindPCPadCode(key, &code);
      return code | slotBits;
    case ControlCode::kClassXB360Pad:
      ControlCode::FindXB360PadCode(key, &code);
      return code | slotBits;
    default:
      return 0;
  }
}

BindingName BindingFromControl(const BindingDevices& context, uint32_t code) {
  // Clears the threshold selector, so that a code ending in 0xC012 is looked up as one ending in
  // 0x0012. Callers that need the selector must take it from their own copy of the code, as
  // WriteControl does through KeyText.
  code &= ~0xF000u;
  BindingName result;
  const uint32_t deviceClass = ControlCode::ClassOf(code);
  // Copies the code when it is created, so it has to come after the selector is cleared.
  auto displayName = [&context, code] { return ControlCode::GetDisplayName(code, context.keyboard, 0); };
  switch (deviceClass) {
    // An unbound code gives id 0, index 0 and an empty name.
    case 0:
      return result;
    case ControlCode::kClassMouse:
    case ControlCode::kClassKeyboard: {
      const bool mouse = deviceClass == ControlCode::kClassMouse;
      const InputDevice* device =
          context.devices != nullptr ? context.devices->GetDevice(mouse ? 0x700000u : 0x600000u) : nullptr;
      // Without the device, the id the system device reports.
      result.id = device != nullptr ? device->GetVendorProduct() : (mouse ? kMouseDeviceId : kKeyboardDeviceId);
      result.name = displayName();
      return result;
    }
    case ControlCode::kClassPCPad:
    case ControlCode::kClassXB360Pad: {
      const InputDevice* device = context.devices != nullptr ? context.devices->GetDevice(code) : nullptr;
      // For a pad that is no longer connected, id and index stay 0, but the control's name is
      // still filled in below.
      if (device != nullptr) {
        result.id = device->GetVendorProduct();
        result.index = DeviceIndexOf(context.devices, device);
      }
      result.name = displayName();
      return result;
    }
    case ControlCode::kClassAnyPad:
      result.id = kGenericPadWithoutDevice;
      result.name = displayName();
      return result;
    // A class not handled above gets the generic pad id and an empty name.
    default:
      result.id = kGenericPadWithoutDevice;
      return result;
  }
}

// Goes through the semantic list rather than the document, so elements that match no semantic are
// ignored. After a false return the settings may already hold values from the semantics that
// succeeded, so the caller must not take them as unchanged.
bool BindingsReader::ReadScheme(const XmlElement* root, ControlSchemeSettings& settings, oStringA& messages) const {
  if (root == nullptr) return false;
  const XmlElement* layoutElement = Child(root, "KeyboardLayout");
  const oStringA layout = layoutElement != nullptr ? layoutElement->GetTextValue().Text() : oStringA(kDefaultLayout);
  const uint16_t language =
      context_.keyboard != nullptr ? context_.keyboard->GetLanguageOfLocaleName(oStringW::FromUtf8(layout)) : 0;
  // Language 0 means the name was not recognised, and a null keyboard leads here as well. Key
  // names depend on the language, so reading stops before the first semantic and the settings stay
  // untouched.
  if (language == 0) {
    Note(messages, oStringA("The keyboard layout ") + layout + oStringA(" was unrecognised"));
    return false;
  }
  IndexTable table;
  SchemeReading reading(context_, language, messages);
  bool failed = false;
  for (const BindingSemantic& semantic : semantics_) {
    const XmlElement* element = Child(root, semantic.name);
    // A semantic missing from the document is reset and noted but does not set failed, so a
    // document that lacks some semantics can still load.
    if (element == nullptr) {
      Note(messages, oStringA("Failed to find semantic: ") + oStringA(semantic.name));
      settings.ResetSemantic(semantic);
      continue;
    }
    // A failure does not end the loop; later semantics are still read and add their messages.
    if (!reading.ReadSemantic(element, semantic, semantic.deviceTestExempt ? nullptr : &table, settings)) {
      failed = true;
      settings.ResetSemantic(semantic);
    }
  }
  if (failed) return false;
  for (const IndexTable::Node* node = table.First(); node != nullptr; node = table.Next(node)) {
    // Id 0 stands for no device and has no count to compare with.
    if (node->key == 0) continue;
    if (context_.names == nullptr || !context_.names->HasConnectedCount(node->key)) return false;
    // Indexes start at 0, so the highest one must be below the count: with two devices connected,
    // 0 and 1 pass and 2 fails. This refusal adds no message and resets no semantic.
    if (node->value >= context_.names->ConnectedCount(node->key)) return false;
  }
  return true;
}

namespace {

class SchemeWriting {
 public:
  explicit SchemeWriting(const BindingDevices& context) : context_(context) {}

  void WriteControl(XmlElement* element, uint32_t code) const {
    const BindingName binding = BindingFromControl(context_, code);
    oStringA device;
    // An id without a name still gets a "Device" text: the no-device name for id 0, the
    // unknown-device name for other ids.
    if (context_.names == nullptr || !context_.names->NameFromId(binding.id, &device)) {
      device = binding.id == 0 ? oStringA(kNoDeviceName) : oStringA(kUnknownDeviceName);
    }
    element->AddAttributeCString("Device", device.Text());
    // Leaving the index out loses nothing when there is one such device, since the reader takes a
    // missing "DeviceIndex" as 0.
    if (context_.names != nullptr && context_.names->HasSeveral(binding.id)) {
      element->AddAttributeUInt("DeviceIndex", binding.index);
    }
    // KeyText gets the full code because the binding's name no longer carries the selector.
    element->AddAttribute(oStringA("Key"), code != 0 ? KeyText(code, binding.name) : oStringA());
  }

  void WriteCombination(XmlElement* semantic, const char* tag, const KeyCombo& combo) const {
    XmlElement* element = nullptr;
    if (!semantic->AddChildCString(tag, &element) || element == nullptr) return;
    // An empty combination still writes its element, because ReadCombination fails the semantic
    // when the tag is absent.
    if (combo.count == 0) {
      WriteControl(element, 0);
      return;
    }
    // The last code goes on the element itself and the others become modifiers in order: codes A,
    // B, C give an element for C with children A and B. The count is at least 1 here, so the
    // subtraction cannot wrap.
    WriteControl(element, combo.codes[combo.count - 1]);
    for (uint32_t i = 0; i + 1 < combo.count; ++i) {
      XmlElement* modifier = nullptr;
      if (element->AddChildCString("Modifier", &modifier) && modifier != nullptr) {
        WriteControl(modifier, combo.codes[i]);
      }
    }
  }

 private:
  const BindingDevices& context_;
};

// The value pointer must point to the type that the write function casts to, bool for WriteBool
// and float for WriteFloat; the compiler cannot check the pairing.
void AddValueChild(XmlElement* parent, const char* tag, XmlAttribute* (*write)(XmlElement*, const void*),
                   const void* value) {
  XmlElement* child = nullptr;
  if (parent->AddChildCString(tag, &child) && child != nullptr) write(child, value);
}

XmlAttribute* WriteBool(XmlElement* element, const void* value) {
  return element->AddAttributeBool("Value", *static_cast<const bool*>(value));
}

XmlAttribute* WriteFloat(XmlElement* element, const void* value) {
  // The attribute is created with empty text first, then given its number, so a failed creation is
  // returned as null without being used.
  XmlAttribute* attribute = element->AddAttributeCString("Value", "");
  if (attribute != nullptr) attribute->SetFloat(*static_cast<const float*>(value), 8);
  return attribute;
}

}  // namespace

void BindingsWriter::WriteScheme(XmlElement* root, const ControlSchemeSettings& settings) const {
  if (root == nullptr) return;
  oStringA layout(kDefaultLayout);
  if (context_.keyboard != nullptr) {
    // The low 16 bits of the layout value are the language id: 0x08090809 gives 0x0809.
    const auto language = static_cast<uint16_t>(context_.keyboard->GetCurrentLayout() & 0xFFFFu);
    const oStringA name = context_.keyboard->GetLocaleName(language).ToUtf8();
    // The default stays when the language has no locale name, as it does without a keyboard, so
    // the element does not get an empty layout that the reader would have to resolve.
    if (!name.IsEmpty()) layout = name;
  }
  XmlElement* layoutElement = nullptr;
  if (root->AddChildCString("KeyboardLayout", &layoutElement) && layoutElement != nullptr) {
    layoutElement->TextValue().SetString(layout);
  }
  const SchemeWriting writing(context_);
  for (const BindingSemantic& semantic : semantics_) {
    XmlElement* element = nullptr;
    // An element that cannot be added is skipped and the rest are still written; the caller is not
    // told.
    if (!root->AddChildCString(semantic.name, &element) || element == nullptr) continue;
    const uint32_t kind = semantic.kind;
    switch (SchemeKind::StorageOf(kind)) {
      case SchemeKind::Storage::kButton: {
        ButtonBinding binding;
        settings.FindButton(oStringA(semantic.name), &binding);
        writing.WriteCombination(element, "Primary", binding.primary);
        writing.WriteCombination(element, "Secondary", binding.secondary);
        if (semantic.toggleAllowed) AddValueChild(element, "ToggleOn", &WriteBool, &binding.toggleOn);
        break;
      }
      case SchemeKind::Storage::kAxis: {
        AxisBinding binding;
        settings.FindAxis(oStringA(semantic.name), &binding);
        XmlElement* control = nullptr;
        if (element->AddChildCString("Binding", &control) && control != nullptr) {
          // Written here rather than through WriteControl, which would put "Pos_" before the name
          // of an axis. The reader looks axis keys up without removing a prefix, so the name has
          // to stay plain.
          const BindingName name = BindingFromControl(context_, binding.code);
          oStringA device;
          if (context_.names == nullptr || !context_.names->NameFromId(name.id, &device)) {
            device = name.id == 0 ? oStringA(kNoDeviceName) : oStringA(kUnknownDeviceName);
          }
          control->AddAttributeCString("Device", device.Text());
          if (context_.names != nullptr && context_.names->HasSeveral(name.id)) {
            control->AddAttributeUInt("DeviceIndex", name.index);
          }
          control->AddAttribute(oStringA("Key"), name.name.ToUtf8());
        }
        // Both children are written even at their default values, since the reader fails an axis
        // that lacks either.
        AddValueChild(element, "Inverted", &WriteBool, &binding.inverted);
        AddValueChild(element, "Deadzone", &WriteFloat, &binding.deadzone);
        break;
      }
      case SchemeKind::Storage::kText:
        element->AddAttribute(oStringA("Value"), settings.GetTextByKind(kind));
        break;
      case SchemeKind::Storage::kBool:
        element->AddAttributeBool("Value", settings.GetBoolByKind(kind));
        break;
      case SchemeKind::Storage::kFloat: {
        const float value = settings.GetFloatByKind(kind);
        WriteFloat(element, &value);
        break;
      }
      // The empty element is the whole output; ReadSemantic accepts it for the unused kind.
      case SchemeKind::Storage::kNone:
        break;
    }
  }
}
