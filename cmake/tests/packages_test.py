#!/usr/bin/python3
"""The install components and the Debian packages made from them.

components: `cmake --install <build> --component client|server` into prefixes of the test; each holds
its own part and nothing of the other. packages: `cpack -G DEB` in the build folder; dpkg-deb's
listing and control data of both packages (files, names, dependencies, maintainer scripts) and
lintian without errors. Packages are left in <out> for the print road from the client package.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ARCH = "x86_64-linux-gnu"
ADDINS = f"usr/lib/{ARCH}/freerdp2"
CLIENT_FILES = [f"{ADDINS}/libtrovnl-client.so", f"{ADDINS}/libvwTrovanel.so", f"{ADDINS}/libtrovnlg-client.so",
                "usr/lib/trovanel/vdTrvnlN.so", "usr/lib/trovanel/vdTrvnlG.so", "usr/lib/trovanel/vdDlvneN.so",
                "usr/bin/TrovanelTray", "usr/bin/TrovanelTrayForPlugIn", "usr/bin/TrovanelClientPackageForICA",
                "usr/bin/TrovanelGatewayICA", "usr/share/applications/trovanel-tray.desktop",
                "etc/xdg/autostart/trovanel-tray.desktop", "usr/share/doc/trovanel-client/copyright"]
SERVER_FILES = ["usr/bin/TrovanelSvc", "usr/bin/TrovanelAdm", "usr/lib/trovanel/TrovanelFirstRun",
                "usr/share/trovanel/support", "usr/share/doc/trovanel-server/copyright"]
# What marks the other side's part.
CLIENT_ONLY = ["TrovanelTray", "freerdp2", "vdTrvnlN.so", "autostart"]
SERVER_ONLY = ["TrovanelSvc", "TrovanelAdm", "share/trovanel/support"]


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
        if fields.get("Package") != name or not fields.get("Version", "").startswith("4.7.0"):
            failures.append(f"{name}: control names {fields.get('Package')} {fields.get('Version')}")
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
    if "TrovanelAdm -install /usr/bin /usr/share/trovanel/support -registerTrovanelS 1" not in postinst:
        failures.append(f"trovanel-server postinst: {postinst!r}")
    if not os.path.exists(os.path.join(control_dir, "prerm")):
        failures.append("trovanel-server: no prerm")
    client_control = subprocess.run(["dpkg-deb", "--info", debs["trovanel-client"], "conffiles"], capture_output=True,
                                    text=True).stdout
    if "/etc/xdg/autostart/trovanel-tray.desktop" not in client_control:
        failures.append(f"trovanel-client conffiles: {client_control!r}")
    lintian = subprocess.run(["lintian", "--no-tag-display-limit", *debs.values()], capture_output=True, text=True)
    print(lintian.stdout.strip())
    errors = [line for line in lintian.stdout.splitlines() if line.startswith("E:")]
    failures += [f"lintian: {line}" for line in errors]
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=("components", "packages"))
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", help="where the packages are made and left (packages)")
    args = parser.parse_args()
    for program in ("cpack", "dpkg-deb", "lintian", "fakeroot", "desktop-file-validate"):
        if not shutil.which(program):
            print(f"skipped: {program} is not installed")
            return 77
    work = tempfile.mkdtemp(prefix="trovanel-install-")
    try:
        failures = components(args.build, work) if args.mode == "components" else packages(args.build, args.out)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
