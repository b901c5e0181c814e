#include "document/Currency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Erro.h"

namespace travio {
namespace {

struct TextoMonetario {
    const char* texto;
    char separador;
    std::optional<std::int64_t> interno;
};

TEST(Currency, ReadsDecimalTextRoundingTheFifthDecimalAwayFromZero) {
    const TextoMonetario casos[] = {
        {"12.5", '.', 125000},
        {"  -0.00005 ", '.', -1},
        {"1.23456", '.', 12346},
        {"1.23454", '.', 12345},
        {"0.99999", '.', 10000},
        {".5", '.', 5000},
        {"5.", '.', 50000},
        {"+3", '.', 30000},
        {"1,5", ',', 15000},
        {"922337203685477.5807", '.', std::numeric_limits<std::int64_t>::max()},
        {"-922337203685477.5808", '.', std::numeric_limits<std::int64_t>::min()},
        {"922337203685477.5808", '.', std::nullopt},
        {"99999999999999999999", '.', std::nullopt},
        {"", '.', std::nullopt},
        {"-", '.', std::nullopt},
        {".", '.', std::nullopt},
        {"1.2.3", '.', std::nullopt},
        {"1,5", '.', std::nullopt},
        {"1.000,50", ',', std::nullopt},
        {"1e3", '.', std::nullopt},
        {"12 5", '.', std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        const std::optional<Currency> lido = Currency::TentarDeTexto(caso.texto, caso.separador);
        ASSERT_EQ(lido.has_value(), caso.interno.has_value());
        if (lido) {
            EXPECT_EQ(lido->ValorInterno(), *caso.interno);
        } else {
            EXPECT_THROW(Currency::DeTexto(caso.texto, caso.separador), ErroConversao);
        }
    }
}

TEST(Currency, FromDoubleRoundsTheDecimalTheNumberStandsFor) {
    EXPECT_EQ(Currency::DeDouble(1.5).ValorInterno(), 15000);
    EXPECT_EQ(Currency::DeDouble(1.15).ValorInterno(), 11500);
    // 2.00005 is 2.0000499999... in binary; it still means the half and rounds up.
    EXPECT_EQ(Currency::DeDouble(2.00005).ValorInterno(), 20001);
    EXPECT_EQ(Currency::DeDouble(-2.00005).ValorInterno(), -20001);
    EXPECT_EQ(Currency::DeDouble(0.1 + 0.2).ValorInterno(), 3000);
    EXPECT_EQ(Currency::DeDouble(1234.5).ParaDouble(), 1234.5);
    EXPECT_EQ(Currency::DeDouble(1e-300).ValorInterno(), 0);
    EXPECT_EQ(Currency::DeDouble(-0.00004).ValorInterno(), 0);
    EXPECT_THROW(Currency::DeDouble(std::nan("")), ErroConversao);
    EXPECT_THROW(Currency::DeDouble(1e300), ErroConversao);
}

struct Formatacao {
    std::int64_t interno;
    int casas;
    const char* texto;
};

TEST(Currency, WritesTheAskedDecimalsWithAPoint) {
    const Formatacao casos[] = {
        {15000, 2, "1.50"},
        {12345, 2, "1.23"},
        {12350, 2, "1.24"},
        {-12350, 2, "-1.24"},
        {-1, 2, "0.00"},
        {5, 3, "0.001"},
        {15000, 0, "2"},
        {15000, 6, "1.500000"},
        {1234500000, 2, "123450.00"},
        {99995, 2, "10.00"},
        {std::numeric_limits<std::int64_t>::min(), 4, "-922337203685477.5808"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(Currency::DeValorInterno(caso.interno).ParaTexto(caso.casas), caso.texto)
            << caso.interno << " " << caso.casas;
    }
}

TEST(Currency, AddsComparesAndRefusesToOverflow) {
    Currency total;
    total += Currency::DeTexto("10.25");
    total += Currency::DeInteiro(5);
    total -= Currency::DeTexto("0.0001");
    EXPECT_EQ(total.ValorInterno(), 152499);
    EXPECT_LT(Currency::DeTexto("-1"), Currency());
    EXPECT_EQ(Currency::DeTexto("1.50"), Currency::DeDouble(1.5));
    EXPECT_EQ((-Currency::DeInteiro(2)).ParaTexto(2), "-2.00");
    const Currency maximo = Currency::DeValorInterno(std::numeric_limits<std::int64_t>::max());
    EXPECT_THROW(maximo + Currency::DeValorInterno(1), ErroConversao);
    EXPECT_THROW(-Currency::DeValorInterno(std::numeric_limits<std::int64_t>::min()),
                 ErroConversao);
    EXPECT_THROW(Currency::DeInteiro(std::numeric_limits<std::int64_t>::max()), ErroConversao);
}

}  // namespace
}  // namespace travio
