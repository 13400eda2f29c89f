#!/usr/bin/python3
"""The print road end to end over real RDP, on 127.0.0.1 only.

Host side: xrdp and xrdp-sesman with copies of their configurations (the channel "trovnl" allowed,
Xvnc started at once), a test user of our own whose session runs RoadHost. Device side: xfreerdp under
Xvfb with the plug-in, a private cupsd whose queues write each job to a file, the agent's registry and
work folder in a folder of the test. RoadHost prints a 1 MiB raw file plain and compressed, round-trips a
file, fetches the client log, asks for the drives and has a PDF printed through a V2 request; the test
compares the MD5 of each queue's job file with its source's. Last, the console's client administration
page logic in the session must list the session as its own row and fetch the device's log through it.
With --install-from <build>, the device's client is the build's client component installed into a
folder of the test, as an administrator installs it; a plug-in in such an installed layout (that one,
or a package's unpacked) must start the tray program beside it in <prefix>/bin, and the agent's log
must say which.

Needs root (a user, xrdp's machine-wide folders, xfreerdp's add-in folder); exits 77 (skipped) without.
The session manager listens on its machine-wide port (3350), so runs of this test never overlap.
"""
import argparse
import hashlib
import os
import pwd
import secrets
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ADDIN_DIR = "/usr/lib/x86_64-linux-gnu/freerdp2"
ADDIN_NAME = "libtrovnl-client.so"
SESMAN_PORT = 3350
PPD = ('*PPD-Adobe: "4.3"\n*FormatVersion: "4.3"\n*FileVersion: "1.0"\n*LanguageVersion: English\n'
       '*LanguageEncoding: ISOLatin1\n*PCFileName: "ROADRAW.PPD"\n*Manufacturer: "Test"\n*Product: "(Test)"\n'
       '*ModelName: "Road Raw File"\n*ShortNickName: "Road Raw File"\n*NickName: "Road Raw File"\n'
       '*PSVersion: "(3010.000) 0"\n*LanguageLevel: "3"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n'
       '*FileSystem: False\n*Throughput: "1"\n*cupsFilter: "application/vnd.cups-raw 0 gziptoany"\n'
       '*OpenUI *PageSize/Page Size: PickOne\n*DefaultPageSize: A4\n'
       '*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"\n*CloseUI: *PageSize\n'
       '*DefaultImageableArea: A4\n*ImageableArea A4/A4: "0 0 595 842"\n*DefaultPaperDimension: A4\n'
       '*PaperDimension A4/A4: "595 842"\n')
# The session manager resolves its listen address itself (this xrdp takes "127.0.0.1" as ::1).
SESMAN_HOSTS = ("127.0.0.1", "::1")
# The longest a step may take before it counts as a hang: a busy machine is slow, never a failure.
HANG_SECONDS = 300


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, seconds, hosts=("127.0.0.1",)):
    end = time.monotonic() + seconds
    while True:
        for host in hosts:
            try:
                with socket.create_connection((host, port), timeout=0.5):
                    return True
            except OSError:
                pass
        if time.monotonic() >= end:
            return False
        time.sleep(0.1)


