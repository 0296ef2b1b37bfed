// The binding file format: one control scheme as an XML document (root
// "Root", extension "binds"), read by BindingsReader::ReadScheme and written
// by BindingsWriter::WriteScheme, which together form the preset folder's
// loader for control schemes.
//
//   <Root>
//     <KeyboardLayout>en-GB</KeyboardLayout>      (missing: "en-GB")
//     <Semantic>                                   one per semantic, in order
//       kind 0:  <Primary Device=".." DeviceIndex=".." Key="..">
//                  <Modifier .../> (up to three)
//                </Primary>
//                <Secondary .../>
//                <ToggleOn Value="1"/>             (semantics that toggle)
//       kind 1:  <Binding Device=".." Key=".."/> <Inverted Value=".."/>
//                <Deadzone Value=".."/>            (clamped to [0, 1])
//       options: Value=".." on the element itself (bool "1"/"0", also read
//                "true"/"false" in any case; float with 8 decimals)
//       kind 17: an empty element
//
// A control element names its device (DeviceNameTable), which of several
// identical devices ("DeviceIndex", written only when several are
// connected) and the control's display name ("Key", UTF-8), on button
// bindings optionally prefixed "Neg_" (threshold selector 12) or "Pos_"
// (selector 0). A combination of n codes is one element for its last code
// with n - 1 "Modifier" children for the others.
//
// Every message ends with "\r\n". The reader collects the messages of all
// semantics; a semantic that fails is reset to its default and fails the
// document, and a document that uses a device index beyond what is
// connected (outside groups exempt from the test) fails too. Every file is
// outside data: attributes are read through the checked getters, counts
// are bounded. Owner's thread.
#pragma once

#include <cstdint>

#include "engine/input/avaliable_bindings.h"
#include "engine/input/control_code.h"
#include "engine/input/control_scheme_settings.h"
#include "src/core/text/string.h"

class DeviceNameTable;
class InputDeviceManager;
class KeyboardText;
class XmlElement;

// What the format resolves devices and key names against.
struct BindingDevices {
  const DeviceNameTable* names = nullptr;
  const InputDeviceManager* devices = nullptr;  // null: nothing connected
  KeyboardText* keyboard = nullptr;             // locale names and key names; null: none known
};

// The code of a key name on the index-th device with the id (0 for id 0, a
// device that is not connected or a name the device's class does not know;
// pads keep only their slot bits then). With a look-up (made for the
// context's keyboard and that language) the names come from it.
uint32_t ControlFromBinding(const BindingDevices& context, uint32_t id, uint32_t index, const oStringW& key,
                            uint16_t languageId, ControlCode::NameLookup* lookup = nullptr);

struct BindingName {
  uint32_t id = 0;
  uint32_t index = 0;
  oStringW name;
};
// The device id, device index and display name of a code (threshold
// selector ignored).
BindingName BindingFromControl(const BindingDevices& context, uint32_t code);

class BindingsReader {
 public:
  BindingsReader(const SemanticList& semantics, const BindingDevices& context)
      : semantics_(semantics), context_(context) {}
  // Fills settings (which holds every semantic's default) from the root;
  // messages are appended. False when the document cannot be used.
  bool ReadScheme(const XmlElement* root, ControlSchemeSettings& settings, oStringA& messages) const;

 private:
  const SemanticList& semantics_;
  BindingDevices context_;
};

class BindingsWriter {
 public:
  BindingsWriter(const SemanticList& semantics, const BindingDevices& context)
      : semantics_(semantics), context_(context) {}
  // Appends "KeyboardLayout" (the current layout's locale name) and one
  // element per semantic to the root.
  void WriteScheme(XmlElement* root, const ControlSchemeSettings& settings) const;

 private:
  const SemanticList& semantics_;
  BindingDevices context_;
};
