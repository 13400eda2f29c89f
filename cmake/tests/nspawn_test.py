#!/usr/bin/python3
"""The server package under a real systemd: a Debian 12 root made by mmdebstrap from Debian's packages
(systemd, and what the package depends on, so that its installation needs no network) and booted with
`systemd-nspawn -b` on a private network, the package of the DebianPackages test installed with apt.
In the booted root: the installation registers, enables and starts the service; a restart serves the
raw port, the mobile API and the service protocol again; a raw port that another account holds at the
start is named by `-start` (and its exit status) and by the unit's status text, the others serve, the
service is not restarted over and over and takes the port once it is free; an upgrade's re-installation
while another account loops on binding the service's ports leaves every port with root and nothing
reaches that account; the stop ends the service cleanly. A raw port moved in the settings serves at its
new address after systemd's restart and after the console's stop and start, and its former address
refuses; another account's IPv6 binds of the service's ports are refused; a run in the foreground
while the service's socket units listen is refused naming them, and the raw jobs sent meanwhile all
print with the units ending well while another account loops on bind(); a start refused by a run in
the foreground exits 3 naming the run, as the unit's status does; the event log's lines are found in
the journal by their programs' names. Each family's socket stands alone: an account that holds a
listener's IPv6 side leaves its IPv4 side serving, named in the status; the units of an earlier text (a
dual-stack unit, a discovery unit) are taken over while an account loops on binding both families; a
listener the settings add has its units at once; a boot's order (an account's program after
systemd-user-sessions.service, or after atd.service, looping on bind) leaves every port root's; the
removal says nothing of units it cannot reset; a purge leaves no unit listed and no menu folder the setup
made; no child of the service speaks on its notify socket.
The root is kept under the build folder (one
per set of packages), each boot runs on a throw-away overlay of it.
Exit 77 with the reason where this machine cannot boot such a root.
"""
import argparse
import ctypes
import glob
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

SUITE = "bookworm"
# The booted system, the interpreter of the probes that run inside it, and a daemon that runs accounts'
# programs at a boot (at's jobs that fell due while the host was down).
BASE_PACKAGES = ["systemd", "systemd-sysv", "python3-minimal", "at"]
PACKAGES = "/srv/packages"
SERVICE = "TrovanelSvc"
SUPPORT = "/usr/share/trovanel/support"
# The menu's folder, which no package of the booted root makes: the setup does.
MENU = "/usr/share/applications"
# The file port of the raw port's printer.
OUT = "/var/spool/trovanel/out/trovanel-file.prn"
RAW = ("tcp", "127.0.0.1", 9100)
MOBILE = ("tcp", "127.0.0.1", 2880)
PROTOCOL = ("tcp", "0.0.0.0", 4558)
DISCOVERY = ("udp", "0.0.0.0", 4558)
LISTENERS = [RAW, MOBILE, PROTOCOL, DISCOVERY]
EVERY = "Every listener serves."
NOBODY = ["setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"]

# Probes run by the root's python3. `owners`: the uid of each listening socket of the ports given.
OWNERS = r"""
import sys
found = {}
for kind in ("tcp", "tcp6", "udp", "udp6"):
    for line in open(f"/proc/net/{kind}").read().splitlines()[1:]:
        fields = line.split()
        port, state = int(fields[1].split(":")[1], 16), fields[3]
        if kind.startswith("tcp") and state != "0A":
            continue
        found.setdefault(f"{kind[:3]}:{port}", set()).add(int(fields[7]))
print(" ".join(f"{key}={','.join(map(str, sorted(found.get(key, []))))}" for key in sys.argv[1:]))
"""
# A program that holds a listener until it is killed ("holding" once it listens); an IPv6 host IPv6-only.
HOLD = r"""
import socket, sys, time
kind, host, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
family = socket.AF_INET6 if ":" in host else socket.AF_INET
s = socket.socket(family, socket.SOCK_STREAM if kind == "tcp" else socket.SOCK_DGRAM)
if family == socket.AF_INET6:
    s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
s.bind((host, port))
if kind == "tcp":
    s.listen()
print("holding", flush=True)
while True:
    time.sleep(3600)
"""
# An account that loops on binding the listeners given (kind/host/port, an IPv6 host IPv6-only): "took ..." for each one it
# gets, "received ..." for what reaches it, "looping" once every one was tried and refused.
SQUAT = r"""
import select, socket, sys
wanted = [(k, h, int(p)) for k, h, p in (a.split("/") for a in sys.argv[1:])]
held, said = {}, False
while True:
    for kind, host, port in wanted:
        if (kind, host, port) in held:
            continue
        family = socket.AF_INET6 if ":" in host else socket.AF_INET
        s = socket.socket(family, socket.SOCK_STREAM if kind == "tcp" else socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if family == socket.AF_INET6:
            s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        try:
            s.bind((host, port))
        except OSError:
            s.close()
            continue
        if kind == "tcp":
            try:
                s.listen()
            except OSError:
                # Bound while the port was free, beaten to the listen: a window all the same.
                print(f"raced {kind}:{host}:{port}", flush=True)
                s.close()
                continue
        held[(kind, host, port)] = s
        print(f"took {kind}:{host}:{port}", flush=True)
    if not said:
        print("looping", flush=True)
        said = True
    ready = select.select(list(held.values()), [], [], 0.0005)[0]
    for s in ready:
        if s.type == socket.SOCK_STREAM:
            peer = s.accept()[0]
            peer.settimeout(2)
            try:
                data = peer.recv(65536)
            except OSError:
                data = b""
            peer.close()
        else:
            data = s.recv(65536)
        print(f"received on {s.getsockname()}: {data!r}", flush=True)
"""
# "refused" or "accepted": a connection to 127.0.0.1:<argv[1]>.
CONNECT = r"""
import socket, sys
try:
    socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10).close()
    print("accepted")
except ConnectionRefusedError:
    print("refused")
"""
# An account's IPv6 binds (kind/host/port; IPv6 alone, with SO_REUSEADDR as a squatter has it): "bound"
# or the error of each.
BIND6 = r"""
import socket, sys
for item in sys.argv[1:]:
    kind, host, port = item.split("/")
    s = socket.socket(socket.AF_INET6, socket.SOCK_STREAM if kind == "tcp" else socket.SOCK_DGRAM)
    s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind((host, int(port)))
        if kind == "tcp":
            s.listen()
        print(f"{item}=bound")
    except OSError as error:
        print(f"{item}={error.strerror.replace(' ', '_')}")
"""
# A discovery request to 127.0.0.1:<argv[1]>: "answered" or "unanswered" (asked again past the one a second
# the service answers a host).
DISCOVER = r"""
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(1.5)
for attempt in range(10):
    s.sendto(b'{"request":"whoareyou","version":1}', ("127.0.0.1", int(sys.argv[1])))
    try:
        if b'"reply"' in s.recv(65536):
            print("answered")
            break
    except OSError:
        time.sleep(0.2)
else:
    print("unanswered")
"""
# Runs argv[1:] in place of the probe's interpreter (its pid stays the spawned one's).
EXEC = "import os, sys; os.execvp(sys.argv[1], sys.argv[1:])"
# A client of a TCP listener: connects, sends argv[3], prints what it reads until the peer closes.
CLIENT = r"""
import socket, sys
with socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=30) as s:
    s.sendall(sys.argv[3].encode())
    s.shutdown(socket.SHUT_WR)
    reply = b""
    while chunk := s.recv(65536):
        reply += chunk
print(reply.decode(errors="replace"))
"""


