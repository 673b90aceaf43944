#!/usr/bin/env python3
"""Fails on a call of the toolbox that reaches a module it may not call.

The toolbox's modules and the order between them are the table under
"Toolbox layout" in README.md: each row a module (a file-name prefix such as
`edf_`; `vx_` is the public functions of toolbox/), what it holds and the
modules it may call ("nothing", or "every module"). This check reads that table, gives every
.m file of toolbox/ and toolbox/private/ the module of the longest prefix
that starts its name, and reads each file's code (comments and the contents
of single-quoted strings removed) for the names of the toolbox's functions
it calls, function handles included; the file's own local functions shadow
a toolbox function of the same name. It reports:

  a call into a module that is neither the caller's own nor one it may call,
  naming the caller and the callee
  a file whose name starts with no module's prefix
  a module of the table that holds no file

What it cannot see, left to review: calls made through a text (feval of a
name built at run time) and a variable that happens to carry a function's
name.

Usage: scripts/check-toolbox-layers.py [ROOT]   (the source tree; default:
this script's parent folder). --self-test runs the check on a scratch tree
where a low module calls a high one, and on one where every call is allowed.
Prints one line per finding and closes with "N passed, N failed" (one count
per file checked, and per case with --self-test); exits non-zero on any
failure.
"""
import contextlib
import io
import pathlib
import re
import sys
import tempfile

HEADING = "## Toolbox layout"
ROW = re.compile(r"^\|\s*`(\w+_)`[^|]*\|[^|]*\|([^|]*)\|\s*$")


def read_table(readme):
    """The modules, in the table's order, and what each may call."""
    text = readme.read_text(encoding="utf-8")
    if HEADING not in text:
        raise SystemExit(f"{readme}: no section '{HEADING}'")
    section = text.split(HEADING, 1)[1].split("\n## ", 1)[0]
    allowed = {}
    everything = []
    for line in section.splitlines():
        match = ROW.match(line)
        if match:
            allowed[match.group(1)] = set(re.findall(r"`(\w+_)`", match.group(2)))
            if "every module" in match.group(2):
                everything.append(match.group(1))
    if not allowed:
        raise SystemExit(f"{readme}: the section '{HEADING}' holds no table of modules")
    for module in everything:
        allowed[module] = set(allowed)
    return allowed


def code_of(path):
    """The file's code: comments and the insides of single-quoted strings gone."""
    lines = []
    in_block = False
    for line in path.read_text(encoding="utf-8").splitlines():
        stripped = line.strip()
        if stripped == "%{":
            in_block = True
            continue
        if stripped == "%}":
            in_block = False
            continue
        if in_block:
            continue
        # a quote after a name, a closing bracket or a quote transposes
        line = re.sub(r"(?<![\w)\]}'.])'[^'\n]*'", "''", line)
        lines.append(line.split("%", 1)[0])
    return "\n".join(lines)


def module_of(name, modules):
    found = [m for m in modules if name.startswith(m)]
    return max(found, key=len) if found else None


def check_tree(root):
    toolbox = root / "toolbox"
    allowed = read_table(root / "README.md")
    files = {p.stem: p for p in sorted(toolbox.glob("*.m")) + sorted((toolbox / "private").glob("*.m"))}
    files.pop("Contents", None)
    passed = failed = 0
    used = set()
    for name, path in files.items():
        module = module_of(name, allowed)
        if module is None:
            print(f"{path.relative_to(root)}: {name} starts with no module's prefix of README.md's {HEADING}")
            failed += 1
            continue
        used.add(module)
        code = code_of(path)
        local = set(re.findall(r"^\s*function\b[^=\n]*?=?\s*(\w+)\s*(?:\(|$)", code, re.M))
        problems = []
        for callee in sorted(set(re.findall(r"(?<![\w.])([A-Za-z]\w*)", code)) & set(files) - {name} - local):
            target = module_of(callee, allowed)
            if target is None or target == module or target in allowed[module]:
                continue
            problems.append(f"{path.relative_to(root)}: {name} ({module}) calls {callee} ({target}), "
                            f"which {module} may not call")
        for problem in problems:
            print(problem)
        if problems:
            failed += 1
        else:
            passed += 1
    for module in allowed:
        if module not in used:
            print(f"README.md: the module {module} of {HEADING} holds no file")
            failed += 1
    return passed, failed


def self_test():
    table = ("# t\n\n" + HEADING + "\n\n| module | holds | may call |\n|---|---|---|\n"
             "| `vx_` | public | every module |\n| `high_` | above | `low_` |\n| `low_` | below | nothing |\n\n## Next\n")
    cases = [
        # what the tree holds, whether it must pass, what the finding must name
        ({"vx_run.m": "function vx_run()\n  high_do(); low_do();\nend\n",
          "private/high_do.m": "function high_do()\n  x = @low_do; % high_do calls nothing else\nend\n",
          "private/low_do.m": "function low_do()\n  disp('high_do');\nend\n"}, True, ""),
        ({"vx_run.m": "function vx_run()\n  high_do();\nend\n",
          "private/high_do.m": "function high_do()\n  low_do();\nend\n",
          "private/low_do.m": "function low_do()\n  high_do();\nend\n"}, False, "low_do (low_) calls high_do (high_)"),
        ({"vx_run.m": "function vx_run()\n  high_do(); low_do();\nend\n",
          "private/high_do.m": "function high_do()\nend\n",
          "private/low_do.m": "function low_do()\n  vx_run();\nend\n"}, False, "low_do (low_) calls vx_run (vx_)"),
        ({"vx_run.m": "function vx_run()\n  high_do(); low_do(); odd_one();\nend\n",
          "private/high_do.m": "function high_do()\nend\n",
          "private/low_do.m": "function low_do()\nend\n",
          "private/odd_one.m": "function odd_one()\nend\n"}, False, "odd_one starts with no module's prefix"),
        ({"vx_run.m": "function vx_run()\n  low_do();\nend\n",
          "private/low_do.m": "function low_do()\n  high_do();\nend\n\nfunction high_do()\nend\n"}, False,
         "the module high_ of"),
    ]
    passed = failed = 0
    for number, (tree, must_pass, named) in enumerate(cases, 1):
        with tempfile.TemporaryDirectory() as scratch:
            root = pathlib.Path(scratch)
            (root / "toolbox" / "private").mkdir(parents=True)
            (root / "README.md").write_text(table, encoding="utf-8")
            for relative, text in tree.items():
                (root / "toolbox" / relative).write_text(text, encoding="utf-8")
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                _, found = check_tree(root)
            ok = (found == 0) if must_pass else (found > 0 and named in out.getvalue())
        if ok:
            passed += 1
        else:
            failed += 1
            print(f"self-test case {number}: expected {'no finding' if must_pass else named!r}, got:\n"
                  f"{out.getvalue()}")
    return passed, failed


def main(argv):
    if argv[1:2] == ["--self-test"]:
        passed, failed = self_test()
        print(f"self-test: {passed} passed, {failed} failed")
    else:
        root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
        passed, failed = check_tree(root)
        print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
