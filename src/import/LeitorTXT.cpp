#include "import/LeitorTXT.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "document/TextoUtil.h"
#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {
namespace {

// The machines this program is made for write decimals with a comma, and the program puts the
// comma back after every web-service call, so the comma is the regional separator here.
constexpr char kSeparadorDecimalRegional = ',';

std::string Numero(std::size_t posicao) {
    return std::to_string(posicao + 1);
}

[[noreturn]] void CampoNaoEncontrado(std::string_view nome, std::size_t posicao) {
    throw Erro("Nao encontrado campo #" + Numero(posicao) + " (" + std::string(nome) + ").");
}

[[noreturn]] void CampoObrigatorioVazio(std::string_view nome, std::size_t posicao,
                                        std::string_view texto) {
    throw Erro("Conteudo obrigatorio vazio do campo #" + Numero(posicao) + " (" +
               std::string(nome) + "): " + std::string(texto));
}

[[noreturn]] void CampoNaoConvertido(std::string_view nome, std::size_t posicao,
                                     std::string_view texto) {
    throw ErroConversao("Erro ao converter campo #" + Numero(posicao) + " (" + std::string(nome) +
                        "): " + std::string(texto));
}

// The frame shared by the converting readers: missing, empty and unconvertible fields, required
// or not. Only absence and emptiness give the empty value: an optional value that is there but
// wrong fails like a required one, since taking it for zero would send a wrong document.
template <typename T, typename Conversao>
T LerCampoConvertido(const TCampos& campos, std::string_view nome, std::size_t posicao,
                     bool obrigatorio, T vazio, Conversao converter) {
    if (posicao >= campos.size()) {
        if (obrigatorio) {
            CampoNaoEncontrado(nome, posicao);
        }
        return vazio;
    }
    const std::string& texto = campos[posicao];
    if (!obrigatorio && Aparar(texto).empty()) {
        return vazio;
    }
    if (std::optional<T> valor = converter(std::string_view(texto))) {
        return *valor;
    }
    CampoNaoConvertido(nome, posicao, texto);
}

std::string ComSeparadorRegional(std::string_view texto) {
    std::string resultado(texto);
    if (const std::size_t ponto = resultado.find('.'); ponto != std::string::npos) {
        resultado[ponto] = kSeparadorDecimalRegional;
    }
    return resultado;
}

bool Digito(char c) {
    return c >= '0' && c <= '9';
}

// Sign, digits with at most one separator, and an optional exponent; nothing else, so that
// thousands separators, "inf" and "nan" fail. Returned in the form from_chars reads.
std::optional<std::string> NumeroDecimalCanonico(std::string_view texto, char separador) {
    std::string canonico;
    std::size_t i = 0;
    if (i < texto.size() && (texto[i] == '-' || texto[i] == '+')) {
        if (texto[i] == '-') {
            canonico += '-';
        }
        ++i;
    }
    bool algumDigito = false;
    bool separadorVisto = false;
    for (; i < texto.size(); ++i) {
        const char c = texto[i];
        if (Digito(c)) {
            algumDigito = true;
            canonico += c;
        } else if (c == separador && !separadorVisto) {
            separadorVisto = true;
            canonico += '.';
        } else {
            break;
        }
    }
    if (!algumDigito) {
        return std::nullopt;
    }
    if (i < texto.size() && (texto[i] == 'e' || texto[i] == 'E')) {
        canonico += 'e';
        ++i;
        if (i < texto.size() && (texto[i] == '-' || texto[i] == '+')) {
            canonico += texto[i];
            ++i;
        }
        const std::size_t inicioExpoente = i;
        for (; i < texto.size() && Digito(texto[i]); ++i) {
            canonico += texto[i];
        }
        if (i == inicioExpoente) {
            return std::nullopt;
        }
    }
    if (i != texto.size()) {
        return std::nullopt;
    }
    return canonico;
}

std::optional<double> TextoParaDecimal(std::string_view texto, char separador) {
    // Blanks around the number are allowed, as money allows them.
    const std::optional<std::string> canonico = NumeroDecimalCanonico(Aparar(texto), separador);
    if (!canonico) {
        return std::nullopt;
    }
    double valor = 0.0;
    const char* fim = canonico->data() + canonico->size();
    const auto [parada, erro] = std::from_chars(canonico->data(), fim, valor);
    if (erro != std::errc() || parada != fim || !std::isfinite(valor)) {
        return std::nullopt;
    }
    return valor;
}

// The component at the one-based characters [inicio, inicio + largura), as an integer; none
// when the text is too short to hold it.
std::optional<int> Componente(std::string_view texto, std::size_t inicio, std::size_t largura) {
    if (texto.size() < inicio - 1 + largura) {
        return std::nullopt;
    }
    return TextoParaInteiro(texto.substr(inicio - 1, largura));
}

std::optional<TDateTime> TextoParaData(std::string_view texto) {
    const std::optional<int> ano = Componente(texto, 1, 4);
    const std::optional<int> mes = Componente(texto, 6, 2);
    const std::optional<int> dia = Componente(texto, 9, 2);
    if (!ano || !mes || !dia) {
        return std::nullopt;
    }
    return TryEncodeDateTime(*ano, *mes, *dia);
}

std::optional<TDateTime> TextoParaDataHora(std::string_view texto) {
    const std::optional<int> ano = Componente(texto, 1, 4);
    const std::optional<int> mes = Componente(texto, 6, 2);
    const std::optional<int> dia = Componente(texto, 9, 2);
    const std::optional<int> hora = Componente(texto, 12, 2);
    const std::optional<int> minuto = Componente(texto, 15, 2);
    const std::optional<int> segundo = Componente(texto, 18, 2);
    if (!ano || !mes || !dia || !hora || !minuto || !segundo) {
        return std::nullopt;
    }
    return TryEncodeDateTime(*ano, *mes, *dia, *hora, *minuto, *segundo, 0);
}

}  // namespace

