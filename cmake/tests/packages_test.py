#!/usr/bin/python3
"""The install components, the Debian packages made from them, and their version.

components: `cmake --install <build> --component client|server` into prefixes of the test; each holds
its own part and nothing of the other. packages: `cpack -G DEB` in the build folder; dpkg-deb's
listing and control data of both packages (files, names, dependencies, maintainer scripts), lintian
without errors and without warnings but those docs/testing.md names, and both packages installed into an
empty root, removed and purged with dpkg --root (the maintainer scripts take DPKG_ROOT, so they run
outside a chroot, on this machine's libraries): a policy that forbids starting services is honoured,
the service runs from / without dpkg's variables, the previous release's menu entries go, a run of
the previous release that holds the root leaves the package configured and the service started once it
ends, a removal keeps the machine folders and a purge leaves nothing but dpkg's own database. Packages
are left in <out> for the print road from the client package. version: the packages' version that
cmake/PackageVersion.cmake gives source folders of a history of the test's own, each build above the
one before it and above the plain release of the earlier packages, also when another account owns the
history; where git counts nothing, the lowest with a warning that names git's error.
"""
import argparse
import glob
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ARCH = "x86_64-linux-gnu"
ADDINS = f"usr/lib/{ARCH}/freerdp2"
CLIENT_FILES = [f"{ADDINS}/libtrovnl-client.so", f"{ADDINS}/libvwTrovanel.so", f"{ADDINS}/libtrovnlg-client.so",
                "usr/lib/trovanel/ica/vdTrvnlN.so", "usr/lib/trovanel/ica/vdTrvnlG.so", "usr/lib/trovanel/ica/vdDlvneN.so",
                "usr/bin/TrovanelTray", "usr/bin/TrovanelTrayForPlugIn", "usr/bin/TrovanelClientPackageForICA",
                "usr/bin/TrovanelGatewayICA", "usr/share/applications/trovanel-tray.desktop",
                "etc/xdg/autostart/trovanel-tray.desktop", "usr/share/doc/trovanel-client/copyright"]
SERVER_FILES = ["usr/bin/TrovanelSvc", "usr/bin/TrovanelAdm", "usr/lib/trovanel/TrovanelFirstRun",
                "usr/share/trovanel/support", "usr/share/doc/trovanel-server/copyright"]
PREVIOUS_ENTRIES = ["Trovanel Administrator.desktop", "Uninstall Trovanel.desktop"]
# What marks the other side's part.
CLIENT_ONLY = ["TrovanelTray", "freerdp2", "vdTrvnlN.so", "autostart"]
SERVER_ONLY = ["TrovanelSvc", "TrovanelAdm", "share/trovanel/support"]
# The release, the whole version of the packages before they had a build part.
RELEASE = "4.7.0.220"
SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "../.."))


def tree(root):
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def check_part(name, files, present, absent):
    failures = [f"{name}: {path} missing" for path in present if path not in files]
    failures += [f"{name}: holds {path}" for path in sorted(files) if any(mark in path for mark in absent)]
    return failures


def components(build, work):
    failures = []
    for component, present, absent in (("client", CLIENT_FILES, SERVER_ONLY), ("server", SERVER_FILES, CLIENT_ONLY)):
        root = os.path.join(work, component)
        # The prefix /usr as a package stages it: DESTDIR keeps everything inside the test's folder.
        subprocess.run(["cmake", "--install", build, "--component", component, "--prefix", "/usr"], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, DESTDIR=root))
        files = tree(root)
        failures += check_part(f"--component {component}", files, present, absent)
        print(f"--component {component}: {len(files)} files and folders")
    # Any other prefix keeps the autostart entry inside it.
    other = os.path.join(work, "opt")
    subprocess.run(["cmake", "--install", build, "--component", "client", "--prefix", other], check=True,
                   stdout=subprocess.DEVNULL)
    if not os.path.exists(os.path.join(other, "etc/xdg/autostart/trovanel-tray.desktop")):
        failures.append(f"--prefix {other}: no etc/xdg/autostart/trovanel-tray.desktop inside the prefix")
    for entry in ("client/usr/share/applications/trovanel-tray.desktop", "client/etc/xdg/autostart/trovanel-tray.desktop"):
        check = subprocess.run(["desktop-file-validate", os.path.join(work, entry)], capture_output=True, text=True)
        if check.returncode != 0 or "error" in check.stdout:
            failures.append(f"{entry}: {check.stdout.strip()}")
    return failures


