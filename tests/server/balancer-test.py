#!/usr/bin/env python3
"""docs/deploy.md's balancer configurations, as the guide shows them, in front of three replicas.

Starts three qlserve replicas (HTTP and DICT on 127.0.0.1, ports of the system's choosing),
Debian's HAProxy with docs/deploy/haproxy.cfg (HTTP and DICT) and Debian's nginx with
docs/deploy/nginx.conf, the replicas' and the balancers' ports put in place of the guide's.
Loads them, bounded in time and rate (HTTP through both balancers, DICT sessions through
HAProxy, every answer compared byte for byte), SIGKILLs one replica and SIGTERMs another, and
requires: no HTTP request failed; every DICT session cut was one the killed replica held (the
stopped replica's sessions end with its 421, the last replica's go on); /metrics is refused
through the balancers and answered by each replica; a search stopped at scan-timeout reaches
one replica alone through either balancer (answered 422, which neither retries). Each file the guide includes must appear in
docs/deploy.md whole, so the guide cannot drift from what is tested. Everything started is
stopped by process id.

  balancer-test.py --qlserve build/qlserve --qlgen build/qlgen --source SOURCE_DIR

Exit status 77 (ctest: skipped) when HAProxy or nginx is missing, unless CI=true.
"""
import argparse
import http.client
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HAPROXY = "/usr/sbin/haproxy"
NGINX = "/usr/sbin/nginx"
WAIT_SECONDS = 10
# The kill comes at 1.5 s, the stop at 3 s, whose drain (qlserve's default 5 s) ends at 8 s.
LOAD_SECONDS = 10.0
HTTP_CLIENTS = 3  # per balancer
DICT_SESSIONS = 12
PAUSE_SECONDS = 0.005  # between one client's requests: a few hundred a second in all
QLSERVE_IDLE_SECONDS = 300  # qlserve's default idle-timeout
TARGET = "/api/define?word=duck&db=animals"
SOURCE = "Animals\nThe balancer test's dictionary.\nduck\nA water bird.\ncat\nA small feline.\n"
# The replicas' scan-timeout, and a search that runs past it: 20,000 headwords of 24 letters a
# to j, and a pattern RE2 takes about a tenth of a millisecond to try on each (none holds its x).
SCAN_TIMEOUT = 1
SLOW_HEADWORDS = 20000
SLOW_TARGET = ("/api/match?db=slow&strategy=re&word="
               "%28%5Ba-j%5D%3F%5Ba-e%5D%3F%5Bf-j%5D%3F%5Ba-c%5D%3F%29%7B250%7Dx")


def slow_source():
    lines = ["Slow", "Headwords a scan takes long over."]
    state = 1
    for _ in range(SLOW_HEADWORDS):
        word = ""
        for _ in range(24):
            state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
            word += chr(ord("a") + (state >> 33) % 10)
        lines += [word, "d"]
    return "\n".join(lines) + "\n"


def missing(what):
    if os.environ.get("CI") == "true":
        sys.exit("failed: " + what + " is missing (CI=true)")
    print("skipped: " + what + " is missing (scripts/install-deps)")
    sys.exit(77)


