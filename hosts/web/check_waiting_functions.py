#!/usr/bin/env python3
"""Checks the list of functions that Asyncify instruments against the linked
page. The functions that can be on the stack while the game waits are the
waits that unwind (emscripten_sleep, fsync), the PC's device calls that
reach the host's waits through its virtual functions, and every function
that calls one of those, directly or through an invoke_* helper (a call
that may throw). A function missing from the list would be unwound and
never rewound, and the page would break where it waits; one listed that is
none of these only makes the download larger.

  check_waiting_functions.py [--update] WASM SYMBOL_MAP LIST

WASM is the linked quobs.wasm, SYMBOL_MAP the file --emit-symbol-map wrote
beside it (index:name, imports first), LIST waiting_functions.txt. Exits 1
naming what is missing or to spare; --update writes the list instead,
keeping its comment lines.
"""
import re
import subprocess
import sys

# Imports that unwind the stack when the page waits.
WAITS = {"emscripten_sleep", "__wasi_fd_sync", "quobs_page_wait_until"}
# The PC's device calls that reach the host's waits (Host::wait_until,
# keyboard_polled, mouse_polled) through a virtual call, and the DOS's
# file reads that reach one through their hook: calls the wasm's text
# does not resolve.
VIRTUAL_WAITERS = {
    "quobs::pc::Pc::wait_retrace_bit(bool)",
    "quobs::pc::Pc::read_key()",
    "quobs::pc::Pc::key_waiting()",
    "quobs::pc::Pc::int33(quobs::pc::MouseRegs&)",
    # The page takes its turn as each file is read (Dos::on_read).
    "quobs::pc::Dos::read_file(std::__2::basic_string_view<char, std::__2::char_traits<char> >) const",
}


def unescape(name):
    # The name section writes "(", ",", " " and the like as \28, \2c, \20.
    return re.sub(r"\\([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), name)


def main():
    args = sys.argv[1:]
    update = args[:1] == ["--update"]
    if update:
        args = args[1:]
    wasm, symbol_map, listed_file = args
    symbols = {}
    for line in open(symbol_map, encoding="utf-8"):
        index, _, name = line.rstrip("\n").partition(":")
        symbols[int(index)] = unescape(name)
    comments, listed = [], set()
    for line in open(listed_file, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("#"):
            comments.append(line)
        elif line.strip():
            listed.add(line.strip())

    text = subprocess.run(["wasm-dis", wasm], check=True, capture_output=True, text=True).stdout
    lines = text.split("\n")
    imports = sum(1 for l in lines if re.match(r' \(import "[^"]*" "[^"]*" \(func ', l))

    def name_of(ref):
        # $fimport$N is import N; $N the N-th function defined, after the imports.
        m = re.fullmatch(r"fimport\$(\d+)", ref)
        index = int(m.group(1)) if m else int(ref) + imports if ref.isdigit() else None
        return symbols.get(index, ref) if index is not None else ref

    table = {}
    for line in lines:
        m = re.match(r" \(elem \(i32\.const (\d+)\) (.*)\)$", line)
        if m:
            for k, ref in enumerate(m.group(2).split()):
                table[int(m.group(1)) + k] = name_of(ref.lstrip("$"))

    callers = {}  # callee -> the functions that call it
    current = None
    for i, line in enumerate(lines):
        m = re.match(r" \(func \$(\S+)", line)
        if m:
            current = name_of(m.group(1))
            continue
        m = re.search(r"\(call \$(\S+)", line)
        if not m or current is None:
            continue
        callee = name_of(m.group(1))
        if re.match(r"(legalimport\$)?invoke_", callee):
            slot = re.match(r"\s*\(i32\.const (\d+)\)", lines[i + 1])
            if not slot:
                continue  # a pointer held in memory: a virtual call, checked by hand
            callee = table.get(int(slot.group(1)), callee)
        callers.setdefault(callee, set()).add(current)

    waiting = set()
    todo = [name for name in WAITS | VIRTUAL_WAITERS]
    while todo:
        for caller in callers.get(todo.pop(), ()):
            if caller not in waiting and not caller.startswith("legalfunc$"):
                waiting.add(caller)
                todo.append(caller)
    waiting |= {name for name in VIRTUAL_WAITERS if name in symbols.values()}

    if update:
        with open(listed_file, "w", encoding="utf-8") as out:
            out.write("\n".join(comments + sorted(waiting)) + "\n")
        return 0
    missing, spare = waiting - listed, listed - waiting
    for what, names in (("reach a wait of the page and are not listed", missing),
                        ("are listed but do not reach a wait in this build", spare)):
        if names:
            print(f"{listed_file}: these functions {what}:")
            for name in sorted(names):
                print("  " + name)
    if missing or spare:
        print(f"(hosts/web/check_waiting_functions.py --update {wasm} {symbol_map} {listed_file} "
              "writes the list this build needs)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
