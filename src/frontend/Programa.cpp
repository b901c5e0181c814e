#include "frontend/Programa.h"

#include <exception>
#include <string>
#include <vector>

#include "frontend/Comandos.h"
#include "frontend/Execucao.h"
#include "platform/Charset.h"
#include "platform/Console.h"
#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {
namespace {

void ImprimirBanner() {
    EscreverConsole("Travio - Aplicativo para Manifesto Eletronico de Documentos Fiscais");
    EscreverConsole("Emissao, consulta, cancelamento e encerramento de MDF-e (leiaute 3.00)");
    EscreverConsole("Travio - transporte rodoviario de cargas");
    EscreverConsole("");
}

void ExecutarComando(const std::string& palavra, const Argumentos& argumentos) {
    const Comando* comando = ProcurarComando(palavra);
    Execucao execucao(argumentos);
    if (comando && comando->carregaConfiguracao) {
        PrepararExecucaoConfigurada(execucao);
    }
    execucao.opcoes = LerOpcoes(argumentos, ArquivoResultadoPadrao(execucao));
    AplicarOpcoes(execucao);
    if (!comando) {
        throw Erro(palavra + ": o comando informado e invalido");
    }
    comando->executar(execucao);
    if (comando->carregaConfiguracao) {
        LiberarObjetos(execucao);
    }
}

}  // namespace

int ExecutarPrograma(int argc, char** argv) {
    ImprimirBanner();
    if (argc < 2) {
        EscreverConsole("Nenhum parametro foi informado!");
        return 0;
    }
    std::vector<std::string> valores;
    for (int i = 1; i < argc; ++i) {
        valores.push_back(Utf8ParaAnsi(argv[i]));
    }
    Argumentos argumentos(std::move(valores));
    try {
        ExecutarComando(Aparar(Maiusculas(argumentos.Posicao(1))), argumentos);
    } catch (const std::exception& e) {
        EscreverConsole(std::string("[ERRO]: ") + e.what());
    } catch (...) {
        EscreverConsole("[ERRO]: Erro desconhecido");
    }
    return 0;
}

}  // namespace travio
