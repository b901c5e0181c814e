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

constexpr std::size_t kPaginaGrande = 2u * 1024u * 1024u;
constexpr std::size_t kReserva = 8u * 1024u * 1024u;

std::uintptr_t Endereco(void* ponteiro) {
    return reinterpret_cast<std::uintptr_t>(ponteiro);
}

}  // namespace

void PrepararHeapParaTrabalhoPesado() {
    // Growth by the reserve at once; kept when freed; blocks up to the reserve from the heap.
    if (mallopt(M_TOP_PAD, static_cast<int>(kReserva)) != 1 ||
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(4 * kReserva)) != 1 ||
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * kReserva)) != 1) {
        return;
    }
    const std::uintptr_t antes = Endereco(sbrk(0));
    // A block of the reserve's size makes the heap grow by twice as much. Only the pages of its
    // header and of the header that follows it are written, at both ends of the reserve, so the
    // huge pages in between are still untouched when advised. Through a volatile pointer, or
    // the compiler drops the pair.
    void* volatile bloco = std::malloc(kReserva);
    const std::uintptr_t cabecalho = Endereco(bloco) - 2 * sizeof(std::size_t);
    const std::uintptr_t inicio = (antes + kPaginaGrande - 1) & ~(kPaginaGrande - 1);
    const std::uintptr_t fim = (cabecalho + kReserva) & ~(kPaginaGrande - 1);
    if (bloco == nullptr || Endereco(sbrk(0)) < antes + kReserva || fim <= inicio) {
        std::free(bloco);
        return;
    }
    // Only advice: when the kernel has no huge pages the heap works as it always did.
    madvise(reinterpret_cast<void*>(inicio), fim - inicio, MADV_HUGEPAGE);
    std::free(bloco);
    // The free space now starts below the first huge page, in small pages the work would fill
    // first. A block that spans them, kept for the process and never written, makes the heap's
    // free space start at the huge page itself.
    const std::size_t vao = (inicio - cabecalho) & ~std::size_t{15};
    if (vao >= 64) {
        static void* const volatile espacador = std::malloc(vao - sizeof(std::size_t));
        (void)espacador;
    }
}

#endif

}  // namespace travio
