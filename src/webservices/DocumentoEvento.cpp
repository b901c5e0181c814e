#include "webservices/DocumentoEvento.h"

#include <cstdio>

#include "document/ChaveAcesso.h"
#include "document/Constantes.h"
#include "document/Gerador.h"
#include "document/GeradorPagamento.h"
#include "document/TextoUtil.h"
#include "document/Validacoes.h"
#include "platform/Arquivos.h"
#include "platform/Erro.h"
#include "platform/Texto.h"
#include "signing/Assinatura.h"

namespace travio::U_Evento {
namespace {

std::string ComFormato(const char* formato, long long valor) {
    char texto[32];
    std::snprintf(texto, sizeof texto, formato, valor);
    return texto;
}

std::string Versao(double versao) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%.2f", versao);
    return texto;
}

// Trimmed; a separator is added by JuntarCaminho when a file is named in it.
std::string NormalizarPasta(const std::string& pasta) {
    return Aparar(pasta);
}

void EscreverCancelamento(TGerador& g, const TCancelamento& det) {
    g.EscreverGrupo("evCancMDFe");
    g.EscreverCampo(TipoCampo::Texto, "EP02", "descEvento", 12, 12, 1, det.descEvento);
    g.EscreverCampo(TipoCampo::Texto, "EP03", "nProt", 15, 15, 1, std::to_string(det.nProt));
    g.EscreverCampo(TipoCampo::Texto, "EP04", "xJust", 15, 255, 1, det.xJust);
    g.EscreverGrupo("/evCancMDFe");
}

void EscreverEncerramento(TGerador& g, const TEncerramento& det) {
    g.EscreverGrupo("evEncMDFe");
    g.EscreverCampo(TipoCampo::Texto, "EP02", "descEvento", 12, 12, 1, det.descEvento);
    g.EscreverCampo(TipoCampo::Texto, "EP03", "nProt", 15, 15, 1, std::to_string(det.nProt));
    g.EscreverCampo(TipoCampo::Texto, "EP04", "dtEnc", 10, 10, 1,
                    FormatarDataHora("yyyy-mm-dd", det.dtEnc));
    g.EscreverCampo(TipoCampo::Texto, "EP05", "cUF", 2, 2, 1, std::to_string(det.cUF));
    g.EscreverCampo(TipoCampo::Texto, "EP06", "cMun", 7, 7, 1, std::to_string(det.cMun));
    if (det.indEncPorTerceiro) {
        g.EscreverCampo(TipoCampo::Texto, "EP07", "indEncPorTerceiro", 1, 1, 1, "1");
    }
    g.EscreverGrupo("/evEncMDFe");
}

void EscreverInclusaoCondutor(TGerador& g, const TInclusaoCondutor& det) {
    g.EscreverGrupo("evIncCondutorMDFe");
    g.EscreverCampo(TipoCampo::Texto, "EP02", "descEvento", 17, 17, 1, det.descEvento);
    g.EscreverGrupo("condutor");
    g.EscreverCampo(TipoCampo::Texto, "EP04", "xNome", 2, 60, 1, det.xNome);
    g.EscreverCampo(TipoCampo::Texto, "EP05", "CPF", 11, 11, 1, det.CPF);
    g.EscreverGrupo("/condutor");
    g.EscreverGrupo("/evIncCondutorMDFe");
}

void EscreverInclusaoDFe(TGerador& g, const TInclusaoDFe& det) {
    g.EscreverGrupo("evIncDFeMDFe");
    g.EscreverCampo(TipoCampo::Texto, "EP02", "descEvento", 13, 13, 1, det.descEvento);
    g.EscreverCampo(TipoCampo::Texto, "EP03", "nProt", 15, 15, 1, std::to_string(det.nProt));
    g.EscreverCampo(TipoCampo::Texto, "EP04", "cMunCarrega", 7, 7, 1,
                    std::to_string(det.cMunCarrega));
    g.EscreverCampo(TipoCampo::Texto, "EP05", "xMunCarrega", 2, 60, 1, det.xMunCarrega);
    for (const TInfDocInclusao& doc : det.infDoc) {
        g.EscreverGrupo("infDoc");
        g.EscreverCampo(TipoCampo::Texto, "EP07", "cMunDescarga", 7, 7, 1,
                        std::to_string(doc.cMunDescarga));
        g.EscreverCampo(TipoCampo::Texto, "EP08", "xMunDescarga", 2, 60, 1, doc.xMunDescarga);
        g.EscreverCampo(TipoCampo::Texto, "EP09", "chNFe", 44, 44, 1, doc.chNFe);
        g.EscreverGrupo("/infDoc");
    }
    g.EscreverGrupo("/evIncDFeMDFe");
}

void EscreverPagamentos(TGerador& g, const TinfPagCollection& pagamentos) {
    for (const TinfPagItem& pagamento : pagamentos) {
        EscreverInfPag(g, pagamento, FormaPagamento::Evento);
    }
}

void EscreverPagamentoOperacao(TGerador& g, const TPagamentoOperacao& det) {
    g.EscreverGrupo("evPagtoOperMDFe");
    g.EscreverCampo(TipoCampo::Texto, "EP02", "descEvento", 24, 24, 1, det.descEvento);
    g.EscreverCampo(TipoCampo::Texto, "EP03", "nProt", 15, 15, 1, std::to_string(det.nProt));
    g.EscreverGrupo("infViagens");
    g.EscreverCampo(TipoCampo::Texto, "EP05", "qtdViagens", 5, 5, 1,
                    ZerosAEsquerda(det.infViagens.qtdViagens, 5));
    g.EscreverCampo(TipoCampo::Texto, "EP06", "nroViagem", 5, 5, 1,
                    ZerosAEsquerda(det.infViagens.nroViagem, 5));
    g.EscreverGrupo("/infViagens");
    EscreverPagamentos(g, det.infPag);
    g.EscreverGrupo("/evPagtoOperMDFe");
}

void EscreverAlteracaoPagamento(TGerador& g, const TAlteracaoPagamento& det) {
    g.EscreverGrupo("evAlteracaoPagtoServMDFe");
    g.EscreverCampo(TipoCampo::Texto, "EP02", "descEvento", 32, 32, 1, det.descEvento);
    g.EscreverCampo(TipoCampo::Texto, "EP03", "nProt", 15, 15, 1, std::to_string(det.nProt));
    EscreverPagamentos(g, det.infPag);
    g.EscreverGrupo("/evAlteracaoPagtoServMDFe");
}

void EscreverDetalhe(TGerador& g, const TInfEvento& inf) {
    switch (inf.tpEvento()) {
        case kTipoCancelamento:
            EscreverCancelamento(g, inf.Cancelamento());
            break;
        case kTipoEncerramento:
            EscreverEncerramento(g, inf.Encerramento());
            break;
        case kTipoInclusaoCondutor:
            EscreverInclusaoCondutor(g, inf.InclusaoCondutor());
            break;
        case kTipoInclusaoDFe:
            EscreverInclusaoDFe(g, inf.InclusaoDFe());
            break;
        case kTipoPagamentoOperacao:
            EscreverPagamentoOperacao(g, inf.PagamentoOperacao());
            break;
        case kTipoAlteracaoPagamento:
            EscreverAlteracaoPagamento(g, inf.AlteracaoPagamento());
            break;
        default:
            break;
    }
}

template <typename TDetalhe>
TDetalhe& DetalheDoTipo(TDetEvento* det, const char* nome) {
    auto* detalhe = dynamic_cast<TDetalhe*>(det);
    if (detalhe == nullptr) {
        throw Erro(std::string("O evento nao e ") + nome);
    }
    return *detalhe;
}

}  // namespace

