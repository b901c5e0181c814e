#pragma once

#include <memory>
#include <string>

#include "config/Configuracoes.h"
#include "document/ModeloMDFe.h"
#include "platform/XmlAnalisado.h"

namespace travio {

// One document of the engine with what the pipeline learns about it.
class Conhecimento {
  public:
    // The creation defaults of a new document; the import or the reader set the real values.
    void AplicarPadroes(const TConfiguracoes& configuracoes);

    // Writes the unsigned XML to the path, or to PastaSalvar under the key followed by
    // `sufixo` when the path is empty. False on any failure.
    bool GravarXML(const std::string& caminho, const TGeralConf& geral,
                   const std::string& sufixo = "-mdfe.xml");

    TCTe Manifesto;
    std::string TextoXML;
    bool Autorizado = false;
    std::string TextoAlertas;
    // The signed text as the signature left it parsed, until the validation takes it.
    std::shared_ptr<XmlAnalisado> ArvoreAssinada;
};

// Generates and signs the document's XML, storing the signed text.
void AssinarConhecimento(Conhecimento& item, TConfiguracoes& configuracoes);
// Validates the signed document against the schemas, signing it first when it is not yet.
void ValidarConhecimento(Conhecimento& item, TConfiguracoes& configuracoes);
// Fills the document from an MDF-e XML file. False when the file could not be read: `motivo`
// then holds the reader's message, which names the file.
[[nodiscard]] bool LerConhecimento(const std::string& caminho, Conhecimento& item,
                                   std::string& motivo);

// The key of a document's Id, as its files are named: the Id without its "MDFe" prefix.
std::string ChaveDoId(const std::string& id);

}  // namespace travio
