#include "platform/TextoUtf8.h"

#include "platform/Charset.h"

namespace travio {
namespace {

unsigned Byte(std::string_view texto, std::size_t i) {
    return static_cast<unsigned char>(texto[i]);
}

bool Continuacao(std::string_view texto, std::size_t i, unsigned de = 0x80, unsigned ate = 0xBF) {
    return i < texto.size() && Byte(texto, i) >= de && Byte(texto, i) <= ate;
}

// The length of the well-formed sequence at `i`, or 0 when there is none.
std::size_t Sequencia(std::string_view texto, std::size_t i) {
    const unsigned b = Byte(texto, i);
    if (b < 0x80) {
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        return Continuacao(texto, i + 1) ? 2 : 0;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        // No overlong forms below U+0800 and no surrogates.
        const unsigned de = b == 0xE0 ? 0xA0 : 0x80;
        const unsigned ate = b == 0xED ? 0x9F : 0xBF;
        return Continuacao(texto, i + 1, de, ate) && Continuacao(texto, i + 2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // No overlong forms below U+10000 and nothing past U+10FFFF.
        const unsigned de = b == 0xF0 ? 0x90 : 0x80;
        const unsigned ate = b == 0xF4 ? 0x8F : 0xBF;
        return Continuacao(texto, i + 1, de, ate) && Continuacao(texto, i + 2) &&
                       Continuacao(texto, i + 3)
                   ? 4
                   : 0;
    }
    return 0;
}

char32_t CodePoint(std::string_view texto, std::size_t i, std::size_t tamanho) {
    constexpr unsigned kInicio[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t codigo = Byte(texto, i) & kInicio[tamanho];
    for (std::size_t k = 1; k < tamanho; ++k) {
        codigo = (codigo << 6) | (Byte(texto, i + k) & 0x3F);
    }
    return codigo;
}

// The five bytes that Windows-1252 leaves undefined stand for the same code points, as Windows
// converts them and as AnsiParaUtf8 does; they come back to their bytes.
bool IndefinidoNoWindows1252(char32_t codigo) {
    return codigo == 0x81 || codigo == 0x8D || codigo == 0x8F || codigo == 0x90 || codigo == 0x9D;
}

}  // namespace

bool Utf8Valido(std::string_view texto) {
    for (std::size_t i = 0; i < texto.size();) {
        const std::size_t tamanho = Sequencia(texto, i);
        if (tamanho == 0) {
            return false;
        }
        i += tamanho;
    }
    return true;
}

TConversaoAnsi Utf8ParaAnsiEstrito(std::string_view utf8) {
    TConversaoAnsi resultado;
    resultado.texto = Utf8ParaAnsiCom(utf8, [&](std::string_view resto, std::string& saida) {
        const std::size_t tamanho = Sequencia(resto, 0);
        const char32_t codigo = tamanho == 0 ? Byte(resto, 0) : CodePoint(resto, 0, tamanho);
        if (tamanho == 0 || !IndefinidoNoWindows1252(codigo)) {
            resultado.semLugar = codigo;
            return std::size_t{0};
        }
        saida += static_cast<char>(codigo);
        return tamanho;
    });
    return resultado;
}

}  // namespace travio
