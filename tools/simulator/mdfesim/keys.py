"""Access key, CNPJ and UF helpers."""

import re

UF_CODES = {
    "RO": 11, "AC": 12, "AM": 13, "RR": 14, "PA": 15, "AP": 16, "TO": 17,
    "MA": 21, "PI": 22, "CE": 23, "RN": 24, "PB": 25, "PE": 26, "AL": 27,
    "SE": 28, "BA": 29, "MG": 31, "ES": 32, "RJ": 33, "SP": 35, "PR": 41,
    "SC": 42, "RS": 43, "MS": 50, "MT": 51, "GO": 52, "DF": 53,
}
VALID_CUF = {"%02d" % c for c in UF_CODES.values()}

_WEIGHTS_KEY = "4329876543298765432987654329876543298765432"


def _value(ch):
    # Letters count by their code point minus '0', as alphanumeric CNPJs
    # in keys are defined; plain digits are unaffected.
    return ord(ch) - 48


def check_digit(first43):
    """Modulo-11 check digit of the first 43 characters of a key."""
    if len(first43) != 43:
        raise ValueError("a key body has 43 characters")
    total = sum(_value(c) * int(w) for c, w in zip(first43, _WEIGHTS_KEY))
    r = total % 11
    return 0 if r in (0, 1) else 11 - r


def key_has_valid_digit(key):
    return (len(key) == 44 and re.fullmatch(r"[0-9A-Z]{44}", key) is not None
            and key[43].isdigit() and check_digit(key[:43]) == int(key[43]))


def compose_key(cuf, yymm, cnpj14, mod, serie, nmdf, tpemis, cmdf):
    """The 43 characters that precede the check digit."""
    return "%02d%s%s%02d%03d%09d%d%08d" % (int(cuf), yymm, cnpj14, int(mod),
                                          int(serie), int(nmdf), int(tpemis),
                                          int(cmdf))


def full_key(cuf, yymm, cnpj14, mod, serie, nmdf, tpemis, cmdf):
    body = compose_key(cuf, yymm, cnpj14, mod, serie, nmdf, tpemis, cmdf)
    return body + str(check_digit(body))


def cnpj_is_valid(cnpj):
    if not re.fullmatch(r"[0-9A-Z]{12}[0-9]{2}", cnpj or ""):
        return False

    def digit(base, weights):
        r = sum(_value(c) * w for c, w in zip(base, weights)) % 11
        return 0 if r < 2 else 11 - r

    d1 = digit(cnpj[:12], [5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2])
    d2 = digit(cnpj[:12] + str(d1), [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2])
    return cnpj[12:] == "%d%d" % (d1, d2)


_RUN14 = re.compile(r"(?<![0-9])[0-9]{14}(?![0-9])")
_RUN11 = re.compile(r"(?<![0-9])[0-9]{11}(?![0-9])")


def cnpj_in_subject(cert):
    """First 14-digit run in any attribute of the certificate's subject.

    ICP-Brasil issuers put the CNPJ after a colon in CN; others put it in
    serialNumber or OU, so every attribute is searched.
    """
    for attr in cert.subject:
        value = attr.value if isinstance(attr.value, str) else ""
        m = _RUN14.search(value)
        if m:
            return m.group(0)
    return None


def cpf_in_subject(cert, cpf):
    for attr in cert.subject:
        value = attr.value if isinstance(attr.value, str) else ""
        if cpf in _RUN11.findall(value) or cpf in value:
            return True
    return False
