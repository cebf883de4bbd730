/*
 * Replaces the global operator new and delete so that the heap allocations of one thread can be
 * counted while a ScopedAllocationCounter is alive. Its constructor zeroes the total and sets the
 * thread's flag, and its destructor clears the flag. Memory comes from malloc or aligned_alloc, so
 * free fits every delete.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Per thread, so what other threads allocate meanwhile is left out.
thread_local bool countingThisThread = false;
std::atomic<std::size_t> allocations{0};

void* allocate (std::size_t size)
{
    if (countingThisThread)
        ++allocations;
    // malloc may return null for size 0, which would look like a failure here.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    if (countingThisThread)
        ++allocations;
    const auto alignment = static_cast<std::size_t> (align);
    // aligned_alloc is given a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 =
    // 128.
    const auto rounded = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc (alignment, rounded == 0 ? alignment : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter()
{
    // Counters must not overlap: the total is shared, and a second one would restart it.
    allocations = 0;
    countingThisThread = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    countingThisThread = false;
}

std::size_t ScopedAllocationCounter::count()
{
    return allocations.load();
}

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
    // An exception leaving a noexcept function would end the program, so failure becomes null.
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
