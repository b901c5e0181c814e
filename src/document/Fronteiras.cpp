#include "document/Fronteiras.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace travio {
namespace {

struct Vizinhanca {
    std::string_view sigla;
    std::vector<std::string_view> vizinhas;
};

// Land borders between the units of the federation, as drawn on the political map of Brazil of
// the IBGE (Instituto Brasileiro de Geografia e Estatistica), "Brasil: divisao politica"
// (https://www.ibge.gov.br/geociencias/cartas-e-mapas/mapas-do-brasil.html). Borders along the
// sea or across a river mouth between states that do not touch on land are not routes.
const std::array<Vizinhanca, 27>& Tabela() {
    static const std::array<Vizinhanca, 27> tabela{{
        {"AC", {"AM", "RO"}},
        {"AL", {"BA", "PE", "SE"}},
        {"AM", {"AC", "MT", "PA", "RO", "RR"}},
        {"AP", {"PA"}},
        {"BA", {"AL", "ES", "GO", "MG", "PE", "PI", "SE", "TO"}},
        {"CE", {"PB", "PE", "PI", "RN"}},
        {"DF", {"GO", "MG"}},
        {"ES", {"BA", "MG", "RJ"}},
        {"GO", {"BA", "DF", "MG", "MS", "MT", "TO"}},
        {"MA", {"PA", "PI", "TO"}},
        {"MG", {"BA", "DF", "ES", "GO", "MS", "RJ", "SP"}},
        {"MS", {"GO", "MG", "MT", "PR", "SP"}},
        {"MT", {"AM", "GO", "MS", "PA", "RO", "TO"}},
        {"PA", {"AM", "AP", "MA", "MT", "RR", "TO"}},
        {"PB", {"CE", "PE", "RN"}},
        {"PE", {"AL", "BA", "CE", "PB", "PI"}},
        {"PI", {"BA", "CE", "MA", "PE", "TO"}},
        {"PR", {"MS", "SC", "SP"}},
        {"RJ", {"ES", "MG", "SP"}},
        {"RN", {"CE", "PB"}},
        {"RO", {"AC", "AM", "MT"}},
        {"RR", {"AM", "PA"}},
        {"RS", {"SC"}},
        {"SC", {"PR", "RS"}},
        {"SE", {"AL", "BA"}},
        {"SP", {"MG", "MS", "PR", "RJ"}},
        {"TO", {"BA", "GO", "MA", "MT", "PA", "PI"}},
    }};
    return tabela;
}

}  // namespace

std::span<const std::string_view> UFsVizinhas(std::string_view sigla) {
    for (const Vizinhanca& linha : Tabela()) {
        if (linha.sigla == sigla) {
            return linha.vizinhas;
        }
    }
    return {};
}

bool UFsFazemDivisa(std::string_view uma, std::string_view outra) {
    const auto vizinhas = UFsVizinhas(uma);
    return std::find(vizinhas.begin(), vizinhas.end(), outra) != vizinhas.end();
}

}  // namespace travio
