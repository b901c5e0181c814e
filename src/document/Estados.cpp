#include "document/Estados.h"

#include <array>
#include <cstddef>

namespace travio {
namespace {

constexpr std::array<std::string_view, 27> kSiglas{
    "AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
    "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};

constexpr std::array<int, 27> kCodigos{12, 27, 16, 13, 29, 23, 53, 32, 52, 21, 51, 50, 31, 15,
                                       25, 41, 26, 22, 33, 24, 43, 11, 14, 42, 35, 28, 17};

}  // namespace

std::span<const std::string_view> SiglasUF() {
    return kSiglas;
}

std::span<const int> CodigosUF() {
    return kCodigos;
}

std::string CodigoUFParaSigla(int codigo) {
    for (std::size_t i = 0; i < kCodigos.size(); ++i) {
        if (kCodigos[i] == codigo) {
            return std::string(kSiglas[i]);
        }
    }
    return {};
}

int SiglaParaCodigoUF(std::string_view sigla) {
    for (std::size_t i = 0; i < kSiglas.size(); ++i) {
        if (kSiglas[i] == sigla) {
            return kCodigos[i];
        }
    }
    return 0;
}

bool CodigoUFValido(int codigo) {
    return !CodigoUFParaSigla(codigo).empty();
}

bool SiglaUFValida(std::string_view sigla) {
    return sigla == "EX" || SiglaParaCodigoUF(sigla) != 0;
}

}  // namespace travio
