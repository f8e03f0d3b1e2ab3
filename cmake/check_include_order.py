#!/usr/bin/env python3
"""Checks the include order of the project's sources.

Inside core a folder includes only its own headers and those of folders on lower
levels of core/folder_order.txt. Between our libraries a source includes only its
own library and the libraries it links (directly or through them). The map of
targets comes from CMake (see ZeterIncludeOrder.cmake): for every target its
source files and the targets of ours it links.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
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


def core_folder(rel):
    """The folder of core a path belongs to, None for core's tests, bench and others."""
    parts = rel.split('/')
    if len(parts) >= 3 and parts[0] == 'core' and parts[1] not in ('tests', 'bench'):
        return parts[1]
    return None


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

    # A folder belongs to the targets that compile a source in it; a header, to its folder's.
    owners = {}
    for target, (sources, _) in targets.items():
        for s in sources:
            owners.setdefault(os.path.dirname(s), set()).add(target)
    allowed = {t: closure(targets, t) for t in targets}
    # A source that no target of this build compiles (a benchmark when they are left out)
    # has no links to check against; a header is judged by its folder.
    compiled = {s for sources, _ in targets.values() for s in sources}

    def owners_of(rel):
        d = os.path.dirname(rel)
        while d and d not in owners:
            d = os.path.dirname(d)
        return owners.get(d, set())

    errors = []
    checked = 0
    for rel in project_files(root):
        folder = os.path.dirname(rel)
        mine_targets = owners_of(rel)
        if not mine_targets or (rel.endswith(('.cpp', '.cc', '.c')) and rel not in compiled):
            continue
        checked += 1
        mine = core_folder(rel)
        if mine is not None and mine not in levels:
            errors.append(f'{rel}: folder core/{mine} is not in {order_name}')
            mine = None
        may = set().union(*(allowed[t] for t in mine_targets))
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                inc = m.group(1)
                if os.path.exists(os.path.join(root, folder, inc)):
                    inc = os.path.normpath(os.path.join(folder, inc))
                elif not os.path.exists(os.path.join(root, inc)):
                    continue  # generated or not ours
                theirs = core_folder(inc)
                if mine is not None and theirs is not None and theirs != mine:
                    if theirs not in levels:
                        errors.append(f'{rel}:{number}: includes "{inc}": '
                                      f'folder core/{theirs} is not in {order_name}')
                    elif levels[theirs] >= levels[mine]:
                        where = 'on the same level as' if levels[theirs] == levels[mine] else 'above'
                        errors.append(f'{rel}:{number}: includes "{inc}": core/{theirs} is {where} '
                                      f'core/{mine} in {order_name}; a folder includes only folders below it')
                    continue
                libraries = owners_of(inc)
                if libraries and not (libraries & may):
                    errors.append(f'{rel}:{number}: includes "{inc}" of {"/".join(sorted(libraries))}, '
                                  f'which {"/".join(sorted(mine_targets))} does not link; '
                                  f'a library includes only itself and what it links')
    if not checked or not any(d.startswith('core/') for d in owners):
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
