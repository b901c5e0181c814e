/*
 * Tests the reader that fills a TCTe model from manifest XML, mostly by writing a model with the
 * writer, reading that text back and comparing. Escrever and Ler wrap the writer and the reader,
 * and Substituido edits the written text to produce variants. Ler sets the model's TZD before the
 * reader runs, because a date in the file that carries no offset takes that zone. The cases cover
 * whole-text round trips, field-by-field reading, processed files that carry a protocol,
 * conversion errors that name the file and the tag, and how comments, entities, CDATA, processing
 * instructions and encodings are handled.
 */
#include "document/CTeR.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "document/CTeW.h"
#include "import/GruposTXT.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "support/ManifestoCompleto.h"
#include "support/PastaTemporaria.h"
#include "support/Xmllint.h"

namespace travio {
namespace {

using teste::ManifestoCompleto;

// Takes a non-const model because generation fills derived fields such as infCTe.ID. Returns the
// text kept in the writer's generator after GerarDocumento.
std::string Escrever(TCTe& cte) {
    TCTeW escritor(cte);
    escritor.GerarDocumento();
    return escritor.Gerador.ArquivoFormatoXML;
}

// A fresh model gets the zone before the reader is built over it, so a dhEmi without its own
// offset is read in that zone (see EmissionZoneComesFromTheFileOrTheDocument). The model is
// returned by value once reading ends.
TCTe Ler(const std::string& xml, const std::string& tzd = "-03:00") {
    TCTe cte;
    cte.TZD = tzd;
    TCTeR leitor(cte);
    leitor.Leitor.AbrirTexto(xml);
    leitor.LerDocumento();
    return cte;
}

// Replaces only the first occurrence. A pattern that is not found records a non-fatal failure
// naming it and returns the text unchanged, so the checks that follow see the unedited file.
std::string Substituido(std::string texto, const std::string& de, const std::string& para) {
    const std::size_t p = texto.find(de);
    EXPECT_NE(p, std::string::npos) << de;
    if (p != std::string::npos) {
        texto.replace(p, de.size(), para);
    }
    return texto;
}

// Adds one paper CT and one paper NF to the second unloading municipality. The brace lists fill
// the item fields in declaration order, and qCT and qNF are set to 1 so the totals agree with the
// single added documents.
TCTe ComDocumentosDePapel() {
    TCTe cte = ManifestoCompleto();
    TInfMunDescargaItem& municipio = cte.InfDoc.InfMunDescarga.Items(1);
    municipio.InfCT.Add() = {"4711", 1, 2, EncodeDate(2024, 3, 1), Currency::DeTexto("10.5")};
    municipio.InfNF.Add() = {"92345678000124",          "SP",  "990", 2, EncodeDate(2024, 3, 2),
                             Currency::DeTexto("7.25"), 123456};
    cte.Tot.qCT = 1;
    cte.Tot.qNF = 1;
    return cte;
}

// Each model is written, read back with the same zone and written again; the two texts must match,
// so any field the reader drops or alters shows up as a difference named by the case.
TEST(CTeR, WritingWhatWasReadGivesTheSameText) {
    const std::pair<const char*, std::function<TCTe()>> modelos[] = {
        {"complete", [] { return ManifestoCompleto(); }},
        {"signed",
         [] {
             TCTe cte = ManifestoCompleto();
             teste::PreencherAssinaturaFicticia(cte);
             return cte;
         }},
        {"paper documents", ComDocumentosDePapel},
        {"payments and dangerous goods", [] { return teste::ManifestoComPagamento(); }},
        {"production, no product",
         [] {
             // Production environment with the predominant product removed and one default
             // insurance entry added.
             TCTe cte = ManifestoCompleto();
             cte.Ide.tpAmb = TTipoAmbiente::taProducao;
             cte.prodPred.reset();
             cte.seg.Add();
             return cte;
         }},
        {"bare",
         [] {
             // Only the state, emission date and issuer document are set; every other group keeps
             // its defaults.
             TCTe cte;
             cte.Ide.cUF = 35;
             cte.Ide.dhEmi = EncodeDateTime(2024, 12, 31, 23, 59, 59);
             cte.Emit.CNPJCPF = "12345678909";
             return cte;
         }},
        {"ten thousand invoices", [] { return teste::ManifestoComNotas(10000); }},
        {"technical responsible and alphanumeric CNPJs",
         [] {
             TCTe cte = ManifestoCompleto();
             cte.Emit.CNPJCPF = "12ABC34501DE35";
             cte.autXML.Add("ZZZZZZZZZZZZ62");
             // The TXT import line fills the first contracting party from pipe-separated fields.
             ImportarLinhaTXT(cte, "INFMODAL.RODO|00123456|||12ABC34501DE35|Contratante Ltda");
             // The written text carries only the hash of the CSRT. The reader brings back that
             // hash with an empty CSRT, and the writer re-emits a hash it was read with, so the
             // second text still equals the first.
             cte.infRespTec = TinfRespTec{
                 "12ABC34501DE35", "Ana Souza", "a@b.com.br", "5133334444", 7, "SEGREDO-CSRT", ""};
             return cte;
         }},
    };
    for (const auto& [nome, criar] : modelos) {
        TCTe original = criar();
        const std::string xml = Escrever(original);
        // Reading with the original zone keeps any time written without an offset in the same zone
        // on both passes.
        TCTe lido = Ler(xml, original.TZD);
        EXPECT_EQ(Escrever(lido), xml) << nome;
    }
}

// Reads one written manifest and checks fields from every group, including ones whose XML form
// differs from the model's, such as CPFPg going into CNPJPg.
TEST(CTeR, ReadsEveryGroupBackIntoTheModel) {
    TCTe original = ComDocumentosDePapel();
    const std::string xml = Escrever(original);
    const TCTe cte = Ler(xml);

    // The model keeps the key without the four-character prefix of the Id attribute: an Id of
    // "MDFe" followed by 44 characters comes back as those 44.
    EXPECT_EQ(cte.infCTe.ID, original.infCTe.ID.substr(4));
    EXPECT_EQ(cte.Ide.cUF, 43);
    EXPECT_EQ(cte.Ide.tpAmb, TTipoAmbiente::taHomologacao);
    EXPECT_EQ(cte.Ide.modal, TModal::mdRodoviario);
    EXPECT_EQ(cte.Ide.modelo, "58");
    EXPECT_EQ(cte.Ide.cMDF, 12345678);
    EXPECT_EQ(cte.Ide.cDV, original.Ide.cDV);
    EXPECT_EQ(cte.Ide.dhEmi, EncodeDateTime(2024, 3, 5, 14, 7, 9));
    EXPECT_EQ(cte.Ide.dhEmi_TZD, "-03:00");
    EXPECT_EQ(cte.Ide.InfMunCarrega.Count(), 2);
    EXPECT_EQ(cte.Ide.InfPercurso.Items(1).UFPer, "PR");
    EXPECT_EQ(cte.Emit.EnderEmit.nro, "007");
    EXPECT_EQ(cte.Emit.EnderEmit.fone, "5133334444");

    const TRodo& rodo = cte.InfModal.rodo;
    EXPECT_EQ(rodo.RNTRC, "123456");  // read as a number
    EXPECT_EQ(rodo.infCIOT.Items(1).CIOTArmazenado(), "098765432109");
    EXPECT_EQ(rodo.infCIOT.Items(1).CPFCNPJ, "92345678000124");
    EXPECT_EQ(rodo.valePed.categCombVeic, 2);
    EXPECT_EQ(rodo.valePed.disp.Items(0).vValePed, Currency::DeTexto("150.35"));
    EXPECT_EQ(rodo.valePed.disp.Items(1).CNPJPg, "98765432100");  // from CPFPg
    EXPECT_EQ(rodo.valePed.disp.Items(1).tpValePed, 4);
    EXPECT_EQ(rodo.infContratante.Items(0).CNPJCPF, "55666777000181");
    ASSERT_EQ(rodo.veicTracao.Count(), 1);
    const TVeiculoCollectionItem& tracao = rodo.veicTracao.Items(0);
    EXPECT_EQ(tracao.UF, "RS");  // the vehicle's own, not its owner's
    EXPECT_EQ(tracao.Prop.UF, "SC");
    EXPECT_EQ(tracao.Prop.CNPJCPF, "11144477735");
    EXPECT_EQ(tracao.Prop.RNTRC, "00654321");
    EXPECT_EQ(tracao.tpRod, "03");
    EXPECT_EQ(tracao.condutor.Items(0).xNome, "Jose Pereira");
    ASSERT_EQ(rodo.veicReboque.Count(), 2);
    EXPECT_EQ(rodo.veicReboque.Items(0).tpCar, "3");
    EXPECT_EQ(rodo.veicReboque.Items(0).Prop.CNPJCPF, "66777888000181");
    EXPECT_EQ(rodo.veicReboque.Items(0).Prop.IE, "1234567890");  // owner known by CNPJ
    EXPECT_EQ(rodo.veicReboque.Items(1).Prop.IE, "ISENTO");      // and by CPF

    const TInfMunDescargaItem& saoPaulo = cte.InfDoc.InfMunDescarga.Items(1);
    EXPECT_EQ(saoPaulo.xMunDescarga, "Sao Paulo");
    EXPECT_EQ(saoPaulo.InfCT.Items(0).SubSer, 2);
    EXPECT_EQ(saoPaulo.InfCT.Items(0).DEmi, EncodeDate(2024, 3, 1));
    EXPECT_EQ(saoPaulo.InfNF.Items(0).CNPJ, "92345678000124");
    EXPECT_EQ(saoPaulo.InfNF.Items(0).vNF, Currency::DeTexto("7.25"));
    EXPECT_EQ(saoPaulo.InfNF.Items(0).PIN, 123456);
    // The 36-digit second bar code is read whole even though the writer raises a length alert for
    // it.
    EXPECT_EQ(cte.InfDoc.InfMunDescarga.Items(0).InfNFe.Items(0).SegCodBarra,
              "123456789012345678901234567890123456");

    EXPECT_EQ(cte.seg.Items(0).aver.Count(), 2);
    EXPECT_EQ(cte.seg.Items(0).aver.Items(1).nAver, "AVB-0002");
    EXPECT_EQ(cte.seg.Items(1).CNPJCPF, "12345678909");
    EXPECT_EQ(cte.seg.Items(1).CNPJ, "92345678000124");
    // Guards the optional dereferences below, so a missing group stops this test instead of
    // crashing it.
    ASSERT_TRUE(cte.prodPred && cte.prodPred->infLotacao);
    EXPECT_EQ(cte.prodPred->infLotacao->infLocalCarrega->CEP, 90160093);
    EXPECT_DOUBLE_EQ(cte.prodPred->infLotacao->infLocalDescarrega->latitude, -23.55052);
    EXPECT_DOUBLE_EQ(cte.prodPred->infLotacao->infLocalDescarrega->longitude, -46.633308);
    EXPECT_EQ(cte.Tot.vCarga, Currency::DeTexto("12345.67"));
    EXPECT_DOUBLE_EQ(cte.Tot.qCarga, 1500.1234);
    EXPECT_EQ(cte.Tot.qCT, 1);
    EXPECT_EQ(cte.autXML.Items(1).CNPJCPF, "12345678909");
    // The escaped quotes, ampersand, angle brackets and apostrophe come back as plain characters.
    EXPECT_EQ(cte.InfAdic.infCpl, "Entrega agendada: \"Acao & Cia <SA>\" d'Avila");
    // A file with no protocol and no signature leaves those fields empty.
    EXPECT_EQ(cte.infProt.nProt, "");
    EXPECT_EQ(cte.signature.DigestValue, "");
}

// The CSRT itself is never taken from a file; only its hash is.
TEST(CTeR, TechnicalResponsibleComesBackWithItsHashAndNeverTheSecret) {
    TCTe original = ManifestoCompleto();
    original.Emit.CNPJCPF = "12ABC34501DE35";
    original.infRespTec =
        TinfRespTec{"11222333000181", "Ana Souza", "a@b.com.br", "5133334444", 7, "SEGREDO", ""};
    const std::string xml = Escrever(original);
    // Even a file that carried a CSRT element is not where a secret comes from.
    const TCTe lido = Ler(Substituido(xml, "</hashCSRT>", "</hashCSRT><CSRT>SEGREDO</CSRT>"));
    ASSERT_TRUE(lido.infRespTec);
    EXPECT_EQ(lido.infRespTec->CNPJ, "11222333000181");
    EXPECT_EQ(lido.infRespTec->xContato, "Ana Souza");
    EXPECT_EQ(lido.infRespTec->email, "a@b.com.br");
    EXPECT_EQ(lido.infRespTec->fone, "5133334444");
    EXPECT_EQ(lido.infRespTec->idCSRT, 7);
    EXPECT_EQ(lido.infRespTec->CSRT, "");
    // A base64 SHA-1 digest of 20 bytes is 28 characters with padding.
    EXPECT_EQ(lido.infRespTec->hashCSRT.size(), 28u);
    // The hash read is the very text the writer put in hashCSRT.
    EXPECT_NE(xml.find("<hashCSRT>" + lido.infRespTec->hashCSRT + "</hashCSRT>"),
              std::string::npos);
    // The key keeps the letters of the issuer's CNPJ.
    EXPECT_EQ(lido.infCTe.ID, original.infCTe.ID.substr(4));
    EXPECT_EQ(lido.Emit.CNPJCPF, "12ABC34501DE35");
    TCTe semGrupo = ManifestoCompleto();
    // Without the group in the file the optional stays empty.
    EXPECT_FALSE(Ler(Escrever(semGrupo)).infRespTec);
}

// The offset in the file wins; the zone given to the reader applies only when dhEmi has none, and
// in both cases the clock time is kept as written.
TEST(CTeR, EmissionZoneComesFromTheFileOrTheDocument) {
    TCTe original = ManifestoCompleto();
    const std::string xml = Escrever(original);
    // Strips the offset only from dhEmi's value, leaving the other dates intact.
    const std::string semFuso = Substituido(xml, "14:07:09-03:00", "14:07:09");
    EXPECT_EQ(Ler(semFuso, "-02:00").Ide.dhEmi_TZD, "-02:00");
    EXPECT_EQ(Ler(semFuso, "-02:00").Ide.dhEmi, EncodeDateTime(2024, 3, 5, 14, 7, 9));
    EXPECT_EQ(Ler(Substituido(xml, "-03:00</dhEmi>", "+01:00</dhEmi>"), "-02:00").Ide.dhEmi_TZD,
              "+01:00");
}

// Wraps the written manifest and a protocol with its own Signature in mdfeProc. infProt is filled
// from the protocol, while the signature fields must stay the manifest's own, although the
// protocol's Signature comes later in the file with a different URI and digest.
TEST(CTeR, ProcessedManifestFillsItsProtocol) {
    TCTe original = ManifestoCompleto();
    teste::PreencherAssinaturaFicticia(original);
    const std::string mdfe = Escrever(original);
    // The key is the Id without its four-character prefix.
    const std::string chave = original.infCTe.ID.substr(4);
    const std::string protocolo =
        "<protMDFe versao=\"3.00\"><infProt Id=\"MDFe" + chave +
        "\"><tpAmb>2</tpAmb><verAplic>SVRS202403</verAplic><chMDFe>" + chave +
        "</chMDFe><dhRecbto>2024-03-05T14:08:01-03:00</dhRecbto><nProt>943240000012345</nProt>"
        "<digVal>AbCdEfGhIjKlMnOpQrStUvWxYz0=</digVal><cStat>100</cStat>"
        "<xMotivo>Autorizado o uso do MDF-e</xMotivo></infProt>"
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference "
        "URI=\"#protocolo\"><DigestValue>b3V0cm8=</DigestValue></Reference></SignedInfo>"
        "<SignatureValue>b3V0cm8=</SignatureValue></Signature></protMDFe>";
    const std::string processado =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><mdfeProc "
        "xmlns=\"http://www.portalfiscal.inf.br/mdfe\" versao=\"3.00\">" +
        mdfe + protocolo + "</mdfeProc>";
    const TCTe cte = Ler(processado);
    EXPECT_EQ(cte.infProt.ID, "MDFe" + chave);
    EXPECT_EQ(cte.infProt.tpAmb, 2);
    EXPECT_EQ(cte.infProt.verAplic, "SVRS202403");
    EXPECT_EQ(cte.infProt.chMDFe, chave);
    EXPECT_EQ(cte.infProt.dhRecbto, EncodeDateTime(2024, 3, 5, 14, 8, 1));
    EXPECT_EQ(cte.infProt.nProt, "943240000012345");
    EXPECT_EQ(cte.infProt.digVal, "AbCdEfGhIjKlMnOpQrStUvWxYz0=");
    EXPECT_EQ(cte.infProt.cStat, 100);
    EXPECT_EQ(cte.infProt.xMotivo, "Autorizado o uso do MDF-e");
    // The protocol's Signature is not kept in infProt.
    EXPECT_EQ(cte.infProt.Signature, "");
    // The manifest's own signature, not the protocol's.
    EXPECT_EQ(cte.signature.URI, "#MDFe" + chave);
    EXPECT_EQ(cte.signature.DigestValue, original.signature.DigestValue);
    EXPECT_EQ(cte.signature.SignatureValue, original.signature.SignatureValue);
    EXPECT_EQ(cte.signature.X509Certificate, original.signature.X509Certificate);
    EXPECT_EQ(cte.Emit.xNome, "Transportes Travio Ltda");
}

// A second traction vehicle is spliced in right after the first one, just before the first
// trailer; only the first plate may be kept.
TEST(CTeR, OnlyTheFirstTractionVehicleIsRead) {
    TCTe original = ManifestoCompleto();
    const std::string xml = Escrever(original);
    const std::string segundo =
        "<veicTracao><placa>ZZZ9Z99</placa><tara>1</tara><tpRod>01</tpRod>"
        "<tpCar>01</tpCar><UF>PR</UF></veicTracao>";
    const TCTe cte = Ler(Substituido(xml, "<veicReboque>", segundo + "<veicReboque>"));
    ASSERT_EQ(cte.InfModal.rodo.veicTracao.Count(), 1);
    EXPECT_EQ(cte.InfModal.rodo.veicTracao.Items(0).placa, "IAB1C23");
}

// The vehicle owners still carry their own RNTRC in prop; an empty carrier RNTRC must stay empty
// instead of being filled from one of them.
TEST(CTeR, CarrierRntrcIsNotTakenFromAVehicleOwner) {
    TCTe original = ManifestoCompleto();
    original.InfModal.rodo.RNTRC = "";
    const TCTe cte = Ler(Escrever(original));
    EXPECT_EQ(cte.InfModal.rodo.RNTRC, "");
}

// The capitalised Longitude element must give the same signed values as the current spelling.
TEST(CTeR, CoordinatesAreReadWithTheirSignUnderEitherSpelling) {
    TCTe original = ManifestoCompleto();
    const std::string xml = Escrever(original);
    // Both the opening and the closing tag are renamed so the edited file stays well formed.
    std::string antigo = Substituido(xml, "<longitude>", "<Longitude>");
    antigo = Substituido(antigo, "</longitude>", "</Longitude>");
    for (const std::string& texto : {xml, antigo}) {
        const TCTe cte = Ler(texto);
        EXPECT_DOUBLE_EQ(cte.prodPred->infLotacao->infLocalDescarrega->longitude, -46.633308);
        EXPECT_DOUBLE_EQ(cte.prodPred->infLotacao->infLocalDescarrega->latitude, -23.55052);
    }
}

TEST(CTeR, AbsentFieldsKeepTheModelsValues) {
    const TCTe cte =
        Ler("<MDFe><infMDFe versao=\"3.00\" Id=\"MDFe123\"><ide><cUF>35</cUF><IE/></ide>"
            "<emit><xNome>A &amp; B</xNome></emit></infMDFe></MDFe>");
    EXPECT_EQ(cte.infCTe.ID, "123");
    EXPECT_EQ(cte.Ide.cUF, 35);
    EXPECT_EQ(cte.Ide.modelo, "57");
    EXPECT_EQ(cte.Ide.verProc, "1.0.0.0");
    EXPECT_EQ(cte.Ide.dhEmi_TZD, "");
    EXPECT_EQ(cte.Emit.xNome, "A & B");
    EXPECT_FALSE(cte.prodPred);
    EXPECT_EQ(cte.seg.Count(), 0);
    EXPECT_EQ(cte.InfModal.rodo.veicTracao.Count(), 0);
}

// Each case swaps one whole element for a value that cannot be converted, saves the file and loads
// it. The load must throw ErroConversao whose message names the file path, the value and the tag;
// a load that does not throw is a failure of the case.
TEST(CTeR, ValuesThatDoNotConvertFailTheLoadNamingTheFileAndTheTag) {
    TCTe original = ComDocumentosDePapel();
    const std::string xml = Escrever(original);
    const std::pair<std::string, std::string> casos[] = {
        {"<cMDF>abc</cMDF>", "'abc' não é um número inteiro válido (tag cMDF)"},
        {"<dEmi>2024-1A-01</dEmi>", "'2024-1A-01' não é uma data ou hora válida (tag dEmi)"},
        {"<qCarga>1.500,12</qCarga>", "'1.500,12' não é um número válido (tag qCarga)"},
        {"<vCarga>185430.5x</vCarga>", "'185430.5x' não é um número válido (tag vCarga)"},
        {"<cUnid>O1</cUnid>", "'O1' não é um número inteiro válido (tag cUnid)"},
        {"<tpAmb>X</tpAmb>", "'X' não é um código válido (tag tpAmb)"},
        {"<modal>01</modal>", "'01' não é um código válido (tag modal)"},
        {"<categCombVeic>2a</categCombVeic>",
         "'2a' não é um número inteiro válido (tag categCombVeic)"},
    };
    // Replaces the first element with that tag. For "<cMDF>abc</cMDF>" the tag is "<cMDF>", and
    // everything from it through the '>' of the next closing tag gives way to the new text. dEmi
    // is therefore the one in the paper CT, which comes first in this model.
    const auto trocar = [&xml](const std::string& errado) {
        // The tag is the text up to and including the first '>'.
        const std::string tag = errado.substr(0, errado.find('>') + 1);
        const std::size_t inicio = xml.find(tag);
        // The next closing tag after the start is the element's own, since these elements hold
        // only text.
        const std::size_t fim = xml.find("</", inicio);
        EXPECT_NE(inicio, std::string::npos) << tag;
        return xml.substr(0, inicio) + errado + xml.substr(xml.find('>', fim) + 1);
    };
    // The load goes through a file so that the message can be checked for the file name.
    teste::PastaTemporaria pasta;
    const std::string arquivo = pasta.Arquivo("manifesto-mdfe.xml");
    for (const auto& [errado, motivo] : casos) {
        teste::GravarTudo(arquivo, trocar(errado));
        TCTe cte;
        TCTeR leitor(cte);
        leitor.Leitor.AbrirArquivo(arquivo);
        try {
            leitor.LerDocumento();
            ADD_FAILURE() << errado;
        } catch (const ErroConversao& erro) {
            EXPECT_EQ(erro.what(),
                      std::string("O arquivo XML " + arquivo + " não pôde ser lido: " + motivo));
        }
    }
}

// Edits that a conforming XML parser resolves in a set way: a commented-out emit is ignored,
// character references are decoded but "&amp;amp;" is decoded only once, CDATA is kept literally
// with its entity undecoded, a processing instruction's content is skipped, and an ISO-8859-1
// declaration with a comment before the root still reads.
TEST(CTeR, StoredFileIsReadAsAnXmlParserGivesIt) {
    TCTe original = ManifestoCompleto();
    const std::string xml = Escrever(original);
    struct Caso {
        const char* de;
        const char* para;
        // Captureless lambdas convert to this plain function pointer.
        std::string (*campo)(const TCTe&);
        std::string valor;
    };
    const Caso casos[] = {
        {"<emit>", "<!-- <emit><CNPJ>98765432000198</CNPJ></emit> --><emit>",
         [](const TCTe& c) { return c.Emit.CNPJCPF; }, "11222333000181"},
        {"<xNome>Transportes Travio Ltda</xNome>",
         "<xNome>Transportes Jos&#233; &amp;amp; Gon&#xE7;alves</xNome>",
         [](const TCTe& c) { return c.Emit.xNome; },
         std::string("Transportes José &amp; Gonçalves")},
        {"<infCpl>", "<infCpl><![CDATA[<b>Fr&aacute;gil</b>]]>",
         [](const TCTe& c) { return c.InfAdic.infCpl.substr(0, 20); }, "<b>Fr&aacute;gil</b>"},
        {"<ide>", "<ide><?travio <cUF>35</cUF>?>",
         [](const TCTe& c) { return std::to_string(c.Ide.cUF); }, "43"},
        {"<MDFe ", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- <ide> -->\n<MDFe ",
         [](const TCTe& c) { return c.Ide.verProc; }, "Travio 3.1"},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(caso.campo(Ler(Substituido(xml, caso.de, caso.para))), caso.valor) << caso.para;
    }
}

// The UTF-8 bytes of the accented letters in a file that declares UTF-8 must come back as the same
// accented text.
TEST(CTeR, Utf8FileFromElsewhereKeepsItsAccents) {
    TCTe original = ManifestoCompleto();
    const std::string xml = Escrever(original);
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                             Substituido(xml, "<xNome>Transportes Travio Ltda</xNome>",
                                         "<xNome>Transportes S\xC3\xA3o Jo\xC3\xA3o Ltda</xNome>");
    EXPECT_EQ(Ler(utf8).Emit.xNome, std::string("Transportes São João Ltda"));
}

// Saves the writer's output with GravarArquivo and reads it with AbrirArquivo; writing the read
// model again must reproduce the saved text.
TEST(CTeR, OpensAStoredFile) {
    teste::PastaTemporaria pasta;
    TCTe original = ManifestoCompleto();
    TCTeW escritor(original);
    escritor.GerarDocumento();
    const std::string arquivo = pasta.Arquivo("manifesto-mdfe.xml");
    escritor.Gerador.GravarArquivo(arquivo);

    TCTe cte;
    TCTeR leitor(cte);
    leitor.Leitor.AbrirArquivo(arquivo);
    leitor.LerDocumento();
    EXPECT_EQ(cte.Ide.nMDF, 1234);
    EXPECT_EQ(Escrever(cte), escritor.Gerador.ArquivoFormatoXML);
}

// Values of the new road groups that the writer leaves out, writes whole or writes with an
// alert still read back to the same text.
TEST(CTeR, OddValuesOfThePaymentAndDangerousGoodsGroupsStillRoundTrip) {
    using Mudanca = std::function<void(TCTe&)>;
    // Values that the writer leaves out, writes whole or writes with an alert, applied one at a
    // time to the payment model.
    const std::pair<const char*, Mudanca> casos[] = {
        {"indicators other than one",
         [](TCTe& c) {
             // Indicators outside 0 and 1, including a negative one.
             c.Ide.indCanalVerde = 2;
             c.Ide.indCarregaPosterior = -1;
             c.InfDoc.InfMunDescarga.Items(0).InfCTe.Items(0).indReentrega = 7;
         }},
        {"party with CPF and foreign id",
         [](TCTe& c) { c.InfModal.rodo.infContratante.Items(1).CNPJCPF = "12345678909"; }},
        {"party without identification",
         [](TCTe& c) { c.InfModal.rodo.infContratante.Items(0).CNPJCPF = ""; }},
        {"bank without branch",
         [](TCTe& c) { c.InfModal.rodo.infPag.Items(0).infBanc.codAgencia = ""; }},
        {"two bank forms",
         [](TCTe& c) { c.InfModal.rodo.infPag.Items(1).infBanc.CNPJIPEF = "11222333000181"; }},
        {"instalment past 999",
         [](TCTe& c) { c.InfModal.rodo.infPag.Items(0).infPrazo.Items(1).nParcela = 1000; }},
        {"payment without components",
         [](TCTe& c) { c.InfModal.rodo.infPag.Items(1).Comp.Clear(); }},
        {"dangerous goods with only the required fields",
         [](TCTe& c) {
             // Assigns the fields in declaration order, leaving all but the first and the fifth
             // empty.
             c.InfDoc.InfMunDescarga.Items(0).InfNFe.Items(1).peri.Items(0) = {"1993", "",    "",
                                                                               "",     "1 L", ""};
         }},
        {"no start of trip", [](TCTe& c) { c.Ide.dhIniViagem = TDateTime{}; }},
    };
    // Each case starts from a fresh payment model, so changes never build on one another.
    for (const auto& [nome, mudar] : casos) {
        TCTe original = teste::ManifestoComPagamento();
        mudar(original);
        const std::string xml = Escrever(original);
        TCTe lido = Ler(xml, original.TZD);
        EXPECT_EQ(Escrever(lido), xml) << nome;
    }
}

// Another issuer's file: indented, with three contracting parties (CNPJ, CPF, foreign), one
// payment in instalments to a PIX key, a road seal and dangerous goods under both documents.
TEST(CTeR, AnotherIssuersManifestBringsItsPartiesPaymentsAndDangerousGoods) {
    // The model's zone differs from the offset inside the file, so the dhIniViagem check below
    // shows that the file's offset wins.
    TCTe cte;
    cte.TZD = "-02:00";
    TCTeR leitor(cte);
    // The file is found under the source tree given by TRAVIO_SOURCE_DIR.
    leitor.Leitor.AbrirArquivo(std::string(TRAVIO_SOURCE_DIR) +
                               "/tests/dados/mdfe-outro-emissor-procMDFe.xml");
    leitor.LerDocumento();

    EXPECT_EQ(cte.Ide.dhIniViagem, EncodeDateTime(2024, 3, 7, 20, 0, 0));
    EXPECT_EQ(cte.Ide.dhIniViagem_TZD, "-03:00");
    EXPECT_EQ(cte.Ide.indCanalVerde, 1);
    EXPECT_EQ(cte.Ide.indCarregaPosterior, 0);

    const TRodo& rodo = cte.InfModal.rodo;
    ASSERT_EQ(rodo.infContratante.Count(), 3);
    EXPECT_EQ(rodo.infContratante.Items(0).NroContrato, "CT-2024-001");
    EXPECT_EQ(rodo.infContratante.Items(0).vContratoGlobal, Currency::DeTexto("250000"));
    EXPECT_EQ(rodo.infContratante.Items(1).CNPJCPF, "12345678909");
    // A party known by CPF and carrying no contract leaves NroContrato empty.
    EXPECT_EQ(rodo.infContratante.Items(1).NroContrato, "");
    EXPECT_EQ(rodo.infContratante.Items(2).idEstrangeiro, "AR30712345678");
    // A foreign party has no CNPJ or CPF.
    EXPECT_EQ(rodo.infContratante.Items(2).CNPJCPF, "");
    ASSERT_EQ(rodo.infPag.Count(), 1);
    const TinfPagItem& pagamento = rodo.infPag.Items(0);
    EXPECT_EQ(pagamento.xNome, std::string("Comércio de Alimentos Sul Ltda"));
    EXPECT_EQ(pagamento.CNPJCPF, "55666777000181");
    ASSERT_EQ(pagamento.Comp.Count(), 2);
    EXPECT_EQ(pagamento.Comp.Items(0).xComp, std::string("Vale-pedágio"));
    EXPECT_EQ(pagamento.Comp.Items(1).vComp, Currency::DeTexto("5212.6"));
    EXPECT_EQ(pagamento.vContrato, Currency::DeTexto("5400"));
    EXPECT_EQ(pagamento.indPag, 1);
    EXPECT_EQ(pagamento.vAdiant, Currency::DeTexto("1000"));
    EXPECT_EQ(pagamento.indAntecipaAdiant, 0);
    EXPECT_EQ(pagamento.tpAntecip, 1);
    ASSERT_EQ(pagamento.infPrazo.Count(), 2);
    EXPECT_EQ(pagamento.infPrazo.Items(1).nParcela, 2);
    EXPECT_EQ(pagamento.infPrazo.Items(1).dVenc, EncodeDate(2024, 5, 5));
    EXPECT_EQ(pagamento.infBanc.PIX, "+5551999998888");
    // A payment made to a PIX key carries no bank code.
    EXPECT_EQ(pagamento.infBanc.codBanco, "");
    EXPECT_EQ(rodo.lacRodo.Items(0).nLacre, "RS-R-0001");
    EXPECT_EQ(rodo.veicTracao.Items(0).UF, "RS");

    const TInfMunDescargaItem& municipio = cte.InfDoc.InfMunDescarga.Items(0);
    const TInfCTeItem& conhecimento = municipio.InfCTe.Items(0);
    EXPECT_EQ(conhecimento.chCTe, "43240312345678000195570010000045211314578204");
    EXPECT_EQ(conhecimento.indReentrega, 0);
    ASSERT_EQ(conhecimento.peri.Count(), 1);
    EXPECT_EQ(conhecimento.peri.Items(0).xClaRisco, "3");
    EXPECT_EQ(conhecimento.peri.Items(0).qVolTipo, "10 bombonas de 50 L");
    const TInfNFeItem& nota = municipio.InfNFe.Items(0);
    EXPECT_EQ(nota.indReentrega, 1);
    EXPECT_EQ(nota.peri.Items(0).nONU, "1993");
    EXPECT_EQ(nota.peri.Items(0).xNomeAE, "");
    EXPECT_EQ(cte.infProt.nProt, "943240000054321");

    // Written again, it is a manifest of this program's own form that reads back the same.
    const std::string xml = Escrever(cte);
    // Generating twice from the same read model gives the same text.
    EXPECT_EQ(Escrever(cte), xml);
    // The rewritten text, read back and written once more, must not change again.
    TCTe relido = Ler(xml);
    EXPECT_EQ(Escrever(relido), xml);
}

}  // namespace
}  // namespace travio
