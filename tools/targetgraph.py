#!/usr/bin/env python3
"""Prints the link graph of the project's libraries and fails on a cycle.

    tools/targetgraph.py BUILD_DIR [OUTPUT.txt]

Runs `cmake --graphviz` in BUILD_DIR, keeps the libraries the project builds itself
(executables and imported targets are leaves that cannot close a loop), prints one line
per library with what it links, and exits with status 1 when the libraries link each
other in a loop, naming the loop.
"""
import os
import re
import subprocess
import sys
import tempfile

NODE = re.compile(r'^\s*"(node\d+)" \[ label = "([^"]+)", shape = (\w+)')
EDGE = re.compile(r'^\s*"(node\d+)" -> "(node\d+)"')
LIBRARY_SHAPES = {"octagon", "doubleoctagon", "tripleoctagon", "pentagon", "hexagon"}


def read_graph(build_dir):
    with tempfile.TemporaryDirectory() as tmp:
        dot = os.path.join(tmp, "targets.dot")
        subprocess.run(["cmake", "--graphviz=" + dot, "."], cwd=build_dir, check=True,
                       stdout=subprocess.DEVNULL)
        with open(dot, encoding="utf-8") as f:
            text = f.read()
    names, shapes, edges = {}, {}, {}
    for line in text.splitlines():
        m = NODE.match(line)
        if m:
            names[m.group(1)] = m.group(2)
            shapes[m.group(2)] = m.group(3)
            continue
        m = EDGE.match(line)
        if m:
            edges.setdefault(m.group(1), set()).add(m.group(2))
    # Only the project's own libraries: imported ones (Qt5::Core, Eigen3::Eigen, system
    # files) are named with "::" or a path.
    own = {n for n, s in shapes.items() if s in LIBRARY_SHAPES and "::" not in n and "/" not in n}
    graph = {n: set() for n in own}
    for src, dsts in edges.items():
        a = names.get(src)
        if a not in own:
            continue
        for dst in dsts:
            b = names.get(dst)
            if b in own and b != a:
                graph[a].add(b)
    return graph


def find_cycle(graph):
    """One loop as a list of names, or None. Iterative depth-first search."""
    state = {n: 0 for n in graph}  # 0 new, 1 on the path, 2 done
    for root in sorted(graph):
        if state[root]:
            continue
        path = [root]
        iters = [iter(sorted(graph[root]))]
        state[root] = 1
        while iters:
            nxt = next(iters[-1], None)
            if nxt is None:
                state[path.pop()] = 2
                iters.pop()
            elif state[nxt] == 1:
                return path[path.index(nxt):] + [nxt]
            elif state[nxt] == 0:
                state[nxt] = 1
                path.append(nxt)
                iters.append(iter(sorted(graph[nxt])))
    return None


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    graph = read_graph(sys.argv[1])
    lines = ["%s -> %s" % (n, ", ".join(sorted(graph[n])) or "(nothing of ours)") for n in sorted(graph)]
    text = "\n".join(lines) + "\n"
    if len(sys.argv) > 2:
        # A fresh clone has no out/ yet.
        os.makedirs(os.path.dirname(os.path.abspath(sys.argv[2])), exist_ok=True)
        with open(sys.argv[2], "w", encoding="utf-8") as f:
            f.write(text)
    sys.stdout.write(text)
    cycle = find_cycle(graph)
    if cycle:
        print("targetgraph: libraries link each other in a loop: " + " -> ".join(cycle), file=sys.stderr)
        return 1
    print("targetgraph: %d libraries, no loop" % len(graph))
    return 0


if __name__ == "__main__":
    sys.exit(main())
