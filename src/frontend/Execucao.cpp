#include "frontend/Execucao.h"

#include <exception>

#include "engine/KoraCTe.h"
#include "frontend/Resultado.h"
#include "platform/Charset.h"
#include "platform/Console.h"
#include "platform/Texto.h"

namespace travio {

std::string Argumentos::Posicao(size_t posicao) const {
    const std::string* valor = Valor(posicao);
    return valor ? *valor : std::string();
}

std::string Argumentos::Caminho(size_t posicao) const {
    const std::string* valor = Valor(posicao);
    return valor ? *valor : std::string();
}

Execucao::Execucao(Argumentos argumentosDoProcesso) : argumentos(std::move(argumentosDoProcesso)) {}

Execucao::~Execucao() = default;

bool EhOpcao(const std::string& argumento) {
    const std::string palavra = Maiusculas(argumento);
    return palavra == "-AS" || palavra == "-EMAIL" || palavra == "-CONTINGENCIA" ||
           palavra.rfind("-ABRIRPDF=", 0) == 0;
}

Opcoes LerOpcoes(const Argumentos& argumentos, const std::string& arquivoResultadoPadrao,
                 size_t primeira) {
    Opcoes opcoes;
    opcoes.arquivoResultado = arquivoResultadoPadrao;
    for (size_t i = primeira; i <= argumentos.Quantidade(); ++i) {
        std::string palavra = Maiusculas(argumentos.Posicao(i));
        // The value after -AS or -EMAIL is not consumed: it is examined as an option in turn.
        if (palavra == "-AS") {
            std::string caminho = argumentos.Caminho(i + 1);
            if (!caminho.empty()) {
                opcoes.arquivoResultado = caminho;
            }
        } else if (palavra == "-CONTINGENCIA") {
            opcoes.contingencia = true;
        } else if (palavra == "-EMAIL") {
            opcoes.emails = argumentos.Posicao(i + 1);
        } else if (palavra.size() >= 11 && palavra.compare(0, 10, "-ABRIRPDF=") == 0 &&
                   (palavra[10] == 'S' || palavra[10] == 'N')) {
            opcoes.abrirPDF = palavra[10];
        }
    }
    return opcoes;
}

void GravarResultadoDaExecucao(Execucao& execucao, const ColunasResultado& colunas) {
    GravarResultado(execucao.opcoes.arquivoResultado, colunas, false, execucao.avisos);
    execucao.resultadoGravado = !execucao.opcoes.arquivoResultado.empty();
    const std::string& log = execucao.configuracao.ArquivoLOG;
    if (log.empty()) {
        return;
    }
    try {
        GravarResultado(log, colunas, true, execucao.avisos);
        execucao.logGravado = true;
    } catch (const std::exception& e) {
        AvisarDepoisDoResultado(execucao, colunas, std::string("Aviso: ") + e.what());
    }
}

void AvisarDepoisDoResultado(Execucao& execucao, const ColunasResultado& colunas,
                             const std::string& aviso) {
    execucao.avisos.push_back(aviso);
    EscreverConsole(aviso);
    if (!execucao.opcoes.arquivoResultado.empty()) {
        GravarResultado(execucao.opcoes.arquivoResultado, colunas, false, execucao.avisos);
    }
}

void RegistrarFalhaNoLog(Execucao& execucao, const std::string& comando,
                         const std::string& mensagem) noexcept {
    const std::string& log = execucao.configuracao.ArquivoLOG;
    if (execucao.logGravado || !execucao.motor || log.empty()) {
        return;
    }
    try {
        GravarResultado(log, {.comando = comando, .mensagem = mensagem}, true);
        execucao.logGravado = true;
    } catch (...) {
    }
}

void Avisar(Execucao& execucao, const std::exception& e) {
    const std::string aviso = std::string("Aviso: ") + e.what();
    execucao.avisos.push_back(aviso);
    EscreverConsole(aviso);
}

}  // namespace travio
