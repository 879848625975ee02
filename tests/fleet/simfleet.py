#!/usr/bin/env python3
"""A simulated fleet for the fleet tests, the fleet demo and the benchmark.

Each host is an sshd listening on its own loopback address (127.0.1.N)
inside its own simulated machine (tests/harness/fchba-sim: overlays on /etc,
/usr/lib and /var, a fake /sys, its own /root and /run) and its own PID
namespace, with its own host key and authorized keys in its /etc layer and
QLogic adapters served by the fake vendor library. The controller reaches
the hosts over real SSH with a key made for the fleet, their host keys
pinned in the fleet's own known_hosts, through the fleet's own Ansible
configuration (ControlMaster and pipelining on). An unreachable host is an
inventory entry whose address has no server. Servers are stopped by process
id, never by name.

As a command (for shell scripts):
    simfleet.py start FOLDER --build BUILD [--hosts N]   # N hosts, else the four-host fleet
    simfleet.py stop FOLDER
"""

import argparse
import ctypes
import dataclasses
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
SIMULATOR = REPO / "tests" / "harness" / "fchba-sim"
HOST_INIT = HERE / "host-init"
ENGINE = HERE / "orvaqlafwupdate"
CATALOGUE = HERE / "reference.xml"
LIBRARY = "libqlsdm.so"
ENGINE_RECORD = "/var/log/fchba-fleet/engine.runs"  # on each host
PR_SET_PDEATHSIG = 1
OPERATOR_UID = 1500  # the operator account of hosts that log in as another user than root
PLAYBOOK_TIMEOUT = 300  # seconds; every ansible run is bounded


@dataclasses.dataclass(frozen=True)
class Adapter:
    """A QLogic adapter served by the fake library; `flashed_rom` is the
    option ROM version the stand-in engine writes when it flashes."""
    name: str
    model: str
    rom: str
    bus: str
    device: str
    subsystem: str
    flashed_rom: str = ""

    @property
    def key(self):
        return f"1077.{self.device}.1077.{self.subsystem}"


def due_adapter(bus="05"):
    """A QX2100 at 2.00; the catalogue offers 2.02."""
    return Adapter(f"qlogic-qx2100-{bus}", "QX2100", "v.2.00 (x86)", bus, "2532", "0167",
                   flashed_rom="v.2.02 (x86)")


def current_adapter(bus="07"):
    """A QX2200 at 1.90, the catalogue's version."""
    return Adapter(f"qlogic-qx2200-{bus}", "QX2200", "1.90", bus, "2a10", "0139")


@dataclasses.dataclass
class Host:
    name: str
    adapters: list = dataclasses.field(default_factory=list)
    engine_exit: int = 0
    reachable: bool = True
    # A login other than root is an operator account that becomes root with sudo.
    login: str = "root"
    variables: dict = dataclasses.field(default_factory=dict)  # inventory variables of the host


def four_hosts():
    """One host current, one due for an upgrade, one without adapters and
    one unreachable, in this inventory order."""
    return [
        Host("host-current", [current_adapter()]),
        Host("host-due", [due_adapter(), current_adapter()]),
        Host("host-empty", []),
        Host("host-down", reachable=False),
    ]


def run(command, timeout=60, **kwargs):
    return subprocess.run(command, check=True, timeout=timeout, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, **kwargs)


def make_key(path, comment):
    run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", comment, "-f", str(path)])
    return Path(f"{path}.pub").read_text().split()[:2]


def free_port(addresses):
    """A TCP port free on every address (the fleet's servers share it)."""
    for _ in range(100):
        port = random.randint(20000, 59999)
        try:
            for address in addresses:
                with socket.socket() as probe:
                    probe.bind((address, port))
            return port
        except OSError:
            continue
    raise RuntimeError("no free port for the fleet's servers")


