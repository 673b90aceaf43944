#!/usr/bin/env python3
"""Fails on MATLAB-language constructs that GNU Octave accepts and MATLAB does not.

The toolbox, its examples, tests and benchmarks must run unchanged in MATLAB,
the users' host, and in Octave 7, where the test command runs them. This
check reads every .m file of toolbox/, examples/, tests/, bench/, sim/mex/ and sim/tests/,
removes comments and the contents of single-quoted strings, and reports each
line that still holds one of:

  a call's or a bracket's result indexed     f(x)(2)  [a b](1)  f(x){1}  [a]{1}
  Octave's output functions                  printf(  puts(  fputs(  fdisp(
  a '#' comment (or any '#' outside a string)
  '!' in any use                             !=  !x
  assignment operators                       +=  -=  *=  /=  ^=  |=  &=
  increment and decrement                    ++  --
  Octave's block ends and blocks             endfunction endif endwhile endfor
                                             endswitch end_try_catch
                                             end_unwind_protect unwind_protect
  double-quoted strings                      "text"
and, as .editorconfig asks, carriage returns, tabs in the indentation,
trailing whitespace and a missing final newline.

What it cannot see, left to review:
  - indexing a call's result by a field (f(x).name): the same text indexes
    a variable's element (s(1).name), which MATLAB accepts; only knowing
    whether f is a function tells them apart
  - a call's result indexed after a space inside brackets, [f(x) (2)]: two
    elements to MATLAB as well
  - a quote after a space outside brackets (a ') is read as a string's start,
    never as a transpose
  - functions and options only one host has (Octave's ifelse, columns,
    index, MATLAB's string functions of later releases, arguments blocks),
    default arguments, and anything decided at run time (eval, feval texts)
  - commands written in command syntax (hold on) are read as code like any

Usage: scripts/check-matlab-syntax.py [ROOT]   (the source tree; default: this
script's parent folder). --self-test checks each rule against a line it must
refuse and the whole set against lines it must accept.
Prints one line per finding and closes with "N passed, N failed" (files, and
the self-test's cases with --self-test); exits non-zero on any failure.
"""
import pathlib
import re
import sys

FOLDERS = [("toolbox", "**/*.m"), ("examples", "**/*.m"), ("tests", "**/*.m"), ("bench", "**/*.m"),
           ("sim/mex", "*.m"), ("sim/tests", "*.m")]

# rule name, pattern matched against a line's code (comments gone, strings emptied)
RULES = [
    ("indexed result", re.compile(r"[)\]]\s*[({]")),
    ("Octave output function", re.compile(r"(?<![\w.])(printf|puts|fputs|fdisp)\s*\(")),
    ("'#' comment", re.compile(r"#")),
    ("'!' operator", re.compile(r"!")),
    ("assignment operator", re.compile(r"(\+|-|\*|/|\^|\||&)=")),
    ("increment or decrement", re.compile(r"\+\+|--")),
    ("Octave block keyword", re.compile(r"(?<![\w.])(endfunction|endif|endwhile|endfor|endswitch|end_try_catch|"
                                        r"end_unwind_protect|unwind_protect(_cleanup)?)(?!\w)")),
    ("double-quoted string", re.compile(r'"')),
]

# A quote right after one of these is a transpose, anywhere else a string's start.
TRANSPOSE_AFTER = re.compile(r"[\w)\]}.']")


def code_of(line, in_brackets):
    """The line without its comment, each single-quoted string emptied to ''.

    IN_BRACKETS is how deep the line starts inside [ ] or { } (a continued
    matrix); returns the code and the depth at its end. Inside brackets,
    whitespace separates elements (it becomes a comma here), so [f(x) (2)]
    holds no indexed result.
    """
    out = []
    i = 0
    depth = in_brackets
    n = len(line)
    while i < n:
        c = line[i]
        if c == "'":
            before = out[-1] if out else ""
            if before and TRANSPOSE_AFTER.match(before):
                out.append(c)
                i += 1
                continue
            # a string: '' inside it is a quote
            i += 1
            while i < n:
                if line[i] == "'":
                    if i + 1 < n and line[i + 1] == "'":
                        i += 2
                        continue
                    break
                i += 1
            out.append("''")
            i += 1
            continue
        if c == "%":
            break
        if line.startswith("...", i):
            break
        if c in "[{":
            depth += 1
        elif c in "]}":
            depth = max(0, depth - 1)
        if c in " \t" and depth > 0:
            out.append(",")   # an element ends here, as a comma would end it
            i += 1
            continue
        out.append(c)
        i += 1
    return "".join(out), depth


def findings_of(text):
    """(line number, rule, line) for each finding in the text of one file."""
    found = []
    in_block = False
    depth = 0
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if stripped == "%{":
            in_block = True
            continue
        if in_block:
            in_block = stripped != "%}"
            continue
        code, depth = code_of(line, depth)
        for name, pattern in RULES:
            if pattern.search(code):
                found.append((number, name, line.strip()))
    return found


