#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace travio::teste {

// A test peer written in Python (/usr/bin/python3 SCRIPT ARGS --ready-file FILE) that writes
// its port to the ready file once it listens. Its standard error goes to `registro`. Stopped
// with SIGTERM when the object goes.
class ServidorPython {
  public:
    ServidorPython(const std::string& nome, const std::string& script,
                   std::vector<std::string> argumentos, const std::string& pronto,
                   const std::string& registro);
    ~ServidorPython();
    ServidorPython(const ServidorPython&) = delete;
    ServidorPython& operator=(const ServidorPython&) = delete;

    int Porta() const { return porta_; }

  private:
    void Parar();

    std::string nome_;
    std::string registro_;
    pid_t pid_ = -1;
    int porta_ = 0;
};

}  // namespace travio::teste
