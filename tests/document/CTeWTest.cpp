/*
 * Tests the writer that turns a TCTe model into manifest XML, keeping the text and an alert list
 * in Gerador and the signature's alerts in GeradorAssinatura. Gerar runs it with a chosen current
 * date, Elemento and Contem pick fragments out of the text, and ValidarNosEsquemas has xmllint
 * check the whole document, with a signature inserted, and the road group on its own against the
 * official schemas. The cases cover the key and check digit, alerts from the length table,
 * exceptions for values that cannot be converted, optional elements, element order, rules that
 * depend on environment and date, signature options, the CSRT hash and alphanumeric CNPJs.
 */
#include "document/CTeW.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/ChaveAcesso.h"
#include "document/Constantes.h"
#include "import/GruposTXT.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/Texto.h"
#include "support/ManifestoCompleto.h"
#include "support/PastaTemporaria.h"
#include "support/Processo.h"
#include "support/Xmllint.h"

namespace travio {
namespace {

using teste::ManifestoCompleto;

// Copies the writer's text and alerts out, so they outlive the writer built inside Gerar.
struct Gerado {
    std::string xml;
    std::vector<std::string> alertas;
};

// Some groups depend on the current date (see ProductAndContractorNameDependOnEnvironmentAndDate),
// so the date is passed in rather than read inside the writer. The model is non-const because
// generation fills its key fields.
Gerado Gerar(TCTe& cte, TDateTime hoje = Hoje()) {
    TCTeW escritor(cte);
    escritor.DataAtual = hoje;
    escritor.GerarDocumento();
    return {escritor.Gerador.ArquivoFormatoXML, escritor.Gerador.ListaDeAlertas};
}

// The text of the first element `tag` (with its tags), or empty text.
std::string Elemento(const std::string& xml, const std::string& tag) {
    // "<tag>" is tried first and "<tag " second, so elements with attributes, such as infModal
    // with versaoModal, are found too, while a longer name that begins with the same letters is
    // not.
    std::size_t inicio = xml.find("<" + tag + ">");
    if (inicio == std::string::npos) {
        inicio = xml.find("<" + tag + " ");
    }
    const std::string fechamento = "</" + tag + ">";
    // If no start was found, find from npos returns npos, so the check below catches both misses.
    // With nested elements of the same name, the first closing tag ends the result.
    const std::size_t fim = xml.find(fechamento, inicio);
    if (inicio == std::string::npos || fim == std::string::npos) {
        return {};
    }
    return xml.substr(inicio, fim + fechamento.size() - inicio);
}

bool Contem(const std::string& texto, const std::string& trecho) {
    return texto.find(trecho) != std::string::npos;
}

// True as soon as any alert holds the fragment; the order of the alerts is not checked.
bool AlgumAlertaCom(const std::vector<std::string>& alertas, const std::string& trecho) {
    for (const std::string& alerta : alertas) {
        if (Contem(alerta, trecho)) {
            return true;
        }
    }
    return false;
}

// The unsigned output has no Signature, so one is inserted before the last "</MDFe>", the same
// place where the writer puts a real one (see SignedManifestReEmitsItsSignatureAndStillValidates).
std::string ComAssinaturaFicticia(const std::string& xml, const std::string& id) {
    std::string assinado = xml;
    assinado.insert(assinado.rfind("</MDFe>"), teste::AssinaturaFicticiaXML(id));
    return assinado;
}

// The road group as a document of its own, as the modal schema expects it.
std::string GrupoRodo(const std::string& xml) {
    std::string rodo = Elemento(xml, "rodo");
    // Position 5 is just after "<rodo", since Elemento found the literal "<rodo>", so the
    // namespace becomes an attribute of the opening tag.
    rodo.insert(5, " xmlns=\"" + std::string(kNamespaceMDFe) + "\"");
    return rodo;
}

// xmllint's verdicts on the manifest (with a stand-in signature) and on its road group.
struct Validacao {
    // xmllint's exit status for the whole document; 0 means valid.
    int documento;
    // xmllint's exit status for the road group alone.
    int modal;
    // Both outputs joined, for the failure message.
    std::string saida;
};

Validacao ValidarNosEsquemas(const std::string& xml, const std::string& id) {
    const teste::ResultadoProcesso documento = teste::ValidarComXmllint(
        teste::EsquemaMDFe("mdfe_v3.00.xsd"), ComAssinaturaFicticia(xml, id));
    const teste::ResultadoProcesso modal = teste::ValidarComXmllint(
        teste::EsquemaMDFe("mdfeModalRodoviario_v3.00.xsd"), GrupoRodo(xml));
    return {documento.status, modal.status, documento.saida + modal.saida};
}

// Validates the complete model against both schemas, checks that each group is present and that
// exactly the expected length alerts were raised.
TEST(CTeW, CompleteManifestValidatesAgainstTheOfficialSchemas) {
    TCTe cte = ManifestoCompleto();
    const Gerado gerado = Gerar(cte);
    // Every byte must lie between space and tilde, so the output holds no line breaks and no bytes
    // above ASCII; char may be signed, which makes such bytes negative, and they fail either way.
    for (char c : gerado.xml) {
        ASSERT_TRUE(c >= ' ' && c <= '~') << "not printable ASCII: " << int(c);
    }
    const teste::ResultadoProcesso documento = teste::ValidarComXmllint(
        teste::EsquemaMDFe("mdfe_v3.00.xsd"), ComAssinaturaFicticia(gerado.xml, cte.infCTe.ID));
    EXPECT_EQ(documento.status, 0) << documento.saida << "\n" << gerado.xml;
    const teste::ResultadoProcesso modal = teste::ValidarComXmllint(
        teste::EsquemaMDFe("mdfeModalRodoviario_v3.00.xsd"), GrupoRodo(gerado.xml));
    EXPECT_EQ(modal.status, 0) << modal.saida << "\n" << GrupoRodo(gerado.xml);

    // Each group the writer can emit is there.
    for (const char* grupo : {"infMunCarrega",
                              "infPercurso",
                              "xFant",
                              "xCpl",
                              "fone",
                              "email",
                              "infANTT",
                              "RNTRC",
                              "infCIOT",
                              "valePed",
                              "CNPJPg",
                              "CPFPg",
                              "tpValePed",
                              "categCombVeic",
                              "infContratante",
                              "veicTracao",
                              "prop",
                              "condutor",
                              "veicReboque",
                              "infCTe",
                              "infNFe",
                              "SegCodBarra",
                              "seg",
                              "infResp",
                              "infSeg",
                              "nApol",
                              "nAver",
                              "prodPred",
                              "cEAN",
                              "NCM",
                              "infLotacao",
                              "infLocalCarrega",
                              "infLocalDescarrega",
                              "latitude",
                              "longitude",
                              "qCTe",
                              "qNFe",
                              "lacres",
                              "autXML",
                              "infAdFisco",
                              "infCpl",
                              "qrCodMDFe"}) {
        // Each opening tag is looked for without attributes, so each of these groups must be
        // written plainly.
        EXPECT_TRUE(Contem(gerado.xml, "<" + std::string(grupo) + ">")) << grupo;
    }
    // What the length table raises although the layout takes the value: the 36-digit second bar
    // code, the signed coordinates.
    std::vector<std::string> esperados = {
        "/SegCodBarra(Segundo codigo de barras) - Tamanho menor que o mínimo permitido [",
        "/latitude(Latitude do ponto geografico onde foi (des)carregado o MDF-e) - Tamanho maior",
        "/longitude(Longitude do ponto geografico onde foi (des)carregado o MDF-e) - Tamanho maior",
    };
    // The count is asserted first, so any new alert fails the test before the texts are compared
    // in order.
    ASSERT_EQ(gerado.alertas.size(), esperados.size());
    for (std::size_t i = 0; i < esperados.size(); ++i) {
        EXPECT_TRUE(Contem(gerado.alertas[i], std::string(esperados[i]))) << gerado.alertas[i];
    }
}

// The payment model adds contracting parties, payments and dangerous goods; both schemas must
// accept it, and it raises only the three alerts the complete model already has.
TEST(CTeW, ManifestWithPaymentsAndDangerousGoodsValidatesWithoutAlerts) {
    TCTe cte = teste::ManifestoComPagamento();
    const Gerado gerado = Gerar(cte);
    const teste::ResultadoProcesso documento = teste::ValidarComXmllint(
        teste::EsquemaMDFe("mdfe_v3.00.xsd"), ComAssinaturaFicticia(gerado.xml, cte.infCTe.ID));
    EXPECT_EQ(documento.status, 0) << documento.saida << "\n" << gerado.xml;
    const std::string rodo = GrupoRodo(gerado.xml);
    const teste::ResultadoProcesso modal =
        teste::ValidarComXmllint(teste::EsquemaMDFe("mdfeModalRodoviario_v3.00.xsd"), rodo);
    EXPECT_EQ(modal.status, 0) << modal.saida << "\n" << rodo;
    // Only the complete manifest's own alerts: the new groups raise none.
    EXPECT_EQ(gerado.alertas.size(), 3u) << gerado.alertas.back();
    for (const char* trecho :
         {"<dhIniViagem>2024-03-05T10:00:00-02:00</dhIniViagem>",
          "<infContratante><xNome>Importadora del Plata SA</xNome><idEstrangeiro>AR30712345678"
          "</idEstrangeiro><infContrato><NroContrato>CT-99</NroContrato><vContratoGlobal>250000.50"
          "</vContratoGlobal></infContrato></infContratante>",
          "<infPrazo><nParcela>002</nParcela><dVenc>2024-05-05</dVenc>",
          "<indPag>1</indPag><vAdiant>1000.00</vAdiant>",
          "</infPrazo><tpAntecip>0</tpAntecip><infBanc><codBanco>001</codBanco>",
          // An advance of zero was given, so it is written.
          "<vContrato>10.00</vContrato><indPag>0</indPag><vAdiant>0.00</vAdiant><infBanc>"
          "<CNPJIPEF>11222333000181</CNPJIPEF></infBanc></infPag></infANTT>",
          "<idEstrangeiro>AR30712345678</idEstrangeiro><Comp>"}) {
        // The fragments are searched in the road group and the whole document joined, since some
        // lie in each.
        EXPECT_TRUE(Contem(rodo + gerado.xml, trecho)) << trecho << "\n" << rodo;
    }
}

// Ten thousand invoice keys still validate; the last one is the key that ChaveDocumento builds for
// model 55 and sequence 10000.
TEST(CTeW, ManifestOfTenThousandInvoicesValidatesToo) {
    TCTe cte = teste::ManifestoComNotas(10000);
    const Gerado gerado = Gerar(cte);
    const teste::ResultadoProcesso documento = teste::ValidarComXmllint(
        teste::EsquemaMDFe("mdfe_v3.00.xsd"), ComAssinaturaFicticia(gerado.xml, cte.infCTe.ID));
    // The output is cut to 2000 characters, because with this many items it could flood the log.
    EXPECT_EQ(documento.status, 0) << documento.saida.substr(0, 2000);
    EXPECT_TRUE(Contem(gerado.xml, "<chNFe>" + teste::ChaveDocumento(55, 10000) + "</chNFe>"));
    // The length table still stops this count at three digits.
    EXPECT_TRUE(AlgumAlertaCom(gerado.alertas, "/qNFe("));
}

// A signed model must be written with its Signature as the last child of the root, after
// infMDFeSupl, and must validate without another one being inserted.
TEST(CTeW, SignedManifestReEmitsItsSignatureAndStillValidates) {
    TCTe cte = ManifestoCompleto();
    teste::PreencherAssinaturaFicticia(cte);
    const Gerado gerado = Gerar(cte);
    const teste::ResultadoProcesso documento =
        teste::ValidarComXmllint(teste::EsquemaMDFe("mdfe_v3.00.xsd"), gerado.xml);
    EXPECT_EQ(documento.status, 0) << documento.saida << "\n" << gerado.xml;
    EXPECT_EQ(Elemento(gerado.xml, "Signature"), teste::AssinaturaFicticiaXML(cte.infCTe.ID));
    EXPECT_TRUE(gerado.xml.ends_with("</infMDFeSupl>" +
                                     teste::AssinaturaFicticiaXML(cte.infCTe.ID) + "</MDFe>"));
    // After generation signature.URI holds the key without the four-character prefix of the Id.
    EXPECT_EQ(cte.signature.URI, cte.infCTe.ID.substr(4));
}

// The key is built from the model: cUF 43, year and month 2403, CNPJ 11222333000181, mod 58, serie
// 001, nMDF 000001234, tpEmis 1 and cMDF 12345678, 43 characters in all. The check digit makes 44,
// and "MDFe" in front makes the 48 characters of the Id.
TEST(CTeW, KeyIdAndCheckDigitComeFromTheModel) {
    TCTe cte = ManifestoCompleto();
    const Gerado gerado = Gerar(cte);
    const std::string chave = "4324031122233300018158001000001234112345678";
    ASSERT_EQ(cte.infCTe.ID.substr(0, 47), "MDFe" + chave);
    EXPECT_EQ(cte.infCTe.ID.size(), 48u);
    // cDV is the numeric value of the Id's last character.
    EXPECT_EQ(cte.Ide.cDV, cte.infCTe.ID.back() - '0');
    EXPECT_TRUE(gerado.xml.starts_with(
        "<MDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\"><infMDFe versao=\"3.00\" Id=\"" +
        cte.infCTe.ID +
        "\"><ide><cUF>43</cUF><tpAmb>2</tpAmb><tpEmit>1</tpEmit>"
        "<tpTransp>1</tpTransp><mod>58</mod><serie>1</serie><nMDF>1234</nMDF>"
        "<cMDF>12345678</cMDF><cDV>" +
        std::to_string(cte.Ide.cDV) +
        "</cDV><modal>1</modal><dhEmi>2024-03-05T14:07:09-03:00</dhEmi><tpEmis>1</tpEmis>"
        "<procEmi>0</procEmi><verProc>Travio 3.1</verProc><UFIni>RS</UFIni><UFFim>SP</UFFim>"));
    // The QR code text carries the key and the environment, with the ampersand escaped in the XML.
    EXPECT_EQ(Elemento(gerado.xml, "infMDFeSupl"),
              "<infMDFeSupl><qrCodMDFe>" + std::string(kEnderecoQRCodeMDFe) +
                  "?chMDFe=" + cte.infCTe.ID.substr(4) + "&amp;tpAmb=2</qrCodMDFe></infMDFeSupl>");
}

// A cMDF of 0 makes the writer draw a code for each generation without storing it in the model, so
// two runs give different keys while cMDF stays 0.
TEST(CTeW, RandomNumericCodeGivesANewKeyOnEveryGeneration) {
    TCTe cte = ManifestoCompleto();
    cte.Ide.cMDF = 0;
    Gerar(cte);
    const std::string primeira = cte.infCTe.ID;
    Gerar(cte);
    EXPECT_NE(cte.infCTe.ID, primeira);
    EXPECT_EQ(cte.Ide.cMDF, 0);
}

// With no issuer document no key can be built: GerarDocumento throws Erro, after recording exactly
// one alert.
TEST(CTeW, NoKeyRaisesTheAlertAndStops) {
    TCTe cte = ManifestoCompleto();
    cte.Emit.CNPJCPF = "";
    TCTeW escritor(cte);
    EXPECT_THROW(
        {
            try {
                escritor.GerarDocumento();
            } catch (const Erro& erro) {
                EXPECT_STREQ(erro.what(), "Erro ao gerar a chave da NFe!");
                throw;
            }
        },
        Erro);
    ASSERT_EQ(escritor.Gerador.ListaDeAlertas.size(), 1u);
    EXPECT_EQ(escritor.Gerador.ListaDeAlertas[0],
              "TAG: ID:A01/infMDFe(Chave da NFe) - Erro ao gerar a chave da NFe!.");
}

// Letters in fields the writer converts to numbers throw ErroConversao, whose message gives the
// value and the tag; a generation that does not throw is a failure of the case.
TEST(CTeW, NumberFieldHoldingLettersStopsTheGeneration) {
    struct Caso {
        void (*estragar)(TCTe&);
        const char* mensagem;
    };
    const Caso casos[] = {
        {[](TCTe& c) { c.InfModal.rodo.RNTRC = "12A45678"; },
         "Erro ao converter valor 12A45678 da tag RNTRC"},
        {[](TCTe& c) { c.InfModal.rodo.veicTracao.Items(0).tpRod = "X1"; },
         "Erro ao converter valor X1 da tag tpRod"},
        {[](TCTe& c) { c.InfModal.rodo.veicReboque.Items(0).tpCar = "3a"; },
         "Erro ao converter valor 3a da tag tpCar"},
    };
    for (const Caso& caso : casos) {
        TCTe cte = ManifestoCompleto();
        caso.estragar(cte);
        try {
            Gerar(cte);
            ADD_FAILURE() << "no error for " << caso.mensagem;
        } catch (const ErroConversao& erro) {
            EXPECT_STREQ(erro.what(), caso.mensagem);
        }
    }
}

// Numeric codes with more digits than their place are written in full, raise a length alert naming
// their tag, and at least one of the two schemas refuses the result. For example, cMunCarrega
// 14314902 has eight digits and tpValePed 101 has three.
TEST(CTeW, CodesLongerThanTheirPlaceAreWrittenWholeForTheSchemaToRefuse) {
    struct Caso {
        void (*estragar)(TCTe&);
        const char* elemento;
        const char* alerta;
    };
    const Caso casos[] = {
        {[](TCTe& c) { c.Ide.InfMunCarrega.Items(0).cMunCarrega = 14314902; },
         "<cMunCarrega>14314902</cMunCarrega>", "/cMunCarrega("},
        {[](TCTe& c) { c.Tot.cUnid = 101; }, "<cUnid>101</cUnid>", "/cUnid("},
        {[](TCTe& c) { c.InfModal.rodo.valePed.disp.Items(0).tpValePed = 101; },
         "<tpValePed>101</tpValePed>", "/tpValePed("},
        {[](TCTe& c) { c.InfModal.rodo.valePed.categCombVeic = 102; },
         "<categCombVeic>102</categCombVeic>", "/categCombVeic("},
        {[](TCTe& c) { c.InfModal.rodo.veicTracao.Items(0).tpRod = "101"; }, "<tpRod>101</tpRod>",
         "/tpRod("},
        {[](TCTe& c) { c.InfModal.rodo.veicReboque.Items(0).tpCar = "103"; }, "<tpCar>103</tpCar>",
         "/tpCar("},
        {[](TCTe& c) { c.InfModal.rodo.RNTRC = "100123456"; }, "<RNTRC>100123456</RNTRC>",
         "/RNTRC("},
        {[](TCTe& c) { c.Ide.modelo = "158"; }, "<mod>158</mod>", "/mod("},
        {[](TCTe& c) { c.Ide.cUF = 143; }, "<cUF>143</cUF>", "/cUF("},
        {[](TCTe& c) { c.Ide.tpEmit = 12; }, "<tpEmit>12</tpEmit>", "/tpEmit("},
        {[](TCTe& c) { c.Ide.cMDF = 123456789; }, "<cMDF>123456789</cMDF>", "/cMDF("},
        {[](TCTe& c) { c.Emit.EnderEmit.CEP = 902200050; }, "<CEP>902200050</CEP>", "/CEP("},
        {[](TCTe& c) { c.prodPred->tpCarga = 105; }, "<tpCarga>105</tpCarga>", "/tpCarga("},
    };
    for (const Caso& caso : casos) {
        TCTe cte = ManifestoCompleto();
        caso.estragar(cte);
        const Gerado gerado = Gerar(cte);
        EXPECT_TRUE(Contem(gerado.xml, caso.elemento)) << caso.elemento;
        EXPECT_TRUE(AlgumAlertaCom(gerado.alertas, std::string(caso.alerta))) << caso.elemento;
        EXPECT_TRUE(
            AlgumAlertaCom(gerado.alertas, std::string("Tamanho maior que o máximo permitido")))
            << caso.elemento;
        const Validacao validacao = ValidarNosEsquemas(gerado.xml, cte.infCTe.ID);
        EXPECT_TRUE(validacao.documento != 0 || validacao.modal != 0) << caso.elemento;
    }
}

// Empty or blank optional values leave their element out. The fragment shows its neighbours side
// by side, no self-closing tag appears anywhere, and both schemas accept the result. A single
// space in CNPJPg counts as empty.
TEST(CTeW, EmptyValuesOfOptionalElementsLeaveThemOutAndTheManifestValid) {
    struct Caso {
        void (*esvaziar)(TCTe&);
        const char* trecho;  // where the element would have been
    };
    const Caso casos[] = {
        {[](TCTe& c) { c.InfModal.rodo.valePed.disp.Items(1).CNPJPg = ""; },
         "<CNPJForn>33444555000181</CNPJForn><nCompra>987654</nCompra>"},
        {[](TCTe& c) { c.InfModal.rodo.valePed.disp.Items(0).CNPJPg = " "; },
         "<CNPJForn>33444555000181</CNPJForn><nCompra>000123456789</nCompra>"},
        {[](TCTe& c) { c.InfModal.rodo.valePed.disp.Items(0).nCompra = ""; },
         "<CNPJPg>44555666000181</CNPJPg><vValePed>150.35</vValePed>"},
        {[](TCTe& c) {
             // With both IE and UF empty, both are left out, unlike the single-empty case tested
             // next.
             c.InfModal.rodo.veicTracao.Items(0).Prop.IE = "";
             c.InfModal.rodo.veicTracao.Items(0).Prop.UF = "";
         },
         "<xNome>Joao da Silva</xNome><tpProp>0</tpProp></prop><condutor>"},
        {[](TCTe& c) {
             c.InfModal.rodo.veicReboque.Items(0).Prop.IE = "";
             c.InfModal.rodo.veicReboque.Items(0).Prop.UF = "";
         },
         "<xNome>Reboques Gauchos SA</xNome><tpProp>2</tpProp></prop>"},
        {[](TCTe& c) { c.InfModal.rodo.veicTracao.Items(0).UF = ""; },
         "<tpCar>02</tpCar></veicTracao>"},
        {[](TCTe& c) { c.InfModal.rodo.veicReboque.Items(1).UF = ""; },
         "<tpCar>00</tpCar></veicReboque>"},
        {[](TCTe& c) { c.InfModal.rodo.infContratante.Items(0).xNome = ""; },
         "<infContratante><CNPJ>55666777000181</CNPJ></infContratante>"},
        {[](TCTe& c) { c.InfModal.rodo.infCIOT.Items(0).DefinirCIOT(""); },
         "<infCIOT><CPF>12345678909</CPF></infCIOT>"},
        {[](TCTe& c) { c.Emit.IE = ""; }, "<emit><CNPJ>11222333000181</CNPJ><xNome>"},
    };
    for (const Caso& caso : casos) {
        TCTe cte = ManifestoCompleto();
        caso.esvaziar(cte);
        const Gerado gerado = Gerar(cte);
        EXPECT_TRUE(Contem(gerado.xml, caso.trecho)) << caso.trecho << "\n" << gerado.xml;
        EXPECT_FALSE(Contem(gerado.xml, "/>")) << caso.trecho;
        const Validacao validacao = ValidarNosEsquemas(gerado.xml, cte.infCTe.ID);
        EXPECT_EQ(validacao.documento, 0) << caso.trecho << "\n" << validacao.saida;
        EXPECT_EQ(validacao.modal, 0) << caso.trecho << "\n" << validacao.saida;
    }
}

// When only one of IE and UF is empty, both are written, the empty one as a self-closing tag; an
// empty UF makes the modal schema refuse the group.
TEST(CTeW, OwnerWithOnlyOneOfRegistrationAndStateWritesBothForTheSchemaToJudge) {
    TCTe cte = ManifestoCompleto();
    Tprop& dono = cte.InfModal.rodo.veicTracao.Items(0).Prop;
    dono.IE = "";
    EXPECT_TRUE(Contem(Gerar(cte).xml, "<IE/><UF>SC</UF>"));
    dono.IE = "ISENTO";
    dono.UF = "";
    const Gerado gerado = Gerar(cte);
    EXPECT_TRUE(Contem(gerado.xml, "<IE>ISENTO</IE><UF/>"));
    EXPECT_NE(ValidarNosEsquemas(gerado.xml, cte.infCTe.ID).modal, 0);
}

// The journey's states are described in their alerts by their own IDs and labels, not by the
// generic state label.
TEST(CTeW, StatesOfTheJourneyAreDescribedAsSuch) {
    TCTe cte = ManifestoCompleto();
    cte.Ide.UFIni = "RSX";
    cte.Ide.UFFim = "SPX";
    const Gerado gerado = Gerar(cte);
    EXPECT_TRUE(AlgumAlertaCom(gerado.alertas, "ID:18/UFIni(Sigla da UF do Carregamento) - "));
    EXPECT_TRUE(AlgumAlertaCom(gerado.alertas, "ID:19/UFFim(Sigla da UF do Descarregamento) - "));
}

// A model with only state, model, date and issuer still gets every mandatory group, with empty
// elements and zero numbers in fixed formats: CEP 00000000, cUnid 00, vCarga 0.00 and qCarga
// 0.0000. The optional groups and the signature are left out.
TEST(CTeW, BareManifestStillHasEveryMandatoryFrameGroup) {
    TCTe cte;
    cte.Ide.cUF = 43;
    cte.Ide.modelo = "58";
    cte.Ide.dhEmi = EncodeDateTime(2024, 3, 5, 14, 7, 9);
    cte.Emit.CNPJCPF = "11222333000181";
    const Gerado gerado = Gerar(cte);
    const std::string id = cte.infCTe.ID;
    EXPECT_TRUE(Contem(gerado.xml,
                       "</ide><emit><CNPJ>11222333000181</CNPJ><xNome/>"
                       "<enderEmit><xLgr/><nro/><xBairro/><cMun>0</cMun><xMun/>"
                       "<CEP>00000000</CEP><UF/></enderEmit></emit>"
                       "<infModal versaoModal=\"3.00\"><rodo></rodo></infModal>"
                       "<infDoc></infDoc><tot><vCarga>0.00</vCarga><cUnid>00</cUnid>"
                       "<qCarga>0.0000</qCarga></tot><infAdic></infAdic></infMDFe>"
                       "<infMDFeSupl><qrCodMDFe>"))
        << gerado.xml;
    EXPECT_TRUE(gerado.xml.ends_with("</qrCodMDFe></infMDFeSupl></MDFe>"));
    EXPECT_FALSE(Contem(gerado.xml, "<seg>"));
    EXPECT_FALSE(Contem(gerado.xml, "<prodPred>"));
    EXPECT_FALSE(Contem(gerado.xml, "<tpTransp>"));
    EXPECT_FALSE(Contem(gerado.xml, "Signature"));
}

// Unknown codes raise "Conteúdo inválido" alerts. A 12-digit document is neither CNPJ nor CPF, so
// no identifier is written, it is reported as not given, and emit opens with IE.
TEST(CTeW, InvalidCodesRaiseContentAlerts) {
    TCTe cte = ManifestoCompleto();
    cte.Ide.cUF = 99;
    cte.Emit.EnderEmit.cMun = 4314903;
    cte.Emit.EnderEmit.UF = "XX";
    cte.Emit.CNPJCPF = "112223330001";
    const Gerado gerado = Gerar(cte);
    EXPECT_TRUE(AlgumAlertaCom(gerado.alertas, std::string("ID:B02/cUF(Código do UF (Unidade da "
                                                           "Federação)) - Conteúdo inválido.")));
    EXPECT_TRUE(AlgumAlertaCom(
        gerado.alertas, std::string("<enderEmit> ID:D11/cMun(Código do Município) - Conteúdo")));
    EXPECT_TRUE(
        AlgumAlertaCom(gerado.alertas, std::string("ID:D14/UF(Sigla da UF) - Conteúdo inválido")));
    EXPECT_TRUE(AlgumAlertaCom(gerado.alertas,
                               "<emit> ID:D02-D02/CNPJ-CPF(CNPJ/CPF) - Nenhum valor informado."));
    EXPECT_TRUE(Contem(gerado.xml, "<emit><IE>0963376217</IE>"));
}

// tpTransp is written only for 1, 2 and 3; 0 and 4 leave it out.
TEST(CTeW, CarrierTypeOnlyForItsThreeCodes) {
    for (int tipo : {0, 1, 2, 3, 4}) {
        TCTe cte = ManifestoCompleto();
        cte.Ide.tpTransp = tipo;
        const bool escrito = Contem(Gerar(cte).xml, "<tpTransp>");
        EXPECT_EQ(escrito, tipo >= 1 && tipo <= 3) << tipo;
    }
}

// A number of one or two characters after trimming is padded with zeros to three (" 12 " becomes
// "012"); longer text, or text such as "S/N", stays as it is.
TEST(CTeW, StreetNumberOfOneOrTwoDigitsIsFilledToThree) {
    const std::pair<const char*, const char*> casos[] = {{"7", "<nro>007</nro>"},
                                                         {" 12 ", "<nro>012</nro>"},
                                                         {"S/N", "<nro>S/N</nro>"},
                                                         {"1234", "<nro>1234</nro>"}};
    for (const auto& [numero, xml] : casos) {
        TCTe cte = ManifestoCompleto();
        cte.Emit.EnderEmit.nro = numero;
        EXPECT_TRUE(Contem(Gerar(cte).xml, xml)) << numero;
    }
}

// Each disp is written before categCombVeic. The payer is written as CNPJPg for a 14-digit value
// and as CPFPg for an 11-digit one, and codes are padded to two digits, so a category of 3 becomes
// "03".
TEST(CTeW, TollVouchersComeBeforeTheirCategoryAndTakeTheirPayersKind) {
    TCTe cte = ManifestoCompleto();
    cte.InfModal.rodo.valePed.categCombVeic = 3;
    const std::string valePed = Elemento(Gerar(cte).xml, "valePed");
    EXPECT_EQ(valePed,
              "<valePed><disp><CNPJForn>33444555000181</CNPJForn><CNPJPg>44555666000181</CNPJPg>"
              "<nCompra>000123456789</nCompra><vValePed>150.35</vValePed>"
              "<tpValePed>01</tpValePed></disp><disp><CNPJForn>33444555000181</CNPJForn>"
              "<CPFPg>98765432100</CPFPg><nCompra>987654</nCompra><vValePed>42.00</vValePed>"
              "<tpValePed>04</tpValePed></disp><categCombVeic>03</categCombVeic></valePed>");
}

// An RNTRC of all zeros and no CIOT give no RNTRC or infCIOT element, yet infANTT still holds the
// vouchers and the parties, and the modal schema accepts it.
TEST(CTeW, RoadGroupWithoutRntrcOrCiotStillKeepsItsPartiesInsideInfANTT) {
    TCTe cte = ManifestoCompleto();
    cte.InfModal.rodo.RNTRC = "00000000";
    cte.InfModal.rodo.infCIOT.Clear();
    const Gerado gerado = Gerar(cte);
    const std::string rodo = Elemento(gerado.xml, "rodo");
    EXPECT_TRUE(rodo.starts_with("<rodo><infANTT><valePed>")) << rodo;
    EXPECT_TRUE(Contem(rodo, "</infContratante></infANTT><veicTracao>")) << rodo;
    const teste::ResultadoProcesso modal = teste::ValidarComXmllint(
        teste::EsquemaMDFe("mdfeModalRodoviario_v3.00.xsd"), GrupoRodo(gerado.xml));
    EXPECT_EQ(modal.status, 0) << modal.saida;

    // With no RNTRC, no CIOT, no vouchers and a blank party document, infANTT has nothing to hold
    // and is left out entirely.
    TCTe semANTT = ManifestoCompleto();
    TRodo& rodoVazio = semANTT.InfModal.rodo;
    rodoVazio.RNTRC = "0";
    rodoVazio.infCIOT.Clear();
    rodoVazio.valePed.disp.Clear();
    rodoVazio.infContratante.Items(0).CNPJCPF = " ";
    EXPECT_TRUE(Contem(Gerar(semANTT).xml, "<rodo><veicTracao>"));
}

// Extra traction vehicles are never written, so the tag occurs once and the second plate is
// absent.
TEST(CTeW, OnlyTheFirstTractionVehicleIsWritten) {
    TCTe cte = ManifestoCompleto();
    cte.InfModal.rodo.veicTracao.Add().placa = "ZZZ9Z99";
    cte.InfModal.rodo.veicTracao.Add().placa = "YYY9Y99";
    const std::string xml = Gerar(cte).xml;
    // The first and last positions of the tag are equal only when it occurs exactly once.
    EXPECT_EQ(xml.find("<veicTracao>"), xml.rfind("<veicTracao>"));
    EXPECT_FALSE(Contem(xml, "ZZZ9Z99"));
}

// An owner RNTRC of "0" is left out, an empty IE with a state written is self-closing, and a
// trailer whose owner has no RNTRC is written without a prop group.
TEST(CTeW, VehicleOwnerIsWrittenByItsOwnRules) {
    TCTe cte = ManifestoCompleto();
    TRodo& rodo = cte.InfModal.rodo;
    rodo.veicTracao.Items(0).Prop.RNTRC = "0";
    rodo.veicTracao.Items(0).Prop.IE = "";
    rodo.veicReboque.Items(1).Prop.RNTRC = "";  // a trailer's owner needs its RNTRC
    const std::string xml = Gerar(cte).xml;
    EXPECT_EQ(Elemento(Elemento(xml, "veicTracao"), "prop"),
              "<prop><CPF>11144477735</CPF><xNome>Joao da Silva</xNome><IE/><UF>SC</UF>"
              "<tpProp>0</tpProp></prop>");
    EXPECT_EQ(Elemento(xml.substr(xml.rfind("<veicReboque>")), "veicReboque"),
              "<veicReboque><placa>IAD7E89</placa><tara>6500</tara><capKG>28000</capKG>"
              "<capM3>0</capM3><tpCar>00</tpCar><UF>SC</UF></veicReboque>");
}

// In production, the predominant product and the contractor's name are written only from
// 2020-09-08 on; in homologation they are written on any date. The contracting party group itself
// is written in each case.
TEST(CTeW, ProductAndContractorNameDependOnEnvironmentAndDate) {
    struct Caso {
        TTipoAmbiente ambiente;
        TDateTime hoje;
        bool escritos;
    };
    const Caso casos[] = {
        {TTipoAmbiente::taProducao, EncodeDate(2020, 9, 7), false},
        {TTipoAmbiente::taProducao, EncodeDate(2020, 9, 8), true},
        {TTipoAmbiente::taHomologacao, EncodeDate(2020, 1, 1), true},
    };
    for (const Caso& caso : casos) {
        TCTe cte = ManifestoCompleto();
        cte.Ide.tpAmb = caso.ambiente;
        const std::string xml = Gerar(cte, caso.hoje).xml;
        EXPECT_EQ(Contem(xml, "<prodPred>"), caso.escritos) << DataBR(caso.hoje);
        EXPECT_EQ(Contem(xml, "<infContratante><xNome>"), caso.escritos) << DataBR(caso.hoje);
        EXPECT_TRUE(Contem(xml, "<infContratante>"));
    }
}

// A non-zero CEP is written as eight digits with its coordinates left out (1310100 becomes
// 01310100); a CEP of 0 writes the coordinates with six decimals instead. The brace list gives
// CEP, latitude and longitude in that order.
TEST(CTeW, LoadPlaceGivesEitherPostcodeOrCoordinates) {
    TCTe cte = ManifestoCompleto();
    TinfLotacao& lotacao = *cte.prodPred->infLotacao;
    lotacao.infLocalCarrega->CEP = 1310100;
    lotacao.infLocalDescarrega = TinfLocalCarregaDescarrega{0, -23.5, -46.6};
    const std::string xml = Gerar(cte).xml;
    EXPECT_EQ(Elemento(xml, "infLotacao"),
              "<infLotacao><infLocalCarrega><CEP>01310100</CEP></infLocalCarrega>"
              "<infLocalDescarrega><latitude>-23.500000</latitude>"
              "<longitude>-46.600000</longitude></infLocalDescarrega></infLotacao>");
}

// An insurance entry with nothing set is an empty seg element. With a responsible party code but
// no document, infResp holds only respSeg.
TEST(CTeW, InsuranceWithoutResponsiblePartyIsAnEmptyGroup) {
    TCTe cte = ManifestoCompleto();
    cte.seg.Clear();
    cte.seg.Add();
    TsegCI& soApolice = cte.seg.Add();
    soApolice.respSeg = 1;
    soApolice.nApol = "A1";
    const std::string xml = Gerar(cte).xml;
    EXPECT_TRUE(Contem(xml,
                       "<seg></seg><seg><infResp><respSeg>1</respSeg></infResp>"
                       "<nApol>A1</nApol></seg>"))
        << xml;
}

// Paper documents go into their own municipality, before that municipality's NFe keys. Zero
// sub-series and PIN are still written, and values get two decimals, so a vNF of 7 becomes 7.00.
TEST(CTeW, PaperDocumentsAreWrittenInTheirPlace) {
    TCTe cte = ManifestoCompleto();
    TInfMunDescargaItem& municipio = cte.InfDoc.InfMunDescarga.Items(1);
    municipio.InfCT.Add() = {"4711", 1, 0, EncodeDate(2024, 3, 1), Currency::DeTexto("10.5")};
    municipio.InfNF.Add() = {"92345678000124",       "SP", "990", 2, EncodeDate(2024, 3, 2),
                             Currency::DeTexto("7"), 0};
    cte.Tot.qCT = 1;
    cte.Tot.qNF = 1;
    const std::string xml = Gerar(cte).xml;
    EXPECT_EQ(Elemento(xml.substr(xml.find("<cMunDescarga>3550308")), "infCT"),
              "<infCT><nCT>4711</nCT><serie>1</serie><subser>0</subser><dEmi>2024-03-01</dEmi>"
              "<vCarga>10.50</vCarga></infCT>");
    EXPECT_TRUE(Contem(xml, "</infCT><infNFe>"));
    EXPECT_EQ(Elemento(xml, "infNF"),
              "<infNF><CNPJ>92345678000124</CNPJ><UF>SP</UF><nNF>990</nNF><serie>2</serie>"
              "<dEmi>2024-03-02</dEmi><vNF>7.00</vNF><PIN>0</PIN></infNF>");
    EXPECT_TRUE(Contem(xml, "<tot><qCTe>1</qCTe><qCT>1</qCT><qNFe>3</qNFe><qNF>1</qNF>"));
}

// Each case pairs a signature option and whether the model is signed with whether a Signature
// element is expected in the output.
TEST(CTeW, SignatureIsReEmittedAsTheOptionSays) {
    struct Caso {
        TTagAssinatura opcao;
        bool assinado;
        bool emitido;
    };
    const Caso casos[] = {
        {TTagAssinatura::taSomenteSeAssinada, true, true},
        {TTagAssinatura::taSomenteSeAssinada, false, false},
        {TTagAssinatura::taNunca, true, false},
        {TTagAssinatura::taSempre, false, true},
        {TTagAssinatura::taSomenteParaNaoAssinada, false, true},
        {TTagAssinatura::taSomenteParaNaoAssinada, true, false},
    };
    for (const Caso& caso : casos) {
        TCTe cte = ManifestoCompleto();
        if (caso.assinado) {
            teste::PreencherAssinaturaFicticia(cte);
        }
        TCTeW escritor(cte);
        escritor.Opcoes.GerarTagAssinatura = caso.opcao;
        escritor.GerarDocumento();
        EXPECT_EQ(Contem(escritor.Gerador.ArquivoFormatoXML, "<Signature "), caso.emitido)
            << static_cast<int>(caso.opcao) << caso.assinado;
        // A Signature written for an unsigned model carries empty digest and signature values.
        if (caso.emitido && !caso.assinado) {
            EXPECT_TRUE(Contem(escritor.Gerador.ArquivoFormatoXML,
                               "<DigestValue></DigestValue></Reference></SignedInfo>"
                               "<SignatureValue></SignatureValue>"));
        }
    }
}

// A certificate longer than its place raises its alert only in the signature generator's list, not
// in the document's.
TEST(CTeW, LongCertificateAlertStaysWithTheSignature) {
    TCTe cte = ManifestoCompleto();
    teste::PreencherAssinaturaFicticia(cte);
    cte.signature.X509Certificate = std::string(1200, 'A');
    TCTeW escritor(cte);
    escritor.GerarDocumento();
    EXPECT_FALSE(AlgumAlertaCom(escritor.Gerador.ListaDeAlertas, "X509Certificate"));
    ASSERT_EQ(escritor.GeradorAssinatura.ListaDeAlertas.size(), 1u);
    EXPECT_TRUE(Contem(escritor.GeradorAssinatura.ListaDeAlertas[0],
                       "ID:XS21/X509Certificate(X509 Certificate) - Tamanho maior"));
}

// GerarDocumento returns true only with no alerts. Emptying the second bar code and giving the
// unloading place a CEP, which drops its coordinates, removes the complete model's three alerts;
// an empty issuer name then makes the result false.
TEST(CTeW, ResultIsTrueOnlyWithoutAlerts) {
    TCTe cte = ManifestoCompleto();
    cte.Ide.dhEmi_TZD = "";
    cte.InfDoc.InfMunDescarga.Items(0).InfNFe.Items(0).SegCodBarra = "";
    cte.prodPred->infLotacao->infLocalDescarrega->CEP = 88010000;
    TCTeW escritor(cte);
    EXPECT_TRUE(escritor.GerarDocumento()) << escritor.Gerador.ListaDeAlertas.front();
    cte.Emit.xNome = "";
    TCTeW outro(cte);
    EXPECT_FALSE(outro.GerarDocumento());
}

}  // namespace
}  // namespace travio

