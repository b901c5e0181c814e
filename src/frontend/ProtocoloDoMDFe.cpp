#include "frontend/ProtocoloDoMDFe.h"

#include <charconv>
#include <exception>

#include "engine/KoraCTe.h"
#include "engine/ProcessadoMDFe.h"
#include "frontend/ComandoConsultas.h"
#include "platform/Arquivos.h"
#include "platform/Erro.h"

namespace travio {
namespace {

// The authorised record of the key in PathSalvarXML, in the configured environment.
std::optional<RegistroProcessado> RegistroArmazenado(const TKoraCTe& motor,
                                                     const std::string& chave) {
    try {
        return LerRegistroProcessado(
            JuntarCaminho(motor.Configuracoes.Geral.PathSalvarXML, NomeProcessado(chave)), chave,
            motor.Configuracoes.WebServices.AmbienteCodigo());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> Protocolo(const std::string& texto) {
    std::int64_t valor = 0;
    const char* fim = texto.data() + texto.size();
    const auto [ate, erro] = std::from_chars(texto.data(), fim, valor);
    if (texto.size() != 15 || erro != std::errc() || ate != fim || valor <= 0) {
        return std::nullopt;
    }
    return valor;
}

}  // namespace

std::int64_t ProtocoloDeAutorizacao(TKoraCTe& motor, const std::string& chave) {
    // The record of this very key only: its protocol names the manifest the caller means.
    if (const auto registro = RegistroArmazenado(motor, chave)) {
        if (const auto protocolo = Protocolo(registro->nProt)) {
            return *protocolo;
        }
    }
    const std::string situacao = ConsultarMDFe(motor, chave);
    if (const auto protocolo = Protocolo(motor.Servicos.Consulta.Protocolo)) {
        return *protocolo;
    }
    throw Erro("Protocolo de autorizacao do MDF-e " + chave +
               " nao encontrado no XML armazenado nem na consulta: " + situacao);
}

std::int64_t ProtocoloDoMDFe(TKoraCTe& motor, const std::string& chave,
                             const std::optional<std::int64_t>& informado) {
    return informado ? *informado : ProtocoloDeAutorizacao(motor, chave);
}

std::optional<TDateTime> EmissaoArmazenada(const TKoraCTe& motor, const std::string& chave) {
    const auto registro = RegistroArmazenado(motor, chave);
    const std::string dhEmi = registro ? registro->dhEmi : std::string();
    if (dhEmi.size() < 10) {
        return std::nullopt;
    }
    const auto numero = [&dhEmi](std::size_t inicio, std::size_t tamanho) {
        int valor = 0;
        std::from_chars(dhEmi.data() + inicio, dhEmi.data() + inicio + tamanho, valor);
        return valor;
    };
    return TryEncodeDateTime(numero(0, 4), numero(5, 2), numero(8, 2));
}

}  // namespace travio
