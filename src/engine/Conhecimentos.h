#pragma once

#include <memory>
#include <string>

#include "document/Colecao.h"
#include "document/ModeloMDFe.h"
#include "engine/Configuracoes.h"

namespace travio {

// One document of the engine with what the pipeline learns about it.
class Conhecimento {
  public:
    // The creation defaults of a new document; the import or the reader set the real values.
    void AplicarPadroes(const TConfiguracoes& configuracoes);

    TCTe Manifesto;
    std::string TextoXML;
    bool Autorizado = false;
    std::string TextoAlertas;
};

// The engine's documents; the commands clear it before loading one and find it at index 0.
class TConhecimentos {
  public:
    explicit TConhecimentos(const TConfiguracoes& configuracoes) : configuracoes_(configuracoes) {}

    Conhecimento& Adicionar();
    Conhecimento& Items(int indice) { return itens_.Items(indice); }
    const Conhecimento& Items(int indice) const { return itens_.Items(indice); }
    int Count() const { return itens_.Count(); }
    void Clear() { itens_.Clear(); }

  private:
    const TConfiguracoes& configuracoes_;
    TColecao<Conhecimento> itens_;
};

}  // namespace travio
