#include "src/core/platform/platform_setup.h"

#include "src/core/platform/virtual_memory.h"

void PlatformOneTimeSetUp() { (void)SystemPageSize(); }

void PlatformOneTimeTearDown() {}
