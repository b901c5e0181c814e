#pragma once

#include <string>

#include "frontend/Execucao.h"

namespace travio {

struct Comando {
    const char* palavra;
    bool carregaConfiguracao;
    void (*executar)(Execucao&);
};

// The command of this word, or null when the program has none.
const Comando* ProcurarComando(const std::string& palavra);

// Loads what a command that works on configuration needs before its options are read.
void PrepararExecucaoConfigurada(Execucao& execucao);

// The configured result file, empty when no configuration was loaded.
std::string ArquivoResultadoPadrao(const Execucao& execucao);

// Applies to the engine what the options override for this run.
void AplicarOpcoes(Execucao& execucao);

// Frees what PrepararExecucaoConfigurada created; errors while freeing are ignored.
void LiberarObjetos(Execucao& execucao);

}  // namespace travio