TCampos SepararCampos(std::string_view linha, char separador) {
    TCampos campos;
    std::size_t inicio = 0;
    for (std::size_t fim; (fim = linha.find(separador, inicio)) != std::string_view::npos;
         inicio = fim + 1) {
        campos.emplace_back(linha.substr(inicio, fim - inicio));
    }
    campos.emplace_back(linha.substr(inicio));
    return campos;
}

std::string LerCampoTexto(const TCampos& campos, std::string_view nome, std::size_t posicao,
                          bool obrigatorio) {
    if (posicao >= campos.size()) {
        if (obrigatorio) {
            CampoNaoEncontrado(nome, posicao);
        }
        return {};
    }
    std::string texto = Aparar(campos[posicao]);
    if (obrigatorio && texto.empty()) {
        CampoObrigatorioVazio(nome, posicao, campos[posicao]);
    }
    return texto;
}

std::int32_t LerCampoInteiro(const TCampos& campos, std::string_view nome, std::size_t posicao,
                             bool obrigatorio) {
    return LerCampoConvertido<std::int32_t>(campos, nome, posicao, obrigatorio, 0,
                                            [](std::string_view t) { return TextoParaInteiro(t); });
}

Currency LerCampoMoeda(const TCampos& campos, std::string_view nome, std::size_t posicao,
                       bool obrigatorio) {
    return LerCampoConvertido<Currency>(
        campos, nome, posicao, obrigatorio, Currency(), [](std::string_view t) {
            return Currency::TentarDeTexto(ComSeparadorRegional(t), kSeparadorDecimalRegional);
        });
}

double LerCampoDecimal(const TCampos& campos, std::string_view nome, std::size_t posicao,
                       bool obrigatorio) {
    return LerCampoConvertido<double>(
        campos, nome, posicao, obrigatorio, 0.0, [](std::string_view t) {
            return TextoParaDecimal(ComSeparadorRegional(t), kSeparadorDecimalRegional);
        });
}

TDateTime LerCampoData(const TCampos& campos, std::string_view nome, std::size_t posicao,
                       bool obrigatorio) {
    return LerCampoConvertido<TDateTime>(campos, nome, posicao, obrigatorio, TDateTime(),
                                         TextoParaData);
}

TDateTime LerCampoDataHora(const TCampos& campos, std::string_view nome, std::size_t posicao,
                           bool obrigatorio) {
    return LerCampoConvertido<TDateTime>(campos, nome, posicao, obrigatorio, TDateTime(),
                                         TextoParaDataHora);
}

std::string LerCampoFusoHorario(const TCampos& campos, std::string_view nome, std::size_t posicao,
                                bool obrigatorio) {
    constexpr std::size_t kTamanhoFuso = 6;  // "-03:00"
    return LerCampoConvertido<std::string>(
        campos, nome, posicao, obrigatorio, std::string(),
        [](std::string_view campo) -> std::optional<std::string> {
            // Blanks after the offset are no part of it.
            const std::string aparado = Aparar(campo);
            const std::string_view t = aparado;
            // A text shorter than an offset holds none, so it never fails: it gives empty text.
            if (t.size() < kTamanhoFuso) {
                return std::string();
            }
            const std::string_view fim = t.substr(t.size() - kTamanhoFuso);
            if (fim.front() == '-' || fim.front() == '+') {
                return std::string(fim);
            }
            return std::string();
        });
}

}  // namespace travio
