#pragma once

// For the platform layer only: set-up that lives as long as the process.

#include <memory>
#include <new>
#include <utility>

namespace travio {

// A function-local static built on first use, like any other, but never destroyed: what it
// holds (a compiled schema, an opened library) the process drops at exit, when freeing or
// closing it one piece at a time would only cost time.
template <typename T>
class SemDestruir {
  public:
    template <typename... Argumentos>
    explicit SemDestruir(Argumentos&&... argumentos) {
        std::construct_at(Ponteiro(), std::forward<Argumentos>(argumentos)...);
    }
    T& operator*() { return *Ponteiro(); }
    T* operator->() { return Ponteiro(); }

  private:
    T* Ponteiro() { return std::launder(reinterpret_cast<T*>(memoria_)); }
    alignas(T) unsigned char memoria_[sizeof(T)];
};

}  // namespace travio
