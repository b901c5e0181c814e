#include "platform/Charset.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace travio {
namespace {

class Conversor {
  public:
    Conversor(const char* para, const char* de) : handle_(iconv_open(para, de)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv_open ") + de + " -> " + para);
        }
    }
    ~Conversor() { iconv_close(handle_); }
    Conversor(const Conversor&) = delete;
    Conversor& operator=(const Conversor&) = delete;

    // Converts what it can; returns the number of input bytes consumed. Stops at the first
    // byte sequence that the target cannot represent or that is invalid in the source.
    size_t Converter(std::string_view entrada, std::string& saida) {
        char* in = const_cast<char*>(entrada.data());
        size_t inLeft = entrada.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            size_t r = iconv(handle_, &in, &inLeft, &out, &outLeft);
            saida.append(buffer, static_cast<size_t>(out - buffer));
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                break;
            }
        }
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        return entrada.size() - inLeft;
    }

  private:
    iconv_t handle_;
};

void AnexarCodepointUtf8(unsigned codepoint, std::string& saida) {
    if (codepoint < 0x80) {
        saida += static_cast<char>(codepoint);
    } else {
        saida += static_cast<char>(0xC0 | (codepoint >> 6));
        saida += static_cast<char>(0x80 | (codepoint & 0x3F));
    }
}

// Length of the UTF-8 sequence that starts with this byte, 1 for a stray byte.
size_t TamanhoSequenciaUtf8(std::string_view texto, size_t pos) {
    auto b = static_cast<unsigned char>(texto[pos]);
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    size_t i = 1;
    while (i < n && pos + i < texto.size() &&
           (static_cast<unsigned char>(texto[pos + i]) & 0xC0) == 0x80) {
        ++i;
    }
    return i;
}

// ASCII reads the same in both encodings. Almost every text is ASCII, and opening a converter
// costs more than converting a short field.
bool SoAscii(std::string_view texto) {
    for (const char c : texto) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string AnsiParaUtf8(std::string_view ansi) {
    if (SoAscii(ansi)) {
        return std::string(ansi);
    }
    Conversor conversor("UTF-8", "WINDOWS-1252");
    std::string saida;
    saida.reserve(ansi.size() + ansi.size() / 8);
    while (!ansi.empty()) {
        size_t usados = conversor.Converter(ansi, saida);
        ansi.remove_prefix(usados);
        if (!ansi.empty()) {
            // The five bytes that Windows-1252 leaves undefined map to the same code points, as
            // Windows itself converts them.
            AnexarCodepointUtf8(static_cast<unsigned char>(ansi.front()), saida);
            ansi.remove_prefix(1);
        }
    }
    return saida;
}

std::string Utf8ParaAnsiCom(std::string_view utf8, const TratarSemLugar& semLugar) {
    if (SoAscii(utf8)) {
        return std::string(utf8);
    }
    Conversor conversor("WINDOWS-1252", "UTF-8");
    std::string saida;
    saida.reserve(utf8.size());
    while (!utf8.empty()) {
        utf8.remove_prefix(conversor.Converter(utf8, saida));
        if (utf8.empty()) {
            break;
        }
        const size_t tomados = semLugar(utf8, saida);
        if (tomados == 0) {
            break;
        }
        utf8.remove_prefix(tomados);
    }
    return saida;
}

std::string Utf8ParaAnsi(std::string_view utf8) {
    return Utf8ParaAnsiCom(utf8, [](std::string_view resto, std::string& saida) {
        saida += '?';
        return TamanhoSequenciaUtf8(resto, 0);
    });
}

}  // namespace travio
