#include "import/GruposTXT.h"

#include <array>
#include <cstdint>
#include <exception>
#include <string>

#include "import/PagamentoTXT.h"
#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {
namespace {

constexpr char kSeparadorCampos = '|';
constexpr bool kObrigatorio = true;
constexpr bool kOpcional = false;

// The layout stores coded fields as ordinals without checking them against the code table. An
// ordinal that does not fit the enumeration's byte is kept as 255, which, like any ordinal past
// the table, has no code, so a large number can never wrap round to a valid value.
template <typename E>
E EnumeradoDoOrdinal(std::int64_t ordinal) {
    constexpr std::int64_t kSemCodigo = 255;
    if (ordinal < 0 || ordinal > kSemCodigo) {
        ordinal = kSemCodigo;
    }
    return static_cast<E>(static_cast<std::uint8_t>(ordinal));
}

// Layout codes that start at 1 are stored as ordinal code - 1.
template <typename E>
E EnumeradoDoCodigoBase1(std::int32_t codigo) {
    return EnumeradoDoOrdinal<E>(static_cast<std::int64_t>(codigo) - 1);
}

// The line of a last item fails with the list's own index error when the list is empty.
template <typename TLista>
auto& Ultimo(TLista& lista) {
    return lista.Items(lista.Count() - 1);
}

// Appends to a list the layout caps, refusing the item past the cap.
template <typename TLista>
auto& AdicionarAte(TLista& lista, int maximo, std::string_view grupo) {
    if (lista.Count() >= maximo) {
        throw Erro("O grupo " + std::string(grupo) + " aceita no máximo " + std::to_string(maximo) +
                   " itens");
    }
    return lista.Add();
}

constexpr int kMaxMunicipiosCarregamento = 50;
constexpr int kMaxUFsPercurso = 25;
constexpr int kMaxCondutores = 10;
constexpr int kMaxReboques = 3;
constexpr int kMaxMunicipiosDescarga = 1000;
constexpr int kMaxDocumentosPorMunicipio = 20000;
constexpr int kMaxAutorizados = 10;

// Whichever traction line comes first creates the vehicle; all of them use that one.
TVeiculoCollectionItem& VeiculoTracao(TCTe& documento) {
    TVeiculoCollection& tracao = documento.InfModal.rodo.veicTracao;
    if (tracao.Count() == 0) {
        tracao.Add();
    }
    return tracao.Items(0);
}

// True when the fields [de, ate) that the line has hold nothing but blanks and control
// characters, as their joined text would trim to nothing.
bool CamposEmBranco(const TCampos& campos, std::size_t de, std::size_t ate) {
    for (std::size_t i = de; i < ate && i < campos.size(); ++i) {
        if (!Aparar(campos[i]).empty()) {
            return false;
        }
    }
    return true;
}

// CIOT and the party responsible for it, at posicao and posicao + 1. A party without a code gets
// an item of its own; a line with neither appends nothing.
void LerParCIOT(TRodo& rodo, const TCampos& campos, std::size_t posicao) {
    const std::string ciot = LerCampoTexto(campos, "CIOT", posicao, kOpcional);
    const std::string responsavel = LerCampoTexto(campos, "CPFCNPJ_CIOT", posicao + 1, kOpcional);
    TinfCIOTItem* item = nullptr;
    if (!ciot.empty()) {
        item = &rodo.infCIOT.Add();
        item->DefinirCIOT(ciot);
    }
    if (!responsavel.empty()) {
        if (item == nullptr) {
            item = &rodo.infCIOT.Add();
        }
        item->CPFCNPJ = responsavel;
    }
}

void LerProprietario(Tprop& prop, const TCampos& campos) {
    prop.CNPJCPF = LerCampoTexto(campos, "CNPJCPF", 1, kObrigatorio);
    prop.RNTRC = LerCampoTexto(campos, "RNTRC", 2, kObrigatorio);
    prop.xNome = LerCampoTexto(campos, "xNome", 3, kObrigatorio);
    prop.IE = LerCampoTexto(campos, "IE", 4, kOpcional);
    prop.UF = LerCampoTexto(campos, "UF", 5, kOpcional);
    prop.tpProp = LerCampoInteiro(campos, "tpProp", 6, kObrigatorio);
}

// Fields 6 to 8 (loading) or 9 to 11 (unloading) of a PRODPRED line.
void LerLocal(std::optional<TinfLocalCarregaDescarrega>& local, const TCampos& campos,
              std::size_t posicao) {
    TinfLocalCarregaDescarrega& lido = local.emplace();
    lido.CEP = LerCampoInteiro(campos, "CEP", posicao, kOpcional);
    lido.latitude = LerCampoDecimal(campos, "latitude", posicao + 1, kOpcional);
    lido.longitude = LerCampoDecimal(campos, "Longitude", posicao + 2, kOpcional);
}

void ImportarIde(TCTe& documento, const TCampos& campos) {
    TIde& ide = documento.Ide;
    ide.cUF = LerCampoInteiro(campos, "cUF", 1, kObrigatorio);
    ide.tpAmb =
        EnumeradoDoCodigoBase1<TTipoAmbiente>(LerCampoInteiro(campos, "tpAmb", 2, kObrigatorio));
    ide.tpEmit = LerCampoInteiro(campos, "tpEmit", 3, kObrigatorio);
    ide.modelo = LerCampoTexto(campos, "mod", 4, kObrigatorio);
    ide.serie = LerCampoInteiro(campos, "serie", 5, kObrigatorio);
    ide.nMDF = LerCampoInteiro(campos, "nMDF", 6, kObrigatorio);
    ide.cMDF = LerCampoInteiro(campos, "cMDF", 7, kOpcional);
    ide.cDV = LerCampoInteiro(campos, "cDV", 8, kOpcional);
    ide.modal = EnumeradoDoCodigoBase1<TModal>(LerCampoInteiro(campos, "modal", 9, kObrigatorio));
    ide.dhEmi = LerCampoDataHora(campos, "dhEmi", 10, kObrigatorio);
    ide.dhEmi_TZD = LerCampoFusoHorario(campos, "dhEmi", 10, kOpcional);
    if (ide.dhEmi_TZD.empty()) {
        ide.dhEmi_TZD = documento.TZD;
    }
    ide.tpEmis =
        EnumeradoDoCodigoBase1<TTipoEmissao>(LerCampoInteiro(campos, "tpEmis", 11, kObrigatorio));
    ide.procEmi =
        EnumeradoDoOrdinal<TProcessoEmissao>(LerCampoInteiro(campos, "procEmi", 12, kObrigatorio));
    ide.verProc = LerCampoTexto(campos, "verProc", 13, kObrigatorio);
    ide.UFIni = LerCampoTexto(campos, "UFIni", 14, kObrigatorio);
    ide.UFFim = LerCampoTexto(campos, "UFFim", 15, kObrigatorio);
    ide.tpTransp = LerCampoInteiro(campos, "tpTransp", 16, kOpcional);
    ide.dhIniViagem = LerCampoDataHora(campos, "dhIniViagem", 17, kOpcional);
    ide.dhIniViagem_TZD = LerCampoFusoHorario(campos, "dhIniViagem", 17, kOpcional);
    if (ide.dhIniViagem_TZD.empty()) {
        ide.dhIniViagem_TZD = documento.TZD;
    }
    ide.indCanalVerde = LerCampoInteiro(campos, "indCanalVerde", 18, kOpcional);
    ide.indCarregaPosterior = LerCampoInteiro(campos, "indCarregaPosterior", 19, kOpcional);
}

void ImportarMunicipioCarregamento(TCTe& documento, const TCampos& campos) {
    TInfMunCarregaItem& municipio =
        AdicionarAte(documento.Ide.InfMunCarrega, kMaxMunicipiosCarregamento, "infMunCarrega");
    municipio.cMunCarrega = LerCampoInteiro(campos, "cMunCarrega", 1, kObrigatorio);
    municipio.xMunCarrega = LerCampoTexto(campos, "xMunCarrega", 2, kObrigatorio);
}

void ImportarPercurso(TCTe& documento, const TCampos& campos) {
    TInfPercursoItem& percurso =
        AdicionarAte(documento.Ide.InfPercurso, kMaxUFsPercurso, "infPercurso");
    percurso.UFPer = LerCampoTexto(campos, "UFPer", 1, kObrigatorio);
}

void ImportarEmitente(TCTe& documento, const TCampos& campos) {
    TEmit& emit = documento.Emit;
    emit.CNPJCPF = LerCampoTexto(campos, "CNPJCPF", 1, kObrigatorio);
    emit.IE = LerCampoTexto(campos, "IE", 2, kObrigatorio);
    emit.xNome = LerCampoTexto(campos, "xNome", 3, kObrigatorio);
    emit.xFant = LerCampoTexto(campos, "xFant", 4, kOpcional);
}

void ImportarEnderecoEmitente(TCTe& documento, const TCampos& campos) {
    TEnderEmit& endereco = documento.Emit.EnderEmit;
    endereco.xLgr = LerCampoTexto(campos, "xLgr", 1, kObrigatorio);
    endereco.nro = LerCampoTexto(campos, "nro", 2, kObrigatorio);
    endereco.xCpl = LerCampoTexto(campos, "xCpl", 3, kOpcional);
    endereco.xBairro = LerCampoTexto(campos, "xBairro", 4, kObrigatorio);
    endereco.cMun = LerCampoInteiro(campos, "cMun", 5, kObrigatorio);
    endereco.xMun = LerCampoTexto(campos, "xMun", 6, kObrigatorio);
    endereco.CEP = LerCampoInteiro(campos, "CEP", 7, kOpcional);
    endereco.UF = LerCampoTexto(campos, "UF", 8, kObrigatorio);
    endereco.fone = LerCampoTexto(campos, "fone", 9, kOpcional);
    endereco.email = LerCampoTexto(campos, "email", 10, kOpcional);
}

void ImportarRodoviario(TCTe& documento, const TCampos& campos) {
    TRodo& rodo = documento.InfModal.rodo;
    rodo.RNTRC = LerCampoTexto(campos, "RNTRC", 1, kOpcional);
    LerParCIOT(rodo, campos, 2);
    const std::string cnpjcpf = LerCampoTexto(campos, "CPFCNPJ_CONTR", 4, kOpcional);
    const std::string nome = LerCampoTexto(campos, "NOME_CONTR", 5, kOpcional);
    rodo.codAgPorto = LerCampoTexto(campos, "codAgPorto", 6, kOpcional);
    // These fields fill the first contracting party; left empty, they create none.
    if (rodo.infContratante.Count() == 0 && cnpjcpf.empty() && nome.empty()) {
        return;
    }
    TinfContratanteItem& contratante =
        rodo.infContratante.Count() == 0 ? rodo.infContratante.Add() : rodo.infContratante.Items(0);
    contratante.CNPJCPF = cnpjcpf;
    contratante.xNome = nome;
}

void ImportarContratante(TCTe& documento, const TCampos& campos) {
    TinfContratanteItem& contratante = documento.InfModal.rodo.infContratante.Add();
    contratante.CNPJCPF = LerCampoTexto(campos, "CNPJCPF", 1, kOpcional);
    contratante.xNome = LerCampoTexto(campos, "xNome", 2, kOpcional);
    contratante.idEstrangeiro = LerCampoTexto(campos, "idEstrangeiro", 3, kOpcional);
    contratante.NroContrato = LerCampoTexto(campos, "NroContrato", 4, kOpcional);
    contratante.vContratoGlobal = LerCampoMoeda(campos, "vContratoGlobal", 5, kOpcional);
}

void ImportarPagamento(TCTe& documento, const TCampos& campos) {
    LerLinhaInfPag(documento.InfModal.rodo.infPag, campos);
}

void ImportarComponentePagamento(TCTe& documento, const TCampos& campos) {
    LerLinhaCompPag(documento.InfModal.rodo.infPag, campos);
}

void ImportarPrazoPagamento(TCTe& documento, const TCampos& campos) {
    LerLinhaPrazoPag(documento.InfModal.rodo.infPag, campos);
}

void ImportarLacreRodoviario(TCTe& documento, const TCampos& campos) {
    TLacresItem& lacre = documento.InfModal.rodo.lacRodo.Add();
    lacre.nLacre = LerCampoTexto(campos, "nLacre", 1, kObrigatorio);
}

void ImportarCIOT(TCTe& documento, const TCampos& campos) {
    LerParCIOT(documento.InfModal.rodo, campos, 1);
}

void ImportarVeiculoTracao(TCTe& documento, const TCampos& campos) {
    TVeiculoCollectionItem& veiculo = VeiculoTracao(documento);
    veiculo.cInt = LerCampoTexto(campos, "cInt", 1, kOpcional);
    veiculo.placa = LerCampoTexto(campos, "placa", 2, kObrigatorio);
    veiculo.tara = LerCampoInteiro(campos, "tara", 3, kObrigatorio);
    veiculo.capKG = LerCampoInteiro(campos, "capKG", 4, kOpcional);
    veiculo.capM3 = LerCampoInteiro(campos, "capM3", 5, kOpcional);
    veiculo.tpRod = LerCampoTexto(campos, "tpRod", 6, kObrigatorio);
    veiculo.tpCar = LerCampoTexto(campos, "tpCar", 7, kObrigatorio);
    veiculo.UF = LerCampoTexto(campos, "UF", 8, kObrigatorio);
    veiculo.RENAVAM = LerCampoTexto(campos, "RENAVAM", 9, kOpcional);
}

void ImportarProprietarioTracao(TCTe& documento, const TCampos& campos) {
    LerProprietario(VeiculoTracao(documento).Prop, campos);
}

void ImportarCondutor(TCTe& documento, const TCampos& campos) {
    TMotoristaCollectionItem& condutor =
        AdicionarAte(VeiculoTracao(documento).condutor, kMaxCondutores, "condutor");
    condutor.xNome = LerCampoTexto(campos, "xNome", 1, kObrigatorio);
    condutor.CPF = LerCampoTexto(campos, "CPF", 2, kObrigatorio);
}

void ImportarReboque(TCTe& documento, const TCampos& campos) {
    TVeiculoCollectionItem& reboque =
        AdicionarAte(documento.InfModal.rodo.veicReboque, kMaxReboques, "veicReboque");
    reboque.cInt = LerCampoTexto(campos, "cInt", 1, kOpcional);
    reboque.placa = LerCampoTexto(campos, "placa", 2, kObrigatorio);
    reboque.tara = LerCampoInteiro(campos, "tara", 3, kObrigatorio);
    reboque.capKG = LerCampoInteiro(campos, "capKG", 4, kOpcional);
    reboque.capM3 = LerCampoInteiro(campos, "capM3", 5, kOpcional);
    reboque.tpCar = LerCampoTexto(campos, "tpCar", 6, kObrigatorio);
    reboque.UF = LerCampoTexto(campos, "UF", 7, kObrigatorio);
    reboque.RENAVAM = LerCampoTexto(campos, "RENAVAM", 8, kOpcional);
}

void ImportarProprietarioReboque(TCTe& documento, const TCampos& campos) {
    LerProprietario(Ultimo(documento.InfModal.rodo.veicReboque).Prop, campos);
}

void ImportarCategoriaValePedagio(TCTe& documento, const TCampos& campos) {
    documento.InfModal.rodo.valePed.DefinirCategCombVeic(
        LerCampoTexto(campos, "categCombVeic", 1, kOpcional));
}

void ImportarDispositivoValePedagio(TCTe& documento, const TCampos& campos) {
    TdispCollectionItem& disp = documento.InfModal.rodo.valePed.disp.Add();
    disp.CNPJForn = LerCampoTexto(campos, "CNPJForn", 1, kObrigatorio);
    disp.CNPJPg = LerCampoTexto(campos, "CNPJPg", 2, kOpcional);
    disp.nCompra = LerCampoTexto(campos, "nCompra", 3, kObrigatorio);
    disp.vValePed = LerCampoMoeda(campos, "vValePed", 4, kObrigatorio);
    disp.tpValePed = LerCampoInteiro(campos, "tpValePed", 5, kOpcional);
}

void ImportarMunicipioDescarga(TCTe& documento, const TCampos& campos) {
    TInfMunDescargaItem& municipio =
        AdicionarAte(documento.InfDoc.InfMunDescarga, kMaxMunicipiosDescarga, "infMunDescarga");
    municipio.cMunDescarga = LerCampoInteiro(campos, "cMunDescarga", 1, kObrigatorio);
    municipio.xMunDescarga = LerCampoTexto(campos, "xMunDescarga", 2, kObrigatorio);
}

void ImportarCTe(TCTe& documento, const TCampos& campos) {
    TInfCTeItem& cte = AdicionarAte(Ultimo(documento.InfDoc.InfMunDescarga).InfCTe,
                                    kMaxDocumentosPorMunicipio, "infCTe");
    cte.chCTe = LerCampoTexto(campos, "chCTe", 1, kObrigatorio);
    cte.SegCodBarra = LerCampoTexto(campos, "SegCodBarra", 2, kOpcional);
    cte.indReentrega = LerCampoInteiro(campos, "indReentrega", 3, kOpcional);
}

void LerPerigosos(TperiCollection& perigosos, const TCampos& campos) {
    TperiItem& peri = perigosos.Add();
    peri.nONU = LerCampoTexto(campos, "nONU", 1, kObrigatorio);
    peri.xNomeAE = LerCampoTexto(campos, "xNomeAE", 2, kOpcional);
    peri.xClaRisco = LerCampoTexto(campos, "xClaRisco", 3, kOpcional);
    peri.grEmb = LerCampoTexto(campos, "grEmb", 4, kOpcional);
    peri.qTotProd = LerCampoTexto(campos, "qTotProd", 5, kObrigatorio);
    peri.qVolTipo = LerCampoTexto(campos, "qVolTipo", 6, kOpcional);
}

void ImportarPerigososCTe(TCTe& documento, const TCampos& campos) {
    LerPerigosos(Ultimo(Ultimo(documento.InfDoc.InfMunDescarga).InfCTe).peri, campos);
}

void ImportarPerigososNFe(TCTe& documento, const TCampos& campos) {
    LerPerigosos(Ultimo(Ultimo(documento.InfDoc.InfMunDescarga).InfNFe).peri, campos);
}

void ImportarCT(TCTe& documento, const TCampos& campos) {
    TInfCTItem& ct = Ultimo(documento.InfDoc.InfMunDescarga).InfCT.Add();
    ct.nCT = LerCampoTexto(campos, "nCT", 1, kObrigatorio);
    ct.Serie = LerCampoInteiro(campos, "serie", 2, kObrigatorio);
    ct.SubSer = LerCampoInteiro(campos, "subser", 3, kOpcional);
    ct.DEmi = LerCampoData(campos, "dEmi", 4, kObrigatorio);
    ct.vCarga = LerCampoMoeda(campos, "vCarga", 5, kObrigatorio);
}

void ImportarNFe(TCTe& documento, const TCampos& campos) {
    TInfNFeItem& nfe = AdicionarAte(Ultimo(documento.InfDoc.InfMunDescarga).InfNFe,
                                    kMaxDocumentosPorMunicipio, "infNFe");
    nfe.chNFe = LerCampoTexto(campos, "chNFe", 1, kObrigatorio);
    nfe.SegCodBarra = LerCampoTexto(campos, "SegCodBarra", 2, kOpcional);
    nfe.indReentrega = LerCampoInteiro(campos, "indReentrega", 3, kOpcional);
}

void ImportarNF(TCTe& documento, const TCampos& campos) {
    TInfNFItem& nf = Ultimo(documento.InfDoc.InfMunDescarga).InfNF.Add();
    nf.CNPJ = LerCampoTexto(campos, "CNPJ", 1, kObrigatorio);
    nf.UF = LerCampoTexto(campos, "UF", 2, kObrigatorio);
    nf.nNF = LerCampoTexto(campos, "nNF", 3, kObrigatorio);
    nf.serie = LerCampoInteiro(campos, "serie", 4, kObrigatorio);
    nf.dEmi = LerCampoData(campos, "dEmi", 5, kObrigatorio);
    nf.vNF = LerCampoMoeda(campos, "vNF", 6, kObrigatorio);
    nf.PIN = LerCampoInteiro(campos, "PIN", 7, kOpcional);
}

void ImportarResponsavelSeguro(TCTe& documento, const TCampos& campos) {
    TsegCI& seguro = documento.seg.Add();
    seguro.respSeg = LerCampoInteiro(campos, "respSeg", 1, kObrigatorio);
    seguro.CNPJCPF = LerCampoTexto(campos, "CNPJCPF", 2, kOpcional);
    seguro.nApol = LerCampoTexto(campos, "nApol", 3, kOpcional);
}

void ImportarSeguradora(TCTe& documento, const TCampos& campos) {
    TsegCI& seguro = Ultimo(documento.seg);
    seguro.xSeg = LerCampoTexto(campos, "xSeg", 1, kObrigatorio);
    seguro.CNPJ = LerCampoTexto(campos, "CNPJ", 2, kObrigatorio);
}

void ImportarAverbacao(TCTe& documento, const TCampos& campos) {
    TsegAverCI& averbacao = Ultimo(documento.seg).aver.Add();
    averbacao.nAver = LerCampoTexto(campos, "nAver", 1, kObrigatorio);
}

void ImportarProdutoPredominante(TCTe& documento, const TCampos& campos) {
    constexpr std::size_t kCarga = 5;     // fields 6 to 8
    constexpr std::size_t kDescarga = 8;  // fields 9 to 11
    constexpr std::size_t kFimLocais = 11;
    // A line of empty fields keeps an earlier product.
    if (CamposEmBranco(campos, 1, campos.size())) {
        return;
    }
    TprodPred& produto = documento.prodPred.emplace();
    produto.tpCarga = LerCampoInteiro(campos, "tpCarga", 1, kOpcional);
    produto.xProd = LerCampoTexto(campos, "xProd", 2, kOpcional);
    produto.cEAN = LerCampoTexto(campos, "cEAN", 3, kOpcional);
    produto.NCM = LerCampoTexto(campos, "NCM", 4, kOpcional);
    const bool semCarga = CamposEmBranco(campos, kCarga, kDescarga);
    const bool semDescarga = CamposEmBranco(campos, kDescarga, kFimLocais);
    if (semCarga && semDescarga) {
        return;
    }
    TinfLotacao& lotacao = produto.infLotacao.emplace();
    if (!semCarga) {
        LerLocal(lotacao.infLocalCarrega, campos, kCarga);
    }
    if (!semDescarga) {
        LerLocal(lotacao.infLocalDescarrega, campos, kDescarga);
    }
}

void ImportarTotais(TCTe& documento, const TCampos& campos) {
    TTot& tot = documento.Tot;
    tot.qCTe = LerCampoInteiro(campos, "qCTe", 1, kOpcional);
    tot.qCT = LerCampoInteiro(campos, "qCT", 2, kOpcional);
    tot.qNFe = LerCampoInteiro(campos, "qNFe", 3, kOpcional);
    tot.qNF = LerCampoInteiro(campos, "qNF", 4, kOpcional);
    tot.vCarga = LerCampoMoeda(campos, "vCarga", 5, kObrigatorio);
    tot.cUnid = LerCampoInteiro(campos, "cUnid", 6, kObrigatorio);
    tot.qCarga = LerCampoDecimal(campos, "qCarga", 7, kObrigatorio);
}

void ImportarLacre(TCTe& documento, const TCampos& campos) {
    TLacresItem& lacre = documento.Lacres.Add();
    lacre.nLacre = LerCampoTexto(campos, "nLacre", 1, kObrigatorio);
}

void ImportarAutorizadoXML(TCTe& documento, const TCampos& campos) {
    const std::string autorizado = LerCampoTexto(campos, "CNPJ/CPF", 1, kOpcional);
    AdicionarAte(documento.autXML, kMaxAutorizados, "autXML").CNPJCPF = autorizado;
}

void ImportarInformacoesAdicionais(TCTe& documento, const TCampos& campos) {
    documento.InfAdic.infAdFisco = LerCampoTexto(campos, "infAdFisco", 1, kOpcional);
    documento.InfAdic.infCpl = LerCampoTexto(campos, "infCpl", 2, kOpcional);
}

void ImportarResponsavelTecnico(TCTe& documento, const TCampos& campos) {
    if (documento.infRespTec) {
        throw Erro("O grupo infRespTec so pode ser informado uma vez");
    }
    TinfRespTec resp;
    resp.CNPJ = LerCampoTexto(campos, "CNPJ", 1, kObrigatorio);
    resp.xContato = LerCampoTexto(campos, "xContato", 2, kObrigatorio);
    resp.email = LerCampoTexto(campos, "email", 3, kObrigatorio);
    resp.fone = LerCampoTexto(campos, "fone", 4, kObrigatorio);
    resp.idCSRT = LerCampoInteiro(campos, "idCSRT", 5, kOpcional);
    resp.CSRT = LerCampoTexto(campos, "CSRT", 6, kOpcional);
    documento.infRespTec = std::move(resp);
}

constexpr auto kGrupos = std::to_array<TGrupoTXT>({
    {"IDE", "Erro ao importar linha IDE->", ImportarIde},
    {"IDE.INFMUNCARREGA", "Erro ao importar linha IDE.infMunCarrega->",
     ImportarMunicipioCarregamento},
    {"IDE.INFPERCURSO", "Erro ao importar linha IDE.infPercurso->", ImportarPercurso},
    {"EMIT", "Erro ao importar linha EMIT->", ImportarEmitente},
    {"EMIT.ENDEREMIT", "Erro ao importar linha EMIT.enderEmit->", ImportarEnderecoEmitente},
    {"INFMODAL.RODO", "Erro ao importar linha INFMODAL.rodo->", ImportarRodoviario},
    {"INFMODAL.RODO.CIOT", "Erro ao importar linha INFMODAL.rodo.CIOT->", ImportarCIOT},
    {"INFMODAL.RODO.INFCONTRATANTE", "Erro ao importar linha INFMODAL.RODO.INFCONTRATANTE->",
     ImportarContratante},
    {"INFMODAL.RODO.INFPAG", "Erro ao importar linha INFMODAL.RODO.INFPAG->", ImportarPagamento},
    {"INFMODAL.RODO.INFPAG.COMP", "Erro ao importar linha INFMODAL.RODO.INFPAG.COMP->",
     ImportarComponentePagamento},
    {"INFMODAL.RODO.INFPAG.INFPRAZO", "Erro ao importar linha INFMODAL.RODO.INFPAG.INFPRAZO->",
     ImportarPrazoPagamento},
    {"INFMODAL.RODO.VEICTRACAO", "Erro ao importar linha INFMODAL.rodo.veicTracao->",
     ImportarVeiculoTracao},
    {"INFMODAL.RODO.VEICTRACAO.PROP", "Erro ao importar linha INFMODAL.rodo.veicTracao.prop->",
     ImportarProprietarioTracao},
    {"INFMODAL.RODO.VEICTRACAO.CONDUTOR",
     "Erro ao importar linha INFMODAL.rodo.veicTracao.condutor->", ImportarCondutor},
    {"INFMODAL.RODO.VEICREBOQUE", "Erro ao importar linha INFMODAL.rodo.veicReboque->",
     ImportarReboque},
    {"INFMODAL.RODO.VEICREBOQUE.PROP", "Erro ao importar linha INFMODAL.rodo.veicReboque.prop->",
     ImportarProprietarioReboque},
    {"INFMODAL.RODO.VALEPED", "Erro ao importar linha INFMODAL.rodo.valePed.categCombVeic->",
     ImportarCategoriaValePedagio},
    {"INFMODAL.RODO.VALEPED.DISP", "Erro ao importar linha INFMODAL.rodo.valePed.disp->",
     ImportarDispositivoValePedagio},
    {"INFMODAL.RODO.LACRODO", "Erro ao importar linha INFMODAL.RODO.LACRODO->",
     ImportarLacreRodoviario},
    {"INFDOC.INFMUNDESCARGA", "Erro ao importar linha INFDOC.INFMUNDESCARGA->",
     ImportarMunicipioDescarga},
    {"INFDOC.INFMUNDESCARGA.INFCTE", "Erro ao importar linha INFDOC.INFMUNDESCARGA.infCTe->",
     ImportarCTe},
    {"INFDOC.INFMUNDESCARGA.INFCTE.PERI",
     "Erro ao importar linha INFDOC.INFMUNDESCARGA.INFCTE.PERI->", ImportarPerigososCTe},
    {"INFDOC.INFMUNDESCARGA.INFCT", "Erro ao importar linha INFDOC.INFMUNDESCARGA.infCT->",
     ImportarCT},
    {"INFDOC.INFMUNDESCARGA.INFNFE", "Erro ao importar linha INFDOC.INFMUNDESCARGA.infNFe->",
     ImportarNFe},
    {"INFDOC.INFMUNDESCARGA.INFNFE.PERI",
     "Erro ao importar linha INFDOC.INFMUNDESCARGA.INFNFE.PERI->", ImportarPerigososNFe},
    {"INFDOC.INFMUNDESCARGA.INFNF", "Erro ao importar linha INFDOC.INFMUNDESCARGA.infNF->",
     ImportarNF},
    {"SEG.INFRESP", "Erro ao importar linha SEG.INFRESP -> ", ImportarResponsavelSeguro},
    {"SEG.INFSEG", "Erro ao importar linha SEG.INFSEG -> ", ImportarSeguradora},
    {"SEG.NAVER", "Erro ao importar linha SEG.NAVER -> ", ImportarAverbacao},
    {"PRODPRED", "Erro ao importar linha PRODPRED->", ImportarProdutoPredominante},
    {"TOT", "Erro ao importar linha TOT->", ImportarTotais},
    {"LACRES", "Erro ao importar linha LACRES->", ImportarLacre},
    {"AUTXML", "Erro ao importar linha AUTXML->", ImportarAutorizadoXML},
    {"INFADIC", "Erro ao importar linha INFADIC->", ImportarInformacoesAdicionais},
    {"INFRESPTEC", "Erro ao importar linha INFRESPTEC->", ImportarResponsavelTecnico},
});

}  // namespace

std::span<const TGrupoTXT> GruposTXT() {
    return kGrupos;
}

const TGrupoTXT* GrupoDaTag(std::string_view tag) {
    for (const TGrupoTXT& grupo : kGrupos) {
        if (grupo.tag == tag) {
            return &grupo;
        }
    }
    return nullptr;
}

void AplicarGrupoTXT(const TGrupoTXT& grupo, TCTe& documento, const TCampos& campos) {
    try {
        grupo.tratador(documento, campos);
    } catch (const std::exception& erro) {
        throw Erro(std::string(grupo.prefixoErro) + erro.what());
    }
}

bool ImportarLinhaTXT(TCTe& documento, std::string_view linha) {
    const TCampos campos = SepararCampos(linha, kSeparadorCampos);
    const TGrupoTXT* grupo = GrupoDaTag(Maiusculas(campos.front()));
    if (grupo == nullptr) {
        return false;
    }
    AplicarGrupoTXT(*grupo, documento, campos);
    return true;
}

}  // namespace travio
