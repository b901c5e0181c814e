#include "import/LeitorTXT.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Erro.h"

namespace travio {
namespace {

const bool kObrigatorio = true;
const bool kOpcional = false;

std::string MensagemDe(const std::function<void()>& leitura) {
    try {
        leitura();
    } catch (const Erro& erro) {
        return erro.what();
    }
    return "(no error)";
}

TEST(SepararCampos, EveryTextBetweenSeparatorsIsAFieldUntrimmed) {
    const std::vector<std::pair<std::string, TCampos>> casos = {
        {"", {""}},
        {"TOT", {"TOT"}},
        {"LACRES|", {"LACRES", ""}},
        {"|A||B", {"", "A", "", "B"}},
        {" IDE | 43 ", {" IDE ", " 43 "}},
        {"A|\t|\x01", {"A", "\t", "\x01"}},
    };
    for (const auto& [linha, esperado] : casos) {
        EXPECT_EQ(SepararCampos(linha, '|'), esperado) << linha;
    }
}

struct CasoMensagem {
    const char* caso;
    std::function<void()> leitura;
    std::string mensagem;
};

TEST(LeitoresDeCampo, RequiredFieldsFailWithTheirThreeMessages) {
    const TCampos linha = {"TAG",       "   ",   "12 ",        "",        "1.234,56",
                           "1,234.56",  "1.2.3", "2024-02-30", "2024-02", "2024-03-05T24:00:00",
                           "2024-03-05"};
    const std::vector<CasoMensagem> casos = {
        {"missing text", [&] { LerCampoTexto(linha, "xNome", 11, kObrigatorio); },
         "Nao encontrado campo #12 (xNome)."},
        {"blank text", [&] { LerCampoTexto(linha, "xNome", 1, kObrigatorio); },
         "Conteudo obrigatorio vazio do campo #2 (xNome):    "},
        {"empty text", [&] { LerCampoTexto(linha, "nLacre", 3, kObrigatorio); },
         "Conteudo obrigatorio vazio do campo #4 (nLacre): "},
        {"missing integer", [&] { LerCampoInteiro(linha, "tara", 20, kObrigatorio); },
         "Nao encontrado campo #21 (tara)."},
        {"integer with trailing blank", [&] { LerCampoInteiro(linha, "tara", 2, kObrigatorio); },
         "Erro ao converter campo #3 (tara): 12 "},
        {"empty integer", [&] { LerCampoInteiro(linha, "cUF", 3, kObrigatorio); },
         "Erro ao converter campo #4 (cUF): "},
        {"blank integer", [&] { LerCampoInteiro(linha, "cUF", 1, kObrigatorio); },
         "Erro ao converter campo #2 (cUF):    "},
        {"missing money", [&] { LerCampoMoeda(linha, "vCarga", 11, kObrigatorio); },
         "Nao encontrado campo #12 (vCarga)."},
        {"money with thousands point", [&] { LerCampoMoeda(linha, "vCarga", 4, kObrigatorio); },
         "Erro ao converter campo #5 (vCarga): 1.234,56"},
        {"money with thousands comma", [&] { LerCampoMoeda(linha, "vNF", 5, kObrigatorio); },
         "Erro ao converter campo #6 (vNF): 1,234.56"},
        {"missing decimal", [&] { LerCampoDecimal(linha, "qCarga", 11, kObrigatorio); },
         "Nao encontrado campo #12 (qCarga)."},
        {"decimal with two points", [&] { LerCampoDecimal(linha, "qCarga", 6, kObrigatorio); },
         "Erro ao converter campo #7 (qCarga): 1.2.3"},
        {"missing date", [&] { LerCampoData(linha, "dEmi", 11, kObrigatorio); },
         "Nao encontrado campo #12 (dEmi)."},
        {"30 February", [&] { LerCampoData(linha, "dEmi", 7, kObrigatorio); },
         "Erro ao converter campo #8 (dEmi): 2024-02-30"},
        {"date too short", [&] { LerCampoData(linha, "dEmi", 8, kObrigatorio); },
         "Erro ao converter campo #9 (dEmi): 2024-02"},
        {"missing date-time", [&] { LerCampoDataHora(linha, "dhEmi", 11, kObrigatorio); },
         "Nao encontrado campo #12 (dhEmi)."},
        {"hour 24", [&] { LerCampoDataHora(linha, "dhEmi", 9, kObrigatorio); },
         "Erro ao converter campo #10 (dhEmi): 2024-03-05T24:00:00"},
        {"date-time without time", [&] { LerCampoDataHora(linha, "dhEmi", 10, kObrigatorio); },
         "Erro ao converter campo #11 (dhEmi): 2024-03-05"},
        {"30 February at noon", [&] { LerCampoDataHora(linha, "dhEmi", 7, kObrigatorio); },
         "Erro ao converter campo #8 (dhEmi): 2024-02-30"},
        {"missing offset", [&] { LerCampoFusoHorario(linha, "dhEmi", 11, kObrigatorio); },
         "Nao encontrado campo #12 (dhEmi)."},
    };
    for (const CasoMensagem& caso : casos) {
        EXPECT_EQ(MensagemDe(caso.leitura), caso.mensagem) << caso.caso;
    }
}

TEST(LeitoresDeCampo, ConversionFailuresAreConversionErrors) {
    EXPECT_THROW(LerCampoInteiro({"T", "x"}, "n", 1, kObrigatorio), ErroConversao);
    EXPECT_THROW(LerCampoData({"T", "x"}, "d", 1, kObrigatorio), ErroConversao);
}

TEST(LeitoresDeCampo, OptionalFieldsMissingOrBlankGiveTheirEmptyValue) {
    const TCampos linha = {"TAG", "", "   ", "\t"};
    for (std::size_t posicao = 1; posicao <= linha.size(); ++posicao) {
        SCOPED_TRACE(posicao);
        EXPECT_EQ(LerCampoInteiro(linha, "n", posicao, kOpcional), 0);
        EXPECT_EQ(LerCampoMoeda(linha, "n", posicao, kOpcional), Currency());
        EXPECT_EQ(LerCampoDecimal(linha, "n", posicao, kOpcional), 0.0);
        EXPECT_EQ(LerCampoData(linha, "n", posicao, kOpcional), TDateTime());
        EXPECT_EQ(LerCampoDataHora(linha, "n", posicao, kOpcional), TDateTime());
        EXPECT_EQ(LerCampoFusoHorario(linha, "n", posicao, kOpcional), "");
        EXPECT_EQ(LerCampoTexto(linha, "n", posicao, kOpcional), "");
    }
}

TEST(LeitoresDeCampo, OptionalFieldsThatDoNotConvertFailLikeRequiredOnes) {
    const TCampos linha = {"TAG", "90220-005", "1 2",        "1.234,56",   "-30.027.700",
                           "nan", "inf",       "2024-02-30", "2024-03-05", "12 "};
    const std::vector<CasoMensagem> casos = {
        {"postcode with a dash", [&] { LerCampoInteiro(linha, "CEP", 1, kOpcional); },
         "Erro ao converter campo #2 (CEP): 90220-005"},
        {"integer with a blank inside", [&] { LerCampoInteiro(linha, "qCTe", 2, kOpcional); },
         "Erro ao converter campo #3 (qCTe): 1 2"},
        {"integer with a trailing blank", [&] { LerCampoInteiro(linha, "PIN", 9, kOpcional); },
         "Erro ao converter campo #10 (PIN): 12 "},
        {"money with thousands point", [&] { LerCampoMoeda(linha, "vCarga", 3, kOpcional); },
         "Erro ao converter campo #4 (vCarga): 1.234,56"},
        {"latitude with two points", [&] { LerCampoDecimal(linha, "latitude", 4, kOpcional); },
         "Erro ao converter campo #5 (latitude): -30.027.700"},
        {"not a number", [&] { LerCampoDecimal(linha, "latitude", 5, kOpcional); },
         "Erro ao converter campo #6 (latitude): nan"},
        {"infinity", [&] { LerCampoMoeda(linha, "vNF", 6, kOpcional); },
         "Erro ao converter campo #7 (vNF): inf"},
        {"30 February", [&] { LerCampoData(linha, "dEmi", 7, kOpcional); },
         "Erro ao converter campo #8 (dEmi): 2024-02-30"},
        {"date-time without time", [&] { LerCampoDataHora(linha, "dhEmi", 8, kOpcional); },
         "Erro ao converter campo #9 (dhEmi): 2024-03-05"},
    };
    for (const CasoMensagem& caso : casos) {
        EXPECT_EQ(MensagemDe(caso.leitura), caso.mensagem) << caso.caso;
    }
    EXPECT_THROW(LerCampoInteiro(linha, "CEP", 1, kOpcional), ErroConversao);
}

TEST(LerCampoTexto, TrimsBlanksAndControlCharacters) {
    EXPECT_EQ(LerCampoTexto({"T", " \t Rua das Flores\x01 "}, "xLgr", 1, kObrigatorio),
              "Rua das Flores");
    // Windows-1252 letters are not blanks.
    EXPECT_EQ(LerCampoTexto({"T", "S\xE3o Paulo "}, "xMun", 1, kObrigatorio), "S\xE3o Paulo");
}

TEST(LerCampoInteiro, ReadsThirtyTwoBitDecimalsWithBlanksBefore) {
    const std::vector<std::pair<std::string, std::int32_t>> casos = {
        {"42", 42},
        {"  42", 42},
        {"-7", -7},
        {"+7", 7},
        {"0012", 12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& [texto, valor] : casos) {
        EXPECT_EQ(LerCampoInteiro({"T", texto}, "n", 1, kObrigatorio), valor) << texto;
    }
    for (const char* texto : {"2147483648", "1.000", "1,000", "0x1F", "12a", "- 1", "+"}) {
        EXPECT_THROW(LerCampoInteiro({"T", texto}, "n", 1, kObrigatorio), ErroConversao) << texto;
    }
}

TEST(LerCampoMoeda, PointOrCommaIsTheDecimalSeparator) {
    const std::vector<std::pair<std::string, std::int64_t>> casos = {
        {"12.5", 125000}, {"12,5", 125000},          {" 3.25 ", 32500},
        {"-0.5", -5000},  {"185430.50", 1854305000}, {"1.23456", 12346},  // four decimals, rounded
        {"7", 70000},
    };
    for (const auto& [texto, interno] : casos) {
        EXPECT_EQ(LerCampoMoeda({"T", texto}, "v", 1, kObrigatorio).ValorInterno(), interno)
            << texto;
    }
    for (const char* texto : {"1.234.567", "1.234,56", "1,234.56", "12.5e2", "R$ 10", ""}) {
        EXPECT_THROW(LerCampoMoeda({"T", texto}, "v", 1, kObrigatorio), ErroConversao) << texto;
    }
}

TEST(LerCampoDecimal, PointOrCommaIsTheDecimalSeparator) {
    const std::vector<std::pair<std::string, double>> casos = {
        {"-23.5", -23.5}, {"-46,6", -46.6},  {" 12450.0000 ", 12450.0},
        {"7", 7.0},       {"1.5E3", 1500.0}, {".5", 0.5},
    };
    for (const auto& [texto, valor] : casos) {
        EXPECT_DOUBLE_EQ(LerCampoDecimal({"T", texto}, "q", 1, kObrigatorio), valor) << texto;
    }
    for (const char* texto : {"1.2.3", "1,000.5", "nan", "inf", "1e999", "1e", "-", "0x10", ""}) {
        EXPECT_THROW(LerCampoDecimal({"T", texto}, "q", 1, kObrigatorio), ErroConversao) << texto;
    }
}

TEST(LerCampoData, TakesYearMonthAndDayAtTheirPlaces) {
    const TDateTime esperada = EncodeDate(2024, 3, 5);
    for (const char* texto : {"2024-03-05", "2024/03/05", "2024.03.05xx", "2024-03-05T10:11:12"}) {
        EXPECT_EQ(LerCampoData({"T", texto}, "dEmi", 1, kObrigatorio), esperada) << texto;
    }
    EXPECT_EQ(LerCampoData({"T", "2024-02-29"}, "dEmi", 1, kObrigatorio), EncodeDate(2024, 2, 29));
    for (const char* texto : {"2023-02-29", "2024-13-01", "2024-00-10", "05/03/2024", "2024-3-5"}) {
        EXPECT_THROW(LerCampoData({"T", texto}, "dEmi", 1, kObrigatorio), ErroConversao) << texto;
    }
}

TEST(LerCampoDataHora, IgnoresWhatFollowsTheSeconds) {
    const TDateTime esperada = EncodeDateTime(2024, 3, 5, 14, 7, 9);
    for (const char* texto : {"2024-03-05T14:07:09", "2024-03-05T14:07:09-03:00",
                              "2024-03-05 14:07:09.987", "2024-03-05T14:07:09 anything"}) {
        EXPECT_EQ(LerCampoDataHora({"T", texto}, "dhEmi", 1, kObrigatorio), esperada) << texto;
    }
    for (const char* texto : {"2024-03-05T14:07", "2024-03-05T14:60:00", "2024-03-05T14:07:60"}) {
        EXPECT_THROW(LerCampoDataHora({"T", texto}, "dhEmi", 1, kObrigatorio), ErroConversao)
            << texto;
    }
}

TEST(LerCampoFusoHorario, IsTheSignedLastSixCharacters) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"2024-03-05T14:07:09-03:00", "-03:00"},
        {"2024-03-05T14:07:09+05:30", "+05:30"},
        {"2024-03-05T14:07:09", ""},
        {"2024-03-05T14:07:09Z", ""},
        {"-03:00", "-03:00"},
        {"-0300", ""},  // too short to hold an offset
        {"", ""},
        // Blanks and line-end debris after the offset are no part of it.
        {"2024-03-05T14:07:09-03:00 ", "-03:00"},
        {"2024-03-05T14:07:09-02:00\t \r", "-02:00"},
        {"2024-03-05T14:07:09 ", ""},
    };
    for (const auto& [texto, fuso] : casos) {
        EXPECT_EQ(LerCampoFusoHorario({"T", texto}, "dhEmi", 1, kObrigatorio), fuso) << texto;
    }
}

}  // namespace
}  // namespace travio
