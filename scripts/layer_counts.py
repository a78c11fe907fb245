#!/usr/bin/env python3
"""Count the client's layering faults in the tree at the current directory (or --root).

Three figures:
  pairs    pairs of client folders (client/<x>) that include each other, headers resolved to the
           folder that holds them
  floor    includes from platform/ or tools/ into client folders other than the shared ones
           (client/core, client/ipc)
  bare     bare includes (#include "Name.h", no slash) that resolve to a file in another folder,
           in files under client/, platform/, tools/, tests/, bench/

Resolution follows the compiler: a quoted name is looked up beside the including file first,
then from the tree root (a global include directory), then by its base name anywhere in the
tree. Headers under a library's public include/ folder are the libraries' interface and count
as neither bare nor cross-folder.

  count.py [--root DIR] [-v] [--json] [--links BUILD]
"""
import argparse
import json
import os
import re
import sys

SCAN_TOPS = ("client", "platform", "tools", "tests", "bench")
SHARED_CLIENT = ("client/core", "client/ipc")
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".c", ".mm", ".inc")
SKIP_DIRS = {".git", "build", "node_modules", "__pycache__"}
INCLUDE_RE = re.compile(r'^(\s*#\s*include\s*)"([^"]+)"', re.M)


def walk_files(root):
    out = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS and not d.startswith("build")]
        for f in filenames:
            if f.endswith(SOURCE_EXT):
                out.append(os.path.normpath(os.path.join(rel, f)))
    return sorted(out)


def is_public_api(path):
    parts = path.split("/")
    return "include" in parts[:-1]


class Tree:
    def __init__(self, root):
        self.root = root
        self.files = walk_files(root)
        self.fileset = set(self.files)
        self.by_name = {}
        for f in self.files:
            self.by_name.setdefault(os.path.basename(f), []).append(f)

    def resolve(self, includer, name):
        """Return (path or None, candidates) for a quoted include in includer."""
        here = os.path.dirname(includer)
        cand = os.path.normpath(os.path.join(here, name))
        if cand in self.fileset:
            return cand, [cand]
        cand = os.path.normpath(name)
        if cand in self.fileset:
            return cand, [cand]
        if "/" in name:
            # A path form relative to some include directory (e.g. a library's include/).
            hits = [f for f in self.files if f.endswith("/" + name)]
        else:
            hits = list(self.by_name.get(name, []))
        if len(hits) == 1:
            return hits[0], hits
        # Several: a library's public header wins over same-named internals.
        pub = [h for h in hits if is_public_api(h)]
        if len(pub) == 1:
            return pub[0], hits
        return None, hits

    def includes(self, path):
        with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        for m in INCLUDE_RE.finditer(text):
            yield m.group(2)


def client_folder(path):
    parts = path.split("/")
    if parts[0] != "client":
        return None
    if len(parts) == 2:
        return "client"  # files at client/ itself (main.cpp)
    return "client/" + parts[1]


