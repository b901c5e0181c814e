#include "signing/ValidacaoSchema.h"

#include "document/Constantes.h"
#include "platform/Arquivos.h"
#include "platform/Erro.h"
#include "platform/ValidadorSchema.h"

namespace travio {
namespace {

std::string ArquivoDoSchema(const std::string& xml) {
    if (xml.find("<infMDFe") != std::string::npos) {
        return "mdfe_v3.00.xsd";
    }
    return xml.find("<infCanc") != std::string::npos ? "cancMDFe_v3.00.xsd" : "inutMDFe_v3.00.xsd";
}

ValidadorSchema CarregarSchema(const std::string& pasta, const std::string& arquivo) {
    try {
        return ValidadorSchema(JuntarCaminho(pasta, arquivo));
    } catch (const std::exception& e) {
        throw Erro(e.what());
    }
}

// The manifest and its road modal, which the manifest's schema leaves unchecked, as one schema
// kept for the process: they share the basic types and the signature's schema.
const ValidadorSchema& SchemaDoManifesto(const std::string& pasta) {
    try {
        return ValidadorSchema::DoProcesso({JuntarCaminho(pasta, "mdfe_v3.00.xsd"),
                                            JuntarCaminho(pasta, "mdfeModalRodoviario_v3.00.xsd")},
                                           std::string(kNamespaceMDFe));
    } catch (const std::exception& e) {
        throw Erro(e.what());
    }
}

}  // namespace

bool ValidarDocumento(const std::string& xml, std::string& mensagem,
                      const std::string& pastaSchemas, const XmlAnalisado* arvore) {
    mensagem.clear();
    std::string arquivo = ArquivoDoSchema(xml);
    if (arquivo != "mdfe_v3.00.xsd") {
        return CarregarSchema(pastaSchemas, arquivo).Validar(xml, mensagem);
    }
    const ValidadorSchema& schema = SchemaDoManifesto(pastaSchemas);
    if (arvore && !arvore->Vazio()) {
        return schema.ValidarComElemento(*arvore, "rodo", std::string(kNamespaceMDFe), mensagem);
    }
    return schema.ValidarComElemento(xml, "rodo", std::string(kNamespaceMDFe), mensagem);
}

}  // namespace travio
