#include "document/Validacoes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "document/ChaveAcesso.h"
#include "document/Estados.h"
#include "document/TextoUtil.h"
#include "platform/Charset.h"
#include "platform/Erro.h"

namespace travio {
namespace {

int ValorDoDigito(char c) {
    if (c < '0' || c > '9') {
        throw ErroConversao("'" + std::string(1, c) + "' não é um dígito");
    }
    return c - '0';
}

// The modulo-11 digit of CNPJ and CPF: 0 when the remainder is 0 or 1.
int DigitoModulo11(int soma) {
    const int resto = soma % 11;
    return resto <= 1 ? 0 : 11 - resto;
}

int ValorNoCNPJ(char c) {
    const std::optional<int> valor = ValorNoModulo11(c);
    if (!valor) {
        throw ErroConversao("'" + std::string(1, c) + "' não é um dígito nem uma letra maiúscula");
    }
    return *valor;
}

int SomaPonderadaCNPJ(std::string_view cnpj, std::string_view pesos) {
    int soma = 0;
    for (std::size_t i = 0; i < pesos.size(); ++i) {
        soma += ValorNoCNPJ(cnpj[i]) * (pesos[i] - '0');
    }
    return soma;
}

bool EhLetra(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Official codes that do not follow the check-digit rule.
constexpr std::array<std::string_view, 9> kMunicipiosExcecao{"2201919", "2202251", "2201988",
                                                             "2611533", "3117836", "3152131",
                                                             "4305871", "5203939", "5203962"};

}  // namespace

bool CNPJValido(std::string_view cnpj) {
    if (cnpj.size() != 14) {
        return false;
    }
    const int primeiro = DigitoModulo11(SomaPonderadaCNPJ(cnpj, "543298765432"));
    const int segundo = DigitoModulo11(SomaPonderadaCNPJ(cnpj, "6543298765432"));
    return ValorDoDigito(cnpj[12]) == primeiro && ValorDoDigito(cnpj[13]) == segundo;
}

bool TemFormatoDeCNPJ(std::string_view cnpj) {
    if (cnpj.size() != 14 || !TextoNumerico(cnpj.substr(12))) {
        return false;
    }
    const std::string_view base = cnpj.substr(0, 12);
    return std::all_of(base.begin(), base.end(), [](char c) { return ValorNoModulo11(c); });
}

std::string CaracteresDoCNPJCPF(std::string_view texto) {
    std::string caracteres;
    for (char c : texto) {
        if ((c >= '0' && c <= '9') || EhLetra(c)) {
            caracteres += c;
        }
    }
    return caracteres;
}

bool CPFValido(std::string_view cpf) {
    if (cpf.size() != 11) {
        return false;
    }
    int soma = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        soma += ValorDoDigito(cpf[i]) * static_cast<int>(10 - i);
    }
    const int primeiro = DigitoModulo11(soma);
    soma = 2 * primeiro;
    for (std::size_t i = 0; i < 9; ++i) {
        soma += ValorDoDigito(cpf[i]) * static_cast<int>(11 - i);
    }
    const int segundo = DigitoModulo11(soma);
    return ValorDoDigito(cpf[9]) == primeiro && ValorDoDigito(cpf[10]) == segundo;
}

bool MunicipioValido(int codigo) {
    if (codigo == 9999999) {
        return true;
    }
    const std::string texto = std::to_string(codigo);
    for (std::string_view excecao : kMunicipiosExcecao) {
        if (texto.substr(0, 6) == excecao.substr(0, 6)) {
            return texto == excecao;
        }
    }
    if (texto.size() != 7 || !CodigoUFValido(std::stoi(texto.substr(0, 2))) ||
        texto.substr(2, 4) == "0000") {
        return false;
    }
    int total = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        const int produto = (texto[i] - '0') * (i % 2 == 0 ? 1 : 2);
        total += produto >= 10 ? produto / 10 + produto % 10 : produto;
    }
    const int resto = total % 10;
    const int digito = resto == 0 ? 0 : 10 - resto;
    return digito == texto[6] - '0';
}

bool AnoMesValido(std::string_view anoMes) {
    if (anoMes.size() != 4 || !TextoNumerico(anoMes)) {
        return false;
    }
    const int mes = (anoMes[2] - '0') * 10 + (anoMes[3] - '0');
    return mes >= 1 && mes <= 12;
}

bool ChaveValida(std::string_view chave) {
    if (!chave.starts_with("NFe") && !chave.starts_with("CTe")) {
        return false;
    }
    const std::string_view digitos = chave.substr(3);
    if (!TemFormatoDeChave(digitos)) {
        return false;
    }
    const int uf = (digitos[0] - '0') * 10 + (digitos[1] - '0');
    return CodigoUFValido(uf) && AnoMesValido(digitos.substr(2, 4)) &&
           DigitoVerificadorChave(digitos.substr(0, 43)).digito == digitos[43] - '0';
}

}  // namespace travio
