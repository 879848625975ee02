#!/usr/bin/env python3
"""Builds a simulated machine for the whole-run benchmark.

    make_machine.py MACHINE ADAPTERS LIBDIR

MACHINE gets what tests/harness/fchba-sim lays over the host:
  etc/hba.conf               two vendor libraries, QLogic and Emulex
  etc/fchba-fake/*.conf      their adapters (the fake library's format)
  usr-lib/libqlsdm.so, usr-lib/libemsdm.so   copied from LIBDIR
  sys/                       a sysfs tree of a few thousand entries: host
                             bridges, PCI devices with their identity files,
                             bridges with devices behind them, the adapters'
                             functions, and the usual links and folders
  work/reference.xml         a catalogue that knows both adapter models
  adapters.txt               one line per adapter: domain bus function
                             subsystem-vendor subsystem (hexadecimal), for
                             the baseline that runs the sysfs lookup alone

ADAPTERS (1 to 64) are split between the two libraries (QLogic first); the
tree is the same for every count: the adapters take the first of 64 slot
functions below bridges, network functions the rest.
"""
import os
import shutil
import sys

QLOGIC = dict(vendor=0x1077, device=0x2532, sub_vendor=0x1077, sub_device=0x015D, name="qlogic-qx2562")
EMULEX = dict(vendor=0x10DF, device=0xF100, sub_vendor=0x10DF, sub_device=0xF100, name="Emulex-EX12002")

MAX_ADAPTERS = 64

# Ordinary devices on the root bus: (vendor, device, class) of chipsets,
# controllers, network and storage functions.
ROOT_DEVICES = [
    (0x8086, 0x2F00, 0x060000), (0x8086, 0x2F01, 0x060400), (0x8086, 0x2F02, 0x060400),
    (0x8086, 0x2F03, 0x060400), (0x8086, 0x2F04, 0x060400), (0x8086, 0x2F05, 0x088000),
    (0x8086, 0x8D31, 0x0C0330), (0x8086, 0x8D3A, 0x078000), (0x8086, 0x8D62, 0x010601),
    (0x8086, 0x8D26, 0x0C0320), (0x8086, 0x8D10, 0x060400), (0x8086, 0x8D44, 0x060100),
    (0x8086, 0x8D02, 0x010601), (0x8086, 0x8D22, 0x0C0500), (0x102B, 0x0534, 0x030000),
]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def pci_function(folder, vendor, device, sub_vendor, sub_device, klass=0x0C0400):
    """One PCI function folder with the files and sub-folders sysfs shows."""
    files = {
        "vendor": f"0x{vendor:04x}\n", "device": f"0x{device:04x}\n",
        "subsystem_vendor": f"0x{sub_vendor:04x}\n", "subsystem_device": f"0x{sub_device:04x}\n",
        "class": f"0x{klass:06x}\n", "revision": "0x02\n", "irq": "16\n", "enable": "1\n",
        "numa_node": "0\n", "local_cpus": "ff\n", "local_cpulist": "0-7\n", "dma_mask_bits": "64\n",
        "consistent_dma_mask_bits": "64\n", "broken_parity_status": "0\n", "msi_bus": "1\n",
        "modalias": f"pci:v{vendor:08X}d{device:08X}sv{sub_vendor:08X}sd{sub_device:08X}\n",
        "resource": "0x00000000fb000000 0x00000000fb0fffff 0x0000000000040200\n", "config": "\0" * 256,
        "uevent": f"PCI_ID={vendor:04X}:{device:04X}\n", "d3cold_allowed": "1\n",
        "power/control": "on\n", "power/runtime_status": "active\n", "power/async": "enabled\n",
        "msi_irqs/40": "msix\n",
    }
    for name, text in files.items():
        write(os.path.join(folder, name), text)


