#include "document/DataHora.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <utility>

#include "platform/Erro.h"
#include "platform/Relogio.h"

namespace travio {
namespace {

struct DataConhecida {
    TComponentesDataHora componentes;
    double valor;
};

TEST(DataHora, EncodesToTheDaysSince1899December30) {
    const DataConhecida casos[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1899, 12, 30, 12, 0, 0, 0}, 0.5},
        {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
        {{2000, 1, 1, 0, 0, 0, 0}, 36526.0},
        {{2024, 3, 5, 18, 0, 0, 0}, 45356.75},
        {{2024, 2, 29, 0, 0, 0, 0}, 45351.0},
        // Before the origin the fraction still adds time of day.
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
        {{1, 1, 1, 0, 0, 0, 0}, -693593.0},
        {{9999, 12, 31, 0, 0, 0, 0}, 2958465.0},
    };
    for (const auto& caso : casos) {
        const auto& c = caso.componentes;
        SCOPED_TRACE(caso.valor);
        EXPECT_DOUBLE_EQ(
            EncodeDateTime(c.ano, c.mes, c.dia, c.hora, c.minuto, c.segundo, c.milissegundo).valor,
            caso.valor);
        EXPECT_EQ(DecodeDateTime(TDateTime{caso.valor}), c);
    }
}

TEST(DataHora, RejectsComponentsOutOfRange) {
    const TComponentesDataHora casos[] = {
        {2024, 13, 1, 0, 0, 0, 0},   {2024, 0, 1, 0, 0, 0, 0},  {2023, 2, 29, 0, 0, 0, 0},
        {2024, 2, 30, 0, 0, 0, 0},   {2024, 4, 31, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0},
        {1900, 2, 29, 0, 0, 0, 0},   {0, 1, 1, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0},
        {2024, 1, 1, 24, 0, 0, 0},   {2024, 1, 1, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 60, 0},
        {2024, 1, 1, 0, 0, 0, 1000}, {2024, 1, 1, -1, 0, 0, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.ano) + "-" + std::to_string(c.mes) + "-" +
                     std::to_string(c.dia) + " " + std::to_string(c.hora) + ":" +
                     std::to_string(c.minuto) + ":" + std::to_string(c.segundo) + "." +
                     std::to_string(c.milissegundo));
        EXPECT_FALSE(
            TryEncodeDateTime(c.ano, c.mes, c.dia, c.hora, c.minuto, c.segundo, c.milissegundo));
        EXPECT_THROW(
            EncodeDateTime(c.ano, c.mes, c.dia, c.hora, c.minuto, c.segundo, c.milissegundo),
            ErroConversao);
    }
}

TEST(DataHora, RoundTripsSecondsAcrossTheDayOnDatesFarApart) {
    const TComponentesDataHora datas[] = {
        {1, 1, 1, 0, 0, 0, 0},    {1899, 12, 29, 0, 0, 0, 0}, {1899, 12, 30, 0, 0, 0, 0},
        {2020, 9, 8, 0, 0, 0, 0}, {2024, 2, 29, 0, 0, 0, 0},  {9999, 12, 31, 0, 0, 0, 0},
    };
    for (const auto& d : datas) {
        for (int segundoDoDia = 0; segundoDoDia < 86400; segundoDoDia += 7) {
            // Step 7 meets every second and minute value; the last step lands on 23:59:59.
            const int s = segundoDoDia + 7 >= 86400 ? 86399 : segundoDoDia;
            const TComponentesDataHora esperado{d.ano,       d.mes,  d.dia, s / 3600,
                                                s / 60 % 60, s % 60, 0};
            const TDateTime valor =
                EncodeDateTime(esperado.ano, esperado.mes, esperado.dia, esperado.hora,
                               esperado.minuto, esperado.segundo);
            ASSERT_EQ(DecodeDateTime(valor), esperado) << valor.valor;
        }
    }
}

TEST(DataHora, KeepsMillisecondsAndRoundsOnlyWhatTrulyReachesMidnight) {
    const TDateTime quaseMeiaNoite = EncodeDateTime(2024, 12, 31, 23, 59, 59, 999);
    EXPECT_EQ(DecodeDateTime(quaseMeiaNoite),
              (TComponentesDataHora{2024, 12, 31, 23, 59, 59, 999}));
    const TDateTime meiaNoite = EncodeDate(2025, 1, 1);
    const TDateTime umDecimoDeMilissegundoAntes{meiaNoite.valor - 1e-4 / 86400000.0 * 1000};
    EXPECT_EQ(DecodeDateTime(umDecimoDeMilissegundoAntes),
              (TComponentesDataHora{2025, 1, 1, 0, 0, 0, 0}));
}

TEST(DataHora, DecodeRejectsValuesOutsideTheSupportedDates) {
    EXPECT_THROW(DecodeDateTime(TDateTime{3e6}), ErroConversao);
    EXPECT_THROW(DecodeDateTime(TDateTime{-700000.0}), ErroConversao);
    EXPECT_THROW(DecodeDateTime(TDateTime{std::numeric_limits<double>::quiet_NaN()}),
                 ErroConversao);
}