def md5(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def write(path, text, mode=0o644):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def ini_with(path, changes):
    """The ini text of path with keys set per section ({section: {key: value}})."""
    out, section, pending = [], None, {k: dict(v) for k, v in changes.items()}

    def flush():
        for key, value in pending.pop(section, {}).items():
            out.append(f"{key}={value}")

    for line in open(path).read().splitlines():
        stripped = line.strip()
        if stripped.startswith("["):
            flush()
            section = stripped[1:-1]
        elif "=" in stripped and not stripped.startswith((";", "#")) and section in pending:
            key = stripped.split("=", 1)[0].strip()
            if key in pending[section]:
                out.append(f"{key}={pending[section].pop(key)}")
                continue
        out.append(line)
    flush()
    for name, keys in pending.items():
        out.append(f"[{name}]")
        out.extend(f"{k}={v}" for k, v in keys.items())
    return "\n".join(out) + "\n"


class Road:
    def __init__(self, args):
        self.args = args
        self.dir = tempfile.mkdtemp(prefix="trovanel-rdp-")
        os.chmod(self.dir, 0o755)
        self.procs = []
        self.user = None
        self.addin_link = None
        self.tray = None

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def start(self, argv, env=None, log=None, **kw):
        out = open(self.path(log), "wb") if log else subprocess.DEVNULL
        proc = subprocess.Popen(argv, env=env, stdout=out, stderr=subprocess.STDOUT, **kw)
        self.procs.append(proc)
        return proc

    # --- device side -------------------------------------------------------------------------
    def start_cups(self):
        base = self.path("cups")
        for sub in ("root/ppd", "spool", "tmp", "cache", "state", "log", "out"):
            os.makedirs(os.path.join(base, sub))
        os.chmod(os.path.join(base, "tmp"), 0o1777)
        os.chmod(os.path.join(base, "out"), 0o1777)
        self.cups_port = free_port()
        write(os.path.join(base, "cupsd.conf"),
              f"Listen 127.0.0.1:{self.cups_port}\nLogLevel warn\nBrowsing No\nWebInterface No\n"
              "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
              "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n")
        write(os.path.join(base, "cups-files.conf"),
              f"ServerRoot {base}/root\nRequestRoot {base}/spool\nTempDir {base}/tmp\nCacheDir {base}/cache\n"
              f"StateDir {base}/state\nErrorLog {base}/log/error_log\nAccessLog {base}/log/access_log\n"
              f"PageLog {base}/log/page_log\nFileDevice Yes\nSandboxing Relaxed\n")
        printers = ""
        for queue in ("roadplain", "roadpacked", "roadv2"):
            tag = "DefaultPrinter" if queue == "roadv2" else "Printer"
            printers += (f"<{tag} {queue}>\nInfo Road test\nDeviceURI file://{base}/out/{queue}.prn\n"
                         "State Idle\nAccepting Yes\nShared No\n</" + tag + ">\n")
            # A raw file queue: the pass-through filter only, so the job file holds the job's bytes.
            write(os.path.join(base, "root", "ppd", queue + ".ppd"), PPD)
        write(os.path.join(base, "root", "printers.conf"), printers)
        self.start(["cupsd", "-f", "-c", os.path.join(base, "cupsd.conf"), "-s", os.path.join(base, "cups-files.conf")],
                   log="cupsd.out")
        if not wait_port(self.cups_port, HANG_SECONDS):
            raise RuntimeError("cupsd did not start")

    def device_env(self):
        device = self.path("device")
        run = os.path.join(device, "run")
        os.makedirs(os.path.join(device, "root"), exist_ok=True)
        os.makedirs(run, mode=0o700, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("TROVANEL", "XDG_", "TEMP", "TMP"))}
        env.update(HOME=device, XDG_RUNTIME_DIR=run, TROVANEL_ROOT=os.path.join(device, "root"),
                   CUPS_SERVER=f"127.0.0.1:{self.cups_port}", DISPLAY=self.display)
        # A plug-in built with the sanitizers needs their run-time first in the client's process.
        asan = subprocess.run(["gcc", "-print-file-name=libasan.so"], capture_output=True, text=True).stdout.strip()
        with open(self.args.plugin, "rb") as f:
            if b"__asan_init" in f.read() and os.path.exists(asan):
                env["LD_PRELOAD"] = asan
                env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1"
        self.work_dir = os.path.join(run, "TrovanelClient")
        return env

    def install_addin(self, library=None):
        os.makedirs(ADDIN_DIR, exist_ok=True)
        target = os.path.join(ADDIN_DIR, ADDIN_NAME)
        if os.path.lexists(target):
            if not os.path.islink(target):
                raise RuntimeError(f"{target} exists and is not ours")
            os.unlink(target)
        os.symlink(os.path.abspath(library or self.args.plugin), target)
        self.addin_link = target

    def install_client(self, build):
        """The build's client component in a prefix of the test; its plug-in is the one the client loads."""
        prefix = self.path("prefix", "usr")
        subprocess.run(["cmake", "--install", build, "--component", "client", "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        return os.path.join(prefix, "lib", "x86_64-linux-gnu", "freerdp2", ADDIN_NAME)

    def expected_tray(self):
        """The tray program the plug-in must start: <prefix>/bin's, when the plug-in lies in an installed
        layout (<prefix>/lib/<arch>/freerdp2); None for a plug-in in a build folder."""
        folder = os.path.dirname(os.path.realpath(self.args.plugin))
        if os.path.basename(folder) != "freerdp2":
            return None
        tray = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(folder))), "bin", "TrovanelTrayForPlugIn")
        return tray if os.path.exists(tray) else None

    def tray_pids(self):
        pids = []
        for entry in os.listdir("/proc"):
            try:
                if entry.isdigit() and os.path.realpath(f"/proc/{entry}/exe") == os.path.realpath(self.tray):
                    pids.append(int(entry))
            except OSError:
                pass
        return pids

    def wait_tray(self, seconds=60):
        """Until a tray process of the device's user runs (the plug-in starts it after its load)."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            for pid in self.tray_pids():
                if os.stat(f"/proc/{pid}").st_uid == os.geteuid():
                    return pid
            time.sleep(0.2)
        return None

    # --- host side ---------------------------------------------------------------------------
    def make_user(self):
        self.user = "trvrdp" + secrets.token_hex(3)
        self.password = "P" + secrets.token_hex(12)
        home = self.path("home")
        subprocess.run(["useradd", "-M", "-d", home, "-s", "/bin/sh", self.user], check=True)
        os.makedirs(home)
        info = pwd.getpwnam(self.user)
        os.chown(home, info.pw_uid, info.pw_gid)
        subprocess.run(["chpasswd"], input=f"{self.user}:{self.password}\n", text=True, check=True)
        results = self.path("results")
        os.makedirs(results)
        os.chmod(results, 0o1777)

    def start_xrdp(self):
        self.rdp_port = free_port()
        session_script = self.path("startwm.sh")
        raw, pdf = self.path("job.prn"), self.path("doc.pdf")
        write(session_script,
              "#!/bin/sh\n"
              "export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1\n"
              f"mode=$(cat '{self.path('mode')}' 2>/dev/null)\n"
              f"'{os.path.abspath(self.args.host)}' '{self.path('results', 'host.txt')}' '{self.work_dir}' '{raw}' '{pdf}' "
              f"$mode > '{self.path('results', 'host.out')}' 2>&1\n"
              # The session stays until the test has seen the device's jobs: the agent prints a queued request
              # after the host's last write, and the end of the session would stop its print worker first.
              f"i=0; while [ ! -e '{self.release_file()}' ] && [ $i -lt 3000 ]; do sleep 0.1; i=$((i+1)); done\n",
              0o755)
        write(self.path("xrdp.ini"), ini_with("/etc/xrdp/xrdp.ini", {
            "Globals": {"port": f"tcp://127.0.0.1:{self.rdp_port}", "autorun": "Xvnc", "security_layer": "tls",
                        "fork": "false", "certificate": "", "key_file": ""},
            "Logging": {"LogFile": self.path("xrdp.log"), "EnableSyslog": "false", "LogLevel": "INFO"},
            "Channels": {"trovnl": "true"},
        }))
        write(self.path("sesman.ini"), ini_with("/etc/xrdp/sesman.ini", {
            "Globals": {"ListenAddress": "127.0.0.1", "EnableUserWindowManager": "false",
                        "DefaultWindowManager": session_script},
            "Security": {"AllowRootLogin": "false", "AlwaysGroupCheck": "false"},
            "Logging": {"LogFile": self.path("sesman.log"), "EnableSyslog": "false"},
            "ChansrvLogging": {"EnableSyslog": "false"},
        }))
        if wait_port(SESMAN_PORT, 0, SESMAN_HOSTS):
            raise RuntimeError("a session manager already listens on 3350")
        self.start(["xrdp-sesman", "--nodaemon", "--config", self.path("sesman.ini")], log="sesman.out")
        self.start(["xrdp", "--nodaemon", "--config", self.path("xrdp.ini")], log="xrdp.out")
        if not wait_port(SESMAN_PORT, HANG_SECONDS, SESMAN_HOSTS) or not wait_port(self.rdp_port, HANG_SECONDS):
            raise RuntimeError("xrdp or xrdp-sesman did not start")

    def start_xvfb(self):
        for number in range(150, 250):
            if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
                break
        self.display = f":{number}"
        self.start(["Xvfb", self.display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"], log="xvfb.out")
        end = time.monotonic() + HANG_SECONDS
        while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            if time.monotonic() > end:
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.1)

    def connect(self, env):
        self.client = self.start(["xfreerdp", f"/v:127.0.0.1:{self.rdp_port}", f"/u:{self.user}",
                                  f"/p:{self.password}", "/cert:ignore", "/vc:trovnl", "/size:800x600",
                                  "-wallpaper", "/log-level:WARN"], env=env, log="xfreerdp.out")

    def wait_results(self, seconds):
        path = self.path("results", "host.txt")
        return self.wait_file(path, seconds)

    def wait_file(self, path, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if os.path.exists(path):
                return open(path).read().splitlines()
            if self.client.poll() is not None:
                raise RuntimeError(f"xfreerdp ended ({self.client.returncode})")
            time.sleep(0.2)
        raise RuntimeError("the session's host program did not finish")

    def release_file(self):
        return self.path("results", "release")

    def release_session(self):
        write(self.release_file(), "")

    def session_pids(self):
        uid = pwd.getpwnam(self.user).pw_uid
        return subprocess.run(["ps", "-u", str(uid), "-o", "pid="], capture_output=True, text=True).stdout.split()

    def wait_session_end(self, seconds=HANG_SECONDS):
        """Until the session's processes are gone: a client that connects earlier is given the old session
        back, whose script has already run."""
        end = time.monotonic() + seconds
        while self.session_pids():
            if time.monotonic() > end:
                raise RuntimeError("the previous session did not end")
            time.sleep(0.1)

    def wait_job(self, queue, expected, seconds=HANG_SECONDS):
        path = self.path("cups", "out", queue + ".prn")
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if os.path.exists(path) and md5(path) == expected:
                return True
            time.sleep(0.2)
        return False

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if self.user:
            # The session's own processes (Xvnc, chansrv, RoadHost), by their ids.
            for _ in range(50):
                pids = self.session_pids()
                if not pids:
                    break
                for pid in pids:
                    try:
                        os.kill(int(pid), 15 if _ < 20 else 9)
                    except ProcessLookupError:
                        pass
                time.sleep(0.1)
            subprocess.run(["userdel", self.user], check=False)
        if self.addin_link and os.path.islink(self.addin_link):
            os.unlink(self.addin_link)
        if self.tray:
            # The tray programs the plug-in started, by their ids.
            for pid in self.tray_pids():
                try:
                    os.kill(pid, 15)
                except ProcessLookupError:
                    pass

    def dump_logs(self):
        for name in ("results/host.out", "xfreerdp.out", "sesman.log", "xrdp.log", "sesman.out", "xrdp.out"):
            path = self.path(name)
            if os.path.exists(path):
                print(f"--- {name}", file=sys.stderr)
                print(open(path, errors="replace").read()[-4000:], file=sys.stderr)
        for root, _, files in os.walk(self.path("device", "run")):
            for name in files:
                if name.endswith(".log"):
                    print(f"--- agent log {name}", file=sys.stderr)
                    print(open(os.path.join(root, name), errors="replace").read()[-6000:], file=sys.stderr)


BENCH_ROUNDS = 5
BENCH_RATIO = "rdp_printfile_vs_raw_channel"


def bench_session(road, env, mode, library):
    """One session of the given mode with the given add-in; the host's seconds for the transfer."""
    write(road.path("mode"), mode)
    for stale in (road.path("results", "host.txt"), road.release_file()):
        if os.path.exists(stale):
            os.unlink(stale)
    road.install_addin(library)
    road.connect(env)
    try:
        lines = road.wait_results(300)
    finally:
        road.release_session()
        road.client.terminate()
        road.client.wait(10)
        road.wait_session_end()
    line = next((l for l in lines if l.startswith(mode + " ok ")), None)
    if not line:
        raise RuntimeError(f"{mode}: {lines}")
    return float(line.split()[2])


