// The conversation module: RegisterConversationModule registers the
// "ConversationFragment" resource type (group "Project", kind 1, tag
// "cfrag"), then the pools and factories of the piece registry (0x5CD2431B,
// 1), the text resolver (0xAAF6D731, 20) and the AddConversationPiece
// activity (0x4A5AF60F, 20); UnregisterConversationModule releases them
// again, the resource type first, then the factories newest first. Counted:
// a second start-up makes nothing, the matching last shut-down releases.
//
// The module table's thread (start-up and shut-down).
#pragma once

class ResourceTypeInfo;

bool RegisterConversationModule();
void UnregisterConversationModule();
bool IsConversationModuleRegistered();
// The fragment's resource type while the module is registered, else null.
const ResourceTypeInfo* ConversationFragmentResourceType();
