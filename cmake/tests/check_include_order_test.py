#!/usr/bin/env python3
"""The include-order check on a small tree: what it reports and what it lets pass."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'check_include_order.py')

TREE = {
    'core/folder_order.txt': '# bottom first\ntext\nsql db\n',
    'core/text/parse.h': '#pragma once\n',
    'core/text/parse.cpp': '#include "core/text/parse.h"\n#include "core/sql/query.h"\n',
    'core/sql/query.h': '#pragma once\n#include "core/text/parse.h"\n',
    'core/sql/query.cpp': '#include "core/sql/query.h"\n#include "core/db/conn.h"\n#include "local.h"\n',
    'core/sql/local.h': '#pragma once\n',
    'core/db/conn.h': '#pragma once\n',
    'core/db/conn.cpp': '#include "core/db/conn.h"\n#include <QString>\n#include "generated.moc"\n',
    'core/tests/query_test.cpp': '#include "core/sql/query.h"\n#include "core/db/conn.h"\n#include "support/fake.h"\n',
    'support/fake.h': '#pragma once\n#include "core/sql/query.h"\n',
    'support/fake.cpp': '#include "support/fake.h"\n',
    'forms/form.cpp': '#include "core/text/parse.h"\n#include "einvoice/reader.h"\n',
    'einvoice/reader.h': '#pragma once\n',
    'einvoice/reader.cpp': '#include "einvoice/reader.h"\n',
}

MAP = '''source core core/text/parse.cpp core/sql/query.cpp core/db/conn.cpp
link core
source support support/fake.cpp
link support core
source core_query_test core/tests/query_test.cpp
link core_query_test core support
source forms forms/form.cpp
link forms core
source einvoice einvoice/reader.cpp
link einvoice core
'''


class CheckIncludeOrder(unittest.TestCase):
    def run_check(self, tree, map_text):
        with tempfile.TemporaryDirectory() as root:
            for rel, text in tree.items():
                os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
                with open(os.path.join(root, rel), 'w') as f:
                    f.write(text)
            map_path = os.path.join(root, 'map.txt')
            with open(map_path, 'w') as f:
                f.write(map_text)
            p = subprocess.run([sys.executable, CHECK, '--root', root, '--order',
                                os.path.join(root, 'core/folder_order.txt'), '--map', map_path],
                               capture_output=True, text=True)
            return p.returncode, p.stdout.splitlines()

    def test_reports_each_broken_rule_with_file_line_and_header(self):
        rc, lines = self.run_check(TREE, MAP)
        self.assertEqual(rc, 1)
        self.assertEqual(lines, [
            'core/sql/query.cpp:2: includes "core/db/conn.h": core/db is on the same level as core/sql '
            'in core/folder_order.txt; a folder includes only folders below it',
            'core/text/parse.cpp:2: includes "core/sql/query.h": core/sql is above core/text '
            'in core/folder_order.txt; a folder includes only folders below it',
            'forms/form.cpp:2: includes "einvoice/reader.h" of einvoice, which forms does not link; '
            'a library includes only itself and what it links',
            '3 problem(s) with the include order',
        ])

    def test_a_tree_in_order_passes(self):
        tree = dict(TREE)
        tree['core/text/parse.cpp'] = '#include "core/text/parse.h"\n'
        tree['core/folder_order.txt'] = 'text\ndb\nsql\n'
        tree['forms/form.cpp'] = '#include "core/text/parse.h"\n'
        # A source no target of this build compiles (a benchmark left out) is not judged.
        tree['forms/bench/form_bench.cpp'] = '#include "einvoice/reader.h"\n'
        rc, lines = self.run_check(tree, MAP)
        self.assertEqual((rc, lines[-1:]), (0, ['include order kept (13 files)']))

    def test_a_folder_missing_from_the_order_and_an_empty_map_fail(self):
        tree = dict(TREE)
        tree['core/folder_order.txt'] = 'text\nsql\n'
        tree['core/sql/query.cpp'] = '#include "core/sql/query.h"\n'
        tree['core/text/parse.cpp'] = '#include "core/text/parse.h"\n'
        tree['forms/form.cpp'] = ''
        rc, lines = self.run_check(tree, MAP)
        self.assertEqual(rc, 1)
        self.assertIn('core/db/conn.cpp: folder core/db is not in core/folder_order.txt', lines)
        self.assertIn('core/db/conn.h: folder core/db is not in core/folder_order.txt', lines)
        rc, lines = self.run_check(TREE, '')
        self.assertEqual(rc, 1)
        self.assertIn('the map of targets is empty or stale', lines[0])


if __name__ == '__main__':
    unittest.main()
