#!/usr/bin/env python3
"""The layer check finds every kind of fault in a small tree built to have each once."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layering  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture")


class CheckLayeringTest(unittest.TestCase):
    def test_finds_forbidden_includes_toolkit_headers_rowless_folders_and_unused_permissions(self):
        rows = check_layering.read_table(os.path.join(FIXTURE, "layers.md"))
        self.assertEqual(check_layering.check(FIXTURE, rows), [
            "lower/base.cpp:2: includes upper/feature.h, but lower/ may not use upper/",
            "stray/: holds sources (stray/stray.c, ...) but has no row in the table",
            "ui/window.cpp:1: includes lower/base.h, but ui/ may not use lower/",
            "upper/feature.h:3: includes the toolkit's QString, but upper/ may not use Qt",
            "ui/ may use upper/, but includes nothing from it",
        ])


if __name__ == "__main__":
    unittest.main()