namespace travio {
namespace {

// CSRT used by the technical responsible tests; the hash is taken over it followed by the
// 44-character key.
constexpr const char* kCSRT = "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO";

TinfRespTec ResponsavelTecnico() {
    TinfRespTec resp;
    resp.CNPJ = "11222333000181";
    resp.xContato = "Ana Souza";
    resp.email = "suporte@software.com.br";
    resp.fone = "5133334444";
    resp.idCSRT = 7;
    resp.CSRT = kCSRT;
    return resp;
}

// Base64 of SHA-1 as openssl computes it, a checker independent of the program.
std::string HashPeloOpenssl(const std::string& dados) {
    const teste::ResultadoProcesso r = teste::Executar(
        {"sh", "-c", "printf '%s' \"$1\" | openssl dgst -sha1 -binary | base64", "sh", dados});
    EXPECT_EQ(r.status, 0) << r.saida;
    return Aparar(r.saida);
}

// Hashes of two keys checked against values computed with openssl, the second key with an
// alphanumeric CNPJ.
TEST(CTeW, CSRTHashOfKnownValues) {
    // printf '%s' CSRT+key | openssl dgst -sha1 -binary | base64
    EXPECT_EQ(HashCSRT(kCSRT, "43240311222333000181580010000012341000000421"),
              "M6hLioRVKFtJ09lEUKDnejDbx40=");
    EXPECT_EQ(HashCSRT(kCSRT, "43240312ABC34501DE35580010000012341000000422"),
              "MmiBA8NQe/q4lSuCW0mdrZKbDfY=");
}

// infRespTec comes right after infAdic, with idCSRT padded to three digits (7 becomes "007") and
// the hash of the CSRT followed by the key; the CSRT itself must never appear in the text.
TEST(CTeW, TechnicalResponsibleAfterAdditionalInformationWithTheHashOfItsCSRT) {
    TCTe cte = ManifestoCompleto();
    cte.infRespTec = ResponsavelTecnico();
    const Gerado gerado = Gerar(cte);
    const std::string chave = cte.infCTe.ID.substr(4);
    EXPECT_TRUE(Contem(gerado.xml,
                       "</infAdic><infRespTec><CNPJ>11222333000181</CNPJ>"
                       "<xContato>Ana Souza</xContato>"
                       "<email>suporte@software.com.br</email><fone>5133334444</fone>"
                       "<idCSRT>007</idCSRT><hashCSRT>" +
                           HashPeloOpenssl(std::string(kCSRT) + chave) +
                           "</hashCSRT></infRespTec></infMDFe>"))
        << gerado.xml;
    EXPECT_FALSE(Contem(gerado.xml, kCSRT));
    const Validacao validacao = ValidarNosEsquemas(gerado.xml, cte.infCTe.ID);
    EXPECT_EQ(validacao.documento, 0) << validacao.saida;
}

// With no CSRT and no hash read, idCSRT and hashCSRT are both left out. With no CSRT but a hash
// read, that hash is written together with idCSRT. The document schema accepts both.
TEST(CTeW, TechnicalResponsibleWithoutCSRTOrWithTheHashItWasReadWith) {
    struct Caso {
        std::string CSRT;
        std::string hashLido;
        std::string esperado;  // after fone
    };
    const Caso casos[] = {
        {"", "", "</fone></infRespTec>"},
        {"", "M6hLioRVKFtJ09lEUKDnejDbx40=",
         "</fone><idCSRT>007</idCSRT><hashCSRT>M6hLioRVKFtJ09lEUKDnejDbx40=</hashCSRT>"},
    };
    for (const Caso& caso : casos) {
        TCTe cte = ManifestoCompleto();
        cte.infRespTec = ResponsavelTecnico();
        cte.infRespTec->CSRT = caso.CSRT;
        cte.infRespTec->hashCSRT = caso.hashLido;
        const Gerado gerado = Gerar(cte);
        EXPECT_TRUE(Contem(gerado.xml, caso.esperado)) << gerado.xml;
        EXPECT_EQ(ValidarNosEsquemas(gerado.xml, cte.infCTe.ID).documento, 0);
    }
    // Without the optional group, no infRespTec is written at all.
    TCTe semGrupo = ManifestoCompleto();
    EXPECT_FALSE(Contem(Gerar(semGrupo).xml, "infRespTec"));
}

// An identifier of four digits is written whole, with an alert naming idCSRT.
TEST(CTeW, IdentifierOfTheCSRTThatDoesNotFitThreeDigitsIsRefused) {
    TCTe cte = ManifestoCompleto();
    cte.infRespTec = ResponsavelTecnico();
    cte.infRespTec->idCSRT = 1007;
    const Gerado gerado = Gerar(cte);
    EXPECT_TRUE(Contem(gerado.xml, "<idCSRT>1007</idCSRT>")) << gerado.xml;
    EXPECT_TRUE(AlgumAlertaCom(gerado.alertas, "idCSRT"));
}

// Alphanumeric CNPJs in every party's place raise no CNPJ alert and are written whole. A
// punctuated value, given through the TXT line or autXML, is written without its punctuation, and
// both schemas accept the result.
TEST(CTeW, AlphanumericCNPJOfEveryPartyIsWrittenWholeAndValid) {
    const std::string chaveNFe = "43240312ABC34501DE35550010000012341000000421";
    TCTe cte = ManifestoCompleto();
    TRodo& rodo = cte.InfModal.rodo;
    rodo.veicTracao.Items(0).Prop.CNPJCPF = "12ABC34501DE35";
    rodo.veicReboque.Items(0).Prop.CNPJCPF = "ZZZZZZZZZZZZ62";
    // Through the TXT line that fills the first contracting party, whatever its model.
    ASSERT_TRUE(ImportarLinhaTXT(
        cte, "INFMODAL.RODO|00123456|||12.ABC.345/01DE-35|Comercio de Alimentos Sul Ltda"));
    rodo.infCIOT.Items(1).CPFCNPJ = "00000000000A04";
    rodo.valePed.disp.Items(0).CNPJForn = "ZZZZZZZZZZZZ62";
    rodo.valePed.disp.Items(0).CNPJPg = "12ABC34501DE35";
    cte.seg.Items(0).CNPJCPF = "12ABC34501DE35";
    cte.seg.Items(0).CNPJ = "ZZZZZZZZZZZZ62";
    cte.autXML.Add("12.ABC.345/01DE-35");
    cte.InfDoc.InfMunDescarga.Items(0).InfNFe.Items(0).chNFe = chaveNFe;
    cte.infRespTec = ResponsavelTecnico();
    cte.infRespTec->CNPJ = "12ABC34501DE35";
    const Gerado gerado = Gerar(cte);
    EXPECT_FALSE(AlgumAlertaCom(gerado.alertas, "CNPJ"));
    for (const std::string& trecho : std::vector<std::string>{
             "<prop><CNPJ>12ABC34501DE35</CNPJ>", "<prop><CNPJ>ZZZZZZZZZZZZ62</CNPJ>",
             "<infContratante><xNome>", "<CNPJ>00000000000A04</CNPJ>",
             "<CNPJForn>ZZZZZZZZZZZZ62</CNPJForn><CNPJPg>12ABC34501DE35</CNPJPg>",
             "<infResp><respSeg>1</respSeg><CNPJ>12ABC34501DE35</CNPJ>", "<infSeg><xSeg>",
             "<CNPJ>ZZZZZZZZZZZZ62</CNPJ></infSeg>", "<autXML><CNPJ>12ABC34501DE35</CNPJ></autXML>",
             "<chNFe>" + chaveNFe + "</chNFe>", "<infRespTec><CNPJ>12ABC34501DE35</CNPJ>"}) {
        EXPECT_TRUE(Contem(gerado.xml, trecho)) << trecho << "\n" << gerado.xml;
    }
    // The party filled by the TXT line holds the CNPJ without its dots, slash and dash.
    EXPECT_TRUE(Contem(Elemento(gerado.xml, "infContratante"), "<CNPJ>12ABC34501DE35</CNPJ>"));
    const Validacao validacao = ValidarNosEsquemas(gerado.xml, cte.infCTe.ID);
    EXPECT_EQ(validacao.documento, 0) << validacao.saida;
    EXPECT_EQ(validacao.modal, 0) << validacao.saida;
}

// A wrong check digit, or lowercase letters, each raise a CNPJ alert.
TEST(CTeW, WrongCheckDigitsOfAnAlphanumericCNPJRaiseTheAlert) {
    for (const char* cnpj : {"12ABC34501DE36", "12abc34501de35"}) {
        TCTe cte = ManifestoCompleto();
        cte.autXML.Add(cnpj);
        const Gerado gerado = Gerar(cte);
        EXPECT_TRUE(AlgumAlertaCom(gerado.alertas, "CNPJ")) << cnpj;
    }
}

// A copy of the official package whose manifest Id also takes the alphanumeric CNPJ, as the
// keys of the other documents already do.
std::string PacoteComIdAlfanumerico(const teste::PastaTemporaria& pasta) {
    namespace fs = std::filesystem;
    // Copies the whole schema package into the temporary folder, so the edit below never touches
    // the originals.
    const fs::path destino = pasta.Caminho() / "Schemas";
    fs::copy(teste::EsquemaMDFe(""), destino, fs::copy_options::recursive);
    const fs::path tipos = destino / "mdfeTiposBasico_v3.00.xsd";
    std::stringstream texto;
    texto << std::ifstream(tipos).rdbuf();
    std::string conteudo = texto.str();
    const std::string antigo = "MDFe[0-9]{44}";
    const std::size_t posicao = conteudo.find(antigo);
    EXPECT_NE(posicao, std::string::npos);
    // The widened pattern still totals 44 characters: 6 digits, 12 letters or digits where the
    // CNPJ's first twelve characters lie, then 26 digits.
    conteudo.replace(posicao, antigo.size(), "MDFe[0-9]{6}[A-Z0-9]{12}[0-9]{26}");
    // Truncates and rewrites the copied file with the edited text.
    std::ofstream(tipos, std::ios::trunc) << conteudo;
    return (destino / "mdfe_v3.00.xsd").string();
}

// An alphanumeric issuer still gets a key and a check digit from DigitoVerificadorChave. The
// official package refuses only the Id, because of its all-digit pattern, while the copy with the
// widened pattern accepts the same text.
TEST(CTeW, AlphanumericIssuerGetsItsKeyWhichOnlyTheIdPatternOfThePackageRefuses) {
    TCTe cte = ManifestoCompleto();
    cte.Emit.CNPJCPF = "12ABC34501DE35";
    const Gerado gerado = Gerar(cte);
    // ManifestoCompleto's key with this CNPJ.
    EXPECT_EQ(cte.infCTe.ID.substr(0, 47), "MDFe43240312ABC34501DE3558001000001234112345678");
    EXPECT_EQ(cte.Ide.cDV, DigitoVerificadorChave(cte.infCTe.ID.substr(0, 47)).digito);
    EXPECT_TRUE(Contem(gerado.xml, "<emit><CNPJ>12ABC34501DE35</CNPJ>")) << gerado.xml;
    EXPECT_TRUE(Contem(gerado.xml, "?chMDFe=" + cte.infCTe.ID.substr(4) + "&amp;"));

    const std::string assinado = ComAssinaturaFicticia(gerado.xml, cte.infCTe.ID);
    const teste::ResultadoProcesso oficial =
        teste::ValidarComXmllint(teste::EsquemaMDFe("mdfe_v3.00.xsd"), assinado);
    EXPECT_NE(oficial.status, 0);
    // xmllint's output must point at the Id attribute and its pattern, showing that nothing else
    // in the document was refused.
    EXPECT_TRUE(Contem(oficial.saida, "'Id'")) << oficial.saida;
    EXPECT_TRUE(Contem(oficial.saida, "MDFe[0-9]{44}")) << oficial.saida;

    const teste::PastaTemporaria pasta;
    const teste::ResultadoProcesso ampliado =
        teste::ValidarComXmllint(PacoteComIdAlfanumerico(pasta), assinado);
    EXPECT_EQ(ampliado.status, 0) << ampliado.saida;
}

}  // namespace
}  // namespace travio
