#include "document/CTeR.h"

#include <optional>
#include <string>
#include <utility>

#include "document/ChaveAcesso.h"
#include "document/TextoUtil.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {
namespace {

template <typename T, typename U>
void Atribuir(T& destino, std::optional<U> valor) {
    if (valor) {
        destino = std::move(*valor);
    }
}

// Money is kept to four decimals.
void AtribuirMoeda(Currency& destino, std::optional<double> valor) {
    if (valor) {
        destino = Currency::DeDouble(*valor);
    }
}

void AtribuirCNPJCPF(std::string& destino, const TLeitor& leitor) {
    if (leitor.TemCampo("CNPJ") || leitor.TemCampo("CPF")) {
        destino = leitor.LerCampoCNPJCPF();
    }
}

// The value of a code of the layout; a code outside its table does not convert, as it would
// otherwise load as the table's first value.
template <typename E>
E Codigo(EnumeradoLido<E> (*converter)(std::string_view), const std::string& codigo,
         std::string_view tag) {
    const EnumeradoLido<E> lido = converter(codigo);
    if (!lido.reconhecido) {
        throw ErroConversao("'" + codigo + "' não é um código válido (tag " + std::string(tag) +
                            ")");
    }
    return lido.valor;
}

// The zone offset written after a date-time ("-03:00"), or empty.
std::string SufixoDeFuso(std::string_view texto) {
    if (texto.size() < 6) {
        return {};
    }
    const std::string_view sufixo = texto.substr(texto.size() - 6);
    return sufixo.front() == '-' || sufixo.front() == '+' ? std::string(sufixo) : std::string();
}

// A date-time of the file and its offset; one written without an offset takes `fusoPadrao`.
void LerDataHoraComFuso(const TLeitor& leitor, std::string_view tag, const std::string& fusoPadrao,
                        TDateTime& dataHora, std::string& fuso) {
    if (const auto lida = leitor.LerDataHora(tag)) {
        dataHora = *lida;
        fuso = SufixoDeFuso(leitor.LerTexto(tag).value_or(""));
        if (fuso.empty()) {
            fuso = fusoPadrao;
        }
    }
}

}  // namespace

void TCTeR::LerDocumento() {
    try {
        LerInfMDFe();
        LerIde();
        LerEmit();
        LerInfModal();
        LerInfDoc();
        LerSeg();
        LerProdPred();
        LerTot();
        LerLacresAutXML();
        LerInfAdic();
        LerInfRespTec();
        LerProtocolo();
        LerAssinatura();
    } catch (const ErroConversao& erro) {
        const std::string& origem = Leitor.Origem();
        throw ErroConversao(std::string("O arquivo XML") + (origem.empty() ? "" : " " + origem) +
                            " não pôde ser lido: " + erro.what());
    }
}

void TCTeR::LerInfMDFe() {
    if (Leitor.ExtrairGrupo(1, "infMDFe").empty()) {
        return;
    }
    const std::string id = Leitor.LerAtributo("Id");
    if (!id.empty()) {
        CTe.infCTe.ID = CaracteresDaChave(id);
    }
}

