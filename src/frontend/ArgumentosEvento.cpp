#include "frontend/ArgumentosEvento.h"

#include <charconv>

#include "document/ChaveAcesso.h"
#include "document/TextoUtil.h"
#include "document/Validacoes.h"
#include "frontend/Execucao.h"
#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {

std::optional<std::int64_t> ProtocoloDoArgumento(const std::string& texto) {
    const std::string protocolo = Aparar(texto);
    if (protocolo.empty()) {
        return std::nullopt;
    }
    std::int64_t valor = 0;
    const char* fim = protocolo.data() + protocolo.size();
    const auto [ate, erro] = std::from_chars(protocolo.data(), fim, valor);
    if (erro != std::errc() || ate != fim) {
        throw Erro("Protocolo informado incorretamente: " + texto);
    }
    return valor;
}

void ExigirChaveValida(const std::string& chave) {
    if (!TemFormatoDeChave(chave)) {
        throw Erro("Chave de acesso informada incorretamente: " + chave);
    }
    if (DigitoVerificadorChave(chave.substr(0, 43)).digito != UltimoDigito(chave)) {
        throw Erro("Chave de acesso com digito verificador invalido: " + chave);
    }
}

void ExigirJustificativa(const std::string& justificativa) {
    const std::size_t tamanho = Aparar(justificativa).size();
    if (tamanho < 15 || tamanho > 255) {
        throw Erro("Justificativa deve ter de 15 a 255 caracteres (tem " + std::to_string(tamanho) +
                   "): '" + justificativa + "'");
    }
}

void ExigirMunicipioDaUF(const std::string& codigoMunicipio, const std::string& codigoUF) {
    const std::string municipio = Aparar(codigoMunicipio);
    const std::string uf = Aparar(codigoUF);
    if (municipio.size() != 7 || !TextoNumerico(municipio) || municipio.substr(0, 2) != uf) {
        throw Erro("Codigo do municipio de encerramento " + codigoMunicipio +
                   " nao pertence a UF " + codigoUF);
    }
}

void ExigirDataDeEncerramento(TDateTime data, TDateTime hoje,
                              const std::optional<TDateTime>& emissao) {
    if (SomenteData(data) > SomenteData(hoje)) {
        throw Erro("Data de Encerramento no futuro: " + FormatarDataHora("dd/mm/yyyy", data));
    }
    if (emissao && SomenteData(data) < SomenteData(*emissao)) {
        throw Erro("Data de Encerramento " + FormatarDataHora("dd/mm/yyyy", data) +
                   " anterior a emissao do MDF-e em " + FormatarDataHora("dd/mm/yyyy", *emissao));
    }
}

void ExigirCPF(const std::string& cpf, const std::string& nome) {
    if (cpf.size() != 11 || !TextoNumerico(cpf) || !CPFValido(cpf)) {
        throw Erro(nome + " invalido: '" + cpf + "'");
    }
}

bool TemOpcao(const Argumentos& argumentos, const std::string& opcao) {
    for (std::size_t posicao = 3; posicao <= argumentos.Quantidade(); ++posicao) {
        if (Maiusculas(Aparar(argumentos.Posicao(posicao))) == opcao) {
            return true;
        }
    }
    return false;
}

}  // namespace travio
