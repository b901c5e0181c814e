#include "engine/ComparacaoMDFe.h"

#include <algorithm>
#include <set>

#include "platform/ArvoreXml.h"
#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {
namespace {

struct Comparacao {
    bool codigoSorteado = false;
    std::size_t limite = 0;
    std::vector<std::string> diferencas;

    bool Cheia() const { return diferencas.size() >= limite; }
};

// Elements that carry the key, its parts drawn at signing, or the signature. The hash of the
// technical responsible's CSRT is taken over the key, so a drawn code changes it too.
bool Ignorado(const std::string& nome, const Comparacao& c) {
    static const std::set<std::string> sempre{"Signature", "infMDFeSupl", "cDV"};
    return sempre.contains(nome) || (c.codigoSorteado && (nome == "cMDF" || nome == "hashCSRT"));
}

const NoXml& InfMDFe(const NoXml& raiz) {
    const NoXml* mdfe = raiz.nome == "MDFe" ? &raiz : FilhoDe(&raiz, "MDFe");
    const NoXml* inf = FilhoDe(mdfe, "infMDFe");
    if (inf == nullptr) {
        throw Erro("O arquivo nao contem um MDF-e (elemento MDFe com infMDFe)");
    }
    return *inf;
}

std::string Valor(const NoXml* no) {
    if (no == nullptr) {
        return "(ausente)";
    }
    return no->filhos.empty() ? "'" + Aparar(no->texto) + "'" : "(grupo)";
}

// The children of one element side by side, repeated names by their order.
struct Par {
    std::string caminho;
    const NoXml* autorizado = nullptr;
    const NoXml* informado = nullptr;
};

std::vector<const NoXml*> FilhosDeNome(const NoXml* no, const std::string& nome) {
    std::vector<const NoXml*> filhos;
    if (no != nullptr) {
        for (const NoXml& f : no->filhos) {
            if (f.nome == nome) {
                filhos.push_back(&f);
            }
        }
    }
    return filhos;
}

// The names in the order they first appear, the authorised manifest's first.
std::vector<std::string> NomesDosFilhos(const NoXml* a, const NoXml* b, const Comparacao& c) {
    std::vector<std::string> nomes;
    for (const NoXml* no : {a, b}) {
        if (no == nullptr) {
            continue;
        }
        for (const NoXml& f : no->filhos) {
            if (!Ignorado(f.nome, c) &&
                std::find(nomes.begin(), nomes.end(), f.nome) == nomes.end()) {
                nomes.push_back(f.nome);
            }
        }
    }
    return nomes;
}

std::vector<Par> Emparelhar(const std::string& caminho, const NoXml* a, const NoXml* b,
                            const Comparacao& c) {
    std::vector<Par> pares;
    for (const std::string& nome : NomesDosFilhos(a, b, c)) {
        const auto filhosA = FilhosDeNome(a, nome);
        const auto filhosB = FilhosDeNome(b, nome);
        const std::size_t quantos = std::max(filhosA.size(), filhosB.size());
        for (std::size_t n = 0; n < quantos; ++n) {
            std::string nomeCompleto = caminho.empty() ? nome : caminho + "/" + nome;
            if (quantos > 1) {
                nomeCompleto += "[" + std::to_string(n + 1) + "]";
            }
            pares.push_back({nomeCompleto, n < filhosA.size() ? filhosA[n] : nullptr,
                             n < filhosB.size() ? filhosB[n] : nullptr});
        }
    }
    return pares;
}

void Comparar(const Par& raiz, Comparacao& c) {
    // An explicit stack: the depth of a stored file is not this program's to trust.
    std::vector<Par> pendentes{raiz};
    while (!pendentes.empty() && !c.Cheia()) {
        const Par par = pendentes.back();
        pendentes.pop_back();
        const bool folhaA = par.autorizado != nullptr && par.autorizado->filhos.empty();
        const bool folhaB = par.informado != nullptr && par.informado->filhos.empty();
        if (par.autorizado == nullptr || par.informado == nullptr || folhaA != folhaB ||
            (folhaA && Aparar(par.autorizado->texto) != Aparar(par.informado->texto))) {
            c.diferencas.push_back(par.caminho + ": autorizado " + Valor(par.autorizado) +
                                   ", informado " + Valor(par.informado));
            continue;
        }
        auto filhos = Emparelhar(par.caminho, par.autorizado, par.informado, c);
        pendentes.insert(pendentes.end(), filhos.rbegin(), filhos.rend());
    }
}

}  // namespace

std::vector<std::string> DiferencasDeConteudo(const std::string& autorizado,
                                              const std::string& informado, bool codigoSorteado,
                                              std::size_t limite) {
    const NoXml arvoreA = LerArvoreXml(autorizado);
    const NoXml arvoreB = LerArvoreXml(informado);
    Comparacao c{codigoSorteado, limite, {}};
    const NoXml& a = InfMDFe(arvoreA);
    const NoXml& b = InfMDFe(arvoreB);
    if (const std::string* versaoA = a.Atributo("versao"), *versaoB = b.Atributo("versao");
        (versaoA ? *versaoA : "") != (versaoB ? *versaoB : "")) {
        c.diferencas.push_back("versao: autorizado '" + (versaoA ? *versaoA : "") +
                               "', informado '" + (versaoB ? *versaoB : "") + "'");
    }
    for (const Par& par : Emparelhar("", &a, &b, c)) {
        Comparar(par, c);
        if (c.Cheia()) {
            break;
        }
    }
    return c.diferencas;
}

}  // namespace travio