void TCTeR::LerIde() {
    if (Leitor.ExtrairGrupo(1, "ide").empty()) {
        return;
    }
    TIde& ide = CTe.Ide;
    Atribuir(ide.cUF, Leitor.LerInteiro("cUF"));
    Atribuir(ide.tpEmit, Leitor.LerInteiro("tpEmit"));
    Atribuir(ide.tpTransp, Leitor.LerInteiro("tpTransp"));
    Atribuir(ide.serie, Leitor.LerInteiro("serie"));
    Atribuir(ide.nMDF, Leitor.LerInteiro("nMDF"));
    Atribuir(ide.cDV, Leitor.LerInteiro("cDV"));
    if (const auto codigo = Leitor.LerTexto("tpAmb")) {
        ide.tpAmb = Codigo(TextoParaAmbiente, *codigo, "tpAmb");
    }
    if (const auto codigo = Leitor.LerTexto("tpEmis")) {
        ide.tpEmis = Codigo(TextoParaEmissao, *codigo, "tpEmis");
    }
    if (const auto codigo = Leitor.LerTexto("procEmi")) {
        ide.procEmi = Codigo(TextoParaProcesso, *codigo, "procEmi");
    }
    if (const auto codigo = Leitor.LerTexto("modal")) {
        ide.modal = Codigo(TextoParaModal, *codigo, "modal");
    }
    Atribuir(ide.modelo, Leitor.LerTexto("mod"));
    if (const auto codigo = Leitor.LerTexto("cMDF")) {
        const std::optional<std::int32_t> numero = TextoParaInteiro(*codigo);
        if (!numero) {
            throw ErroConversao("'" + *codigo + "' não é um número inteiro válido (tag cMDF)");
        }
        ide.cMDF = *numero;
    }
    Atribuir(ide.verProc, Leitor.LerTexto("verProc"));
    Atribuir(ide.UFIni, Leitor.LerTexto("UFIni"));
    Atribuir(ide.UFFim, Leitor.LerTexto("UFFim"));
    LerDataHoraComFuso(Leitor, "dhEmi", CTe.TZD, ide.dhEmi, ide.dhEmi_TZD);
    LerDataHoraComFuso(Leitor, "dhIniViagem", CTe.TZD, ide.dhIniViagem, ide.dhIniViagem_TZD);
    Atribuir(ide.indCanalVerde, Leitor.LerInteiro("indCanalVerde"));
    Atribuir(ide.indCarregaPosterior, Leitor.LerInteiro("indCarregaPosterior"));
    for (int i = 1; !Leitor.ExtrairGrupo(2, "infMunCarrega", "", i).empty(); ++i) {
        TInfMunCarregaItem& municipio = ide.InfMunCarrega.Add();
        Atribuir(municipio.cMunCarrega, Leitor.LerInteiro("cMunCarrega"));
        Atribuir(municipio.xMunCarrega, Leitor.LerTexto("xMunCarrega"));
    }
    for (int i = 1; !Leitor.ExtrairGrupo(2, "infPercurso", "", i).empty(); ++i) {
        Atribuir(ide.InfPercurso.Add().UFPer, Leitor.LerTexto("UFPer"));
    }
}

void TCTeR::LerEmit() {
    if (Leitor.ExtrairGrupo(1, "emit").empty()) {
        return;
    }
    TEmit& emit = CTe.Emit;
    AtribuirCNPJCPF(emit.CNPJCPF, Leitor);
    Atribuir(emit.IE, Leitor.LerTexto("IE"));
    Atribuir(emit.xNome, Leitor.LerTexto("xNome"));
    Atribuir(emit.xFant, Leitor.LerTexto("xFant"));
    if (Leitor.ExtrairGrupo(2, "enderEmit").empty()) {
        return;
    }
    TEnderEmit& endereco = emit.EnderEmit;
    Atribuir(endereco.xLgr, Leitor.LerTexto("xLgr"));
    Atribuir(endereco.nro, Leitor.LerTexto("nro"));
    Atribuir(endereco.xCpl, Leitor.LerTexto("xCpl"));
    Atribuir(endereco.xBairro, Leitor.LerTexto("xBairro"));
    Atribuir(endereco.cMun, Leitor.LerInteiro("cMun"));
    Atribuir(endereco.xMun, Leitor.LerTexto("xMun"));
    Atribuir(endereco.CEP, Leitor.LerInteiro("CEP"));
    Atribuir(endereco.UF, Leitor.LerTexto("UF"));
    Atribuir(endereco.fone, Leitor.LerDigitos("fone"));
    Atribuir(endereco.email, Leitor.LerTexto("email"));
}

