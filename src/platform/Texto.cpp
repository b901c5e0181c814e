#include "platform/Texto.h"

namespace travio {

std::string Aparar(std::string_view texto) {
    auto emBranco = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t inicio = 0;
    size_t fim = texto.size();
    while (inicio < fim && emBranco(texto[inicio])) {
        ++inicio;
    }
    while (fim > inicio && emBranco(texto[fim - 1])) {
        --fim;
    }
    return std::string(texto.substr(inicio, fim - inicio));
}

std::string Maiusculas(std::string_view texto) {
    std::string saida(texto);
    for (char& c : saida) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return saida;
}

std::string Minusculas(std::string_view texto) {
    std::string saida(texto);
    for (char& c : saida) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return saida;
}

std::string Substituir(std::string_view texto, std::string_view de, std::string_view para) {
    if (de.empty()) {
        return std::string(texto);
    }
    std::string saida;
    saida.reserve(texto.size());
    size_t pos = 0;
    for (size_t achado; (achado = texto.find(de, pos)) != std::string_view::npos;
         pos = achado + de.size()) {
        saida.append(texto.substr(pos, achado - pos));
        saida.append(para);
    }
    saida.append(texto.substr(pos));
    return saida;
}

}  // namespace travio
