#include "frontend/Comandos.h"

#include <array>

#include "frontend/ComandoVersao.h"
#include "platform/Erro.h"

namespace travio {
namespace {

template <const char* kPalavra>
void ComandoIndisponivel(Execucao&) {
    throw Erro(std::string("o comando ") + kPalavra + " ainda nao esta disponivel nesta versao");
}

constexpr char kGerarConfig[] = "/GERARCONFIG";
constexpr char kStatus[] = "/STATUS";
constexpr char kEmitir[] = "/EMITIRMDF";
constexpr char kConsultar[] = "/CONSULTARMDFE";
constexpr char kCancelar[] = "/CANCELAR";
constexpr char kEncerrar[] = "/ENCERRAR";
constexpr char kGerarDamdfe[] = "/GERARDAMDFE";

const std::array<Comando, 8> kComandos{{
    {kGerarConfig, false, ComandoIndisponivel<kGerarConfig>},
    {"/VERSAO", false, ExecutarVersao},
    {kStatus, true, ComandoIndisponivel<kStatus>},
    {kEmitir, true, ComandoIndisponivel<kEmitir>},
    {kConsultar, true, ComandoIndisponivel<kConsultar>},
    {kCancelar, true, ComandoIndisponivel<kCancelar>},
    {kEncerrar, true, ComandoIndisponivel<kEncerrar>},
    {kGerarDamdfe, true, ComandoIndisponivel<kGerarDamdfe>},
}};

}  // namespace

const Comando* ProcurarComando(const std::string& palavra) {
    for (const auto& comando : kComandos) {
        if (palavra == comando.palavra) {
            return &comando;
        }
    }
    return nullptr;
}

void PrepararExecucaoConfigurada(Execucao&) {}

std::string ArquivoResultadoPadrao(const Execucao&) {
    return std::string();
}

void LiberarObjetos(Execucao&) {}

}  // namespace travio