std::string NomeDoTipoDeEvento(int tipo) {
    switch (tipo) {
        case kTipoCancelamento:
            return "Can";
        case kTipoEncerramento:
            return "Enc";
        case kTipoInclusaoCondutor:
            return "IncCondutor";
        case kTipoInclusaoDFe:
            return "IncDFe";
        case kTipoPagamentoOperacao:
            return "Pagto";
        case kTipoAlteracaoPagamento:
            return "AltPagto";
        default:
            return std::string();
    }
}

void TInfEvento::DefinirCNPJ(const std::string& texto) {
    cnpj_ = CaracteresDoCNPJCPF(texto);
}

void TInfEvento::DefinirTpEvento(int tipo) {
    tpEvento_ = tipo;
    if (tipo == kTipoCancelamento) {
        detEvento_ = std::make_unique<TCancelamento>();
    } else if (tipo == kTipoEncerramento) {
        detEvento_ = std::make_unique<TEncerramento>();
    } else if (tipo == kTipoInclusaoCondutor) {
        detEvento_ = std::make_unique<TInclusaoCondutor>();
    } else if (tipo == kTipoInclusaoDFe) {
        detEvento_ = std::make_unique<TInclusaoDFe>();
    } else if (tipo == kTipoPagamentoOperacao) {
        detEvento_ = std::make_unique<TPagamentoOperacao>();
    } else if (tipo == kTipoAlteracaoPagamento) {
        detEvento_ = std::make_unique<TAlteracaoPagamento>();
    } else {
        detEvento_.reset();
    }
}

TCancelamento& TInfEvento::Cancelamento() const {
    return DetalheDoTipo<TCancelamento>(detEvento_.get(), "um cancelamento");
}

