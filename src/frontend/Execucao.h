#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/ConfiguracaoExecucao.h"
#include "frontend/Resultado.h"

namespace travio {

class TKoraCTe;

// The command line as the commands see it: position 1 is the command word, position 2 its
// first argument. A missing position is empty text.
class Argumentos {
  public:
    // The arguments as the process received them (the terminal's UTF-8).
    explicit Argumentos(std::vector<std::string> valores) : valores_(std::move(valores)) {}
    // The argument as given.
    std::string Posicao(size_t posicao) const;
    // A file path argument: it reaches the file system as the bytes given.
    std::string Caminho(size_t posicao) const;
    size_t Quantidade() const { return valores_.size(); }

  private:
    const std::string* Valor(size_t posicao) const {
        return posicao >= 1 && posicao <= valores_.size() ? &valores_[posicao - 1] : nullptr;
    }
    std::vector<std::string> valores_;
};

// What the options after the first argument asked for.
struct Opcoes {
    std::string arquivoResultado;
    std::string emails;
    std::optional<char> abrirPDF;  // 'S' or 'N' when -ABRIRPDF= was given
    bool contingencia = false;     // -CONTINGENCIA: issue without reaching the authority
};

// Whether the argument is one of the option words -AS, -EMAIL, -ABRIRPDF=, -CONTINGENCIA.
bool EhOpcao(const std::string& argumento);

// Reads -AS, -EMAIL, -ABRIRPDF= and -CONTINGENCIA from `primeira` onward; the last of each wins.
Opcoes LerOpcoes(const Argumentos& argumentos, const std::string& arquivoResultadoPadrao,
                 size_t primeira = 3);

// The state one run shares between the frame and the command it performs.
struct Execucao {
    explicit Execucao(Argumentos argumentos);
    ~Execucao();
    Execucao(const Execucao&) = delete;
    Execucao& operator=(const Execucao&) = delete;

    Argumentos argumentos;
    Opcoes opcoes;
    // Once this run's outcome line is in the result file, a later failure must not remove it.
    bool resultadoGravado = false;
    // The log holds one line for every command run; the frame writes it for a failure that
    // reached it before any.
    bool logGravado = false;
    // Notices for the outcome line's continuation: what failed or happened after the command's
    // own outcome (an authorisation stands when its PDF or log line fails).
    std::vector<std::string> avisos;
    std::unique_ptr<TKoraCTe> motor;
    ConfiguracaoExecucao configuracao;
};

// Writes the outcome line with the run's notices to the run's result file (replaced), then
// appends it to the log. A log that cannot be written becomes a notice in the result file and on
// the console, so that the outcome stands.
void GravarResultadoDaExecucao(Execucao& execucao, const ColunasResultado& colunas);

// The line of a failure that ends the run on the console, appended to the log when the
// configuration named one and the command wrote none; a failure of the log itself is dropped,
// as the console already tells the failure.
void RegistrarFalhaNoLog(Execucao& execucao, const std::string& comando,
                         const std::string& mensagem) noexcept;
// A step after the manifest or event stood failed: the outcome stands, the failure is a notice
// on the console and after the outcome line.
void Avisar(Execucao& execucao, const std::exception& e);
// A step after the outcome line failed: the notice goes on the console and, after the same
// outcome, into the result file again (the log keeps the line it has).
void AvisarDepoisDoResultado(Execucao& execucao, const ColunasResultado& colunas,
                             const std::string& aviso);

}  // namespace travio
