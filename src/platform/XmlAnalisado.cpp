#include "platform/XmlAnalisado.h"

#include "platform/BibliotecasXml.h"

namespace travio {

XmlAnalisado::XmlAnalisado() : dados_(std::make_unique<Dados>()) {}
XmlAnalisado::~XmlAnalisado() = default;
XmlAnalisado::XmlAnalisado(XmlAnalisado&&) noexcept = default;
XmlAnalisado& XmlAnalisado::operator=(XmlAnalisado&&) noexcept = default;

bool XmlAnalisado::Vazio() const {
    return !dados_ || !dados_->documento;
}

}  // namespace travio
