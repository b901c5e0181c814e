#include "import/ImportadorTXT.h"

#include <set>
#include <string>

#include "import/GruposTXT.h"
#include "import/LinhasTXT.h"
#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {
namespace {

struct LinhaObrigatoria {
    const char* tag;
    const char* grupo;
};

// The groups the MDF-e and road-modal schemas require at least once, by the line that fills each.
constexpr LinhaObrigatoria kLinhasObrigatorias[] = {
    {"IDE", "identificacao do MDF-e"},
    {"IDE.INFMUNCARREGA", "municipio de carregamento"},
    {"EMIT", "emitente"},
    {"EMIT.ENDEREMIT", "endereco do emitente"},
    {"INFMODAL.RODO", "modal rodoviario"},
    {"INFMODAL.RODO.VEICTRACAO", "veiculo de tracao"},
    {"INFMODAL.RODO.VEICTRACAO.CONDUTOR", "condutor do veiculo de tracao"},
    {"INFDOC.INFMUNDESCARGA", "municipio de descarregamento"},
    {"TOT", "totais do MDF-e"},
};

std::set<std::string> ImportarArquivoTXT(TCTe& documento, const std::string& caminho) {
    return ImportarTextoTXT(documento, LerArquivoTXT(caminho));
}

// The TXT's own technical responsible wins; the configuration's stands in when it gives none.
void CompletarResponsavelTecnico(TCTe& documento, const TConfiguracoes& configuracoes) {
    if (!documento.infRespTec) {
        documento.infRespTec = configuracoes.RespTec;
    }
}

}  // namespace

TCTe ImportarTXT(const std::string& caminho, const TConfiguracoes& configuracoes) {
    TCTe documento = NovoManifesto(configuracoes);
    ImportarArquivoTXT(documento, caminho);
    CompletarResponsavelTecnico(documento, configuracoes);
    return documento;
}

TCTe ImportarManifestoTXT(const std::string& caminho, const TConfiguracoes& configuracoes) {
    TCTe documento = NovoManifesto(configuracoes);
    const std::set<std::string> tags = ImportarArquivoTXT(documento, caminho);
    CompletarResponsavelTecnico(documento, configuracoes);
    std::string ausentes;
    int quantidade = 0;
    for (const LinhaObrigatoria& linha : kLinhasObrigatorias) {
        if (!tags.contains(linha.tag)) {
            ausentes +=
                (ausentes.empty() ? "" : ", ") + std::string(linha.tag) + " (" + linha.grupo + ")";
            ++quantidade;
        }
    }
    if (quantidade == 1) {
        throw Erro("O arquivo TXT nao tem a linha obrigatoria " + ausentes);
    }
    if (quantidade > 1) {
        throw Erro("O arquivo TXT nao tem as linhas obrigatorias " + ausentes);
    }
    return documento;
}

std::set<std::string> ImportarTextoTXT(TCTe& documento, std::string_view texto) {
    std::set<std::string> tags;
    PercorrerLinhasTXT(texto, [&](std::size_t, const std::string& linha) {
        if (ImportarLinhaTXT(documento, linha)) {
            tags.insert(Maiusculas(linha.substr(0, linha.find('|'))));
        }
    });
    return tags;
}

}  // namespace travio
