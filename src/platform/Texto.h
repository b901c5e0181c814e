#pragma once

#include <string>
#include <string_view>

namespace travio {

// Removes leading and trailing blanks and control characters.
std::string Aparar(std::string_view texto);

// Upper case of the ASCII letters; other bytes stay as they are.
std::string Maiusculas(std::string_view texto);

// Lower case of the ASCII letters; other bytes stay as they are.
std::string Minusculas(std::string_view texto);

// Replaces every occurrence of `de` by `para`, left to right, without rescanning what it wrote.
std::string Substituir(std::string_view texto, std::string_view de, std::string_view para);

// The first `n` characters of the text (all of it when shorter).
inline std::string Inicio(std::string_view texto, size_t n) {
    return std::string(texto.substr(0, n));
}

// The characters from the zero-based position `de` onward, at most `n` of them.
inline std::string Trecho(std::string_view texto, size_t de, size_t n) {
    return de >= texto.size() ? std::string() : std::string(texto.substr(de, n));
}

}  // namespace travio
