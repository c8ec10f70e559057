#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks that no plain connection reaches a handler that may throw.

Every handler that may raise AppError must run inside the error guard
(ui::connect, or ui::guarded around a lambda's body): an exception that
leaves a slot called from the event loop ends the program. This reads the
product code as text, finds the functions that may throw (a `throw` in
their body, or a call of such a function, by name, to a fixed point) and
flags every plain connect(), QTimer::singleShot() and
QMetaObject::invokeMethod() whose handler is one of them or a lambda that
calls one. Names are matched without their class, so the check errs on the
side of asking for the guard. Exits 1 when it finds any."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
FOLDERS = ["app", "dialogs", "pane", "settings", "onvif", "stream", "platform"]
# The guard itself, and what only wraps it.
SKIP = {"platform/ui/Connect.h"}

KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "catch", "static_cast", "const_cast",
            "reinterpret_cast", "dynamic_cast", "qobject_cast", "emit", "new", "delete", "throw", "decltype"}


def strip_comments_and_strings(text):
    """Blanks comments and string literals, keeping line breaks and offsets."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching(text, start, open_ch, close_ch):
    """The index just past the bracket that closes the one at `start`."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == open_ch:
            depth += 1
        elif text[i] == close_ch:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def without_guarded(body):
    """The body with every ui::guarded(...) call taken out: what runs in it is guarded."""
    while True:
        m = re.search(r"\bui::guarded\s*\(", body)
        if not m:
            return body
        end = matching(body, m.end() - 1, "(", ")")
        body = body[:m.start()] + " " * (end - m.start()) + body[end:]


def calls(body):
    """The functions a body calls by name: unqualified or qualified with a class
    or namespace (X::name), never those called on another object (a->name(),
    a.name()), whose class the text does not tell."""
    found = set()
    for m in re.finditer(r"(?<![\w.>])((?:\w+::)*)([A-Za-z_]\w*)\s*\(", body):
        if m.group(2) in KEYWORDS:
            continue
        found.add((m.group(1).rstrip(":").split("::")[-1] if m.group(1) else "", m.group(2)))
    return found


DEFINITION = re.compile(r"(?:\b(\w+)::)?~?\b(\w+)\s*\(")


def functions(text):
    """(class, name, body) of every function defined in the text; the class is
    empty for a free function."""
    found = []
    for m in DEFINITION.finditer(text):
        name = m.group(2)
        if name in KEYWORDS:
            continue
        close = matching(text, m.end() - 1, "(", ")")
        rest = text[close:close + 300]
        head = re.match(r"\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?(?:->\s*[\w:<>&* ]+)?"
                        r"(?::\s*[^{;]*?)?\{", rest)
        if not head:
            continue
        # A call inside an expression is followed by ";" or ")" long before a
        # brace: only definitions reach "{" this way.
        before = text[max(0, m.start() - 1):m.start()]
        if before and (before.isalnum() or before in "._>"):
            continue
        brace = close + head.end() - 1
        end = matching(text, brace, "{", "}")
        found.append((m.group(1) or "", name, text[brace:end]))
    return found


def handler_of(args):
    """The handler among a connection's arguments: its name, or a lambda's body."""
    last = args[-1].strip()
    m = re.match(r"(?:qOverload<[^>]*>\()?&\s*[\w:]*::(\w+)\)?$", last)
    if m:
        return m.group(1), None
    if last.startswith("["):
        brace = last.find("{")
        if brace >= 0:
            return None, last[brace:]
    return None, None


def split_args(text):
    """A call's arguments, split at the commas outside brackets."""
    args, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        if c == "," and depth == 0:
            args.append(text[start:i])
            start = i + 1
    args.append(text[start:])
    return args


def enclosing_class(text, at):
    """The class of the member function the offset lies in ("" for none)."""
    owner = ""
    for m in re.finditer(r"\b(\w+)::~?\w+\s*\([^;{}]*\)\s*(?:const\s*)?(?::[^{;]*)?\{", text[:at]):
        owner = m.group(1)
    return owner


CONNECTION = re.compile(r"(?<![\w:])(?:QObject::)?(connect|QTimer::singleShot|QMetaObject::invokeMethod)\s*\(")


def main():
    files = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in (".cpp", ".h") and str(path.relative_to(root)) not in SKIP:
                files.append(path)
    texts = {p: strip_comments_and_strings(p.read_text(encoding="utf-8")) for p in files}

    # Each function by (class, name); a call resolves to its own class's
    # member, else to a free function of that name.
    bodies = {}
    classes_of = {}
    for path, text in texts.items():
        for cls, name, body in functions(text):
            bodies.setdefault((cls, name), []).append(without_guarded(body))
            classes_of.setdefault(name, set()).add(cls)

    def resolve(caller_class, callee):
        qualifier, name = callee
        if qualifier:
            return (qualifier, name)
        if (caller_class, name) in bodies:
            return (caller_class, name)
        return ("", name)

    throwing = {key for key, bs in bodies.items() if any(re.search(r"\bthrow\b|rethrow_exception", b) for b in bs)}
    changed = True
    while changed:
        changed = False
        for key, bs in bodies.items():
            if key in throwing:
                continue
            if any(resolve(key[0], c) in throwing for b in bs for c in calls(b)):
                throwing.add(key)
                changed = True

    problems = []
    for path, text in texts.items():
        for m in CONNECTION.finditer(text):
            # ui::connect and disconnect are not plain connections.
            if text[max(0, m.start() - 4):m.start()].endswith("ui::") or text[m.start() - 3:m.start()] == "dis":
                continue
            end = matching(text, m.end() - 1, "(", ")")
            args = split_args(text[m.end():end - 1])
            if m.group(1) == "QMetaObject::invokeMethod" and len(args) >= 2:
                args = args[:2]
            name, lambda_body = handler_of(args)
            owner = enclosing_class(text, m.start())
            reached = set()
            if name and any((cls, name) in throwing for cls in classes_of.get(name, ())):
                reached = {name}
            elif lambda_body is not None:
                reached = {c[1] for c in calls(without_guarded(lambda_body)) if resolve(owner, c) in throwing}
            if reached:
                line = text.count("\n", 0, m.start()) + 1
                problems.append(f"{path.relative_to(root)}:{line}: a plain {m.group(1)} reaches "
                                f"{', '.join(sorted(reached))}, which may throw: use ui::connect or ui::guarded")
    for p in problems:
        print("connect:", p, file=sys.stderr)
    print(f"connections: {len(throwing)} functions may throw; {len(problems)} plain connections reach one")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
