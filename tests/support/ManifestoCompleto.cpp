#include "support/ManifestoCompleto.h"

#include "document/ChaveAcesso.h"
#include "document/TextoUtil.h"
#include "platform/Charset.h"

namespace travio::teste {
namespace {

constexpr const char* kCNPJEmitente = "11222333000181";
constexpr const char* kDigest = "AbCdEfGhIjKlMnOpQrStUvWxYz0=";
constexpr const char* kValorAssinatura =
    "YXNzaW5hdHVyYSBmaWN0aWNpYSBkZSB0ZXN0ZSBkbyBtYW5pZmVzdG8gZWxldHJvbmljbyBkZSBkb2N1bWVudG9z";
constexpr const char* kCertificado =
    "Y2VydGlmaWNhZG8gZmljdGljaW8gZGUgdGVzdGUgcGFyYSBvIGVtaXRlbnRlIGRvIG1hbmlmZXN0bw==";

void PreencherIde(TIde& ide) {
    ide.cUF = 43;
    ide.tpAmb = TTipoAmbiente::taHomologacao;
    ide.tpEmit = 1;
    ide.tpTransp = 1;
    ide.modelo = "58";
    ide.serie = 1;
    ide.nMDF = 1234;
    ide.cMDF = 12345678;
    ide.dhEmi = EncodeDateTime(2024, 3, 5, 14, 7, 9);
    ide.dhEmi_TZD = "-03:00";
    ide.tpEmis = TTipoEmissao::teNormal;
    ide.procEmi = TProcessoEmissao::peAplicativoContribuinte;
    ide.verProc = "Travio 3.1";
    ide.modal = TModal::mdRodoviario;
    ide.UFIni = "RS";
    ide.UFFim = "SP";
    ide.InfMunCarrega.Add() = {4314902, "Porto Alegre"};
    ide.InfMunCarrega.Add() = {4305108, "Caxias do Sul"};
    ide.InfPercurso.Add().UFPer = "SC";
    ide.InfPercurso.Add().UFPer = "PR";
}

void PreencherEmit(TEmit& emit) {
    emit.CNPJCPF = kCNPJEmitente;
    emit.IE = "0963376217";
    emit.xNome = "Transportes Travio Ltda";
    emit.xFant = "Travio";
    TEnderEmit& endereco = emit.EnderEmit;
    endereco.xLgr = "Avenida Ipiranga";
    endereco.nro = "7";
    endereco.xCpl = "Sala 301";
    endereco.xBairro = "Azenha";
    endereco.cMun = 4314902;
    endereco.xMun = "Porto Alegre";
    endereco.CEP = 90160093;
    endereco.UF = "RS";
    endereco.fone = "(51) 3333-4444";
    endereco.email = "fiscal@travio.com.br";
}

void PreencherInfANTT(TRodo& rodo) {
    rodo.RNTRC = "00123456";
    TinfCIOTItem& ciot1 = rodo.infCIOT.Add();
    ciot1.DefinirCIOT("123456789012");
    ciot1.CPFCNPJ = "12345678909";
    TinfCIOTItem& ciot2 = rodo.infCIOT.Add();
    ciot2.DefinirCIOT("98765432109");
    ciot2.CPFCNPJ = "92345678000124";
    TdispCollectionItem& disp1 = rodo.valePed.disp.Add();
    disp1 = {"33444555000181", "44555666000181", "000123456789", Currency::DeTexto("150.35"), 1};
    TdispCollectionItem& disp2 = rodo.valePed.disp.Add();
    disp2 = {"33444555000181", "98765432100", "987654", Currency::DeTexto("42"), 4};
    rodo.valePed.categCombVeic = 2;
    TinfContratanteItem& contratante = rodo.infContratante.Add();
    contratante.xNome = std::string("Comércio de Alimentos Sul Ltda");
    contratante.CNPJCPF = "55666777000181";
}

void PreencherVeiculos(TRodo& rodo) {
    TVeiculoCollectionItem& tracao = rodo.veicTracao.Add();
    tracao.cInt = "TR01";
    tracao.placa = "IAB1C23";
    tracao.RENAVAM = "12345678901";
    tracao.tara = 8500;
    tracao.capKG = 27000;
    tracao.capM3 = 90;
    tracao.Prop = {"11144477735", "00654321", std::string("João da Silva"), "ISENTO", "SC", 0};
    tracao.condutor.Add() = {std::string("José Pereira"), "22233344405"};
    tracao.condutor.Add() = {"Maria Souza", "98765432100"};
    tracao.tpRod = "03";
    tracao.tpCar = "02";
    tracao.UF = "RS";

    TVeiculoCollectionItem& reboque1 = rodo.veicReboque.Add();
    reboque1.cInt = "RB01";
    reboque1.placa = "IAC4D56";
    reboque1.RENAVAM = "987654321";
    reboque1.tara = 7000;
    reboque1.capKG = 30000;
    reboque1.capM3 = 80;
    reboque1.Prop = {"66777888000181", "00765432", std::string("Reboques Gaúchos SA"),
                     "1234567890",     "RS",       2};
    reboque1.tpCar = "03";
    reboque1.UF = "RS";

    TVeiculoCollectionItem& reboque2 = rodo.veicReboque.Add();
    reboque2.placa = "IAD7E89";
    reboque2.tara = 6500;
    reboque2.capKG = 28000;
    reboque2.Prop = {"11144477735", "00654321", std::string("João da Silva"), "ISENTO", "SC", 1};
    reboque2.tpCar = "00";
    reboque2.UF = "SC";
}

void PreencherInfDoc(TInfDoc& infDoc) {
    TInfMunDescargaItem& campinas = infDoc.InfMunDescarga.Add();
    campinas.cMunDescarga = 3509502;
    campinas.xMunDescarga = std::string("Campinas");
    campinas.InfCTe.Add().chCTe = ChaveDocumento(57, 501);
    TInfNFeItem& nfe1 = campinas.InfNFe.Add();
    nfe1.chNFe = ChaveDocumento(55, 1001);
    nfe1.SegCodBarra = "123456789012345678901234567890123456";
    campinas.InfNFe.Add().chNFe = ChaveDocumento(55, 1002);

    TInfMunDescargaItem& saoPaulo = infDoc.InfMunDescarga.Add();
    saoPaulo.cMunDescarga = 3550308;
    saoPaulo.xMunDescarga = std::string("São Paulo");
    saoPaulo.InfNFe.Add().chNFe = ChaveDocumento(55, 1003);
}

void PreencherSeguros(Tseg& seguros) {
    TsegCI& seg1 = seguros.Add();
    seg1.respSeg = 1;
    seg1.CNPJCPF = kCNPJEmitente;
    seg1.xSeg = "Seguradora Exemplo SA";
    seg1.CNPJ = "92345678000124";
    seg1.nApol = "APL-2024-0001";
    seg1.aver.Add().nAver = "AVB-0001";
    seg1.aver.Add().nAver = "AVB-0002";
    TsegCI& seg2 = seguros.Add();
    seg2.respSeg = 2;
    seg2.CNPJCPF = "12345678909";
    seg2.xSeg = "Seguradora Exemplo SA";
    seg2.CNPJ = "92345678000124";
    seg2.nApol = "APL-2024-0002";
}

void PreencherProduto(TCTe& cte) {
    TprodPred& produto = cte.prodPred.emplace();
    produto.tpCarga = 5;
    produto.xProd = "Alimentos embalados em caixas";
    produto.cEAN = "17891234567892";
    produto.NCM = "21069090";
    TinfLotacao& lotacao = produto.infLotacao.emplace();
    lotacao.infLocalCarrega.emplace().CEP = 90160093;
    TinfLocalCarregaDescarrega& descarga = lotacao.infLocalDescarrega.emplace();
    descarga.latitude = -23.550520;
    descarga.longitude = -46.633308;
}

}  // namespace

std::string ChaveDocumento(int modelo, int numero) {
    std::string chave = "432403" + std::string(kCNPJEmitente) + ZerosAEsquerda(modelo, 2) + "001" +
                        ZerosAEsquerda(numero, 9) + "1" + ZerosAEsquerda(numero * 7, 8);
    return chave + std::to_string(DigitoVerificadorChave(chave).digito);
}

TCTe ManifestoCompleto() {
    TCTe cte;
    cte.TZD = "-03:00";
    PreencherIde(cte.Ide);
    PreencherEmit(cte.Emit);
    PreencherInfANTT(cte.InfModal.rodo);
    PreencherVeiculos(cte.InfModal.rodo);
    PreencherInfDoc(cte.InfDoc);
    PreencherSeguros(cte.seg);
    PreencherProduto(cte);
    cte.Tot.qCTe = 1;
    cte.Tot.qNFe = 3;
    cte.Tot.vCarga = Currency::DeTexto("12345.67");
    cte.Tot.cUnid = 1;
    cte.Tot.qCarga = 1500.1234;
    cte.Lacres.Add().nLacre = "LACRE-001";
    cte.Lacres.Add().nLacre = "LACRE-002";
    cte.autXML.Add("92345678000124");
    cte.autXML.Add("12345678909");
    cte.InfAdic.infAdFisco = "Documento emitido em ambiente de testes";
    cte.InfAdic.infCpl = std::string("Entrega agendada: \"Ação & Cia <SA>\" d'Ávila");
    return cte;
}

TCTe ManifestoComPagamento() {
    TCTe cte = ManifestoCompleto();
    cte.Ide.dhIniViagem = EncodeDateTime(2024, 3, 5, 10, 0, 0);
    cte.Ide.dhIniViagem_TZD = "-02:00";
    cte.Ide.indCanalVerde = 1;
    cte.Ide.indCarregaPosterior = 1;
    TRodo& rodo = cte.InfModal.rodo;
    rodo.codAgPorto = "AGP-77";
    rodo.lacRodo.Add().nLacre = "RODO-1";
    rodo.lacRodo.Add().nLacre = "RODO-2";
    TinfContratanteItem& contrato = rodo.infContratante.Add();
    contrato.xNome = "Importadora del Plata SA";
    contrato.idEstrangeiro = "AR30712345678";
    contrato.NroContrato = "CT-99";
    contrato.vContratoGlobal = Currency::DeTexto("250000.5");

    TinfPagItem& parcelado = rodo.infPag.Add();
    parcelado.xNome = "Comércio de Alimentos Sul Ltda";
    parcelado.CNPJCPF = "55666777000181";
    parcelado.Comp.Add() = {"01", Currency::DeTexto("187.4"), "Vale-pedágio"};
    parcelado.Comp.Add() = {"04", Currency::DeTexto("5212.6"), ""};
    parcelado.vContrato = Currency::DeTexto("5400");
    parcelado.indAltoDesemp = 1;
    parcelado.indPag = 1;
    parcelado.vAdiant = Currency::DeTexto("1000");
    parcelado.indAntecipaAdiant = 1;
    parcelado.infPrazo.Add() = {1, EncodeDate(2024, 4, 5), Currency::DeTexto("2200")};
    parcelado.infPrazo.Add() = {2, EncodeDate(2024, 5, 5), Currency::DeTexto("2200")};
    parcelado.tpAntecip = 0;
    parcelado.infBanc.codBanco = "001";
    parcelado.infBanc.codAgencia = "1234-5";

    TinfPagItem& avista = rodo.infPag.Add();
    avista.CNPJCPF = "12345678909";
    avista.Comp.Add() = {"04", Currency::DeTexto("800"), "Frete"};
    avista.vContrato = Currency::DeTexto("800");
    avista.infBanc.PIX = "joao.silva@exemplo.com.br";

    TinfPagItem& estrangeiro = rodo.infPag.Add();
    estrangeiro.idEstrangeiro = "AR30712345678";
    estrangeiro.Comp.Add() = {"99", Currency::DeTexto("10"), "Armazenagem"};
    estrangeiro.vContrato = Currency::DeTexto("10");
    estrangeiro.vAdiant = Currency::DeTexto("0");
    estrangeiro.infBanc.CNPJIPEF = "11222333000181";

    TInfMunDescargaItem& florianopolis = cte.InfDoc.InfMunDescarga.Items(0);
    TInfCTeItem& cteItem = florianopolis.InfCTe.Items(0);
    cteItem.indReentrega = 1;
    cteItem.peri.Add() = {"1203", "GASOLINA", "3", "II", "500 L", "10 bombonas"};
    cteItem.peri.Add() = {"ND", "", "", "", "2 caixas", ""};
    TInfNFeItem& nfe = florianopolis.InfNFe.Items(1);
    nfe.indReentrega = 1;
    nfe.peri.Add() = {"1993", std::string("LÍQUIDO INFLAMÁVEL"), "3", "III", "120 L", ""};
    return cte;
}

TCTe ManifestoComNotas(int quantidade) {
    TCTe cte = ManifestoCompleto();
    TInfMunDescargaItem& municipio = cte.InfDoc.InfMunDescarga.Items(0);
    municipio.InfCTe.Clear();
    municipio.InfNFe.Clear();
    cte.InfDoc.InfMunDescarga.Items(1).InfNFe.Clear();
    for (int i = 1; i <= quantidade; ++i) {
        municipio.InfNFe.Add().chNFe = ChaveDocumento(55, i);
    }
    cte.Tot.qCTe = 0;
    cte.Tot.qNFe = quantidade;
    return cte;
}

void PreencherAssinaturaFicticia(TCTe& cte) {
    cte.signature.DigestValue = kDigest;
    cte.signature.SignatureValue = kValorAssinatura;
    cte.signature.X509Certificate = kCertificado;
}

std::string AssinaturaFicticiaXML(const std::string& id) {
    return std::string("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>") +
           "<CanonicalizationMethod "
           "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
           "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
           "<Reference URI=\"#" +
           id +
           "\"><Transforms>"
           "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
           "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
           "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
           "<DigestValue>" +
           kDigest + "</DigestValue></Reference></SignedInfo><SignatureValue>" + kValorAssinatura +
           "</SignatureValue><KeyInfo><X509Data><X509Certificate>" + kCertificado +
           "</X509Certificate></X509Data></KeyInfo></Signature>";
}

}  // namespace travio::teste
