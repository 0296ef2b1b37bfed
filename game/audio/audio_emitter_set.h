// The emitters resource ("AudioEmitters", "emit"): an object's set of
// positional sound sources as data, and its checked reading.
//
// The record is a packed resource with arena slots. ReadAudioEmitterSet
// turns it into AudioEmitterSetData, the form the emitter manager builds
// from; nothing reads the record after that.
//
// Bad input: the record is outside data. Every array must lie wholly in the
// resource arena and every text end inside it; a record that breaks that
// is not read (the reason says where) and the manager treats the set as
// empty. Option words past 2 read as false.
//
// Any thread (the reading only touches the record).
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/maths/vector.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

using AudioNameList = Ptr32<const Ptr32<const char>>;

struct AudioEmitterEntryRecord {
  Ptr32<const char> name;
  Ptr32<const char> attachPoint;   // "ModelOrigin": the model origin
  Ptr32<const char> attachPrefix;  // for attach points that begin with "!"
  uint32_t followAttachPoint;
  uint32_t options[4];  // 0 "UseDefault", 1 "DoNotUseFlag", 2 "UseFlag"
  float radius;
  float offset[3];
  float yaw;  // degrees about the attach point's up axis
  uint32_t oriented;
  AudioNameList soundbanks;
  uint32_t soundbankCount;
};
static_assert(sizeof(AudioEmitterEntryRecord) == 64);

struct AudioEmitterBankRow {
  Ptr32<const char> condition;
  AudioNameList soundbanks;
  uint32_t soundbankCount;
};
static_assert(sizeof(AudioEmitterBankRow) == 12);

struct AudioEmitterGroupRow {
  Ptr32<const char> name;
  AudioNameList members;
  uint32_t memberCount;
};
static_assert(sizeof(AudioEmitterGroupRow) == 12);

struct AudioEmittersRecord {
  Ptr32<const char> baseName;
  Ptr32<const char> rootNode;
  uint32_t useRigTransform;
  float audibleRadius;
  uint32_t distanceCulling;
  uint32_t optionDefaults[4];
  uint32_t unread[2];
  AudioNameList soundbanks;
  uint32_t soundbankCount;
  Ptr32<const AudioEmitterBankRow> conditionalSoundbanks;
  uint32_t conditionalCount;
  Ptr32<const AudioEmitterEntryRecord> emitters;
  uint32_t emitterCount;
  Ptr32<const AudioEmitterGroupRow> groups;
  uint32_t groupCount;
};
static_assert(sizeof(AudioEmittersRecord) == 0x4C);

// The read form. Null texts read as empty.
struct AudioEmitterSetData {
  struct Entry {
    oStringA name, attachPoint, attachPrefix;
    bool followAttachPoint = false;
    uint32_t options[4] = {0, 0, 0, 0};
    float radius = 0.0f;
    oVector4 offset{0.0f, 0.0f, 0.0f, 0.0f};
    float yaw = 0.0f;
    bool oriented = false;
    std::vector<oStringA> soundbanks;
  };
  struct BankRow {
    oStringA condition;
    std::vector<oStringA> soundbanks;
  };
  struct Group {
    oStringA name;
    std::vector<oStringA> members;
  };

  // An entry's option n against the header's default.
  bool Option(const Entry& entry, int n) const {
    return entry.options[n] == 0 ? optionDefaults[n] : entry.options[n] == 2;
  }

  oStringA baseName, rootNode;
  bool useRigTransform = false;
  float audibleRadius = 0.0f;
  bool distanceCulling = false;
  bool optionDefaults[4] = {false, false, false, false};
  std::vector<oStringA> soundbanks;
  std::vector<BankRow> conditionalSoundbanks;
  std::vector<Entry> emitters;
  std::vector<Group> groups;
};

// False, with the reason, when the record breaks the arena rules; `out` is
// then empty.
bool ReadAudioEmitterSet(const AudioEmittersRecord* record, AudioEmitterSetData* out, oStringA* reason);