def control(deb):
    text = subprocess.run(["dpkg-deb", "--field", deb], check=True, capture_output=True, text=True).stdout
    fields, key = {}, None
    for line in text.splitlines():
        if line.startswith(" ") and key:
            fields[key] += "\n" + line
        else:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return fields


def packages(build, out):
    failures = []
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out],
                   check=True, stdout=subprocess.DEVNULL)
    debs = {name.split("_")[0]: os.path.join(out, name) for name in os.listdir(out) if name.endswith(".deb")}
    print("packages:", ", ".join(sorted(os.path.basename(d) for d in debs.values())))
    if sorted(debs) != ["trovanel-client", "trovanel-server"]:
        return failures + [f"packages made: {sorted(debs)}"]
    expected = {"trovanel-client": (CLIENT_FILES, SERVER_ONLY,
                                    ["libfreerdp-client2-2", "libwxgtk3.2-1", "libcups2", "xdg-utils"]),
                "trovanel-server": (SERVER_FILES, CLIENT_ONLY,
                                    ["unixodbc", "libodbc", "libsqliteodbc", "libcups2", "libsqlite3", "ghostscript"])}
    for name, (present, absent, depends) in expected.items():
        deb = debs[name]
        unpacked = os.path.join(out, name)
        subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
        failures += check_part(name, tree(unpacked), present, absent)
        fields = control(deb)
        version, build_version = fields.get("Version", ""), package_version(SOURCE, out)[0]
        if fields.get("Package") != name or version != build_version or not newer(version, RELEASE):
            failures.append(f"{name}: control names {fields.get('Package')} {version}, not the build's version "
                            f"{build_version} above {RELEASE}")
        for dependency in depends:
            if dependency not in fields.get("Depends", ""):
                failures.append(f"{name}: Depends lacks {dependency}: {fields.get('Depends')}")
        print(f"{name} Depends: {fields.get('Depends')}")
    scripts = subprocess.run(["dpkg-deb", "--ctrl-tarfile", debs["trovanel-server"]], check=True,
                             capture_output=True).stdout
    control_dir = os.path.join(out, "server-control")
    os.makedirs(control_dir)
    subprocess.run(["tar", "-x", "-C", control_dir], input=scripts, check=True)
    postinst = open(os.path.join(control_dir, "postinst")).read() if os.path.exists(os.path.join(control_dir, "postinst")) else ""
    if '/usr/bin/TrovanelAdm" -install "$root/usr/bin" "$root/usr/share/trovanel/support"' not in postinst:
        failures.append(f"trovanel-server postinst: {postinst!r}")
    if not os.path.exists(os.path.join(control_dir, "prerm")):
        failures.append("trovanel-server: no prerm")
    client_control = subprocess.run(["dpkg-deb", "--info", debs["trovanel-client"], "conffiles"], capture_output=True,
                                    text=True).stdout
    if "/etc/xdg/autostart/trovanel-tray.desktop" not in client_control:
        failures.append(f"trovanel-client conffiles: {client_control!r}")
    failures += lintian(list(debs.values()))
    failures += install_and_purge(debs, out)
    return failures


def package_version(source, work):
    """The version cpack gives the packages of a source folder, and what cmake said before it (its
    warnings, their lines joined)."""
    script = os.path.join(work, "version.cmake")
    with open(script, "w") as text:
        text.write(f'include("{SOURCE}/cmake/PackageVersion.cmake")\nmessage("${{CPACK_PACKAGE_VERSION}}")\n')
    done = subprocess.run(["cmake", f"-DCPACK_TROVANEL_SOURCE_DIR={source}", f"-DCPACK_TROVANEL_RELEASE={RELEASE}",
                           "-P", script], capture_output=True, text=True, check=True)
    *said, version = done.stderr.strip().splitlines()
    return version, " ".join(" ".join(said).split())


def newer(version, than):
    return subprocess.run(["dpkg", "--compare-versions", version, "gt", than]).returncode == 0


