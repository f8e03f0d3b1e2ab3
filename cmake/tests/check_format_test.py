#!/usr/bin/env python3
"""scripts/check_format on a small repository: the lines a change adds are judged against its
merge base with main, also on work begun before the rule; older lines keep their layout."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check_format')
STYLE = 'BasedOnStyle: Google\nIndentWidth: 4\nColumnLimit: 120\n'
# Written in a layout of its own before the rule.
OLD = 'int f()\n{\n  int a = 1;\n  return a;\n}\n\nint g()\n{\n  int b = 2;\n  return b;\n}\n'


class CheckFormat(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.git('init', '-q', '-b', 'main')
        self.write('a.cpp', OLD)
        self.commit('old code')
        # Work begun before the rule, merged after it.
        self.git('checkout', '-q', '-b', 'early')
        self.write('a.cpp', OLD.replace('  int a = 1;', 'int   a = 1;'))
        self.commit('early work')
        self.git('checkout', '-q', 'main')
        self.write('.clang-format', STYLE)
        self.commit('the rule')

    def tearDown(self):
        self.dir.cleanup()

    def git(self, *args):
        env = dict(os.environ, GIT_AUTHOR_NAME='t', GIT_AUTHOR_EMAIL='t@t', GIT_COMMITTER_NAME='t',
                   GIT_COMMITTER_EMAIL='t@t', GIT_CONFIG_NOSYSTEM='1', HOME=self.root)
        return subprocess.run(['git', '-C', self.root, *args], check=True, capture_output=True, text=True,
                              env=env).stdout.strip()

    def write(self, rel, text):
        with open(os.path.join(self.root, rel), 'w') as f:
            f.write(text)

    def commit(self, message):
        self.git('add', '-A')
        self.git('commit', '-q', '-m', message)

    def check(self, *args, root=None):
        env = {k: v for k, v in os.environ.items() if k != 'ZETER_FORMAT_BASE'}
        p = subprocess.run([sys.executable, CHECK, '--root', root or self.root, *args], capture_output=True,
                           text=True, env=env)
        return p.returncode, p.stdout

    def test_the_lines_a_change_adds_are_judged_whenever_its_branch_began(self):
        self.assertEqual(self.check(), (0, 'new lines formatted (0 file(s) with lines written since '
                                           f'{self.git("rev-parse", "HEAD~")[:12]})\n'))
        # A badly laid out line, not committed or committed, fails with the layout it should have
        # (in the layout of its neighbours); the old function beside it is left as it is.
        self.write('a.cpp', OLD.replace('  return b;', 'return   b;'))
        rc, out = self.check()
        self.assertEqual(rc, 1, out)
        self.assertIn('+  return b;', out)
        self.assertNotIn('+int f() {', out)
        self.commit('bad')
        self.assertEqual(self.check()[0], 1)
        self.write('a.cpp', OLD.replace('  return b;', '  return b + 1;'))
        self.commit('good')
        self.assertEqual(self.check(), (0, 'new lines formatted (1 file(s) with lines written since '
                                           f'{self.git("rev-parse", "HEAD~")[:12]})\n'))
        # Work begun before the rule is judged by what it adds to main, and so is its merge.
        self.git('checkout', '-q', 'early')
        self.git('merge', '-q', '--no-edit', 'main')
        rc, out = self.check()
        self.assertEqual(rc, 1, out)
        self.assertIn('+    int a = 1;', out)
        self.git('checkout', '-q', 'main')
        self.git('merge', '-q', '--no-ff', '--no-edit', 'early')
        self.assertEqual(self.check()[0], 1)
        self.write('a.cpp', OLD.replace('  return b;', '  return b + 1;').replace('  int a = 1;\n  return a;',
                                                                                  '    int a = 2;\n    return a;'))
        self.commit('early work laid out')
        rc, out = self.check()
        self.assertEqual(rc, 0, out)
        # A branch begun after the rule: what it adds, not what main added meanwhile.
        self.git('checkout', '-q', '-b', 'late')
        self.write('c.cpp', 'int c() { return 3; }\n')
        self.commit('late work')
        self.git('checkout', '-q', 'main')
        self.write('d.cpp', 'int   d();\n')
        self.commit('bad on main')
        self.git('checkout', '-q', 'late')
        self.assertEqual(self.check(), (0, 'new lines formatted (1 file(s) with lines written since '
                                           f'{self.git("merge-base", "HEAD", "main")[:12]})\n'))
        # A new file is new as a whole, before it is added too.
        self.write('b.h', 'struct  B { };\n')
        self.assertEqual(self.check()[0], 1)

    def test_what_cannot_be_checked_is_skipped(self):
        self.assertEqual(self.check('0123456789abcdef0123456789abcdef01234567')[0], 77)
        with tempfile.TemporaryDirectory() as plain:
            self.assertEqual(self.check(root=plain)[0], 77)
        with tempfile.TemporaryDirectory() as shallow:
            subprocess.run(['git', 'clone', '-q', '--depth', '1', f'file://{self.root}', shallow], check=True,
                           capture_output=True)
            self.assertEqual(self.check(root=shallow)[0], 77)


if __name__ == '__main__':
    unittest.main()
