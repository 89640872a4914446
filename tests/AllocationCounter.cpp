/*
 * Counts the heap allocations made on one thread while a ScopedAllocationCounter lives. The
 * counter and the allocation hooks share a thread-local flag and count. Under AddressSanitizer or
 * ThreadSanitizer, the sanitizer's malloc hook reports each allocation. On plain glibc builds, the
 * C allocation functions and every operator new form are replaced, and each notes itself before
 * reaching glibc. Any other build stops with an error.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Thread-local, so allocations on other threads never touch this thread's flag or count.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void noteAllocation() noexcept
{
    // Allocations made outside a counter's lifetime are dropped here.
    if (counting)
        ++allocations;
}
} // namespace

namespace morvantis::test
{
ScopedAllocationCounter::ScopedAllocationCounter()
{
    // Reset on construction, so a second counter on the same thread restarts the shared count, and
    // whichever is destroyed first stops counting for both.
    allocations = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = false;
}

std::size_t ScopedAllocationCounter::count() const
{
    return allocations;
}
} // namespace morvantis::test

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  // Clang reports sanitizers through __has_feature and GCC through the __SANITIZE_ macros below;
  // either one sets the same switch.
  #define MORVANTIS_SANITIZED_ALLOCATOR 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define MORVANTIS_SANITIZED_ALLOCATOR 1
#endif

#if defined(MORVANTIS_SANITIZED_ALLOCATOR)

// The sanitizer owns malloc and operator new alike; its hook sees every allocation.
#include <sanitizer/allocator_interface.h>

namespace
{
void onAllocation (const volatile void*, std::size_t) { noteAllocation(); }
void onRelease (const volatile void*) {}
// Initialising a namespace-scope constant runs the install during static initialisation, before
// any test can construct a counter.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
} // namespace

#elif defined(__GLIBC__)

// Every way into glibc's allocator, and every operator new, counts.
extern "C"
{
// glibc's own entry points: the replacements below call these rather than malloc, so they never
// recurse into themselves.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}
}

// operator new goes through malloc above, so each counts once there.
void* operator new (std::size_t size)
{
    // A zero-size request asks malloc for one byte, so a null result always means failure and
    // bad_alloc is thrown only then.
    if (auto* pointer = std::malloc (size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    // The array and nothrow forms forward to a single malloc or memalign call, so each still
    // counts once.
    return operator new (size);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    // Aligned requests go through the memalign replacement above and are counted there.
    if (auto* pointer = memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}

// Every block came from glibc's malloc or memalign, so every delete form hands it back to free.
void operator delete (void* pointer) noexcept { std::free (pointer); }
void operator delete[] (void* pointer) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { std::free (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { std::free (pointer); }

#else
 #error "the allocation counter needs glibc or a sanitizer's allocator hooks"
#endif
