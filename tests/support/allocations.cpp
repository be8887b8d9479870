// Test support: the replaced global operator new and delete (every form the
// library may call, the nothrow and aligned ones included) that count calls.
#include "support/allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Every replaced form of operator new passes through counted or counted_aligned, which add one to
// a shared atomic counter before asking the C library for memory. allocations_so_far reads that
// counter, so the difference of two readings is the number of allocations between them. Relaxed
// order is enough because the counter guards no other data.
std::atomic<uint64_t> allocation_count{0};

void* counted(std::size_t size) {
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for size 0, which operator new would take for exhausted memory and
    // abort.
    return std::malloc(size == 0 ? 1 : size);
}

void* counted_aligned(std::size_t size, std::align_val_t align) {
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(align);
    // The size is rounded up to a multiple of the alignment: 20 bytes at alignment 16 become (20 +
    // 15) / 16 * 16 = 32.
    return std::aligned_alloc(a, (size + a - 1) / a * a);
}

}  // namespace

uint64_t allocations_so_far() { return allocation_count.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) {
    if (void* p = counted(size)) return p;
    // Running out of memory ends the process here; no std::bad_alloc is thrown.
    std::abort();
}
// Forwarding to the single-object form counts an array once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = counted_aligned(size, align)) return p;
    std::abort();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return counted_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return counted_aligned(size, align);
}

// Memory from malloc and from aligned_alloc is both released with free, so size and alignment can
// be ignored in every form below.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