void TCTeR::LerInfModal() {
    if (Leitor.ExtrairGrupo(1, "infModal").empty() || Leitor.ExtrairGrupo(2, "rodo").empty()) {
        return;
    }
    TRodo& rodo = CTe.InfModal.rodo;
    LerInfANTT(rodo);
    LerVeicTracao(rodo);
    LerVeicReboque(rodo);
    Leitor.ExtrairGrupo(2, "rodo");
    // The port code and the road seals follow the vehicles, whose owners carry no such fields.
    Atribuir(rodo.codAgPorto, Leitor.LerTexto("codAgPorto"));
    for (int i = 1; !Leitor.ExtrairGrupo(3, "lacRodo", "", i).empty(); ++i) {
        Atribuir(rodo.lacRodo.Add().nLacre, Leitor.LerTexto("nLacre"));
    }
}

void TCTeR::LerInfANTT(TRodo& rodo) {
    // The carrier's own RNTRC, not the first vehicle owner's.
    Leitor.RestringirGrupo({"veicTracao", "veicReboque"});
    if (const auto rntrc = Leitor.LerInteiro64("RNTRC")) {
        rodo.RNTRC = std::to_string(*rntrc);
    }
    for (int i = 1; !Leitor.ExtrairGrupo(3, "infCIOT", "", i).empty(); ++i) {
        TinfCIOTItem& item = rodo.infCIOT.Add();
        AtribuirCNPJCPF(item.CPFCNPJ, Leitor);
        if (const auto ciot = Leitor.LerTexto("CIOT")) {
            item.DefinirCIOT(*ciot);
        }
    }
    if (!Leitor.ExtrairGrupo(3, "valePed").empty()) {
        LerValePed(rodo.valePed);
    }
    for (int i = 1; !Leitor.ExtrairGrupo(3, "infContratante", "", i).empty(); ++i) {
        TinfContratanteItem& contratante = rodo.infContratante.Add();
        Atribuir(contratante.xNome, Leitor.LerTexto("xNome"));
        AtribuirCNPJCPF(contratante.CNPJCPF, Leitor);
        Atribuir(contratante.idEstrangeiro, Leitor.LerTexto("idEstrangeiro"));
        Atribuir(contratante.NroContrato, Leitor.LerTexto("NroContrato"));
        AtribuirMoeda(contratante.vContratoGlobal, Leitor.LerDecimal("vContratoGlobal"));
    }
    for (int i = 1; !Leitor.ExtrairGrupo(3, "infPag", "", i).empty(); ++i) {
        LerInfPag(rodo.infPag.Add());
    }
}

void TCTeR::LerInfPag(TinfPagItem& pagamento) {
    Leitor.RestringirGrupo({"Comp", "infPrazo", "infBanc"});
    Atribuir(pagamento.xNome, Leitor.LerTexto("xNome"));
    AtribuirCNPJCPF(pagamento.CNPJCPF, Leitor);
    Atribuir(pagamento.idEstrangeiro, Leitor.LerTexto("idEstrangeiro"));
    AtribuirMoeda(pagamento.vContrato, Leitor.LerDecimal("vContrato"));
    Atribuir(pagamento.indAltoDesemp, Leitor.LerInteiro("indAltoDesemp"));
    Atribuir(pagamento.indPag, Leitor.LerInteiro("indPag"));
    if (const auto adiantamento = Leitor.LerDecimal("vAdiant")) {
        pagamento.vAdiant = Currency::DeDouble(*adiantamento);
    }
    Atribuir(pagamento.indAntecipaAdiant, Leitor.LerInteiro("indAntecipaAdiant"));
    if (const auto antecipacao = Leitor.LerInteiro("tpAntecip")) {
        pagamento.tpAntecip = *antecipacao;
    }
    for (int i = 1; !Leitor.ExtrairGrupo(4, "Comp", "", i).empty(); ++i) {
        TCompItem& componente = pagamento.Comp.Add();
        Atribuir(componente.tpComp, Leitor.LerTexto("tpComp"));
        AtribuirMoeda(componente.vComp, Leitor.LerDecimal("vComp"));
        Atribuir(componente.xComp, Leitor.LerTexto("xComp"));
    }
    for (int i = 1; !Leitor.ExtrairGrupo(4, "infPrazo", "", i).empty(); ++i) {
        TinfPrazoItem& prazo = pagamento.infPrazo.Add();
        Atribuir(prazo.nParcela, Leitor.LerInteiro("nParcela"));
        Atribuir(prazo.dVenc, Leitor.LerData("dVenc"));
        AtribuirMoeda(prazo.vParcela, Leitor.LerDecimal("vParcela"));
    }
    if (!Leitor.ExtrairGrupo(4, "infBanc").empty()) {
        TinfBanc& banco = pagamento.infBanc;
        Atribuir(banco.codBanco, Leitor.LerTexto("codBanco"));
        Atribuir(banco.codAgencia, Leitor.LerTexto("codAgencia"));
        Atribuir(banco.CNPJIPEF, Leitor.LerTexto("CNPJIPEF"));
        Atribuir(banco.PIX, Leitor.LerTexto("PIX"));
    }
}

