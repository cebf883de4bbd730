/*
 * Counts the heap allocations one thread makes while a PluginAllocations lives, split into those a
 * chosen library asked for and the rest. The constructor notes where the loaded objects' code
 * lies, then switches counting on; the allocation functions below hand their caller's address to
 * record, which sorts it by those ranges or, failing that, by the stack. Ranges and counters are
 * shared by the process, so use one instance at a time, make it once the library is loaded, and
 * destroy it on the thread that made it.
 */
#include "PluginAllocations.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <link.h>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer brings its own malloc, so in such builds the C functions stay as they are and only
// the operators record.
#define LARKSPUR_REPLACES_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LARKSPUR_REPLACES_MALLOC 0
#endif
#endif
#if !defined(LARKSPUR_REPLACES_MALLOC)
#define LARKSPUR_REPLACES_MALLOC 1
#endif

namespace
{
struct Range
{
    // Half-open: with begin 0x1000 and end 0x2000, 0x1fff is inside and 0x2000 is not.
    std::uintptr_t begin = 0, end = 0;
    bool contains (std::uintptr_t a) const { return a >= begin && a < end; }
};

// Set before counting starts and read only by the counting thread while it counts.
std::vector<Range> pluginRanges, executableRanges, loaderRanges;
std::atomic<std::size_t> pluginCount{0}, otherCount{0};
// Per thread, so what other threads allocate meanwhile is left out.
thread_local bool counting = false;
thread_local bool classifying = false; // the unwinder may allocate: those are not counted

bool inAny (const std::vector<Range>& ranges, std::uintptr_t a)
{
    for (const auto& r : ranges)
        if (r.contains (a))
            return true;
    return false;
}

/** Who asked for an allocation whose allocator was called from `caller`. */
bool fromPlugin (void* caller)
{
    const auto address = reinterpret_cast<std::uintptr_t> (caller);
    if (inAny (pluginRanges, address))
        return true;
    // The dynamic loader makes a thread's copy of the plug-in's thread-local storage on the
    // first block that touches it: once per thread, not per block, and not the plug-in's doing.
    if (inAny (executableRanges, address) || inAny (loaderRanges, address))
        return false;
    // A system library's code: the first frame below it in either object decides.
    void* frames[64];
    const int depth = backtrace (frames, 64);
    // The trace begins with this code's own frames; skip to the caller's. If it is not among the
    // 64, i ends at depth and the answer is false.
    int i = 0;
    while (i < depth && frames[i] != caller)
        ++i;
    // Nearest frame first: when the plug-in calls strdup, the caller is in libc and the next frame
    // in the plug-in, so it counts as the plug-in's.
    for (; i < depth; ++i)
    {
        const auto a = reinterpret_cast<std::uintptr_t> (frames[i]);
        if (inAny (pluginRanges, a))
            return true;
        if (inAny (executableRanges, a))
            return false;
    }
    return false;
}

void record (void* caller)
{
    if (!counting || classifying)
        return;
    // An allocation made by backtrace comes back into record and returns at the test above;
    // without the flag it would recurse.
    classifying = true;
    ++(fromPlugin (caller) ? pluginCount : otherCount);
    classifying = false;
}

// Called by dl_iterate_phdr for each loaded object; the main program is the one with an empty
// name. Returning 0 keeps the iteration going.
int collectRanges (dl_phdr_info* info, size_t, void* data)
{
    const auto* library = static_cast<const char*> (data);
    const bool executable = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
    const bool plugin = !executable && std::strstr (info->dlpi_name, library) != nullptr;
    const bool loader = !executable && std::strstr (info->dlpi_name, "/ld-linux") != nullptr;
    if (!executable && !plugin && !loader)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && (info->dlpi_phdr[i].p_flags & PF_X) != 0)
        {
            // Segment addresses are relative to where the object was loaded: base 0x70000000 with
            // p_vaddr 0x1000 gives begin 0x70001000.
            const auto begin = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
            (plugin   ? pluginRanges
             : loader ? loaderRanges
                      : executableRanges)
                .push_back ({begin, begin + info->dlpi_phdr[i].p_memsz});
        }
    return 0;
}
} // namespace

