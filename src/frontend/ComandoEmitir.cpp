#include "frontend/ComandoEmitir.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "document/CTeR.h"
#include "document/ChaveAcesso.h"
#include "document/DataHora.h"
#include "document/TextoUtil.h"
#include "engine/Contingencia.h"
#include "engine/Emissao.h"
#include "engine/KoraCTe.h"
#include "frontend/ComandoGerarDamdfe.h"
#include "frontend/EmailDaExecucao.h"
#include "frontend/Resultado.h"
#include "import/ImportadorTXT.h"
#include "platform/Arquivos.h"
#include "platform/Erro.h"
#include "platform/Relogio.h"
#include "platform/Texto.h"
#include "report/DAMDFE.h"

namespace travio {
namespace {

void ExigirArquivo(const std::string& caminho) {
    if (!ArquivoExiste(caminho)) {
        throw Erro("Arquivo '" + Substituir(caminho, "'", "''") + "' informado nao existe");
    }
}

bool EhXml(const std::string& caminho) {
    return caminho.size() >= 4 && Maiusculas(caminho.substr(caminho.size() - 4)) == ".XML";
}

void CarregarEntrada(TKoraCTe& motor, const std::string& caminho) {
    if (EhXml(caminho)) {
        std::string motivo;
        if (!motor.CarregarDocumento(caminho, motivo)) {
            throw Erro(motivo);
        }
    } else {
        motor.DefinirDocumento(ImportarManifestoTXT(caminho, motor.Configuracoes));
    }
}

std::string ChaveDoPrimeiroDocumento(const TKoraCTe& motor) {
    return motor.TemDocumento() ? CaracteresDaChave(motor.Documento().Manifesto.infCTe.ID)
                                : std::string();
}

// The DAMDFE shows the totals, never the list of documents: of a manifest of thousands of
// invoices, reading the list would cost more than all the rest of the print.
std::string SemListaDeDocumentos(const std::string& assinado) {
    const std::string abertura = "<infDoc>";
    const std::string fechamento = "</infDoc>";
    const size_t inicio = assinado.find(abertura);
    const size_t fim = assinado.find(fechamento);
    if (inicio == std::string::npos || fim == std::string::npos || fim < inicio) {
        return assinado;
    }
    return assinado.substr(0, inicio + abertura.size()) + assinado.substr(fim);
}

// The manifest as the authority holds it: the signed XML carries the texts filtered to ASCII,
// and a reprint from the stored record must read as the first print.
std::optional<TCTe> ManifestoAssinado(const TKoraCTe& motor) {
    const Conhecimento& documento = motor.Documento();
    if (documento.TextoXML.empty()) {
        return std::nullopt;
    }
    std::optional<TCTe> assinado(std::in_place);
    TCTe& manifesto = *assinado;
    manifesto.TZD = motor.Configuracoes.Geral.TZD;
    TCTeR leitor(manifesto);
    leitor.Leitor.AbrirTexto(SemListaDeDocumentos(documento.TextoXML));
    leitor.LerDocumento();
    return assinado;
}

}  // namespace

// The DAMDFE of the authorised manifest, with the protocol the reception brought.
void GerarDamdfeAutorizado(Execucao& execucao) {
    TKoraCTe& motor = *execucao.motor;
    const TCTeRecepcao& recepcao = motor.Servicos.Recepcao;
    const TCTe& documento = motor.Documento().Manifesto;
    const bool protocoloCompleto = !recepcao.nProt.empty() && recepcao.dhRecbto != TDateTime{};
    if (!protocoloCompleto &&
        ArquivoExiste(CaminhoPDF(documento, motor.Configuracoes.Geral.PathSalvarPDF))) {
        // The DAMDFE of an earlier run shows the whole protocol: it is not replaced by less.
        return;
    }
    ProtocoloDAMDFE protocolo;
    protocolo.cStat = recepcao.cStat;
    protocolo.nProt =
        recepcao.nProt + " " + FormatarDataHora("dd/mm/yyyy hh:nn:ss", recepcao.dhRecbto);
    protocolo.nProtEvento = recepcao.nProt;
    const std::optional<TCTe> assinado = ManifestoAssinado(motor);
    GerarDAMDFE(assinado ? *assinado : documento, protocolo, ConfiguracaoDoRelatorio(execucao));
}

namespace {

// The DAMDFE the truck leaves with: the signed manifest, no protocol, marked as issued in
// contingency.
void GerarDamdfeContingencia(Execucao& execucao) {
    const std::optional<TCTe> assinado = ManifestoAssinado(*execucao.motor);
    if (!assinado) {
        throw Erro("MDF-e emitido em contingencia sem o texto assinado");
    }
    GerarDAMDFE(*assinado, ProtocoloDAMDFE{}, ConfiguracaoDoRelatorio(execucao));
}

std::string MensagemContingencia(const TKoraCTe& motor) {
    const auto emissao = EmissaoDoAssinado(motor.Documento().TextoXML);
    return "Emitido em contingencia; transmitir ate " +
           (emissao ? PrazoDeTransmissao(*emissao) : std::string("168 horas apos a emissao"));
}

std::string ExpiracaoCertificado(TKoraCTe& motor) {
    try {
        const std::tm t =
            HoraLocal(motor.Configuracoes.Certificados.ObterCertificado()->Validade());
        char texto[48];
        std::snprintf(texto, sizeof texto, "%02d/%02d/%04d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                      t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
        return texto;
    } catch (const std::exception&) {
        return std::string();
    }
}

// The authorisation is the outcome: what fails after it is a notice under it.
void Emitir(Execucao& execucao, const std::string& caminho) {
    TKoraCTe& motor = *execucao.motor;
    CarregarEntrada(motor, caminho);
    if (execucao.opcoes.contingencia) {
        motor.Documento().Manifesto.Ide.tpEmis = TTipoEmissao::teContingencia;
    }
    const DesfechoEmissao desfecho = EmitirDocumento(motor, execucao.avisos);
    const bool contingencia = desfecho == DesfechoEmissao::EmContingencia;
    // Either way the manifest stands: what fails after it is a notice.
    const bool autorizado = desfecho == DesfechoEmissao::Autorizado || contingencia;
    if (autorizado) {
        try {
            if (contingencia) {
                GerarDamdfeContingencia(execucao);
            } else {
                GerarDamdfeAutorizado(execucao);
            }
        } catch (const std::exception& e) {
            Avisar(execucao, e);
        }
    }
    const TCTeRecepcao& recepcao = motor.Servicos.Recepcao;
    const ColunasResultado colunas{
        .comando = "EMITIRMDF",
        .chave = ChaveDoPrimeiroDocumento(motor),
        .mensagem = contingencia ? MensagemContingencia(motor)
                                 : std::to_string(recepcao.cStat) + "-" + recepcao.Mensagem,
        .primeiroValor = contingencia ? std::string() : recepcao.nRec,
        .segundoValor = contingencia ? std::string() : recepcao.nProt,
        .terceiroValor = ExpiracaoCertificado(motor),
    };
    GravarResultadoDaExecucao(execucao, colunas);
    if (!motor.TemDocumento()) {
        return;
    }
    const auto depois = [&](const std::function<void()>& passo) {
        if (!autorizado) {
            passo();
            return;
        }
        try {
            passo();
        } catch (const std::exception& e) {
            AvisarDepoisDoResultado(execucao, colunas, std::string("Aviso: ") + e.what());
        }
    };
    const Conhecimento& documento = motor.Documento();
    depois([&] {
        AbrirPDF(documento.Manifesto, motor.Configuracoes.Geral.PathSalvarPDF,
                 motor.Configuracoes.Geral.AbrirPDFAuto, true, autorizado);
    });
    if (contingencia) {
        // The e-mail carries the authorised manifest: it goes once it is transmitted.
        return;
    }
    depois([&] {
        ContextoEmail contexto = ContextoEmailDaExecucao(execucao);
        EnviarEmailDocumento(documento.Manifesto, execucao.opcoes.emails, "", contexto);
    });
}

}  // namespace

void ExecutarEmitir(Execucao& execucao) {
    const std::string caminho = execucao.argumentos.Caminho(2);
    ExigirArquivo(caminho);
    TKoraCTe& motor = *execucao.motor;
    try {
        Emitir(execucao, caminho);
    } catch (const std::exception& e) {
        GravarResultadoDaExecucao(execucao, {.comando = "EMITIRMDF",
                                             .chave = ChaveDoPrimeiroDocumento(motor),
                                             .mensagem = std::string("ERRO: ") + e.what()});
    }
}

}  // namespace travio
