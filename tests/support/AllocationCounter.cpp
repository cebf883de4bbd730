/*
 * Replaces the global operator new and delete, and with glibc the malloc family as well, by
 * versions that add to a common total while the calling thread's flag is set. A
 * ScopedAllocationCounter zeroes the total and raises the flag, and its destructor lowers it.
 * Allocations on threads without the flag go through uncounted. Use one instance at a time, since
 * a second would reset the total and end the counting for both when it goes.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// JUCE's containers allocate with malloc and realloc, not operator new, so those are counted
// too, by interposing glibc's allocator. Sanitizers interpose it themselves: their builds
// count operator new only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LARKSPUR_COUNTS_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define LARKSPUR_COUNTS_MALLOC 0
#endif
#endif
#if !defined(LARKSPUR_COUNTS_MALLOC)
#if defined(__GLIBC__)
// __GLIBC__ is defined by the C library's own headers, so the includes must stay above this test.
// A compiler that has __has_feature but runs no sanitizer also arrives here, with the macro still
// undefined.
#define LARKSPUR_COUNTS_MALLOC 1
#else
#define LARKSPUR_COUNTS_MALLOC 0
#endif
#endif

namespace
{
thread_local bool countingThisThread = false;
std::atomic<std::size_t> allocations{0};

void* allocate (std::size_t size)
{
#if !LARKSPUR_COUNTS_MALLOC
    // Counts here only when malloc is not interposed; otherwise the malloc below counts the same
    // allocation and it would show twice.
    if (countingThisThread)
        ++allocations;
#endif
    // malloc may return null for size 0, but operator new must return a usable pointer, so at
    // least one byte is asked for.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
#if !LARKSPUR_COUNTS_MALLOC
    if (countingThisThread)
        ++allocations;
#endif
    const auto alignment = static_cast<std::size_t> (align);
    // Rounds up to a multiple of the alignment, as C11 asks of aligned_alloc: 100 bytes at 64
    // become 163 / 64 * 64 = 128. Size 0 stays 0 and is replaced by one full alignment below.
    const auto rounded = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc (alignment, rounded == 0 ? alignment : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

#if LARKSPUR_COUNTS_MALLOC
extern "C"
{
    // glibc's own entry points to its allocator. Forwarding to them keeps the replacements from
    // calling themselves, and the blocks remain glibc's, so free needs no replacement.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size)
    {
        if (countingThisThread)
            ++allocations;
        return __libc_malloc (size);
    }
    void* calloc (std::size_t count, std::size_t size)
    {
        if (countingThisThread)
            ++allocations;
        return __libc_calloc (count, size);
    }
    void* realloc (void* p, std::size_t size)
    {
        // Counts every call, including one that resizes the block in place.
        if (countingThisThread)
            ++allocations;
        return __libc_realloc (p, size);
    }
    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        if (countingThisThread)
            ++allocations;
        return __libc_memalign (alignment, size);
    }
}
#endif

ScopedAllocationCounter::ScopedAllocationCounter()
{
    // The total is zeroed before the flag goes up, so nothing counted is lost.
    allocations = 0;
    countingThisThread = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    countingThisThread = false;
}

std::size_t ScopedAllocationCounter::count()
{
    // Static, and untouched by the destructor, so the total can still be read after the instance
    // is gone, until the next one starts.
    return allocations.load();
}

// Every operator new below takes its memory from malloc, so free is the matching release; gcc
// cannot see that through the replacement. The sized forms have no earlier declaration when the
// compiler leaves sized deallocation off (clang's default).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wmissing-prototypes"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form must report failure as null; an exception leaving a noexcept function would
    // end the program.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}
void* operator new (std::size_t size, std::align_val_t align)
{
    return allocateAligned (size, align);
}
void* operator new[] (std::size_t size, std::align_val_t align)
{
    return allocateAligned (size, align);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
// Memory from aligned_alloc is released with plain free as well, so the alignment is not needed
// here.
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
