#pragma once

#include <memory>
#include <string>

namespace travio {

// One XML schema file, loaded once and used for as many texts as needed.
class ValidadorSchema {
  public:
    // Throws std::runtime_error naming the file when it is missing or is not a usable schema.
    explicit ValidadorSchema(const std::string& arquivoXsd);
    ~ValidadorSchema();
    ValidadorSchema(const ValidadorSchema&) = delete;
    ValidadorSchema& operator=(const ValidadorSchema&) = delete;

    // True when the text is valid; otherwise the reasons, one per line.
    bool Validar(const std::string& xml, std::string& motivo) const;

    // Validates the first element of that local name and namespace as a document of its own.
    // An absent element is valid.
    bool ValidarElemento(const std::string& xml, const std::string& nome,
                         const std::string& espacoDeNomes, std::string& motivo) const;

  private:
    struct Dados;
    std::unique_ptr<Dados> dados_;
};

}  // namespace travio
