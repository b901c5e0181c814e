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

TEST(Validacoes, CNPJOfBothFormsByTheFederalRule) {
    // Each character counts as its ASCII code minus 48: digits keep their value, A = 17 ... Z = 42.
    // First digit: weights 543298765432 over the twelve characters; second: 6543298765432 over
    // them and the first digit; remainder 0 or 1 gives 0, otherwise 11 minus the remainder.
    struct Caso {
        const char* cnpj;
        bool valido;
    };
    const Caso casos[] = {
        // 1 2 17 18 19 3 4 5 0 1 20 21: 5+8+51+36+171+24+28+30+0+4+60+42 = 459 = 41*11 + 8 -> 3;
        // 6+10+68+54+38+27+32+35+0+5+80+63+3*2 = 424 = 38*11 + 6 -> 5.
        {"12ABC34501DE35", true},
        // Twelve Zs: 42*(5+4+3+2+9+8+7+6+5+4+3+2) = 42*58 = 2436 = 221*11 + 5 -> 6;
        // 42*(6+5+4+3+2+9+8+7+6+5+4+3) + 6*2 = 42*62 + 12 = 2616 = 237*11 + 9 -> 2.
        {"ZZZZZZZZZZZZ62", true},
        // Only the last A: 17*2 = 34 = 3*11 + 1 -> 0; 17*3 + 0*2 = 51 = 4*11 + 7 -> 4.
        {"00000000000A04", true},
        // Digits only, the rule as it always was: 1*5+1*4+2*3+2*2+2*9+3*8+3*7+3*6+0+0+0+1*2
        // = 102 = 9*11 + 3 -> 8; 1*6+1*5+2*4+2*3+2*2+3*9+3*8+3*7+0+0+0+1*3+8*2 = 120 = 10*11 + 10
        // -> 1.
        {"11222333000181", true},
        {"12ABC34501DE36", false},
        {"12ABC34501DE45", false},
        {"21ABC34501DE35", false},  // two characters swapped
        {"12ABD34501DE35", false},
        {"ZZZZZZZZZZZZ26", false},
        {"00000000000A40", false},
        {"12ABC34501DE3", false},
        {"12ABC34501DE355", false},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(CNPJValido(caso.cnpj), caso.valido) << caso.cnpj;
        EXPECT_TRUE(TemFormatoDeCNPJ(caso.cnpj) || std::string_view(caso.cnpj).size() != 14)
            << caso.cnpj;
    }
    // Outside the set of its place a character is no CNPJ at all.
    EXPECT_THROW(CNPJValido("12abc34501de35"), ErroConversao);
    EXPECT_THROW(CNPJValido("12ABC34501DEA5"), ErroConversao);
    EXPECT_FALSE(TemFormatoDeCNPJ("12abc34501de35"));
    EXPECT_FALSE(TemFormatoDeCNPJ("12ABC34501DEA5"));
}

TEST(Validacoes, CharactersOfACNPJAsTyped) {
    EXPECT_EQ(CaracteresDoCNPJCPF("11.222.333/0001-81"), "11222333000181");
    EXPECT_EQ(CaracteresDoCNPJCPF("529.982.247-25"), "52998224725");
    EXPECT_EQ(CaracteresDoCNPJCPF("12.ABC.345/01DE-35"), "12ABC34501DE35");
    EXPECT_EQ(CaracteresDoCNPJCPF(" 12 abc "), "12abc");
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

TEST(Validacoes, KeysWithAlphanumericCNPJ) {
    // The digit 2 is worked out by hand in ChaveAcessoTest (KeyOfAnIssuerWithAlphanumericCNPJ).
    const std::string chave = "43240312ABC34501DE35550010000012341000000422";  // wrong digit
    struct Caso {
        std::string texto;
        bool valida;
    };
    // Model 55 instead of 58 (places weighing 8 and 7) changes the sum 713 by (5-8)*7 = -21:
    // 692 = 62*11 + 10, so the digit is 11 - 10 = 1.
    const std::string nfe = "43240312ABC34501DE35550010000012341000000421";
    const Caso casos[] = {
        {"NFe" + nfe, true},
        {"CTe" + nfe, true},
        {"NFe" + chave, false},
        {"NFe43240312abc34501de35550010000012341000000421", false},
        {"NFe" + nfe.substr(0, 43), false},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(ChaveValida(caso.texto), caso.valida) << caso.texto;
    }
}

}  // namespace
}  // namespace travio
