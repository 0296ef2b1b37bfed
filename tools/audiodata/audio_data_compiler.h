// The audio data writer: emitter sets ("AudioEmitters", "emit"), mix
// schemes ("AudioMixScheme", "mix"), music tracks ("Track", "trk"), track
// pools ("TrackPool", "trkpl") and ship voices ("ShipVoice", "shipv") from
// XML into the records the audio code reads (game/audio/audio_emitter_set.h,
// game/audio/mix_scheme.h, game/audio/music_track.h,
// game/audio/track_pool_manager.h, game/audio/ship_voice_catalogue.h; a
// voice's item list is left empty), one block per
// resource, and a packed file of them: the data unit of the item that
// carries them. Not part of the client.
//
// Source:
//   <AudioData>
//     <AudioEmitters name=".." baseName=".." rootNode=".." useRigTransform="0|1"
//                    audibleRadius="metres" distanceCulling="0|1"
//                    defaults="four words 0|1">
//       <Soundbank name=".."/>                  the set's soundbank items
//       <ConditionalSoundbanks condition="..">
//         <Soundbank name=".."/>
//       </ConditionalSoundbanks>
//       <Emitter name=".." attachPoint=".." attachPrefix=".." follow="0|1"
//                options="four of UseDefault|DoNotUseFlag|UseFlag"
//                radius="metres" offset="x y z" yaw="degrees" oriented="0|1">
//         <Soundbank name=".."/>
//       </Emitter>
//       <Group name=".."><Member name=".."/></Group>
//     </AudioEmitters>
//     <AudioMixScheme name="..">
//       <Source name=".." kind="Condition|NamedSource" alias=".."/>
//       <Parameter source=".." target="..">
//         <Modifier text="Smooth 0.2"/>          the chain, in order
//       </Parameter>
//       <Target name="..">
//         <Rtpc name=".." kind="Emitter|EmitterGroup|Global" emitter=".."
//               limits="lower upper" rate=".."/>
//         <State group=".." default="..">
//           <Threshold state=".." value=".."/>
//         </State>
//       </Target>
//     </AudioMixScheme>
//     <Track name=".." switchGroup=".." play=".." stop=".." third=".." fourth="..">
//       <Exits mode="0|1|2" first=".." second=".." third=".."/>   exit sections
//       <Section name=".." switch="..">      switch values starting "_" set none
//         <Rules>..</Rules>                  the section's rule list
//       </Section>
//       <StartRules>..</StartRules>          evaluated while the pool plays nothing
//       <PlaySection name=".." section=".."/>   the actions, each name once
//       <StopTrack name=".."/>
//       <SetSection name=".." section=".."/>
//       <RandomSection name=".." fromAll="0|1"><Section name=".."/></RandomSection>
//       <FadeRtpc name=".." rtpc=".." mode="in|out" seconds=".."/>
//       <SetRtpc name=".." rtpc=".." value="0..1"/>
//       <SetState name=".." group=".." state=".."/>
//       <NoOp name=".." stored=".."/>
//     </Track>
//     A rule list: <Action name=".."/> (run in order, then the rules) and
//     <Rule mode="all|any"><Condition text=".."/> <Then>list</Then>
//     <Else>list</Else></Rule>, nested at most 32 lists deep; an action it
//     names must be one of the track's.
//     <TrackPool name=".." levels="hostile levels"><Track name=".."/></TrackPool>
//     <ShipVoice name="..">                  the ship voice's words ("shipv")
//       <SoundList name=".."><Sound event=".." weight="3"/></SoundList>
//       <ThresholdTable name=".." direction="increasing|decreasing|undefined">
//         <Band name=".." threshold="0.25"><Sound event=".." weight="1"/></Band>
//       </ThresholdTable>                   sound list, table and band names once each
//       <Callout name="..">                 each name once
//         <Line sound="list or table" delay="s" priority="p" expiry="s"
//               persistent="0|1" spare="0|1">
//           <InterruptedBy name="callout"/> <Cancels name="callout"/>
//         </Line>
//       </Callout>
//       <Binding group="0-7" slot=".." callout=".."/>   a trigger's callout
//     </ShipVoice>                          (slots 22, 3, 3, 5, 5, 3, 8, 4)
//   </AudioData>
//
// Kinds and option words are the names of the audio code's tables (any
// case) or their numbers. Attributes left out are 0 or empty; an emitter's
// options default to UseDefault. Limits and rate are written only when
// given (the record's presence words). Anything else (an unknown element,
// kind or option, a number that is not one, a resource without a name) is
// refused with a text naming the resource.
//
// Single-threaded.
#pragma once

#include <string>
#include <vector>

#include "tools/standin_generator_data/pack_writer.h"

struct AudioDataResource {
  std::string name;
  std::string type;  // "Project:<kind>:<tag>", as "Project:Track:trk"
  BlockBuilder block;
};

// Every resource of the source, in source order, each record at its
// block's start.
bool CompileAudioData(const std::string& sourceText, std::vector<AudioDataResource>* out, std::string* error);

// The resources of every source in one packed file, one item each.
bool CompileAudioDataPack(const std::vector<std::string>& sourceTexts, PackWriterOutput& out, std::string* error);

// Reads the source files and writes "<outputBase>.ovl" (making its folder).
bool CompileAudioDataFiles(const std::vector<std::string>& sourcePaths, const std::string& outputBase,
                           std::string* error);