PluginAllocations::PluginAllocations (const juce::String& pluginLibrary)
{
    pluginRanges.clear();
    executableRanges.clear();
    loaderRanges.clear();
    dl_iterate_phdr (collectRanges, const_cast<char*> (pluginLibrary.toRawUTF8()));
    // The unwinder loads itself on its first use; that happens here, not while counting.
    void* frames[4];
    backtrace (frames, 4);
    pluginCount = 0;
    otherCount = 0;
    // Last, so that the growth of the range vectors and the unwinder's first use are not counted.
    counting = true;
}

PluginAllocations::~PluginAllocations()
{
    counting = false;
}

std::size_t PluginAllocations::plugin() const
{
    return pluginCount;
}

std::size_t PluginAllocations::others() const
{
    return otherCount;
}

bool PluginAllocations::foundLibrary() const
{
    // When this is false no address can match the plug-in, so plugin() stays 0 whatever was
    // allocated.
    return !pluginRanges.empty();
}

#if LARKSPUR_REPLACES_MALLOC
extern "C"
{
    // glibc's own entry points do the real work; calling malloc from its replacement would never
    // end.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        record (__builtin_return_address (0));
        return __libc_malloc (size);
    }
    void* calloc (size_t count, size_t size)
    {
        record (__builtin_return_address (0));
        return __libc_calloc (count, size);
    }
    void* realloc (void* p, size_t size)
    {
        // Each call counts once, even if the block stays where it is.
        record (__builtin_return_address (0));
        return __libc_realloc (p, size);
    }
    void* aligned_alloc (size_t alignment, size_t size)
    {
        record (__builtin_return_address (0));
        return __libc_memalign (alignment, size);
    }
    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        record (__builtin_return_address (0));
        *out = __libc_memalign (alignment, size);
        return *out != nullptr ? 0 : ENOMEM;
    }
}
// Straight to glibc: through malloc, each new would be recorded a second time.
#define LARKSPUR_RAW_ALLOC(size) __libc_malloc (size)
#define LARKSPUR_RAW_ALIGNED(alignment, size) __libc_memalign (alignment, size)
#else
#define LARKSPUR_RAW_ALLOC(size) std::malloc (size)
#define LARKSPUR_RAW_ALIGNED(alignment, size) std::aligned_alloc (alignment, size)
#endif

namespace
{
// noinline: the caller's address is taken in the operator itself, one frame up from here.
[[gnu::noinline]] void* allocate (std::size_t size, void* caller)
{
    record (caller);
    // new must return a non-null pointer even for size 0, where malloc may return null and look
    // like a failure.
    if (void* p = LARKSPUR_RAW_ALLOC (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void* allocateAligned (std::size_t size, std::align_val_t align, void* caller)
{
    record (caller);
    const auto alignment = static_cast<std::size_t> (align);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at 64 become
    // 163 / 64 * 64 = 128.
    const auto rounded = (size + alignment - 1) / alignment * alignment;
    if (void* p = LARKSPUR_RAW_ALIGNED (alignment, rounded == 0 ? alignment : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size, __builtin_return_address (0));
}
void* operator new[] (std::size_t size)
{
    return allocate (size, __builtin_return_address (0));
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program, so failure becomes null
    // here.
    try
    {
        return allocate (size, __builtin_return_address (0));
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size, __builtin_return_address (0));
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t align)
{
    return allocateAligned (size, align, __builtin_return_address (0));
}
void* operator new[] (std::size_t size, std::align_val_t align)
{
    return allocateAligned (size, align, __builtin_return_address (0));
}
void operator delete (void* p) noexcept
{
    // Fits every form of new above, aligned ones included, since free also takes blocks from
    // memalign and aligned_alloc.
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