def folder_cycles(edges):
    """Strongly connected groups of more than one client folder (Tarjan)."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on, out = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                out.append(sorted(group))
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return out


def count(root, verbose=False):
    t = Tree(root)
    edges = {}  # (folderA, folderB) -> example
    floor = []
    bare = []
    ambiguous = []
    for f in t.files:
        if f.split("/")[0] not in SCAN_TOPS:
            continue
        fa = client_folder(f)
        for name in t.includes(f):
            target, hits = t.resolve(f, name)
            if target is None:
                if len(hits) > 1:
                    ambiguous.append((f, name, hits))
                continue
            if "/" not in name and os.path.dirname(target) != os.path.dirname(f) \
                    and not is_public_api(target):
                bare.append((f, name, target))
            fb = client_folder(target)
            if fa and fb and fa != fb:
                edges.setdefault((fa, fb), []).append((f, name))
            if f.split("/")[0] in ("platform", "tools") and fb and fb not in SHARED_CLIENT:
                floor.append((f, name, target))
    pairs = sorted({tuple(sorted(k)) for k in edges if (k[1], k[0]) in edges})
    cycles = folder_cycles(edges)
    result = {
        "pairs": len(pairs),
        "floor": len(floor),
        "bare": len(bare),
        "bare_client": sum(1 for b in bare if b[0].startswith("client/")),
        "ambiguous": len(ambiguous),
        "pair_list": ["%s <-> %s" % p for p in pairs],
        # Longer rings (a -> b -> c -> a) that no pair shows.
        "cycles": [" -> ".join(c) for c in cycles],
    }
    if verbose:
        for a, b in pairs:
            print("pair %s <-> %s" % (a, b))
            for x, y in ((a, b), (b, a)):
                for f, n in edges[(x, y)][:50]:
                    print("    %s -> %s (%s)" % (f, n, y))
        for f, n, tg in floor:
            print("floor %s -> %s (%s)" % (f, n, tg))
        for f, n, tg in bare:
            print("bare %s -> %s (%s)" % (f, n, tg))
        for f, n, hits in ambiguous:
            print("ambiguous %s -> %s: %s" % (f, n, ", ".join(hits)))
    return result


def cmake_links(root):
    """{target: set of names it links} from every target_link_libraries in the tree."""
    links = {}
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS and not d.startswith("build")]
        if "CMakeLists.txt" not in filenames:
            continue
        with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as fh:
            text = re.sub(r"#[^\n]*", "", fh.read())
        for m in re.finditer(r"target_link_libraries\(\s*([\w-]+)([^)]*)\)", text):
            names = [w for w in m.group(2).split()
                     if w not in ("PUBLIC", "PRIVATE", "INTERFACE") and not w.startswith("$")]
            links.setdefault(m.group(1), set()).update(names)
    return links


def link_check(root, build):
    """Per client and download-program target: headers it includes whose code lives in a
    target it does not reach through its links (missing), and targets it links directly but
    includes nothing of (unused)."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as fh:
        entries = json.load(fh)
    root = os.path.abspath(root)
    target_of = {}  # source (relative) -> target
    sources = {}
    for e in entries:
        src = os.path.relpath(os.path.normpath(os.path.join(e["directory"], e["file"])), root)
        out = e.get("output") or re.search(r"-o\s+(\S+)", e["command"]).group(1)
        m = re.search(r"CMakeFiles/([^/]+)\.dir/", out)
        if not m or src.startswith(".."):
            continue
        t = m.group(1)
        target_of.setdefault(src, []).append(t)
        sources.setdefault(t, set()).add(src)
    links = cmake_links(root)
    linked = set().union(*links.values()) if links else set()
    # A source several targets compile (a test that builds one file of a library) belongs to
    # the library others link.
    target_of = {src: ([t for t in ts if t in linked] or ts)[0] for src, ts in target_of.items()}
    layer = {t for t, srcs in sources.items()
             if any(x.startswith(("client/", "platform/pellion/")) for x in srcs)}
    tree = Tree(root)

    def closure(t, seen=None):
        seen = set() if seen is None else seen
        for n in links.get(t, ()):
            if n not in seen:
                seen.add(n)
                closure(n, seen)
        return seen
    report = []
    for t in sorted(sources):
        if t not in layer or t not in linked and t.endswith(("_tests", "_fuzz")):
            continue
        needs = {}
        own = set(sources[t])
        for src in sources[t]:
            for ext in (".h", ".hpp"):
                if os.path.splitext(src)[0] + ext in tree.fileset:
                    own.add(os.path.splitext(src)[0] + ext)
        for src in sorted(own):
            for name in tree.includes(src):
                h, _ = tree.resolve(src, name)
                if not h:
                    continue
                stem = os.path.splitext(h)[0]
                for ext in (".cpp", ".cc", ".c"):
                    owner = target_of.get(stem + ext)
                    if owner and owner != t and owner in layer:
                        needs.setdefault(owner, []).append((src, h))
        reach = closure(t)
        for owner, uses in sorted(needs.items()):
            if owner not in reach and sources.get(owner):
                report.append("%s includes %s (code in %s) without linking it" % (
                    t, uses[0][1], owner))
        for direct in sorted(links.get(t, ())):
            if direct in layer and direct not in needs:
                report.append("%s links %s but includes nothing of it" % (t, direct))
    return report


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=".")
    ap.add_argument("-v", action="store_true", help="list every counted include")
    ap.add_argument("--json", action="store_true")
    ap.add_argument("--links", metavar="BUILD",
                    help="also check each client target's links against what it includes, "
                         "from BUILD/compile_commands.json")
    a = ap.parse_args()
    r = count(a.root, a.v)
    if a.json:
        print(json.dumps(r))
    else:
        print("client folder pairs including each other: %d%s" % (
            r["pairs"], (" (" + ", ".join(r["pair_list"]) + ")") if r["pairs"] else ""))
        print("platform/ or tools/ includes into non-shared client folders: %d" % r["floor"])
        print("bare includes across folders: %d (%d of them in client/)" % (
            r["bare"], r["bare_client"]))
        if r["cycles"]:
            print("client folders in include rings: " + "; ".join(r["cycles"]))
        if a.links:
            rows = link_check(a.root, a.links)
            print("targets whose links differ from their includes: %d" % len(rows))
            for row in rows:
                print("    " + row)
        if r["ambiguous"]:
            print("ambiguous includes (several files of that name): %d" % r["ambiguous"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
