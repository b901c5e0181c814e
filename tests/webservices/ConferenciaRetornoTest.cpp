#include "webservices/ConferenciaRetorno.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/Erro.h"

// The date-times of an answer are checked by hand; the published schema's own pattern, read from
// the package, is the judge of what must pass.
namespace travio {
namespace {

std::string PadraoDoSchema() {
    std::ifstream arquivo(std::string(TRAVIO_SCHEMAS_DIR) + "/tiposGeralMDFe_v3.00.xsd");
    const std::string texto((std::istreambuf_iterator<char>(arquivo)), {});
    const std::size_t tipo = texto.find("name=\"TDateTimeUTC\"");
    const std::string marca = "<xs:pattern value=\"";
    const std::size_t inicio = texto.find(marca, tipo);
    const std::size_t fim = texto.find('"', inicio + marca.size());
    EXPECT_NE(tipo, std::string::npos);
    EXPECT_NE(inicio, std::string::npos);
    return texto.substr(inicio + marca.size(), fim - inicio - marca.size());
}

bool Aceita(const std::string& valor) {
    try {
        ConferirDataHora(valor, "dhRecbto");
        return true;
    } catch (const Erro&) {
        return false;
    }
}

std::vector<std::string> Dois(int de, int ate) {
    std::vector<std::string> pares;
    for (int i = de; i <= ate; ++i) {
        pares.push_back((i < 10 ? "0" : "") + std::to_string(i));
    }
    return pares;
}

void CompararComOSchema(const std::vector<std::string>& valores) {
    const std::regex padrao(PadraoDoSchema());
    for (const std::string& valor : valores) {
        EXPECT_EQ(Aceita(valor), std::regex_match(valor, padrao)) << valor;
    }
}

TEST(ConferirDataHora, EveryDayOfLeapAndCommonYearsAsTheSchemaJudges) {
    std::vector<std::string> meses = Dois(0, 13);
    meses.insert(meses.end(), {"0,", "1,", ",1", "-1", "1a"});
    std::vector<std::string> dias = Dois(0, 32);
    dias.insert(dias.end(), {"3,", "+1"});
    std::vector<std::string> valores;
    for (const std::string ano : {"1999", "2000", "2023", "2024", "2026", "2099", "2100", "21a0"}) {
        for (const std::string& mes : meses) {
            for (const std::string& dia : dias) {
                valores.push_back(ano + "-" + mes + "-" + dia + "T10:00:01-03:00");
            }
        }
    }
    CompararComOSchema(valores);
    EXPECT_TRUE(Aceita("2024-02-29T10:00:01-03:00"));
    EXPECT_FALSE(Aceita("2026-02-29T10:00:01-03:00"));
}

TEST(ConferirDataHora, TimesAndOffsetsAsTheSchemaJudges) {
    std::vector<std::string> horas = Dois(0, 25);
    horas.push_back("1:");
    std::vector<std::string> valores;
    for (const std::string& hora : horas) {
        for (const std::string minuto : {"00", "59", "60", "5a"}) {
            valores.push_back("2026-12-13T" + hora + ":" + minuto + ":" + minuto + "-03:00");
        }
    }
    for (const std::string sinal : {"-", "+", ",", " ", "Z"}) {
        for (const std::string& fuso : Dois(0, 14)) {
            for (const std::string minutos : {"00", "30"}) {
                valores.push_back("2026-12-13T10:00:01" + sinal + fuso + ":" + minutos);
            }
        }
    }
    valores.insert(
        valores.end(),
        {"", "2026-12-13T10:00:01", "2026-12-13T10:00:01Z", "2026-12-13 10:00:01-03:00",
         "2026-12-13T10:00:01-03:000", "2026-12-13T10:00:01-0300", "2026-12-13T10:00:01.5-03:00",
         " 2026-12-13T10:00:01-03:00", "2026-12-13T10-00-01-03:00", "2026-12-13T10:00:01-03-00"});
    CompararComOSchema(valores);
}

}  // namespace
}  // namespace travio