class Skip(Exception):
    pass


def squatted(listeners):
    """The SQUAT arguments of the listeners, on both families (a loopback address's IPv6 side is ::1)."""
    for kind, host, port in listeners:
        yield f"{kind}/{host}/{port}"
        yield f"{kind}/{'::1' if host.startswith('127.') else '::'}/{port}"


def key_of(listener):
    return f"{listener[0]}:{listener[2]}"


def depends_of(deb):
    """The first choice of each of the package's dependencies, without versions."""
    text = subprocess.run(["dpkg-deb", "--field", deb, "Depends"], check=True, capture_output=True,
                          text=True).stdout
    return sorted({item.split("|")[0].split("(")[0].strip() for item in text.split(",") if item.strip()})


def debian_reachable():
    try:
        socket.create_connection(("deb.debian.org", 80), timeout=15).close()
        return True
    except OSError:
        return False


def bootstrap(cache, packages):
    """The root for these packages, made once; roots of other package sets go."""
    key = hashlib.sha256(" ".join([SUITE] + packages).encode()).hexdigest()[:16]
    root = os.path.join(cache, key)
    if os.path.exists(root + ".done"):
        print(f"root: {root} (kept)")
        return root
    if not debian_reachable():
        raise Skip("deb.debian.org cannot be reached: no network for the bootstrap of the Debian 12 root")
    shutil.rmtree(cache, ignore_errors=True)
    os.makedirs(cache)
    started = time.monotonic()
    made = subprocess.run(["mmdebstrap", "--variant=minbase", f"--include={','.join(packages)}", SUITE, root],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if made.returncode != 0:
        shutil.rmtree(root, ignore_errors=True)
        raise RuntimeError(f"mmdebstrap failed ({made.returncode}):\n{made.stderr[-3000:]}")
    open(root + ".done", "w").close()
    print(f"root: {root} made in {time.monotonic() - started:.0f} s")
    return root


def die_with_parent():
    # The container goes down (SIGTERM: systemd-nspawn powers it off) when the test ends in any way.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Container:
    """A boot of the root on a throw-away overlay; commands run in all of its namespaces (nsenter into
    its init), as root or as another account."""

    def __init__(self, root, packages, log):
        self.name = f"trovanel-test-{os.getpid()}"
        self.log = open(log, "w")
        self.spawned = []
        self.leader = 0
        self.nspawn = subprocess.Popen(
            ["systemd-nspawn", "--quiet", "-D", root, "-b", "--volatile=overlay", "--private-network",
             "--register=no", "--keep-unit", "-M", self.name, f"--bind-ro={packages}:{PACKAGES}"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True,
            preexec_fn=die_with_parent)

    def boot(self):
        deadline = time.monotonic() + 120
        while not self.leader:
            if self.nspawn.poll() is not None or time.monotonic() > deadline:
                raise Skip(f"systemd-nspawn -b does not boot the root here:\n{self.boot_log()}")
            children = []
            for task in glob.glob(f"/proc/{self.nspawn.pid}/task/*/children"):
                children += open(task).read().split()
            self.leader = next((int(pid) for pid in children if self.comm(pid) == "systemd"), 0)
            time.sleep(0.1)
        # Until its manager answers (an empty answer: not yet reachable), then until the boot has ended.
        state = wait_until(lambda: self.nspawn.poll() is None and self.run(
            ["systemctl", "is-system-running", "--wait"], timeout=180).stdout.strip())
        if state not in ("running", "degraded"):
            raise Skip(f"the booted root does not come up ({state}):\n{self.boot_log()}")
        if state == "degraded":
            print("failed units of the boot:", self.run(["systemctl", "--failed", "--no-legend"]).stdout)

    @staticmethod
    def comm(pid):
        try:
            return open(f"/proc/{pid}/comm").read().strip()
        except OSError:
            return ""

    def boot_log(self):
        self.log.flush()
        return open(self.log.name, errors="replace").read()[-3000:]

    def command(self, arguments, user=None):
        return (["nsenter", "-t", str(self.leader), "-a", "env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                 "HOME=/root", "LANG=C.UTF-8", "SYSTEMD_PAGER=", "DEBIAN_FRONTEND=noninteractive"]
                + (user or []) + arguments)

    def run(self, arguments, user=None, timeout=300):
        return subprocess.run(self.command(arguments, user), stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=timeout)

    def python(self, script, *arguments, user=None):
        return self.run(["python3", "-c", script, *map(str, arguments)], user=user)

    def spawn(self, script, *arguments, user=None):
        process = subprocess.Popen(self.command(["python3", "-c", script, *map(str, arguments)], user),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   text=True, start_new_session=True)
        self.spawned.append(process)
        return process

    def end(self, process):
        """Ends a spawned program (its group: nsenter's child keeps it) and returns what it printed."""
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        output = process.communicate()[0]
        self.spawned.remove(process)
        return output

    def close(self):
        for process in list(self.spawned):
            self.end(process)
        if self.nspawn.poll() is None:
            self.nspawn.terminate()
            try:
                self.nspawn.wait(90)
            except subprocess.TimeoutExpired:
                os.killpg(self.nspawn.pid, signal.SIGKILL)
                self.nspawn.wait()
        self.log.close()


def wait_until(condition, seconds=120):
    deadline = time.monotonic() + seconds
    while not (result := condition()):
        if time.monotonic() > deadline:
            return result
        time.sleep(0.2)
    return result


class Checks:
    def __init__(self, box):
        self.box = box
        self.failures = []

    def expect(self, good, what):
        print(("ok   " if good else "FAIL ") + what)
        if not good:
            self.failures.append(what)
        return good

    def settled(self, read, good, what, seconds=120):
        """A check of systemd's state: read again until it is good (a busy host reaches a state later),
        failing only on a state that stays; returns the last state read."""
        deadline = time.monotonic() + seconds
        while not good(state := read()) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.expect(good(state), f"{what}: {state!r}")
        return state

    def show(self, prop):
        return self.box.run(["systemctl", "show", "-p", prop, "--value", SERVICE]).stdout.strip()

    def owners(self, listeners=LISTENERS):
        """{kind:port: uids of its listening sockets}."""
        line = self.box.python(OWNERS, *map(key_of, listeners)).stdout.split()
        return {item.split("=")[0]: item.split("=")[1] for item in line}

    def served_by_root(self, listeners=LISTENERS):
        owners = self.owners(listeners)
        return all(owners.get(key_of(listener)) == "0" for listener in listeners), owners

    def wait_served(self, what, listeners=LISTENERS):
        served = wait_until(lambda: self.served_by_root(listeners)[0], 60)
        self.expect(served, f"{what}: {', '.join(map(key_of, listeners))} listen as root: "
                            f"{self.served_by_root(listeners)[1]}")

    def stop_all(self):
        """The service and the socket units that start it, so that nothing holds its ports."""
        sockets = self.show("TriggeredBy").split()
        self.box.run(["systemctl", "stop", SERVICE, *sockets])
        return wait_until(lambda: (owners := self.owners()) and not any(owners.values()), 60)

    def raw_unit(self):
        """The raw port's socket unit: its state and where it listens."""
        unit = f"{SERVICE}-raw.socket"
        return sorted(self.box.run(["systemctl", "show", "-p", "ActiveState", "-p", "Listen", unit]).stdout.split())

    def journal(self):
        return self.box.run(["journalctl", "-u", SERVICE, "-o", "cat", "--no-pager"]).stdout


def print_apt(done):
    print("\n".join(line for line in (done.stdout + done.stderr).splitlines() if "Reading database" not in line))


def install(checks, deb):
    box = checks.box
    # Offline: the root holds what the package depends on, and its network is its own.
    done = box.run(["apt-get", "install", "-y", deb])
    print_apt(done)
    if not checks.expect(done.returncode == 0, f"apt-get install {deb}: exit {done.returncode}"):
        return False
    checks.settled(lambda: box.run(["systemctl", "is-active", SERVICE]).stdout.strip(), lambda state: state == "active",
                   "the installation starts the service")
    checks.settled(lambda: box.run(["systemctl", "is-enabled", SERVICE]).stdout.strip(),
                   lambda state: state == "enabled", "the installation enables the service")
    # At a boot the service holds its ports (discovery's own socket among them) before any account's
    # session, lingering user manager or boot-time cron job.
    checks.settled(lambda: box.run(["systemctl", "show", "-p", "After", "--value",
                                    "systemd-user-sessions.service"]).stdout.split(),
                   lambda after: f"{SERVICE}.service" in after,
                   "systemd-user-sessions.service starts after the service")
    print(box.run(["systemctl", "cat", SERVICE, *checks.show("TriggeredBy").split()]).stdout)
    return True


def configure_and_restart(checks):
    """The raw port and the mobile module as the README adds them, then systemd's restart."""
    box = checks.box
    out = OUT
    for step in (["/usr/lib/trovanel/TrovanelFirstRun", SUPPORT, "Trovanel File", out, str(RAW[2])],
                 ["TrovanelAdm", "-install", "/usr/bin", SUPPORT, "-registerTrovanelMobile", "1",
                  "-mobileAPIListenAddress", MOBILE[1], "-mobileAPIListenPort", str(MOBILE[2])]):
        done = box.run(step)
        checks.expect(done.returncode == 0, f"{step[0]}: exit {done.returncode} {done.stdout}{done.stderr}")
    # An added listener has its socket units from the settings on, before the service's next start (a
    # boot may come first).
    added = [f"{SERVICE}-{name}.socket" for name in ("raw", "raw-ipv6", "mobile", "mobile-ipv6")]
    checks.settled(lambda: dict(zip(added, box.run(["systemctl", "is-active", *added]).stdout.split())),
                   lambda states: list(states.values()) == ["active"] * len(added), "the added listeners' units listen")
    boot_order_keeps_the_ports(checks, "right after the first run's settings")
    before = checks.show("MainPID")
    done = box.run(["systemctl", "restart", SERVICE])
    checks.expect(done.returncode == 0, f"systemctl restart: exit {done.returncode} {done.stderr}")
    checks.settled(lambda: checks.show("MainPID"), lambda pid: pid not in ("0", before),
                   f"systemctl restart: a new main pid after {before}")
    checks.wait_served("after the restart")
    box.python(CLIENT, RAW[1], RAW[2], "Hello from the raw port\f")
    printed = wait_until(lambda: "Hello from the raw port" in box.run(["cat", out]).stdout)
    checks.expect(printed, f"a raw job after the restart lands in {out}")


def prints(checks, port, text):
    box = checks.box
    box.python(CLIENT, RAW[1], port, text + "\f")
    return wait_until(lambda: text in box.run(["cat", OUT]).stdout, 60)


def follows_moved_raw_port(checks, port, moved, restart):
    """The raw port moved from RAW's to port (moved: True) or back, then the restart's steps run: the
    service serves the new address and nothing listens at the former one."""
    box = checks.box
    new, old = (port, RAW[2]) if moved else (RAW[2], port)
    step = ["/usr/lib/trovanel/TrovanelFirstRun", SUPPORT, "Trovanel File", OUT, str(new)]
    done = box.run(step)
    checks.expect(done.returncode == 0, f"TrovanelFirstRun to {new}: exit {done.returncode} {done.stderr}")
    for command, state in restart:
        done = box.run(command)
        checks.expect(done.returncode == 0, f"{' '.join(command)}: exit {done.returncode} {done.stderr}")
        checks.expect(wait_until(lambda: checks.show("ActiveState") == state, 60),
                      f"{' '.join(command)}: {checks.show('ActiveState')}")
    # The socket unit takes the new address (its IPv6 unit ::1 beside the loopback one) at the service's
    # restart that follows its rewrite.
    listening = sorted(["ActiveState=active", f"Listen={RAW[1]}:{new}", "(Stream)"])
    wait_until(lambda: checks.raw_unit() == listening and checks.show("ActiveState") == "active"
               and not box.run(["systemctl", "list-jobs", "--no-legend"]).stdout.strip(), 60)
    what = f"{' and '.join(command[1] for command, _ in restart)} after the raw port's move to {new}"
    checks.expect(checks.raw_unit() == listening, f"{what}: the raw socket unit {checks.raw_unit()}")
    refused = box.python(CONNECT, old).stdout.strip()
    checks.expect(refused == "refused", f"{what}: a connection to the former port {old} is {refused}")
    checks.expect(prints(checks, new, f"Raw job to {new} after {what}"), f"{what}: a raw job to {new} prints")
    checks.wait_served(what, [("tcp", RAW[1], new), MOBILE, PROTOCOL, DISCOVERY])


def moved_raw_port(checks):
    """systemd's restart, then the console's stop and start (its service control's calls), each after a
    move of the raw port."""
    follows_moved_raw_port(checks, 9101, True, [(["systemctl", "restart", SERVICE], "active")])
    follows_moved_raw_port(checks, 9101, False, [(["systemctl", "stop", "--no-block", SERVICE], "inactive"),
                                                 (["systemctl", "start", SERVICE], "active")])


def rewritten_unit_keeps_its_port(checks):
    """A socket unit of another text on the same address (an earlier release's) is rewritten at systemd's
    restart while another account loops on binding its port: the port stays root's throughout."""
    box = checks.box
    unit = f"/etc/systemd/system/{SERVICE}-svc.socket"
    written = box.run(["cat", unit]).stdout
    box.run(["sh", "-c", f"echo '# an earlier text' >> {unit} && systemctl daemon-reload"])
    squatter = box.spawn(SQUAT, *squatted((PROTOCOL, DISCOVERY)), user=NOBODY)
    taken = []
    while (line := squatter.stdout.readline().strip()) not in ("looping", ""):
        taken.append(line)
    done = box.run(["systemctl", "restart", SERVICE])
    checks.expect(done.returncode == 0, f"systemctl restart with an earlier text of the svc unit: exit {done.returncode}")
    checks.wait_served("after the svc unit's rewrite", [PROTOCOL, DISCOVERY])
    checks.settled(lambda: (box.run(["cat", unit]).stdout == written,
                            box.run(["systemctl", "is-active", f"{SERVICE}-svc.socket"]).stdout.strip()),
                   lambda state: state == (True, "active"),
                   "the svc unit is the service's own text again (True) and listens")
    taken += box.end(squatter).splitlines()
    checks.expect(not taken, f"the account got nothing of 4558: {taken}")


def ipv6_binds_refused(checks):
    """Another account binds each port of the service on IPv6, beside root's IPv4 listeners."""
    box = checks.box
    checks.wait_served("before the IPv6 binds")
    checks.expect(box.run(["cat", "/proc/net/if_inet6"]).stdout.strip() != "", "the root has IPv6")
    wanted = ["tcp/::/4558", "udp/::/4558", f"tcp/::1/{RAW[2]}", f"tcp/::1/{MOBILE[2]}"]
    said = dict(item.split("=") for item in box.python(BIND6, *wanted, user=NOBODY).stdout.split())
    for item in wanted:
        checks.expect(said.get(item) == "Address_already_in_use", f"nobody's bind of {item}: {said.get(item)}")


def held_at_start(checks):
    """Another account holds the raw port when the service starts."""
    box = checks.box
    checks.expect(checks.stop_all(), f"stopped, nothing listens: {checks.owners()}")
    holder = box.spawn(HOLD, *RAW, user=NOBODY)
    checks.expect(holder.stdout.readline().strip() == "holding", "the account holds 127.0.0.1:9100")
    address = f"{RAW[1]}:{RAW[2]}"
    start = box.run([SERVICE, "-start"])
    said = start.stdout + start.stderr
    print(f"TrovanelSvc -start: exit {start.returncode}\n{said}")
    checks.expect(address in said and start.returncode != 0,
                  f"-start names {address} and fails: exit {start.returncode}, {said.strip()!r}")
    # Settled: serving without the raw port (and saying so), or restarted by systemd again and again.
    wait_until(lambda: (checks.show("ActiveState") == "active" and address in checks.show("StatusText"))
               or int(checks.show("NRestarts") or 0) >= 3, 60)
    restarts = checks.show("NRestarts")
    checks.expect(restarts == "0", f"no restart while the port is held: NRestarts={restarts}")
    status = checks.show("StatusText")
    checks.expect(address in status, f"the status text names {address}: {status!r}")
    checks.wait_served("while the raw port is held", [MOBILE, PROTOCOL, DISCOVERY])
    print(box.run(["systemctl", "status", "--no-pager", "-l", SERVICE]).stdout)
    complete = checks.journal().count(EVERY)
    box.end(holder)
    checks.wait_served("once the raw port is free", [RAW])
    freed = wait_until(lambda: address not in checks.show("StatusText"))
    checks.expect(freed, f"the status text once the port is free: {checks.show('StatusText')!r}")
    said = wait_until(lambda: checks.journal().count(EVERY) > complete, 60)
    checks.expect(said, f"the journal says then: {EVERY}")


# The units of an earlier build: one unit of both families for the protocol, and one for discovery.
EARLIER_UNITS = {
    "svc": "[Socket]\nListenStream=4558\nBindIPv6Only=both\nReusePort=yes\nFileDescriptorName=svc\n"
           "Service=TrovanelSvc.service\n",
    "discovery": "[Socket]\nListenDatagram=4558\nBindIPv6Only=both\nReusePort=yes\nFileDescriptorName=discovery\n"
                 "Service=TrovanelSvc.service\n",
}


def earlier_units_taken_over(checks):
    """The service starts on the units of an earlier text (a dual-stack protocol unit, a discovery unit)
    while an account loops on binding the TCP ports on both families: the run takes their sockets, its
    own units replace them (one per family, none for discovery) and every port stays root's."""
    box = checks.box
    checks.expect(checks.stop_all(), f"stopped, nothing listens: {checks.owners()}")
    folder = "/etc/systemd/system"
    for name, text in EARLIER_UNITS.items():
        box.run(["sh", "-c", f"printf '{text}' > {folder}/{SERVICE}-{name}.socket"])
    box.run(["rm", "-f", f"{folder}/{SERVICE}-svc-ipv6.socket"])
    box.run(["systemctl", "daemon-reload"])
    units = [f"{SERVICE}-{name}.socket" for name in ("svc", "discovery", "raw", "raw-ipv6", "mobile", "mobile-ipv6")]
    done = box.run(["systemctl", "start", *units])
    checks.expect(done.returncode == 0, f"the earlier units listen: exit {done.returncode} {done.stderr}")
    tcp = [listener for listener in LISTENERS if listener[0] == "tcp"]
    squatter = box.spawn(SQUAT, *squatted(tcp), user=NOBODY)
    taken = []
    while (line := squatter.stdout.readline().strip()) not in ("looping", ""):
        taken.append(line)
    done = box.run(["systemctl", "start", SERVICE])
    checks.expect(done.returncode == 0, f"systemctl start on the earlier units: exit {done.returncode}")
    wait_until(lambda: box.run(["systemctl", "is-active", f"{SERVICE}-svc-ipv6.socket"]).stdout.strip() == "active"
               and checks.show("ActiveState") == "active", 60)
    checks.wait_served("after the earlier units' take-over")
    checks.settled(lambda: box.run(["systemctl", "list-units", "--all", "--no-legend", f"{SERVICE}-*"]).stdout.strip(),
                   lambda units: "discovery" not in units and "failed" not in units,
                   "the discovery unit is gone, none failed")
    checks.expect(box.python(DISCOVER, DISCOVERY[2]).stdout.strip() == "answered", "discovery answers")
    taken += box.end(squatter).splitlines()
    checks.expect(not taken, f"the account got nothing: {taken}")


def ipv6_side_held(checks):
    """Another account holds only the IPv6 side of the raw port ([::1], IPv6-only) and of discovery ([::],
    IPv6-only) at the start: the IPv4 sides serve, the status names the addresses held, and the service
    takes them once they are free."""
    box = checks.box
    checks.expect(checks.stop_all(), f"stopped, nothing listens: {checks.owners()}")
    holders = [box.spawn(HOLD, "tcp", "::1", str(RAW[2]), user=NOBODY),
               box.spawn(HOLD, "udp", "::", str(DISCOVERY[2]), user=NOBODY)]
    checks.expect(all(holder.stdout.readline().strip() == "holding" for holder in holders),
                  "the account holds [::1]:9100 and [::]:4558")
    start = box.run([SERVICE, "-start"])
    print(f"TrovanelSvc -start: exit {start.returncode}\n{start.stdout}{start.stderr}")
    wait_until(lambda: checks.show("ActiveState") == "active" and "[::1]" in checks.show("StatusText"), 60)
    status = checks.show("StatusText")
    checks.expect(f"[::1]:{RAW[2]} is already in use" in status and f"[::]:{DISCOVERY[2]} is already in use" in status,
                  f"the status names the addresses held: {status!r}")
    checks.expect(prints(checks, RAW[2], "Raw job while its IPv6 side is held"), "the raw port's IPv4 side prints")
    checks.expect(box.python(DISCOVER, DISCOVERY[2]).stdout.strip() == "answered", "discovery's IPv4 side answers")
    for holder in holders:
        box.end(holder)
    freed = wait_until(lambda: "[::" not in checks.show("StatusText") and checks.show("ActiveState") == "active", 60)
    checks.expect(freed, f"the status once the IPv6 sides are free: {checks.show('StatusText')!r}")
    checks.wait_served("once the IPv6 sides are free")
    said = dict(item.split("=") for item in box.python(BIND6, f"tcp/::1/{RAW[2]}", "udp/::/4558", user=NOBODY).stdout.split())
    checks.expect(set(said.values()) == {"Address_already_in_use"}, f"the IPv6 sides are root's again: {said}")


def boot_order_keeps_the_ports(checks, when, daemon="systemd-user-sessions.service"):
    """A boot's order played again (when: right after the first run's settings, or after a settled
    start): the service's sockets, the service, a daemon that runs accounts' programs and an account's
    program ordered only after it (as a session and a lingering user manager are after
    systemd-user-sessions.service, an at job that fell due while the host was down after atd.service),
    which loops on binding every port on both families, started in one transaction: it gets none."""
    box = checks.box
    script = "/usr/local/lib/squat.py"
    box.run(["sh", "-c", f"cat > {script} <<'EOF'\n{SQUAT}\nEOF"])
    arguments = " ".join(squatted(LISTENERS))
    unit = (f"[Unit]\nWants={daemon}\nAfter={daemon}\n[Service]\n"
            f"User=nobody\nExecStart=/usr/bin/python3 {script} {arguments}\nStandardOutput=file:/run/squat.log\n")
    box.run(["sh", "-c", f"printf '{unit}' > /etc/systemd/system/squat.service && systemctl daemon-reload"])
    sockets = checks.show("TriggeredBy").split()
    box.run(["systemctl", "stop", SERVICE, *sockets, daemon])
    checks.expect(wait_until(lambda: (owners := checks.owners()) and not any(owners.values()), 60),
                  f"down as before a boot {when}: {checks.owners()}")
    done = box.run(["systemctl", "start", *sockets, SERVICE, "squat.service"])
    checks.expect(done.returncode == 0, f"the boot's transaction {when}: exit {done.returncode} {done.stderr}")
    log = lambda: box.run(["cat", "/run/squat.log"]).stdout
    checks.expect(wait_until(lambda: "looping" in log(), 60), f"the account's program tried every port {when}")
    checks.wait_served(f"at the boot {when}")
    box.run(["systemctl", "stop", "squat.service"])
    box.run(["sh", "-c", "rm -f /etc/systemd/system/squat.service && systemctl daemon-reload"])
    taken = [line for line in log().splitlines() if line != "looping"]
    checks.expect(not taken, f"the account's program got nothing at the boot {when}: {taken}")


def reinstall_while_squatted(checks, deb):
    """An upgrade's re-installation while another account loops on binding every port of the service."""
    box = checks.box
    checks.wait_served("before the re-installation")
    sockets = checks.show("TriggeredBy").split()
    states = box.run(["systemctl", "is-active", *sockets]).stdout.split()
    print(f"socket units before the re-installation: {dict(zip(sockets, states))}")
    squatter = box.spawn(SQUAT, *squatted(LISTENERS), user=NOBODY)
    taken = []
    while (line := squatter.stdout.readline().strip()) not in ("looping", ""):
        taken.append(line)
    done = box.run(["apt-get", "install", "-y", "--reinstall", deb])
    print_apt(done)
    checks.expect(done.returncode == 0, f"apt-get install --reinstall: exit {done.returncode}")
    checks.wait_served("after the re-installation")
    checks.settled(lambda: checks.show("ActiveState"), lambda state: state == "active",
                   "the service serves after the re-installation")
    # The unit that could not bind at the start holds its port from the re-installation's stop on.
    checks.settled(lambda: dict(zip(sockets, box.run(["systemctl", "is-active", *sockets]).stdout.split())),
                   lambda states: list(states.values()) == ["active"] * len(sockets),
                   "every socket unit holds its port")
    logon = json.dumps({"username": "alice", "password": "Alice-Mobile-Pw"})
    request = (f"POST /tvmobile/login HTTP/1.0\r\nHost: {MOBILE[1]}\r\nContent-Type: application/json\r\n"
               f"Content-Length: {len(logon)}\r\n\r\n{logon}")
    reply = box.python(CLIENT, MOBILE[1], MOBILE[2], request)
    print(f"a mobile log-on after the re-installation: {reply.stdout.strip()[:200]} {reply.stderr.strip()}")
    taken += box.end(squatter).splitlines()
    checks.expect(not taken, f"the account got nothing: {taken}")


def foreground_beside_units(checks):
    """`systemctl stop` of the service leaves its socket units listening; a foreground run then is
    refused naming them (a connection on a unit's socket would start the service, which the run's lock
    refuses: a job was lost and the units went to start-limit-hit). Ten raw jobs sent meanwhile all print,
    the units end well, and another account looping on bind() gets nothing."""
    box = checks.box
    checks.wait_served("before the foreground run beside the units")
    sockets = checks.show("TriggeredBy").split()
    done = box.run(["systemctl", "stop", SERVICE])
    checks.expect(done.returncode == 0, f"systemctl stop {SERVICE}: exit {done.returncode} {done.stderr}")
    # The units' ports: the datagram port, which has none, is free while the service is stopped.
    squatter = box.spawn(SQUAT, *squatted([RAW, MOBILE, PROTOCOL]), user=NOBODY)
    taken = []
    while (line := squatter.stdout.readline().strip()) not in ("looping", ""):
        taken.append(line)
    run = box.spawn(EXEC, SERVICE, "-c")
    said = []

    def served_or_ended():
        said.append(run.stdout.readline())
        return EVERY in said[-1] or (not said[-1] and run.poll() is not None)
    wait_until(served_or_ended, 60)
    # One after the other: the file port holds the last job.
    printed = sum(prints(checks, RAW[2], f"Raw job {number} beside the foreground run") for number in range(10))
    checks.expect(printed == 10, f"the raw jobs sent beside the units all print: {printed} of 10")
    ended = run.poll()
    said = "".join(said) + box.end(run)
    checks.expect(ended == 3 and all(unit in said for unit in sockets) and f"systemctl start {SERVICE}" in said,
                  f"the foreground run is refused (exit 3) naming {sockets}: exit {ended}, {said.strip()!r}")
    checks.settled(lambda: {unit: sorted(box.run(["systemctl", "show", "-p", "ActiveState", "-p", "Result",
                                                  unit]).stdout.split()) for unit in sockets},
                   lambda units: all(state == ["ActiveState=active", "Result=success"] for state in units.values()),
                   "the socket units end well")
    taken += box.end(squatter).splitlines()
    checks.expect(not taken, f"the account got nothing: {taken}")


def stop(checks):
    box = checks.box
    wait_until(lambda: checks.show("ActiveState") == "active", 60)
    done = box.run([SERVICE, "-stop"])
    checks.expect(done.returncode == 0, f"TrovanelSvc -stop: exit {done.returncode} {done.stdout}{done.stderr}")
    checks.settled(lambda: (checks.show("ActiveState"), checks.show("Result")),
                   lambda state: state == ("inactive", "success"), "stopped (state, result)")
    left = box.run(["sh", "-c", f"grep -lx {SERVICE} /proc/[0-9]*/comm"]).stdout.split()
    checks.expect(not left, f"no process of the service is left: {left}")


def refused_start(checks):
    """-start and systemd's start while a run in the foreground holds the root (the service stopped)."""
    box = checks.box
    # -stop leaves the socket units listening: they go first, as the foreground run's refusal says.
    box.run(["systemctl", "stop", f"{SERVICE}.service", f"{SERVICE}-*.socket"])
    run = box.spawn(EXEC, SERVICE, "-c")
    up = wait_until(lambda: EVERY in run.stdout.readline() or run.poll() is not None, 60)
    pids = box.run(["sh", "-c", f"grep -lx {SERVICE} /proc/[0-9]*/comm"]).stdout.split()
    pid = pids[0].split("/")[2] if len(pids) == 1 else "?"
    checks.expect(up and run.poll() is None and pid != "?", f"a foreground run serves (pid {pid})")
    start = box.run([SERVICE, "-start"])
    said = (start.stdout + start.stderr).strip()
    checks.expect(start.returncode == 3 and f"pid {pid}" in said,
                  f"-start beside the foreground run exits 3 and names pid {pid}: exit {start.returncode}, {said!r}")
    # systemd's own start (a boot, the setup's waiter): the run refused, and the unit's status says why.
    # What the unit says of itself: its status text, no errno, and the status line systemctl shows. The
    # journal lines below it are systemd's own (on some hosts a control group it cannot kill).
    done = box.run(["systemctl", "start", SERVICE])
    checks.expect(done.returncode != 0, f"systemctl start beside the foreground run fails: exit {done.returncode}")

    def status():
        shown = box.run(["systemctl", "status", "--no-pager", "-l", SERVICE]).stdout.splitlines()
        return {"text": checks.show("StatusText"), "errno": checks.show("StatusErrno"),
                "line": next((row.strip() for row in shown if row.strip().startswith("Status:")), ""),
                "errors": [row.strip() for row in shown if row.strip().startswith("Error:")]}
    checks.settled(status, lambda said: f"pid {pid}" in said["text"] and said["errno"] == "0"
                   and said["text"] in said["line"] and not said["errors"],
                   f"the unit's status names the foreground run (pid {pid}), no errno")
    box.end(run)
    gone = wait_until(lambda: not box.run(["sh", "-c", f"grep -lx {SERVICE} /proc/[0-9]*/comm"]).stdout.strip())
    checks.expect(gone, "the foreground run ended")


def journal_identifiers(checks):
    """The event log's lines under their programs' names; none with a name journald could not read."""
    box = checks.box
    for program in (SERVICE, "TrovanelAdm"):
        lines = box.run(["journalctl", "-t", program, "_TRANSPORT=syslog", "-o", "cat", "--no-pager"]).stdout
        checks.expect(f"{program} version:" in lines, f"journalctl -t {program} finds its event log lines: "
                                                      f"{lines[:200]!r}")
    messages = box.run(["journalctl", "_TRANSPORT=syslog", "-o", "cat", "--no-pager"]).stdout.splitlines()
    unread = [line for line in messages if re.match(r"[A-Za-z][\w.-]*(?: [\w.-]+)+\[\d+\]: ", line)]
    checks.expect(not unread, f"no message begins with a name journald could not read: {unread[:3]}")


def purge(checks, menu_made):
    """The package removed, saying nothing of systemd's units it resets, then purged: none of the
    service's units is left listed, failed or not, and the menu folder goes where the setup made it."""
    box = checks.box
    done = box.run(["apt-get", "remove", "-y", "trovanel-server"])
    checks.expect(done.returncode == 0, f"apt-get remove: exit {done.returncode}")
    said = [line for line in (done.stdout + done.stderr).splitlines() if "Failed to reset failed state" in line]
    checks.expect(not said, f"the removal resets no unit that systemd has dropped: {said[:3]}")
    done = box.run(["apt-get", "purge", "-y", "trovanel-server"])
    checks.expect(done.returncode == 0, f"apt-get purge: exit {done.returncode}")
    # A unit whose file is gone stays listed until systemd collects it, a moment later on a busy host.
    checks.settled(lambda: box.run(["systemctl", "list-units", "--all", "--no-legend", f"{SERVICE}*"]).stdout.strip(),
                   lambda units: not units, "systemd lists none of the service's units after the purge")
    menu = box.run(["sh", "-c", f"ls -A {MENU}"])
    checks.expect(not menu_made or menu.returncode != 0,
                  f"the menu folder the setup made is gone after the purge: {menu.stdout.split()}")
    # The service's children (systemctl among them) send nothing to its notify socket.
    refused = [line for line in box.run(["journalctl", "-o", "cat", "--no-pager"]).stdout.splitlines()
               if "reception only permitted for main PID" in line]
    checks.expect(not refused, f"systemd got no notification from a child of the service: {refused[:3]}")


def journal_lines(checks):
    journal = checks.journal()
    escaped = [line for line in journal.splitlines() if "\\n" in line]
    checks.expect(not escaped, f"journal entries are lines: {escaped[:3]}")
    print("the service's journal:\n" + journal[-6000:])


def scenarios(box, deb):
    checks = Checks(box)
    menu_made = box.run(["test", "-e", MENU]).returncode != 0
    if install(checks, deb):
        configure_and_restart(checks)
        held_at_start(checks)
        reinstall_while_squatted(checks, deb)
        # Every listener has its socket unit from here on.
        moved_raw_port(checks)
        rewritten_unit_keeps_its_port(checks)
        ipv6_binds_refused(checks)
        earlier_units_taken_over(checks)
        ipv6_side_held(checks)
        boot_order_keeps_the_ports(checks, "after a settled start")
        boot_order_keeps_the_ports(checks, "after a settled start, an at job's order", "atd.service")
        foreground_beside_units(checks)
        stop(checks)
        refused_start(checks)
        journal_lines(checks)
        journal_identifiers(checks)
        purge(checks, menu_made)
    return checks.failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--packages", required=True, help="the folder of the packages (DebianPackages')")
    parser.add_argument("--cache", required=True, help="where the bootstrapped root is kept")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("skipped: booting a root with systemd-nspawn needs root")
        return 77
    for program in ("systemd-nspawn", "mmdebstrap", "nsenter", "dpkg-deb"):
        if not shutil.which(program):
            print(f"skipped: {program} is not installed (deps/debian-packages.txt)")
            return 77
    debs = glob.glob(os.path.join(args.packages, "trovanel-server_*.deb"))
    if len(debs) != 1:
        print(f"FAIL no single server package in {args.packages}: {debs}")
        return 1
    # ctest's end of the test takes the container down too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    box = None
    try:
        root = bootstrap(os.path.abspath(args.cache), sorted(set(BASE_PACKAGES + depends_of(debs[0]))))
        box = Container(root, os.path.abspath(args.packages), os.path.join(args.cache, "boot.log"))
        box.boot()
        failures = scenarios(box, f"{PACKAGES}/{os.path.basename(debs[0])}")
    except Skip as reason:
        print(f"skipped: {reason}")
        return 77
    finally:
        if box:
            box.close()
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
