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

}  // namespace

bool ValidarDocumento(const std::string& xml, std::string& mensagem,
                      const std::string& pastaSchemas) {
    mensagem.clear();
    std::string arquivo = ArquivoDoSchema(xml);
    if (!CarregarSchema(pastaSchemas, arquivo).Validar(xml, mensagem)) {
        return false;
    }
    if (arquivo != "mdfe_v3.00.xsd") {
        return true;
    }
    return CarregarSchema(pastaSchemas, "mdfeModalRodoviario_v3.00.xsd")
        .ValidarElemento(xml, "rodo", std::string(kNamespaceMDFe), mensagem);
}

}  // namespace travio