def run_bench(road, args, env):
    """Sessions in turns: the bare file to the bare add-in, then PrintFile to the device's queue."""
    size = os.path.getsize(road.path("job.prn"))
    env = dict(env, TROVANEL_BENCH_BYTES=str(size))
    ratios, raw, printed = [], [], []
    for _ in range(BENCH_ROUNDS):
        raw.append(bench_session(road, env, "bench-raw", args.bare))
        printed.append(bench_session(road, env, "bench-print", args.plugin))
        ratios.append(raw[-1] / printed[-1])
    mib = size / (1024 * 1024)
    print(f"rdp road PrintFile: {mib / statistics.median(printed):.1f} MiB/s, bare channel: "
          f"{mib / statistics.median(raw):.1f} MiB/s")
    print(f"ratio {BENCH_RATIO} {statistics.median(ratios):.3f} spread={min(ratios):.3f}-{max(ratios):.3f}")


def make_sources(road, size=1024 * 1024):
    raw = os.urandom(size // 2) + bytes(range(256)) * (size // 512)  # half noise, half compressible
    with open(road.path("job.prn"), "wb") as f:
        f.write(raw)
    pdf = (b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>"
           b"endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n")
    with open(road.path("doc.pdf"), "wb") as f:
        f.write(pdf)
    for name in ("job.prn", "doc.pdf"):
        os.chmod(road.path(name), 0o644)
    return hashlib.md5(raw).hexdigest(), hashlib.md5(pdf).hexdigest()


def device_log_lines(road):
    lines = set()
    for root, _, files in os.walk(road.path("device", "run")):
        for name in files:
            if name.endswith(".log"):
                lines.update(l.rstrip("\r\n") for l in open(os.path.join(root, name), errors="replace"))
    return lines


def logind_runs():
    """The page lists sessions from logind; without it (no systemd as init) the list is empty."""
    return shutil.which("loginctl") is not None and subprocess.run(
        ["loginctl", "list-sessions"], capture_output=True).returncode == 0


def check_client_adm(road, steps):
    """The console's client administration page in the session: its own row, then the device's log."""
    failures = []
    row = steps.get("adm-session", "adm-session missing")
    if logind_runs():
        if not row.startswith(f"adm-session ok {road.user} (*)|RDP|"):
            failures.append(row)
    elif not row.startswith("adm-session FAIL 0 rows"):
        failures.append(f"{row}: sessions listed without logind")
    else:
        print("note: logind does not run here, so the session list is empty")
    fetched = steps.get("adm-log", "adm-log missing")
    first = fetched[len("adm-log ok "):]
    if not fetched.startswith("adm-log ok ") or first not in device_log_lines(road):
        failures.append(f"{fetched}: not a line of the device's client log")
    return failures


def check_client_lines(road):
    """The client finds the plug-in at once: none of its error or warning lines is about loading it."""
    lines = open(road.path("xfreerdp.out"), errors="replace").read().splitlines()
    return [f"xfreerdp: {line}" for line in lines
            if ("[ERROR]" in line or "[WARN]" in line) and ("VirtualChannelEntry" in line or "trovnl" in line)]


def check_tray(road):
    """The tray program started by the plug-in runs for the device's user, and the agent's log names it."""
    failures = []
    pid = road.wait_tray()
    if not pid:
        failures.append(f"no process of {road.tray} runs for the device's user")
    else:
        print(f"tray: {road.tray} runs (pid {pid})")
    started = f"Execution of {road.tray} ok!!!"
    if not any(started in line for line in device_log_lines(road)):
        failures.append(f"the agent's log lacks '{started}'")
    if len(road.tray_pids()) > 1:
        failures.append(f"{len(road.tray_pids())} tray processes: one was started twice")
    return failures


def skip(args, reason):
    """A test that cannot run is skipped; a benchmark that cannot run still prints its ratio, as failed."""
    print(f"skipped: {reason}")
    if args.bare:
        print(f"ratio {BENCH_RATIO} 0.000 failed")
    return 77


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugin", help="the plug-in to load (or --install-from)")
    parser.add_argument("--host", required=True)
    parser.add_argument("--install-from", metavar="BUILD", help="install the build's client component and use its plug-in")
    parser.add_argument("--keep", action="store_true", help="keep the test folder")
    parser.add_argument("--bench", metavar="BARE_ADDIN", dest="bare",
                        help="the benchmark: 16 MiB by PrintFile against the bare add-in")
    args = parser.parse_args()
    if not args.plugin and not args.install_from:
        parser.error("--plugin or --install-from is needed")
    if os.geteuid() != 0:
        return skip(args, "the road test needs root (a test user, xrdp, the client's add-in folder)")
    for program in ("xrdp", "xrdp-sesman", "Xvnc", "xfreerdp", "Xvfb", "cupsd"):
        if not shutil.which(program):
            return skip(args, f"{program} is not installed")
    started = time.monotonic()
    road = Road(args)
    failures = []
    try:
        if args.install_from:
            args.plugin = road.install_client(args.install_from)
        road.tray = road.expected_tray()
        raw_md5, pdf_md5 = make_sources(road, 16 * 1024 * 1024 if args.bare else 1024 * 1024)
        road.start_cups()
        road.start_xvfb()
        env = road.device_env()
        road.install_addin()
        road.make_user()
        road.start_xrdp()
        if args.bare:
            run_bench(road, args, env)
            road.stop()
            shutil.rmtree(road.dir, ignore_errors=True)
            return 0
        road.connect(env)
        lines = road.wait_results(HANG_SECONDS)
        print("\n".join(lines))
        steps = {line.split(" ", 1)[0]: line for line in lines}
        for step in ("version", "print-raw", "print-compressed", "put-get", "client-log", "enum-drives", "print-pdf"):
            if " ok" not in steps.get(step, ""):
                failures.append(steps.get(step, step + " missing"))
        failures.extend(check_client_adm(road, steps))
        if road.tray:
            failures.extend(check_tray(road))
        failures.extend(check_client_lines(road))
        for queue, expected in (("roadplain", raw_md5), ("roadpacked", raw_md5), ("roadv2", pdf_md5)):
            if not road.wait_job(queue, expected):
                failures.append(f"{queue}: the job file's MD5 is not the source's")
        road.release_session()
    except Exception as error:  # noqa: BLE001 - every set-up failure is a test failure with the logs
        failures.append(f"{type(error).__name__}: {error}")
    if failures:
        road.dump_logs()
    road.stop()
    if args.keep or failures:
        print(f"test folder: {road.dir}")
    else:
        shutil.rmtree(road.dir, ignore_errors=True)
    print(f"road test took {time.monotonic() - started:.1f} s")
    for failure in failures:
        print("FAIL", failure)
    if args.bare and failures:
        print(f"ratio {BENCH_RATIO} 0.000 failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
