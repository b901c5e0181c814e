#pragma once

namespace travio {

class TKoraCTe;

// Holder of the engine's web-service calls.
class TWebServices {
  public:
    explicit TWebServices(TKoraCTe& motor) : motor_(motor) {}
    TKoraCTe& Motor() const { return motor_; }

    // Sends the engine's signed documents to the synchronous reception; true when authorised.
    bool EnviarLote(int lote);

  private:
    TKoraCTe& motor_;
};

}  // namespace travio
