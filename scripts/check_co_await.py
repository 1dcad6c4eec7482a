#!/usr/bin/env python3
"""Lists co_await expressions that build an object in place.

g++ 12 mis-handles temporaries that live across the suspension of a co_await: a capturing lambda
(or the std::function made from it), a braced list, and objects built by a call inside the
expression are destroyed twice or too early once the coroutine resumes. The rule: the arguments of
an awaited call are names, literals or std::move(name); anything else is bound to a named local
first. Exit status 1 when a site is found; the sites are printed as file:line: text.

It also lists a co_return that names a data member (_name, m_name, this->name): QCoro's Task takes a
non-const lvalue through a forwarding overload that std::moves it, which leaves the member empty.
Return a named local copy instead.
"""
import pathlib
import re
import sys

ROOTS = ["app", "kit", "plugins", "engine", "host", "backend", "tests", "bench"]
LAMBDA = re.compile(r"\[[^\[\]]*\]\s*(\(|\{|mutable\b|->)")
FUNCTION = re.compile(r"\bstd::function\s*<")
MEMBER_RETURN = re.compile(r"\bco_return\s+(?:this\s*->\s*\w+|_\w+|m_\w+)\s*;")


def strip(text):
    """Blanks out comments, string and character literals, keeping offsets and newlines."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i-1].isalnum() or text[i-1] == '_') or text[i-1] in 'u8LU'):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                i += 1
                continue
            end = ")" + m.group(1) + '"'
            j = text.find(end, i + m.end())
            j = n if j < 0 else j + len(end)
        elif c in "\"'":
            if c == "'" and i > 0 and text[i-1].isdigit() and text[i+1:i+2].isalnum():  # digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j += 1
        else:
            i += 1
            continue
        for k in range(i, min(j, n)):
            if out[k] != "\n":
                out[k] = " "
        i = j
    return "".join(out)


def operand(code, start):
    """The text of the co_await expression beginning at start, up to its end."""
    depth = 0
    i = start
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                break
        elif c == ":" and (code.startswith("::", i) or code[i - 1] == ":"):
            pass
        elif depth == 0 and c in ";,?:":
            break
        i += 1
    return code[start:i]


def last_arguments(expr):
    """The argument list of the call the expression ends with ("" when it ends with no call)."""
    expr = expr.rstrip()
    if not expr.endswith(")"):
        return ""
    depth = 0
    for i in range(len(expr) - 1, -1, -1):
        if expr[i] == ")":
            depth += 1
        elif expr[i] == "(":
            depth -= 1
            if depth == 0:
                return expr[i + 1:-1]
    return ""


def builds_in_place(expr):
    if LAMBDA.search(expr) or "{" in expr or FUNCTION.search(expr):
        return True
    args = re.sub(r"\bstd::move\s*\(\s*[\w.>-]+\s*\)", "name", last_arguments(expr))
    return any(c in args for c in "([{")


def main():
    base = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    found = 0
    for root in ROOTS:
        for path in sorted((base / root).rglob("*")):
            if path.suffix not in (".cpp", ".h") or "build" in path.parts:
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            code = strip(text)
            for m in re.finditer(r"\bco_await\b", code):
                expr = operand(code, m.end())
                if builds_in_place(expr):
                    line = code.count("\n", 0, m.start()) + 1
                    print(f"{path.relative_to(base)}:{line}: {text.splitlines()[line - 1].strip()}")
                    found += 1
            for m in MEMBER_RETURN.finditer(code):
                line = code.count("\n", 0, m.start()) + 1
                print(f"{path.relative_to(base)}:{line}: {text.splitlines()[line - 1].strip()}")
                found += 1
    if found:
        print(f"{found} co_await expression(s) build an object in place or co_return(s) move a member",
              file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
