#include "platform/TextoUtf8.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace travio {
namespace {

class Conversor {
  public:
    Conversor() : handle_(iconv_open("WINDOWS-1252", "UTF-8")) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error("iconv_open UTF-8 -> WINDOWS-1252");
        }
    }
    ~Conversor() { iconv_close(handle_); }
    Conversor(const Conversor&) = delete;
    Conversor& operator=(const Conversor&) = delete;

    // Converts up to the first character that Windows-1252 cannot hold; returns the number of
    // input bytes consumed.
    std::size_t Converter(std::string_view entrada, std::string& saida) {
        char* in = const_cast<char*>(entrada.data());
        std::size_t inLeft = entrada.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t r = iconv(handle_, &in, &inLeft, &out, &outLeft);
            saida.append(buffer, static_cast<std::size_t>(out - buffer));
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                break;
            }
        }
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        return entrada.size() - inLeft;
    }

  private:
    iconv_t handle_;
};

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
    Conversor conversor;
    TConversaoAnsi resultado;
    resultado.texto.reserve(utf8.size());
    while (!utf8.empty()) {
        utf8.remove_prefix(conversor.Converter(utf8, resultado.texto));
        if (utf8.empty()) {
            break;
        }
        const std::size_t tamanho = Sequencia(utf8, 0);
        const char32_t codigo = tamanho == 0 ? Byte(utf8, 0) : CodePoint(utf8, 0, tamanho);
        if (tamanho == 0 || !IndefinidoNoWindows1252(codigo)) {
            resultado.semLugar = codigo;
            break;
        }
        resultado.texto += static_cast<char>(codigo);
        utf8.remove_prefix(tamanho);
    }
    return resultado;
}

}  // namespace travio
