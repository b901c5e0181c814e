#include "platform/ArquivoIni.h"

#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <stdexcept>

#include "platform/Arquivos.h"
#include "platform/Texto.h"

namespace travio {

struct ArquivoIni::Dados {
    CSimpleIniA ini{false, false, false};  // the "A" form ignores case
};

ArquivoIni::ArquivoIni() : dados_(std::make_unique<Dados>()) {}

ArquivoIni::~ArquivoIni() = default;

void ArquivoIni::Carregar(const std::string& caminho) { CarregarTexto(LerArquivo(caminho)); }

void ArquivoIni::CarregarTexto(const std::string& conteudo) {
    dados_->ini.Reset();
    if (dados_->ini.LoadData(conteudo) < 0) {
        throw std::runtime_error("arquivo de configuracao ilegivel");
    }
}

std::string ArquivoIni::LerTexto(const std::string& secao, const std::string& chave,
                                 const std::string& padrao) const {
    const char* valor =
        dados_->ini.GetValue(Aparar(secao).c_str(), Aparar(chave).c_str(), nullptr);
    return valor ? std::string(valor) : padrao;
}

bool ArquivoIni::Existe(const std::string& secao, const std::string& chave) const {
    return dados_->ini.GetValue(Aparar(secao).c_str(), Aparar(chave).c_str(), nullptr) != nullptr;
}

}  // namespace travio
