#!/usr/bin/env python3
"""The instructions of a module's functions in a form two builds can be
diffed: addresses as offsets from each function's start, branch targets
inside it as @offset, and each %rip-relative operand as the 16 bytes it
reads. With --loops, each function's loops (backward branches) and their
lengths instead; with --body START END, only the instructions from offset
START to END of the matching function (a loop's, say).

Usage: bench/loop-listing.py MODULE FUNCTION_REGEX [--loops | --body START END]
e.g. the 44.1 kHz loop before and after a change:
  bench/loop-listing.py old/Dav.so 'runSampleLoop<\\(OutputMode\\)0>' --loops
  bench/loop-listing.py old/Dav.so 'runSampleLoop<\\(OutputMode\\)0>' --body 1784 2442 > old.txt
  (the same for the new build) and diff old.txt new.txt
"""
import re
import subprocess
import sys

module, pattern = sys.argv[1], re.compile(sys.argv[2])
mode = sys.argv[3] if len(sys.argv) > 3 else ""
data = open(module, "rb").read()
sections = []
for line in subprocess.run(["readelf", "-SW", module], capture_output=True, text=True).stdout.splitlines():
    m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+PROGBITS\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)", line)
    if m:
        sections.append((int(m.group(2), 16), int(m.group(3), 16), int(m.group(4), 16)))


def bytes_at(address, n=16):
    for base, offset, size in sections:
        if base <= address < base + size:
            return data[offset + address - base: offset + min(address - base + n, size)].hex()
    return "?"


functions, name, start = {}, None, None
listing = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-C", module], capture_output=True, text=True).stdout
for line in listing.splitlines():
    m = re.match(r"^([0-9a-f]+) <(.*)>:$", line)
    if m:
        name, start = (m.group(2), int(m.group(1), 16)) if pattern.search(m.group(2)) else (None, None)
        if name:
            functions[name] = []
        continue
    m = re.match(r"^\s*([0-9a-f]+):\t(.*)$", line) if name else None
    if not m:
        continue
    address, instruction = int(m.group(1), 16), m.group(2)
    comment = re.search(r"#\s*([0-9a-f]+)\b", instruction)
    if "(%rip)" in instruction and comment:
        instruction = re.sub(r"-?0x[0-9a-f]+\(%rip\)", "[%s]" % bytes_at(int(comment.group(1), 16)), instruction)
    instruction = re.sub(r"\s*#.*$", "", instruction).rstrip()

    def target(t, start=start):
        value, symbol = int(t.group(1), 16), t.group(2)
        inside = "+0x" in symbol and 0 <= value - start < 1 << 20
        return "@%d" % (value - start) if inside else "<%s>" % re.sub(r"\+0x[0-9a-f]+$", "", symbol)

    functions[name].append((address - start, re.sub(r"\b([0-9a-f]+) <(.*)>$", target, instruction)))

for name, instructions in functions.items():
    if mode != "--body":
        print("==", name)
    if mode == "--loops":
        offsets = [o for o, _ in instructions]
        for offset, instruction in instructions:
            m = re.search(r"@(\d+)$", instruction)
            if m and instruction.startswith("j") and int(m.group(1)) <= offset:
                first = int(m.group(1))
                print("  loop %d..%d: %d instructions" % (first, offset, sum(first <= o <= offset for o in offsets)))
    elif mode == "--body":
        low, high = int(sys.argv[4]), int(sys.argv[5])
        for offset, instruction in instructions:
            if low <= offset <= high:
                print(instruction)
    else:
        for offset, instruction in instructions:
            print("%d\t%s" % (offset, instruction))
