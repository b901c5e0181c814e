/*
 * Writes an MDF-e XML document from the CTe model, field by field, through the shared generator
 * Gerador, and reports whether any alert was raised. GerarDocumento is the entry point and fixes
 * the order. GerarChave runs first and stores the access key and its check digit back into CTe,
 * because the ide numeric code, the CSRT hash and the signature reference all read that key. Each
 * Gerar method then opens a group, writes its fields in schema order and closes it. Optional
 * groups are left out when their data is blank, zero or absent. The signature is built in the
 * separate GeradorAssinatura and appended as text.
 */
#include "document/CTeW.h"

#include <optional>

#include "document/ChaveAcesso.h"
#include "document/Constantes.h"
#include "document/Estados.h"
#include "document/GeradorPagamento.h"
#include "document/TextoUtil.h"
#include "document/Validacoes.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/Gzip.h"
#include "platform/Resumo.h"
#include "platform/Segredo.h"
#include "platform/Texto.h"

namespace travio {
namespace {

// URIs written into the Signature block. C14N is used twice: as the canonicalisation method and as
// the second transform after the enveloped-signature one. RSA-SHA1 is the signature method and
// SHA1 the digest method.
constexpr std::string_view kNamespaceAssinatura = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view kAlgoritmoC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr std::string_view kAlgoritmoRSASHA1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
constexpr std::string_view kAlgoritmoEnvelopada =
    "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
constexpr std::string_view kAlgoritmoSHA1 = "http://www.w3.org/2000/09/xmldsig#sha1";

// Groups of other layouts that stay out of alert paths; none is an MDF-e group.
constexpr std::string_view kIgnorarNoCaminho =
    "|?xml version|CTe xmlns|infCTe versao|obsCont|obsFisco|";

// Country passed to EscreverCampoCNPJCPF for the emitter, the authorised readers (autXML) and the
// technical responsible.
constexpr int kPaisBrasil = 1058;

// Descriptions are written in the source as UTF-8, the program's text.
std::string D(std::string_view utf8) {
    // No conversion takes place. The text is copied unchanged, so a description reaches the
    // generator the same whether or not it goes through D.
    return std::string(utf8);
}

// An RNTRC counts as given unless it is empty or one of the zero forms callers use for none.
bool RNTRCInformado(std::string_view rntrc) {
    // Only these two zero forms count as none, and only after trimming. " 0 " and "00000000" are
    // not given, while "000" or "12345678" are.
    const std::string valor = Aparar(rntrc);
    return !valor.empty() && valor != "00000000" && valor != "0";
}

// Builds name="value" with the value inserted as given, so the value must not itself contain a
// double quote. Atributo("versaoModal", v) yields versaoModal="v", which EscreverGrupo then places
// inside the opening tag.
std::string Atributo(std::string_view nome, std::string_view valor) {
    std::string texto(nome);
    texto += "=\"";
    texto += valor;
    texto += '"';
    return texto;
}

}  // namespace

// DataAtual is fixed once, when the writer is built. ExigenciasDe2020 therefore compares against
// that day, not the day each document is written.
TCTeW::TCTeW(TCTe& cte) : CTe(cte), DataAtual(Hoje()) {
    Gerador.IgnorarTagNivel = kIgnorarNoCaminho;
}

// Thin forward so each field needs one short call. minimo and maximo are the length limits and
// ocorrencia the occurrence flag, all handed to the generator unchanged. Any length or content
// alert is registered there.
void TCTeW::Campo(TipoCampo tipo, const char* id, const char* tag, int minimo, int maximo,
                  int ocorrencia, const TValorCampo& valor, std::string_view descricao,
                  std::string_view sufixo) {
    Gerador.EscreverCampo(tipo, id, tag, minimo, maximo, ocorrencia, valor, descricao, sufixo);
}

// A party counts when either document has non-blank text after trimming. A contracting party
// carrying only a name is neither written nor enough to open infANTT.
bool TCTeW::ParteIdentificada(const TinfContratanteItem& parte) {
    return !Aparar(parte.CNPJCPF).empty() || !Aparar(parte.idEstrangeiro).empty();
}

// Homologation always gets the newer fields. In other environments they start on 2020-09-08. The
// time is dropped before comparing, so any hour of that day already qualifies. The result gates
// the contracting party's xNome and the whole prodPred group.
bool TCTeW::ExigenciasDe2020() const {
    return CTe.Ide.tpAmb == TTipoAmbiente::taHomologacao ||
           SomenteData(DataAtual).valor >= EncodeDate(2020, 9, 8).valor;
}

// Returns true only when the alert list is empty. Field alerts do not stop writing, so a document
// with alerts is still written in full and the caller must check the result. An Erro from
// GerarChave leaves before any group is opened.
bool TCTeW::GerarDocumento() {
    GerarChave();
    Gerador.EscreverGrupo("MDFe " + Atributo("xmlns", kNamespaceMDFe));
    Gerador.EscreverGrupo("infMDFe " + Atributo("versao", kVersaoMDFe) + " " +
                          Atributo("Id", CTe.infCTe.ID));
    GerarIde();
    GerarEmit();
    GerarInfModal();
    GerarInfDoc();
    GerarSeg();
    GerarProdPred();
    GerarTot();
    GerarLacresAutXMLInfAdic();
    GerarInfRespTec();
    // infMDFe is closed before the supplement and the signature, which sit beside it inside MDFe.
    Gerador.EscreverGrupo("/infMDFe");
    GerarInfMDFeSupl();
    // Whether the signature block is written depends only on Opcoes.GerarTagAssinatura and on what
    // signature values the model holds (see EmiteAssinatura).
    if (EmiteAssinatura()) {
        GerarAssinatura();
    }
    Gerador.EscreverGrupo("/MDFe");
    return Gerador.ListaDeAlertas.empty();
}

// Both the emission type's text code and the trimmed model must parse as integers before
// MontarChaveAcesso is tried. A failed parse and an empty key take the same error path.
void TCTeW::GerarChave() {
    const TIde& ide = CTe.Ide;
    const std::optional<std::int32_t> digitoEmissao =
        TextoParaInteiro(EmissaoParaTexto(ide.tpEmis));
    const std::optional<std::int32_t> modelo = TextoParaInteiro(Aparar(ide.modelo));
    std::optional<std::string> chave;
    if (digitoEmissao && modelo) {
        chave = MontarChaveAcesso(ide.cUF, *digitoEmissao, ide.cMDF, *modelo, ide.serie, ide.nMDF,
                                  ide.dhEmi, CTe.Emit.CNPJCPF);
    }
    if (!chave) {
        // The alert is registered before the throw, so a caller that catches Erro still finds it
        // on the list.
        Gerador.RegistrarAlerta("A01", "infMDFe", "Chave da NFe", "Erro ao gerar a chave da NFe!");
        // Without a key there is no Id, no check digit and no numeric code to write: a document
        // like that could only be refused later, with a less telling message.
        throw Erro("Erro ao gerar a chave da NFe!");
    }
    // Writes back into the model: the key becomes the Id attribute, and its last digit becomes cDV
    // written in ide.
    CTe.infCTe.ID = *chave;
    CTe.Ide.cDV = UltimoDigito(*chave);
    // The output buffers are cleared only after the key succeeds. On a failure the previous output
    // is left as it was.
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ArquivoFormatoTXT.clear();
    Gerador.LayoutArquivoTXT.clear();
}

void TCTeW::GerarIde() {
    const TIde& ide = CTe.Ide;
    Gerador.EscreverGrupo("ide");
    const std::string descricaoUF = D("Código do UF (Unidade da Federação)");
    // cUF is written even when invalid. The B02 alert below then flags it, so the document is
    // complete but GerarDocumento returns false.
    Campo(TipoCampo::Inteiro, "05", "cUF    ", 2, 2, 1, ide.cUF, descricaoUF);
    if (!CodigoUFValido(ide.cUF)) {
        Gerador.RegistrarAlerta("B02", "cUF", descricaoUF, D("Conteúdo inválido"));
    }
    Campo(TipoCampo::Texto, "06", "tpAmb", 1, 1, 1, AmbienteParaTexto(ide.tpAmb),
          D("Identificação do Ambiente"));
    Campo(TipoCampo::Inteiro, "07", "tpEmit", 1, 1, 1, ide.tpEmit, "Tipo do Emitente");
    // Values outside 1 to 3, including 0, leave tpTransp out entirely.
    if (ide.tpTransp >= 1 && ide.tpTransp <= 3) {
        Campo(TipoCampo::Inteiro, "08", "tpTransp", 1, 1, 0, ide.tpTransp, "Tipo do Transportador");
    }
    Campo(TipoCampo::Inteiro, "08", "mod", 2, 2, 1, ide.modelo, "Modelo da Nota Fiscal");
    Campo(TipoCampo::Inteiro, "09", "serie", 1, 3, 1, ide.serie, D("Série do Documento Fiscal"));
    Campo(TipoCampo::Inteiro, "10", "nMDF", 1, 9, 1, ide.nMDF, D("Número do Documento Fiscal"));
    Campo(TipoCampo::Texto, "11", "cMDF", 8, 8, 1, CodigoNumerico(),
          D("Número da Nota Fiscal Eletrônica"));
    Campo(TipoCampo::Inteiro, "12", "cDV", 1, 1, 1, ide.cDV, "Digito Verificador");
    Campo(TipoCampo::Texto, "13", "modal", 1, 1, 1, ModalParaTexto(ide.modal), "Tipo de Modal");
    Campo(TipoCampo::DataHora, "14", "dhEmi", 19, 19, 1, ide.dhEmi, D("Data de emissão"),
          ide.dhEmi_TZD);
    Campo(TipoCampo::Texto, "15", "tpEmis", 1, 1, 1, EmissaoParaTexto(ide.tpEmis),
          D("Forma de Emissão da NF-e"));
    Campo(TipoCampo::Texto, "16", "procEmi", 1, 1, 1, ProcessoParaTexto(ide.procEmi),
          D("Processo de emissão da NF-e"));
    Campo(TipoCampo::Texto, "17", "verProc", 1, 20, 1, ide.verProc,
          D("Versão do Processo de emissão da NF-e"));
    Campo(TipoCampo::Texto, "18", "UFIni", 2, 2, 1, ide.UFIni, "Sigla da UF do Carregamento");
    Campo(TipoCampo::Texto, "19", "UFFim", 2, 2, 1, ide.UFFim, "Sigla da UF do Descarregamento");
    // One infMunCarrega group per item, in list order. An empty list writes none.
    for (const TInfMunCarregaItem& municipio : ide.InfMunCarrega) {
        Gerador.EscreverGrupo("infMunCarrega");
        Campo(TipoCampo::Inteiro, "21", "cMunCarrega", 7, 7, 1, municipio.cMunCarrega,
              D("Código do Município de Carregamento"));
        Campo(TipoCampo::Texto, "22", "xMunCarrega", 1, 60, 1, municipio.xMunCarrega,
              D("Nome do Município de Carregamento"));
        Gerador.EscreverGrupo("/infMunCarrega");
    }
    for (const TInfPercursoItem& percurso : ide.InfPercurso) {
        Gerador.EscreverGrupo("infPercurso");
        Campo(TipoCampo::Texto, "24", "UFPer", 2, 2, 1, percurso.UFPer, "UFPer");
        Gerador.EscreverGrupo("/infPercurso");
    }
    // A zero date value stands for no planned start, so the element is left out.
    if (ide.dhIniViagem.valor != 0.0) {
        Campo(TipoCampo::DataHora, "24a", "dhIniViagem", 19, 19, 1, ide.dhIniViagem,
              D("Data e hora previstos de início da viagem"), ide.dhIniViagem_TZD);
    }
    // Only the value 1 is written. Any other value, 0 included, omits the indicator. The same
    // holds for indCarregaPosterior below.
    if (ide.indCanalVerde == 1) {
        Campo(TipoCampo::Inteiro, "24b", "indCanalVerde", 1, 1, 1, ide.indCanalVerde,
              D("Indicador de participação do Canal Verde"));
    }
    if (ide.indCarregaPosterior == 1) {
        Campo(TipoCampo::Inteiro, "24c", "indCarregaPosterior", 1, 1, 1, ide.indCarregaPosterior,
              D("Indicador de carga posterior"));
    }
    Gerador.EscreverGrupo("/ide");
}

std::string TCTeW::CodigoNumerico() const {
    // The key holds only eight digits of the code; a longer code given by the caller is written
    // whole, so that its length alert and the schema stop it instead of a silently shortened one.
    // The random and derived codes are drawn longer and are meant to be cut.
    constexpr std::int32_t kMaiorCodigo = 99'999'999;
    // A cMDF of 123456789 is above 99,999,999. It is written as the nine characters "123456789"
    // and fails the 8-to-8 length check in GerarIde.
    if (CTe.Ide.cMDF > kMaiorCodigo) {
        return std::to_string(CTe.Ide.cMDF);
    }
    // Otherwise the code is read back from the key and left-padded. A key carrying 1234 gives
    // "00001234", so the written cMDF always matches the key.
    return ZerosAEsquerda(CodigoNumericoDaChave(CTe.infCTe.ID), 8);
}

void TCTeW::GerarEmit() {
    const TEmit& emit = CTe.Emit;
    Gerador.EscreverGrupo("emit");
    // CPF or CNPJ is chosen inside the generator's helper, with the country constant passed along.
    Gerador.EscreverCampoCNPJCPF("D02", "D02", emit.CNPJCPF, kPaisBrasil);
    // Elements the schema makes optional are left out when empty: an empty element would fail it.
    if (!Aparar(emit.IE).empty()) {
        Campo(TipoCampo::Texto, "D03", "IE", 2, 14, 1, emit.IE, D("Inscrição Estadual"));
    }
    Campo(TipoCampo::Texto, "D04", "xNome", 1, 60, 1, emit.xNome, D("Razão Social ou Nome"));
    Campo(TipoCampo::Texto, "D05", "xFant", 1, 60, 0, emit.xFant, "Nome de Fantasia");
    GerarEnderEmit();
    Gerador.EscreverGrupo("/emit");
}

void TCTeW::GerarEnderEmit() {
    const TEnderEmit& endereco = CTe.Emit.EnderEmit;
    Gerador.EscreverGrupo("enderEmit");
    Campo(TipoCampo::Texto, "D07", "xLgr", 2, 60, 1, endereco.xLgr, "Logradouro");
    // The number goes through CompletarNro before the 1-to-60 length check.
    Campo(TipoCampo::Texto, "D08", "nro", 1, 60, 1, CompletarNro(true, endereco.nro), D("Número"));
    Campo(TipoCampo::Texto, "D09", "xCpl", 1, 60, 0, endereco.xCpl, D("Complemento (Endereço)"));
    Campo(TipoCampo::Texto, "D10", "xBairro", 2, 60, 1, endereco.xBairro, "Bairro");
    const std::string descricaoMunicipio = D("Código do Município");
    // As with cUF, an invalid municipality code is still written and then flagged with a D11
    // alert.
    Campo(TipoCampo::Inteiro, "D11", "cMun", 1, 7, 1, endereco.cMun, descricaoMunicipio);
    if (!MunicipioValido(endereco.cMun)) {
        Gerador.RegistrarAlerta("D11", "cMun", descricaoMunicipio, D("Conteúdo inválido"));
    }
    Campo(TipoCampo::Texto, "D12", "xMun", 2, 60, 1, endereco.xMun, D("Nome do Município"));
    Campo(TipoCampo::Inteiro, "D13", "CEP", 8, 8, 0, endereco.CEP, "CEP");
    Campo(TipoCampo::Texto, "D14", "UF", 2, 2, 1, endereco.UF, "Sigla da UF");
    if (!SiglaUFValida(endereco.UF)) {
        Gerador.RegistrarAlerta("D14", "UF", "Sigla da UF", D("Conteúdo inválido"));
    }
    // Only digits are kept before the 1-to-10 length check. "(11) 3333-4444" becomes "1133334444",
    // exactly ten characters.
    Campo(TipoCampo::Texto, "D17", "fone", 1, 10, 0, FiltrarDigitos(endereco.fone), "Telefone");
    Campo(TipoCampo::Texto, "40", "email", 1, 90, 0, endereco.email, "Telefone");
    Gerador.EscreverGrupo("/enderEmit");
}

void TCTeW::GerarInfModal() {
    TRodo& rodo = CTe.InfModal.rodo;
    Gerador.EscreverGrupo("infModal " + Atributo("versaoModal", kVersaoMDFe));
    Gerador.EscreverGrupo("rodo");
    GerarInfANTT(rodo);
    // Only the first traction vehicle is written; further items in veicTracao are not. Every
    // trailer is written, in list order.
    if (rodo.veicTracao.Count() > 0) {
        GerarVeiculo(rodo.veicTracao.Items(0), true);
    }
    for (const TVeiculoCollectionItem& reboque : rodo.veicReboque) {
        GerarVeiculo(reboque, false);
    }
    Campo(TipoCampo::Texto, "r20", "codAgPorto", 0, 16, 0, rodo.codAgPorto,
          D("Código de Agendamento no porto"));
    // One lacRodo group per seal, inside rodo after the agenda code.
    for (const TLacresItem& lacre : rodo.lacRodo) {
        Gerador.EscreverGrupo("lacRodo");
        Campo(TipoCampo::Texto, "r22", "nLacre", 1, 20, 1, lacre.nLacre, D("Número do Lacre"));
        Gerador.EscreverGrupo("/lacRodo");
    }
    Gerador.EscreverGrupo("/rodo");
    Gerador.EscreverGrupo("/infModal");
}

// Takes the road group by non-const reference because GerarInfCIOT needs a mutable TRodo.
void TCTeW::GerarInfANTT(TRodo& rodo) {
    const bool temRNTRC = RNTRCInformado(rodo.RNTRC);
    const bool temValePed = rodo.valePed.disp.Count() > 0;
    bool temContratante = false;
    // The || stops calling ParteIdentificada after the first identified party, and the result is
    // only needed as a yes/no.
    for (const TinfContratanteItem& contratante : rodo.infContratante) {
        temContratante = temContratante || ParteIdentificada(contratante);
    }
    // The toll vouchers, the contracting parties and the payments belong inside infANTT too:
    // written outside it, they would make the road group invalid.
    const bool abrir = temRNTRC || rodo.infCIOT.Count() > 0 || temValePed || temContratante ||
                       rodo.infPag.Count() > 0;
    // Opening and closing are gated by the same flag, so the tags always balance. When nothing
    // qualifies, the CIOT and payment loops below write nothing, since both lists are then empty.
    if (abrir) {
        Gerador.EscreverGrupo("infANTT");
    }
    if (temRNTRC) {
        Campo(TipoCampo::Inteiro, "2", "RNTRC", 8, 8, 0, rodo.RNTRC,
              D("Registro Nacional de Transportadores Rodoviários de Carga"));
    }
    GerarInfCIOT(rodo);
    if (temValePed) {
        GerarValePed(rodo.valePed);
    }
    // The same test as in the flag above. An unidentified party is skipped here too, so the flag
    // and the writing agree.
    for (const TinfContratanteItem& contratante : rodo.infContratante) {
        if (ParteIdentificada(contratante)) {
            GerarInfContratante(contratante);
        }
    }
    for (const TinfPagItem& pagamento : rodo.infPag) {
        // Payments go through the shared EscreverInfPag with the manifest form, not through a
        // method of this class.
        EscreverInfPag(Gerador, pagamento, FormaPagamento::Manifesto);
    }
    if (abrir) {
        Gerador.EscreverGrupo("/infANTT");
    }
}

void TCTeW::GerarInfCIOT(TRodo& rodo) {
    for (TinfCIOTItem& item : rodo.infCIOT) {
        Gerador.EscreverGrupo("infCIOT");
        // A party given without its code: twelve zeros would be a code nobody issued.
        if (!Aparar(item.CIOTArmazenado()).empty()) {
            // The check reads CIOTArmazenado, but the value written comes from CIOT().
            Campo(TipoCampo::Texto, "5", "CIOT", 12, 12, 1, item.CIOT(),
                  D("Código Identificador da Operação de Transporte (conta frete)"));
        }
        // The length is taken untrimmed. Exactly 11 characters is written as CPF, and any other
        // non-empty length as CNPJ. A 13-character value is written as CNPJ and then fails its
        // 14-to-14 check.
        if (item.CPFCNPJ.size() == 11) {
            Campo(TipoCampo::Texto, "6", "CPF", 11, 11, 1, item.CPFCNPJ,
                  D("Número do CPF responsável pela geração do CIOT"));
        } else if (!item.CPFCNPJ.empty()) {
            Campo(TipoCampo::Texto, "7", "CNPJ", 14, 14, 1, item.CPFCNPJ,
                  D("Número do CNPJ responsável pela geração do CIOT"));
        }
        Gerador.EscreverGrupo("/infCIOT");
    }
}

void TCTeW::GerarValePed(const TValePed& valePed) {
    Gerador.EscreverGrupo("valePed");
    // CNPJForn and vValePed are written for every disp item. Only the payer, the purchase number
    // and the voucher type are optional.
    for (const TdispCollectionItem& disp : valePed.disp) {
        Gerador.EscreverGrupo("disp");
        Campo(TipoCampo::Texto, "10", "CNPJForn", 14, 14, 1, disp.CNPJForn,
              D("CNPJ da empresa fornecedora do Vale-Pedágio"));
        // Exactly 14 characters is written as CNPJPg, and any other non-blank value as CPFPg. A
        // blank payer writes neither.
        if (disp.CNPJPg.size() == 14) {
            Campo(TipoCampo::Texto, "11", "CNPJPg", 14, 14, 1, disp.CNPJPg,
                  D("CNPJ do responsável pelo pagamento do Vale-Pedágio"));
        } else if (!Aparar(disp.CNPJPg).empty()) {
            Campo(TipoCampo::Texto, "12", "CPFPg", 11, 11, 1, disp.CNPJPg,
                  D("CPF do responsável pelo pagamento do Vale-Pedágio"));
        }
        if (!Aparar(disp.nCompra).empty()) {
            Campo(TipoCampo::Texto, "13", "nCompra", 1, 20, 1, disp.nCompra,
                  D("Número do comprovante de compra"));
        }
        Campo(TipoCampo::Decimal2, "14", "vValePed", 1, 20, 1, disp.vValePed,
              "Valor do Vale-Pedagio");
        // A zero type is treated as absent. So is a zero categCombVeic, which belongs to valePed
        // as a whole and is written after all disp items.
        if (disp.tpValePed != 0) {
            Campo(TipoCampo::Inteiro, "15", "tpValePed", 2, 2, 0, disp.tpValePed,
                  D("Tipo do Vale Pedágio"));
        }
        Gerador.EscreverGrupo("/disp");
    }
    if (valePed.categCombVeic != 0) {
        Campo(TipoCampo::Inteiro, "16", "categCombVeic", 2, 2, 0, valePed.categCombVeic,
              D("Categoria de Combinação Veicular"));
    }
    Gerador.EscreverGrupo("/valePed");
}

void TCTeW::GerarInfContratante(const TinfContratanteItem& contratante) {
    Gerador.EscreverGrupo("infContratante");
    // The name needs both the date rule and a non-blank value. Before the rule takes effect, a
    // given name is dropped silently.
    if (ExigenciasDe2020() && !Aparar(contratante.xNome).empty()) {
        Campo(TipoCampo::Texto, "D01", "xNome", 2, 60, 1, contratante.xNome,
              D("Nome do responsável"));
    }
    GerarIdentificacaoParte(contratante.CNPJCPF, contratante.idEstrangeiro, 2);
    // The contract number decides the whole infContrato group. Once it is open, the global value
    // is always written, even when zero.
    if (!Aparar(contratante.NroContrato).empty()) {
        Gerador.EscreverGrupo("infContrato");
        Campo(TipoCampo::Texto, "D03", "NroContrato", 2, 20, 1, contratante.NroContrato,
              D("Número do contrato"));
        Campo(TipoCampo::Decimal2, "D04", "vContratoGlobal", 1, 15, 1, contratante.vContratoGlobal,
              "Valor global do contrato");
        Gerador.EscreverGrupo("/infContrato");
    }
    Gerador.EscreverGrupo("/infContratante");
}

// Delegates to the free function with this writer's generator. The last argument is handed over as
// minimoEstrangeiro.
void TCTeW::GerarIdentificacaoParte(const std::string& cnpjcpf, const std::string& estrangeiro,
                                    int minimoEstrangeiro) {
    EscreverIdentificacaoParte(Gerador, cnpjcpf, estrangeiro, minimoEstrangeiro);
}

void TCTeW::GerarVeiculo(const TVeiculoCollectionItem& veiculo, bool tracao) {
    Gerador.EscreverGrupo(tracao ? "veicTracao" : "veicReboque");
    Campo(TipoCampo::Texto, "05", "cInt", 1, 10, 0, veiculo.cInt, D("Código interno do emitente"));
    Campo(TipoCampo::Texto, "06", "placa", 7, 7, 1, veiculo.placa, D("Placa do Veículo"));
    Campo(TipoCampo::Texto, "65", "RENAVAM", 9, 11, 0, veiculo.RENAVAM, D("RENAVAM do veículo"));
    Campo(TipoCampo::Inteiro, "07", "tara", 1, 6, 1, veiculo.tara);
    Campo(TipoCampo::Inteiro, "08", "capKG", 1, 6, 0, veiculo.capKG);
    Campo(TipoCampo::Inteiro, "09", "capM3", 1, 3, 0, veiculo.capM3);
    // Traction vehicles need the owner's CNPJCPF to write prop, and trailers its RNTRC. A trailer
    // whose owner has a CNPJ but a blank RNTRC gets no prop group.
    const std::string& chaveProp = tracao ? veiculo.Prop.CNPJCPF : veiculo.Prop.RNTRC;
    if (!Aparar(chaveProp).empty()) {
        GerarProp(veiculo.Prop);
    }
    // Drivers and tpRod belong only to the traction vehicle. tpCar is written for both kinds.
    if (tracao) {
        for (const TMotoristaCollectionItem& condutor : veiculo.condutor) {
            Gerador.EscreverGrupo("condutor");
            Campo(TipoCampo::Texto, "13", "xNome", 1, 60, 1, condutor.xNome,
                  D("Razão Social ou Nome"));
            Campo(TipoCampo::Texto, "14", "CPF", 11, 11, 1, condutor.CPF, "CPF do condutor");
            Gerador.EscreverGrupo("/condutor");
        }
        Campo(TipoCampo::Inteiro, "XX", "tpRod", 2, 2, 1, veiculo.tpRod);
    }
    Campo(TipoCampo::Inteiro, "XX", "tpCar", 2, 2, 1, veiculo.tpCar);
    if (!Aparar(veiculo.UF).empty()) {
        Campo(TipoCampo::Texto, "XX", "UF", 2, 2, 1, veiculo.UF, "Sigla da UF");
    }
    Gerador.EscreverGrupo(tracao ? "/veicTracao" : "/veicReboque");
}

void TCTeW::GerarProp(const Tprop& prop) {
    Gerador.EscreverGrupo("prop");
    // The tag follows the length: up to 11 characters is CPF, longer is CNPJ. The 11-to-14 limits
    // then accept either size.
    Campo(TipoCampo::Texto, "11", prop.CNPJCPF.size() <= 11 ? "CPF" : "CNPJ", 11, 14, 1,
          prop.CNPJCPF, "CNPJ(MF)");
    // RNTRC is left out when blank or one of the zero forms, even though the group itself is
    // written.
    if (RNTRCInformado(prop.RNTRC)) {
        Campo(TipoCampo::Inteiro, "12", "RNTRC", 8, 8, 1, prop.RNTRC,
              D("Registro Nacional de Transportadores Rodoviários de Carga"));
    }
    Campo(TipoCampo::Texto, "13", "xNome", 1, 60, 1, prop.xNome, D("Razão Social ou Nome"));
    // The registration and its state go together or not at all; given one, an empty other is
    // written so that the schema names what is missing.
    if (!Aparar(prop.IE).empty() || !Aparar(prop.UF).empty()) {
        Campo(TipoCampo::Texto, "14", "IE", 0, 14, 1, prop.IE, D("Inscrição Estadual"));
        Campo(TipoCampo::Texto, "15", "UF", 0, 14, 1, prop.UF, "Sigla da UF");
    }
    // tpProp is always written, including a zero value.
    Campo(TipoCampo::Inteiro, "16", "tpProp", 1, 1, 1, prop.tpProp, D("Tipo de Proprietário"));
    Gerador.EscreverGrupo("/prop");
}

void TCTeW::GerarInfDoc() {
    // infDoc is written even when there are no unloading municipalities, in which case it is
    // empty.
    Gerador.EscreverGrupo("infDoc");
    for (const TInfMunDescargaItem& municipio : CTe.InfDoc.InfMunDescarga) {
        GerarMunicipioDescarga(municipio);
    }
    Gerador.EscreverGrupo("/infDoc");
}

void TCTeW::GerarMunicipioDescarga(const TInfMunDescargaItem& municipio) {
    Gerador.EscreverGrupo("infMunDescarga");
    Campo(TipoCampo::Inteiro, "46", "cMunDescarga", 7, 7, 1, municipio.cMunDescarga,
          D("Codigo do Município de Descarregamento"));
    Campo(TipoCampo::Texto, "47", "xMunDescarga", 1, 70, 1, municipio.xMunDescarga,
          D("Nome do Município de Descarregamento"));
    // Inside each municipality the order is fixed: CT-e, paper CT, NF-e, then model 1/1A notes.
    // Reordering these loops would break the schema sequence.
    for (const TInfCTeItem& cte : municipio.InfCTe) {
        Gerador.EscreverGrupo("infCTe");
        Campo(TipoCampo::Texto, "49", "chCTe", 44, 44, 1, cte.chCTe, "Chave do CTe");
        Campo(TipoCampo::Texto, "50", "SegCodBarra", 44, 44, 0, cte.SegCodBarra,
              "Segundo codigo de barras");
        // Reused for NF-e below, so reentrega and dangerous goods are written the same way for
        // both electronic kinds.
        GerarReentregaEPerigosos(cte.indReentrega, cte.peri);
        Gerador.EscreverGrupo("/infCTe");
    }
    for (const TInfCTItem& ct : municipio.InfCT) {
        Gerador.EscreverGrupo("infCT");
        Campo(TipoCampo::Texto, "52", "nCT", 1, 20, 1, ct.nCT, "Numero do CT");
        Campo(TipoCampo::Inteiro, "53", "serie", 1, 3, 1, ct.Serie, D("Série do Documento Fiscal"));
        Campo(TipoCampo::Inteiro, "54", "subser", 1, 2, 0, ct.SubSer, "Subserie do CT");
        Campo(TipoCampo::Data, "55", "dEmi", 10, 10, 1, ct.DEmi, D("Data de emissão"));
        Campo(TipoCampo::Decimal2, "56", "vCarga", 1, 13, 1, ct.vCarga, "Valor total da carga");
        Gerador.EscreverGrupo("/infCT");
    }
    for (const TInfNFeItem& nfe : municipio.InfNFe) {
        Gerador.EscreverGrupo("infNFe");
        Campo(TipoCampo::Texto, "58", "chNFe", 44, 44, 1, nfe.chNFe, "Chave da NFe");
        Campo(TipoCampo::Texto, "59", "SegCodBarra", 44, 44, 0, nfe.SegCodBarra,
              "Segundo codigo de barras");
        GerarReentregaEPerigosos(nfe.indReentrega, nfe.peri);
        Gerador.EscreverGrupo("/infNFe");
    }
    for (const TInfNFItem& nf : municipio.InfNF) {
        Gerador.EscreverGrupo("infNF");
        Campo(TipoCampo::Texto, "61", "CNPJ", 14, 14, 1, nf.CNPJ, "CNPJ(MF)");
        Campo(TipoCampo::Texto, "62", "UF", 2, 2, 1, nf.UF, "Sigla da UF");
        Campo(TipoCampo::Texto, "63", "nNF", 1, 20, 1, nf.nNF, D("Número do Documento Fiscal"));
        Campo(TipoCampo::Inteiro, "64", "serie", 1, 13, 1, nf.serie,
              D("Série do Documento Fiscal"));
        Campo(TipoCampo::Data, "65", "dEmi", 10, 10, 1, nf.dEmi, D("Data de emissão"));
        Campo(TipoCampo::Decimal2, "66", "vNF", 1, 13, 1, nf.vNF, "Valor Total da NF-e");
        Campo(TipoCampo::Inteiro, "67", "PIN", 2, 9, 0, nf.PIN, "PIN Suframa");
        Gerador.EscreverGrupo("/infNF");
    }
    Gerador.EscreverGrupo("/infMunDescarga");
}

void TCTeW::GerarReentregaEPerigosos(int indReentrega, const TperiCollection& perigosos) {
    // Only 1 is written. Any other value omits the indicator.
    if (indReentrega == 1) {
        Campo(TipoCampo::Inteiro, "51", "indReentrega", 1, 1, 1, indReentrega,
              "Indicador de Reentrega");
    }
    // One peri group per item. nONU and qTotProd are always present in it, the other fields are
    // optional.
    for (const TperiItem& peri : perigosos) {
        Gerador.EscreverGrupo("peri");
        Campo(TipoCampo::Texto, "p1", "nONU", 2, 4, 1, peri.nONU, D("Número ONU/UN"));
        Campo(TipoCampo::Texto, "p2", "xNomeAE", 1, 150, 0, peri.xNomeAE,
              "Nome apropriado para embarque do produto");
        Campo(TipoCampo::Texto, "p3", "xClaRisco", 1, 40, 0, peri.xClaRisco,
              "Classe ou subclasse/divisao, e risco subsidiario/risco secundario");
        Campo(TipoCampo::Texto, "p4", "grEmb", 1, 6, 0, peri.grEmb, "Grupo de Embalagem");
        Campo(TipoCampo::Texto, "p5", "qTotProd", 1, 20, 1, peri.qTotProd,
              "Quantidade total por produto");
        Campo(TipoCampo::Texto, "p6", "qVolTipo", 1, 60, 0, peri.qVolTipo,
              "Quantidade e Tipo de volumes");
        Gerador.EscreverGrupo("/peri");
    }
}

void TCTeW::GerarSeg() {
    for (const TsegCI& seg : CTe.seg) {
        Gerador.EscreverGrupo("seg");
        // A respSeg of -1 writes the seg element with no children at all: no responsible party,
        // insurer, policy or endorsements.
        if (seg.respSeg != -1) {
            Gerador.EscreverGrupo("infResp");
            // Written as decimal text with a 1-to-1 limit, so a value like 10 is written as "10"
            // and fails the length check.
            Campo(TipoCampo::Texto, "120", "respSeg", 1, 1, 1, std::to_string(seg.respSeg),
                  D("Responsável pelo seguro"));
            if (!Aparar(seg.CNPJCPF).empty()) {
                // Exactly 11 characters is written as CPF, and any other non-blank value as CNPJ.
                if (seg.CNPJCPF.size() == 11) {
                    Campo(TipoCampo::Texto, "122", "CPF", 11, 11, 1, seg.CNPJCPF,
                          D("Número do CPF do responsável pelo seguro"));
                } else {
                    Campo(TipoCampo::Texto, "121", "CNPJ", 14, 14, 1, seg.CNPJCPF,
                          D("Número do CNPJ do responsável pelo seguro"));
                }
            }
            Gerador.EscreverGrupo("/infResp");
            // Either field opens infSeg, after which both are written. A blank one then fails its
            // own length check and names what is missing.
            if (!Aparar(seg.xSeg).empty() || !Aparar(seg.CNPJ).empty()) {
                Gerador.EscreverGrupo("infSeg");
                Campo(TipoCampo::Texto, "124", "xSeg", 1, 30, 1, seg.xSeg, "Nome da Seguradora");
                Campo(TipoCampo::Texto, "125", "CNPJ", 14, 14, 1, seg.CNPJ,
                      D("Número do CNPJ da seguradora"));
                Gerador.EscreverGrupo("/infSeg");
            }
            Campo(TipoCampo::Texto, "126", "nApol", 1, 20, 0, seg.nApol, D("Número da Apólice"));
            // Each endorsement is a bare nAver element directly inside seg, not a group of its
            // own.
            for (const TsegAverCI& averbacao : seg.aver) {
                Campo(TipoCampo::Texto, "127", "nAver", 1, 20, 0, averbacao.nAver,
                      D("Número da Averbação"));
            }
        }
        Gerador.EscreverGrupo("/seg");
    }
}

void TCTeW::GerarProdPred() {
    // Both conditions must hold. A model with prodPred but a date before the rule writes nothing
    // for it.
    if (!CTe.prodPred || !ExigenciasDe2020()) {
        return;
    }
    const TprodPred& produto = *CTe.prodPred;
    Gerador.EscreverGrupo("prodPred");
    Campo(TipoCampo::Inteiro, "pp1", "tpCarga", 2, 2, 1, produto.tpCarga,
          "Tipo da Carga cfe resolucao ANTT nro 5.849/2019");
    Campo(TipoCampo::Texto, "pp2", "xProd", 2, 120, 1, produto.xProd,
          "Descricao do produto predominante");
    Campo(TipoCampo::Texto, "pp3", "cEAN", 14, 14, 0, produto.cEAN,
          "GTIN (Global Trade Item Number) do produto, antigo codigo EAN ou codigo de barras");
    Campo(TipoCampo::Texto, "pp4", "NCM", 8, 8, 0, produto.NCM, D("Código NCM"));
    // Loading and unloading places are each optional inside infLotacao.
    if (produto.infLotacao) {
        Gerador.EscreverGrupo("infLotacao");
        if (produto.infLotacao->infLocalCarrega) {
            GerarLocal("infLocalCarrega", *produto.infLotacao->infLocalCarrega);
        }
        if (produto.infLotacao->infLocalDescarrega) {
            GerarLocal("infLocalDescarrega", *produto.infLotacao->infLocalDescarrega);
        }
        Gerador.EscreverGrupo("/infLotacao");
    }
    Gerador.EscreverGrupo("/prodPred");
}

void TCTeW::GerarLocal(const char* grupo, const TinfLocalCarregaDescarrega& local) {
    Gerador.EscreverGrupo(grupo);
    // A non-zero CEP is written alone. Only a zero CEP switches to coordinates, and then latitude
    // and longitude are both written.
    if (local.CEP != 0) {
        Campo(TipoCampo::Inteiro, "pp61", "CEP", 8, 8, 1, local.CEP,
              "CEP onde foi (des)carregado o MDF-e");
    } else {
        Campo(TipoCampo::Decimal6, "pp62", "latitude", 8, 8, 1, local.latitude,
              "Latitude do ponto geografico onde foi (des)carregado o MDF-e");
        // The layout's element is "longitude"; a capital L would make the document invalid.
        Campo(TipoCampo::Decimal6, "pp62", "longitude", 8, 8, 1, local.longitude,
              "Longitude do ponto geografico onde foi (des)carregado o MDF-e");
    }
    // Closing tag is built from the same name as the opening one: "infLocalCarrega" closes as
    // "/infLocalCarrega".
    std::string fechamento = "/";
    fechamento += grupo;
    Gerador.EscreverGrupo(fechamento);
}

void TCTeW::GerarTot() {
    const TTot& tot = CTe.Tot;
    Gerador.EscreverGrupo("tot");
    // Zero or negative counts are left out. vCarga, cUnid and qCarga below are written
    // unconditionally.
    if (tot.qCTe > 0) {
        Campo(TipoCampo::Inteiro, "69", "qCTe", 1, 3, 0, tot.qCTe,
              "Quantidade total de CT-e relacionados no Manifesto");
    }
    if (tot.qCT > 0) {
        Campo(TipoCampo::Inteiro, "70", "qCT", 1, 3, 0, tot.qCT,
              "Quantidade total de Conhecimentos Papel relacionados no Manifesto");
    }
    if (tot.qNFe > 0) {
        Campo(TipoCampo::Inteiro, "71", "qNFe", 1, 3, 0, tot.qNFe,
              "Quantidade total de NF-e relacionadas no Manifesto");
    }
    if (tot.qNF > 0) {
        Campo(TipoCampo::Inteiro, "72", "qNF", 1, 3, 0, tot.qNF,
              "Quantidade total de Nota Fiscal mod 1/1A relacionadas no Manifesto");
    }
    Campo(TipoCampo::Decimal2, "73", "vCarga", 1, 13, 1, tot.vCarga, "Valor total da carga");
    Campo(TipoCampo::Inteiro, "74", "cUnid", 2, 2, 1, tot.cUnid, D("Código da unidade de medida"));
    Campo(TipoCampo::Decimal4, "75", "qCarga", 1, 11, 1, tot.qCarga,
          "Peso Bruto Total da Carga / Mercadoria Transportada");
    Gerador.EscreverGrupo("/tot");
}

void TCTeW::GerarLacresAutXMLInfAdic() {
    // Seals and authorised readers come before infAdic. infAdic itself is always opened, even when
    // both of its fields are empty.
    for (const TLacresItem& lacre : CTe.Lacres) {
        Gerador.EscreverGrupo("lacres");
        Campo(TipoCampo::Texto, "77", "nLacre", 1, 60, 1, lacre.nLacre, D("Número dos Lacres"));
        Gerador.EscreverGrupo("/lacres");
    }
    for (const TautXMLCollectionItem& autorizado : CTe.autXML) {
        Gerador.EscreverGrupo("autXML");
        Gerador.EscreverCampoCNPJCPF("397", "398", autorizado.CNPJCPF, kPaisBrasil);
        Gerador.EscreverGrupo("/autXML");
    }
    Gerador.EscreverGrupo("infAdic");
    Campo(TipoCampo::Texto, "79", "infAdFisco", 1, 2000, 0, CTe.InfAdic.infAdFisco,
          D("Informações adicionais de interesse do Fisco"));
    Campo(TipoCampo::Texto, "80", "infCpl", 1, 5000, 0, CTe.InfAdic.infCpl,
          D("Informações complementares de interesse do contribuinte"));
    Gerador.EscreverGrupo("/infAdic");
}

// Joins the secret with the key characters, takes SHA-1 and encodes it in Base64. The 20-byte
// digest gives 7 groups of 4, that is 28 characters, matching the 28-to-28 limit of hashCSRT. The
// joined buffer is passed to ApagarSegredo before returning.
std::string HashCSRT(std::string_view csrt, std::string_view chave) {
    std::string dados(csrt);
    dados += chave;
    std::string hash = CodificarBase64(ResumoSHA1(dados));
    ApagarSegredo(dados);
    return hash;
}

void TCTeW::GerarInfRespTec() {
    // No infRespTec in the model means no group at all.
    if (!CTe.infRespTec) {
        return;
    }
    const TinfRespTec& resp = *CTe.infRespTec;
    Gerador.EscreverGrupo("infRespTec");
    Gerador.EscreverCampoCNPJCPF("rt1", "rt1", resp.CNPJ, kPaisBrasil);
    Campo(TipoCampo::Texto, "rt2", "xContato", 2, 60, 1, resp.xContato,
          D("Nome da pessoa a ser contatada"));
    Campo(TipoCampo::Texto, "rt3", "email", 1, 60, 1, resp.email,
          D("Email da pessoa jurídica a ser contatada"));
    Campo(TipoCampo::Texto, "rt4", "fone", 7, 12, 1, resp.fone,
          D("Telefone da pessoa jurídica a ser contatada"));
    // The hash binds the software's secret to this very key; one read from a stored manifest
    // is written back as it came, since the secret itself never leaves the issuer.
    const std::string hash =
        !resp.CSRT.empty() ? HashCSRT(resp.CSRT, CaracteresDaChave(CTe.infCTe.ID)) : resp.hashCSRT;
    // idCSRT and hashCSRT are written only together, and only when a hash exists.
    if (!hash.empty()) {
        // A number that does not fit three digits is shown whole, for the length check to refuse.
        const bool cabe = resp.idCSRT >= 0 && resp.idCSRT <= 999;
        // 7 becomes "007". 1000 or -1 are written as "1000" or "-1" and fail the 3-to-3 length
        // check.
        Campo(TipoCampo::Texto, "rt5", "idCSRT", 3, 3, 1,
              cabe ? ZerosAEsquerda(resp.idCSRT, 3) : std::to_string(resp.idCSRT),
              D("Identificador do CSRT"));
        Campo(TipoCampo::Texto, "rt6", "hashCSRT", 28, 28, 1, hash, D("Hash do CSRT"));
    }
    Gerador.EscreverGrupo("/infRespTec");
}

void TCTeW::GerarInfMDFeSupl() {
    // The supplement is always written. Its QR-code text comes from the model's qrCodMDFe().
    Gerador.EscreverGrupo("infMDFeSupl");
    Campo(TipoCampo::Texto, "157", "qrCodMDFe", 1, 2000, 0, CTe.qrCodMDFe(),
          "Texto com o QR-Code para consulta do MDF-e");
    Gerador.EscreverGrupo("/infMDFeSupl");
}

bool TCTeW::EmiteAssinatura() const {
    const TSignature& assinatura = CTe.signature;
    const bool algum = !assinatura.DigestValue.empty() || !assinatura.SignatureValue.empty() ||
                       !assinatura.X509Certificate.empty();
    const bool todos = !assinatura.DigestValue.empty() && !assinatura.SignatureValue.empty() &&
                       !assinatura.X509Certificate.empty();
    switch (Opcoes.GerarTagAssinatura) {
        case TTagAssinatura::taSempre:
            return true;
        case TTagAssinatura::taNunca:
            return false;
        // A partly filled signature, such as a digest with no certificate, is written by neither
        // of the two conditional modes. Only taSempre writes it then.
        case TTagAssinatura::taSomenteSeAssinada:
            return todos;
        case TTagAssinatura::taSomenteParaNaoAssinada:
            return !algum;
    }
    // Reached only for a value outside the four named options, which then writes no signature.
    return false;
}

void TCTeW::GerarAssinatura() {
    TSignature& assinatura = CTe.signature;
    // Writes into the model: the signature's URI is set from the key characters each time the
    // block is generated.
    assinatura.URI = CaracteresDaChave(CTe.infCTe.ID);
    // The block is built in its own generator, cleared first, so repeated calls do not accumulate.
    // Its XML is appended to the main output in one piece at the end.
    TGerador& g = GeradorAssinatura;
    g.Opcoes.TagVaziaNoFormatoResumido = false;
    g.ArquivoFormatoXML.clear();

    g.EscreverGrupo("Signature " + Atributo("xmlns", kNamespaceAssinatura));
    g.EscreverGrupo("SignedInfo");
    g.EscreverGrupo("CanonicalizationMethod " + Atributo("Algorithm", kAlgoritmoC14N) + "/");
    g.EscreverGrupo("SignatureMethod " + Atributo("Algorithm", kAlgoritmoRSASHA1) + "/");
    // The reference points at the Id written on infMDFe, with a leading "#".
    g.EscreverGrupo("Reference " + Atributo("URI", "#" + CTe.infCTe.ID));
    g.EscreverGrupo("Transforms");
    g.EscreverGrupo("Transform " + Atributo("Algorithm", kAlgoritmoEnvelopada) + "/");
    g.EscreverGrupo("Transform " + Atributo("Algorithm", kAlgoritmoC14N) + "/");
    g.EscreverGrupo("/Transforms");
    g.EscreverGrupo("DigestMethod " + Atributo("Algorithm", kAlgoritmoSHA1) + "/");
    // The zero minimum lets the three value elements be written empty, giving the full structure
    // for a document not yet signed.
    g.EscreverCampo(TipoCampo::Texto, "XS17", "DigestValue", 0, 999, 1, assinatura.DigestValue,
                    "Digest Value");
    g.EscreverGrupo("/Reference");
    g.EscreverGrupo("/SignedInfo");
    g.EscreverCampo(TipoCampo::Texto, "XS18", "SignatureValue", 0, 999, 1,
                    assinatura.SignatureValue, "Signature Value");
    g.EscreverGrupo("KeyInfo");
    g.EscreverGrupo("X509Data");
    g.EscreverCampo(TipoCampo::Texto, "XS21", "X509Certificate", 0, 999, 1,
                    assinatura.X509Certificate, "X509 Certificate");
    g.EscreverGrupo("/X509Data");
    g.EscreverGrupo("/KeyInfo");
    g.EscreverGrupo("/Signature");
    // The signature text is inserted into Gerador's output here, so it lands inside MDFe, after
    // infMDFeSupl and before the closing tag.
    Gerador.EscreverTexto(g.ArquivoFormatoXML);
}

}  // namespace travio