TEST(DataHora, DatePartDropsTheTimeOnBothSidesOfTheOrigin) {
    EXPECT_EQ(SomenteData(EncodeDateTime(2024, 3, 5, 14, 7, 9)), EncodeDate(2024, 3, 5));
    EXPECT_EQ(SomenteData(TDateTime{-1.25}).valor, -1.0);
}

TEST(DataHora, FormatsTheShapesTheProgramWrites) {
    const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    EXPECT_EQ(DataHoraXML(t), "2024-03-05T14:07:09");
    EXPECT_EQ(DataXML(t), "2024-03-05");
    EXPECT_EQ(HoraXML(t), "14:07:09");
    EXPECT_EQ(DataHoraBR(t), "05/03/2024 14:07:09");
    EXPECT_EQ(DataBR(t), "05/03/2024");
    // "mm" after the hour is minutes; before it, the month.
    EXPECT_EQ(FormatarDataHora("dd/MM/yyyy hh:mm:ss", t), "05/03/2024 14:07:09");
    EXPECT_EQ(FormatarDataHora("yyyymmdd-hhnnss.zzz", t), "20240305-140709.045");
    EXPECT_EQ(FormatarDataHora("[yy]", EncodeDate(7, 1, 2)), "[07]");
    EXPECT_EQ(DataXML(TDateTime{}), "1899-12-30");
}

TEST(DataHora, NowIsTheClockInTheSystemZoneToTheMillisecond) {
    setenv("TZ", "America/Sao_Paulo", 1);
    tzset();
    {
        // 2024-03-05 17:07:09.045 UTC
        RelogioFixo relogio(1709658429, 45);
        EXPECT_EQ(Agora(), EncodeDateTime(2024, 3, 5, 14, 7, 9, 45));
        EXPECT_EQ(Hoje(), EncodeDate(2024, 3, 5));
    }
    unsetenv("TZ");
    tzset();
}

TEST(DataHora, NowInAnOffsetIsTheSameInstantWhateverTheSystemZone) {
    struct Caso {
        const char* zona;
        const char* fuso;
        TDateTime esperado;
    };
    // 2024-03-05 02:07:09.045 UTC: the day differs between UTC and Brazil.
    const Caso casos[] = {
        {"UTC", "-03:00", EncodeDateTime(2024, 3, 4, 23, 7, 9, 45)},
        {"Asia/Tokyo", "-03:00", EncodeDateTime(2024, 3, 4, 23, 7, 9, 45)},
        {"America/Sao_Paulo", "-03:00", EncodeDateTime(2024, 3, 4, 23, 7, 9, 45)},
        {"UTC", "-02:00", EncodeDateTime(2024, 3, 5, 0, 7, 9, 45)},
        {"UTC", "+05:30", EncodeDateTime(2024, 3, 5, 7, 37, 9, 45)},
        {"UTC", "+00:00", EncodeDateTime(2024, 3, 5, 2, 7, 9, 45)},
        // Not an offset: the system's local time.
        {"America/Manaus", "", EncodeDateTime(2024, 3, 4, 22, 7, 9, 45)},
        {"America/Manaus", "-3", EncodeDateTime(2024, 3, 4, 22, 7, 9, 45)},
        {"America/Manaus", "-03:60", EncodeDateTime(2024, 3, 4, 22, 7, 9, 45)},
    };
    RelogioFixo relogio(1709604429, 45);
    for (const auto& caso : casos) {
        setenv("TZ", caso.zona, 1);
        tzset();
        EXPECT_EQ(DataHoraXML(AgoraNoFuso(caso.fuso)), DataHoraXML(caso.esperado))
            << caso.zona << " " << caso.fuso;
        EXPECT_EQ(AgoraNoFuso(caso.fuso), caso.esperado) << caso.zona << " " << caso.fuso;
    }
    unsetenv("TZ");
    tzset();
}

TEST(DataHora, OffsetTextsGiveTheirSeconds) {
    const std::pair<const char*, std::optional<long>> casos[] = {
        {"-03:00", -10800}, {"+05:30", 19800}, {"-00:00", 0},  {"+14:00", 50400},
        {"-03:00 ", {}},    {"-3:00", {}},     {"03:00", {}},  {"-03h00", {}},
        {"", {}},           {"-0a:00", {}},    {"-24:00", {}}, {"-03:60", {}},
    };
    for (const auto& [texto, esperado] : casos) {
        EXPECT_EQ(SegundosDoFuso(texto), esperado) << texto;
    }
}

TEST(DataHora, NowIsTodayAtSomeTime) {
    const TDateTime agora = Agora();
    EXPECT_GT(agora.valor, EncodeDate(2020, 1, 1).valor);
    EXPECT_EQ(Hoje(), SomenteData(Hoje()));
}

}  // namespace
}  // namespace travio
