// The audio data writer: emitter sets ("AudioEmitters", "emit") and mix
// schemes ("AudioMixScheme", "mix") from XML into the records the audio
// code reads (game/audio/audio_emitter_set.h, game/audio/mix_scheme.h),
// one block per resource, and a packed file of them: the data unit of the
// item that carries them. Not part of the client.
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
  std::string type;  // "Project:AudioEmitters:emit" or "Project:AudioMixScheme:mix"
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
