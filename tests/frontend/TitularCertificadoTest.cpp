#include <gtest/gtest.h>

#include "frontend/ComandoNaoEncerrados.h"

namespace travio {
namespace {

TEST(TitularCertificado, TheCnpjOrCpfOfTheSubjectWithValidCheckDigits) {
    struct Caso {
        std::string sujeito;
        std::string documento;
    };
    const Caso casos[] = {
        {"C=BR, O=ICP-Brasil, CN=TRANSPORTES TESTE LTDA:12345678000195", "12345678000195"},
        {"CN=JOAO DA SILVA:11144477735, OU=AC", "11144477735"},
        // A CNPJ comes before a CPF, wherever they stand.
        {"serialNumber=11144477735, CN=EMPRESA:12345678000195", "12345678000195"},
        // Runs of digits that are neither, or whose check digits fail, are no holder.
        {"CN=EMPRESA:12345678000194, serialNumber=123456789012", ""},
        {"CN=EMPRESA 1234567800019512", ""},
        {"", ""},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(DocumentoDoTitular(caso.sujeito), caso.documento) << caso.sujeito;
    }
}

}  // namespace
}  // namespace travio
