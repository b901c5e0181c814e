#include "engine/Conhecimentos.h"

namespace travio {

void Conhecimento::AplicarPadroes(const TConfiguracoes& configuracoes) {
    Manifesto.Ide.modelo = "57";
    Manifesto.Ide.verProc = "1.0.0.0";
    Manifesto.Ide.tpAmb = configuracoes.WebServices.Ambiente();
    Manifesto.Ide.tpEmis = configuracoes.Geral.FormaEmissao();
}

Conhecimento& TConhecimentos::Adicionar() {
    Conhecimento& item = itens_.Add();
    item.AplicarPadroes(configuracoes_);
    return item;
}

}  // namespace travio