void TCTeR::LerValePed(TValePed& valePed) {
    Atribuir(valePed.categCombVeic, Leitor.LerInteiro("categCombVeic"));
    for (int i = 1; !Leitor.ExtrairGrupo(4, "disp", "", i).empty(); ++i) {
        TdispCollectionItem& disp = valePed.disp.Add();
        Atribuir(disp.CNPJForn, Leitor.LerTexto("CNPJForn"));
        // A payer identified by CPF travels in CPFPg; the model keeps either in CNPJPg.
        std::optional<std::string> pagador = Leitor.LerTexto("CNPJPg");
        if (!pagador) {
            pagador = Leitor.LerTexto("CPFPg");
        }
        Atribuir(disp.CNPJPg, std::move(pagador));
        Atribuir(disp.nCompra, Leitor.LerTexto("nCompra"));
        AtribuirMoeda(disp.vValePed, Leitor.LerDecimal("vValePed"));
        Atribuir(disp.tpValePed, Leitor.LerInteiro("tpValePed"));
    }
}

void TCTeR::LerVeiculo(TVeiculoCollectionItem& veiculo) {
    Atribuir(veiculo.cInt, Leitor.LerTexto("cInt"));
    Atribuir(veiculo.placa, Leitor.LerTexto("placa"));
    Atribuir(veiculo.RENAVAM, Leitor.LerTexto("RENAVAM"));
    Atribuir(veiculo.tara, Leitor.LerInteiro("tara"));
    Atribuir(veiculo.capKG, Leitor.LerInteiro("capKG"));
    Atribuir(veiculo.capM3, Leitor.LerInteiro("capM3"));
    Atribuir(veiculo.UF, Leitor.LerTexto("UF"));
}

void TCTeR::LerVeicTracao(TRodo& rodo) {
    if (Leitor.ExtrairGrupo(3, "veicTracao").empty()) {
        return;
    }
    TVeiculoCollectionItem& veiculo = rodo.veicTracao.Add();
    // The vehicle's own fields: its owner precedes the vehicle's UF and has an UF of its own.
    Leitor.RestringirGrupo({"prop", "condutor"});
    LerVeiculo(veiculo);
    Atribuir(veiculo.tpRod, Leitor.LerTexto("tpRod"));
    Atribuir(veiculo.tpCar, Leitor.LerTexto("tpCar"));
    if (!Leitor.ExtrairGrupo(4, "prop").empty()) {
        LerProp(veiculo.Prop);
    }
    for (int i = 1; !Leitor.ExtrairGrupo(4, "condutor", "", i).empty(); ++i) {
        TMotoristaCollectionItem& condutor = veiculo.condutor.Add();
        Atribuir(condutor.xNome, Leitor.LerTexto("xNome"));
        Atribuir(condutor.CPF, Leitor.LerTexto("CPF"));
    }
}

void TCTeR::LerVeicReboque(TRodo& rodo) {
    for (int i = 1; !Leitor.ExtrairGrupo(3, "veicReboque", "", i).empty(); ++i) {
        TVeiculoCollectionItem& veiculo = rodo.veicReboque.Add();
        Leitor.RestringirGrupo({"prop"});
        LerVeiculo(veiculo);
        if (const auto carroceria = Leitor.LerInteiro("tpCar")) {
            veiculo.tpCar = std::to_string(*carroceria);
        }
        if (!Leitor.ExtrairGrupo(4, "prop").empty()) {
            LerProp(veiculo.Prop);
        }
    }
}

