#include "platform/Relogio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace travio {
namespace {

class RelogioTest : public ::testing::Test {
  protected:
    void Zona(const char* zona) {
        setenv("TZ", zona, 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
};

std::time_t Utc(int ano, int mes, int dia, int hora, int minuto, int segundo) {
    std::tm t{};
    t.tm_year = ano - 1900;
    t.tm_mon = mes - 1;
    t.tm_mday = dia;
    t.tm_hour = hora;
    t.tm_min = minuto;
    t.tm_sec = segundo;
    return timegm(&t);
}

TEST_F(RelogioTest, FixedInstantIsReadInTheSystemZone) {
    struct Caso {
        const char* zona;
        std::time_t instante;
        int hora;
        int dia;
        long fuso;
    };
    const Caso casos[] = {
        // Sao Paulo kept daylight saving until 2019.
        {"America/Sao_Paulo", Utc(2018, 1, 15, 1, 30, 0), 23, 14, -2 * 3600},
        {"America/Sao_Paulo", Utc(2018, 7, 15, 1, 30, 0), 22, 14, -3 * 3600},
        {"America/Manaus", Utc(2024, 3, 5, 14, 7, 9), 10, 5, -4 * 3600},
        {"Asia/Kolkata", Utc(2024, 3, 5, 20, 0, 0), 1, 6, 5 * 3600 + 1800},
        {"UTC", Utc(2024, 3, 5, 14, 7, 9), 14, 5, 0},
    };
    for (const auto& caso : casos) {
        Zona(caso.zona);
        RelogioFixo relogio(caso.instante, 45);
        EXPECT_EQ(InstanteAgora().segundos, caso.instante) << caso.zona;
        EXPECT_EQ(InstanteAgora().milissegundos, 45);
        std::tm local = HoraLocalAgora();
        EXPECT_EQ(local.tm_hour, caso.hora) << caso.zona;
        EXPECT_EQ(local.tm_mday, caso.dia) << caso.zona;
        EXPECT_EQ(FusoSistemaAgora(), caso.fuso) << caso.zona;
    }
}

TEST_F(RelogioTest, TimeAtAFixedOffsetIgnoresTheSystemZone) {
    struct Caso {
        long fuso;
        int hora;
        int minuto;
        int dia;
    };
    const Caso casos[] = {
        {-3 * 3600, 23, 7, 4},
        {0, 2, 7, 5},
        {5 * 3600 + 1800, 7, 37, 5},
    };
    for (const char* zona : {"UTC", "Asia/Tokyo", "America/Sao_Paulo"}) {
        Zona(zona);
        for (const auto& caso : casos) {
            std::tm hora = HoraNoFuso(Utc(2024, 3, 5, 2, 7, 9), caso.fuso);
            EXPECT_EQ(hora.tm_hour, caso.hora) << zona << " " << caso.fuso;
            EXPECT_EQ(hora.tm_min, caso.minuto) << zona << " " << caso.fuso;
            EXPECT_EQ(hora.tm_mday, caso.dia) << zona << " " << caso.fuso;
            EXPECT_EQ(hora.tm_sec, 9);
            EXPECT_EQ(hora.tm_gmtoff, caso.fuso);
        }
    }
}

TEST_F(RelogioTest, NestedFixedClocksRestoreTheOuterOneThenTheRunningClock) {
    const std::time_t antes = InstanteAgora().segundos;
    {
        RelogioFixo fora(Utc(2018, 10, 31, 23, 59, 0));
        {
            RelogioFixo dentro(Utc(2018, 11, 1, 0, 1, 0));
            EXPECT_EQ(InstanteAgora().segundos, Utc(2018, 11, 1, 0, 1, 0));
        }
        EXPECT_EQ(InstanteAgora().segundos, Utc(2018, 10, 31, 23, 59, 0));
    }
    const Instante depois = InstanteAgora();
    EXPECT_GE(depois.segundos, antes);
    EXPECT_GE(depois.milissegundos, 0);
    EXPECT_LT(depois.milissegundos, 1000);
}

}  // namespace
}  // namespace travio
