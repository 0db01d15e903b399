#!/usr/bin/env python3
"""Runs every command line the README's shell blocks and the manual pages' EXAMPLES show, in
order, in a scratch folder holding the files they name, and checks that each exits 0.

A line that builds, installs or needs root is listed in NOT_RUN with where it is checked
instead; a line matching no entry there is run, so a new example is tested as soon as it is
written. Servers started with `&` run in a network namespace of their own (unshare -rn), so the
ports the examples name are free, and are stopped by process id when their block ends.

Usage: documented-commands.py BIN_DIR SOURCE_DIR
"""
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

# (pattern, where the line is checked instead)
NOT_RUN = [
    (r"^bash scripts/install-deps", "installs packages: Scripts.InstallDepsNeverRemovesAPackage"),
    (r"^cmake ", "builds or installs: CI's test, package and install runs"),
    (r"^sudo ", "installs into the system: scripts/check-package"),
    (r"^g\+\+ .*pkg-config", "the installed library's example: scripts/check-install"),
    (r"^\./lookup ", "the installed library's example: scripts/check-install"),
]
IN_CI = os.environ.get("CI") == "true"


def readme_commands(path):
    """(line number, command) of each line in the ```sh blocks."""
    commands, inside = [], False
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if line.startswith("```"):
            inside = line.strip() == "```sh" if not inside else False
            continue
        if inside and line.strip():
            commands.append((number, line.strip()))
    return commands


def man_commands(path):
    """(line number, command) of each example command line: the lines after `$ ` in a block
    that marks its commands so (the rest being output), else every line of the block."""
    blocks, block, section = [], None, None
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if line.startswith(".SH"):
            section = line[3:].strip().strip('"')
            continue
        if section != "EXAMPLES":
            continue
        if line in (".EX", ".nf"):
            block = []
        elif line in (".EE", ".fi"):
            blocks.append(block)
            block = None
        elif block is not None:
            block.append((number, line.replace("\\-", "-").replace("\\(aq", "'")))
    commands = []
    for block in blocks:
        marked = any(text.startswith("$ ") for _, text in block)
        for number, text in block:
            if marked and text.startswith("$ "):
                commands.append((number, text[2:]))
            elif not marked and text.strip():
                commands.append((number, text))
    return commands


def write_stardict(stem, entries, title):
    """A StarDict dictionary: NAME.ifo, NAME.idx (word, 0, offset, size), NAME.dict."""
    data, index = b"", b""
    for word, definition in sorted(entries, key=lambda e: e[0].lower()):
        text = definition.encode()
        index += word.encode() + b"\0" + struct.pack(">II", len(data), len(text))
        data += text
    with open(stem + ".dict", "wb") as f:
        f.write(data)
    with open(stem + ".idx", "wb") as f:
        f.write(index)
    with open(stem + ".ifo", "w") as f:
        f.write("StarDict's dict ifo file\nversion=2.4.2\n"
                f"wordcount={len(entries)}\nidxfilesize={len(index)}\n"
                f"bookname={title}\nsametypesequence=m\n")


def make_fixtures(folder, source, bin_dir):
    """The files the examples name, beside the bundled examples."""
    shutil.copytree(os.path.join(source, "examples"), os.path.join(folder, "examples"),
                    ignore=shutil.ignore_patterns("*.dql"))
    shutil.copy(os.path.join(source, "examples", "animals.txt"), os.path.join(folder, "animals.txt"))
    shutil.copy(os.path.join(source, "examples", "animals.txt"), os.path.join(folder, "english.txt"))
    shutil.copy(os.path.join(source, "examples", "gbk.txt"), os.path.join(folder, "chinese.txt"))
    sources = {
        "english": "English\nA few words\nhouse\na building to live in\nHaus\nGerman for house\n",
        "german": "Deutsch\nEin paar Wörter\nHaus\nein Gebäude zum Wohnen\n",
    }
    for name, text in sources.items():
        # qlgen names the dictionary after its source: english gives english.dql.
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)
        subprocess.run([os.path.join(bin_dir, "qlgen"), name], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, "words.tab"), "w") as f:
        f.write("hello\ta greeting\nworld\tall there is\n")
    write_stardict(os.path.join(folder, "english"), [("hello", "a greeting"), ("house", "a home")],
                   "English")


