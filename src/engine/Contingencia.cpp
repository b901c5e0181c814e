#include "engine/Contingencia.h"

#include <cmath>

#include "document/TextoUtil.h"
#include "platform/Texto.h"

namespace travio {
namespace {

// The authority takes a manifest issued in contingency up to 168 hours after its emission; the
// warning starts one day before.
constexpr double kHorasDoPrazo = 168.0;
constexpr double kHorasDoAviso = 144.0;
constexpr std::size_t kPosicaoFormaEmissao = 34;

double HorasDesde(const EmissaoContingencia& emissao) {
    // Minutes are counted whole, so that a float's rounding does not move a threshold.
    const double minutos =
        std::round((AgoraNoFuso(emissao.fuso).valor - emissao.dhEmi.valor) * 1440.0);
    return minutos / 60.0;
}

TDateTime FimDoPrazo(const EmissaoContingencia& emissao) {
    return TDateTime{emissao.dhEmi.valor + kHorasDoPrazo / 24.0};
}

}  // namespace

bool ChaveEmContingencia(const std::string& chave) {
    return chave.size() == 44 && chave[kPosicaoFormaEmissao] == '2';
}

std::optional<EmissaoContingencia> EmissaoDoAssinado(const std::string& xmlAssinado) {
    const std::string texto = Aparar(TextoEntre(xmlAssinado, "<dhEmi>", "</dhEmi>"));
    // yyyy-mm-ddThh:nn:ss followed by the offset.
    if (texto.size() != 25 || texto[10] != 'T' || !SegundosDoFuso(texto.substr(19))) {
        return std::nullopt;
    }
    const auto numero = [&](std::size_t inicio, std::size_t tamanho) {
        const std::string parte = texto.substr(inicio, tamanho);
        return TextoNumerico(parte) ? TextoParaInteiro(parte) : std::nullopt;
    };
    const auto ano = numero(0, 4), mes = numero(5, 2), dia = numero(8, 2), hora = numero(11, 2),
               minuto = numero(14, 2), segundo = numero(17, 2);
    if (!ano || !mes || !dia || !hora || !minuto || !segundo) {
        return std::nullopt;
    }
    const auto dhEmi = TryEncodeDateTime(*ano, *mes, *dia, *hora, *minuto, *segundo);
    if (!dhEmi) {
        return std::nullopt;
    }
    return EmissaoContingencia{*dhEmi, texto.substr(19)};
}

std::string PrazoDeTransmissao(const EmissaoContingencia& emissao) {
    return FormatarDataHora("dd/mm/yyyy hh:nn", FimDoPrazo(emissao));
}

std::optional<std::string> AvisoDePrazo(const EmissaoContingencia& emissao) {
    const double horas = HorasDesde(emissao);
    if (horas > kHorasDoPrazo) {
        return "Aviso: o prazo de 168 horas para transmitir o MDF-e emitido em contingencia "
               "terminou em " +
               PrazoDeTransmissao(emissao);
    }
    if (horas >= kHorasDoAviso) {
        return "Aviso: o prazo para transmitir o MDF-e emitido em contingencia termina em " +
               PrazoDeTransmissao(emissao);
    }
    return std::nullopt;
}

}  // namespace travio
