// Manual address-sanitizer poisoning. In builds with the address sanitizer
// ENGINE_POISON marks bytes as unaddressable (a later access is reported),
// ENGINE_UNPOISON gives them back and ENGINE_FIRST_POISONED finds the first
// such byte of a range; in other builds they do nothing (and find none).
//
// Code that is itself built uninstrumented but runs in a sanitizer build (the
// engine heap, which walks its own free memory) defines ENGINE_HEAP_POISONING
// to keep the calls. Callable from any thread; the ranges are the caller's.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(ENGINE_ADDRESS_SANITIZER) || defined(ENGINE_HEAP_POISONING)
extern "C" void __asan_poison_memory_region(void const volatile* addr, size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, size_t size);
extern "C" void* __asan_region_is_poisoned(void* addr, size_t size);
#define ENGINE_POISON(address, bytes) __asan_poison_memory_region((address), (bytes))
#define ENGINE_UNPOISON(address, bytes) __asan_unpoison_memory_region((address), (bytes))
// The first poisoned byte of [address, address + bytes), null when none is.
#define ENGINE_FIRST_POISONED(address, bytes) \
  static_cast<const char*>(__asan_region_is_poisoned(const_cast<void*>(static_cast<const void*>(address)), (bytes)))
#else
#define ENGINE_POISON(address, bytes) ((void)(address), (void)(bytes))
#define ENGINE_UNPOISON(address, bytes) ((void)(address), (void)(bytes))
#define ENGINE_FIRST_POISONED(address, bytes) ((void)(address), (void)(bytes), static_cast<const char*>(nullptr))
#endif