def port_open(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


def run_block(name, commands, folder, env, isolated):
    """Runs one file's commands in order; returns the failures and how many ran."""
    failures, servers, ran = [], [], 0
    try:
        for number, command in commands:
            where = f"{name}:{number}: {command}"
            reason = next((why for pattern, why in NOT_RUN if re.search(pattern, command)), None)
            if reason:
                print(f"not run: {where} ({reason})")
                continue
            if command.endswith("&"):
                if not isolated:
                    message = f"{where}: not run: no network namespace of our own (unshare -rn)"
                    (failures.append if IN_CI else print)(message)
                    continue
                ports = [int(p) for p in re.findall(r"127\.0\.0\.1:(\d+)", command)]
                server = subprocess.Popen(["bash", "-c", "exec " + command.rstrip("& ")],
                                          cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL,
                                          stderr=subprocess.PIPE)
                servers.append(server)
                deadline = time.monotonic() + 10
                while not all(port_open(p) for p in ports) and time.monotonic() < deadline:
                    if server.poll() is not None:
                        break
                    time.sleep(0.05)
                ran += 1
                if server.poll() is not None or not all(port_open(p) for p in ports):
                    failures.append(f"{where}: the server did not start: "
                                    f"{server.stderr.read().decode(errors='replace') if server.poll() is not None else 'no port open'}")
                continue
            if "/usr/share/dictd/jargon.index" in command and not os.path.exists(
                    "/usr/share/dictd/jargon.index"):
                message = f"{where}: not run: dict-jargon is not installed (scripts/install-deps)"
                (failures.append if IN_CI else print)(message)
                continue
            if command.startswith("dict ") and not isolated:
                continue  # its server was not started
            done = subprocess.run(["bash", "-c", command], cwd=folder, env=env,
                                  stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            ran += 1
            if done.returncode != 0:
                failures.append(f"{where}: status {done.returncode}\n"
                                f"  stderr: {done.stderr.decode(errors='replace').strip()}")
    finally:
        for server in servers:
            server.terminate()
            server.wait(timeout=10)
    return failures, ran


def main():
    bin_dir, source = map(os.path.abspath, sys.argv[1:3])
    isolated = os.environ.get("QUILLORY_OWN_NETWORK") == "1"
    if not isolated and shutil.which("unshare"):
        probe = subprocess.run(["unshare", "-rn", "true"], stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            env = dict(os.environ, QUILLORY_OWN_NETWORK="1")
            os.execvpe("unshare", ["unshare", "-rn", sys.executable] + sys.argv, env)
    if isolated:
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    for variable in ("QUILLORY_PATH", "XDG_DATA_HOME", "XDG_STATE_HOME"):
        env.pop(variable, None)
    files = [("README.md", readme_commands(os.path.join(source, "README.md")))]
    man = os.path.join(source, "man")
    for page in sorted(os.listdir(man)):
        files.append((f"man/{page}", man_commands(os.path.join(man, page))))
    failures, ran = [], 0
    for name, commands in files:
        if not commands:
            failures.append(f"{name}: no command lines found: has the layout changed?")
            continue
        with tempfile.TemporaryDirectory() as folder:
            make_fixtures(folder, source, bin_dir)
            # A home of its own: the dictionary path's first folder is under it.
            os.mkdir(os.path.join(folder, "home"))
            found, count = run_block(name, commands, folder,
                                     dict(env, HOME=os.path.join(folder, "home")), isolated)
            failures += found
            ran += count
    for failure in failures:
        print("FAILED " + failure)
    print(f"{ran} documented command lines run, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
