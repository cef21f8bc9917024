/*
 * Replaces the global allocation operators so that a program can count its allocations by reading
 * one shared counter before and after a piece of work. The throwing forms pass to one of two
 * helpers, for ordinary or extended alignment, which count the request and take memory from the C
 * heap. The nothrow forms turn a failure into null, and the delete forms free without touching the
 * counter, so it never falls.
 */
#pragma once
// A counting global operator new / delete for a test or benchmark program: every allocation of
// the process is counted and otherwise served by malloc. Include it in exactly one source file
// of the program, since it defines the replacement functions.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace testsupport {

// Constant-initialised, so allocations made during other static initialisation are counted too.
inline std::atomic<std::uint64_t> Allocations{0};

} // namespace testsupport

namespace testsupport::detail {

void* Allocate(std::size_t size) {
    // Counted before the attempt, so a failed request counts as well. Relaxed order suffices
    // because the counter guards no other data.
    testsupport::Allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure, so one byte is requested.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    testsupport::Allocations.fetch_add(1, std::memory_order_relaxed);
    const auto alignment = static_cast<std::size_t>(align);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at 64 become
    // 128.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace testsupport::detail

void* operator new(std::size_t size) {
    return testsupport::detail::Allocate(size);
}
void* operator new[](std::size_t size) {
    return testsupport::detail::Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // An exception leaving a noexcept function would end the program.
    try {
        return testsupport::detail::Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return testsupport::detail::Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) {
    return testsupport::detail::AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return testsupport::detail::AllocateAligned(size, align);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// Memory from aligned_alloc is released by plain free, so the alignment is not needed.
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
