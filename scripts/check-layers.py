#!/usr/bin/env python3
"""Fails when a file includes a folder from a higher layer.

The layer order lives in cmake/layers.txt (lowest first). A file in folder F
may include F itself and every folder on an earlier line; folders that share
a line are peers and include none of each other. Tests and fuzz targets of a
folder follow their folder's rule; their own support folders are local.

Usage: check-layers.py [SOURCE_ROOT]   (default: the checkout this script is in)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = ('.cpp', '.h', '.hpp', '.cc')


def read_layers(path):
    rank = {}
    layer = 0
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            for folder in line.split():
                rank[folder] = layer
            layer += 1
    return rank


def allowed(own, target, rank):
    if own == target:
        return True
    return rank[target] < rank[own]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    root = os.path.abspath(root)
    rank = read_layers(os.path.join(root, 'cmake', 'layers.txt'))
    faults = []
    for folder in sorted(rank):
        top = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or '/' not in m.group(1):
                            continue
                        target = m.group(1).split('/', 1)[0]
                        if target in rank and not allowed(folder, target, rank):
                            relation = ('a peer of' if rank[target] == rank[folder]
                                        else 'a higher layer than')
                            faults.append('%s:%d: includes "%s": %s is %s %s'
                                          % (os.path.relpath(path, root), number, m.group(1),
                                             target, relation, folder))
    for fault in faults:
        print(fault)
    if faults:
        print('%d include(s) reach up the layer order in cmake/layers.txt' % len(faults), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