def layout_findings_of(raw):
    """Findings against .editorconfig's rules for .m files: LF, no tabs in
    indentation, no trailing whitespace, a final newline."""
    found = []
    text = raw.decode("utf-8", errors="replace")
    if "\r" in text:
        found.append((1, "layout", "carriage returns (the files use LF)"))
    for number, line in enumerate(text.split("\n"), 1):
        if re.match(r"^ *\t", line):
            found.append((number, "layout", "a tab in the indentation"))
        if line.rstrip("\r") != line.rstrip("\r").rstrip():
            found.append((number, "layout", "trailing whitespace"))
    if text and not text.endswith("\n"):
        found.append((text.count("\n") + 1, "layout", "no newline at the end"))
    return found


def check_tree(root):
    passed = failed = 0
    for folder, pattern in FOLDERS:
        for path in sorted((root / folder).glob(pattern)):
            raw = path.read_bytes()
            found = layout_findings_of(raw) + findings_of(raw.decode("utf-8", errors="replace"))
            for number, name, line in found:
                print(f"{path.relative_to(root)}:{number}: {name}: {line}")
            if found:
                failed += 1
            else:
                passed += 1
    return passed, failed


# Each rule against a line it must refuse; lines every rule must accept.
REFUSED = [
    ("indexed result", "x = size(a)(2);"),
    ("indexed result", "y = [a b](1);"),
    ("indexed result", "z = f(x){1};"),
    ("indexed result", "w = numel(s) (1);"),
    ("Octave output function", "printf('%d\\n', 3);"),
    ("Octave output function", "puts('a');"),
    ("Octave output function", "fdisp(stdout, x);"),
    ("'#' comment", "x = 1; # set x"),
    ("'!' operator", "if a != b"),
    ("'!' operator", "if !done"),
    ("assignment operator", "n += 1;"),
    ("assignment operator", "n -= 1;"),
    ("assignment operator", "n *= 2;"),
    ("assignment operator", "n /= 2;"),
    ("increment or decrement", "n++;"),
    ("Octave block keyword", "endfunction"),
    ("Octave block keyword", "  endif"),
    ("Octave block keyword", "endwhile"),
    ("Octave block keyword", "endfor"),
    ("Octave block keyword", "end_try_catch"),
    ("Octave block keyword", "end_unwind_protect"),
    ("Octave block keyword", "unwind_protect"),
    ("double-quoted string", 'x = "text";'),
]
ACCEPTED = [
    "fprintf('%d passed, # %s != +=\\n', n, 'a');   % printf( ! # endif \"q\"",
    "x = a'; y = [a' b']'; z = {c{1}(2), s.f(1).g};",
    "labels = [labels, {'F(3)(2)'}]; t = 'it''s \"quoted\" ! #';",
    "v = [f(x) (2)]; m = [a(1) [2 3]];",
    "if a ~= b && ~done, n = n + 1; end",
    "value = vx_getfield(s, 'name'); k = x.';",
    "y = sprintf('%s', 'end_try_catch endfunction'); % endwhile",
    "r = x(1) - -1; w = [1 -1];",
    "result = some_function(a, ... (x)(2) printf(",
]


def self_test():
    passed = failed = 0
    for rule, line in REFUSED:
        names = [name for _, name, _ in findings_of(line)]
        if rule in names:
            passed += 1
        else:
            failed += 1
            print(f"self-test: '{rule}' not found in: {line} (found: {names})")
    for line in ACCEPTED:
        found = findings_of(line)
        if found:
            failed += 1
            print(f"self-test: a finding in an accepted line: {line} ({[name for _, name, _ in found]})")
        else:
            passed += 1
    for raw in [b"x = 1;\r\n", b"\tx = 1;\n", b"x = 1; \n", b"x = 1;"]:
        if layout_findings_of(raw):
            passed += 1
        else:
            failed += 1
            print(f"self-test: no layout finding in {raw!r}")
    if layout_findings_of(b"x = 1;\n  y = 2;\n"):
        failed += 1
        print("self-test: a layout finding in a well laid out file")
    else:
        passed += 1
    block = "%{\nx = a != b;\n%}\ny = 1;"
    if findings_of(block):
        failed += 1
        print("self-test: a block comment was checked as code")
    else:
        passed += 1
    return passed, failed


def main(argv):
    if "--self-test" in argv:
        passed, failed = self_test()
    else:
        roots = [a for a in argv[1:] if not a.startswith("--")]
        root = pathlib.Path(roots[0]) if roots else pathlib.Path(__file__).resolve().parent.parent
        passed, failed = check_tree(root.resolve())
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