void TCTeR::LerProp(Tprop& prop) {
    prop.CNPJCPF = Aparar(Leitor.LerTexto("CPF").value_or(""));
    if (prop.CNPJCPF.empty()) {
        prop.CNPJCPF = Aparar(Leitor.LerTexto("CNPJ").value_or(""));
    }
    Atribuir(prop.RNTRC, Leitor.LerTexto("RNTRC"));
    Atribuir(prop.xNome, Leitor.LerTexto("xNome"));
    // Read for every owner: one identified by CNPJ has a state registration as well.
    Atribuir(prop.IE, Leitor.LerTexto("IE"));
    Atribuir(prop.UF, Leitor.LerTexto("UF"));
    Atribuir(prop.tpProp, Leitor.LerInteiro("tpProp"));
}

void TCTeR::LerInfDoc() {
    if (Leitor.ExtrairGrupo(1, "infDoc").empty()) {
        return;
    }
    for (int i = 1; !Leitor.ExtrairGrupo(2, "infMunDescarga", "", i).empty(); ++i) {
        LerMunicipioDescarga(CTe.InfDoc.InfMunDescarga.Add());
    }
}

void TCTeR::LerMunicipioDescarga(TInfMunDescargaItem& municipio) {
    Atribuir(municipio.cMunDescarga, Leitor.LerInteiro("cMunDescarga"));
    Atribuir(municipio.xMunDescarga, Leitor.LerTexto("xMunDescarga"));
    for (int i = 1; !Leitor.ExtrairGrupo(3, "infCTe", "", i).empty(); ++i) {
        TInfCTeItem& cte = municipio.InfCTe.Add();
        Leitor.RestringirGrupo({"peri", "infUnidTransp", "infEntregaParcial"});
        Atribuir(cte.chCTe, Leitor.LerTexto("chCTe"));
        Atribuir(cte.SegCodBarra, Leitor.LerTexto("SegCodBarra"));
        Atribuir(cte.indReentrega, Leitor.LerInteiro("indReentrega"));
        LerPerigosos(cte.peri);
    }
    for (int i = 1; !Leitor.ExtrairGrupo(3, "infCT", "", i).empty(); ++i) {
        TInfCTItem& ct = municipio.InfCT.Add();
        Atribuir(ct.nCT, Leitor.LerTexto("nCT"));
        Atribuir(ct.Serie, Leitor.LerInteiro("serie"));
        Atribuir(ct.SubSer, Leitor.LerInteiro("subser"));
        Atribuir(ct.DEmi, Leitor.LerData("dEmi"));
        AtribuirMoeda(ct.vCarga, Leitor.LerDecimal("vCarga"));
    }
    for (int i = 1; !Leitor.ExtrairGrupo(3, "infNFe", "", i).empty(); ++i) {
        TInfNFeItem& nfe = municipio.InfNFe.Add();
        Leitor.RestringirGrupo({"peri", "infUnidTransp", "infEntregaParcial"});
        Atribuir(nfe.chNFe, Leitor.LerTexto("chNFe"));
        Atribuir(nfe.SegCodBarra, Leitor.LerTexto("SegCodBarra"));
        Atribuir(nfe.indReentrega, Leitor.LerInteiro("indReentrega"));
        LerPerigosos(nfe.peri);
    }
    for (int i = 1; !Leitor.ExtrairGrupo(3, "infNF", "", i).empty(); ++i) {
        TInfNFItem& nf = municipio.InfNF.Add();
        Atribuir(nf.CNPJ, Leitor.LerTexto("CNPJ"));
        Atribuir(nf.UF, Leitor.LerTexto("UF"));
        Atribuir(nf.nNF, Leitor.LerTexto("nNF"));
        Atribuir(nf.serie, Leitor.LerInteiro("serie"));
        Atribuir(nf.dEmi, Leitor.LerData("dEmi"));
        AtribuirMoeda(nf.vNF, Leitor.LerDecimal("vNF"));
        Atribuir(nf.PIN, Leitor.LerInteiro("PIN"));
    }
}

