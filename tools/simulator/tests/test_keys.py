import unittest

from cryptography import x509
from cryptography.x509.oid import NameOID

import support  # noqa: F401  (puts the simulator on sys.path)
from mdfesim import keys


def subject(*pairs):
    class Fake:
        pass
    c = Fake()
    c.subject = x509.Name([x509.NameAttribute(oid, value) for oid, value in pairs])
    return c


class CheckDigit(unittest.TestCase):
    def test_digit_by_hand(self):
        # Weights 2..9 from the right: worked out by hand for this body.
        body = "4326121122233300018158001000000123" + "1" + "00000123"
        total = sum(int(d) * int(w) for d, w in zip(body, "4329876543298765432987654329876543298765432"))
        r = total % 11
        self.assertEqual(keys.check_digit(body), 0 if r < 2 else 11 - r)

    def test_remainders_zero_and_one_give_zero(self):
        seen = set()
        for n in range(1, 400):
            body = keys.compose_key(43, "2612", support.CNPJ, 58, 1, n, 1, n)
            total = sum(int(d) * int(w) for d, w in zip(body, "4329876543298765432987654329876543298765432"))
            if total % 11 in (0, 1):
                seen.add(total % 11)
                self.assertEqual(keys.check_digit(body), 0)
        self.assertEqual(seen, {0, 1})

    def test_compose_layout(self):
        body = keys.compose_key(43, "2612", "11222333000181", 58, 7, 123, 1, 45678)
        self.assertEqual(body, "43" "2612" "11222333000181" "58" "007" "000000123" "1" "00045678")
        key = keys.full_key(43, "2612", "11222333000181", 58, 7, 123, 1, 45678)
        self.assertTrue(keys.key_has_valid_digit(key))

    def test_invalid_keys(self):
        key = keys.full_key(43, "2612", "11222333000181", 58, 1, 1, 1, 1)
        wrong = key[:43] + str((int(key[43]) + 1) % 10)
        for k in (wrong, key[:43], key + "0", "x" * 44, ""):
            with self.subTest(k=k):
                self.assertFalse(keys.key_has_valid_digit(k))


class Cnpj(unittest.TestCase):
    def test_validity(self):
        cases = [("11222333000181", True), ("44555666000181", True), ("44555666000102", False), ("11222333000262", True),
                 ("11222333000182", False), ("1122233300018", False), ("", False),
                 ("00000000000000", True)]
        for cnpj, ok in cases:
            with self.subTest(cnpj=cnpj):
                self.assertEqual(keys.cnpj_is_valid(cnpj), ok)

    def test_found_in_any_subject_attribute(self):
        cases = [
            ([(NameOID.COMMON_NAME, "EMPRESA LTDA:11222333000181")], "11222333000181"),
            ([(NameOID.SERIAL_NUMBER, "11222333000181"), (NameOID.COMMON_NAME, "EMPRESA")], "11222333000181"),
            ([(NameOID.ORGANIZATIONAL_UNIT_NAME, "CNPJ 11222333000181")], "11222333000181"),
            # an 11-digit CPF or a longer run is not a CNPJ
            ([(NameOID.COMMON_NAME, "FULANO:12345678909")], None),
            ([(NameOID.COMMON_NAME, "X:112223330001810")], None),
        ]
        for pairs, expected in cases:
            with self.subTest(pairs=pairs):
                self.assertEqual(keys.cnpj_in_subject(subject(*pairs)), expected)


if __name__ == "__main__":
    unittest.main()
