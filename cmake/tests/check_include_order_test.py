#!/usr/bin/env python3
"""The include-order check on a small tree: what it reports and what it lets pass."""
import os
import re
import shutil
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

    def in_order(self):
        tree = dict(TREE)
        tree['core/text/parse.cpp'] = '#include "core/text/parse.h"\n'
        tree['core/folder_order.txt'] = 'text\ndb\nsql\nnet ui/qt\n'
        tree['forms/form.cpp'] = '#include "core/text/parse.h"\n#include "core/ui/qt/dialog.h"\n'
        tree.update({
            'core/ui/qt/dialog.h': '#pragma once\n#include "core/sql/query.h"\n',
            'core/ui/qt/dialog.cpp': '#include "core/ui/qt/dialog.h"\n',
            'core/net/mail.h': '#pragma once\n',
            'core/net/mail.cpp': '#include "core/net/mail.h"\n#include "core/db/conn.h"\n',
            # A folder compiled into the library and into a program that links nothing of ours.
            'einvoice/parse/words.h': '#pragma once\n#include "einvoice/parse/table.h"\n',
            'einvoice/parse/table.h': '#pragma once\n',
            'einvoice/parse/words.cpp': '#include "einvoice/parse/words.h"\n',
        })
        map_text = MAP.replace('link forms core\n', 'link forms core_windows\n') + (
            'source core_windows core/ui/qt/dialog.cpp\nlink core_windows core\n'
            'source core_net core/net/mail.cpp\nlink core_net core\n'
            'source einvoice einvoice/parse/words.cpp\n'
            'source reader_tool einvoice/parse/words.cpp\nlink reader_tool\n')
        return tree, map_text

    def test_core_and_its_libraries_include_only_what_they_link(self):
        tree, map_text = self.in_order()
        self.assertEqual(self.run_check(tree, map_text)[0], 0)
        # core does not link the library of its windows, nor core/net its sibling.
        tree['core/db/conn.cpp'] = '#include "core/db/conn.h"\n#include "core/ui/qt/dialog.h"\n'
        tree['core/net/mail.cpp'] = '#include "core/net/mail.h"\n#include <core/ui/qt/dialog.h>\n'
        # A test program includes a fixture it does not link.
        tree['core/tests/query_test.cpp'] = '#include "core/sql/query.h"\n'
        tree['forms/tests/form_test.cpp'] = '#include "support/fake.h"\n'
        # A header of a shared folder brings in what one of the targets compiling it does not link.
        tree['einvoice/parse/table.h'] = '#pragma once\n#include "core/text/parse.h"\n'
        map_text += 'source forms_tests forms/tests/form_test.cpp\nlink forms_tests forms\n'
        rc, lines = self.run_check(tree, map_text)
        self.assertEqual(rc, 1)
        self.assertEqual(lines, [
            'core/db/conn.cpp:2: includes "core/ui/qt/dialog.h" of core_windows, which core does not link; '
            'a library includes only itself and what it links',
            'core/db/conn.cpp:2: includes "core/ui/qt/dialog.h": core/ui/qt is above core/db '
            'in core/folder_order.txt; a folder includes only folders below it',
            'core/net/mail.cpp:2: includes "core/ui/qt/dialog.h" of core_windows, which core_net does not link; '
            'a library includes only itself and what it links',
            'core/net/mail.cpp:2: includes "core/ui/qt/dialog.h": core/ui/qt is on the same level as core/net '
            'in core/folder_order.txt; a folder includes only folders below it',
            'einvoice/parse/table.h:2: includes "core/text/parse.h" of core, which reader_tool does not link; '
            'a library includes only itself and what it links (reached from einvoice/parse/words.cpp)',
            'forms/tests/form_test.cpp:1: includes "support/fake.h" of support, which forms_tests does not link; '
            'a library includes only itself and what it links',
            '6 problem(s) with the include order',
        ])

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


@unittest.skipUnless(os.environ.get('ZETER_INCLUDE_MAP'), 'the map of the build is not given')
class CheckIncludeOrderOfThisBuild(unittest.TestCase):
    """The build's own map: core, its window library and its network library are targets
    of their own, so that core including either, or the one the other, fails."""

    def test_core_including_a_library_it_does_not_link_fails(self):
        source_dir = os.environ['ZETER_SOURCE_DIR']
        map_path = os.environ['ZETER_INCLUDE_MAP']
        with tempfile.TemporaryDirectory() as root:
            shutil.copytree(os.path.join(source_dir, 'core'), os.path.join(root, 'core'),
                            ignore=shutil.ignore_patterns('tests', 'bench'))
            order = os.path.join(root, 'core', 'folder_order.txt')
            check = [sys.executable, CHECK, '--root', root, '--order', order, '--map', map_path]
            kept = subprocess.run(check, capture_output=True, text=True)
            self.assertEqual(kept.returncode, 0, kept.stdout)
            for where, header, target in [
                    ('core/db/query.cpp', 'core/ui/qt/center_form.h', 'core'),
                    ('core/ui/messages.h', 'core/ui/qt/center_form.h', 'core'),
                    ('core/net/http_request.cpp', 'core/ui/qt/center_form.h', 'core_net'),
                    ('core/pdf/pdf_protect.cpp', 'core/net/http_request.h', 'core_pdf')]:
                with self.subTest(where=where):
                    path = os.path.join(root, where)
                    with open(path, encoding='utf-8') as f:
                        text = f.read()
                    with open(path, 'a', encoding='utf-8') as f:
                        f.write(f'#include "{header}"\n')
                    p = subprocess.run(check, capture_output=True, text=True)
                    with open(path, 'w', encoding='utf-8') as f:
                        f.write(text)
                    self.assertEqual(p.returncode, 1, p.stdout)
                    found = [re.search(r'which (\S+) does not link', line) for line in p.stdout.splitlines()
                             if line.startswith(f'{where}:') and f'"{header}"' in line]
                    self.assertIn(target, [t for m in found if m for t in m.group(1).split('/')], p.stdout)


if __name__ == '__main__':
    unittest.main()
