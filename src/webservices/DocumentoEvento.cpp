#include "webservices/DocumentoEvento.h"

#include <cstdio>

#include "document/ChaveAcesso.h"
#include "document/Constantes.h"
#include "document/Gerador.h"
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
    g.EscreverGrupo("/evEncMDFe");
}

}  // namespace

void TInfEvento::DefinirCNPJ(const std::string& texto) {
    cnpj_ = CaracteresDoCNPJCPF(texto);
}

void TInfEvento::DefinirTpEvento(int tipo) {
    tpEvento_ = tipo;
    if (tipo == kTipoCancelamento) {
        detEvento_ = std::make_unique<TCancelamento>();
    } else if (tipo == kTipoEncerramento) {
        detEvento_ = std::make_unique<TEncerramento>();
    } else {
        detEvento_.reset();
    }
}

TCancelamento& TInfEvento::Cancelamento() const {
    auto* det = dynamic_cast<TCancelamento*>(detEvento_.get());
    if (det == nullptr) {
        throw Erro("O evento nao e um cancelamento");
    }
    return *det;
}

TEncerramento& TInfEvento::Encerramento() const {
    auto* det = dynamic_cast<TEncerramento*>(detEvento_.get());
    if (det == nullptr) {
        throw Erro("O evento nao e um encerramento");
    }
    return *det;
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
    if (inf.tpEvento() == kTipoCancelamento) {
        EscreverCancelamento(g, inf.Cancelamento());
    } else {
        EscreverEncerramento(g, inf.Encerramento());
    }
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
    const std::string inicio = InfEvento.chMDFe + "-" + std::to_string(InfEvento.nSeqEvento);
    switch (InfEvento.tpEvento()) {
        case kTipoCancelamento:
            return inicio + "-Can.xml";
        case kTipoEncerramento:
            return inicio + "-Enc.xml";
        default:
            return std::string();
    }
}

}  // namespace travio::U_Evento
