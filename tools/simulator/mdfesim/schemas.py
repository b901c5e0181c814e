"""The published schema package, loaded once and shared by every request."""

import copy
import os
import threading

from lxml import etree

# name -> schema file of the package
FILES = {
    "mdfe": "mdfe_v3.00.xsd",
    "rodo": "mdfeModalRodoviario_v3.00.xsd",
    "evento": "eventoMDFe_v3.00.xsd",
    "evCanc": "evCancMDFe_v3.00.xsd",
    "evEnc": "evEncMDFe_v3.00.xsd",
    "evIncCondutor": "evIncCondutorMDFe_v3.00.xsd",
    "evIncDFe": "evInclusaoDFeMDFe_v3.00.xsd",
    "evPagtoOper": "evPagtoOperMDFe_v3.00.xsd",
    "evAlteracaoPagtoServ": "evAlteracaoPagtoServMDFe_v3.00.xsd",
    "consNaoEnc": "consMDFeNaoEnc_v3.00.xsd",
    "retConsNaoEnc": "retConsMDFeNaoEnc_v3.00.xsd",
    "consSit": "consSitMDFe_v3.00.xsd",
    "consStatServ": "consStatServMDFe_v3.00.xsd",
    "retConsStatServ": "retConsStatServMDFe_v3.00.xsd",
    "retMDFe": "retMDFe_v3.00.xsd",
    "retConsSit": "retConsSitMDFe_v3.00.xsd",
    "retEvento": "retEventoMDFe_v3.00.xsd",
    "procEvento": "procEventoMDFe_v3.00.xsd",
    "procMDFe": "procMDFe_v3.00.xsd",
}


class SchemaSet:
    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        missing = [f for f in FILES.values()
                   if not os.path.isfile(os.path.join(self.folder, f))]
        if missing:
            raise FileNotFoundError("schema files missing in %s: %s"
                                    % (self.folder, ", ".join(missing)))
        parser = etree.XMLParser(resolve_entities=False, no_network=True)
        self._schemas = {
            name: etree.XMLSchema(etree.parse(os.path.join(self.folder, f), parser))
            for name, f in FILES.items()
        }
        # libxml2 schema objects keep an error log per validation; one lock
        # per schema keeps concurrent requests from mixing their logs.
        self._locks = {name: threading.Lock() for name in FILES}

    def validate(self, name, element):
        """Validate an element as the root of its own document.

        Returns None when valid, else the validator's first message.
        """
        doc = element if isinstance(element, etree._ElementTree) else None
        if doc is None:
            if element.getparent() is None:
                doc = element.getroottree()
            else:
                doc = etree.ElementTree(copy.deepcopy(element))
        with self._locks[name]:
            schema = self._schemas[name]
            if schema.validate(doc):
                return None
            err = schema.error_log.filter_from_errors()
            return err[0].message if err else "documento inválido"
