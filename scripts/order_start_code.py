#!/usr/bin/env python3
"""Writes app/abi/start_code.ld and host/start_code.ld: the functions of libApp.so and of the vornix
executable that a start runs, placed together in each.

The kernel maps a library's code into a process in aligned blocks around each page it runs (fault
around), so a few hundred small functions spread over libApp's 4 MB of code (or the executable's 2 MB)
keep most of it resident. Linked next to each other they take a few hundred KB. The lists are measured:
the program is started as the start-up benchmark starts it (an empty home of its own, offscreen, first
frame reported), under valgrind's callgrind, and every function of either object that ran until a few
seconds after the first frame is written out as the input section the compiler gave it
(-ffunction-sections).

Run it after a build when the start's code has changed much (bench/startup BM_MemoryAfterTheWindow
shows it). A function renamed since is only left out of the block; nothing else depends on the list.

    scripts/order_start_code.py [build-folder]      (default: build)
"""
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
SETTLE_SECONDS = 6  # the memory figure is read 5 s after the first frame
RUNS = 2  # what a start runs varies a little with timing: the union of a few runs is kept
# (object in the build's bin folder, a function every start runs in it, the list written for it)
OBJECTS = [
    ("libApp.so", "vx_app_main", ROOT / "app" / "abi" / "start_code.ld"),
    ("vornix", "main", ROOT / "host" / "start_code.ld"),
]


def environment(home):
    env = dict(os.environ)
    runtime = home / "runtime"
    runtime.mkdir(mode=0o700)
    env.update(HOME=str(home), XDG_DATA_HOME=str(home / "share"), XDG_CONFIG_HOME=str(home / "config"),
               XDG_CACHE_HOME=str(home / "cache"), XDG_RUNTIME_DIR=str(runtime),
               VORNIX_REPORT_FIRST_FRAME="1", VORNIX_STARTUP_DIALOG="print", QT_QPA_PLATFORM="offscreen")
    return env


def profile(program, work):
    """Runs `program` under callgrind; returns the dump taken SETTLE_SECONDS after its first frame."""
    home = work / "home"
    home.mkdir()
    out = work / "callgrind.out"
    command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}.%p", "--dump-instr=no",
               "--compress-strings=no", "--compress-pos=no", "--demangle=no", str(program)]
    with open(work / "stdout.txt", "wb") as stdout, open(work / "stderr.txt", "wb") as stderr:
        process = subprocess.Popen(command, env=environment(home), stdout=stdout, stderr=stderr)
    deadline = time.monotonic() + 180
    while b"vornix-first-frame content" not in (work / "stdout.txt").read_bytes():
        if process.poll() is not None or time.monotonic() > deadline:
            process.kill()
            sys.exit(f"{program} showed no first frame under valgrind (see {work}/stderr.txt)")
        time.sleep(0.1)
    time.sleep(SETTLE_SECONDS)
    subprocess.run(["callgrind_control", "--dump", str(process.pid)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    dump = pathlib.Path(f"{out}.{process.pid}.1")
    for _ in range(600):
        if dump.exists() and dump.stat().st_size > 0 and b"totals:" in dump.read_bytes()[-4096:]:
            break
        time.sleep(0.1)
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=120)
    return dump


def functions_run(dump, library):
    """The names (mangled) of the functions of `library` with cost in a callgrind dump.

    Valgrind takes an object's code to be its .text section alone, so the block this script has
    placed ahead of it is counted under no object ("???"), but by the function's own name; those
    names are kept too, and symbols() tells which of them are the library's."""
    names, current = set(), None
    with open(dump, errors="replace") as f:
        for line in f:
            if line.startswith("ob="):
                current = line[3:].strip()
            elif line.startswith("fn=") and current and (current.endswith("/" + library) or current == "???"):
                # "name'2" is callgrind's name for a recursion level of name.
                names.add(re.sub(r"'\d+$", "", line[3:].strip()))
    return names


def symbols(library):
    """address -> names, and the set of all names, of the code symbols of `library`."""
    nm = subprocess.run(["nm", "--defined-only", str(library)], check=True, capture_output=True, text=True)
    at, every = {}, set()
    for line in nm.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tTwW":
            at.setdefault(int(parts[0], 16), set()).add(parts[2])
            every.add(parts[2])
    return at, every


def sections(ran, at, every):
    """The input sections that hold the functions in `ran`, as -ffunction-sections names them."""
    address = {name: a for a, names in at.items() for name in names}
    out = set()
    for name in ran:
        if name not in address:
            continue  # not a symbol of the library (callgrind's own names for unnamed code)
        # A constructor or destructor and its aliases (C1/C2, D1/D2) share one body and one section,
        # which is named after one of them.
        for alias in at[address[name]]:
            if alias.endswith(".cold"):
                # The unlikely part of a function that ran: GCC puts it in .text.unlikely.<function>.
                out.add(".text.unlikely." + alias[: -len(".cold")])
                continue
            out.update({".text." + alias, ".text.startup." + alias, ".text.hot." + alias})
            if alias + ".cold" not in every:
                out.add(".text.unlikely." + alias)  # a function GCC placed whole with the unlikely ones
    return sorted(out)


def write(names, library, output):
    lines = [
        f"/* Generated by scripts/order_start_code.py: the code of {library} that a start runs, in one",
        "   block at the head of its code, so that a start maps few of its pages. A name that",
        "   matches nothing is skipped by the linker. */",
        "SECTIONS",
        "{",
        "  .text.at_start :",
        "  {",
    ]
    lines += [f"    *({name})" for name in names]
    lines += ["  }", "}", "INSERT BEFORE .text;", ""]
    output.write_text("\n".join(lines))


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
    program = build / "bin" / "vornix"
    for tool in ("valgrind", "callgrind_control", "nm"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed")
    ran = {library: set() for library, _, _ in OBJECTS}
    for _ in range(RUNS):
        with tempfile.TemporaryDirectory() as work:
            dump = profile(program, pathlib.Path(work))
            for library, entry, _ in OBJECTS:
                once = functions_run(dump, library)
                if entry not in once:
                    sys.exit(f"the profile holds no {entry}: {len(once)} functions of {library}; run again")
                ran[library] |= once
    for library, _, output in OBJECTS:
        at, every = symbols(build / "bin" / library)
        names = sections(ran[library], at, every)
        write(names, library, output)
        print(f"{len(ran[library])} functions of {library} ran; {len(names)} section names written to {output}")


if __name__ == "__main__":
    main()
