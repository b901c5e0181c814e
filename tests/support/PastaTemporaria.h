#pragma once

#include <filesystem>
#include <string>

namespace travio::teste {

// A fresh folder under the system's temporary folder, removed with everything in it.
class PastaTemporaria {
  public:
    PastaTemporaria();
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const std::filesystem::path& Caminho() const { return caminho_; }
    // The path of a file in the folder, as program text with a trailing name.
    std::string Arquivo(const std::string& nome) const { return (caminho_ / nome).string(); }

  private:
    std::filesystem::path caminho_;
};

// Reads a whole file as bytes.
std::string LerTudo(const std::string& caminho);

// Writes bytes to a file, replacing it.
void GravarTudo(const std::string& caminho, const std::string& conteudo);

}  // namespace travio::teste