def versions(work):
    """Each commit's packages above the one before, also in a history of another account's (root's cpack
    in a user's clone); a shallow clone's (it cannot count the commits) below every counted build; a
    folder without git history's (a tarball) lowest; all above the plain release, and none warned of. A
    history git counts nothing in gives the lowest too, with a warning naming git's error."""
    repo, shallow, tarball, empty = (os.path.join(work, name) for name in ("repo", "shallow", "tarball", "empty"))
    os.makedirs(tarball)
    env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.com", GIT_COMMITTER_NAME="t",
               GIT_COMMITTER_EMAIL="t@example.com", GIT_CONFIG_GLOBAL="/dev/null")

    def commit(when):
        moment = dict(env, GIT_AUTHOR_DATE=f"@{when} +0000", GIT_COMMITTER_DATE=f"@{when} +0000")
        subprocess.run(["git", "-C", repo, "commit", "-q", "--allow-empty", "-m", when], env=moment, check=True)

    failures, before = [], RELEASE

    def check(folder, build):
        nonlocal before
        (version, said), expected = package_version(folder, work), RELEASE + build
        print(f"{os.path.basename(folder)}: {version}")
        if version != expected or not newer(version, before) or said:
            failures.append(f"{os.path.basename(folder)}: {version}, not {expected} above {before} ({said})")
        before = version

    check(tarball, "+git0")
    subprocess.run(["git", "init", "-q", repo], env=env, check=True)
    commit("1800000000")
    commit("1800000100")
    subprocess.run(["git", "clone", "-q", "--depth", "1", f"file://{repo}", shallow], env=env, check=True)
    check(shallow, "+git0.1800000100")
    check(repo, "+git2")
    commit("1800000200")
    check(repo, "+git3")
    if os.geteuid() == 0:
        commit("1800000300")
        subprocess.run(["chown", "-R", "65534", repo], check=True)
        check(repo, "+git4")
    else:
        print("another account's history: skipped (chown needs root)")

    subprocess.run(["git", "init", "-q", empty], env=env, check=True)
    version, said = package_version(empty, work)
    print(f"empty: {version}")
    reason = f"git counts no commits in {empty} (fatal: ambiguous argument 'HEAD'"
    if version != RELEASE + "+git0" or reason not in said:
        failures.append(f"empty: {version}, not {RELEASE}+git0 with a warning naming git's error ({said})")
    return failures


def lintian(debs):
    """Errors, and warnings whose tag docs/testing.md does not name."""
    result = subprocess.run(["lintian", "--no-tag-display-limit", *debs], capture_output=True, text=True)
    print(result.stdout.strip())
    accepted = open(os.path.join(os.path.dirname(__file__), "../../docs/testing.md")).read()
    failures = []
    for line in result.stdout.splitlines():
        kind, _, rest = line.partition(": ")
        tag = rest.split(": ", 1)[-1].split()[0] if rest else ""
        if kind == "E" or (kind == "W" and f"`{tag}`" not in accepted):
            failures.append(f"lintian: {line}")
    return failures


def service_pid(root):
    try:
        pid = int(open(os.path.join(root, "run/trovanel/TrovanelSvc.pid")).read())
    except (OSError, ValueError):
        return 0
    return pid if os.path.exists(f"/proc/{pid}") else 0


def programs_of(root):
    """Processes whose program lies in the root."""
    found = []
    for link in glob.glob("/proc/[0-9]*/exe"):
        try:
            if os.readlink(link).startswith(root + "/"):
                found.append(int(link.split("/")[2]))
        except OSError:
            pass
    return found


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until(condition, seconds=120):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def refused_removal(run, debs, root, policy):
    """A setup that refuses its removal (a support folder another account may change) is said, and the
    package goes all the same."""
    os.makedirs(os.path.dirname(policy))
    with open(policy, "w") as script:
        script.write("#!/bin/sh\nexit 101\n")
    os.chmod(policy, 0o755)
    if run("-i", debs["trovanel-server"]).returncode != 0:
        return ["dpkg -i (for the refused removal) failed"]
    os.chmod(os.path.join(root, "usr/share/trovanel/support"), 0o777)
    removed = run("-r", "trovanel-server")
    run("-P", "trovanel-server")
    if removed.returncode != 0 or "the package is removed all the same" not in removed.stderr:
        return [f"a refused setup removal: exit {removed.returncode}, {removed.stderr.strip()}"]
    return []


