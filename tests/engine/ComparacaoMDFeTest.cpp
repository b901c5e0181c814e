#include "engine/ComparacaoMDFe.h"

#include <gtest/gtest.h>

#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {
namespace {

// A small manifest: what each signing draws (key, code, check digit, QR code, signature) and
// what the caller gives (plate, drivers).
std::string Manifesto(const std::string& chave, const std::string& cMDF,
                      const std::string& condutores, const std::string& placa = "IWA3B45") {
    return "<MDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\"><infMDFe versao=\"3.00\" "
           "Id=\"MDFe" +
           chave + "\"><ide><cUF>43</cUF><cMDF>" + cMDF + "</cMDF><cDV>" + chave.substr(43) +
           "</cDV><nMDF>1523</nMDF></ide><infModal versaoModal=\"3.00\"><rodo><veicTracao>"
           "<placa>" +
           placa + "</placa>" + condutores +
           "</veicTracao></rodo></infModal></infMDFe><infMDFeSupl><qrCodMDFe>chMDFe=" + chave +
           "</qrCodMDFe></infMDFeSupl><Signature><DigestValue>" + chave.substr(0, 8) +
           "</DigestValue></Signature></MDFe>";
}

const std::string kChaveA = "43240312345678000195580010000015231482135769";
const std::string kChaveB = "43240312345678000195580010000015231999999991";
const std::string kUm = "<condutor><xNome>Joao</xNome><CPF>12345678909</CPF></condutor>";
const std::string kDois = kUm + "<condutor><xNome>Ana</xNome><CPF>98765432100</CPF></condutor>";

TEST(ComparacaoMDFe, WhatTheSigningDrawsIsNoDifference) {
    struct Caso {
        std::string nome;
        std::string informado;
        bool codigoSorteado;
        std::vector<std::string> esperadas;
    };
    const std::string autorizado = Manifesto(kChaveA, "48213576", kUm);
    const Caso casos[] = {
        {"mesmo texto", autorizado, false, {}},
        {"outra chave, codigo sorteado", Manifesto(kChaveB, "99999999", kUm), true, {}},
        {"outro codigo dado pelo chamador",
         Manifesto(kChaveB, "99999999", kUm),
         false,
         {"ide/cMDF: autorizado '48213576', informado '99999999'"}},
        {"placa",
         Manifesto(kChaveB, "99999999", kUm, "QQA1B23"),
         true,
         {"infModal/rodo/veicTracao/placa: autorizado 'IWA3B45', informado 'QQA1B23'"}},
        {"condutor a mais",
         Manifesto(kChaveB, "1", kDois),
         true,
         {"infModal/rodo/veicTracao/condutor[2]: autorizado (ausente), informado (grupo)"}},
        {"sem assinatura nem QR code, com declaracao",
         "<?xml version=\"1.0\"?>" +
             Substituir(Substituir(autorizado,
                                   "<Signature><DigestValue>43240312</DigestValue>"
                                   "</Signature>",
                                   ""),
                        "<infMDFeSupl><qrCodMDFe>chMDFe=" + kChaveA + "</qrCodMDFe></infMDFeSupl>",
                        ""),
         false,
         {}},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(DiferencasDeConteudo(autorizado, caso.informado, caso.codigoSorteado),
                  caso.esperadas)
            << caso.nome;
    }
}

TEST(ComparacaoMDFe, HashOfTheCSRTFollowsTheKeyOnlyWhenTheCodeIsDrawn) {
    // The hash is taken over the key: a drawn code gives another one for the same content.
    const auto comHash = [](const std::string& chave, const std::string& cMDF,
                            const std::string& hash) {
        return Substituir(Manifesto(chave, cMDF, kUm), "</infModal>",
                          "</infModal><infRespTec><CNPJ>11222333000181</CNPJ><idCSRT>001</idCSRT>"
                          "<hashCSRT>" +
                              hash + "</hashCSRT></infRespTec>");
    };
    const std::string autorizado = comHash(kChaveA, "48213576", "M6hLioRVKFtJ09lEUKDnejDbx40=");
    const std::string outroHash = comHash(kChaveB, "99999999", "MmiBA8NQe/q4lSuCW0mdrZKbDfY=");
    EXPECT_EQ(DiferencasDeConteudo(autorizado, outroHash, true), std::vector<std::string>{});
    EXPECT_EQ(DiferencasDeConteudo(
                  autorizado, comHash(kChaveA, "48213576", "MmiBA8NQe/q4lSuCW0mdrZKbDfY="), false),
              std::vector<std::string>{"infRespTec/hashCSRT: autorizado "
                                       "'M6hLioRVKFtJ09lEUKDnejDbx40=', informado "
                                       "'MmiBA8NQe/q4lSuCW0mdrZKbDfY='"});
    EXPECT_EQ(DiferencasDeConteudo(autorizado, Manifesto(kChaveB, "99999999", kUm), true),
              std::vector<std::string>{"infRespTec: autorizado (grupo), informado (ausente)"});
}

TEST(ComparacaoMDFe, TheFirstDifferencesAreNamedInDocumentOrder) {
    const std::string autorizado = Manifesto(kChaveA, "1", kDois);
    const std::string informado = Substituir(Substituir(Manifesto(kChaveA, "1", kDois, "QQA1B23"),
                                                        "<nMDF>1523</nMDF>", "<nMDF>9</nMDF>"),
                                             "<xNome>Ana</xNome>", "<xNome>Bia</xNome>");
    EXPECT_EQ(DiferencasDeConteudo(autorizado, informado, false, 2),
              (std::vector<std::string>{"ide/nMDF: autorizado '1523', informado '9'",
                                        "infModal/rodo/veicTracao/placa: autorizado 'IWA3B45', "
                                        "informado 'QQA1B23'"}));
    EXPECT_EQ(DiferencasDeConteudo(autorizado, informado, false).back(),
              "infModal/rodo/veicTracao/condutor[2]/xNome: autorizado 'Ana', informado 'Bia'");
}

TEST(ComparacaoMDFe, TextThatIsNoManifestIsRefused) {
    const std::string autorizado = Manifesto(kChaveA, "1", kUm);
    EXPECT_THROW(DiferencasDeConteudo(autorizado, "<eventoMDFe/>", true), Erro);
    EXPECT_THROW(DiferencasDeConteudo("<MDFe><infMDFe", autorizado, true), Erro);
}

}  // namespace
}  // namespace travio
