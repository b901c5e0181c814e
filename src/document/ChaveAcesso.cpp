#include "document/ChaveAcesso.h"

#include <algorithm>
#include <cstdint>
#include <random>

#include "document/TextoUtil.h"
#include "platform/Charset.h"
#include "platform/Erro.h"

namespace travio {
namespace {

constexpr std::string_view kPesosChave = "4329876543298765432987654329876543298765432";
constexpr int kDigitosSemVerificador = 43;

int CodigoAleatorio() {
    thread_local std::mt19937 gerador{std::random_device{}()};
    // Never 0: 0 is how a caller asks for a random code.
    std::uniform_int_distribution<int> distribuicao(1, 999'999'998);
    return distribuicao(gerador);
}

bool EhLetra(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// An alphanumeric CNPJ has no leading zeros to drop and no shorter form: it is taken whole.
std::optional<std::string> ParteCNPJAlfanumerico(std::string_view caracteres) {
    if (caracteres.size() != 14) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < caracteres.size(); ++i) {
        const char c = caracteres[i];
        const bool permitido = i < 12 ? ValorNoModulo11(c).has_value() : c >= '0' && c <= '9';
        if (!permitido) {
            return std::nullopt;
        }
    }
    return std::string(caracteres);
}

// The CNPJ or CPF as the 14 characters of the key; empty when it cannot be one.
std::optional<std::string> ParteCNPJ(std::string_view cnpjCpf) {
    std::string caracteres;
    for (char c : cnpjCpf) {
        if ((c >= '0' && c <= '9') || EhLetra(c)) {
            caracteres += c;
        }
    }
    if (std::any_of(caracteres.begin(), caracteres.end(), EhLetra)) {
        return ParteCNPJAlfanumerico(caracteres);
    }
    std::string digitos = std::move(caracteres);
    if (digitos.empty()) {
        return std::nullopt;
    }
    const std::size_t primeiroSignificativo = digitos.find_first_not_of('0');
    digitos.erase(
        0, primeiroSignificativo == std::string::npos ? digitos.size() : primeiroSignificativo);
    if (digitos.size() > 14) {
        return std::nullopt;
    }
    return std::string(14 - digitos.size(), '0') + digitos;
}

}  // namespace

std::optional<int> ValorNoModulo11(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
        return c - '0';
    }
    return std::nullopt;
}

std::string CaracteresDaChave(std::string_view texto) {
    std::string caracteres;
    const std::size_t inicio = texto.find_first_of("0123456789");
    if (inicio == std::string_view::npos) {
        return caracteres;
    }
    caracteres.reserve(texto.size() - inicio);
    for (char c : texto.substr(inicio)) {
        if (ValorNoModulo11(c)) {
            caracteres += c;
        }
    }
    return caracteres;
}

std::optional<std::string> MontarChaveAcesso(int codigoUF, int digitoEmissao, int codigoNumerico,
                                             int modelo, int serie, int numero, TDateTime emissao,
                                             std::string_view cnpjCpf) {
    if (codigoUF < 0 || digitoEmissao < 0 || modelo < 0 || serie < 0 || numero < 0) {
        return std::nullopt;
    }
    int codigo = codigoNumerico;
    if (codigo == 0) {
        codigo = CodigoAleatorio();
    } else if (codigo == -1) {
        codigo = CodigoDoNumero(numero);
    }
    if (codigo < 0) {
        return std::nullopt;
    }
    const std::optional<std::string> cnpj = ParteCNPJ(cnpjCpf);
    if (!cnpj) {
        return std::nullopt;
    }
    TComponentesDataHora data;
    try {
        data = DecodeDateTime(emissao);
    } catch (const ErroConversao&) {
        return std::nullopt;
    }
    std::string chave = "MDFe";
    chave += ZerosAEsquerda(codigoUF, 2);
    chave += ZerosAEsquerda(data.ano, 4).substr(2);
    chave += ZerosAEsquerda(data.mes, 2);
    chave += *cnpj;
    chave += ZerosAEsquerda(modelo, 2);
    chave += ZerosAEsquerda(serie, 3);
    chave += ZerosAEsquerda(numero, 9);
    chave += ZerosAEsquerda(digitoEmissao, 1);
    chave += ZerosAEsquerda(codigo, 8);
    chave += std::to_string(DigitoVerificadorChave(chave).digito);
    return chave;
}

TDigitoChave DigitoVerificadorChave(std::string_view texto) {
    const std::string caracteres = CaracteresDaChave(texto);
    if (caracteres.size() < static_cast<std::size_t>(kDigitosSemVerificador)) {
        return {0, false};
    }
    int soma = 0;
    for (std::size_t i = 0; i < kPesosChave.size(); ++i) {
        soma += ValorNoModulo11(caracteres[i]).value_or(0) * (kPesosChave[i] - '0');
    }
    const int resto = soma % 11;
    const int digito = resto <= 1 ? 0 : 11 - resto;
    return {digito, caracteres.size() == static_cast<std::size_t>(kDigitosSemVerificador)};
}

int CodigoDoNumero(int numero) {
    std::string s;
    for (int i = 0; i < 10; ++i) {
        s += std::to_string(numero);
    }
    for (int vez = 0; vez < 9; ++vez) {
        int soma = 0;
        for (std::size_t i = 0; i < 9; ++i) {
            if (s[i] < '0' || s[i] > '9') {
                throw ErroConversao("'" + std::string(1, s[i]) + "' não é um dígito");
            }
            soma += (s[i] - '0') * static_cast<int>(i + 2);
        }
        s.insert(0, std::to_string(soma % 11));
    }
    return std::stoi(s.substr(0, 9));
}

int CodigoNumericoDaChave(std::string_view chave) {
    const std::string caracteres = CaracteresDaChave(chave);
    const std::string codigo = caracteres.size() < 35 ? std::string() : caracteres.substr(34, 9);
    if (codigo.empty() || !TextoNumerico(codigo)) {
        throw ErroConversao("Chave sem o código numérico: " + std::string(chave));
    }
    return std::stoi(codigo);
}

int UltimoDigito(std::string_view texto) {
    if (texto.empty() || texto.back() < '0' || texto.back() > '9') {
        throw ErroConversao("'" + std::string(texto) + "' não termina com um dígito");
    }
    return texto.back() - '0';
}

bool TemFormatoDeChave(std::string_view texto) {
    if (texto.size() != 44) {
        return false;
    }
    const auto cnpj = texto.substr(6, 12);
    return TextoNumerico(texto.substr(0, 6)) && TextoNumerico(texto.substr(18)) &&
           std::all_of(cnpj.begin(), cnpj.end(), [](char c) { return ValorNoModulo11(c); });
}

}  // namespace travio
