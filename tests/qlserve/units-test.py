#!/usr/bin/env python3
"""qlserve's systemd units as installed: written for a prefix by cmake/QuilloryUnits.cmake, each
service scored by `systemd-analyze security --offline` under 2.0 (systemd need not be PID 1),
restarted on failure and reloaded only after --check-config, the socket on 127.0.0.1:2628, the
paths under the prefix, and the replicas' template giving each instance, 10 and past, ports of
its own (its command run by sh with a stand-in for qlserve that prints its arguments).

  units-test.py --source SOURCE_DIR

Exit status 77 (ctest: skipped) when systemd-analyze is missing, unless CI=true.
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

MOST_EXPOSURE = 2.0


def missing(what):
    if os.environ.get("CI") == "true":
        sys.exit("failed: " + what + " is missing (CI=true)")
    print("skipped: " + what + " is missing")
    sys.exit(77)


def write_units(source, prefix, folder):
    subprocess.run(["cmake", "-DPREFIX=" + prefix, "-DBINDIR=bin", "-DSYSCONFDIR=etc",
                    "-DSOURCE_DIR=" + os.path.join(source, "src", "qlserve"),
                    "-DOUTPUT_DIR=" + folder, "-P",
                    os.path.join(source, "cmake", "QuilloryUnits.cmake")], check=True)


def settings(path):
    """Each key's values, in order."""
    found = {}
    with open(path) as unit:
        for line in unit:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                found.setdefault(key, []).append(value)
    return found


def exposure(path):
    analysed = subprocess.run(["systemd-analyze", "security", "--offline=true", path],
                              capture_output=True, text=True, cwd=os.path.dirname(path),
                              timeout=60)
    score = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", analysed.stdout)
    if not score:
        sys.exit("no score for " + path + ":\n" + analysed.stdout + analysed.stderr)
    return float(score.group(1))


def instance_command(template, instance, qlserve, stand_in):
    """The template's ExecStart for the instance as systemd expands it, qlserve replaced."""
    command = settings(template)["ExecStart"][0]
    command = command.replace("%i", instance).replace("$$", "$").replace(qlserve, stand_in)
    return shlex.split(command)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    options = parser.parse_args()
    if not shutil.which("systemd-analyze"):
        missing("systemd-analyze")
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory() as folder:
        for prefix, etc in (("/usr", "/etc"), ("/usr/local", "/usr/local/etc")):
            units = os.path.join(folder, prefix.strip("/").replace("/", "-"))
            write_units(options.source, prefix, units)
            qlserve = prefix + "/bin/qlserve"
            service = os.path.join(units, "qlserve.service")
            template = os.path.join(units, "qlserve@.service")
            # systemd-analyze reads an instance of a template under the instance's name.
            instance = os.path.join(units, "qlserve@12.service")
            shutil.copy(template, instance)
            for unit in (service, instance):
                name = os.path.basename(unit)
                score = exposure(unit)
                check(score < MOST_EXPOSURE, f"{name}: exposure {score} not under {MOST_EXPOSURE}")
                found = settings(unit)
                check(found.get("Restart") == ["on-failure"], f"{name}: Restart={found.get('Restart')}")
                check(found.get("ExecReload", [""])[0] ==
                      f"{qlserve} --check-config {etc}/qlserve.conf",
                      f"{name}: ExecReload does not check {etc}/qlserve.conf first: "
                      f"{found.get('ExecReload')}")
                check(f"{qlserve} --config {etc}/qlserve.conf" in found["ExecStart"][0],
                      f"{name}: ExecStart does not run {qlserve}: {found['ExecStart']}")
                check(not re.search(r"@[A-Z_]+@", open(unit).read()), f"{name}: left unfilled")
            socket = settings(os.path.join(units, "qlserve.socket"))
            check(socket.get("ListenStream") == ["127.0.0.1:2628"],
                  f"qlserve.socket: ListenStream={socket.get('ListenStream')}")

            stand_in = os.path.join(folder, "stand-in")
            with open(stand_in, "w") as script:
                script.write("#!/bin/sh\nprintf '%s\\n' \"$@\"\n")
            os.chmod(stand_in, 0o755)
            ports = set()
            for number in (1, 9, 10, 12, 100):
                ran = subprocess.run(instance_command(template, str(number), qlserve, stand_in),
                                     capture_output=True, text=True, timeout=10)
                arguments = ran.stdout.split("\n")
                wanted = ["--listen", f"127.0.0.1:{26280 + number}",
                          "--http", f"127.0.0.1:{8080 + number}"]
                check(ran.returncode == 0 and " ".join(wanted) in " ".join(arguments),
                      f"qlserve@{number}: {ran.returncode} {arguments} {ran.stderr}")
                ports.update(a for a in arguments if a.startswith("127.0.0.1:"))
            check(len(ports) == 10, f"the instances' ports are not each their own: {sorted(ports)}")
            for bad in ("x", "1x"):
                ran = subprocess.run(instance_command(template, bad, qlserve, stand_in),
                                     capture_output=True, text=True, timeout=10)
                check(ran.returncode == 2 and "replica number" in ran.stderr,
                      f"qlserve@{bad} is not refused: {ran.returncode} {ran.stdout}")
    if failures:
        sys.exit("\n".join(failures))
    print("the units pass")


if __name__ == "__main__":
    main()