def previous_release_run(run, debs, root, env, out):
    """A run of the previous release (its service's lock file 0644, held by flock alone) holds the root
    and the service's port when the package is configured again: the configuration names the run and
    succeeds, and the service starts once that run ends."""
    rooted = dict(env, TROVANEL_ROOT=root)
    stop = subprocess.run([os.path.join(root, "usr/bin/TrovanelSvc"), "-stop"], capture_output=True, text=True,
                          env=rooted)
    if stop.returncode != 0 or not wait_until(lambda: not service_pid(root)):
        return [f"the service did not stop: {stop.stdout}{stop.stderr}"]
    marker = os.path.join(os.path.abspath(out), "previous-release-run.held")
    peer = os.path.join(os.path.dirname(__file__), "../../service/program/tests/peer/previous_release_run.py")
    holder = subprocess.Popen(["/usr/bin/python3", peer, os.path.join(root, "run/trovanel/TrovanelSvc.lock"), "644",
                               marker, "4558"])
    failures = []
    try:
        if not wait_until(lambda: os.path.exists(marker) or holder.poll() is not None) or holder.poll() is not None:
            return ["the previous release's run could not hold the lock and port 4558"]
        done = run("-i", debs["trovanel-server"])
        said = done.stdout + done.stderr
        if done.returncode != 0 or f"(pid {holder.pid})" not in said or "starts once that run ends" not in said:
            failures.append("dpkg -i while a run of the previous release holds the root")
    finally:
        holder.terminate()
        holder.wait()
    if not wait_until(lambda: service_pid(root)):
        failures.append("the service did not start once the previous release's run had ended")
    return failures