void TCTeR::LerPerigosos(TperiCollection& perigosos) {
    for (int i = 1; !Leitor.ExtrairGrupo(4, "peri", "", i).empty(); ++i) {
        TperiItem& peri = perigosos.Add();
        Atribuir(peri.nONU, Leitor.LerTexto("nONU"));
        Atribuir(peri.xNomeAE, Leitor.LerTexto("xNomeAE"));
        Atribuir(peri.xClaRisco, Leitor.LerTexto("xClaRisco"));
        Atribuir(peri.grEmb, Leitor.LerTexto("grEmb"));
        Atribuir(peri.qTotProd, Leitor.LerTexto("qTotProd"));
        Atribuir(peri.qVolTipo, Leitor.LerTexto("qVolTipo"));
    }
}

void TCTeR::LerSeg() {
    for (int i = 1; !Leitor.ExtrairGrupo(1, "seg", "", i).empty(); ++i) {
        TsegCI& seg = CTe.seg.Add();
        Atribuir(seg.nApol, Leitor.LerTexto("nApol"));
        for (int j = 1;; ++j) {
            const std::string& averbacao = Leitor.ExtrairGrupo(2, "nAver", "", j);
            if (averbacao.empty()) {
                break;
            }
            Leitor.DefinirGrupo(averbacao + "</nAver>");
            Atribuir(seg.aver.Add().nAver, Leitor.LerTexto("nAver"));
        }
        if (!Leitor.ExtrairGrupo(2, "infResp").empty()) {
            Atribuir(seg.respSeg, Leitor.LerInteiro("respSeg"));
            AtribuirCNPJCPF(seg.CNPJCPF, Leitor);
        }
        if (!Leitor.ExtrairGrupo(2, "infSeg").empty()) {
            Atribuir(seg.xSeg, Leitor.LerTexto("xSeg"));
            AtribuirCNPJCPF(seg.CNPJ, Leitor);
        }
    }
}

void TCTeR::LerInfRespTec() {
    if (Leitor.ExtrairGrupo(1, "infRespTec").empty()) {
        return;
    }
    // Only the hash is ever written: the CSRT stays empty, whatever the file holds.
    TinfRespTec& resp = CTe.infRespTec.emplace();
    Atribuir(resp.CNPJ, Leitor.LerTexto("CNPJ"));
    Atribuir(resp.xContato, Leitor.LerTexto("xContato"));
    Atribuir(resp.email, Leitor.LerTexto("email"));
    Atribuir(resp.fone, Leitor.LerTexto("fone"));
    Atribuir(resp.idCSRT, Leitor.LerInteiro("idCSRT"));
    Atribuir(resp.hashCSRT, Leitor.LerTexto("hashCSRT"));
}

void TCTeR::LerProdPred() {
    if (Leitor.ExtrairGrupo(1, "prodPred").empty()) {
        return;
    }
    TprodPred& produto = CTe.prodPred ? *CTe.prodPred : CTe.prodPred.emplace();
    Atribuir(produto.tpCarga, Leitor.LerInteiro("tpCarga"));
    Atribuir(produto.xProd, Leitor.LerTexto("xProd"));
    Atribuir(produto.cEAN, Leitor.LerTexto("cEAN"));
    Atribuir(produto.NCM, Leitor.LerTexto("NCM"));
    if (Leitor.ExtrairGrupo(2, "infLotacao").empty()) {
        return;
    }
    TinfLotacao& lotacao = produto.infLotacao ? *produto.infLotacao : produto.infLotacao.emplace();
    if (!Leitor.ExtrairGrupo(3, "infLocalCarrega").empty()) {
        LerLocal(lotacao.infLocalCarrega ? *lotacao.infLocalCarrega
                                         : lotacao.infLocalCarrega.emplace());
    }
    if (!Leitor.ExtrairGrupo(3, "infLocalDescarrega").empty()) {
        LerLocal(lotacao.infLocalDescarrega ? *lotacao.infLocalDescarrega
                                            : lotacao.infLocalDescarrega.emplace());
    }
}

