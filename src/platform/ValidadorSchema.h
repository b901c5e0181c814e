#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/XmlAnalisado.h"

namespace travio {

// One XML schema file, or several of one target namespace, loaded once and used for as many
// texts as needed.
class ValidadorSchema {
  public:
    // Throws std::runtime_error naming the file when it is missing or is not a usable schema.
    explicit ValidadorSchema(const std::string& arquivoXsd);
    // The files as one schema: what they include in common is read and compiled once.
    ValidadorSchema(const std::vector<std::string>& arquivosXsd, const std::string& espacoDeNomes);
    ~ValidadorSchema();
    ValidadorSchema(const ValidadorSchema&) = delete;
    ValidadorSchema& operator=(const ValidadorSchema&) = delete;

    // True when the text is valid; otherwise the reasons, one per line.
    bool Validar(const std::string& xml, std::string& motivo) const;

    // Validates the first element of that local name and namespace as a document of its own.
    // An absent element is valid.
    bool ValidarElemento(const std::string& xml, const std::string& nome,
                         const std::string& espacoDeNomes, std::string& motivo) const;

    // Validar, then ValidarElemento on the same parse of the text, the element validated where
    // it stands.
    bool ValidarComElemento(const std::string& xml, const std::string& nome,
                            const std::string& espacoDeNomes, std::string& motivo) const;
    // The same on a document parsed already.
    bool ValidarComElemento(const XmlAnalisado& documento, const std::string& nome,
                            const std::string& espacoDeNomes, std::string& motivo) const;

    // The set loaded at the first call and kept for the rest of the process, which drops it at
    // exit unfreed: freeing a compiled schema costs as much as a tenth of loading it.
    static const ValidadorSchema& DoProcesso(const std::vector<std::string>& arquivosXsd,
                                             const std::string& espacoDeNomes);

  private:
    struct Dados;
    std::unique_ptr<Dados> dados_;
};

}  // namespace travio
