#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/ArquivoConfiguracao.h"

namespace travio {

// The command line as the commands see it: position 1 is the command word, position 2 its
// first argument. A missing position is empty text.
class Argumentos {
  public:
    // The arguments as the process received them (the terminal's UTF-8).
    explicit Argumentos(std::vector<std::string> valores) : valores_(std::move(valores)) {}
    // The argument as program text.
    std::string Posicao(size_t posicao) const;
    // A file path argument: program text that reaches the file system as the bytes given,
    // even where they are no Windows-1252 text.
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
};

// Reads -AS, -EMAIL and -ABRIRPDF= from position 3 onward; the last of each wins.
Opcoes LerOpcoes(const Argumentos& argumentos, const std::string& arquivoResultadoPadrao);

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
    std::unique_ptr<TKoraCTe> motor;
    ConfiguracaoExecucao configuracao;
};

// Writes the outcome line to the run's result file (replaced), then appends it to the log.
void GravarResultadoDaExecucao(Execucao& execucao, const std::string& comando,
                               const std::string& chave, const std::string& valor5,
                               const std::string& valor6, const std::string& valor7,
                               const std::string& mensagem);

}  // namespace travio