void TCTeR::LerLocal(TinfLocalCarregaDescarrega& local) {
    Atribuir(local.CEP, Leitor.LerInteiro("CEP"));
    Atribuir(local.latitude, Leitor.LerDecimal("latitude"));
    // The layout names it "longitude"; files of older writers spelt it with a capital L.
    std::optional<double> longitude = Leitor.LerDecimal("longitude");
    if (!longitude) {
        longitude = Leitor.LerDecimal("Longitude");
    }
    Atribuir(local.longitude, longitude);
}

void TCTeR::LerTot() {
    if (Leitor.ExtrairGrupo(1, "tot").empty()) {
        return;
    }
    TTot& tot = CTe.Tot;
    Atribuir(tot.qCTe, Leitor.LerInteiro("qCTe"));
    Atribuir(tot.qCT, Leitor.LerInteiro("qCT"));
    Atribuir(tot.qNFe, Leitor.LerInteiro("qNFe"));
    Atribuir(tot.qNF, Leitor.LerInteiro("qNF"));
    Atribuir(tot.cUnid, Leitor.LerInteiro("cUnid"));
    AtribuirMoeda(tot.vCarga, Leitor.LerDecimal("vCarga"));
    Atribuir(tot.qCarga, Leitor.LerDecimal("qCarga"));
}

void TCTeR::LerLacresAutXML() {
    for (int i = 1; !Leitor.ExtrairGrupo(1, "lacres", "", i).empty(); ++i) {
        Atribuir(CTe.Lacres.Add().nLacre, Leitor.LerTexto("nLacre"));
    }
    for (int i = 1; !Leitor.ExtrairGrupo(1, "autXML", "", i).empty(); ++i) {
        AtribuirCNPJCPF(CTe.autXML.Add().CNPJCPF, Leitor);
    }
}

void TCTeR::LerInfAdic() {
    if (Leitor.ExtrairGrupo(1, "infAdic").empty()) {
        return;
    }
    Atribuir(CTe.InfAdic.infAdFisco, Leitor.LerTexto("infAdFisco"));
    Atribuir(CTe.InfAdic.infCpl, Leitor.LerTexto("infCpl"));
}

void TCTeR::LerProtocolo() {
    if (Leitor.ExtrairGrupo(1, "protMDFe").empty() || Leitor.ExtrairGrupo(2, "infProt").empty()) {
        return;
    }
    TinfProt& protocolo = CTe.infProt;
    const std::string id = Leitor.LerAtributo("Id");
    if (!id.empty()) {
        protocolo.ID = id;
    }
    Atribuir(protocolo.verAplic, Leitor.LerTexto("verAplic"));
    Atribuir(protocolo.tpAmb, Leitor.LerInteiro("tpAmb"));
    Atribuir(protocolo.chMDFe, Leitor.LerDigitos("chMDFe"));
    Atribuir(protocolo.dhRecbto, Leitor.LerDataHora("dhRecbto"));
    Atribuir(protocolo.nProt, Leitor.LerDigitos("nProt"));
    Atribuir(protocolo.digVal, Leitor.LerTexto("digVal"));
    Atribuir(protocolo.cStat, Leitor.LerInteiro("cStat"));
    Atribuir(protocolo.xMotivo, Leitor.LerTexto("xMotivo"));
    Atribuir(protocolo.Signature, Leitor.LerTexto("Signature"));
}

void TCTeR::LerAssinatura() {
    // The first signature of the file is the manifest's own; the protocol's comes after it.
    Leitor.UsarArquivoComoGrupo();
    TSignature& assinatura = CTe.signature;
    const std::string uri = Leitor.LerAtributo("Reference URI=");
    if (!uri.empty()) {
        assinatura.URI = uri;
    }
    Atribuir(assinatura.DigestValue, Leitor.LerTexto("DigestValue"));
    Atribuir(assinatura.SignatureValue, Leitor.LerTexto("SignatureValue"));
    Atribuir(assinatura.X509Certificate, Leitor.LerTexto("X509Certificate"));
}

}  // namespace travio
