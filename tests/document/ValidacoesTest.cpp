#include "document/Validacoes.h"

#include <gtest/gtest.h>

#include "platform/Erro.h"

namespace travio {
namespace {

TEST(Validacoes, CNPJCheckDigits) {
    EXPECT_TRUE(CNPJValido("11222333000181"));
    EXPECT_TRUE(CNPJValido("33000167000101"));
    EXPECT_TRUE(CNPJValido("60746948000112"));
    EXPECT_TRUE(CNPJValido("00000000000000"));
    EXPECT_FALSE(CNPJValido("11222333000182"));
    EXPECT_FALSE(CNPJValido("11222333000191"));
    EXPECT_FALSE(CNPJValido("1122233300018"));
    EXPECT_FALSE(CNPJValido("112223330001810"));
    EXPECT_FALSE(CNPJValido(""));
    EXPECT_THROW(CNPJValido("11.222.333/000"), ErroConversao);
}

TEST(Validacoes, CPFCheckDigits) {
    EXPECT_TRUE(CPFValido("52998224725"));
    EXPECT_TRUE(CPFValido("11111111111"));
    EXPECT_FALSE(CPFValido("52998224724"));
    EXPECT_FALSE(CPFValido("52998224735"));
    EXPECT_FALSE(CPFValido("5299822472"));
    EXPECT_THROW(CPFValido("529.982.247"), ErroConversao);
}

TEST(Validacoes, MunicipalityCodes) {
    struct Caso {
        int codigo;
        bool valido;
    };
    const Caso casos[] = {
        {9999999, true},
        {3550308, true},  // Sao Paulo
        {4314902, true},  // Porto Alegre
        {3106200, true},  // Belo Horizonte: weighted total 10, check digit 0
        {5300108, true},  // Brasilia
        {3550309, false},
        {3500005, false},  // digits 3 to 6 are 0000
        {355030, false},
        {35503080, false},
        {9950308, false},  // 99 is no state
        {0, false},
        {-3550308, false},
        // Codes outside the check-digit rule are valid exactly as they are.
        {2201919, true},
        {2202251, true},
        {2201988, true},
        {2611533, true},
        {3117836, true},
        {3152131, true},
        {4305871, true},
        {5203939, true},
        {5203962, true},
        {2201910, false},
        {5203961, false},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(MunicipioValido(caso.codigo), caso.valido) << caso.codigo;
    }
}

TEST(Validacoes, YearMonth) {
    EXPECT_TRUE(AnoMesValido("2401"));
    EXPECT_TRUE(AnoMesValido("2412"));
    EXPECT_FALSE(AnoMesValido("2413"));
    EXPECT_FALSE(AnoMesValido("2400"));
    EXPECT_FALSE(AnoMesValido("240"));
    EXPECT_FALSE(AnoMesValido("24a1"));
}

TEST(Validacoes, InvoiceAndTransportKeys) {
    const std::string chave = "43240311222333000181580010000012341000000421";
    EXPECT_TRUE(ChaveValida("NFe" + chave));
    EXPECT_TRUE(ChaveValida("CTe" + chave));
    EXPECT_FALSE(ChaveValida("MDFe" + chave));
    EXPECT_FALSE(ChaveValida(chave));
    EXPECT_FALSE(ChaveValida("NFe" + chave.substr(0, 43) + "2"));
    EXPECT_FALSE(ChaveValida("NFe" + chave.substr(0, 43)));
}

}  // namespace
}  // namespace travio
