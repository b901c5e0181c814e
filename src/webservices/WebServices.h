#pragma once

namespace travio {

class TKoraCTe;

// Holder of the engine's web-service calls.
class TWebServices {
public:
    explicit TWebServices(TKoraCTe& motor) : motor_(motor) {}
    TKoraCTe& Motor() const { return motor_; }

private:
    TKoraCTe& motor_;
};

}  // namespace travio
