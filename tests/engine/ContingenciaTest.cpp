#include "engine/Contingencia.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/Relogio.h"

namespace travio {
namespace {

std::time_t Utc(int ano, int mes, int dia, int hora, int minuto) {
    std::tm t{};
    t.tm_year = ano - 1900;
    t.tm_mon = mes - 1;
    t.tm_mday = dia;
    t.tm_hour = hora;
    t.tm_min = minuto;
    return timegm(&t);
}

std::string Assinado(const std::string& dhEmi) {
    return "<MDFe><infMDFe><ide><dhEmi>" + dhEmi + "</dhEmi></ide></infMDFe></MDFe>";
}

TEST(Contingencia, FormOfEmissionIsTheKeysThirtyFifthDigit) {
    const std::string normal =
        "4324031234567800019558001000001523148213576"
        "1";
    std::string contingencia = normal;
    contingencia[34] = '2';
    EXPECT_FALSE(ChaveEmContingencia(normal));
    EXPECT_TRUE(ChaveEmContingencia(contingencia));
    EXPECT_FALSE(ChaveEmContingencia(contingencia.substr(1)));
}

TEST(Contingencia, EmissionIsReadWithTheOffsetItWasWrittenWith) {
    const auto emissao = EmissaoDoAssinado(Assinado("2024-03-05T08:30:00-04:00"));
    ASSERT_TRUE(emissao);
    EXPECT_EQ(emissao->fuso, "-04:00");
    EXPECT_EQ(PrazoDeTransmissao(*emissao), "12/03/2024 08:30");
    // Across a month's end, on the issuer's clock.
    EXPECT_EQ(PrazoDeTransmissao(*EmissaoDoAssinado(Assinado("2024-02-27T23:59:00-03:00"))),
              "05/03/2024 23:59");
    for (const char* ruim : {"", "2024-03-05T08:30:00", "2024-13-05T08:30:00-03:00",
                             "2024-03-05 08:30:00-03:00", "2024-03-05T08:3x:00-03:00"}) {
        EXPECT_FALSE(EmissaoDoAssinado(Assinado(ruim))) << ruim;
    }
}

// The fixed clock reads UTC; the manifest was issued at 08:30 at UTC-3, 11:30 UTC.
TEST(Contingencia, NoticeFromHour144AndDeadlinePassedAfterHour168) {
    const auto emissao = EmissaoDoAssinado(Assinado("2024-03-05T08:30:00-03:00"));
    ASSERT_TRUE(emissao);
    const std::string termina =
        "Aviso: o prazo para transmitir o MDF-e emitido em contingencia termina em 12/03/2024 "
        "08:30";
    const std::string terminou =
        "Aviso: o prazo de 168 horas para transmitir o MDF-e emitido em contingencia terminou em "
        "12/03/2024 08:30";
    const struct {
        std::time_t agora;
        std::string aviso;
    } casos[] = {
        {Utc(2024, 3, 5, 11, 30), ""},
        {Utc(2024, 3, 11, 11, 29), ""},  // 143 h 59 min
        {Utc(2024, 3, 11, 11, 30), termina},
        {Utc(2024, 3, 12, 11, 30), termina},  // exactly 168 h: still within
        {Utc(2024, 3, 12, 11, 31), terminou},
        {Utc(2024, 4, 1, 0, 0), terminou},
    };
    for (const auto& caso : casos) {
        const RelogioFixo relogio(caso.agora);
        EXPECT_EQ(AvisoDePrazo(*emissao).value_or(""), caso.aviso) << caso.agora;
    }
}

}  // namespace
}  // namespace travio
