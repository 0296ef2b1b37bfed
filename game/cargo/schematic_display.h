// SchematicDisplayComponent (class key 0xE9828ADC): a cockpit display that
// draws a schematic model of one subject in two colours. This part of it
// decides what the display shows: each frame the subject selection writes
// the model item it wants (with a data reference that keeps the item's
// data loaded, and a label) into an element's requested reference and
// marks every element dirty; the drawing pass moves requested into shown
// and rebuilds the model once its data is loaded. Each frame runs the
// selection of the mode, then the drawing pass. Readiness gives the
// display its elements (three in mode 2, else one), all dirty, and waits
// for their items' data.
//
//   mode 1  the pilot's subject: the tracked object (or the selected part
//           of a ship whose ship record asks for parts), else the station
//           the ship is inside, else the selected navigation body, whose
//           model comes from the body-table item by the body's kind;
//   mode 2  the assigned landing pad, in element 1 of three;
//   mode 3  the same in element 0 of one.
//
// Colours are the data record's: by contact class while the subject is a
// sensor contact, the body colours of the table, or the colours without a
// subject and of the docking modes; with the record's gamma flag each
// component c becomes c^2.2 (not a number: 0), and every colour is then
// multiplied by 10.
//
// Data record (byte offsets): 32 mode; 44 + 16 i and 220 + 16 i the
// primary and secondary colours of contact class i (i = 10 for classes
// above 9); 396 the body-table item's name (arena slot); 400/412 the
// colours without a subject; 424/436 the docking colours; 496 the gamma
// flag; 552 the default model's item name (arena slot). A record shorter
// than a field reads it as zero.
//
// Game thread. The services are looked up through the owner and its
// ancestors (the ship) at each selection; a missing service is treated as
// answering nothing.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class ILaunchPad;
class IKilnstar;
class SystemBody;

// One model reference: the item, a reference keeping its data loaded and
// a label handed to the model building. Empty: no item, no data, no label.
struct SchematicModelRef {
  ItemHandle item;
  ItemDataRef data;
  oStringA label;

  void Clear() {
    item.Reset();
    data.Reset();
    label = oStringA();
  }
  bool IsEmpty() const { return item.IsEmpty() && data.IsEmpty() && label.Length() == 0; }
};

namespace cargo {

// One element of the display: the model drawn and the model asked for.
struct SchematicElement {
  SchematicModelRef shown;
  SchematicModelRef requested;
  bool hasRequest = false;
  // How often the shown model was rebuilt (the drawing makes the model).
  uint32_t rebuilds = 0;
};

}  // namespace cargo

// A pattern over a planet's classification: the class must match, each of
// the four attributes (atmosphere class, atmosphere thickness, volcanism
// class, volcanism strength) unless it holds its wildcard (21, 4, 15, 4).
struct BodyClassPattern {
  uint8_t bytes[5];
  static constexpr uint8_t kWildcards[4] = {21, 4, 15, 4};
  bool Matches(int32_t bodyClass, const int32_t attributes[4]) const;
};

class SchematicDisplayComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "SchematicDisplayComponent";
  static constexpr uint32_t kClassKey = 0xE9828ADCu;
  static constexpr uint32_t kPoolCapacity = 20;

  // Data record offsets.
  static constexpr uint32_t kModeOffset = 32;
  static constexpr uint32_t kClassPrimaryOffset = 44;
  static constexpr uint32_t kClassSecondaryOffset = 220;
  static constexpr uint32_t kBodyTableNameOffset = 396;
  static constexpr uint32_t kNoSubjectPrimaryOffset = 400;
  static constexpr uint32_t kNoSubjectSecondaryOffset = 412;
  static constexpr uint32_t kDockingPrimaryOffset = 424;
  static constexpr uint32_t kDockingSecondaryOffset = 436;
  static constexpr uint32_t kGammaFlagOffset = 496;
  static constexpr uint32_t kDefaultModelNameOffset = 552;
  // The ship record's word asking for the selected part of a ship to be
  // shown instead of the ship (byte offset 824).
  static constexpr uint32_t kShowPartsWord = 206;

  // The pool of `capacity` components, reserved at once, and the factory
  // under the class key; Unregister takes both away again.
  static void RegisterFactory(uint32_t capacity);
  static void UnregisterFactory();

  SchematicDisplayComponent(GameObject* owner, const void* data);
  ~SchematicDisplayComponent() override;

  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The frame: mode 1 follows the pilot's subject, modes 2 and 3 the pad
  // (element 1, element 0), then the drawing pass. Stays subscribed.
  bool Update(float dt);
  // Each dirty element takes its request as the shown model (the request
  // is cleared) and, once the shown item's data is loaded (or it has
  // none), is rebuilt and leaves the dirty bits.
  void DrawingPass();

  // Mode 1: element 0 follows the pilot's subject.
  void SelectTargetSubject();
  // Modes 2 and 3: element e follows the assigned pad.
  void SelectPadSubject(uint32_t element);

  // The display's elements: count new empty elements (clean), and the
  // dirty bits (one per element, at most 32).
  void SetElementCount(uint32_t count);
  uint32_t Mode() const { return ReadU32(kModeOffset); }
  oArray<cargo::SchematicElement>& Elements() { return elements_; }
  const oArray<cargo::SchematicElement>& Elements() const { return elements_; }
  uint32_t DirtyBits() const { return dirty_; }
  void ClearDirtyBits() { dirty_ = 0; }
  const float* PrimaryColour() const { return primary_; }
  const float* SecondaryColour() const { return secondary_; }
  const SchematicModelRef& DefaultModel() const { return defaultModel_; }

  SubscriberSlot slot_;

 private:
  uint32_t ReadU32(uint32_t offset) const;
  float ReadF32(uint32_t offset) const;
  const char* ReadText(uint32_t offset) const;
  void SetDirty();
  // Colour setting from the record: three floats (fourth 0) or four.
  void SetColours(uint32_t primaryOffset, uint32_t secondaryOffset, uint32_t components);
  void SetColour(float* colour, const float* source, uint32_t components) const;
  // The body step of mode 1 into element 0's requested reference.
  void RequestBody(const SystemBody& body, SchematicModelRef* requested);

  IItemDatabase* items_ = nullptr;
  IKilnstar* kilnstar_ = nullptr;
  oArray<cargo::SchematicElement> elements_;
  uint32_t dirty_ = 0;
  bool elementsReady_ = false;
  bool subscribed_ = false;
  SchematicModelRef defaultModel_;
  ItemHandle bodyTable_;
  float primary_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float secondary_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Mode 1's cache.
  GameObjectHandle subject_;
  bool subjectShown_ = false;
  int32_t navigationIndex_ = -1;
  // Modes 2 and 3.
  const ILaunchPad* pad_ = nullptr;
  bool padShown_ = false;
};
