#include "platform/Gzip.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/Erro.h"
#include "support/PastaTemporaria.h"
#include "support/Processo.h"

namespace travio {
namespace {

std::string Aleatorio(std::size_t tamanho) {
    std::mt19937 gerador(20240611);
    std::string bytes(tamanho, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(gerador() & 0xFF);
    }
    return bytes;
}

std::string Manifesto(std::size_t repeticoes) {
    std::string texto = "<MDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\">";
    for (std::size_t i = 0; i < repeticoes; ++i) {
        texto += "<infNFe><chNFe>4326121122233300018155001000000" + std::to_string(100000 + i) +
                 "</chNFe></infNFe>";
    }
    return texto + "</MDFe>";
}

struct Amostra {
    const char* nome;
    std::string dados;
};

std::vector<Amostra> Amostras() {
    return {{"vazio", ""},
            {"um byte", "a"},
            {"um bloco exato", std::string(32768, 'x')},
            {"manifesto de varios blocos", Manifesto(5000)},
            {"binario incompressivel", Aleatorio(200000)}};
}

TEST(Gzip, HeaderIsTheFixedOneAndTrailerHoldsCrcAndLength) {
    const std::string gzip = CompactarGzip("abc");
    ASSERT_GE(gzip.size(), 18u);
    EXPECT_EQ(gzip.substr(0, 10), std::string("\x1F\x8B\x08\0\0\0\0\0\0\0", 10));
    // CRC-32 of "abc" is 0x352441C2; the length is 3; both little-endian.
    EXPECT_EQ(gzip.substr(gzip.size() - 8), std::string("\xC2\x41\x24\x35\x03\0\0\0", 8));
}

TEST(Gzip, RoundTripsAndTheSystemGzipReadsTheSame) {
    teste::PastaTemporaria pasta;
    for (const Amostra& amostra : Amostras()) {
        SCOPED_TRACE(amostra.nome);
        const std::string gzip = CompactarGzip(amostra.dados);
        EXPECT_EQ(DescompactarGzip(gzip), amostra.dados);
        const std::string arquivo = pasta.Arquivo("dados.gz");
        teste::GravarTudo(arquivo, gzip);
        const teste::ResultadoProcesso gunzip = teste::Executar({"gzip", "-dc", arquivo});
        EXPECT_EQ(gunzip.status, 0);
        EXPECT_TRUE(gunzip.saida == amostra.dados) << "gzip -dc gave other bytes";
    }
}

TEST(Gzip, ReadsWhatTheSystemGzipWritesWithAFileName) {
    teste::PastaTemporaria pasta;
    const std::string dados = Manifesto(300);
    const std::string arquivo = pasta.Arquivo("manifesto.xml");
    teste::GravarTudo(arquivo, dados);
    ASSERT_EQ(teste::Executar({"gzip", "-9", arquivo}).status, 0);
    EXPECT_EQ(DescompactarGzip(teste::LerTudo(arquivo + ".gz")), dados);
}

TEST(Gzip, DamagedMembersAreRefused) {
    const std::string bom = CompactarGzip(Manifesto(50));
    std::string crcErrado = bom;
    crcErrado[crcErrado.size() - 6] ^= 0x01;
    std::string dadosErrados = bom;
    dadosErrados[12] ^= 0x55;
    const struct {
        const char* nome;
        std::string dados;
    } casos[] = {
        {"vazio", ""},
        {"sem cabecalho", bom.substr(10)},
        {"truncado", bom.substr(0, bom.size() - 3)},
        {"sem o fim dos dados", bom.substr(0, bom.size() / 2)},
        {"crc errado", crcErrado},
        {"dados corrompidos", dadosErrados},
        {"lixo depois do membro", bom + "xyz"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_THROW(DescompactarGzip(caso.dados), Erro);
    }
}

TEST(Gzip, ExpansionBeyondTheLimitStops) {
    const std::string bomba = CompactarGzip(std::string(4u * 1024u * 1024u, '\0'));
    EXPECT_LT(bomba.size(), 10000u);
    try {
        DescompactarGzip(bomba, 1024u * 1024u);
        FAIL() << "no error";
    } catch (const Erro& erro) {
        EXPECT_NE(std::string(erro.what()).find("1048576 bytes"), std::string::npos) << erro.what();
    }
}

TEST(Base64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> vetores[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [dados, esperado] : vetores) {
        EXPECT_EQ(CodificarBase64(dados), esperado) << dados;
    }
}

TEST(Base64, LargeInputIsOneLineAsTheSystemBase64WritesIt) {
    // Larger than one internal slice, and not a multiple of 3.
    const std::string dados = Aleatorio(7u * 1024u * 1024u + 1);
    teste::PastaTemporaria pasta;
    const std::string arquivo = pasta.Arquivo("dados.bin");
    teste::GravarTudo(arquivo, dados);
    const teste::ResultadoProcesso base64 = teste::Executar({"base64", "-w0", arquivo});
    ASSERT_EQ(base64.status, 0);
    const std::string codificado = CodificarBase64(dados);
    EXPECT_EQ(codificado.find('\n'), std::string::npos);
    EXPECT_TRUE(codificado == base64.saida) << "differs from base64 -w0";
}

}  // namespace
}  // namespace travio
