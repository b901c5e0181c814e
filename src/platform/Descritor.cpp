#include "platform/Descritor.h"

#include <unistd.h>

namespace travio {

Descritor::~Descritor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace travio
