#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/TravaArquivo.h"

namespace travio {

// A manifest number as the authority counts it: environment, issuer, model, series and number,
// which an access key holds at characters 7 to 34.
struct NumeroMDFe {
    int tpAmb = 0;
    std::string emitenteModeloSerieNumero;

    static NumeroMDFe DaChave(const std::string& chave, int tpAmb);
    bool DaChave(const std::string& chave) const;
    // For messages: "serie 1 numero 1523".
    std::string Descricao() const;
};

// The signed manifests that were about to be sent and whose outcome is not known yet, one file
// each, kept in a folder of their own until the authority's answer about them is stored. A run
// killed at any moment leaves here what the next run must send or consult again, instead of
// drawing a new key for a number the authority may already hold.
class TDiarioEmissao {
  public:
    explicit TDiarioEmissao(std::string pasta);

    // Waits for the other runs of the same number; throws when one holds it for too long.
    TravaArquivo Travar(const NumeroMDFe& numero, std::chrono::milliseconds espera) const;

    // Stores the signed text, flushed, before it leaves.
    void Registrar(const std::string& chave, int tpAmb, const std::string& xmlAssinado) const;
    // The keys of the number that are pending.
    std::vector<std::string> Pendentes(const NumeroMDFe& numero) const;
    std::string Caminho(const std::string& chave, int tpAmb) const;
    void Remover(const std::string& chave, int tpAmb) const;
    // Every pending key of the number: it is now another key's.
    void RemoverNumero(const NumeroMDFe& numero) const;

    // A manifest issued in contingency that the authority refused stays pending, with the
    // refusal beside it, until a corrected one of its number takes its place.
    void RegistrarRecusa(const std::string& chave, int tpAmb, const std::string& motivo) const;
    std::optional<std::string> Recusa(const std::string& chave, int tpAmb) const;

    struct Pendente {
        std::string chave;
        int tpAmb = 0;
    };
    // Every pending manifest, of any number.
    std::vector<Pendente> Todos() const;

  private:
    void CriarPasta() const;

    std::string pasta_;
};

}  // namespace travio
