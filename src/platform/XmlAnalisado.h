#pragma once

#include <memory>

namespace travio {

// A document as the XML library holds it, parsed once and handed on: the signature leaves the
// signed tree here and the schema validation reads it, so that the signed text is not parsed
// again. Empty until something fills it.
class XmlAnalisado {
  public:
    XmlAnalisado();
    ~XmlAnalisado();
    XmlAnalisado(XmlAnalisado&&) noexcept;
    XmlAnalisado& operator=(XmlAnalisado&&) noexcept;
    XmlAnalisado(const XmlAnalisado&) = delete;
    XmlAnalisado& operator=(const XmlAnalisado&) = delete;

    bool Vazio() const;

    // What the platform's XML units hand each other (platform/BibliotecasXml.h).
    struct Dados;
    Dados& Interno() { return *dados_; }
    const Dados& Interno() const { return *dados_; }

  private:
    std::unique_ptr<Dados> dados_;
};

}  // namespace travio
