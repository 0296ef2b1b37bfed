// The resource types AudioBank ("OMNIX", version 6, tag "bnk") and
// ExternSource ("OMNIX", version 2, tag "extSource") and their handlers.
// Registered by the sound engine's start-up; their handlers register each
// bank or external-source group with the running engine's bank loader (a
// resource that arrives while no loader runs is refused with a message).
//
// An AudioBank item's data block holds two 32-bit slots: its info block
// (stage 0, in the resource arena) and an arena cell naming its loader
// entry. Stage 1 is the bank image, read into the memory bound for it. The
// resource load waits on the record's loaded word once the load is queued.
// An ExternSource item's data block: the entry count, the first-stage block
// (the entries and two names), the two names and an arena cell naming the
// group. Handlers run on the resource loader's thread.
#pragma once

#include <cstdint>

#include "engine/audio/bank_loader.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_type_info.h"

struct omWiseBankResource {
  Ptr32<omWiseBankInfo> info;
  Ptr32<OutsideCell<omWiseBankData>> bank;
};
static_assert(sizeof(omWiseBankResource) == 8);

struct omWiseExternSourceResource {
  uint32_t count;
  Ptr32<omWiseExternSourceEntry> entries;
  Ptr32<char> auxName;
  Ptr32<char> resourceName;
  Ptr32<OutsideCell<omWiseExternSourceInfo>> group;
};
static_assert(sizeof(omWiseExternSourceResource) == 20);

class omWiseAudioBankType : public ResourceTypeInfo {
 public:
  omWiseAudioBankType();
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(void* context, const char* itemName, void* itemData) override;
  ResourceHandler* Create(const char* itemName, void* itemData) override;
  void WritePropertyNames(oArray<oStringA>& names) override;
  bool WritePropertyValues(void* itemData, oArray<oStringA>& values) override;
  bool GetItemSize(uint32_t out[2], void* itemData) override;
};

class omWiseExternSourceType : public ResourceTypeInfo {
 public:
  omWiseExternSourceType();
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(void* context, const char* itemName, void* itemData) override;
  ResourceHandler* Create(const char* itemName, void* itemData) override;
  void WritePropertyNames(oArray<oStringA>& names) override;
  bool WritePropertyValues(void* itemData, oArray<oStringA>& values) override;
  bool GetItemSize(uint32_t out[2], void* itemData) override;
};
