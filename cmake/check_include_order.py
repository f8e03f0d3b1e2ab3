#!/usr/bin/env python3
"""Checks the include order of the project's sources.

Inside core a folder includes only its own headers and those of folders on lower
levels of core/folder_order.txt. Everywhere, core included, a source includes only
headers of its own target and of the targets that target links (directly or through
them): every target that compiles a source must link what the source includes and
what the headers it includes include in turn. The map of targets comes from CMake
(see ZeterIncludeOrder.cmake): for every target its source files and the targets of
ours it links. A header belongs to the targets that compile a source in its folder
(or the nearest folder above that has one).
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
SOURCE_ENDINGS = ('.cpp', '.h')


def read_order(path):
    levels = {}
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        line = line.split('#', 1)[0].strip()
        if not line:
            continue
        for folder in line.split():
            if folder in levels:
                sys.exit(f'{path}:{number}: folder "{folder}" is listed twice')
            levels[folder] = number
    return levels


def read_map(path):
    """target -> (set of sources, set of linked targets)"""
    targets = {}
    for line in open(path, encoding='utf-8'):
        kind, target, *rest = line.split()
        sources, links = targets.setdefault(target, (set(), set()))
        if kind == 'source':
            sources.update(rest)
        elif kind == 'link':
            links.update(rest)
    return targets


def closure(targets, start):
    seen, todo = set(), [start]
    while todo:
        t = todo.pop()
        if t in seen or t not in targets:
            continue
        seen.add(t)
        todo.extend(targets[t][1])
    return seen


def project_files(root):
    """The project's sources, relative to root, build folders left out."""
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith('.')
                         and not os.path.exists(os.path.join(top, d, 'CMakeCache.txt')))
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.relpath(os.path.join(top, name), root).replace(os.sep, '/')


def core_folder(rel, levels):
    """The folder of core a path belongs to (the longest one the order names, so that
    core/ui/qt is a folder of its own), None for core's tests, bench and others."""
    parts = rel.split('/')
    if len(parts) < 3 or parts[0] != 'core' or parts[1] in ('tests', 'bench'):
        return None
    for end in range(len(parts) - 1, 2, -1):
        name = '/'.join(parts[1:end])
        if name in levels:
            return name
    return parts[1]


class Tree:
    """The project's files, their includes of our headers and the targets they belong to."""

    def __init__(self, root, targets):
        self.root = root
        self.owners = {}
        for target, (sources, _) in targets.items():
            for s in sources:
                self.owners.setdefault(os.path.dirname(s), set()).add(target)
        self.compiled_by = {}
        for target, (sources, _) in targets.items():
            for s in sources:
                self.compiled_by.setdefault(s, set()).add(target)
        self._includes = {}

    def owners_of(self, rel):
        """The targets a header belongs to: those compiling a source in its folder, or in
        the nearest folder above (a folder of tests or benchmarks that no target of this
        build compiles belongs to none)."""
        d = os.path.dirname(rel)
        while d and d not in self.owners:
            if os.path.basename(d) in ('tests', 'bench'):
                return set()
            d = os.path.dirname(d)
        return self.owners.get(d, set())

    def includes(self, rel):
        """[(line number, included file relative to the root)] for the includes of ours."""
        if rel not in self._includes:
            found = []
            folder = os.path.dirname(rel)
            with open(os.path.join(self.root, rel), encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    inc = m.group(1) or m.group(2)
                    if m.group(1) and os.path.isfile(os.path.join(self.root, folder, inc)):
                        found.append((number, os.path.normpath(os.path.join(folder, inc))))
                    elif os.path.isfile(os.path.join(self.root, inc)):
                        found.append((number, os.path.normpath(inc)))
                    # otherwise generated or not ours
            self._includes[rel] = found
        return self._includes[rel]

    def reached(self, rel):
        """rel and every file of ours it includes, directly or through others, each with the
        file through which it was first reached."""
        seen, todo = {rel: None}, [rel]
        while todo:
            f = todo.pop()
            for _, inc in self.includes(f):
                if inc not in seen:
                    seen[inc] = f
                    todo.append(inc)
        return seen


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--root', required=True)
    ap.add_argument('--order', required=True)
    ap.add_argument('--map', required=True)
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    levels = read_order(args.order)
    order_name = os.path.relpath(args.order, root)
    targets = read_map(args.map)
    tree = Tree(root, targets)
    allowed = {t: closure(targets, t) for t in targets}
    problems = {}  # (file, line, text) -> None, kept in the order found

    def problem(rel, number, text):
        problems[(rel, number, text)] = None

    # Inside core: the folder order, file by file.
    checked = 0
    judged = []
    for rel in project_files(root):
        if rel.endswith('.cpp'):
            # A source that no target of this build compiles (a benchmark when they are
            # left out) has no links to check against.
            if rel not in tree.compiled_by:
                continue
        elif not tree.owners_of(rel):
            continue
        checked += 1
        judged.append(rel)
        mine = core_folder(rel, levels)
        if mine is not None and mine not in levels:
            problem(rel, 0, f'folder core/{mine} is not in {order_name}')
            mine = None
        if mine is None:
            continue
        for number, inc in tree.includes(rel):
            theirs = core_folder(inc, levels)
            if theirs is None or theirs == mine:
                continue
            if theirs not in levels:
                problem(rel, number, f'includes "{inc}": folder core/{theirs} is not in {order_name}')
            elif levels[theirs] >= levels[mine]:
                where = 'on the same level as' if levels[theirs] == levels[mine] else 'above'
                problem(rel, number, f'includes "{inc}": core/{theirs} is {where} core/{mine} in '
                                     f'{order_name}; a folder includes only folders below it')

    # Links: every target that compiles a source links what the source and the headers it
    # reaches include. A header no compiled source reaches is judged by its folder's targets.
    missing = {}  # (file, line, included) -> (targets that do not link it, a source that reaches it)
    reached_somewhere = set()
    for rel in judged:
        if not rel.endswith('.cpp'):
            continue
        through = tree.reached(rel)
        reached_somewhere.update(through)
        for target in sorted(tree.compiled_by[rel]):
            for f in through:
                for number, inc in tree.includes(f):
                    libraries = tree.owners_of(inc)
                    if libraries and not (libraries & allowed[target]):
                        entry = missing.setdefault((f, number, inc), (set(), rel))
                        entry[0].add(target)
    for rel in judged:
        if rel.endswith('.cpp') or rel in reached_somewhere:
            continue
        may = set().union(*(allowed[t] for t in tree.owners_of(rel)))
        for number, inc in tree.includes(rel):
            libraries = tree.owners_of(inc)
            if libraries and not (libraries & may):
                missing.setdefault((rel, number, inc), (set(tree.owners_of(rel)), rel))
    for (f, number, inc), (which, source) in missing.items():
        libraries = '/'.join(sorted(tree.owners_of(inc)))
        text = (f'includes "{inc}" of {libraries}, which {"/".join(sorted(which))} does not link; '
                f'a library includes only itself and what it links')
        if source != f:
            text += f' (reached from {source})'
        problem(f, number, text)

    errors = []
    for rel, number, text in sorted(problems):
        errors.append(f'{rel}:{number}: {text}' if number else f'{rel}: {text}')
    if not checked or not any(d.startswith('core/') for d in tree.owners):
        errors.append(f'no sources of core found below {root}: the map of targets is empty or stale')
    for e in errors:
        print(e)
    if errors:
        print(f'{len(errors)} problem(s) with the include order')
        return 1
    print(f'include order kept ({checked} files)')
    return 0


if __name__ == '__main__':
    sys.exit(main())