def build_package(build_dir, output, sign_with=None):
    """The component package the fleet is given (tools/package.sh), holding
    BUILD's QLogic executable, the fleet's catalogue and stand-in engine;
    signed with the private key sign_with when given."""
    signing = ["--sign", str(sign_with)] if sign_with else []
    run(["bash", str(REPO / "tools" / "package.sh"), "qlogic", "--catalogue", str(CATALOGUE),
         "--output", str(output), *signing, str(ENGINE)],
        timeout=600, cwd=REPO, env={**os.environ, "FCHBA_RELEASE_DIR": str(Path(build_dir).resolve())})
    return Path(output)


class Fleet:
    """The simulated hosts of one folder; use as a context manager so the
    servers are stopped however the block ends."""

    def __init__(self, folder, hosts, build_dir, forks=8, first_address=1, outlive_caller=False):
        self.folder = Path(folder).resolve()
        self.hosts = list(hosts)
        self.build_dir = Path(build_dir).resolve()
        self.forks = forks
        self.addresses = {host.name: f"127.0.1.{first_address + i}" for i, host in enumerate(self.hosts)}
        if first_address + len(self.hosts) > 255:
            raise ValueError("at most 254 hosts fit in 127.0.1.0/24")
        self.port = None
        self.servers = {}  # host name -> Popen of its server
        self.control_dir = None
        # Unless the servers are to outlive this process (the command line's
        # `start`), they are killed with it, even when it is itself killed
        # before it could stop them (a test run cut short by its timeout).
        self.outlive_caller = outlive_caller

    # --- paths -------------------------------------------------------------
    def machine(self, name):
        return self.folder / "hosts" / name

    @property
    def inventory(self):
        return self.folder / "inventory.ini"

    @property
    def config(self):
        return self.folder / "ansible.cfg"

    @property
    def pid_file(self):
        return self.folder / "servers.pid"

    def engine_runs(self, name):
        """The stand-in engine's record of its runs on a host, one line each."""
        record = self.machine(name) / "var" / Path(ENGINE_RECORD).relative_to("/var")
        return record.read_text().splitlines() if record.exists() else []

    def adapter_roms(self, name):
        """Each adapter's option ROM version as the fake library now serves it."""
        roms, adapter = {}, None
        conf = self.machine(name) / "etc" / "fchba-fake" / f"{LIBRARY}.conf"
        for line in conf.read_text().splitlines():
            if line.startswith("adapter "):
                adapter = line[len("adapter "):]
            elif line.startswith("option-rom-version ") and adapter:
                roms[adapter] = line[len("option-rom-version "):]
        return roms

    # --- setting up ---------------------------------------------------------
    def start(self):
        if self.folder.exists():
            shutil.rmtree(self.folder)
        self.folder.mkdir(parents=True)
        self.port = free_port(self.addresses.values())
        client_key = self.folder / "client_key"
        client_public = " ".join(make_key(client_key, "fchba-fleet-controller"))
        known_hosts = []
        for host in self.hosts:
            host_key = self._make_machine(host, client_public)
            known_hosts.append(f"[{self.addresses[host.name]}]:{self.port} {host_key}")
        (self.folder / "known_hosts").write_text("\n".join(known_hosts) + "\n")
        self.control_dir = Path(tempfile.mkdtemp(prefix="fchba-cp-"))  # short: socket paths are limited
        self._write_inventory()
        self._write_config()
        try:
            for host in self.hosts:
                if host.reachable:
                    self._start_server(host)
            self._wait_until_listening()
        except BaseException:
            self.stop()
            raise
        return self

    def _make_machine(self, host, client_public):
        machine = self.machine(host.name)
        ssh = machine / "etc" / "ssh"
        (ssh / "authorized_keys").mkdir(parents=True)
        (machine / "root").mkdir(mode=0o700)
        for layer in ("usr-lib", "var", "sys", "work"):
            (machine / layer).mkdir()
        host_key = " ".join(make_key(ssh / "ssh_host_ed25519_key", host.name))
        (ssh / "authorized_keys" / "root").write_text(client_public + "\n")
        if host.login != "root":
            self._make_operator(machine, host.login, client_public)
        (ssh / "sshd_config").write_text(f"""\
# {host.name}: the simulated host's own SSH server
ListenAddress {self.addresses[host.name]}:{self.port}
HostKey /etc/ssh/ssh_host_ed25519_key
AuthorizedKeysFile /etc/ssh/authorized_keys/%u
PidFile none
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
UseDNS no
MaxStartups 100:30:200
MaxSessions 100
Subsystem sftp /usr/lib/openssh/sftp-server
""")
        fake = machine / "etc" / "fchba-fake"
        fake.mkdir()
        shutil.copy(self.build_dir / "lib" / LIBRARY, machine / "usr-lib" / LIBRARY)
        (machine / "etc" / "hba.conf").write_text(f"libqlsdm\t/usr/lib/{LIBRARY}\n")
        library_conf = []
        for number, adapter in enumerate(host.adapters, start=1):
            library_conf += [f"adapter {adapter.name}", f"node-wwn 20:00:00:33:44:00:00:{number:02x}",
                             f"port 21:00:00:33:44:00:00:{number:02x}", f"model {adapter.model}",
                             f"serial-number {host.name.upper()}-{number:02d}",
                             f"option-rom-version {adapter.rom}",
                             f"subsystem 0x{adapter.subsystem}1077", f"pci 0 {adapter.bus} 0"]
            function = machine / "sys" / "devices" / "pci0000:00" / "0000:00:03.0" / f"0000:{adapter.bus}:00.0"
            function.mkdir(parents=True)
            for field, value in (("vendor", "1077"), ("device", adapter.device),
                                 ("subsystem_vendor", "1077"), ("subsystem_device", adapter.subsystem)):
                (function / field).write_text(f"0x{value}\n")
        (fake / f"{LIBRARY}.conf").write_text("".join(line + "\n" for line in library_conf))
        engine_conf = [f"host {host.name}", f"record {ENGINE_RECORD}", f"exit {host.engine_exit}"]
        engine_conf += [f"set {a.name} {a.flashed_rom}" for a in host.adapters if a.flashed_rom]
        (fake / "engine.conf").write_text("".join(line + "\n" for line in engine_conf))
        return host_key

    @staticmethod
    def _make_operator(machine, login, client_public):
        """An account that logs in with the controller's key and may run
        anything as root through sudo, its home in the host's /var."""
        home = f"/var/home/{login}"
        for database, line in (("passwd", f"{login}:x:{OPERATOR_UID}:{OPERATOR_UID}::{home}:/bin/sh"),
                               ("group", f"{login}:x:{OPERATOR_UID}:"), ("shadow", f"{login}:*:19000::::::")):
            text = Path("/etc", database).read_text()
            (machine / "etc" / database).write_text(text + line + "\n")
            (machine / "etc" / database).chmod(Path("/etc", database).stat().st_mode & 0o7777)
            os.chown(machine / "etc" / database, 0, Path("/etc", database).stat().st_gid)
        sudoers = machine / "etc" / "sudoers.d"
        sudoers.mkdir(mode=0o750)
        (sudoers / login).write_text(f"{login} ALL=(ALL) NOPASSWD: ALL\n")
        (sudoers / login).chmod(0o440)
        (machine / "etc" / "ssh" / "authorized_keys" / login).write_text(client_public + "\n")
        (machine / "var" / "home" / login).mkdir(parents=True)
        os.chown(machine / "var" / "home" / login, OPERATOR_UID, OPERATOR_UID)

    def _write_inventory(self):
        lines = ["[fleet]"]
        for host in self.hosts:
            variables = dict(host.variables)
            if host.login != "root":
                variables.update(ansible_user=host.login, ansible_become="true")
            lines.append(" ".join([f"{host.name} ansible_host={self.addresses[host.name]} ansible_port={self.port}"]
                                  + [f"{name}={value}" for name, value in variables.items()]))
        self.inventory.write_text("\n".join(lines) + "\n")

    def _write_config(self):
        ssh_args = " ".join([
            "-F /dev/null", "-o ControlMaster=auto", "-o ControlPersist=60s",
            f"-o UserKnownHostsFile={self.folder}/known_hosts", "-o GlobalKnownHostsFile=/dev/null",
            "-o StrictHostKeyChecking=yes", "-o IdentitiesOnly=yes", "-o BatchMode=yes",
            "-o ConnectTimeout=5", "-o ServerAliveInterval=5", "-o ServerAliveCountMax=3"])
        self.config.write_text(f"""\
# The simulated fleet's own Ansible configuration.
[defaults]
inventory = {self.inventory}
interpreter_python = /usr/bin/python3
remote_user = root
private_key_file = {self.folder}/client_key
host_key_checking = True
forks = {self.forks}
timeout = 10
local_tmp = {self.folder}/ansible-local
retry_files_enabled = False
nocows = True
collections_path = {REPO / 'ansible'}
[ssh_connection]
pipelining = True
control_path_dir = {self.control_dir}
control_path = %(directory)s/%%C
ssh_args = {ssh_args}
""")


    def _start_server(self, host):
        machine = self.machine(host.name)
        log = open(self.folder / f"{host.name}.sshd.log", "wb")
        # Its own PID namespace: when the server (the namespace's first
        # process) ends, every session process of the host ends with it.
        command = ["unshare", "--pid", "--fork", "--kill-child=TERM", "--",
                   str(SIMULATOR), str(machine), "--", str(HOST_INIT)]
        self.servers[host.name] = subprocess.Popen(
            command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
            preexec_fn=None if self.outlive_caller else kill_with_parent)
        log.close()
        with open(self.pid_file, "a") as pids:
            pids.write(f"{self.servers[host.name].pid} {machine}\n")

    def _wait_until_listening(self, timeout=20):
        deadline = time.monotonic() + timeout
        for name, server in self.servers.items():
            while True:
                if server.poll() is not None:
                    log = (self.folder / f"{name}.sshd.log").read_text(errors="replace")
                    raise RuntimeError(f"the SSH server of {name} ended with {server.returncode}:\n{log}")
                try:
                    with socket.create_connection((self.addresses[name], self.port), timeout=1):
                        break
                except OSError:
                    if time.monotonic() > deadline:
                        raise RuntimeError(f"the SSH server of {name} is not listening after {timeout} s")
                    time.sleep(0.05)

    # --- reaching a host -------------------------------------------------------
    def ssh(self, name, command, timeout=60, check=True):
        """Runs a shell command as root on a host, over the fleet's SSH; returns its output."""
        address = self.addresses[name]
        done = subprocess.run(
            ["ssh", "-F", "/dev/null", "-p", str(self.port), "-i", str(self.folder / "client_key"),
             "-o", f"UserKnownHostsFile={self.folder}/known_hosts", "-o", "GlobalKnownHostsFile=/dev/null",
             "-o", "StrictHostKeyChecking=yes", "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes",
             f"root@{address}", command],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=timeout)
        if check and done.returncode != 0:
            raise RuntimeError(f"{command!r} on {name} exited {done.returncode}: {done.stdout}")
        return done.stdout

    # --- running Ansible -----------------------------------------------------
    def environment(self):
        env = dict(os.environ)
        env["PATH"] = "/usr/bin:" + env.get("PATH", "")  # Debian's Python, not another one first in PATH
        env.update(LC_ALL="C.UTF-8", ANSIBLE_CONFIG=str(self.config),
                   ANSIBLE_HOME=str(self.folder / "ansible-home"), ANSIBLE_NOCOLOR="1", ANSIBLE_FORCE_COLOR="0",
                   PYTHONDONTWRITEBYTECODE="1")
        return env

    def playbook(self, *arguments, timeout=PLAYBOOK_TIMEOUT, cwd=None, callback=None):
        """ansible-playbook with the fleet's configuration and inventory, run
        from the fleet's folder; `callback` picks Ansible's output format,
        among them the tests' own `fleet_results` (callback_plugins/)."""
        env = self.environment()
        if callback:
            env["ANSIBLE_STDOUT_CALLBACK"] = callback
            env["ANSIBLE_CALLBACK_PLUGINS"] = str(HERE / "callback_plugins")
        command = ["ansible-playbook", "-i", str(self.inventory), *map(str, arguments)]
        return subprocess.run(command, env=env, cwd=cwd or self.folder, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    # --- stopping -------------------------------------------------------------
    def stop(self):
        """Closes the controller's shared connections, then stops every
        server this fleet started, by process id."""
        close_shared_connections(self.control_dir)
        for server in self.servers.values():
            stop_process(server.pid, waiter=server)
        self.servers.clear()
        if self.pid_file.exists():
            self.pid_file.unlink()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def kill_with_parent():
    """In a server's first process before it starts: SIGKILL when the process
    that started it ends (unshare ignores SIGTERM; its --kill-child then
    stops the host's sshd)."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_PDEATHSIG)")


def close_shared_connections(control_dir):
    if not control_dir or not Path(control_dir).exists():
        return
    for socket_path in Path(control_dir).iterdir():
        subprocess.run(["ssh", "-F", "/dev/null", "-o", f"ControlPath={socket_path}", "-O", "exit", "fleet-host"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10, check=False)
    shutil.rmtree(control_dir, ignore_errors=True)


def stop_process(pid, waiter=None, timeout=10):
    """Stops a server this fleet started: SIGTERM to its process group (the
    group id is the server's process id; its first process, unshare, waits
    for the host's sshd, which ends the host's PID namespace when it goes),
    then SIGKILL if it is still there after `timeout` seconds."""
    try:
        os.killpg(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    if waiter is not None:
        try:
            waiter.wait(timeout)
        except subprocess.TimeoutExpired:
            os.killpg(pid, signal.SIGKILL)
            waiter.wait(timeout)
        return
    deadline = time.monotonic() + timeout
    while running(pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    if running(pid):
        os.killpg(pid, signal.SIGKILL)


def running(pid):
    """Whether the process is still there and not merely waiting to be reaped."""
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state != "Z"


# --- command line -------------------------------------------------------------
def stop_folder(folder):
    """Stops the servers a `start` command left running, by the process ids
    it recorded (each checked to still be that server)."""
    folder = Path(folder).resolve()
    pid_file = folder / "servers.pid"
    config = folder / "ansible.cfg"
    if config.exists():
        for line in config.read_text().splitlines():
            if line.startswith("control_path_dir = "):
                close_shared_connections(line.split(" = ", 1)[1])
    if not pid_file.exists():
        return
    for line in pid_file.read_text().splitlines():
        pid, machine = line.split(" ", 1)
        try:
            command_line = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
        except OSError:
            continue  # already gone
        if machine.encode() in command_line:
            stop_process(int(pid))
    pid_file.unlink()


def main():
    parser = argparse.ArgumentParser(description="Starts or stops a simulated fleet.")
    parser.add_argument("action", choices=["start", "stop"])
    parser.add_argument("folder")
    parser.add_argument("--build", default=str(REPO / "build"))
    parser.add_argument("--hosts", type=int, default=0, help="N hosts each due for an upgrade; default: four hosts")
    parser.add_argument("--forks", type=int, default=8)
    options = parser.parse_args()
    if options.action == "stop":
        stop_folder(options.folder)
        return
    hosts = four_hosts() if options.hosts == 0 else [
        Host(f"host-{n:02d}", [due_adapter(), current_adapter()]) for n in range(1, options.hosts + 1)]
    fleet = Fleet(options.folder, hosts, options.build, forks=options.forks, outlive_caller=True)
    fleet.start()
    # Servers outlive this command; `stop` ends them by their recorded ids.
    print(f"{len(hosts)} hosts on port {fleet.port}; inventory {fleet.inventory}; ANSIBLE_CONFIG={fleet.config}")


if __name__ == "__main__":
    sys.exit(main())
