"""Checks of the enveloped XML signature that the layout prescribes.

Deliberately independent from xmlsec: the canonical form comes from lxml
(C14N 1.0, inclusive, without comments) and the digest and RSA check from
python3-cryptography, so a signing bug in the client cannot be mirrored here.
"""

import base64
import binascii
import datetime
import hashlib

from cryptography import x509
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from lxml import etree

from .codes import Rejection
from .keys import cnpj_in_subject

DS = "http://www.w3.org/2000/09/xmldsig#"
C14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315"
ENVELOPED = "http://www.w3.org/2000/09/xmldsig#enveloped-signature"
RSA_SHA1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1"
SHA1 = "http://www.w3.org/2000/09/xmldsig#sha1"


def _q(name):
    return "{%s}%s" % (DS, name)


def canonical(element):
    """C14N 1.0 of the subtree under `element`, as a signer computes it.

    libxml2's C14N of a subtree (what lxml does for a non-root element) writes
    a bogus xmlns="" on grandchildren when the default namespace comes from
    above the subtree. Serialising the element carries every in-scope
    namespace onto it, and the canonical form of that as a document of its
    own is the subtree's.
    """
    own = etree.fromstring(etree.tostring(element),
                           etree.XMLParser(resolve_entities=False, no_network=True))
    return etree.tostring(own, method="c14n", exclusive=False, with_comments=False)


def _b64(text):
    return base64.b64decode("".join((text or "").split()), validate=True)


def _not_after(cert):
    return cert.not_valid_after.replace(tzinfo=datetime.timezone.utc)


def _not_before(cert):
    return cert.not_valid_before.replace(tzinfo=datetime.timezone.utc)


def issued_by(cert, ca):
    if cert.issuer != ca.subject:
        return False
    try:
        pub = ca.public_key()
        if isinstance(pub, rsa.RSAPublicKey):
            pub.verify(cert.signature, cert.tbs_certificate_bytes,
                       padding.PKCS1v15(), cert.signature_hash_algorithm)
        else:
            from cryptography.hazmat.primitives.asymmetric import ec
            pub.verify(cert.signature, cert.tbs_certificate_bytes,
                       ec.ECDSA(cert.signature_hash_algorithm))
    except (InvalidSignature, ValueError, TypeError):
        return False
    return True


def verify(root, signed, ca_certs, now):
    """Check the signature child of `root` over `signed` (infMDFe/infEvento).

    Returns (certificate, CNPJ of its subject or None, DigestValue text).
    Raises Rejection with 298, 290, 293, 291 or 297.
    """
    sig = root.find(_q("Signature"))
    if sig is None:
        raise Rejection(298, "assinatura ausente")
    si = sig.find(_q("SignedInfo"))
    if si is None:
        raise Rejection(298, "SignedInfo ausente")
    cm = si.find(_q("CanonicalizationMethod"))
    sm = si.find(_q("SignatureMethod"))
    refs = si.findall(_q("Reference"))
    if cm is None or cm.get("Algorithm") != C14N:
        raise Rejection(298, "CanonicalizationMethod")
    if sm is None or sm.get("Algorithm") != RSA_SHA1:
        raise Rejection(298, "SignatureMethod")
    if len(refs) != 1:
        raise Rejection(298, "uma Reference esperada")
    ref = refs[0]
    signed_id = signed.get("Id")
    if not signed_id or ref.get("URI") != "#" + signed_id:
        raise Rejection(298, "URI da Reference difere do Id")
    transforms = [t.get("Algorithm") for t in ref.findall(_q("Transforms") + "/" + _q("Transform"))]
    if transforms != [ENVELOPED, C14N]:
        raise Rejection(298, "Transforms")
    dm = ref.find(_q("DigestMethod"))
    if dm is None or dm.get("Algorithm") != SHA1:
        raise Rejection(298, "DigestMethod")
    dv = ref.find(_q("DigestValue"))
    sv = sig.find(_q("SignatureValue"))
    certs = sig.findall(_q("KeyInfo") + "/" + _q("X509Data") + "/" + _q("X509Certificate"))
    if dv is None or sv is None or len(certs) != 1:
        raise Rejection(298, "DigestValue, SignatureValue ou X509Certificate")

    try:
        cert = x509.load_der_x509_certificate(_b64(certs[0].text))
        pub = cert.public_key()
    except (ValueError, binascii.Error, TypeError):
        raise Rejection(290)
    if not isinstance(pub, rsa.RSAPublicKey):
        raise Rejection(290, "chave não RSA")
    if not any(issued_by(cert, ca) for ca in ca_certs):
        raise Rejection(293)
    if not (_not_before(cert) <= now <= _not_after(cert)):
        raise Rejection(291)

    # Enveloped transform: the signature itself is not part of what it signs.
    parent = sig.getparent()
    inside = any(a is signed for a in sig.iterancestors())
    if inside:
        idx = parent.index(sig)
        tail = sig.tail
        parent.remove(sig)
    try:
        digest = hashlib.sha1(canonical(signed)).digest()
    finally:
        if inside:
            sig.tail = tail
            parent.insert(idx, sig)
    try:
        expected = _b64(dv.text)
        value = _b64(sv.text)
    except (ValueError, binascii.Error):
        raise Rejection(297, "Base64 inválido")
    if digest != expected:
        raise Rejection(297, "DigestValue")
    try:
        pub.verify(value, canonical(si), padding.PKCS1v15(), hashes.SHA1())
    except InvalidSignature:
        raise Rejection(297, "SignatureValue")
    return cert, cnpj_in_subject(cert), "".join(dv.text.split())
