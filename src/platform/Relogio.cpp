#include "platform/Relogio.h"

#include <chrono>

#include "platform/Erro.h"

namespace travio {
namespace {

std::optional<Instante>& InstanteFixado() {
    static std::optional<Instante> fixado;
    return fixado;
}

bool ConverterParaLocal(std::time_t instante, std::tm& local) {
    return localtime_r(&instante, &local) != nullptr;
}

}  // namespace

Instante InstanteAgora() {
    if (const auto& fixado = InstanteFixado()) {
        return *fixado;
    }
    using namespace std::chrono;
    const auto desdeEpoca = floor<milliseconds>(system_clock::now()).time_since_epoch();
    const auto segundos = floor<seconds>(desdeEpoca);
    return {static_cast<std::time_t>(segundos.count()),
            static_cast<int>((desdeEpoca - segundos).count())};
}

std::tm HoraLocal(std::time_t instante) {
    std::tm local{};
    ConverterParaLocal(instante, local);
    return local;
}

std::tm HoraLocalAgora() {
    return HoraLocal(InstanteAgora().segundos);
}

std::tm HoraNoFuso(std::time_t instante, long segundosAFrenteDeUTC) {
    const std::time_t deslocado = instante + static_cast<std::time_t>(segundosAFrenteDeUTC);
    std::tm hora{};
    gmtime_r(&deslocado, &hora);
    hora.tm_gmtoff = segundosAFrenteDeUTC;
    return hora;
}

long FusoSistemaAgora() {
    std::tm local{};
    if (!ConverterParaLocal(InstanteAgora().segundos, local)) {
        throw Erro("Fuso horario do sistema indisponivel");
    }
    return local.tm_gmtoff;
}

RelogioFixo::RelogioFixo(std::time_t segundos, int milissegundos) : anterior_(InstanteFixado()) {
    InstanteFixado() = Instante{segundos, milissegundos};
}

RelogioFixo::~RelogioFixo() {
    InstanteFixado() = anterior_;
}

}  // namespace travio
