#!/usr/bin/env python3
"""scripts/check_format on a small repository: changed lines are judged, the rest is not."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check_format')
STYLE = 'BasedOnStyle: Google\nIndentWidth: 4\nColumnLimit: 120\n'
# Written in a layout of its own, which only lines that change have to leave.
OLD = 'int f()\n{\n  int a = 1;\n  return a;\n}\n\nint g()\n{\n  int b = 2;\n  return b;\n}\n'


class CheckFormat(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.git('init', '-q')
        self.write('.clang-format', STYLE)
        self.write('a.cpp', OLD)
        self.base = self.commit('base')
        self.write('scripts/format_base', f'# the base\n{self.base}\n')
        self.commit('record')

    def tearDown(self):
        self.dir.cleanup()

    def git(self, *args):
        env = dict(os.environ, GIT_AUTHOR_NAME='t', GIT_AUTHOR_EMAIL='t@t', GIT_COMMITTER_NAME='t',
                   GIT_COMMITTER_EMAIL='t@t', GIT_CONFIG_NOSYSTEM='1', HOME=self.root)
        return subprocess.run(['git', '-C', self.root, *args], check=True, capture_output=True, text=True,
                              env=env).stdout.strip()

    def write(self, rel, text):
        os.makedirs(os.path.dirname(os.path.join(self.root, rel)) or self.root, exist_ok=True)
        with open(os.path.join(self.root, rel), 'w') as f:
            f.write(text)

    def commit(self, message):
        self.git('add', '-A')
        self.git('commit', '-q', '-m', message)
        return self.git('rev-parse', 'HEAD')

    def check(self, *args):
        p = subprocess.run([sys.executable, CHECK, '--root', self.root, *args], capture_output=True, text=True,
                           env={k: v for k, v in os.environ.items() if k != 'ZETER_FORMAT_BASE'})
        return p.returncode, p.stdout

    def test_untouched_and_formatted_changes_pass_unformatted_ones_fail(self):
        self.assertEqual(self.check()[0], 0)
        # A badly laid out line, committed or not, fails with the layout it should have.
        self.write('a.cpp', OLD.replace('  return b;', 'return   b;'))
        rc, out = self.check()
        self.assertEqual(rc, 1, out)
        self.assertIn('+  return b;', out)  # in the layout of its neighbours
        self.assertNotIn('+int f() {', out)  # the unchanged function keeps its layout
        self.commit('bad')
        self.assertEqual(self.check()[0], 1)
        # Laid out as the rule says, a change passes; the old lines around stay as they are.
        self.write('a.cpp', OLD.replace('  return b;', '  return b + 1;'))
        rc, out = self.check()
        self.assertEqual(rc, 0, out)
        # A new file is changed as a whole.
        self.write('b.h', 'struct  B { };\n')
        self.assertEqual(self.check()[0], 1)

    def test_a_base_outside_the_checkout_or_no_checkout_is_skipped(self):
        self.assertEqual(self.check('0123456789abcdef0123456789abcdef01234567')[0], 77)
        with tempfile.TemporaryDirectory() as plain:
            p = subprocess.run([sys.executable, CHECK, '--root', plain], capture_output=True, text=True)
            self.assertEqual(p.returncode, 77, p.stdout)


if __name__ == '__main__':
    unittest.main()
