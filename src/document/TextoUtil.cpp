#include "document/TextoUtil.h"

#include <array>
#include <cstddef>
#include <limits>
#include <utility>

#include "platform/Charset.h"
#include "platform/EscapeXml.h"

namespace travio {
namespace {

bool Digito(char c) {
    return c >= '0' && c <= '9';
}

// Windows-1252 accented letters and the plain letters that replace them, position by position:
// à â ê ô û ã õ á é í ó ú ç ü î ä ë ï ö è ì ò ù, then the same in upper case.
constexpr std::string_view kAcentuadas =
    "\xE0\xE2\xEA\xF4\xFB\xE3\xF5\xE1\xE9\xED\xF3\xFA\xE7\xFC\xEE\xE4\xEB\xEF\xF6\xE8\xEC\xF2\xF9"
    "\xC0\xC2\xCA\xD4\xDB\xC3\xD5\xC1\xC9\xCD\xD3\xDA\xC7\xDC\xCE\xC4\xCB\xCF\xD6\xC8\xCC\xD2\xD9";
constexpr std::string_view kSemAcento =
    "aaeouaoaeioucuiaeioeiou"
    "AAEOUAOAEIOUCUIAEIOEIOU";

// Byte by byte: the plain letter, the character itself when printable ASCII, or a blank.
static_assert(kAcentuadas.size() == 46 && kSemAcento.size() == 46);

constexpr std::array<char, 256> MontarTabelaXML() {
    std::array<char, 256> tabela{};
    for (int c = 0; c < 256; ++c) {
        tabela[static_cast<std::size_t>(c)] = (c < 32 || c > 126) ? ' ' : static_cast<char>(c);
    }
    for (std::size_t i = 0; i < kAcentuadas.size(); ++i) {
        tabela[static_cast<unsigned char>(kAcentuadas[i])] = kSemAcento[i];
    }
    return tabela;
}

constexpr std::array<char, 256> kTabelaXML = MontarTabelaXML();

// The bytes the filter keeps as they are and XML writes without a reference.
constexpr std::array<bool, 256> MontarTabelaInalterados() {
    std::array<bool, 256> inalterados{};
    for (int c = 0; c < 128; ++c) {
        inalterados[static_cast<std::size_t>(c)] =
            kTabelaXML[static_cast<std::size_t>(c)] == static_cast<char>(c) &&
            escapes_xml::kValor.find(static_cast<char>(c)) == std::string_view::npos;
    }
    return inalterados;
}

constexpr std::array<bool, 256> kInalterados = MontarTabelaInalterados();

// Most values (keys, numbers, codes, names) come out of the filter as they went in; checking
// that is a fraction of filtering, which a manifest of thousands of documents does per field.
bool SaiComoEntra(bool retirarEspacos, std::string_view texto) {
    if (!texto.empty() && (texto.front() == ' ' || texto.back() == ' ')) {
        return false;
    }
    char anterior = '\0';
    for (const char c : texto) {
        if (!kInalterados[static_cast<unsigned char>(c)] ||
            (retirarEspacos && c == ' ' && anterior == ' ')) {
            return false;
        }
        anterior = c;
    }
    return true;
}

}  // namespace

std::string FiltrarDigitos(std::string_view texto) {
    std::string digitos;
    for (char c : texto) {
        if (Digito(c)) {
            digitos += c;
        }
    }
    return digitos;
}

bool TextoNumerico(std::string_view texto) {
    for (char c : texto) {
        if (!Digito(c)) {
            return false;
        }
    }
    return true;
}

std::optional<std::int32_t> TextoParaInteiro(std::string_view texto) {
    while (!texto.empty() && texto.front() == ' ') {
        texto.remove_prefix(1);
    }
    bool negativo = false;
    if (!texto.empty() && (texto.front() == '+' || texto.front() == '-')) {
        negativo = texto.front() == '-';
        texto.remove_prefix(1);
    }
    if (texto.empty() || !TextoNumerico(texto)) {
        return std::nullopt;
    }
    std::int64_t valor = 0;
    for (char c : texto) {
        valor = valor * 10 + (c - '0');
        if (valor > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) {
            return std::nullopt;
        }
    }
    valor = negativo ? -valor : valor;
    if (valor > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(valor);
}

std::string ZerosAEsquerda(std::int64_t numero, int largura) {
    const bool negativo = numero < 0;
    const std::uint64_t magnitude =
        negativo ? 0 - static_cast<std::uint64_t>(numero) : static_cast<std::uint64_t>(numero);
    std::string digitos = std::to_string(magnitude);
    const std::size_t n = largura > 0 ? static_cast<std::size_t>(largura) : 0;
    if (digitos.size() < n) {
        digitos.insert(0, n - digitos.size(), '0');
    } else {
        digitos.erase(0, digitos.size() - n);
    }
    return negativo ? "-" + digitos : digitos;
}

std::string CompletarNro(bool completar, std::string_view numero) {
    std::string aparado = Aparar(numero);
    if (completar && !aparado.empty() && aparado.size() <= 2 && TextoNumerico(aparado)) {
        aparado.insert(0, 3 - aparado.size(), '0');
    }
    return aparado;
}

std::string LimparTextoXML(bool retirarEspacos, std::string_view texto) {
    if (SaiComoEntra(retirarEspacos, texto)) {
        return std::string(texto);
    }
    // One pass into one buffer: a value of megabytes costs one copy, not one per step.
    // The table is by Windows-1252 byte: what the code page cannot hold becomes "?".
    const std::string ansi = Utf8ParaAnsi(texto);
    std::string limpo;
    limpo.reserve(ansi.size());
    for (const char original : ansi) {
        const char c = kTabelaXML[static_cast<unsigned char>(original)];
        if (c == ' ' && (limpo.empty() || (retirarEspacos && limpo.back() == ' '))) {
            continue;  // leading blanks go, and runs of blanks shrink to one when asked
        }
        limpo.push_back(c);
    }
    limpo.erase(limpo.find_last_not_of(' ') + 1);
    return EscaparXml(limpo, escapes_xml::kValor);
}

std::string RestaurarTextoXML(std::string_view texto) {
    static constexpr std::pair<std::string_view, char> kEntidades[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string restaurado;
    restaurado.reserve(texto.size());
    // One pass: what an entity gives back is never read again, so "&amp;lt;" is "&lt;".
    for (std::size_t i = 0; i < texto.size();) {
        bool entidade = false;
        if (texto[i] == '&') {
            for (const auto& [escape, caractere] : kEntidades) {
                if (texto.substr(i).starts_with(escape)) {
                    restaurado += caractere;
                    i += escape.size();
                    entidade = true;
                    break;
                }
            }
        }
        if (!entidade) {
            restaurado += texto[i++];
        }
    }
    return Aparar(restaurado);
}

std::string TextoEntre(std::string_view texto, std::string_view inicio, std::string_view fim) {
    if (inicio.empty() || fim.empty()) {
        return {};
    }
    const std::size_t p = texto.find(inicio);
    if (p == std::string_view::npos) {
        return {};
    }
    const std::string_view resto = texto.substr(p + inicio.size());
    const std::size_t q = resto.find(fim);
    if (q == std::string_view::npos) {
        return {};
    }
    return std::string(resto.substr(0, q));
}

bool TagEmLista(std::string_view tag, std::string_view lista) {
    // A name framed by bars matches the tag's start, or what follows a bar inside the tag.
    const auto comecaCom = [tag](std::string_view nome) {
        for (std::size_t inicio = 0; inicio != std::string_view::npos;) {
            if (tag.substr(inicio).starts_with(nome)) {
                return true;
            }
            const std::size_t barra = tag.find('|', inicio);
            inicio = barra == std::string_view::npos ? barra : barra + 1;
        }
        return false;
    };
    std::size_t abre = lista.find('|');
    while (abre != std::string_view::npos) {
        const std::size_t fecha = lista.find('|', abre + 1);
        if (fecha == std::string_view::npos) {
            break;
        }
        const std::string_view nome = lista.substr(abre + 1, fecha - abre - 1);
        if (!nome.empty() && comecaCom(nome)) {
            return true;
        }
        abre = fecha;
    }
    return false;
}

}  // namespace travio
