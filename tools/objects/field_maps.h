// Field maps: records an object source writes by member name instead of
// word by word. A block element with map="<name>" holds elements named by
// the map's members (<MaxSpeed>220</MaxSpeed>), each written at its byte
// offset in a record of the map's size, zeros elsewhere:
//
//   "ShipRecord"  a ship item's ship record (824 bytes): Mass, HullStrength,
//                 HeatCapacity, GearDownFactor, LandingFootprint.Width,
//                 LandingFootprint.Length, DamageStepThreshold,
//                 the 45 flight block members by their names (MaxSpeed ..
//                 AssistOffDamping.Roll), the same with "Alternate." in
//                 front for the alternate block, BoostChargeTime,
//                 BoostDuration, BoostCooldown, BoostEnergyCost,
//                 BoostAccelerationFactor, BoostResponseTime, BoostHeatRate,
//                 the frame shift drive's Supercruise.StarLogOffset,
//                 .StarLogScale, .MassiveMinimumSpeed, .StarMinimumSpeed,
//                 .Parameter, .SurfaceClearance, .MinDropDistance,
//                 .MaxDropDistance, .MaxDropSpeed and .MaxDropAngle,
//                 RumbleDecay, ScoopFactor and Operation.Travel ..
//                 Operation.Dying; ReversalMode and the operation values are
//                 unsigned, the rest floats. The blend pointer stays null.
//   "DriveModuleRecord"  a drive item's drive record (92 bytes, its fitting
//                 record's further module record): RunningCost,
//                 Contribution1, Contribution2, FirstTripleCurve.X0 .. .C,
//                 SpeedPairCurve.X0 .. .C, SecondTripleCurve.X0 .. .C (X0,
//                 X1, X2, A, B, C each), FurtherValue and FuelRate, all
//                 floats.
//   "RadarSettings"  a sensor module's radar settings (40 bytes): Range,
//                 PingInterval, ReferenceRange1 .. 3, FalloffExponent,
//                 SignalThreshold (at 28), ContactHoldTime, TargetHoldTime,
//                 all floats; the word at 24 stays 0.
//
//   "StationModuleRecord"  a station module item's record (60 bytes, its
//                 fitting record: <Fittable map="StationModuleRecord">):
//                 Rig (text), KeepOrientation, Rotation (a block of
//                 Enabled and RevolutionsPerMinute, f32), AttachKind,
//                 HasFront, HasRear, one <Tag> per tag (<Text>), the
//                 AttachPoint flag, one <Connection> per connection (28
//                 bytes: WantsRear, WantsFront, Node, SizeLimit, <Tag>s,
//                 TagMode), one <AttachPointFilter> per attach point (12
//                 bytes: <Tag>s, TagMode) and Size.
//   "StationRecord"  a station item's record (36 bytes): one <Control> per
//                 rig control (<Text>), Rotates, RevolutionsPerMinute
//                 (f32), DefaultFaction (text), one <ListedName> per name
//                 and Vector (a block of X, Y, Z, W, f32).
//
// Component data of f32 by index are written the same way, with the map
// named on the component (<Component class="..." map="...">); indices 0 and
// 1 stay 0:
//   "SupercruiseComponentData"  2 ConfirmWindow, ShakeAmplitude1,
//                 ShakeAmplitude2, FullShakeSpeed, SmallestShake,
//                 TransitionSpeedLow, TransitionSpeedHigh, DamageSpeedLow,
//                 DamageSpeedHigh, DamageFractionLow, DamageFractionHigh,
//                 13 EmergencyHeat;
//   "InterdictionComponentData"  2 VictimSmallestAngle, VictimLargestAngle,
//                 VictimGain, InterdictorSmallestAngle,
//                 InterdictorLargestAngle, InterdictorGain, StartMargin,
//                 MarginShrink, SmallestMargin, EffectLevel, 12 Cooldown;
//   "SupercruiseEventSpawnerData"  2 FirstTimer, Interval, BaseChance1 .. 3,
//                 StationWeight, PopulationLogBase, StationPeak,
//                 StationRadius, StationDivisor, LookAheadMin, LookAheadMax,
//                 ConeHalfAngle, 15 BehindTime;
//   "VisualSettings"  2 AcquireRange, KeepRange, HalfAngle, LostSightTime,
//                 6 Interval (the visual sensor);
//   "SignatureSourceData"  2 Channel0, Channel1, 4 Channel2.
// By byte offset, the stations' component data:
//   "ModularStationLayoutData"  one <Module> per module item (<Text>),
//                 Minimum and Maximum (u32);
//   "StationComponentData"  Item, Faction, Services (texts at 8, 12, 16);
//   "ModularStationAttachData"  OwnName (text), one <Entry> per child (32
//                 bytes: Name, Item, Prototype, Parent, ParentNode,
//                 ChildNode (texts), Mode (u32), RevolutionsPerMinute);
//   "LaunchPadData"  Hangar (u32), LandingNode, PadRigNode (texts),
//                 HeightOffset (f32);
//   "LaunchBayData"  (60 bytes) UpdateList, PadPrefix and LanePrefix
//                 (texts), one <Pad> per pad (8 bytes: Lane and
//                 NumberOverride, i32, both -1 unless given), one <Lane>
//                 per lane (16 bytes: Value1, Value2, DoorId (i32), Flag
//                 (u8)), BayValue (f32), EntranceA, EntranceB (texts),
//                 Option (u32), RadiusMargin (f32), InnerNode (text),
//                 InnerLength and InnerRadius (f32);
//   "LaunchPadFootprint"  a pad model's data (StandInModel): Width,
//                 Length (f32);
//   "StandInStationHullData"  the stand-in station hull's boxes: one <Box>
//                 per box (24 bytes: Centre.X, .Y, .Z and Size.X, .Y, .Z,
//                 f32), written after the count (u32 at 0).
// By byte offset, the contact list's component data: "ContactsSettings"
// (648 bytes) DisplayItemId (8), Placement (12), the normal range steps as
// one <NormalStep> per step ("RadarRangeStep": Metres, f32; slot at 16,
// count at 20), NormalDefault (u16 at 24, the reader takes its low byte),
// the cruise steps as <CruiseStep> (slot 28, count 32), CruiseDefault (36),
// CruiseReachSize (f32 at 40) and NearbyEnabled (644).
//
// An activity's parameters are written the same way (<Activity class="..."
// map="...">), after the block's first word; texts and blocks become slots
// to them:
//   "LocationSlotParams"  Slot (the clear and start-up activities);
//   "PrepareLocationParams"  Slot, Name (text), StartFlag and
//                 ClearFirstCount (u16), SetupEntries (block),
//                 SetupEntryCount, FinalFlag (u16);
//   "GotoLocationParams"  Kind, Option, Wait;
//   "WaitForLocationReadyParams"  Slot, DelayName (text, the name the
//                 readiness test is asked with);
//   "WaitForLocationStateParams"  Mask;
//   "DelayLocationStartParams"  Slot, DelayName (text);
//   "HyperspaceEffectsParams"  Prewarm, MinInterval, MaxInterval (f32) and
//                 one <Entry> per tunnel effect entry (84 bytes each, the
//                 table's slot and count written): StartOffset, Item and
//                 Model (texts), Weight, Light and Effect (blocks of their
//                 descriptions' fields), LightValue, Animation (Rig and
//                 StateMachine texts), SpeedMin, SpeedMax, RadialMin,
//                 RadialMax, NearRadial, NearDistance, RotationMin.X .. .Z
//                 and RotationMax.X .. .Z (f32);
//   the ship's faults: "ScramblingPowerDistributionParams" Period;
//                 "HardpointJammedParams" UpdateOrder, ClearChance,
//                 Duration, Timed, OnlyWhileActive; "FireIntermittentlyParams"
//                 MinSpell, MaxSpell, UpdateOrder; "ReducedFactorParams"
//                 Factor (the reduced damage and reduced power faults);
//                 "ExplodeShipParams" AudioEvent (text);
//                 "DummyMissileInLauncherParams" LauncherValue,
//                 DamageFactor; "MisfirePrematureDetonationParams"
//                 DamageFactor; "FlareStuckToLauncherParams" ReleaseChance
//                 (at 4), RigPart (text); "ConfusedMissileLauncherParams"
//                 MinCount, MaxCount, UpdateOrder, SpinRange, RollSpinRange,
//                 MinReleaseDelay, MaxReleaseDelay; "GlassBlowoutParams"
//                 Item (text), one <Piece> per piece (Name and RigPart
//                 texts; slot and count written), Ejection.X .. .Z,
//                 EjectionMode, EjectionSpeed, SpreadAngle, Spin;
//   the heat activities: "HeatDriveKinematicParams" Parameter (text),
//                 Rate, LowLevel, HighLevel; "HeatPointLightParams" one
//                 <Node> per rig node name (<Name>; slot and count
//                 written, the word after them unused), Red, Green, Blue,
//                 MinIntensity, MaxIntensity, Range, Falloff, JitterBelow,
//                 JitterAbove, FlickerFrequency; "HeatSpotLightParams" the
//                 same with OuterCone, InnerCone (degrees), Direction,
//                 SpinAxis and SpinSpeed before the jitter;
//   "ShipHeatEffectParams" one <Part> per model part (<Name>; slot and
//                 count written), Glow (a block, "HeatGlowRecord": Material
//                 (text), ColdMapScales, HotMapScales, ColdEmissive and
//                 HotEmissive .X .. .Z, RiseTime, FallTime, Exponent);
//                 "EmissiveEffectParams" the same and LevelParameter (text);
//   "SendToMessageLogParams" Channel, Message (text);
//   "NearbyStationParamParams" Parameter (text), Follow (u8);
//   the cockpit's activities (a <State> member names a state of the
//   activity's machine): "CockpitFocusInputParams" FinishOnRequest, one
//                 <Entry> per focus key (12 bytes: Control (text),
//                 TriggerOnRelease, CheckLocation, CheckPreFlight,
//                 RequireShipReady (u8), State), ControlA, ControlC,
//                 ControlB (texts), StateX .. StateW;
//                 "CockpitFocusPanelParams" External, Internal and Comms
//                 zones (.PitchMin, .PitchMax, .YawMin, .YawMax, .Mode) with
//                 ExternalFocus, InternalFocus, CommsFocus, and MaxTravel;
//                 "CockpitHeadlookParams" EnableCameraBindings (u8);
//                 "CockpitStateMotivatorParams" one <Mode> per provider
//                 mode (ProviderMode, State), Fallback (a state);
//                 "TrapMouseParams" Flags, UpdateOrder, Control (text);
//                 "EmergencyFuelDialogParams" Title, BodyKey (texts),
//                 DoneState, FuelPriceFactor, ShipValueFactor;
//   the hardpoints and gear: "SetHardpointStateParams" State;
//                 "ChangeHardpointUnitStateParams" FirstUnit, LastUnit,
//                 State; "SetLandingGearStateParams" State;
//                 "RepairMalfunctionParams" RepairMin, RepairMax;
//   the effects: "HyperspaceSweepEffectParams" NoiseLengths, NoiseScales,
//                 NoiseSpeeds, GlowColour (.X .. .Z), HorizonFalloff,
//                 EdgesScale, EdgesFalloff, StartFraction;
//                 "IncrementingSequenceEffectsParams" one <Timing> per part
//                 (Part (text), Fixed, T0, T1), one <Event> per event (12
//                 bytes: Effect, Sound), ValueMin, ValueMax, Length,
//                 MinCount, MaxCount (u16), Attach (u8), EndFlagParameter,
//                 EndFlagLead, SeedParameter, EndEvent, EndEventLead;
//                 "ThrustParticleEffectParams", "PolyTrailParams",
//                 "LensFlareEffectParams" (Flare. members for its flare
//                 settings), "LogicTriggerEffectParams",
//                 "LogicContinuousEffectParams" (one <Node> per node name
//                 and one <Entry> per effect: Effect, Weight, Sound,
//                 Description (a block)) and "LogicTriggerGlitchParams",
//                 their members named after their data in order.
// The heat store's component data, "ShipHeatComponentData" (12 bytes):
// UpdateList, AmbientRate, AmbientCeiling. The hyperspace ship's sensors'
// component data, "HyperspaceSensorsData" (28 bytes): RadarItem (text at
// 8), Colour.R .. .A (f32).
//
// Records whose readers take offsets from the record's start, with what
// they name inside their own bytes (kOwn*):
//   "MotionStreakRecord"  (48 bytes) Groups (the enabled groups' bits),
//                 LimitedToControlState (u32), one <Spacing> per spacing
//                 ("StreakSpacing": Metres, f32; offset at 12, count at 8,
//                 largest first), EndColour.R .. .A, MatchedColour.R .. .A;
//   "ConditionParameterData"  Item and Resource (texts, offsets at 0, 4);
//   "ConditionResource"  (52 bytes, its whole byte count at 0) Main, Idle,
//                 GroupB1, GroupB2, Ticked (evaluator blocks: their words,
//                 or map="StandInConditionBlock": Kind (u32), A, B, C),
//                 one <Further> per further group B entry
//                 ("ConditionListEntry", 8 bytes: Block; offset at 20,
//                 count at 24), FadeParameter, ChangeParameter,
//                 IdleParameter (texts), SteadyLimit, IdleLimit (f32).
//
// Pure tables; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class MappedKind : uint8_t {
  kU32,
  kItemKey,  // the 32-bit key of the item the member names (ItemKeyOfName)
  kF32,
  kU16,
  kU8,
  kText,     // a slot to the member's text
  kBlock,    // a slot to the member's fields (or its record by subMap)
  kEntries,  // a slot to the records of every such member, by subMap, and
             // their count at countOffset; no member leaves both 0
  kInline,   // the records of every such member, by subMap, right after
             // the record (the inline members' tables in the map's order),
             // their count at countOffset
  kState,    // a slot to the record of the state the member names, in the
             // machine whose activity the record is
  // Written inside the bytes of the outermost record being written, after
  // it and its inline tables, with their offset from that record's start
  // in the word at offset (for readers that take offsets, not slots):
  kOwnText,     // the member's text
  kOwnBlock,    // the member's record by subMap (else by its map
                // attribute, else its words)
  kOwnEntries,  // the records of every such member, by subMap, and their
                // count at countOffset; no member leaves both 0
};

struct MappedField {
  std::string name;
  uint32_t offset;
  MappedKind kind;
  std::string subMap = std::string();  // kBlock (optional) and kEntries
  uint32_t countOffset = 0;            // kEntries
};

struct FieldMap {
  std::string name;
  uint32_t bytes;
  std::vector<MappedField> fields;
  // Words a record starts with before its members are written ({offset,
  // bits}); the rest starts at 0.
  std::vector<std::pair<uint32_t, uint32_t>> presets = {};
  // The word that takes the record's byte count with everything written
  // inside it; kNoBytesWord for none.
  static constexpr uint32_t kNoBytesWord = 0xFFFFFFFFu;
  uint32_t bytesWord = kNoBytesWord;

  const MappedField* Find(const std::string& member) const;
};

// The map of the name; null for a name no map has.
const FieldMap* FindFieldMap(const std::string& name);
