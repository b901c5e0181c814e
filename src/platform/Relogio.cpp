#include "platform/Relogio.h"

namespace travio {

std::tm HoraLocalAgora() {
    std::time_t agora = std::time(nullptr);
    std::tm local{};
    localtime_r(&agora, &local);
    return local;
}

}  // namespace travio
