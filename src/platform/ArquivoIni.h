#pragma once

#include <memory>
#include <string>

namespace travio {

// A profile file read as Windows-1252 text. Section and key names match without regard to case
// or surrounding blanks; an absent key gives its default, a present empty one gives "".
class ArquivoIni {
  public:
    ArquivoIni();
    ~ArquivoIni();
    ArquivoIni(const ArquivoIni&) = delete;
    ArquivoIni& operator=(const ArquivoIni&) = delete;

    // Throws std::runtime_error when the file cannot be read.
    void Carregar(const std::string& caminho);
    void CarregarTexto(const std::string& conteudo);

    std::string LerTexto(const std::string& secao, const std::string& chave,
                         const std::string& padrao) const;
    bool Existe(const std::string& secao, const std::string& chave) const;

  private:
    struct Dados;
    std::unique_ptr<Dados> dados_;
};

}  // namespace travio