def install_and_purge(debs, out):
    root = os.path.join(os.path.abspath(out), "root")
    admin = os.path.join(root, "var/lib/dpkg")
    for folder in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, folder))
    for name in ("status", "available"):
        open(os.path.join(admin, name), "w").close()
    # What the base system and the packages depended on hold: its folders (PAM's too), root's home and the
    # ODBC driver manager's two files (unixodbc-common's), in which the setup registers and unregisters.
    for folder in ("etc/pam.d", "root", "run", "var/log", "var/spool"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for name in ("etc/odbc.ini", "etc/odbcinst.ini"):
        open(os.path.join(root, name), "w").close()
    # The previous release's menu entries, which it wrote below /usr/local, beside a file of another's.
    previous = os.path.join(root, "usr/local/share/applications/Brevok/Trovanel Server")
    os.makedirs(previous)
    open(os.path.join(previous, "notes.txt"), "w").close()
    empty = tree(root)
    for entry in PREVIOUS_ENTRIES:
        with open(os.path.join(previous, entry), "w") as desktop:
            desktop.write("[Desktop Entry]\nType=Application\nExec=TrovanelAdm -uninstall /usr/bin /usr/bin\n")
    home = os.path.join(os.path.abspath(out), "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, TEMP="/var/log/trovanel", TMP="/var/log/trovanel")
    env.pop("TROVANEL_ROOT", None)
    env.pop("XDG_RUNTIME_DIR", None)
    dpkg = ["dpkg", f"--root={root}", "--force-script-chrootless", "--force-depends", "--log=/dev/null"]

    def run(*arguments):
        done = subprocess.run(dpkg + list(arguments), capture_output=True, text=True, env=env)
        print(f"dpkg {' '.join(arguments)}: {done.returncode}\n{done.stdout}{done.stderr}".strip())
        return done

    failures = []
    try:
        # A root being built: its policy forbids starting services.
        policy = os.path.join(root, "usr/sbin/policy-rc.d")
        os.makedirs(os.path.dirname(policy))
        with open(policy, "w") as script:
            script.write("#!/bin/sh\nexit 101\n")
        os.chmod(policy, 0o755)
        if run("-i", debs["trovanel-server"], debs["trovanel-client"]).returncode != 0:
            return failures + ["dpkg -i failed"]
        if service_pid(root) or programs_of(root):
            failures.append("the service started although policy-rc.d forbids it")
        if sorted(os.listdir(previous)) != ["notes.txt"]:
            failures.append(f"the previous release's menu entries after the installation: {os.listdir(previous)}")
        os.remove(policy)
        os.rmdir(os.path.dirname(policy))
        if run("-i", debs["trovanel-server"]).returncode != 0:
            return failures + ["dpkg -i (again) failed"]
        pid = service_pid(root)
        if not pid:
            failures.append("the service does not run after the installation")
        else:
            environ = open(f"/proc/{pid}/environ", "rb").read().decode(errors="replace").split("\0")
            inherited = [item for item in environ if item.startswith(("DPKG_", "TEMP=", "TMP="))]
            if inherited or os.readlink(f"/proc/{pid}/cwd") != "/":
                failures.append(f"the service's environment: {inherited}, folder {os.readlink(f'/proc/{pid}/cwd')}")
            failures += previous_release_run(run, debs, root, env, out)
        # The mobile module as the README adds it (its PAM service file goes at the purge).
        mobile = subprocess.run([os.path.join(root, "usr/bin/TrovanelAdm"), "-install", os.path.join(root, "usr/bin"),
                                 os.path.join(root, "usr/share/trovanel/support"), "-registerTrovanelMobile", "1",
                                 "-mobileAPIListenAddress", "127.0.0.1", "-mobileAPIListenPort", str(free_port())],
                                capture_output=True, text=True, env=dict(env, TROVANEL_ROOT=root))
        if mobile.returncode != 0 or not os.path.exists(os.path.join(root, "etc/pam.d/trovanel")):
            failures.append(f"the mobile module's installation: {mobile.stdout}{mobile.stderr}")
        # An administrator's installer mode copies the ICA installer into the package's folder.
        ica = subprocess.run([os.path.join(root, "usr/bin/TrovanelClientPackageForICA")], capture_output=True,
                             text=True, env=dict(env, TROVANEL_ROOT=root))
        copy = os.path.join(root, "usr/lib/trovanel/Brevok/TrovanelClientICA/TrovanelClientICA")
        if not os.path.exists(copy):
            failures.append(f"no installer copy at {copy}: {ica.stdout}{ica.stderr}")
        # The copy runs in the background (its script's log is in HOME's private temporary folder).
        log = os.path.join(home, ".cache/trovanel/temp/TrovanelClientICA-autoexecute.log")
        if not wait_until(lambda: "End '" in (open(log).read() if os.path.exists(log) else "")):
            failures.append(f"the installer copy's run did not end: {log}")
        if run("-r", "trovanel-client", "trovanel-server").returncode != 0:
            failures.append("dpkg -r failed")
        if programs_of(root):
            failures.append(f"programs of the package still run after its removal: {programs_of(root)}")
        for folder in ("etc/trovanel", "var/lib/trovanel/registry", "var/log/trovanel"):
            if not os.path.isdir(os.path.join(root, folder)):
                failures.append(f"a removal took {folder} (Debian keeps it until the purge)")
        if run("-P", "trovanel-client", "trovanel-server").returncode != 0:
            failures.append("dpkg -P failed")
        # Debian keeps dpkg's database and the accounts' own files (the ICA installer's result in root's
        # settings); the ODBC files are left as the base system had them.
        left = sorted(path for path in tree(root) - empty if not path.startswith(("var/lib/dpkg/", "root/")))
        if left:
            failures.append(f"left after the purge: {left}")
        for name in ("etc/odbc.ini", "etc/odbcinst.ini"):
            if open(os.path.join(root, name)).read().strip():
                failures.append(f"{name} keeps entries of the package: {open(os.path.join(root, name)).read()}")
        failures += refused_removal(run, debs, root, policy)
    finally:
        for process in programs_of(root):
            os.kill(process, 9)
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=("components", "packages", "version"))
    parser.add_argument("--build", help="the build folder (components, packages)")
    parser.add_argument("--out", help="where the packages are made and left (packages)")
    args = parser.parse_args()
    needed = ("cmake", "git", "dpkg") if args.mode == "version" else ("cpack", "dpkg-deb", "lintian", "fakeroot",
                                                                        "desktop-file-validate")
    for program in needed:
        if not shutil.which(program):
            print(f"skipped: {program} is not installed")
            return 77
    work = tempfile.mkdtemp(prefix="trovanel-install-")
    try:
        if args.mode == "version":
            failures = versions(work)
        else:
            failures = components(args.build, work) if args.mode == "components" else packages(args.build, args.out)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
