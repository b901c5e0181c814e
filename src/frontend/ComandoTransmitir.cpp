#include "frontend/ComandoTransmitir.h"

#include <exception>
#include <string>
#include <vector>

#include "engine/Emissao.h"
#include "engine/KoraCTe.h"
#include "frontend/ArgumentosEvento.h"
#include "frontend/ComandoEmitir.h"
#include "frontend/Resultado.h"

namespace travio {
namespace {

const char* const kComando = "TRANSMITIR";

std::vector<std::string> ChavesATransmitir(const Execucao& execucao) {
    const std::string chave = execucao.argumentos.Posicao(2);
    if (!chave.empty() && !EhOpcao(chave)) {
        ExigirChaveValida(chave);
        return {chave};
    }
    std::vector<std::string> chaves;
    for (const PendenteContingencia& pendente : PendentesEmContingencia(*execucao.motor)) {
        chaves.push_back(pendente.chave);
    }
    return chaves;
}

bool Recusado(const TKoraCTe& motor, const std::string& chave) {
    for (const PendenteContingencia& pendente : PendentesEmContingencia(motor)) {
        if (pendente.chave == chave && pendente.recusa) {
            return true;
        }
    }
    return false;
}

// One manifest's outcome: what the reception said, or the failure; a refused one stays pending.
ColunasResultado Transmitir(Execucao& execucao, const std::string& chave) {
    TKoraCTe& motor = *execucao.motor;
    try {
        if (TransmitirContingencia(motor, chave, execucao.avisos)) {
            try {
                GerarDamdfeAutorizado(execucao);
            } catch (const std::exception& e) {
                Avisar(execucao, e);
            }
        }
        const TCTeRecepcao& recepcao = motor.Servicos.Recepcao;
        return {.comando = kComando,
                .chave = chave,
                .mensagem = std::to_string(recepcao.cStat) + "-" + recepcao.Mensagem,
                .primeiroValor = recepcao.nRec,
                .segundoValor = recepcao.nProt};
    } catch (const std::exception& e) {
        if (Recusado(motor, chave)) {
            execucao.avisos.push_back(
                "Aviso: o MDF-e recusado continua pendente em contingencia; corrija o arquivo e "
                "emita-o de novo com -CONTINGENCIA, com o mesmo numero e serie, e transmita-o");
        }
        return {.comando = kComando, .chave = chave, .mensagem = std::string("ERRO: ") + e.what()};
    }
}

// The first line replaces the result file; the others follow it, each with its notices.
void GravarLinha(Execucao& execucao, const ColunasResultado& colunas, bool primeira) {
    if (primeira) {
        GravarResultadoDaExecucao(execucao, colunas);
        return;
    }
    GravarResultado(execucao.opcoes.arquivoResultado, colunas, true, execucao.avisos);
    const std::string& log = execucao.configuracao.ArquivoLOG;
    if (!log.empty()) {
        try {
            GravarResultado(log, colunas, true, execucao.avisos);
        } catch (const std::exception& e) {
            AvisarDepoisDoResultado(execucao, colunas, std::string("Aviso: ") + e.what());
        }
    }
}

}  // namespace

void ExecutarTransmitir(Execucao& execucao) {
    const std::vector<std::string> chaves = ChavesATransmitir(execucao);
    if (chaves.empty()) {
        GravarResultadoDaExecucao(
            execucao, {.comando = kComando,
                       .mensagem = "Nenhum MDF-e emitido em contingencia aguarda transmissao"});
        return;
    }
    bool primeira = true;
    for (const std::string& chave : chaves) {
        execucao.avisos.clear();
        const ColunasResultado colunas = Transmitir(execucao, chave);
        GravarLinha(execucao, colunas, primeira);
        primeira = false;
    }
}

}  // namespace travio
