#include "platform/Resumo.h"

#include <openssl/evp.h>

#include "platform/Erro.h"

namespace travio {

std::string ResumoSHA1(std::string_view dados) {
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    if (EVP_Digest(dados.data(), dados.size(), resumo, &tamanho, EVP_sha1(), nullptr) != 1) {
        throw Erro("Falha ao calcular o resumo SHA-1");
    }
    return std::string(reinterpret_cast<const char*>(resumo), tamanho);
}

}  // namespace travio
