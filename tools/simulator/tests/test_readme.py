"""The README is the reference for the codes and the modes: keep it in step."""

import os
import re
import unittest

import support
from mdfesim import store
from mdfesim.codes import CODES

README = os.path.join(support.SIMDIR, "README.md")


class Readme(unittest.TestCase):
    def setUp(self):
        with open(README, encoding="utf-8") as f:
            self.text = f.read()

    def test_code_table_is_the_simulators(self):
        rows = re.findall(r"^\| (\d{3}) \| (.+?) \| (.+?) \|$", self.text, re.M)
        self.assertEqual({int(c): (r, w) for c, r, w in rows}, CODES)

    def test_every_mode_is_described(self):
        for mode in store.MODES:
            with self.subTest(mode):
                self.assertRegex(self.text, r"\n\| `%s` \| " % mode)


if __name__ == "__main__":
    unittest.main()
