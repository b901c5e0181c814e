/*
 * Checks a manifest against the authority's rules before it is signed, so faults surface locally
 * instead of as a rejection. Each rule is a function that appends one text per fault it finds.
 * kRegras pairs each rule with the authority's rejection code and a warning flag.
 * VerificarManifesto runs every row in table order and sorts the texts into failures or warnings.
 * ValidarAntesDeAssinar gathers the configured environment, the current time and the certificate
 * holder's document, passes warnings back to the caller and raises with all failures joined.
 */
#include "engine/ValidacaoPrevia.h"

#include <array>
#include <cmath>
#include <exception>
#include <set>
#include <string_view>

#include "document/ChaveAcesso.h"
#include "document/Estados.h"
#include "document/Fronteiras.h"
#include "document/TextoUtil.h"
#include "document/Validacoes.h"
#include "engine/KoraCTe.h"
#include "platform/Erro.h"
#include "platform/Relogio.h"
#include "platform/RepositorioCertificados.h"
#include "platform/Texto.h"

namespace travio {
namespace {

using Textos = std::vector<std::string>;

// Bundles the manifest and the external conditions so that every rule can share one
// function-pointer signature.
struct Entrada {
    const TCTe& manifesto;
    const CondicoesPrevias& condicoes;
};

// One row of the table: the authority's rejection code (empty where it gives none), the check,
// which writes one text per fault found, and whether the rule only warns.
struct Regra {
    std::string_view codigo;
    void (*verificar)(const Entrada&, Textos&);
    bool aviso = false;
};

// Positions in messages are 1-based: index 0 is reported as "1".
std::string Posicao(int indice) {
    return std::to_string(indice + 1);
}

// Anything other than production counts as 2, so the comparison in AmbienteConfigurado is between
// codes and not between enum values.
int CodigoAmbiente(TTipoAmbiente ambiente) {
    return ambiente == TTipoAmbiente::taProducao ? 1 : 2;
}

void AmbienteConfigurado(const Entrada& e, Textos& falhas) {
    const int documento = CodigoAmbiente(e.manifesto.Ide.tpAmb);
    const int configurado = CodigoAmbiente(e.condicoes.ambiente);
    if (documento != configurado) {
        falhas.push_back("Ambiente do MDF-e (tpAmb " + std::to_string(documento) +
                         ") difere do ambiente configurado (Ambiente " +
                         std::to_string(configurado) + ")");
    }
}

void UFDoEmitente(const Entrada& e, Textos& falhas) {
    const std::string& uf = e.manifesto.Emit.EnderEmit.UF;
    // The abbreviation is derived from cUF. When none comes back, the comparison still fails for a
    // non-empty UF, and the message simply leaves out the parenthesis.
    const std::string daChave = CodigoUFParaSigla(e.manifesto.Ide.cUF);
    if (uf != daChave) {
        falhas.push_back("UF do endereco do emitente (enderEmit UF " + uf +
                         ") difere da UF do cUF " + std::to_string(e.manifesto.Ide.cUF) +
                         (daChave.empty() ? "" : " (" + daChave + ")"));
    }
}

// The schema's key pattern: letters only where an alphanumeric CNPJ may stand.
bool FormatoDeChave(std::string_view chave) {
    if (chave.size() != 44) {
        return false;
    }
    for (std::size_t i = 0; i < chave.size(); ++i) {
        const char c = chave[i];
        const bool digito = c >= '0' && c <= '9';
        // Indices 6 to 17, twelve characters, are the only places an uppercase letter may stand;
        // everywhere else a digit is required. Index 43 is therefore always a digit when this
        // returns true.
        const bool letraPermitida = i >= 6 && i < 18 && c >= 'A' && c <= 'Z';
        if (!digito && !letraPermitida) {
            return false;
        }
    }
    return true;
}

// A CNPJ, or a CPF filled with zeros to 14 characters as keys and some parties carry it.
bool CNPJOuCPFDaChave(std::string_view parte) {
    try {
        // A 14-character part beginning "000" is also tried as a CPF on its last 11 characters.
        // Validators that throw on odd input are treated as a rejection.
        return CNPJValido(parte) || (parte.starts_with("000") && CPFValido(parte.substr(3)));
    } catch (const std::exception&) {
        return false;
    }
}

struct TipoDeChave {
    std::string_view nome;    // "CT-e", "NF-e"
    std::string_view modelo;  // "57", "55"
    std::string_view formas;  // the emission forms its schema admits
};

constexpr TipoDeChave kChaveCTe{"CT-e", "57", "134578"};
constexpr TipoDeChave kChaveNFe{"NF-e", "55", "12345679"};

// The first fault of a linked document's key; empty when it has none.
std::string DefeitoDaChave(std::string_view chave, const TipoDeChave& tipo) {
    // Format is checked first because the steps below rely on it: stoi on positions 0–1 and the
    // subtraction on position 43 assume digits there.
    if (!FormatoDeChave(chave)) {
        return "formato invalido (44 caracteres, digitos e letras so na parte do CNPJ)";
    }
    // The check digit is computed over the first 43 characters and compared with the numeric value
    // of the 44th.
    if (DigitoVerificadorChave(chave.substr(0, 43)).digito != chave[43] - '0') {
        return "digito verificador invalido";
    }
    if (chave.substr(20, 2) != tipo.modelo) {
        return "modelo " + std::string(chave.substr(20, 2)) + " (esperado " +
               std::string(tipo.modelo) + ")";
    }
    if (!CodigoUFValido(std::stoi(std::string(chave.substr(0, 2))))) {
        return "codigo de UF " + std::string(chave.substr(0, 2)) + " invalido";
    }
    if (!AnoMesValido(chave.substr(2, 4))) {
        return "ano e mes " + std::string(chave.substr(2, 4)) + " invalidos";
    }
    if (!CNPJOuCPFDaChave(chave.substr(6, 14))) {
        return "CNPJ/CPF do emitente " + std::string(chave.substr(6, 14)) + " invalido";
    }
    // Position 34 holds the emission form, which must be one of the characters listed for the
    // key's type; for a CT-e, "2" is refused.
    if (tipo.formas.find(chave[34]) == std::string_view::npos) {
        return "forma de emissao " + std::string(1, chave[34]) + " invalida";
    }
    return std::string();
}

// `colecao` and `campo` are member pointers, so one loop serves both the CT-e and NF-e lists.
// Positions count within each unloading municipality, restarting at 1 for the next one.
template <typename Colecao, typename Campo>
void ConferirChaves(const Entrada& e, Textos& falhas, const TipoDeChave& tipo, Colecao colecao,
                    Campo campo) {
    int municipio = 0;
    for (const TInfMunDescargaItem& descarga : e.manifesto.InfDoc.InfMunDescarga) {
        int posicao = 0;
        for (const auto& documento : descarga.*colecao) {
            const std::string& chave = documento.*campo;
            const std::string defeito = DefeitoDaChave(chave, tipo);
            if (!defeito.empty()) {
                falhas.push_back("Chave de " + std::string(tipo.nome) + " " + chave +
                                 " (municipio de descarga " + Posicao(municipio) + ", " +
                                 std::string(tipo.nome) + " " + Posicao(posicao) + "): " + defeito);
            }
            ++posicao;
        }
        ++municipio;
    }
}

void ChavesCTe(const Entrada& e, Textos& falhas) {
    ConferirChaves(e, falhas, kChaveCTe, &TInfMunDescargaItem::InfCTe, &TInfCTeItem::chCTe);
}

void ChavesNFe(const Entrada& e, Textos& falhas) {
    ConferirChaves(e, falhas, kChaveNFe, &TInfMunDescargaItem::InfNFe, &TInfNFeItem::chNFe);
}

// Abroad ("EX") has no code: its municipalities are not the states' to judge.
bool MunicipioDaUF(int municipio, const std::string& uf) {
    const int codigo = SiglaParaCodigoUF(uf);
    // The state code is the municipality code divided by 100000: 3550308 gives 35. When
    // SiglaParaCodigoUF returns 0 the check is skipped.
    return codigo == 0 || municipio / 100000 == codigo;
}

void DescargaNaUFFim(const Entrada& e, Textos& falhas) {
    int posicao = 0;
    for (const TInfMunDescargaItem& descarga : e.manifesto.InfDoc.InfMunDescarga) {
        if (!MunicipioDaUF(descarga.cMunDescarga, e.manifesto.Ide.UFFim)) {
            falhas.push_back("Municipio de descarga " + std::to_string(descarga.cMunDescarga) +
                             " (infMunDescarga " + Posicao(posicao) + ") fora da UFFim " +
                             e.manifesto.Ide.UFFim);
        }
        ++posicao;
    }
}

void CarregamentoNaUFIni(const Entrada& e, Textos& falhas) {
    int posicao = 0;
    for (const TInfMunCarregaItem& carga : e.manifesto.Ide.InfMunCarrega) {
        if (!MunicipioDaUF(carga.cMunCarrega, e.manifesto.Ide.UFIni)) {
            falhas.push_back("Municipio de carregamento " + std::to_string(carga.cMunCarrega) +
                             " (infMunCarrega " + Posicao(posicao) + ") fora da UFIni " +
                             e.manifesto.Ide.UFIni);
        }
        ++posicao;
    }
}

std::string DescricaoDoPercurso(const TIde& ide) {
    std::string texto = "UFIni " + ide.UFIni + ", infPercurso";
    if (ide.InfPercurso.Count() == 0) {
        texto += " vazio";
    }
    for (const TInfPercursoItem& uf : ide.InfPercurso) {
        texto += " " + uf.UFPer;
    }
    return texto + ", UFFim " + ide.UFFim;
}

// The route of the road modal names, in order, every state between the loading and the unloading
// one, each bordering the next (the authority's technical note 2014/001, rejection 663).
void Percurso(const Entrada& e, Textos& falhas) {
    const TIde& ide = e.manifesto.Ide;
    // Abroad has no borders here, and a state that is not one of the 27 is the schema's to name.
    if (SiglaParaCodigoUF(ide.UFIni) == 0 || SiglaParaCodigoUF(ide.UFFim) == 0) {
        return;
    }
    for (const TInfPercursoItem& uf : ide.InfPercurso) {
        if (SiglaParaCodigoUF(uf.UFPer) == 0) {
            return;
        }
    }
    // Equal or neighbouring end states need no route, so any route given for them is itself a
    // fault.
    const bool semPassagem = ide.UFIni == ide.UFFim || UFsFazemDivisa(ide.UFIni, ide.UFFim);
    if (semPassagem) {
        if (ide.InfPercurso.Count() > 0) {
            falhas.push_back("Percurso informado entre UFs " +
                             std::string(ide.UFIni == ide.UFFim ? "iguais" : "vizinhas") + " (" +
                             DescricaoDoPercurso(ide) + ")");
        }
        return;
    }
    // The route is checked as a chain of consecutive pairs. For UFIni A, route B C and UFFim D,
    // the pairs are A–B, B–C and C–D.
    std::vector<std::string> cadeia{ide.UFIni};
    for (const TInfPercursoItem& uf : ide.InfPercurso) {
        cadeia.push_back(uf.UFPer);
    }
    cadeia.push_back(ide.UFFim);
    for (std::size_t i = 0; i + 1 < cadeia.size(); ++i) {
        if (!UFsFazemDivisa(cadeia[i], cadeia[i + 1])) {
            falhas.push_back(cadeia[i] + " nao faz divisa com " + cadeia[i + 1] + " (" +
                             DescricaoDoPercurso(ide) + ")");
            // Only the first broken link is reported, since later pairs may depend on correcting
            // it.
            return;
        }
    }
}

// Seconds since the epoch of a local date-time written before the offset `fuso`; the
// machine's zone when the offset is not one.
std::time_t InstanteDe(TDateTime dataHora, const std::string& fuso) {
    constexpr double kDiaDaEpoca = 25569.0;  // 1970-01-01 in TDateTime days
    // TDateTime counts days, so subtracting the epoch day and multiplying by 86400 gives seconds
    // read as if the time were UTC. For example, 25570.5 gives 129600.
    const auto local =
        static_cast<std::time_t>(std::llround((dataHora.valor - kDiaDaEpoca) * 86400));
    if (const auto segundos = SegundosDoFuso(fuso)) {
        // Subtracting the offset moves local time to UTC: an offset of -10800 seconds adds three
        // hours.
        return local - *segundos;
    }
    const std::tm t = HoraLocal(local);
    // Without a usable offset, the machine zone's tm_gmtoff is applied to the same value.
    return local - t.tm_gmtoff;
}

std::string DhEmi(const TIde& ide) {
    return DataHoraXML(ide.dhEmi) + ide.dhEmi_TZD;
}

void EmissaoAtrasada(const Entrada& e, Textos& falhas) {
    const TIde& ide = e.manifesto.Ide;
    // A manifest of contingency is sent when the authority can be reached again.
    if (ide.tpEmis == TTipoEmissao::teNormal &&
        e.condicoes.agora - InstanteDe(ide.dhEmi, ide.dhEmi_TZD) > 24 * 3600) {
        falhas.push_back("Data de emissao (dhEmi " + DhEmi(ide) +
                         ") mais de 24 horas antes de agora");
    }
}

void EmissaoFutura(const Entrada& e, Textos& falhas) {
    const TIde& ide = e.manifesto.Ide;
    if (InstanteDe(ide.dhEmi, ide.dhEmi_TZD) - e.condicoes.agora > 5 * 60) {
        falhas.push_back("Data de emissao (dhEmi " + DhEmi(ide) +
                         ") mais de 5 minutos depois de agora");
    }
}

void EmitenteDoCertificado(const Entrada& e, Textos& falhas) {
    // An absent or empty certificate document (for example when reading the certificate failed)
    // skips the rule rather than reporting a difference.
    if (!e.condicoes.documentoCertificado || e.condicoes.documentoCertificado->empty()) {
        return;
    }
    const std::string& certificado = *e.condicoes.documentoCertificado;
    const std::string emitente = CaracteresDoCNPJCPF(e.manifesto.Emit.CNPJCPF);
    // A 14-character emitter matches on the first 8 characters, the CNPJ root, and then requires a
    // 14-character certificate; any other length must match the certificate exactly.
    const bool mesmo = emitente.size() == 14 ? certificado.size() == 14 &&
                                                   emitente.substr(0, 8) == certificado.substr(0, 8)
                                             : emitente == certificado;
    if (!mesmo) {
        falhas.push_back(std::string(emitente.size() == 14 ? "Raiz do CNPJ" : "CPF") +
                         " do emitente (emit " + emitente + ") difere do " +
                         (certificado.size() == 14 ? "CNPJ" : "CPF") + " do certificado digital (" +
                         certificado + ")");
    }
}

void TracaoComReboque(const Entrada& e, Textos& falhas) {
    const TRodo& rodo = e.manifesto.InfModal.rodo;
    // Only the first traction vehicle is examined, and any trailer at all satisfies the rule.
    if (rodo.veicTracao.Count() == 0 || rodo.veicTracao.Items(0).tpRod != "03" ||
        rodo.veicReboque.Count() > 0) {
        return;
    }
    falhas.push_back("Veiculo de tracao " + rodo.veicTracao.Items(0).placa +
                     " e cavalo mecanico (tpRod 03) sem veiculo reboque");
}

bool TransportadorDeCarga(const TIde& ide) {
    // tpEmit 1 and 3 are the values these rules treat as a transport provider; ProdutoPredominante
    // and CargaLotacao both depend on this.
    return ide.tpEmit == 1 || ide.tpEmit == 3;
}

void ProdutoPredominante(const Entrada& e, Textos& falhas) {
    if (TransportadorDeCarga(e.manifesto.Ide) && !e.manifesto.prodPred) {
        falhas.push_back("Produto predominante (prodPred) obrigatorio para tpEmit " +
                         std::to_string(e.manifesto.Ide.tpEmit));
    }
}

int DocumentosTransportados(const TCTe& m) {
    int total = 0;
    for (const TInfMunDescargaItem& descarga : m.InfDoc.InfMunDescarga) {
        total += descarga.InfCTe.Count() + descarga.InfNFe.Count();
    }
    return total;
}

// A full load ("carga lotacao"): one transported document carried by a transport provider.
bool CargaLotacao(const TCTe& m) {
    // Counts CT-e and NF-e together across all unloading municipalities. One CT-e plus one NF-e is
    // two documents and is not a full load.
    return TransportadorDeCarga(m.Ide) && DocumentosTransportados(m) == 1;
}

std::string Lotacao(const TCTe& m) {
    return "carga lotacao (um documento transportado) com tpEmit " + std::to_string(m.Ide.tpEmit);
}

void NCMDaLotacao(const Entrada& e, Textos& falhas) {
    // Without the group at all the manifest already breaks the rule of the predominant product.
    if (CargaLotacao(e.manifesto) && e.manifesto.prodPred && e.manifesto.prodPred->NCM.empty()) {
        falhas.push_back("NCM do produto predominante (prodPred NCM) obrigatorio para " +
                         Lotacao(e.manifesto));
    }
}

void PagamentoDaLotacao(const Entrada& e, Textos& falhas) {
    if (CargaLotacao(e.manifesto) && e.manifesto.InfModal.rodo.infPag.Count() == 0) {
        falhas.push_back("Informacoes de pagamento do frete (infPag) obrigatorias para " +
                         Lotacao(e.manifesto));
    }
}

// The conditions of a later loading, with the codes the authority's manual (MOC 3.00a, rules
// G022 to G025) gives them, as quoted in https://blog.exas.com.br/mdfe-moc-versao-3-00a.
bool CarregaPosterior(const TCTe& m) {
    return m.Ide.indCarregaPosterior == 1;
}

void MunicipiosDoCarregamentoPosterior(const Entrada& e, Textos& falhas) {
    const TIde& ide = e.manifesto.Ide;
    const TInfMunDescarga& descargas = e.manifesto.InfDoc.InfMunDescarga;
    if (!CarregaPosterior(e.manifesto)) {
        return;
    }
    // Exactly one loading and one unloading municipality are required. With any other count, the
    // comparison of the two municipalities is not attempted.
    if (ide.InfMunCarrega.Count() != 1 || descargas.Count() != 1) {
        falhas.push_back(
            "Carregamento posterior (indCarregaPosterior 1) exige um municipio de "
            "carregamento e um de descarga (informados " +
            std::to_string(ide.InfMunCarrega.Count()) + " e " + std::to_string(descargas.Count()) +
            ")");
    } else if (ide.InfMunCarrega.Items(0).cMunCarrega != descargas.Items(0).cMunDescarga) {
        falhas.push_back(
            "Carregamento posterior (indCarregaPosterior 1) exige o mesmo municipio "
            "de carregamento e de descarga (infMunCarrega " +
            std::to_string(ide.InfMunCarrega.Items(0).cMunCarrega) + ", infMunDescarga " +
            std::to_string(descargas.Items(0).cMunDescarga) + ")");
    }
}

void UFDoCarregamentoPosterior(const Entrada& e, Textos& falhas) {
    const TIde& ide = e.manifesto.Ide;
    // "EX" is refused even when both ends are "EX", since the later loading must happen within one
    // state.
    if (CarregaPosterior(e.manifesto) && (ide.UFIni != ide.UFFim || ide.UFIni == "EX")) {
        falhas.push_back(
            "Carregamento posterior (indCarregaPosterior 1) exige UFIni igual a "
            "UFFim e diferente de EX (UFIni " +
            ide.UFIni + ", UFFim " + ide.UFFim + ")");
    }
}

void ModalDoCarregamentoPosterior(const Entrada& e, Textos& falhas) {
    if (CarregaPosterior(e.manifesto) && e.manifesto.Ide.modal != TModal::mdRodoviario) {
        falhas.push_back("Carregamento posterior (indCarregaPosterior 1) exige o modal rodoviario");
    }
}

void EmitenteDoCarregamentoPosterior(const Entrada& e, Textos& falhas) {
    if (CarregaPosterior(e.manifesto) && e.manifesto.Ide.tpEmit != 2) {
        falhas.push_back(
            "Carregamento posterior (indCarregaPosterior 1) exige tpEmit 2 "
            "(transporte proprio), informado tpEmit " +
            std::to_string(e.manifesto.Ide.tpEmit));
    }
}

// The party's document: a CNPJ of 14 characters or a CPF of 11, as the field admits. Empty
// fields are the schema's to judge.
void ConferirParte(Textos& falhas, const std::string& dado, const std::string& onde,
                   bool admiteCNPJ = true, bool admiteCPF = true) {
    // Written as the writer writes it: the mask the caller may type is no part of the number.
    const std::string valor = CaracteresDoCNPJCPF(dado);
    // The emptiness test is made on the raw text, so a value made only of blanks is skipped, while
    // a value of mask characters alone is checked and reported.
    if (Aparar(dado).empty()) {
        return;
    }
    bool valido = false;
    try {
        // Which lengths count depends on the field: 14 only when CNPJ is admitted, 11 only when
        // CPF is. A validator that throws counts as invalid.
        valido = (admiteCNPJ && valor.size() == 14 && CNPJValido(valor)) ||
                 (admiteCPF && valor.size() == 11 && CPFValido(valor));
    } catch (const std::exception&) {
        valido = false;
    }
    if (!valido) {
        // The message names the single admitted type; for fields that admit both, it guesses from
        // the length, and any other length is reported as "CNPJ/CPF".
        const std::string tipo = !admiteCPF           ? "CNPJ"
                                 : !admiteCNPJ        ? "CPF"
                                 : valor.size() == 11 ? "CPF"
                                 : valor.size() == 14 ? "CNPJ"
                                                      : "CNPJ/CPF";
        falhas.push_back(tipo + " " + dado + " invalido (" + onde + ")");
    }
}

void PartesDoVeiculo(Textos& falhas, const TVeiculoCollection& veiculos, const std::string& nome) {
    int posicao = 0;
    for (const TVeiculoCollectionItem& veiculo : veiculos) {
        const std::string onde = nome + " " + Posicao(posicao) + " placa " + veiculo.placa;
        ConferirParte(falhas, veiculo.Prop.CNPJCPF, "proprietario do " + onde);
        int condutor = 0;
        for (const TMotoristaCollectionItem& motorista : veiculo.condutor) {
            // Drivers admit only a CPF, so a valid CNPJ in this field is still reported.
            ConferirParte(falhas, motorista.CPF, "condutor " + Posicao(condutor) + " do " + onde,
                          false, true);
            ++condutor;
        }
        ++posicao;
    }
}

void DocumentosDasPartes(const Entrada& e, Textos& falhas) {
    const TCTe& m = e.manifesto;
    ConferirParte(falhas, m.Emit.CNPJCPF, "emitente");
    const TRodo& rodo = m.InfModal.rodo;
    PartesDoVeiculo(falhas, rodo.veicTracao, "veiculo de tracao");
    PartesDoVeiculo(falhas, rodo.veicReboque, "reboque");
    int posicao = 0;
    for (const TinfContratanteItem& contratante : rodo.infContratante) {
        // Post-increment inside the call keeps the position in step where each item is checked
        // once; where two fields share one position, the counter is advanced at the end of the
        // loop instead.
        ConferirParte(falhas, contratante.CNPJCPF, "contratante " + Posicao(posicao++));
    }
    posicao = 0;
    for (const TinfPagItem& pagamento : rodo.infPag) {
        ConferirParte(falhas, pagamento.CNPJCPF, "responsavel pelo pagamento " + Posicao(posicao));
        ConferirParte(falhas, pagamento.infBanc.CNPJIPEF,
                      "instituicao de pagamento do pagamento " + Posicao(posicao), true, false);
        ++posicao;
    }
    posicao = 0;
    for (const TinfCIOTItem& ciot : rodo.infCIOT) {
        ConferirParte(falhas, ciot.CPFCNPJ, "responsavel pelo CIOT " + Posicao(posicao++));
    }
    posicao = 0;
    for (const TdispCollectionItem& disp : rodo.valePed.disp) {
        ConferirParte(falhas, disp.CNPJForn, "fornecedor do vale-pedagio " + Posicao(posicao), true,
                      false);
        ConferirParte(falhas, disp.CNPJPg, "pagador do vale-pedagio " + Posicao(posicao));
        ++posicao;
    }
    posicao = 0;
    for (const TsegCI& seguro : m.seg) {
        ConferirParte(falhas, seguro.CNPJCPF, "responsavel pelo seguro " + Posicao(posicao));
        ConferirParte(falhas, seguro.CNPJ, "seguradora " + Posicao(posicao), true, false);
        ++posicao;
    }
    posicao = 0;
    for (const TautXMLCollectionItem& autorizado : m.autXML) {
        ConferirParte(falhas, autorizado.CNPJCPF, "autXML " + Posicao(posicao++));
    }
}

struct Contagem {
    int cte = 0;
    int nfe = 0;
};

Contagem ContarChaves(const TCTe& m) {
    Contagem contagem;
    for (const TInfMunDescargaItem& descarga : m.InfDoc.InfMunDescarga) {
        contagem.cte += descarga.InfCTe.Count();
        contagem.nfe += descarga.InfNFe.Count();
    }
    return contagem;
}

void Totais(const Entrada& e, Textos& falhas) {
    const Contagem contagem = ContarChaves(e.manifesto);
    const TTot& tot = e.manifesto.Tot;
    // The totals are compared with the keys actually listed, summed over all unloading
    // municipalities; both counts are checked independently.
    if (tot.qCTe != contagem.cte) {
        falhas.push_back("qCTe " + std::to_string(tot.qCTe) + " difere do numero de CT-e (" +
                         std::to_string(contagem.cte) + ")");
    }
    if (tot.qNFe != contagem.nfe) {
        falhas.push_back("qNFe " + std::to_string(tot.qNFe) + " difere do numero de NF-e (" +
                         std::to_string(contagem.nfe) + ")");
    }
}

void ChavesRepetidas(const Entrada& e, Textos& falhas) {
    std::set<std::string> vistas;
    std::set<std::string> avisadas;
    int municipio = 0;
    auto conferir = [&](const std::string& chave, std::string_view tipo, int posicao) {
        // `vistas` detects the repeat and `avisadas` keeps it to one message per key. A key listed
        // three times is reported once, at its second occurrence.
        if (!vistas.insert(chave).second && avisadas.insert(chave).second) {
            falhas.push_back(
                "Chave " + chave + " informada mais de uma vez (municipio de descarga " +
                Posicao(municipio) + ", " + std::string(tipo) + " " + Posicao(posicao) + ")");
        }
    };
    for (const TInfMunDescargaItem& descarga : e.manifesto.InfDoc.InfMunDescarga) {
        for (int i = 0; i < descarga.InfCTe.Count(); ++i) {
            conferir(descarga.InfCTe.Items(i).chCTe, "CT-e", i);
        }
        for (int i = 0; i < descarga.InfNFe.Count(); ++i) {
            conferir(descarga.InfNFe.Items(i).chNFe, "NF-e", i);
        }
        ++municipio;
    }
}

void DescargasRepetidas(const Entrada& e, Textos& falhas) {
    const TInfMunDescarga& descargas = e.manifesto.InfDoc.InfMunDescarga;
    for (int i = 0; i < descargas.Count(); ++i) {
        // Each later entry is compared only with the earlier ones and stops at the first match, so
        // three equal codes give two messages: 2 against 1 and 3 against 1.
        for (int j = 0; j < i; ++j) {
            if (descargas.Items(j).cMunDescarga == descargas.Items(i).cMunDescarga) {
                falhas.push_back("Municipio de descarga " +
                                 std::to_string(descargas.Items(i).cMunDescarga) +
                                 " informado mais de uma vez (infMunDescarga " + Posicao(j) +
                                 " e " + Posicao(i) + ")");
                break;
            }
        }
    }
}

// Who counts as an autonomous carrier (TAC or equivalent) is not wholly in the manifest: the
// rules of the 2025 technical note warn for tpTransp 2 with an RNTRC and refuse nothing.
bool AutonomoComRNTRC(const TCTe& m) {
    return m.Ide.tpTransp == 2 && !m.InfModal.rodo.RNTRC.empty();
}

std::string Autonomo(const TCTe& m) {
    return "transportador autonomo (tpTransp 2) com RNTRC " + m.InfModal.rodo.RNTRC;
}

bool TemDadosBancarios(const TinfBanc& banco) {
    return !banco.codBanco.empty() || !banco.CNPJIPEF.empty() || !banco.PIX.empty();
}

void PagamentoDoAutonomo(const Entrada& e, Textos& avisos) {
    const TinfPagCollection& pagamentos = e.manifesto.InfModal.rodo.infPag;
    bool pago = false;
    for (const TinfPagItem& pagamento : pagamentos) {
        // Payment counts as present as soon as any one infPag item has a bank code, a payment
        // institution or a PIX key.
        pago = pago || TemDadosBancarios(pagamento.infBanc);
    }
    if (AutonomoComRNTRC(e.manifesto) && !pago) {
        avisos.push_back(
            "Informacoes de pagamento do frete com dados bancarios (infPag) "
            "exigidas para " +
            Autonomo(e.manifesto));
    }
}

void CIOTDoAutonomo(const Entrada& e, Textos& avisos) {
    if (AutonomoComRNTRC(e.manifesto) && e.manifesto.InfModal.rodo.infCIOT.Count() == 0) {
        avisos.push_back("CIOT (infCIOT) exigido para " + Autonomo(e.manifesto));
    }
}

// The array size must equal the number of rows, since a missing row would hold a null check that
// VerificarManifesto would call. An empty code writes the message with no prefix, and only the two
// final rows are warnings.
constexpr std::array<Regra, 24> kRegras{{
    {"252", AmbienteConfigurado},
    {"247", UFDoEmitente},
    {"601", ChavesCTe},
    {"604", ChavesNFe},
    {"612", DescargaNaUFFim},
    {"", CarregamentoNaUFIni},
    {"663", Percurso},
    {"228", EmissaoAtrasada},
    {"212", EmissaoFutura},
    {"213", EmitenteDoCertificado},
    {"523", TracaoComReboque},
    {"725", ProdutoPredominante},
    {"301", NCMDaLotacao},
    {"302", PagamentoDaLotacao},
    {"703", MunicipiosDoCarregamentoPosterior},
    {"704", UFDoCarregamentoPosterior},
    {"705", ModalDoCarregamentoPosterior},
    {"707", EmitenteDoCarregamentoPosterior},
    {"", DocumentosDasPartes},
    {"", Totais},
    {"", ChavesRepetidas},
    {"", DescargasRepetidas},
    {"303", PagamentoDoAutonomo, true},
    {"304", CIOTDoAutonomo, true},
}};

std::optional<std::string> DocumentoDoCertificado(TKoraCTe& motor) {
    try {
        // Any failure to obtain the certificate or its holder leaves the document absent, and
        // EmitenteDoCertificado then skips its check.
        return motor.Configuracoes.Certificados.ObterCertificado()->DocumentoTitular();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

ResultadoPrevio VerificarManifesto(const TCTe& manifesto, const CondicoesPrevias& condicoes) {
    const Entrada entrada{manifesto, condicoes};
    ResultadoPrevio resultado;
    // Every rule runs, whatever earlier rules found, so one call reports all faults in table
    // order.
    for (const Regra& regra : kRegras) {
        Textos textos;
        regra.verificar(entrada, textos);
        // The code is joined to the text with a dash; a fault of rule 252 reads "252-Ambiente do
        // MDF-e ...".
        const std::string prefixo = regra.codigo.empty() ? "" : std::string(regra.codigo) + "-";
        for (const std::string& texto : textos) {
            if (regra.aviso) {
                resultado.avisos.push_back("Aviso: " + prefixo + texto);
            } else {
                resultado.falhas.push_back(prefixo + texto);
            }
        }
    }
    return resultado;
}

void ValidarAntesDeAssinar(TKoraCTe& motor, std::vector<std::string>& avisos) {
    // Does nothing when prior validation is switched off or no document is loaded.
    if (!motor.Configuracoes.Geral.ValidacaoPrevia || !motor.TemDocumento()) {
        return;
    }
    const CondicoesPrevias condicoes{motor.Configuracoes.WebServices.Ambiente(),
                                     InstanteAgora().segundos, DocumentoDoCertificado(motor)};
    const ResultadoPrevio resultado = VerificarManifesto(motor.Documento().Manifesto, condicoes);
    // Warnings are handed back before any failure is raised, so the caller receives them even when
    // validation throws.
    avisos.insert(avisos.end(), resultado.avisos.begin(), resultado.avisos.end());
    if (resultado.falhas.empty()) {
        return;
    }
    std::string lista;
    for (const std::string& falha : resultado.falhas) {
        // All failures become one message separated by "; ", so a single exception carries every
        // fault found.
        lista += (lista.empty() ? "" : "; ") + falha;
    }
    throw Erro("Validacao previa: " + lista);
}

}  // namespace travio