def main():
    machine, adapter_count, libdir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if not 1 <= adapter_count <= MAX_ADAPTERS:
        sys.exit(f"from 1 to {MAX_ADAPTERS} adapters")
    if os.path.exists(machine):
        shutil.rmtree(machine)
    sys_root = os.path.join(machine, "sys")
    root_bus = os.path.join(sys_root, "devices/pci0000:00")
    links = os.path.join(sys_root, "bus/pci/devices")
    os.makedirs(links)

    def add(parent, address, vendor, device, sub_vendor, sub_device, klass=0x0C0400):
        folder = os.path.join(parent, address)
        pci_function(folder, vendor, device, sub_vendor, sub_device, klass)
        os.symlink(os.path.relpath(folder, links), os.path.join(links, address))
        return folder

    # Root bus devices, and behind each PCIe root port a bus with a
    # multi-function device (network or storage): about two hundred functions.
    next_bus = 0x40
    for slot, (vendor, device, klass) in enumerate(ROOT_DEVICES * 4):
        address = f"0000:00:{slot:02x}.{slot % 2}"
        port = add(root_bus, address, vendor, device, 0x15D9, 0x0832, klass)
        if klass == 0x060400:
            for function in range(4):
                add(port, f"0000:{next_bus:02x}:00.{function}", 0x14E4, 0x1657, 0x103C, 0x22BE, 0x020000)
            next_bus += 1

    # Sixty-four slot functions, two behind each bridge, whatever the adapter
    # count, so that every machine has the same tree: the first ADAPTERS hold
    # the adapters (QLogic ones first), the others network functions.
    qlogic_count = (adapter_count + 1) // 2
    lines, adapters = {"libqlsdm.so": [], "libemsdm.so": []}, []
    for index in range(MAX_ADAPTERS):
        bus, function = 0x80 + index // 2, index % 2
        bridge = os.path.join(root_bus, f"0000:00:{0x60 + index // 2:02x}.0")
        if not os.path.exists(bridge):
            add(root_bus, os.path.basename(bridge), 0x8086, 0x2F08, 0x15D9, 0x0832, 0x060400)
        if index >= adapter_count:
            add(bridge, f"0000:{bus:02x}:00.{function}", 0x14E4, 0x165F, 0x1028, 0x04F7, 0x020000)
            continue
        kind, library = (QLOGIC, "libqlsdm.so") if index < qlogic_count else (EMULEX, "libemsdm.so")
        add(bridge, f"0000:{bus:02x}:00.{function}", kind["vendor"], kind["device"], kind["sub_vendor"],
            kind["sub_device"])
        wwn = f"20:00:00:e0:8b:{index >> 8:02x}:{index & 0xff:02x}:01"
        subsystem = (kind["sub_device"] << 16) | kind["sub_vendor"]
        lines[library] += [
            f"adapter {kind['name']}-{index}", f"node-wwn {wwn}", f"port 21{wwn[2:]}",
            f"model {kind['name'].split('-')[1]}", "option-rom-version 3.21", "firmware-version 5.06.05",
            "driver-version 8.04.00", f"vendor-specific-id 0x{subsystem:x}", f"subsystem 0x{subsystem:08x}",
            f"pci 0 {bus:x} {function:x}",
        ]
        adapters.append(f"0 {bus:x} {function:x} {kind['sub_vendor']:x} {kind['sub_device']:x}")

    # The rest of a real tree that find walks through.
    for index in range(120):
        write(os.path.join(sys_root, f"devices/system/cpu/cpu{index % 16}/cache/index{index // 16}/size"), "32K\n")
    for index in range(64):
        write(os.path.join(sys_root, f"devices/virtual/net/veth{index}/address"), "02:42:ac:11:00:02\n")
        write(os.path.join(sys_root, f"devices/virtual/block/loop{index}/size"), "0\n")
        write(os.path.join(sys_root, f"module/mod{index}/parameters/debug"), "0\n")
    for name in ("kernel/mm", "fs/cgroup", "firmware/acpi", "power", "class/net", "class/fc_host"):
        os.makedirs(os.path.join(sys_root, name), exist_ok=True)

    etc = os.path.join(machine, "etc")
    write(os.path.join(etc, "hba.conf"), "qlogic\t/usr/lib/libqlsdm.so\nemulex\t/usr/lib/libemsdm.so\n")
    for library, config in lines.items():
        # "cache": the fake library reads its file once, as a vendor library
        # holds its adapters in memory, instead of at every call.
        text = "".join(line + "\n" for line in ["cache"] + config)
        write(os.path.join(etc, "fchba-fake", library + ".conf"), text)
        os.makedirs(os.path.join(machine, "usr-lib"), exist_ok=True)
        shutil.copy(os.path.join(libdir, library), os.path.join(machine, "usr-lib", library))

    devices = ""
    for kind in (QLOGIC, EMULEX):
        key = ".".join(f"{kind[k]:04x}" for k in ("vendor", "device", "sub_vendor", "sub_device"))
        devices += (f'    <device>\n      <type value="Firmware"/>\n      <device_id value="{key}"/>\n'
                    f'      <model value="{kind["name"]}"/>\n      <bios value="3.40"/>\n'
                    f'      <firmware value="5.10.00"/>\n      <duration value="60"/>\n    </device>\n')
    write(os.path.join(machine, "work/reference.xml"),
          f'<?xml version="1.0"?>\n<tolvo_fchba_reference>\n  <devices>\n{devices}  </devices>\n'
          f"</tolvo_fchba_reference>\n")
    write(os.path.join(machine, "adapters.txt"), "".join(line + "\n" for line in adapters))


if __name__ == "__main__":
    main()
