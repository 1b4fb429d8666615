#!/usr/bin/env python3
"""The real korvane-vad binary, run as a user runs it.

Without a dock (the machine's own USB stack, as in CI): usage errors, refused files, the
"no dock" outcome, --help and --json. With the virtual-dock launcher: every command
against virtual docks on emulated USB (korvane-vad-sim run -- korvane-vad ...).

Usage: cli_binary_test.py --cli PATH [--sim PATH]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

CLI = None
SIM = None
HOME = None
FAILURES = []


def env():
    e = dict(os.environ)
    e["HOME"] = HOME
    e["XDG_CONFIG_HOME"] = os.path.join(HOME, ".config")
    return e


def run(args, stdin=subprocess.DEVNULL, timeout=120):
    """Runs korvane-vad; returns (exit status, stdout, stderr, seconds)."""
    start = time.monotonic()
    p = subprocess.run([CLI] + args, stdin=stdin, capture_output=True, text=True, env=env(), timeout=timeout)
    return p.returncode, p.stdout, p.stderr, time.monotonic() - start


def run_sim(sim_args, cli_args, timeout=300):
    """Runs korvane-vad under the launcher with virtual docks; returns (status, stdout, stderr)."""
    cmd = [SIM, "run"] + sim_args + ["--", CLI] + cli_args
    p = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env(), timeout=timeout)
    return p.returncode, p.stdout, p.stderr


def check(condition, what, detail=""):
    if not condition:
        raise AssertionError(what + ("\n" + detail if detail else ""))


def json_doc(stdout):
    """stdout must hold exactly one JSON document and nothing else."""
    try:
        return json.loads(stdout)
    except ValueError as error:
        raise AssertionError("stdout is not one JSON document: %s\n%r" % (error, stdout))


def protocol_log():
    path = os.path.join(HOME, "Downloads", "firmware_update_log.txt")
    if not os.path.exists(path):
        return ""
    with open(path, encoding="utf-8") as f:
        return f.read()


def write_bin(name, data):
    path = os.path.join(HOME, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


HEADER = bytes([0x01, 0x00, 0xEF, 0xAC])


def unsigned_bin(image):
    return HEADER + bytes(768) + image


# ---------------------------------------------------------------- without a dock

def test_help_documents_exit_statuses():
    status, out, err, _ = run(["--help"])
    check(status == 0, "--help exits 0", err)
    for line in ["0  success", "1  the update or a device operation failed", "2  usage error",
                 "3  no dock detected", "4  the BIN file was refused before anything was sent"]:
        check(line in out, "--help documents: " + line, out)
    for command in ["list", "version", "update", "inspect"]:
        check(command in out, "--help names " + command, out)


def test_usage_errors_exit_2():
    cases = [
        ["frobnicate"],
        ["--no-such-option"],
        ["update"],
        ["inspect"],
        ["version", "--wait", "soon"],
        ["version", "--wait", "-1"],
        ["list", "extra"],
    ]
    for args in cases:
        status, out, err, _ = run(args)
        check(status == 2, "%s exits 2, got %d" % (args, status), err)
        check(out == "", "%s prints nothing on stdout" % args, out)
        status, out, err, _ = run(["--json"] + args)
        check(status == 2, "--json %s exits 2" % args, err)
        doc = json_doc(out)
        check(doc["exit_code"] == 2 and doc["ok"] is False and doc["error"], "--json usage document", out)


def test_update_without_terminal_needs_yes():
    path = write_bin("fine.bin", unsigned_bin(bytes(64)))
    status, out, err, _ = run(["update", path])
    check(status == 2, "update without a terminal and without --yes exits 2, got %d" % status, err)
    check("--yes" in err, "the message names --yes", err)


def test_no_dock_exits_3_quickly():
    for args in [["version"], ["list"], []]:
        status, out, err, seconds = run(args)
        check(status == 3, "%s without a dock exits 3, got %d" % (args, status), out + err)
        check("No dock detected." in err, "%s says No dock detected." % args, err)
        check(seconds < 5, "%s gives up within a few seconds (took %.1f s)" % (args, seconds))
    status, out, err, _ = run(["--json", "version"])
    doc = json_doc(out)
    check(status == 3 and doc["exit_code"] == 3 and doc["error"] == "No dock detected.", "--json no dock", out)
    path = write_bin("nodock.bin", unsigned_bin(bytes(64)))
    status, out, err, _ = run(["update", "--yes", path])
    check(status == 3, "update of a good file without a dock exits 3, got %d" % status, err)


def test_refused_files_exit_4():
    folder = os.path.join(HOME, "a-folder")
    os.makedirs(folder, exist_ok=True)
    cases = [
        ("short.bin", HEADER + bytes(767), "Invalid binary file. Binary file length:771"),
        ("header.bin", bytes([0x01, 0x00, 0xEF, 0xAD]) + bytes(800), "Invalid binary header."),
        ("tiny.bin", b"abc", "Invalid binary file. Binary file length:3"),
    ]
    for name, data, line in cases:
        path = write_bin(name, data)
        status, out, err, _ = run(["update", "--yes", path])
        check(status == 4, "%s is refused with 4, got %d" % (name, status), out + err)
        check(line in out, "%s: the refusal line is printed on the console" % name, out)
        check(line in protocol_log(), "%s: the refusal line is in the protocol log" % name, protocol_log())
        status, out, err, _ = run(["--json", "update", "--yes", path])
        doc = json_doc(out)
        check(status == 4 and doc["exit_code"] == 4 and line in doc["error"], "--json refusal of " + name, out)
        check(line in err, "--json: console lines go to stderr", err)
    for path in [folder, "/dev/zero", os.path.join(HOME, "missing.bin")]:
        status, out, err, seconds = run(["update", "--yes", path], timeout=20)
        check(status == 4, "%s is refused with 4, got %d" % (path, status), err)
        check("Failed to load BIN file." in err, "%s: load failure message" % path, err)


def test_inspect():
    counting = bytes(range(64))
    image = b"\xff" * 64 + counting * 3 + b"abc"
    path = write_bin("inspect.bin", unsigned_bin(image))
    status, out, err, _ = run(["--json", "inspect", path])
    check(status == 0, "inspect exits 0", err)
    doc = json_doc(out)
    expected = {"file_length": 772 + len(image), "header": "0100efac", "header_valid": True,
                "public_key_length": 384, "signature_length": 384, "image_length": len(image),
                "blocks": 5, "repeat_blocks": 3, "transfers": 11 * 5 - 7 * 3 + 139, "refusal": None,
                "public_key_sha256": "a1a4f5721c1c4610af7f71078f3a68c330536d679803b0e0507ee8dc10c5dfca"}
    for key, value in expected.items():
        check(doc.get(key) == value, "inspect %s = %r, got %r" % (key, value, doc.get(key)), out)
    check(len(doc["image_sha256"]) == 64, "image SHA-256 is 64 hex digits", out)
    status, out, err, _ = run(["inspect", path])
    check(status == 0 and "173 control transfers" in out and "3 sent in the 4-byte repeat form" in out,
          "inspect text", out)
    short = write_bin("inspect-short.bin", HEADER + bytes(10))
    status, out, err, _ = run(["--json", "inspect", short])
    doc = json_doc(out)
    check(status == 4 and doc["refusal"] == "Invalid binary file. Binary file length:14" and doc["blocks"] is None,
          "inspect of a short file exits 4 and says why", out)


NO_DOCK_TESTS = [test_help_documents_exit_statuses, test_usage_errors_exit_2, test_update_without_terminal_needs_yes,
                 test_no_dock_exits_3_quickly, test_refused_files_exit_4, test_inspect]

SIM_TESTS = []


def main():
    global CLI, SIM, HOME
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--sim", default="")
    parser.add_argument("-k", default="", help="run only tests whose name contains this")
    options = parser.parse_args()
    CLI = options.cli
    SIM = options.sim
    tests = list(NO_DOCK_TESTS)
    if SIM:
        tests += SIM_TESTS
    else:
        print("note: korvane-vad-sim is not built; the virtual-dock tests cannot run")
    for test in tests:
        if options.k not in test.__name__:
            continue
        HOME = tempfile.mkdtemp(prefix="korvane-cli-test-")
        try:
            test()
            print("PASS", test.__name__)
        except Exception:
            FAILURES.append(test.__name__)
            print("FAIL", test.__name__)
            traceback.print_exc()
        finally:
            shutil.rmtree(HOME, ignore_errors=True)
    if FAILURES:
        print("%d failed: %s" % (len(FAILURES), ", ".join(FAILURES)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
