// The texture a scope holds under a name: the "Texture" resource
// "<name>:tex" as the scope resolves it, once its header has been checked
// and its persistent texture installed.
//
// Threads: any thread while the resource system is up (the lookup takes the
// resource manager's plain lock). The texture is not counted: it stays valid
// while its resource stays loaded (the caller holds what keeps it so, such as
// an item's data reference).
// Bad input: a header outside the resource arena or failing
// CheckTextureHeader gives null.
#pragma once

class ResourceObject;
class o3dTexture;

// Null when the name is null or empty, there is no scope or resource
// system, the name resolves to nothing or the texture has not loaded.
o3dTexture* FindLoadedTexture(const char* name, ResourceObject* scope);
// The same once one of its level sets has streamed in (the texture has its
// pixels); null while none has.
o3dTexture* FindResidentTexture(const char* name, ResourceObject* scope);
