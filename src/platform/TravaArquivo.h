#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace travio {

// An exclusive lock held while the object lives, on a file of its own that the holder removes
// when it lets go; so lock files do not pile up, and a process that dies releases its lock with
// its descriptors.
class TravaArquivo {
  public:
    // Waits up to `espera` for the lock; nothing when another process held it all that time.
    // Throws ErroArquivo when the lock file cannot be created.
    static std::optional<TravaArquivo> Adquirir(const std::string& caminho,
                                                std::chrono::milliseconds espera);

    TravaArquivo(TravaArquivo&& outra) noexcept;
    TravaArquivo& operator=(TravaArquivo&&) = delete;
    TravaArquivo(const TravaArquivo&) = delete;
    TravaArquivo& operator=(const TravaArquivo&) = delete;
    ~TravaArquivo();

  private:
    TravaArquivo(std::string caminho, int fd) : caminho_(std::move(caminho)), fd_(fd) {}

    std::string caminho_;
    int fd_ = -1;
};

}  // namespace travio
