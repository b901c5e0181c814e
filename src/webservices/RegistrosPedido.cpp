#include "webservices/RegistrosPedido.h"

#include "document/Constantes.h"
#include "platform/Charset.h"

namespace travio {
namespace {

std::string InicioDaMensagem(std::string_view nome) {
    return std::string(nome) + " xmlns=\"" + std::string(kNamespaceMDFe) + "\" versao=\"" +
           std::string(kVersaoMDFe) + "\"";
}

}  // namespace

bool TConsStatServ::MontarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.EscreverGrupo(InicioDaMensagem("consStatServMDFe"));
    Gerador.EscreverCampo(TipoCampo::Texto, "FP03", "tpAmb", 1, 1, 1, AmbienteParaTexto(tpAmb),
                          "Identificação do Ambiente");
    Gerador.EscreverCampo(TipoCampo::Texto, "FP04", "xServ", 6, 6, 1, "STATUS",
                          "Descrição do serviço");
    Gerador.EscreverGrupo("/consStatServMDFe");
    return Gerador.ListaDeAlertas.empty();
}

bool TConsSitCTe::MontarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.EscreverGrupo(InicioDaMensagem("consSitMDFe"));
    Gerador.EscreverCampo(TipoCampo::Texto, "CP03", "tpAmb", 1, 1, 1, AmbienteParaTexto(tpAmb),
                          "Identificação do Ambiente");
    Gerador.EscreverCampo(TipoCampo::Texto, "CP04", "xServ", 9, 9, 1, "CONSULTAR",
                          "Descrição do serviço");
    Gerador.EscreverCampo(TipoCampo::Texto, "CP05", "chMDFe", 44, 44, 1, chMDFe, "Chave do MDFe");
    Gerador.EscreverGrupo("/consSitMDFe");
    return Gerador.ListaDeAlertas.empty();
}

}  // namespace travio
