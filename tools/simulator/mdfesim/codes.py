"""Status codes and reason texts that the simulator answers.

The README's table is generated from this one (see tests/test_readme.py), so
a code changes here and nowhere else.
"""

# code -> (reason, where it is answered)
CODES = {
    100: ("Autorizado o uso do MDF-e", "reception; consultation of an authorised manifest"),
    101: ("Cancelamento de MDF-e homologado", "consultation of a cancelled manifest"),
    107: ("Serviço em Operação", "status"),
    108: ("Serviço Paralisado Momentaneamente (curto prazo)", "status, or any service under the stop misbehaviour"),
    109: ("Serviço Paralisado sem Previsão", "status, or any service under the stop misbehaviour"),
    111: ("Consulta não encerrados localizou MDF-e nessa situação", "not-closed query; one infMDFe per manifest"),
    112: ("Consulta não encerrados não localizou MDF-e nessa situação", "not-closed query"),
    132: ("Encerramento de MDF-e homologado", "consultation of a closed manifest"),
    135: ("Evento registrado e vinculado a MDF-e", "events"),
    204: ("Rejeição: Duplicidade de MDF-e", "reception; the reason ends with [nProt:N][dhAut:D]"),
    207: ("Rejeição: CNPJ do emitente inválido", "reception"),
    212: ("Rejeição: Data de emissão MDF-e posterior a data de recebimento", "reception"),
    213: ("Rejeição: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital", "reception, events (the event's author)"),
    214: ("Rejeição: Tamanho da mensagem excedeu o limite estabelecido", "reception"),
    215: ("Rejeição: Falha no schema XML", "all; the reason carries the validator's first message"),
    217: ("Rejeição: MDF-e não consta na base de dados da SEFAZ", "consultation, events"),
    218: ("Rejeição: MDF-e já está cancelado na base de dados da SEFAZ", "events"),
    220: ("Rejeição: MDF-e autorizado há mais de 24 horas", "cancel event"),
    222: ("Rejeição: Protocolo de Autorização de Uso difere do cadastrado", "events"),
    227: ("Rejeição: Chave de Acesso do Campo Id difere da concatenação dos campos correspondentes", "reception"),
    236: ("Rejeição: Chave de Acesso com dígito verificador inválido", "reception, consultation, events"),
    239: ("Rejeição: Cabeçalho - Versão do arquivo XML não suportada", "status, consultation, events (mdfeCabecMsg/versaoDados)"),
    242: ("Rejeição: Elemento mdfeCabecMsg inexistente no SOAP Header", "status, consultation, events"),
    243: ("Rejeição: XML Mal Formado", "all"),
    244: ("Rejeição: Falha na descompactação da área de dados", "reception (Base64 or gzip)"),
    250: ("Rejeição: Código do órgão diverge do órgão autorizador", "events (cOrgao against the key's UF)"),
    252: ("Rejeição: Ambiente informado diverge do Ambiente de recebimento", "all, only when started with --tpamb"),
    282: ("Rejeição: Certificado Transmissor sem CNPJ", "all (TLS client certificate)"),
    290: ("Rejeição: Certificado Assinatura inválido", "reception, events"),
    291: ("Rejeição: Certificado Assinatura Data Validade", "reception, events"),
    292: ("Rejeição: Certificado Assinatura sem CNPJ", "reception, events"),
    293: ("Rejeição: Certificado Assinatura - erro Cadeia de Certificação", "reception, events"),
    297: ("Rejeição: Assinatura difere do calculado", "reception, events"),
    298: ("Rejeição: Assinatura difere do padrão do Sistema", "reception, events"),
    464: ("Rejeição: Parâmetros do QR-Code divergem da chave de acesso ou do ambiente", "reception"),
    539: ("Rejeição: Duplicidade de MDF-e com diferença na Chave de Acesso", "reception; the reason ends with [chMDFe:K][nProt:N]"),
    579: ("Rejeição: Versão do leiaute específico para o modal não é suportada", "reception"),
    580: ("Rejeição: Falha no schema XML específico para o modal", "reception"),
    581: ("Rejeição: Modal não suportado por este autorizador", "reception (only road, modal 1)"),
    609: ("Rejeição: MDF-e já está encerrado na base de dados da SEFAZ", "events"),
    614: ("Rejeição: Município de encerramento diverge da UF de encerramento", "close event"),
    627: ("Rejeição: CPF do condutor já informado no MDF-e", "driver inclusion event (the manifest's drivers and those included before)"),
    628: ("Rejeição: Atributo Id do evento difere da concatenação dos campos correspondentes", "events"),
    629: ("Rejeição: Tipo do evento inválido", "events (only 110111, 110112, 110114, 110115, 110116 and 110118)"),
    631: ("Rejeição: Duplicidade de evento", "events (same key, type and sequence number)"),
    632: ("Rejeição: O autor do evento diverge do emissor do MDF-e", "events"),
    634: ("Rejeição: A data do evento não pode ser menor que a data de emissão do MDF-e", "events"),
    635: ("Rejeição: A data do evento não pode ser maior que a data do processamento", "events"),
    636: ("Rejeição: O número sequencial do evento é maior que o permitido", "events (more than 20)"),
}

AUTHORISED = 100
CANCELLED = 101
IN_OPERATION = 107
CLOSED = 132
EVENT_REGISTERED = 135
NONCLOSED_FOUND = 111
NONCLOSED_NONE = 112
DRIVER_PRESENT = 627
DUPLICATE = 204
DUPLICATE_NUMBER = 539


def reason(code):
    return CODES[code][0]


class Rejection(Exception):
    """A check failed: the answer carries this code and reason."""

    def __init__(self, code, detail=None):
        text = reason(code) if code in CODES else "Rejeição"
        if detail:
            text = "%s: %s" % (text, detail)
        super().__init__(text)
        self.code = code
        self.text = text
