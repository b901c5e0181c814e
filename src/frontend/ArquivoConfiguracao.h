#pragma once

#include <memory>
#include <string>

#include "config/ConfiguracaoExecucao.h"

namespace travio {

class TKoraCTe;

// "EXE" gives the program file, "CONFIGURACAO" the configuration file beside it.
std::string CaminhoArquivo(const std::string& seletor);

// Writes the template of the configuration file.
bool GerarConfiguracao(const std::string& caminho);

// Loads the configuration file into the engine (created here when absent) and the run
// settings. Fails with the message the console shows.
void CarregarConfiguracao(const std::string& caminho, std::unique_ptr<TKoraCTe>& motor,
                          ConfiguracaoExecucao& execucao);

// The offset text of the change date rule of section TZD, or `atual` when it does not apply.
std::string AjustarTZD(const std::string& atual, const std::string& antes, const std::string& data,
                       const std::string& apartir);

// The system zone's offset now, daylight saving included, as "-03:00".
std::string FusoHorarioSistema();

// Formats an offset from UTC in seconds as the layout writes it.
std::string FormatarFuso(long segundosAFrenteDeUTC);

}  // namespace travio
