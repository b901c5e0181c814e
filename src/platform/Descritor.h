#pragma once

namespace travio {

// An open file descriptor, closed when it goes out of scope unless it was released.
class Descritor {
  public:
    explicit Descritor(int fd) : fd_(fd) {}
    ~Descritor();
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;

    int Get() const { return fd_; }
    // Hands the descriptor over, so that its close can be checked by the caller.
    int Liberar() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

}  // namespace travio