TEncerramento& TInfEvento::Encerramento() const {
    return DetalheDoTipo<TEncerramento>(detEvento_.get(), "um encerramento");
}

TInclusaoCondutor& TInfEvento::InclusaoCondutor() const {
    return DetalheDoTipo<TInclusaoCondutor>(detEvento_.get(), "uma inclusao de condutor");
}

TInclusaoDFe& TInfEvento::InclusaoDFe() const {
    return DetalheDoTipo<TInclusaoDFe>(detEvento_.get(), "uma inclusao de DF-e");
}

TPagamentoOperacao& TInfEvento::PagamentoOperacao() const {
    return DetalheDoTipo<TPagamentoOperacao>(detEvento_.get(), "um pagamento da operacao");
}

TAlteracaoPagamento& TInfEvento::AlteracaoPagamento() const {
    return DetalheDoTipo<TAlteracaoPagamento>(detEvento_.get(), "uma alteracao de pagamento");
}

TEvento::TEvento(std::shared_ptr<const CertificadoDigital> certificado, std::string tzd)
    : certificado_(std::move(certificado)), tzd_(std::move(tzd)) {
    InfEvento.DefinirTpEvento(110110);
}

void TEvento::DefinirPastaEventos(const std::string& pasta) {
    pastaEventos_ = NormalizarPasta(pasta);
}

void TEvento::DefinirPastaXML(const std::string& pasta) {
    pastaXml_ = NormalizarPasta(pasta);
}

std::string TEvento::TextoDoEvento() const {
    const TInfEvento& inf = InfEvento;
    const TDetEvento* det = inf.DetEvento();
    if (det == nullptr) {
        return std::string();
    }
    TGerador g;
    g.EscreverGrupo("eventoMDFe xmlns=\"" + std::string(kNamespaceMDFe) + "\" versao=\"" +
                    Versao(versao) + "\"");
    g.EscreverGrupo("infEvento Id=\"ID" + ComFormato("%.6lld", inf.tpEvento()) + inf.chMDFe +
                    ComFormato("%.2lld", inf.nSeqEvento) + "\"");
    g.EscreverCampo(TipoCampo::Texto, "HP04", "cOrgao", 2, 2, 1, std::to_string(inf.cOrgao));
    g.EscreverCampo(TipoCampo::Texto, "HP05", "tpAmb", 1, 1, 1, std::to_string(inf.tpAmb));
    g.EscreverCampo(TipoCampo::Texto, "HP06", inf.CNPJ().size() == 14 ? "CNPJ" : "CPF", 11, 14, 1,
                    inf.CNPJ());
    g.EscreverCampo(TipoCampo::Texto, "HP07", "chMDFe", 44, 44, 1, inf.chMDFe);
    g.EscreverCampo(TipoCampo::Texto, "HP08", "dhEvento", 19, 25, 1,
                    FormatarDataHora("yyyy-mm-dd", inf.dhEvento) + "T" +
                        FormatarDataHora("hh:nn:ss", inf.dhEvento) + tzd_);
    g.EscreverCampo(TipoCampo::Texto, "HP09", "tpEvento", 6, 6, 1, std::to_string(inf.tpEvento()));
    g.EscreverCampo(TipoCampo::Texto, "HP10", "nSeqEvento", 1, 2, 1,
                    std::to_string(inf.nSeqEvento));
    g.EscreverGrupo("detEvento versaoEvento=\"" + Versao(det->versao) + "\"");
    EscreverDetalhe(g, inf);
    g.EscreverGrupo("/detEvento");
    g.EscreverGrupo("/infEvento");
    g.EscreverGrupo("/eventoMDFe");
    return g.ArquivoFormatoXML;
}

std::string TEvento::GerarEvento() {
    if (!certificado_) {
        throw Erro("Certificado Digital nao encontrado!");
    }
    const std::string texto = TextoDoEvento();
    const std::string assinado = AssinarEvento(texto, *certificado_);
    const std::string nome = NomeArquivo();
    if (!nome.empty()) {
        GravarArquivoAtomico(JuntarCaminho(pastaEventos_, nome), assinado);
    }
    return assinado;
}

std::string TEvento::NomeArquivo() const {
    // The key names a file: anything but the 44 digits of a key must not reach a path.
    if (!TemFormatoDeChave(InfEvento.chMDFe)) {
        return std::string();
    }
    const std::string nome = NomeDoTipoDeEvento(InfEvento.tpEvento());
    if (nome.empty()) {
        return std::string();
    }
    return InfEvento.chMDFe + "-" + std::to_string(InfEvento.nSeqEvento) + "-" + nome + ".xml";
}

}  // namespace travio::U_Evento
