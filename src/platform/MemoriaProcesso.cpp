#include "platform/MemoriaProcesso.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace travio {

#if defined(__SANITIZE_ADDRESS__)

void PrepararHeapParaTrabalhoPesado() {
    // The sanitizer's allocator has a heap of its own.
}

#else

namespace {

constexpr std::uintptr_t kPaginaGrande = 2u * 1024u * 1024u;
constexpr std::size_t kReserva = 8u * 1024u * 1024u;
// What a manifest of some dozens of documents needs in all: it stays in small pages, so that a
// huge page half used does not add megabytes to a small run.
constexpr std::uintptr_t kSemPaginasGrandes = 4u * 1024u * 1024u;

std::uintptr_t Quebra() {
    return reinterpret_cast<std::uintptr_t>(sbrk(0));
}

}  // namespace

void PrepararHeapParaTrabalhoPesado() {
    // Only the allocator's documented knobs: grow the heap by the reserve at once, keep it when
    // freed, and serve blocks up to the reserve from it rather than from fresh mappings.
    if (mallopt(M_TOP_PAD, static_cast<int>(kReserva)) != 1 ||
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(4 * kReserva)) != 1 ||
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * kReserva)) != 1) {
        return;
    }
    const std::uintptr_t antes = Quebra();
    void* bloco = std::malloc(kReserva / 2);
    const bool cresceu = bloco != nullptr;
    const std::uintptr_t depois = Quebra();
    std::free(bloco);
    const std::uintptr_t inicio =
        (antes + kSemPaginasGrandes + kPaginaGrande - 1) & ~(kPaginaGrande - 1);
    const std::uintptr_t fim = depois & ~(kPaginaGrande - 1);
    if (cresceu && fim > inicio) {
        // Advice only: without huge pages the heap works as it always did.
        madvise(reinterpret_cast<void*>(inicio), fim - inicio, MADV_HUGEPAGE);
    }
}

#endif

}  // namespace travio