def free_port():
    """A port the system chooses, let go for a balancer to bind."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def substituted(text, replacements, name):
    """text with each (old, new) replaced; each old must be there."""
    for old, new in replacements:
        if old not in text:
            sys.exit(f"{name} no longer holds {old!r}: the test's substitutions need it")
        text = text.replace(old, new)
    return text


class Children:
    """Every process started, stopped by its id at the end."""

    def __init__(self):
        self.started = []

    def start(self, arguments, log_path):
        log = open(log_path, "w")
        child = subprocess.Popen(arguments, stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        log.close()
        self.started.append(child)
        return child

    def stop_all(self):
        # SIGINT: each of them (qlserve, HAProxy, nginx) stops at once, without a drain.
        for child in self.started:
            if child.poll() is None:
                os.kill(child.pid, signal.SIGINT)
        for child in self.started:
            try:
                child.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.kill(child.pid, signal.SIGKILL)
                child.wait()


def start_replica(children, qlserve, dictionaries, config, folder, number):
    log_path = os.path.join(folder, f"replica{number}.log")
    child = children.start([qlserve, "--listen", "127.0.0.1:0", "--http", "127.0.0.1:0",
                            "--config", config] + dictionaries, log_path)
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        with open(log_path) as text:
            log = text.read()
        dict_port = re.search(r"listening on 127\.0\.0\.1:(\d+)\n", log)
        http_port = re.search(r"listening on 127\.0\.0\.1:(\d+) \(HTTP\)\n", log)
        if dict_port and http_port:
            return child, int(http_port.group(1)), int(dict_port.group(1)), log_path
        if child.poll() is not None:
            break
        time.sleep(0.02)
    sys.exit(f"replica {number} did not start:\n{log}")


def get(port, target, host="dictionary.example.org", timeout=5):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request("GET", target, headers={"Host": host})
        reply = connection.getresponse()
        return reply.status, reply.read()
    finally:
        connection.close()


def await_answer(port, name, log_path):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        try:
            if get(port, TARGET)[0] == 200:
                return
        except OSError:
            pass
        time.sleep(0.05)
    with open(log_path) as text:
        sys.exit(f"{name} never answered:\n{text.read()}")


def http_load(port, expected, until, outcome):
    """Requests on one kept-alive connection until the time; each failure noted."""
    connection = None
    while time.monotonic() < until and outcome["requests"] < 20000:
        try:
            if connection is None:
                connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            connection.request("GET", TARGET, headers={"Host": "dictionary.example.org"})
            reply = connection.getresponse()
            body = reply.read()
            outcome["requests"] += 1
            if reply.status != 200 or body != expected:
                outcome["failures"].append(f"{reply.status} {body[:200]!r}")
            if reply.getheader("Connection", "").lower() == "close":
                connection.close()
                connection = None
        except (OSError, http.client.HTTPException) as error:
            outcome["requests"] += 1
            outcome["failures"].append(repr(error))
            if connection is not None:
                connection.close()
            connection = None
        time.sleep(PAUSE_SECONDS)
    if connection is not None:
        connection.close()


class DictSession:
    """One DICT session through the balancer, asking DEFINE until the time or its end."""

    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.client = "127.0.0.1:%d" % self.socket.getsockname()[1]
        self.buffered = b""
        banner = self.line()
        found = re.match(rb"220 .*<(\d+)\.", banner)
        if not found:
            raise RuntimeError(f"no banner with a message id: {banner!r}")
        self.pid = int(found.group(1))  # the replica's process, from the message id
        self.answered = 0
        self.ending = None  # None (went on to the end), "421" (told) or why it was cut

    def line(self):
        while b"\r\n" not in self.buffered:
            chunk = self.socket.recv(4096)
            if not chunk:
                raise ConnectionError("closed")
            self.buffered += chunk
        line, self.buffered = self.buffered.split(b"\r\n", 1)
        return line

    def run(self, until):
        try:
            while time.monotonic() < until:
                self.socket.sendall(b"DEFINE animals duck\r\n")
                first = self.line()
                if first.startswith(b"421"):
                    self.ending = "421"
                    return
                lines = [first]
                while not lines[-1].startswith(b"250"):
                    lines.append(self.line())
                    if lines[-1].startswith(b"421"):
                        self.ending = "421"
                        return
                if b"A water bird." not in lines:
                    self.ending = f"a wrong answer {lines!r}"
                    return
                self.answered += 1
                time.sleep(0.05)
        except (OSError, ConnectionError) as error:
            self.ending = repr(error)
        finally:
            self.socket.close()


def searches_run(replicas):
    """The slow searches the replicas have answered, by their access lines."""
    count = 0
    for _, _, _, log_path in replicas:
        with open(log_path) as text:
            count += text.read().count('"GET /api/match"')
    return count


def dict_timeouts(haproxy_config):
    """The seconds of each timeout of the "mode tcp" defaults section (DICT's)."""
    section = haproxy_config[haproxy_config.index("    mode tcp\n"):]
    section = section[:section.index("\nfrontend")]
    return {name: int(seconds) for name, seconds in
            re.findall(r"timeout (client|server) (\d+)s\b", section)}


def check_guide(source, files):
    with open(os.path.join(source, "docs", "deploy.md")) as guide:
        text = guide.read()
    for name in files:
        with open(os.path.join(source, "docs", "deploy", name)) as config:
            if config.read() not in text:
                sys.exit(f"docs/deploy.md does not show docs/deploy/{name} as it is")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qlserve", required=True)
    parser.add_argument("--qlgen", required=True)
    parser.add_argument("--source", required=True)
    options = parser.parse_args()
    for program in (HAPROXY, NGINX):
        if not os.access(program, os.X_OK):
            missing(program)
    deploy = os.path.join(options.source, "docs", "deploy")
    check_guide(options.source, ["haproxy.cfg", "nginx.conf", "prometheus.yml"])
    with open(os.path.join(deploy, "haproxy.cfg")) as config:
        timeouts = dict_timeouts(config.read())
    # An idle DICT session is qlserve's to close (idle-timeout 300 s), never the balancer's.
    if sorted(timeouts) != ["client", "server"] or min(timeouts.values()) <= QLSERVE_IDLE_SECONDS:
        sys.exit(f"HAProxy's DICT timeouts {timeouts} are not above {QLSERVE_IDLE_SECONDS} s")

    children = Children()
    with tempfile.TemporaryDirectory() as folder:
        try:
            run(options, deploy, folder, children)
        finally:
            children.stop_all()


def run(options, deploy, folder, children):
    source = os.path.join(folder, "animals.txt")
    with open(source, "w") as text:
        text.write(SOURCE)
    subprocess.run([options.qlgen, source], check=True, capture_output=True, timeout=30)
    slow = os.path.join(folder, "slow.txt")
    with open(slow, "w") as text:
        text.write(slow_source())
    subprocess.run([options.qlgen, slow], check=True, capture_output=True, timeout=60)
    dictionaries = ["animals=" + source + ".dql", "slow=" + slow + ".dql"]
    # As the guide's qlserve.conf has it: the balancers name the clients. Every client here
    # comes from 127.0.0.1, whose searches at once are not to be capped.
    config = os.path.join(folder, "qlserve.conf")
    with open(config, "w") as text:
        text.write(f"trusted-proxies 127.0.0.1\nscan-timeout {SCAN_TIMEOUT}\n"
                   "max-scans-per-address 1000\n")
    replicas = [start_replica(children, options.qlserve, dictionaries, config, folder, n)
                for n in (1, 2, 3)]
    http_ports = {f"127.0.0.1:808{n}": f"127.0.0.1:{r[1]}" for n, r in zip((1, 2, 3), replicas)}
    dict_ports = {f"127.0.0.1:2628{n}": f"127.0.0.1:{r[2]}" for n, r in zip((1, 2, 3), replicas)}
    status, expected = get(replicas[0][1], TARGET)
    assert status == 200, status

    haproxy_http, haproxy_dict, nginx_http = free_port(), free_port(), free_port()
    with open(os.path.join(deploy, "haproxy.cfg")) as config:
        haproxy_config = substituted(
            config.read(),
            list(http_ports.items()) + list(dict_ports.items()) +
            [("bind :80", f"bind 127.0.0.1:{haproxy_http}"),
             ("bind :2628", f"bind 127.0.0.1:{haproxy_dict}")], "haproxy.cfg")
    haproxy_path = os.path.join(folder, "haproxy.cfg")
    with open(haproxy_path, "w") as config:
        # What Debian's global section gives, less what needs root or a fixed path.
        config.write("global\n    log stderr format raw local0 info\n    maxconn 1000\n\n")
        config.write(haproxy_config)
    haproxy_log = os.path.join(folder, "haproxy.log")
    children.start([HAPROXY, "-db", "-f", haproxy_path], haproxy_log)

    with open(os.path.join(deploy, "nginx.conf")) as config:
        site = substituted(config.read(), list(http_ports.items()) +
                           [("listen 80 ", f"listen 127.0.0.1:{nginx_http} ")], "nginx.conf")
    site_path = os.path.join(folder, "nginx-site.conf")
    with open(site_path, "w") as config:
        config.write(site)
    nginx_path = os.path.join(folder, "nginx.conf")
    with open(nginx_path, "w") as config:
        # What Debian's nginx.conf gives around a site, its paths in the test's folder.
        config.write(f"""worker_processes 2;
pid {folder}/nginx.pid;
error_log {folder}/nginx-error.log;
events {{ worker_connections 512; }}
http {{
    access_log off;
    client_body_temp_path {folder}/body;
    proxy_temp_path {folder}/proxy;
    fastcgi_temp_path {folder}/fastcgi;
    uwsgi_temp_path {folder}/uwsgi;
    scgi_temp_path {folder}/scgi;
    include /etc/nginx/mime.types;
    include {site_path};
}}
""")
    nginx_log = os.path.join(folder, "nginx.log")
    children.start([NGINX, "-p", folder, "-c", nginx_path, "-g", "daemon off;"], nginx_log)
    await_answer(haproxy_http, "HAProxy", haproxy_log)
    await_answer(nginx_http, "nginx", os.path.join(folder, "nginx-error.log"))

    failures = []
    # The metrics: each replica's own, never a random one's through a balancer.
    for port, name in ((haproxy_http, "HAProxy"), (nginx_http, "nginx")):
        status, _ = get(port, "/metrics")
        if status != 404:
            failures.append(f"/metrics through {name}: {status}, not 404")
    for _, http_port, _, _ in replicas:
        status, body = get(http_port, "/metrics")
        if status != 200 or b"qlserve_http_requests_total" not in body:
            failures.append(f"/metrics of the replica on {http_port}: {status}")
    # A search past scan-timeout would run as long on every replica: it runs on one alone.
    for port, name in ((haproxy_http, "HAProxy"), (nginx_http, "nginx")):
        before = searches_run(replicas)
        status, body = get(port, SLOW_TARGET, timeout=8 * SCAN_TIMEOUT + 5)
        time.sleep(0.3)  # the access line is written as the answer goes out
        ran = searches_run(replicas) - before
        print(f"a search past scan-timeout through {name}: {status}, run {ran} times")
        if status != 422 or b'"timeout"' not in body or ran != 1:
            failures.append(f"a search past scan-timeout through {name}: {status} {body[:200]!r}, "
                            f"run on {ran} replicas, not once")

    sessions = [DictSession(haproxy_dict) for _ in range(DICT_SESSIONS)]
    pids = [r[0].pid for r in replicas]
    held = {pid: sum(s.pid == pid for s in sessions) for pid in pids}
    if any(count == 0 for count in held.values()):
        failures.append(f"HAProxy left a replica without a DICT session: {held}")
    until = time.monotonic() + LOAD_SECONDS
    outcomes = []
    threads = []
    for port in (haproxy_http, nginx_http):
        for _ in range(HTTP_CLIENTS):
            outcome = {"port": port, "requests": 0, "failures": []}
            outcomes.append(outcome)
            threads.append(threading.Thread(target=http_load,
                                            args=(port, expected, until, outcome)))
    threads += [threading.Thread(target=s.run, args=(until,)) for s in sessions]
    for thread in threads:
        thread.start()
    # The session-holding replicas' roles: the first killed, the second stopped.
    killed, stopped, kept = replicas[0][0], replicas[1][0], replicas[2][0]
    time.sleep(1.5)
    os.kill(killed.pid, signal.SIGKILL)
    time.sleep(1.5)
    os.kill(stopped.pid, signal.SIGTERM)
    for thread in threads:
        thread.join(timeout=LOAD_SECONDS + 20)
        if thread.is_alive():
            failures.append("a load thread did not end in time")

    for outcome in outcomes:
        name = "HAProxy" if outcome["port"] == haproxy_http else "nginx"
        print(f"{name}: {outcome['requests']} requests, {len(outcome['failures'])} failed")
        if outcome["requests"] == 0:
            failures.append(f"no request through {name}")
        failures += [f"through {name}: {why}" for why in outcome["failures"][:5]]
    for session in sessions:
        role = {killed.pid: "killed", stopped.pid: "stopped", kept.pid: "kept"}[session.pid]
        print(f"DICT session on the {role} replica: {session.answered} answers, "
              f"ended {session.ending or 'at the end'}")
        if role == "killed":
            continue
        if role == "stopped" and session.ending not in (None, "421"):
            failures.append(f"a session of the stopped replica was cut: {session.ending}")
        if role == "kept" and session.ending is not None:
            failures.append(f"a session of the last replica was cut: {session.ending}")
    # The last replica's log names the clients, not the balancers: the DICT sessions by the
    # PROXY header HAProxy sends, the HTTP requests by X-Forwarded-For (an address alone).
    with open(replicas[2][3]) as text:
        kept_log = text.read()
    for session in sessions:
        if session.pid == kept.pid and f" {session.client} dict " not in kept_log:
            failures.append(f"the kept replica's log does not name the client {session.client}")
    if not re.search(r"access \S+ 127\.0\.0\.1 http ", kept_log):
        failures.append("the kept replica's log names no HTTP client by X-Forwarded-For")
    if stopped.wait(timeout=10) != 0:
        failures.append(f"the stopped replica exited {stopped.returncode}")
    if failures:
        for path in (haproxy_log, os.path.join(folder, "nginx-error.log")):
            with open(path) as log:
                # The log's lines but those of answered requests.
                kept = [line for line in log.read().splitlines() if " 200 " not in line]
                print(f"--- {os.path.basename(path)}\n" + "\n".join(kept[-40:]))
        sys.exit("\n".join(failures))
    print("the guide's balancers lost no request")


if __name__ == "__main__":
    main()
