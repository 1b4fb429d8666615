#!/usr/bin/env python3
"""The real korvane-vad binary, run as a user runs it.

Without a dock (the machine's own USB stack, as in CI): usage errors, refused files, the
"no dock" outcome, --help, --version and --json. With the virtual-dock launcher: every command
against virtual docks on emulated USB (korvane-vad-sim run -- korvane-vad ...), on a pipe and
on a pseudo-terminal. Every JSON document and JSON-lines event is validated against the
committed schema, docs/korvane-vad.schema.json.

Usage: cli_binary_test.py --cli PATH [--sim PATH]
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

try:
    import jsonschema
except ImportError:  # python3-jsonschema; CI must have it
    jsonschema = None

CLI = None
SIM = None
HOME = None
FAILURES = []
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCHEMA_VALIDATOR = None


def env():
    e = dict(os.environ)
    e["HOME"] = HOME
    e["XDG_CONFIG_HOME"] = os.path.join(HOME, ".config")
    # A temporary folder of this case's own: cases run side by side, and what one case's
    # programs leave in it must not be taken for another's (shared_folder_entries).
    e["TMPDIR"] = os.path.join(HOME, "tmp")
    os.makedirs(e["TMPDIR"], exist_ok=True)
    return e


def descendants(pid):
    """pid and every process below it, parents first."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        current = queue.pop(0)
        found.append(current)
        queue.extend(children.get(current, []))
    return found


def report_hang(pid, what):
    """Before a hung program is killed: what each thread of it and of its children was doing."""
    print("TIMEOUT: %s did not finish; the stacks of its processes follow" % what)
    for number in descendants(pid):
        try:
            with open("/proc/%d/cmdline" % number, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        print("--- process %d: %s" % (number, command))
        gdb = shutil.which("gdb")
        if gdb:
            stacks = subprocess.run([gdb, "-batch", "-p", str(number), "-ex", "thread apply all bt"],
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
            print(stacks.stdout[-20000:])
    sys.stdout.flush()


def print_last_transfers(args):
    """What the virtual dock last saw, when the command keeps a transfer log."""
    args = [a.decode(errors="replace") if isinstance(a, bytes) else str(a) for a in args]
    if "--transfer-log" not in args[:-1]:
        return
    path = args[args.index("--transfer-log") + 1]
    try:
        with open(path, errors="replace") as f:
            lines = f.readlines()
    except OSError as error:
        print("--- no transfer log: %s" % error)
        return
    print("--- the virtual dock's last transfers (%d in all):\n%s" % (len(lines), "".join(lines[-20:])))


def bounded_communicate(proc, timeout):
    """proc.communicate with a bound: on a time-out, the stacks of the program and its children
    are printed before they are killed, then the time-out fails the test."""
    try:
        return proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        report_hang(proc.pid, " ".join(str(c) for c in proc.args)[:300])
        for number in reversed(descendants(proc.pid)):
            try:
                os.kill(number, signal.SIGKILL)
            except OSError:
                pass
        out, err = proc.communicate()
        print("--- its output so far:\n%s\n%s" % ((out or "")[-3000:], (err or "")[-3000:]))
        print_last_transfers(proc.args)
        raise


def bounded_run(cmd, timeout=120, **kwargs):
    """subprocess.run with a bound: on a time-out, prints every thread's stack of the program and
    its children (and what it wrote so far) before killing them, then fails."""
    stdin = kwargs.pop("stdin", None)
    capture = kwargs.pop("capture_output", False)
    if capture:
        kwargs["stdout"] = kwargs["stderr"] = subprocess.PIPE
    if stdin is not None:
        kwargs["stdin"] = stdin
    with subprocess.Popen(cmd, **kwargs) as proc:
        out, err = bounded_communicate(proc, timeout)
    return subprocess.CompletedProcess(cmd, proc.returncode, out, err)


def run(args, stdin=subprocess.DEVNULL, timeout=120):
    """Runs korvane-vad; returns (exit status, stdout, stderr, seconds)."""
    start = time.monotonic()
    p = bounded_run([CLI] + args, stdin=stdin, capture_output=True, text=True, env=env(), timeout=timeout)
    return p.returncode, p.stdout, p.stderr, time.monotonic() - start


def run_sim(sim_args, cli_args, timeout=300):
    """Runs korvane-vad under the launcher with virtual docks; returns (status, stdout, stderr)."""
    cmd = [SIM, "run"] + sim_args + ["--", CLI] + cli_args
    p = bounded_run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env(), timeout=timeout)
    return p.returncode, p.stdout, p.stderr


def in_parallel(function, cases, workers=4):
    """function(*case) for every case, several at once (each case starts its own virtual docks,
    and most of their time is waiting); the first failure is raised."""
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        return list(pool.map(lambda case: function(*case), cases))


def check(condition, what, detail=""):
    if not condition:
        raise AssertionError(what + ("\n" + detail if detail else ""))


def validate(doc):
    """Every document and event must follow the committed schema."""
    if SCHEMA_VALIDATOR is None:
        return
    errors = sorted(SCHEMA_VALIDATOR.iter_errors(doc), key=lambda e: list(e.absolute_path))
    check(not errors, "the JSON follows the schema",
          "\n".join("%s: %s" % (list(e.absolute_path), e.message) for e in errors) + "\n" + json.dumps(doc))


def json_doc(stdout):
    """stdout must hold exactly one JSON document and nothing else; it must follow the schema."""
    try:
        doc = json.loads(stdout)
    except ValueError as error:
        raise AssertionError("stdout is not one JSON document: %s\n%r" % (error, stdout))
    validate(doc)
    return doc


def json_events(stdout):
    """stdout must hold one JSON event per line, each following the schema, the last the result."""
    events = []
    for line in stdout.splitlines():
        try:
            events.append(json.loads(line))
        except ValueError as error:
            raise AssertionError("not one JSON event per line: %s\n%r" % (error, line))
        validate(events[-1])
    check(events and events[-1].get("event") == "result", "the last event is the result", stdout[-2000:])
    check(all(e.get("event") != "result" for e in events[:-1]), "only the last event is the result", stdout)
    return events


def error_code(doc):
    return (doc.get("error") or {}).get("code")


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
    for line in ["0    success", "1    the update or a device operation failed", "2    usage error",
                 "3    no dock detected", "4    the BIN file was refused before anything was sent",
                 "130  interrupted"]:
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
        ["--device", "", "version"],
        ["--device", "", "update", "x.bin"],
    ]
    for args in cases:
        status, out, err, _ = run(args)
        check(status == 2, "%s exits 2, got %d" % (args, status), err)
        check(out == "", "%s prints nothing on stdout" % args, out)
        check(err.startswith("korvane-vad: ") and "Try 'korvane-vad --help'" in err,
              "%s: the error names the program and the help" % args, err)
        status, out, err, _ = run(["--json"] + args)
        check(status == 2, "--json %s exits 2" % args, err)
        doc = json_doc(out)
        check(doc["exit_code"] == 2 and doc["ok"] is False and error_code(doc) == "usage", "--json usage document", out)
        check(doc["error"]["step"] == "arguments" and doc["error"]["message"], "usage error says where", out)
        expected = next((word for word in args if word in ("update", "inspect", "version", "list")),
                        None if args[0] == "frobnicate" else "list")
        check(doc["command"] == expected, "%s: the usage document names the command %s" % (args, expected), out)
        status, out, err, _ = run(["--json-lines"] + args)
        events = json_events(out)
        check(status == 2 and len(events) == 1 and error_code(events[0]) == "usage", "--json-lines usage", out)
    status, out, err, _ = run(["--json", "--json-lines", "list"])
    check(status == 2 and error_code(json_events(out)[-1]) == "usage", "--json and --json-lines exclude each other", out)
    status, out, err, _ = run(["-q", "-v", "list"])
    check(status == 2, "--quiet and --verbose exclude each other", err)


def test_update_without_terminal_needs_yes():
    path = write_bin("fine.bin", unsigned_bin(bytes(64)))
    status, out, err, _ = run(["update", path])
    check(status == 2, "update without a terminal and without --yes exits 2, got %d" % status, err)
    check("--yes" in err, "the message names --yes", err)


def test_no_dock_exits_3_quickly():
    for args in [["list"], []]:
        status, out, err, seconds = run(args)
        check(status == 0 and "No dock detected." in err, "%s on an empty bus is an empty list, exit 0" % args, err)
        check(seconds < 5, "%s lists within a few seconds (took %.1f s)" % (args, seconds))
    status, out, err, _ = run(["--json", "list"])
    doc = json_doc(out)
    check(status == 0 and doc["ok"] is True and doc["controllers"] == [], "--json list of an empty bus", out)
    for args in [["version"]]:
        status, out, err, seconds = run(args)
        check(status == 3, "%s without a dock exits 3, got %d" % (args, status), out + err)
        check("No dock detected." in err, "%s says No dock detected." % args, err)
        check(seconds < 5, "%s gives up within a few seconds (took %.1f s)" % (args, seconds))
    status, out, err, _ = run(["--json", "version"])
    doc = json_doc(out)
    check(status == 3 and doc["exit_code"] == 3 and doc["error"]["message"] == "No dock detected.", "--json no dock", out)
    check(error_code(doc) == "no-dock" and doc["error"]["step"] == "find-controller", "no dock: code and step", out)
    status, out, err, seconds = run(["version", "--wait", "1"])
    check(status == 3 and 1 <= seconds < 5, "version --wait 1 waits about a second for a dock (%.1f s)" % seconds)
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
        check(out == "", "%s: nothing but results on stdout" % name, out)
        check("The BIN file was refused: " + line in err, "%s: the refusal is told on stderr" % name, err)
        check(line in protocol_log(), "%s: the refusal line is in the protocol log" % name, protocol_log())
        status, out, err, _ = run(["--json", "update", "--yes", path])
        doc = json_doc(out)
        check(status == 4 and doc["exit_code"] == 4 and line in doc["error"]["message"], "--json refusal of " + name, out)
        check(error_code(doc) == "file-refused" and doc["error"]["step"] == "check-file", "refusal code and step", out)
        status, out, err, _ = run(["-v", "--json", "update", "--yes", path])
        check(line in err and json_doc(out)["exit_code"] == 4, "-v --json: console lines go to stderr", err)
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
    expected = {"file_length": 772 + len(image), "header": "0x0100efac", "header_valid": True,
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
    check(error_code(doc) == "file-refused", "inspect refusal code", out)


def test_version_of_each_program():
    version = re.compile(r"^%s \d+\.\d+\.\d+ \(build [^)]+\)\n$")
    for flag in ["--version", "-V"]:
        status, out, err, _ = run([flag])
        check(status == 0 and re.match(version.pattern % "korvane-vad", out), "korvane-vad " + flag, out)
        if SIM:
            p = bounded_run([SIM, flag], capture_output=True, text=True, env=env(), timeout=30)
            check(p.returncode == 0 and re.match(version.pattern % "korvane-vad-sim", p.stdout),
                  "korvane-vad-sim " + flag, p.stdout + p.stderr)
            check(p.stdout.split()[1] == out.split()[1], "both programs print the same version", p.stdout + out)


def long_options(text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z-]+", text.replace("\\-", "-")))


def test_help_man_page_and_docs_agree():
    for command in [[], ["list"], ["version"], ["update"], ["inspect"], ["catalog"], ["catalog", "add"]]:
        status, out, err, _ = run(command + ["--help"])
        check(status == 0, "%s --help" % command, err)
    with open(os.path.join(SOURCE, "packaging", "man", "korvane-vad.1"), encoding="utf-8") as f:
        man = f.read()
    man = man[:man.index(".SH FILES")]  # later sections quote other programs' options
    with open(os.path.join(SOURCE, "docs", "cli.md"), encoding="utf-8") as f:
        docs = f.read()
    in_help = help_options()
    for name, text in [("the man page", man), ("docs/cli.md", docs)]:
        found = long_options(text)
        check(in_help <= found, "%s documents every option of --help" % name, str(sorted(in_help - found)))
        check(found <= in_help, "every option %s names is in --help" % name, str(sorted(found - in_help)))
        for code in ["0", "1", "2", "3", "4", "5", "130", "143"]:
            check(re.search(r"(^|\n)(\| |\.B )%s\b" % code, text), "%s documents exit status %s" % (name, code))
    if SIM:
        with open(os.path.join(SOURCE, "packaging", "man", "korvane-vad-sim.1"), encoding="utf-8") as f:
            sim_man = long_options(f.read())
        sim_help = ""
        for command in [[], ["run"], ["make-image"]]:
            p = bounded_run([SIM] + command + ["--help"], capture_output=True, text=True, env=env(), timeout=30)
            sim_help += p.stdout
        missing = long_options(sim_help) - sim_man
        check(not missing, "the virtual dock's man page documents every option of its help", str(sorted(missing)))


def test_schema_knows_every_failure_code():
    """Every code the program can give (permission-denied and busy-elsewhere included, which
    need a real dock and a second user to provoke) is one the schema allows, and no other."""
    if SCHEMA_VALIDATOR is None:
        return
    with open(os.path.join(SOURCE, "src", "protocol", "failure_code.h"), encoding="utf-8") as f:
        names = set(re.findall(r'return "([a-z-]+)";', f.read())) - {"none"}
    allowed = set(SCHEMA_VALIDATOR.schema["$defs"]["error"]["properties"]["code"]["enum"])
    check(names == allowed, "the schema's error codes are the program's", str(sorted(names ^ allowed)))
    exit_codes = {"usage": 2, "no-dock": 3, "file-refused": 4, "interrupted": 130, "no-catalog": 2}
    exit_codes.update((code, 5) for code in ["catalog-unreachable", "catalog-invalid", "catalog-signature",
                                             "no-firmware", "download-failed", "checksum-mismatch", "key-mismatch"])
    for code in sorted(names):
        doc = {"schema": 1, "tool": {"name": "korvane-vad", "version": "1.0.0", "build": "1"}, "command": "update",
               "ok": False, "exit_code": exit_codes.get(code, 1), "error": {"code": code, "step": "find-controller", "task": None,
                                                      "result": None, "block": None, "message": "m"}}
        validate(doc)


def help_options():
    text = ""
    for command in [[], ["list"], ["version"], ["update"], ["inspect"], ["catalog"], ["catalog", "add"]]:
        text += run(command + ["--help"])[1]
    return long_options(text)


def bash_completion(words):
    """What the bash completion offers for the command line `words` (the last one being typed)."""
    script = os.path.join(SOURCE, "packaging", "completions", "korvane-vad.bash")
    program = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _korvane_vad; '
               'printf "%s\\n" "${COMPREPLY[@]}"')
    e = env()
    e["PATH"] = os.path.dirname(os.path.abspath(CLI)) + os.pathsep + e.get("PATH", "")
    p = bounded_run(["bash", "-c", program, "bash", script] + words, capture_output=True, text=True, env=e,
                       cwd=HOME, timeout=30)
    check(p.returncode == 0, "bash completion runs", p.stderr)
    return sorted(p.stdout.split())


def test_shell_completions():
    folder = os.path.join(SOURCE, "packaging", "completions")
    options = help_options()
    for shell, name in [("bash", "korvane-vad.bash"), ("zsh", "korvane-vad.zsh"), ("fish", "korvane-vad.fish")]:
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        names = long_options(text) | set("--" + o for o in re.findall(r"-l ([a-z][a-z-]+)", text))
        check(options - {"--help"} <= names | {"--help"}, "%s completes every option of --help" % name,
              str(sorted(options - names)))
        if shutil.which(shell):
            p = bounded_run([shell, "-n", path], capture_output=True, text=True, timeout=30)
            check(p.returncode == 0, "%s parses %s" % (shell, name), p.stderr)
    write_bin("image.bin", b"x")
    write_bin("notes.txt", b"x")
    cases = [
        (["korvane-vad", "up"], ["update"]),
        (["korvane-vad", "--js"], ["--json", "--json-lines"]),
        (["korvane-vad", "update", "--d"], ["--device", "--dry-run"]),
        (["korvane-vad", "version", "--w"], ["--wait"]),
        (["korvane-vad", "--json", "inspect", "im"], ["image.bin"]),
        (["korvane-vad", "update", "no"], []),
        (["korvane-vad", "cat"], ["catalog"]),
        (["korvane-vad", "update", "--la"], ["--latest"]),
    ]
    for words, expected in cases:
        check(bash_completion(words) == expected, "bash completes %s to %s" % (words, expected),
              str(bash_completion(words)))


def test_help_shows_no_parser_artefacts():
    artefacts = re.compile(r"\b(TEXT|REQUIRED|Excludes|Needs|UINT|INT|NONNEGATIVE|FLOAT)\b|:\w+ in \[")
    helps = {}
    for command in [[], ["list"], ["version"], ["update"], ["inspect"], ["catalog"], ["catalog", "add"]]:
        status, out, err, _ = run(command + ["--help"])
        helps[" ".join(["korvane-vad"] + command)] = out
    if SIM:
        for command in [[], ["run"], ["make-image"]]:
            p = bounded_run([SIM] + command + ["--help"], capture_output=True, text=True, env=env(), timeout=30)
            helps[" ".join(["korvane-vad-sim"] + command)] = p.stdout
    for name, text in helps.items():
        check(not artefacts.search(text), name + " --help shows no parser artefacts", text)
    for command in ["list", "version", "update", "inspect", "catalog", "catalog add"]:
        text = helps["korvane-vad " + command]
        check("Global options:" in text and "--json-lines" in text and "--device DEVICE" in text,
              command + " --help lists the global options it accepts", text)
        check("Exit status:" not in text, command + " --help leaves the exit statuses to the main help", text)
    check("Exit status:" in helps["korvane-vad"], "the main help has the exit statuses", helps["korvane-vad"])


def test_schema_forbids_documents_the_program_never_writes():
    """Each document below is one change away from a valid one and breaks a rule that the
    program keeps: the schema refuses it, so a script can rely on the rule."""
    if SCHEMA_VALIDATOR is None:
        return
    tool = {"name": "korvane-vad", "version": "1.0.0", "build": "1"}
    controller = {"id": "0x0000000000000001", "location": "1-1", "serial": None, "vendor_id": "0x0451",
                  "product_id": "0xace1", "name": "ACE1", "opened": True, "version": "0x0100"}
    error = {"code": "no-dock", "step": "find-controller", "task": None, "result": None, "block": None,
             "message": "No dock detected."}
    dock = {"location": "1-1", "id": "0x0000000000000001", "serial": None, "old_version": "0x0100",
            "new_version": "0x0200", "updated": True, "ok": True}
    failed_dock = dict(dock, updated=False, ok=False, new_version=None,
                       error=dict(error, code="no-reply", step="write", task="SFWd", message="m"))
    base = {"schema": 1, "tool": tool}
    no_dock = dict(base, command="version", ok=False, exit_code=3, error=error)
    several = dict(base, command="update", ok=True, exit_code=0, error=None, file="f.bin", file_sha256="0" * 64,
                   dry_run=False, docks=[dock, dock])
    dry = dict(base, command="update", ok=True, exit_code=0, error=None, file="f.bin", file_sha256="0" * 64,
               dry_run=True, device=controller, old_version="0x0100", updated=False, rebooted=False,
               plan={"blocks": 1, "repeat_blocks": 0, "signature_pieces": 1, "transfers": 9,
                     "estimated_seconds": 1.0})
    progress = dict(base, command="update", event="progress", percent=50, blocks_done=1, blocks_total=2)
    for valid in [no_dock, several, dry, progress, dict(several, ok=False, exit_code=1, docks=[dock, failed_dock],
                                                        error=dict(error, code="failed", step="write"))]:
        validate(valid)
    forbidden = [
        ("no-dock with exit code 4", dict(no_dock, exit_code=4)),
        ("usage with exit code 1", dict(no_dock, exit_code=1, error=dict(error, code="usage", step="arguments"))),
        ("interrupted with exit code 1", dict(no_dock, exit_code=1, error=dict(error, code="interrupted"))),
        ("an empty message", dict(no_dock, error=dict(error, message=""))),
        ("a failed dock without an error", dict(several, ok=False, exit_code=1, error=dict(error, code="failed"),
                                                docks=[dock, dict(failed_dock, error=None)])),
        ("a dock with ok and an error", dict(several, docks=[dict(dock, error=failed_dock["error"])])),
        ("--all ok while a dock failed", dict(several, docks=[dock, failed_dock])),
        ("a dry run that updated", dict(dry, updated=True)),
        ("a dry run that rebooted", dict(dry, rebooted=True)),
        ("a progress event of list", dict(progress, command="list")),
        ("a percent above 100", dict(progress, percent=101)),
    ]
    for what, doc in forbidden:
        check(not SCHEMA_VALIDATOR.is_valid(doc), "the schema refuses " + what, json.dumps(doc))


NO_DOCK_TESTS = [test_help_documents_exit_statuses, test_usage_errors_exit_2, test_update_without_terminal_needs_yes,
                 test_no_dock_exits_3_quickly, test_refused_files_exit_4, test_inspect, test_version_of_each_program,
                 test_help_man_page_and_docs_agree, test_shell_completions, test_schema_knows_every_failure_code,
                 test_schema_forbids_documents_the_program_never_writes, test_help_shows_no_parser_artefacts]

# ---------------------------------------------------------------- against virtual docks

DSRT = "44535254"  # the reboot command's 4CC text as the transfer log writes its bytes


def make_image(name, *args):
    path = os.path.join(HOME, name)
    p = bounded_run([SIM, "make-image", path] + list(args), capture_output=True, text=True, env=env())
    check(p.returncode == 0, "make-image " + " ".join(args), p.stderr)
    return path


def transfers(log_path):
    """The launcher's transfer log as (dock, direction, register, data) tuples."""
    if not os.path.exists(log_path):
        return []
    rows = []
    with open(log_path) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            named = dict(item.split("=", 1) for item in fields[3:] if "=" in item)
            rows.append((fields[0], fields[2], int(named["value"], 16), named.get("data", "")))
    return rows


def command_writes(rows):
    return [data for _, direction, register, data in rows if direction == "OUT" and register == 0x1E]


def test_sim_list_and_no_command():
    for args in [[], ["list"]]:
        status, out, err = run_sim([], args)
        check(status == 0, "%s with a virtual dock exits 0, got %d" % (args, status), out + err)
        check("0451:ace1" in out and "0100" in out and "1-1" in out and "KVSIM0001" in out,
              "%s shows the dock, its serial number and its version" % args, out)
    status, out, err = run_sim(["--docks", "2", "--version", "0x0A01"], ["--json", "list"])
    doc = json_doc(out)
    check(status == 0 and doc["ok"] is True, "--json list exits 0", out + err)
    check([c["location"] for c in doc["controllers"]] == ["1-1", "1-2"], "both docks listed", out)
    check([c["serial"] for c in doc["controllers"]] == ["KVSIM0001", "KVSIM0002"], "serial numbers listed", out)
    for c in doc["controllers"]:
        check(c["version"] == "0x0a01" and c["vendor_id"] == "0x0451" and c["product_id"] == "0xace1",
              "controller fields", out)
    check(doc["dock_in_hardware_report"] is False, "no dock in this machine's hardware report", out)


def test_sim_version():
    log = os.path.join(HOME, "transfers.txt")
    status, out, err = run_sim(["--version", "0x1234", "--transfer-log", log], ["version"])
    check(status == 0 and out.strip() == "Current version: 1234.", "version prints the window's text", out + err)
    rows = transfers(log)
    check(len(rows) == 1 and rows[0][1] == "IN" and rows[0][2] == 6, "version reads register 6 once", str(rows))
    status, out, err = run_sim(["--version", "0x1234"], ["--json", "version", "--wait", "5"])
    doc = json_doc(out)
    check(status == 0 and doc["version"] == "0x1234" and doc["device"]["location"] == "1-1", "--json version", out)


def test_sim_version_read_fails_exit_1():
    status, out, err = run_sim(["--stall-at", "1"], ["version"])
    check(status == 1, "a failed version read exits 1, got %d" % status, out + err)
    check("Failed to read device version." in err, "says the version read failed", err)
    status, out, err = run_sim(["--stall-at", "1"], ["--json", "version"])
    doc = json_doc(out)
    check(status == 1 and error_code(doc) == "no-reply" and doc["error"]["step"] == "read-version",
          "a failed version read: no-reply at read-version", out)


def test_sim_update_success_reports_new_version():
    image = make_image("v2.bin", "--size", "3000", "--pattern", "mixed", "--version", "0x0200")
    status, out, err, _ = run(["--json", "inspect", image])
    expected_transfers = json_doc(out)["transfers"]
    log = os.path.join(HOME, "transfers.txt")
    status, out, err = run_sim(["--transfer-log", log], ["--json", "update", "--yes", image])
    doc = json_doc(out)
    check(status == 0 and doc["ok"] is True, "update exits 0, got %d" % status, out + err)
    check(doc["old_version"] == "0x0100" and doc["new_version"] == "0x0200", "old and new version reported", out)
    check(doc["device"]["version"] == "0x0100" and doc["device"]["serial"] == "KVSIM0001", "the device's fields", out)
    check(doc["logs"]["protocol"] == os.path.join(HOME, "Downloads", "firmware_update_log.txt"), "log paths", out)
    check(doc["updated"] is True and doc["came_back"] is True and doc["rebooted"] is True, "outcome fields", out)
    rows = transfers(log)
    check(len(rows) == expected_transfers + 1,
          "an update is what inspect predicts, plus the version read after the reboot (%d vs %d)"
          % (len(rows), expected_transfers), "")
    check(command_writes(rows)[-1] == DSRT, "the last command is the reboot", str(command_writes(rows)[-3:]))
    check("SWFs completed SUCCESSFULLY" in protocol_log(), "the protocol log holds the run", protocol_log()[-500:])
    check("Updating firmware from version: 0100" in err, "progress lines on stderr", err[-2000:])
    status, out, err = run_sim([], ["update", "--yes", image])
    check(status == 0 and out == "Firmware update successful!\nOld version: 0100\nNew version: 0200\n",
          "stdout holds the outcome and nothing else", out + err)
    check("Writing SFWd chunk" not in err and "target_reboot" not in err, "no protocol lines without -v", err)
    progress = [line for line in err.splitlines() if re.match(r"^\d+%  .*Updating firmware from version", line)]
    check(6 <= len(progress) <= 11, "about one progress line per 10 %% (%d)" % len(progress), err)
    check("Protocol log: " + os.path.join(HOME, "Downloads", "firmware_update_log.txt") in err, "log path on stderr", err)
    status, out, err = run_sim([], ["-v", "update", "--yes", image])
    check(status == 0 and "Writing SFWd chunk 3" in err and "target_reboot: [0, 0]" in err, "-v: protocol lines", err[-500:])
    stamped = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ")
    verbose = [l for l in err.splitlines() if "Writing SFWd chunk" in l or "Checking if device exists." in l
               or "target_reboot" in l]
    check(len(verbose) > 3 and all(stamped.match(l) for l in verbose), "-v: every line in one format, timed",
          "\n".join(l for l in verbose if not stamped.match(l))[:1000])
    check("Writing SFWd chunk" not in out, "-v: protocol lines never on stdout", out)
    status, out, err = run_sim([], ["-q", "update", "--yes", image])
    check(status == 0 and "New version: 0200" in out, "-q: results stay on stdout", out)
    check("Updating firmware" not in err and "Protocol log" not in err and "korvane-vad:" not in err.replace(
        "korvane-vad-sim", ""), "-q: nothing on stderr from korvane-vad", err)
    with open(os.path.join(HOME, "Documents", "update_log.txt"), encoding="utf-8") as f:
        app_log = f.read()
    check(re.search(r"korvane-vad \d+\.\d+\.\d+ \(build [^)]+\): update started with %s \(SHA-256 %s\)"
                    % (re.escape(image), doc["file_sha256"]), app_log), "the run's start line", app_log)
    check("update ended: success; device 1-1 (serial KVSIM0001), old version 0100, new version 0200" in app_log,
          "the run's end line", app_log)


def test_sim_failed_update_still_reboots_exit_1():
    image = make_image("v3.bin", "--size", "1000", "--version", "0x0300")
    for fault in [["--fail", "sfws:12"], ["--fail", "sfwd:4"], ["--wrong-key"]]:
        log = os.path.join(HOME, "transfers.txt")
        status, out, err = run_sim(fault + ["--transfer-log", log], ["--json", "update", "--yes", image])
        doc = json_doc(out)
        check(status == 1 and doc["updated"] is False, "%s: a failed update exits 1, got %d" % (fault, status), out + err)
        check("Firmware update failed" in doc["error"]["message"], "%s: says the update failed" % fault, out)
        check(command_writes(transfers(log))[-1] == DSRT, "%s: the reboot is sent after a failure" % fault, "")
        check(doc["new_version"] == "0x0100", "%s: the dock came back with its old version" % fault, out)


def test_sim_refused_file_sends_nothing():
    log = os.path.join(HOME, "transfers.txt")
    short = write_bin("short.bin", HEADER + bytes(100))
    status, out, err = run_sim(["--transfer-log", log], ["update", "--yes", short])
    check(status == 4, "a short file is refused with 4, got %d" % status, out + err)
    check(transfers(log) == [], "nothing was sent to the dock", str(transfers(log)))
    bad = write_bin("bad.bin", bytes([0x01, 0x00, 0xEF, 0xAD]) + bytes(2000))
    status, out, err = run_sim(["--transfer-log", log], ["--json", "update", "--yes", bad])
    check(status == 4 and json_doc(out)["exit_code"] == 4, "a bad header is refused with 4", out + err)
    check(transfers(log) == [], "nothing was sent to the dock", str(transfers(log)))


def test_sim_several_docks_need_device():
    image = make_image("v4.bin", "--size", "500", "--version", "0x0400")
    log = os.path.join(HOME, "transfers.txt")
    status, out, err = run_sim(["--docks", "2", "--transfer-log", log], ["--json", "update", "--yes", image])
    doc = json_doc(out)
    check(status == 2 and "--device" in doc["error"]["message"], "two docks without --device: exit 2, got %d" % status,
          out + err)
    check(len(doc["controllers"]) == 2, "the controllers are listed", out)
    check(command_writes(transfers(log)) == [], "no command was sent to either dock", "")
    status, out, err = run_sim(["--docks", "2", "--transfer-log", log],
                               ["--json", "--device", "1-2", "update", "--yes", image])
    doc = json_doc(out)
    check(status == 0 and doc["device"]["location"] == "1-2" and doc["new_version"] == "0x0400",
          "--device 1-2 updates the second dock", out + err)
    rows = transfers(log)
    check(command_writes([r for r in rows if r[0] == "dock1"]) == [], "the first dock got no command", "")
    check(command_writes([r for r in rows if r[0] == "dock2"])[-1] == DSRT, "the second dock was rebooted", "")
    status, out, err = run_sim(["--docks", "2"], ["version", "--device", "9-9"])
    check(status == 3, "--device naming no dock exits 3, got %d" % status, out + err)
    status, out, err = run_sim(["--docks", "2", "--version", "0x0A01"], ["--json", "--device", "KVSIM0002", "version"])
    doc = json_doc(out)
    check(status == 0 and doc["device"]["location"] == "1-2", "--device takes a serial number", out + err)


def test_sim_no_wait_and_no_return():
    image = make_image("v5.bin", "--size", "300", "--version", "0x0500")
    status, out, err = run_sim([], ["--json", "update", "--yes", "--no-wait", image])
    doc = json_doc(out)
    check(status == 0 and doc["came_back"] is None and doc["new_version"] is None,
          "--no-wait does not wait (exit %d)" % status, out + err)
    start = time.monotonic()
    status, out, err = run_sim(["--reboot-delay-ms", "30000"], ["update", "--yes", image])
    check(status == 0 and "power cycle" in out, "a dock that does not come back: power-cycle advice", out + err)
    check(time.monotonic() - start < 25, "gives up after about 15 s")


def test_sim_confirmation_declined_sends_no_command():
    image = make_image("v6.bin", "--size", "300")
    log = os.path.join(HOME, "transfers.txt")
    # A terminal on standard input: the answer "n" declines.
    import pty
    master, slave = pty.openpty()
    os.write(master, b"n\n")
    cmd = [SIM, "run", "--transfer-log", log, "--", CLI, "update", image]
    p = bounded_run(cmd, stdin=slave, capture_output=True, text=True, env=env(), timeout=60)
    os.close(slave)
    os.close(master)
    check(p.returncode == 1 and "cancelled" in p.stderr, "declining exits 1, got %d" % p.returncode, p.stderr)
    check("current version 0100" in p.stderr, "the question shows the current version", p.stderr)
    check("If the update is stopped, the dock keeps version 0100" in p.stderr,
          "the question says what the dock keeps after a stop", p.stderr)
    check(command_writes(transfers(log)) == [], "nothing was written to the dock", "")


def start_update_under_sim(image, log, options=()):
    """Starts an update against a virtual dock; returns (launcher process, korvane-vad's pid)."""
    pid_file = os.path.join(HOME, "cli.pid")
    script = 'echo $$ > "%s"; exec "$@"' % pid_file
    cmd = [SIM, "run", "--transfer-log", log, "--", "sh", "-c", script, "sh", CLI] + list(options) + [
        "update", "--yes", image]
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, env=env())
    # Progress shows on stderr, or as events on stdout with --json-lines.
    stream, sign = (proc.stdout, '"event":"progress"') if "--json-lines" in options else (
        proc.stderr, "Updating firmware from version")
    line = stream.readline()
    while line and sign not in line:
        line = stream.readline()
    check(bool(line), "the update started")
    with open(pid_file) as f:
        return proc, int(f.read())


def test_sim_ctrl_c_during_update():
    image = make_image("big.bin", "--size", "65536", "--pattern", "random", "--version", "0x0600")
    log = os.path.join(HOME, "transfers.txt")
    proc, pid = start_update_under_sim(image, log)
    os.kill(pid, signal.SIGINT)
    out, err = bounded_communicate(proc, timeout=300)
    check("interrupting the update now can leave the dock without working firmware" in err,
          "the first Ctrl-C warns", err[-2000:])
    check(proc.returncode == 0 and "New version: 0600" in out, "the update goes on after one Ctrl-C", out + err[-2000:])

    proc, pid = start_update_under_sim(image, log)
    os.kill(pid, signal.SIGINT)
    time.sleep(0.2)
    os.kill(pid, signal.SIGINT)
    out, err = bounded_communicate(proc, timeout=300)
    check(proc.returncode != 0 and "Firmware update successful!" not in out, "a second Ctrl-C ends the program",
          out + err[-2000:])


def run_on_terminal(sim_args, cli_args, term="xterm", extra_env=None, columns=120):
    """Runs korvane-vad under the launcher with stdout and stderr on one pseudo-terminal of
    `columns` columns; returns (status, everything the terminal received)."""
    import fcntl
    import pty
    import struct
    import termios
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, columns, 0, 0))
    e = env()
    e["TERM"] = term
    e.pop("NO_COLOR", None)
    e.update(extra_env or {})
    proc = subprocess.Popen([SIM, "run"] + sim_args + ["--", CLI] + cli_args, stdin=subprocess.DEVNULL,
                            stdout=slave, stderr=slave, env=e)
    os.close(slave)
    received = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: every writer has closed the terminal
            break
        if not chunk:
            break
        received += chunk
    os.close(master)
    return proc.wait(timeout=300), received.decode("utf-8", "replace").replace("\r\n", "\n")


def progress_pieces(line):
    """The texts a status line showed, one per redraw."""
    return [piece.replace("\x1b[K", "").rstrip() for piece in line.split("\r") if piece.strip()]


def test_sim_terminal_shows_one_clean_progress_line():
    image = make_image("pty.bin", "--size", "6000", "--pattern", "random", "--version", "0x0700")
    # The percent and the time left first; what is being done, the blocks and the rate as the
    # width allows. Every redraw is one whole text that fits the terminal's width.
    streaming = re.compile(r"^\d+%(  [\d a-z]+ left)?(  Updating firmware from version: 0100)?(  block \d+ of 94)?"
                           r"(  [\d.]+ K?i?B/s)?$")
    stages = re.compile(r"^(99%  Finalizing update\.\.\. \(signature check\)|100%  Firmware and signature sent)$")
    for term, extra, escapes, columns in [("xterm", {}, True, 120), ("dumb", {}, False, 120),
                                          ("xterm", {"NO_COLOR": "1"}, False, 120), ("xterm", {}, True, 80),
                                          ("xterm", {}, True, 45)]:
        # 1 ms a transfer: the stream lasts over a second, long enough for a rate and a time left.
        status, screen = run_on_terminal(["--latency-us", "1000"], ["update", "--yes", image], term, extra, columns)
        what = "TERM=%s %s %d columns" % (term, extra, columns)
        check(status == 0 and "New version: 0700" in screen, what + ": the update succeeds", screen[-2000:])
        redrawn = [line for line in screen.split("\n") if "\r" in line]
        check(len(redrawn) == 1, what + ": exactly one line is redrawn in place (%d)" % len(redrawn), screen[-3000:])
        pieces = progress_pieces(redrawn[0])
        check(len(pieces) >= 5, what + ": the line was redrawn as the update went (%d)" % len(pieces), redrawn[0][-500:])
        for piece in pieces:
            check((streaming.match(piece) or stages.match(piece)) and len(piece) < columns,
                  what + ": every redraw is a whole progress text that fits", repr(piece))
        check(any(" left" in piece for piece in pieces), what + ": the time left is shown", repr(pieces[-6:]))
        if columns >= 80:
            check(any("Updating firmware from version: 0100" in piece for piece in pieces),
                  what + ": what is being done is shown", repr(pieces[-6:]))
        check("Writing SFWd chunk" not in screen, what + ": no protocol line on the terminal", screen[-2000:])
        first_escape = screen.find("\x1b")
        check((first_escape >= 0) == escapes, what + ": escape sequences %s" % ("used" if escapes else "never used"),
              repr(screen[max(0, first_escape - 300):first_escape + 300] if first_escape >= 0 else redrawn[0][:300]))


def test_sim_json_lines_stream_events():
    image = make_image("lines.bin", "--size", "6400", "--pattern", "random", "--version", "0x0800")
    status, out, err = run_sim([], ["--json-lines", "update", "--yes", image])
    events = json_events(out)
    check(status == 0 and events[-1]["ok"] is True and events[-1]["new_version"] == "0x0800", "the result event", out)
    kinds = [e["event"] for e in events]
    steps = [e["step"] for e in events if e["event"] == "step"]
    check(steps == ["check-file", "find-controller", "read-version", "write", "sign", "reboot", "wait-for-return",
                    "read-new-version"], "the steps in order", str(steps))
    start = events[kinds.index("start")]
    check(start["blocks_total"] == 100 and start["old_version"] == "0x0100", "the start event", json.dumps(start))
    percents = [e["percent"] for e in events if e["event"] == "progress"]
    check(percents == sorted(set(percents)) and percents[-1] == 100 and len(percents) >= 90,
          "one progress event per whole percent, rising to 100", str(percents))
    check("Updating firmware" not in err, "no progress text on stderr with --json-lines", err[-1000:])


def test_sim_dry_run_sends_only_the_version_read():
    image = make_image("dry.bin", "--size", "3000", "--pattern", "mixed", "--version", "0x0900")
    status, out, err, _ = run(["--json", "inspect", image])
    predicted = json_doc(out)
    log = os.path.join(HOME, "transfers.txt")
    status, out, err = run_sim(["--transfer-log", log], ["--json", "update", "--dry-run", image])
    doc = json_doc(out)
    check(status == 0 and doc["dry_run"] is True and doc["old_version"] == "0x0100", "dry run exits 0", out + err)
    plan = doc["plan"]
    check(plan["blocks"] == predicted["blocks"] and plan["repeat_blocks"] == predicted["repeat_blocks"]
          and plan["transfers"] == predicted["transfers"] and plan["signature_pieces"] == 12, "the plan", out)
    check(abs(plan["estimated_seconds"] - plan["transfers"] * 0.001) < 1e-9, "the estimate at full speed", out)
    rows = transfers(log)
    check(len(rows) == 1 and rows[0][1] == "IN" and rows[0][2] == 6, "only the version was read", str(rows))
    status, out, err = run_sim([], ["update", "--dry-run", image])
    check(status == 0 and "Dry run" in out and "%d control transfers" % plan["transfers"] in out,
          "dry run without --yes and without a terminal, as text", out + err)


def test_sim_failure_families_follow_the_schema():
    image = make_image("families.bin", "--size", "1000", "--version", "0x0A00")
    cases = [
        (["--fail", "sfwd:4"], 1, "controller-refused", "write", "SFWd", 4),
        (["--fail", "sfwi:5"], 1, "controller-refused", "write", "SFWi", 5),
        (["--fail", "sfws:12"], 1, "controller-refused", "sign", "SFWs", 12),
        (["--unplug-after", "40"], 1, "unplugged", "write", "SFWd", None),
        (["--stall-at", "1"], 1, "no-reply", "read-version", None, None),
        (["--silent-from", "30"], 1, "stopped-answering", "write", "SFWd", None),
    ]

    def one(sim_args, status_wanted, code, step, task, result, mode):
        status, out, err = run_sim(sim_args, [mode, "update", "--yes", image])
        doc = json_doc(out) if mode == "--json" else json_events(out)[-1]
        what = "%s %s" % (sim_args, mode)
        check(status == status_wanted and doc["exit_code"] == status_wanted, what + ": exit %d" % status, out + err)
        error = doc["error"]
        check((error["code"], error["step"], error["task"], error["result"]) == (code, step, task, result),
              what + ": the error says what and where", json.dumps(error))

    in_parallel(one, [case + (mode,) for case in cases for mode in ["--json", "--json-lines"]])


def test_sim_outputs_it_cannot_write_fail_the_run():
    marker = os.path.join(HOME, "ran")
    for sim_args, status_wanted, child_ran in [
        (["--transfer-log", os.path.join(HOME, "missing", "log.txt")], 2, False),  # refused before the command
        (["--dump-flash", HOME], 2, False),  # a directory
        (["--transfer-log", "/dev/full"], 1, True),  # opens, but the write fails at the end
    ]:
        cmd = [SIM, "run"] + sim_args + ["--", "sh", "-c", 'touch "$1"; exec "$2" version', "sh", marker, CLI]
        p = bounded_run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env(), timeout=60)
        check(p.returncode == status_wanted and "korvane-vad-sim: cannot write " in p.stderr,
              "%s: exit %d with a message, got %d" % (sim_args, status_wanted, p.returncode), p.stderr)
        check(os.path.exists(marker) == child_ran, "%s: the command ran: %s" % (sim_args, child_ran))
        if os.path.exists(marker):
            os.unlink(marker)


def update_log_lines():
    return protocol_log().splitlines()


def test_sim_busy_beyond_poll_limit_is_no_reply():
    image = make_image("z.bin", "--size", "256", "--pattern", "zeros")
    log = os.path.join(HOME, "transfers.txt")
    status, out, err = run_sim(["--busy", "sfwd:20", "--transfer-log", log], ["-v", "--json", "update", "--yes", image])
    doc = json_doc(out)
    check(status == 1 and doc["updated"] is False, "a block that never finishes fails the run, got %d" % status, out + err)
    check(error_code(doc) == "no-reply" and doc["error"]["task"] == "SFWd", "the reason is no reply to SFWd", out)
    check("wait_for_command is taking too long" in err, "the poll's own line is kept", err[-2000:])
    check("SFWd Failed with task_result: no result" in protocol_log(), "the log says SFWd had no result",
          protocol_log()[-1000:])
    writes = command_writes(transfers(log))
    check(writes.count(b"SFWd".hex()) == 2 and writes[-1] == DSRT,
          "one block and its retry, then the reboot", str(writes))


def test_sim_short_version_reply_is_no_version():
    status, out, err = run_sim(["--short-at", "1"], ["version"])
    check(status == 1 and "0000" not in out, "a short version reply is no version, got %d" % status, out + err)
    check("Failed to read device version." in err, "says the version read failed", err)


def test_sim_unplug_before_signature_ends_promptly():
    image = make_image("u.bin", "--size", "640", "--pattern", "random")
    # 1 version read, 3 for SFWi, 11 per block: unplugged right after the last block's reply.
    start = time.monotonic()
    status, out, err = run_sim(["--unplug-after", str(1 + 3 + 11 * 10)], ["--json", "update", "--yes", image])
    doc = json_doc(out)
    check(status == 1 and error_code(doc) == "unplugged", "an unplug fails the run as unplugged, got %d" % status, out)
    check(time.monotonic() - start < 20, "ends within seconds of the unplug")


def test_sim_silent_dock_fails_within_a_minute():
    image = make_image("s.bin", "--size", "640", "--pattern", "random")
    log = os.path.join(HOME, "transfers.txt")
    start = time.monotonic()
    status, out, err = run_sim(["--silent-from", "30", "--transfer-log", log], ["--json", "update", "--yes", image],
                               timeout=120)
    took = time.monotonic() - start
    doc = json_doc(out)
    check(status == 1 and error_code(doc) == "stopped-answering", "a silent dock: stopped-answering, got %d" % status,
          out)
    check("stopped answering" in doc["error"]["message"], "the message says the dock stopped answering", out)
    check(took < 60, "ends within a minute of the first time-out (took %.0f s)" % took)


def stop_update_with(image, log, signals, delay):
    proc, pid = start_update_under_sim(image, log)
    time.sleep(delay)
    for number in signals:
        os.kill(pid, number)
        time.sleep(0.1)
    stopped = time.monotonic()
    out, err = bounded_communicate(proc, timeout=120)
    return proc.returncode, out, err, time.monotonic() - stopped


def test_sim_signals_stop_at_a_transfer_and_reboot():
    image = make_image("big.bin", "--size", "65536", "--pattern", "random", "--version", "0x0600")
    log = os.path.join(HOME, "transfers.txt")
    cases = [([signal.SIGTERM], 143), ([signal.SIGINT, signal.SIGINT], 130)]
    for signals, expected in cases:
        for delay in [0.0, 0.5]:
            what = "%s after %.1f s" % ([signal.Signals(n).name for n in signals], delay)
            status, out, err, took = stop_update_with(image, log, signals, delay)
            check(status == expected, "%s: exit %d, got %d" % (what, expected, status), out + err[-2000:])
            check(took < 4, "%s: ends promptly (%.1f s)" % (what, took))
            check(command_writes(transfers(log))[-1] == DSRT, "%s: the reboot went out" % what, "")
            check("Update interrupted" in protocol_log(), "%s: the log says the update was interrupted" % what, "")
            check("Firmware update successful!" not in out, "%s: no success" % what, out)
    for mode in ["--json", "--json-lines"]:
        proc, pid = start_update_under_sim(image, log, [mode])
        os.kill(pid, signal.SIGTERM)
        out, err = bounded_communicate(proc, timeout=120)
        doc = json_doc(out) if mode == "--json" else json_events(out)[-1]
        check(proc.returncode == 143 and doc["exit_code"] == 143 and error_code(doc) == "interrupted",
              "%s: SIGTERM gives an interrupted document with exit status 143" % mode, out[-2000:])
    status, out, err, _ = stop_update_with(image, log, [signal.SIGHUP], 0.3)
    check(status == 0 and "New version: 0600" in out, "SIGHUP is ignored: the update goes on, got %d" % status,
          out + err[-2000:])


def whole_blocks(log_path):
    """Every register write in the transfer log is whole: the pieces after a block's first piece
    (its length in wIndex) fill exactly that length before anything else goes to the dock."""
    missing = 0
    with open(log_path) as f:
        for line in f:
            fields = line.split()
            named = dict(item.split("=", 1) for item in fields[3:] if "=" in item)
            write, index, size = fields[2] == "OUT", int(named["index"], 16), len(named.get("data", "")) // 2
            if missing:
                if not write or index != 0 or size > missing:
                    return False
                missing -= size
            elif write:
                missing = max(index - size, 0)
    return missing == 0


def test_sim_stops_end_at_a_task_boundary():
    """SIGTERM inside the stream: the task in flight finishes, no register block is cut, the reboot
    follows, the console says what the stop waits for, and no controller failure is logged.
    SIGTERM before any SFW task: nothing after the stop, no reboot, the dock untouched."""
    image = make_image("big.bin", "--size", "65536", "--pattern", "random", "--version", "0x0600")
    log = os.path.join(HOME, "transfers.txt")
    pid_file = os.path.join(HOME, "cli.pid")
    script = 'echo $$ > "%s"; exec "$@"' % pid_file
    for delay, flashing in [(0.7, True), (0.0, False)]:
        latency = "1000" if flashing else "400000"  # slow enough to stop during the version read
        cmd = [SIM, "run", "--latency-us", latency, "--transfer-log", log, "--", "sh", "-c", script, "sh", CLI,
               "--json", "update", "--yes", "--no-wait", image]
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, env=env())
        while not os.path.exists(pid_file) or not open(pid_file).read().strip():
            time.sleep(0.01)
        with open(pid_file) as f:
            pid = int(f.read())
        time.sleep(delay + 0.3)
        os.kill(pid, signal.SIGTERM)
        out, err = bounded_communicate(proc, timeout=120)
        os.unlink(pid_file)
        doc = json_doc(out)
        what = "SIGTERM while flashing" if flashing else "SIGTERM before flashing"
        check(proc.returncode == 143 and error_code(doc) == "interrupted", what + ": exit 143, interrupted", out)
        check(whole_blocks(log), what + ": every register block is whole")
        check("Stopping after the current step (at most " in err, what + ": the console says what the stop waits for",
              err[-2000:])
        check("Flash failed." not in protocol_log(), what + ": no controller failure is logged", protocol_log()[-2000:])
        writes = command_writes(transfers(log))
        if flashing:
            check(writes[-1] == DSRT and doc["rebooted"] is True, what + ": the reboot went out", str(writes[-3:]))
            check("The dock still runs its old firmware, version 0100." in doc["error"]["message"],
                  what + ": the message says what the dock runs", doc["error"]["message"])
        else:
            check(writes == [] and doc["rebooted"] is False, what + ": nothing was written", str(writes))
            check("Update stopped before flashing; the dock was not changed." in protocol_log(),
                  what + ": the log says the dock was not changed", protocol_log())


def test_sim_stop_of_several_docks_reboots_each_and_exits_143():
    image = make_image("big2.bin", "--size", "65536", "--pattern", "random", "--version", "0x0600")
    log = os.path.join(HOME, "transfers.txt")
    pid_file = os.path.join(HOME, "cli.pid")
    script = 'echo $$ > "%s"; exec "$@"' % pid_file
    cmd = [SIM, "run", "--docks", "2", "--latency-us", "1000", "--transfer-log", log, "--", "sh", "-c", script, "sh",
           CLI, "--json", "update", "--all", "--yes", "--no-wait", image]
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env=env())
    while not os.path.exists(pid_file) or not open(pid_file).read().strip():
        time.sleep(0.01)
    with open(pid_file) as f:
        pid = int(f.read())
    time.sleep(1.0)
    os.kill(pid, signal.SIGTERM)
    out, err = bounded_communicate(proc, timeout=120)
    doc = json_doc(out)
    check(proc.returncode == 143 and doc["exit_code"] == 143 and doc["ok"] is False,
          "a stop of --all exits 143, got %d" % proc.returncode, out[-2000:] + err[-2000:])
    check(all(d["ok"] is False and d["error"]["code"] == "interrupted" for d in doc["docks"]),
          "each stopped dock says it was interrupted", json.dumps(doc["docks"]))
    rows = transfers(log)
    for dock in ("dock1", "dock2"):
        check(command_writes([r for r in rows if r[0] == dock])[-1] == DSRT, dock + " was rebooted", "")
    check(whole_blocks(log), "every register block is whole")


def test_sim_reader_that_goes_away_does_not_end_the_flash():
    image = make_image("p.bin", "--size", "6400", "--pattern", "random", "--version", "0x0700")
    log = os.path.join(HOME, "transfers.txt")
    cmd = [SIM, "run", "--transfer-log", log, "--", CLI, "update", "--yes", image]
    read_end, write_end = os.pipe()
    os.close(read_end)  # nobody will ever read: every write to it fails
    p = bounded_run(cmd, stdin=subprocess.DEVNULL, stdout=write_end, stderr=write_end, env=env(), timeout=120)
    os.close(write_end)
    check(p.returncode == 0, "a closed stdout and stderr do not end the flash, got %d" % p.returncode)
    check(command_writes(transfers(log))[-1] == DSRT, "the reboot went out", "")


def test_non_utf8_names_are_printed_safely():
    name = os.path.join(HOME, "x").encode() + b"\xff.bin"
    for args in [[b"--json", b"inspect", name], [b"inspect", name], [b"--json", b"--device", b"1-\xff", b"version"]]:
        p = bounded_run([CLI.encode()] + args, stdin=subprocess.DEVNULL, capture_output=True, env=env(), timeout=60)
        check(p.returncode in (1, 3, 4), "%r exits with a failure status, not a crash (%d)" % (args, p.returncode),
              p.stderr.decode(errors="replace"))
        if b"--json" in args:
            doc = json_doc(p.stdout.decode("utf-8"))
            check(doc["ok"] is False and error_code(doc), "%r gives a JSON document with a code" % args, str(doc))
        else:
            p.stderr.decode("utf-8")  # the text is valid UTF-8: the byte is escaped
            check(b"\\xFF" in p.stderr, "the byte is shown escaped", p.stderr.decode(errors="replace"))


def beside_an_update(image, then, update="update --yes", sim_args=(), *args):
    """Runs the shell commands `then` against the same virtual dock once `korvane-vad UPDATE IMAGE`
    streams to it in the background; in `then`, $1 is korvane-vad, $2 the image, $3 the update's
    output, $4 a file with its pid, and $5... the further `args`. Returns the completed launcher."""
    out = os.path.join(HOME, "update-output.txt")
    pid = os.path.join(HOME, "update.pid")
    script = ('"$1" %s "$2" > "$3" 2>&1 & echo $! > "$4"; '
              'while ! grep -q "Updating firmware" "$3"; do sleep 0.05; done; ' % update) + then
    cmd = [SIM, "run"] + list(sim_args) + ["--", "sh", "-c", script, "sh", CLI, image, out, pid] + list(args)
    return bounded_run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env(), timeout=300)


def read_text(path):
    with open(path) as f:
        return f.read()


def test_sim_two_programs_on_one_dock():
    before = shared_folder_entries()
    image = make_image("two.bin", "--size", "65536", "--pattern", "random", "--version", "0x0800")
    # The second update starts once the first is streaming, on the same virtual dock; the first
    # outlasts the second one's wait for the dock (6 s): 1,024 blocks at 1 ms a transfer.
    p = beside_an_update(image, '"$1" --json update --yes "$2"; echo "second=$?" >&2; wait $(cat "$4"); '
                         'echo "first=$?" >&2', "update --yes", ["--latency-us", "1000"])
    pid = int(read_text(os.path.join(HOME, "update.pid")))
    doc = json_doc(p.stdout)
    check("second=1" in p.stderr and error_code(doc) == "busy-elsewhere", "the second run is refused",
          p.stdout + p.stderr)
    check("korvane-vad (process %d)" % pid in doc["error"]["message"], "the refusal names the first program and its PID",
          doc["error"]["message"])
    first = read_text(os.path.join(HOME, "update-output.txt"))
    # The update itself is what the second program must not harm; the emulated dock's return after
    # the reboot is checked by the other update cases (here it was once late under load).
    check("first=0" in p.stderr and "Firmware update successful!" in first, "the first run is unharmed", first[-2000:])

    # A holder killed outright leaves no lock behind.
    p = beside_an_update(image, 'kill -9 $(cat "$4"); wait; "$1" --json update --yes "$2"')
    doc = json_doc(p.stdout)
    check(error_code(doc) != "busy-elsewhere", "no stale lock after kill -9", p.stdout)
    check(shared_folder_entries() <= before, "nothing left in a shared folder",
          "\n".join(sorted(shared_folder_entries() - before)))


NO_DOCK_TESTS.append(test_non_utf8_names_are_printed_safely)


def test_sim_listings_never_read_a_dock_in_use():
    """list and version while another program updates the dock: not one transfer of theirs
    reaches it, and it is shown busy with that program's name and PID."""
    image = make_image("busy.bin", "--size", "65536", "--pattern", "random", "--version", "0x0800")
    log = os.path.join(HOME, "transfers.txt")
    p = beside_an_update(image, '"$1" --json list; "$1" --json version; wait $(cat "$4")', "update --yes --no-wait",
                         ["--latency-us", "1000", "--transfer-log", log])
    pid = int(read_text(os.path.join(HOME, "update.pid")))
    docs = [json.loads(d) for d in re.findall(r"^\{.*?^\}", p.stdout, re.S | re.M)]
    check(len(docs) == 2, "a list and a version document", p.stdout)
    for doc in docs:
        validate(doc)
    listed = docs[0]["controllers"][0]
    check(listed.get("held_by") == {"program": "korvane-vad", "pid": pid} and listed["version"] is None,
          "list shows the dock busy with its holder, unread", json.dumps(listed))
    check(error_code(docs[1]) == "busy-elsewhere" and "korvane-vad (process %d)" % pid in docs[1]["error"]["message"],
          "version is refused naming the holder", json.dumps(docs[1]))
    version_reads = [r for r in transfers(log) if r[1] == "IN" and r[2] == 0x06]
    check(len(version_reads) == 1, "only the update's own version read reached the dock", str(version_reads))
    check("Firmware update successful!" in read_text(os.path.join(HOME, "update-output.txt")), "the update is unharmed")


# A crafted name: markup, an escape sequence, C1 controls (CSI, OSC), a right-to-left override
# and a new line that would start a line of its own in a log.
HOSTILE = "x<b>bold<hr>\x1b[31m\u009b2J\u009d0;t\u202egnp\nevil::0:0::root:bash"


def raw_controls(data):
    """The controls that must never reach a terminal, a log or JSON as they are."""
    return [bad for bad in (b"\x1b", "\u009b".encode(), "\u009d".encode(), "\u202e".encode()) if bad in data]


def test_texts_from_outside_are_plain_text():
    name = os.path.join(HOME, HOSTILE + ".bin")  # missing: the refusal quotes it
    p = bounded_run([CLI, "update", "--yes", name], stdin=subprocess.DEVNULL, capture_output=True, env=env(),
                       timeout=60)
    check(not raw_controls(p.stderr), "the terminal gets no raw control", repr(p.stderr))
    check(b"\nevil::" not in p.stderr and b"\\x0Aevil::" in p.stderr, "the name's new line is escaped",
          repr(p.stderr))
    with open(os.path.join(HOME, "Documents", "update_log.txt"), "rb") as f:
        log = f.read()
    check(not raw_controls(log) and b"\nevil::" not in log, "the application log keeps the name on one line",
          repr(log))
    check(b"update started with " + name.encode().split(b"\n")[0].replace(b"\x1b", b"\\x1B")[:20] in log,
          "the start line names the file", repr(log))
    p = bounded_run([CLI, "--json", "update", "--yes", name], stdin=subprocess.DEVNULL, capture_output=True,
                       env=env(), timeout=60)
    check(all(byte < 0x80 for byte in p.stdout), "the JSON document is ASCII: every control escaped", repr(p.stdout))
    doc = json_doc(p.stdout.decode())
    check(doc["file"] == name, "the JSON names the file exactly", repr(doc["file"]))


NO_DOCK_TESTS.append(test_texts_from_outside_are_plain_text)


def test_sim_device_value_is_shown_as_plain_text():
    cmd = [SIM, "run", "--", CLI, "--device", "1-1\u202e\x1b[2J\nb", "version"]
    p = bounded_run(cmd, stdin=subprocess.DEVNULL, capture_output=True, env=env(), timeout=120)
    check(p.returncode == 3 and not raw_controls(p.stderr) and b"1-1\\u202E\\x1B[2J\\x0Ab" in p.stderr,
          "a --device value is shown escaped", repr(p.stderr))


def shared_folder_entries():
    """What our programs could leave in the shared folders: lock files, temporary files."""
    found = set()
    for folder in ("/run/lock", tempfile.gettempdir(), env()["TMPDIR"]):
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        found |= {os.path.join(folder, n) for n in names if n.startswith("korvane-vad") or n.endswith(".lock")}
    return found

def test_sim_all_docks_show_their_progress():
    """--all shows each dock's progress in the single dock's style: a line per dock per 10 %
    off a terminal, progress events with the dock's location with --json-lines, and on a
    terminal one line per dock that fits its width."""
    image = make_image("p6.bin", "--size", "6400", "--pattern", "random", "--version", "0x0600")
    status, out, err = run_sim(["--docks", "2", "--latency-us", "200"], ["update", "--all", "--yes", image])
    check(status == 0, "--all off a terminal succeeds, got %d" % status, out + err)
    for location in ("1-1", "1-2"):
        lines = [l for l in err.splitlines() if re.match(r"^%s +\d+%%  " % location, l)]
        check(6 <= len(lines) <= 13, "%s: about one line per 10 %% (%d)" % (location, len(lines)), err[-3000:])
        check(any("Updating firmware from version: 0100  block " in l for l in lines),
              "%s: the line says what is done and which block" % location, "\n".join(lines))
    status, out, err = run_sim(["--docks", "2"], ["--json-lines", "update", "--all", "--yes", image])
    events = json_events(out)
    for event in events:
        validate(event)
    for location in ("1-1", "1-2"):
        percents = [e["percent"] for e in events if e.get("event") == "progress" and e.get("location") == location]
        check(len(percents) >= 10 and percents == sorted(percents) and percents[-1] == 100,
              "%s: progress events carry the dock's location and only go up" % location, str(percents))
    for columns in (80, 45):
        status, screen = run_on_terminal(["--docks", "2", "--latency-us", "1000"],
                                         ["update", "--all", "--yes", image], columns=columns)
        check(status == 0, "%d columns: --all succeeds" % columns, screen[-2000:])
        pieces = re.split(r"[\r\n]", re.sub(r"\x1b\[[0-9;]*[A-Za-z]", "\r", screen))
        drawn = [p for p in pieces if re.match(r"^1-[12] +\d+%", p)]
        check(len(drawn) >= 4 and all(len(p) < columns for p in drawn),
              "%d columns: every dock's line fits" % columns, repr([p for p in drawn if len(p) >= columns][:3]))
        check(any(" left" in p for p in drawn), "%d columns: the time left is shown" % columns, repr(drawn[-4:]))


def test_sim_all_docks_at_once():
    image = make_image("v5.bin", "--size", "700", "--pattern", "mixed", "--version", "0x0500")
    log = os.path.join(HOME, "transfers.txt")
    status, out, err = run_sim(["--docks", "3", "--transfer-log", log], ["--json", "update", "--all", "--yes", image])
    doc = json_doc(out)
    check(status == 0 and doc["ok"] is True and len(doc["docks"]) == 3, "--all updates three docks, got %d" % status,
          out + err)
    check(all(d["updated"] and d["old_version"] == "0x0100" and d["new_version"] == "0x0500" for d in doc["docks"]),
          "every dock reports its old and new version", out)
    check(sorted(d["serial"] for d in doc["docks"]) == ["KVSIM0001", "KVSIM0002", "KVSIM0003"], "serials", out)
    rows = transfers(log)
    for dock in ("dock1", "dock2", "dock3"):
        check(command_writes([r for r in rows if r[0] == dock])[-1] == DSRT, dock + " was rebooted", "")
    status, out, err = run_sim(["--docks", "2"], ["update", "--yes", "--device", "1-1", "--device", "1-2", image])
    lines = out.splitlines()
    check(status == 0 and lines[0].split()[:5] == ["LOCATION", "SERIAL", "OLD", "NEW", "OUTCOME"],
          "--device twice: a summary table, got %d" % status, out + err)
    check(len(lines) == 3 and all(" 0100 " in l and " 0500 " in l and "updated" in l for l in lines[1:]),
          "one row per dock with old and new version and outcome", out)
    status, out, err = run_sim(["--docks", "2", "--fail", "sfws:12"], ["--json", "update", "--all", "--yes", image])
    doc = json_doc(out)
    check(status == 1 and doc["ok"] is False, "a failed dock makes --all exit 1, got %d" % status, out + err)
    check(all(d["error"]["code"] == "controller-refused" and d["error"]["result"] == 12 for d in doc["docks"]),
          "each failed dock says why", out)


# ---------------------------------------------------------------- the firmware catalog

SUPPORT = os.path.join(SOURCE, "tests", "support")


def must_run(cmd):
    p = bounded_run(cmd, timeout=60, capture_output=True, text=True)
    check(p.returncode == 0, " ".join(cmd), p.stdout + p.stderr)


class CatalogServer:
    """tests/support/catalog_server.py on the loopback address, serving a folder of HOME; HTTPS
    with a throw-away CA unless plain=True. requests() lists the paths asked for."""

    def __init__(self, plain=False):
        self.root = os.path.join(HOME, "served")
        os.makedirs(self.root, exist_ok=True)
        self.log = os.path.join(HOME, "server.log")
        port_file = os.path.join(HOME, "server.port")
        args = ["python3", os.path.join(SUPPORT, "catalog_server.py"), "--root", self.root,
                "--port-file", port_file, "--log", self.log]
        self.scheme = "http" if plain else "https"
        if not plain:
            self.ca_dir = os.path.join(HOME, "ca")
            must_run(["sh", os.path.join(SUPPORT, "make_test_ca.sh"), self.ca_dir])
            args += ["--tls", os.path.join(self.ca_dir, "server.pem"), os.path.join(self.ca_dir, "server.key")]
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(port_file) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read().strip())

    def url(self, path):
        return "%s://127.0.0.1:%d/%s" % (self.scheme, self.port, path)

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [line.split()[1] for line in f if line.strip()]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(10)


def configure(catalog_url, ca_file=None):
    folder = os.path.join(HOME, ".config", "korvane-vad")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "korvane-vad.conf"), "w") as f:
        f.write("# written by the test\ncatalog = %s\n" % catalog_url)
        if ca_file:
            f.write("ca-file = %s\n" % ca_file)


def publish(server, version, name=None, size="2000"):
    """A signed image for the virtual dock, published with its catalog entry (catalog add)."""
    name = name or "fw-%s.bin" % version
    image = make_image(name, "--size", size, "--version", "0x" + version)
    shutil.copy(image, os.path.join(server.root, name))
    status, out, err, _ = run(["--json", "catalog", "add", os.path.join(server.root, "catalog.json"), image,
                               "--firmware-version", version, "--url", name, "--notes", "Release " + version])
    check(status == 0 and json_doc(out)["entry"]["url"] == name, "catalog add writes the entry", out + err)
    return name


def edit_catalog(server, change):
    path = os.path.join(server.root, "catalog.json")
    with open(path) as f:
        catalog = json.load(f)
    change(catalog)
    with open(path, "w") as f:
        json.dump(catalog, f)


def test_sim_update_latest_from_an_https_catalog():
    with CatalogServer() as server:
        name = publish(server, "0200")
        configure(server.url("catalog.json"), os.path.join(server.ca_dir, "ca.pem"))
        status, out, err = run_sim([], ["--json", "catalog"])
        doc = json_doc(out)
        check(status == 0 and doc["docks"][0]["update_available"] is True and doc["firmware"][0]["version"] ==
              "0x0200", "catalog shows the newer firmware for the dock", out + err)
        log = os.path.join(HOME, "transfers.txt")
        status, out, err = run_sim(["--transfer-log", log], ["--json", "update", "--latest", "--yes"])
        doc = json_doc(out)
        check(status == 0 and doc["old_version"] == "0x0100" and doc["new_version"] == "0x0200",
              "update --latest takes the dock from 0100 to 0200, got %d" % status, out + err)
        check(doc["latest"]["downloaded"] is True and doc["up_to_date"] is False, "it was downloaded", out)
        check(server.requests().count("/" + name) == 1, "the firmware was fetched once", str(server.requests()))
        status, out, err = run_sim([], ["update", "--latest", "--yes"])
        check(status == 0 and "Using the checked firmware in the cache" in err, "a second run uses the cache", err)
        check(server.requests().count("/" + name) == 1, "no second download", str(server.requests()))
        status, out, err = run_sim(["--version", "0x0200", "--transfer-log", log],
                                   ["--json", "update", "--latest", "--all", "--yes"])
        doc = json_doc(out)
        check(status == 0 and doc["up_to_date"] is True and doc["docks"][0]["up_to_date"] is True,
              "a dock already up to date is a success", out + err)
        check(command_writes(transfers(log)) == [], "nothing was sent to an up-to-date dock", str(transfers(log)))
        check(server.requests().count("/" + name) == 1, "nothing downloaded for an up-to-date dock",
              str(server.requests()))
        status, out, err = run_sim(["--version", "0x0200"], ["--json", "update", "--latest", "--yes"])
        doc = json_doc(out)
        check(status == 0 and doc["up_to_date"] is True and doc["old_version"] == "0x0200" and
              doc["device"]["location"] == "1-1", "one dock up to date: named with its version", out + err)


def test_sim_latest_refuses_a_firmware_that_fails_a_check():
    with CatalogServer() as server:
        name = publish(server, "0200")
        configure(server.url("catalog.json"), os.path.join(server.ca_dir, "ca.pem"))
        log = os.path.join(HOME, "transfers.txt")

        def corrupt(c):
            c["firmware"][0]["sha256"] = "0" * 64

        def other_key(c):
            c["firmware"][0]["key_sha256"] = "1" * 64

        def missing(c):
            c["firmware"][0]["url"] = "gone.bin"

        for change, code in [(corrupt, "checksum-mismatch"), (other_key, "key-mismatch"), (missing, "download-failed")]:
            publish(server, "0200")
            edit_catalog(server, change)
            status, out, err = run_sim(["--transfer-log", log], ["--json", "update", "--latest", "--yes"])
            doc = json_doc(out)
            check(status == 5 and error_code(doc) == code, "%s: exit 5, got %d" % (code, status), out + err)
            check(command_writes(transfers(log)) == [], "%s: nothing sent to the dock" % code, str(transfers(log)))
            if code != "download-failed":
                check(doc["error"]["expected"] in doc["error"]["message"] and doc["error"]["actual"] in
                      doc["error"]["message"], "%s: expected and actual values shown" % code, out)
            cache = os.path.join(HOME, ".cache", "korvane-vad")
            check(not os.path.isdir(cache) or os.listdir(cache) == [], "%s: nothing cached" % code,
                  str(os.listdir(cache)) if os.path.isdir(cache) else "")
        check(server.requests().count("/" + name) == 2, "each checked file was fetched", str(server.requests()))


def test_catalog_sources_that_are_refused():
    with CatalogServer() as server:
        publish(server, "0200")
        ca = os.path.join(server.ca_dir, "ca.pem")
        with open(os.path.join(server.root, "broken.json"), "w") as f:
            f.write("{not json")
        with open(os.path.join(server.root, "future.json"), "w") as f:
            json.dump({"schema": 7, "firmware": []}, f)
        closed = socket_port_with_nothing()
        cases = [(server.url("broken.json"), ca, "catalog-invalid"), (server.url("future.json"), ca, "catalog-invalid"),
                 (server.url("missing.json"), ca, "catalog-unreachable"),
                 (server.url("catalog.json"), None, "catalog-unreachable"),  # the CA is not trusted
                 ("https://127.0.0.1:%d/catalog.json" % closed, ca, "catalog-unreachable"),
                 ("http://example.invalid/catalog.json", ca, "catalog-unreachable"),
                 ("ftp://127.0.0.1/catalog.json", ca, "catalog-unreachable")]
        for url, ca_file, code in cases:
            configure(url, ca_file)
            status, out, err, seconds = run(["--json", "catalog"])
            doc = json_doc(out)
            check(status == 5 and error_code(doc) == code, "%s: %s, exit 5, got %d" % (url, code, status), out + err)
            check(seconds < 30, "%s: answered promptly (%.1f s)" % (url, seconds))
        check("plain HTTP" in json_doc(run(["--json", "--catalog", "http://example.invalid/c.json", "catalog"])[1])
              ["error"]["message"], "plain HTTP to another machine is refused with the reason")
        status, out, err, _ = run(["catalog"])
        check(status == 5 and err.startswith("korvane-vad: "), "text mode: one error line", err)
    os.remove(os.path.join(HOME, ".config", "korvane-vad", "korvane-vad.conf"))
    status, out, err, _ = run(["--json", "catalog"])
    doc = json_doc(out)
    check(status == 2 and error_code(doc) == "no-catalog" and "korvane-vad.conf" in doc["error"]["message"],
          "no catalog configured: says how to configure one", out)


def socket_port_with_nothing():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def test_catalog_signature_with_installed_keys():
    with CatalogServer() as server:
        publish(server, "0200")
        sysconf = os.path.join(HOME, "etc")
        keys = os.path.join(sysconf, "catalog-keys")
        os.makedirs(keys)
        key = os.path.join(HOME, "org.key")
        must_run(["openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key])
        must_run(["openssl", "pkey", "-in", key, "-pubout", "-out", os.path.join(keys, "org.pem")])
        configure(server.url("catalog.json"), os.path.join(server.ca_dir, "ca.pem"))
        environment = dict(env(), KORVANE_VAD_TEST_SYSCONFDIR=sysconf)

        def catalog_run():
            p = bounded_run([CLI, "--json", "catalog"], capture_output=True, text=True, env=environment)
            return p.returncode, json_doc(p.stdout)

        status, doc = catalog_run()
        check(status == 5 and error_code(doc) == "catalog-signature", "an unsigned catalog is refused", str(doc))
        catalog = os.path.join(server.root, "catalog.json")
        must_run(["openssl", "dgst", "-sha256", "-sign", key, "-out", catalog + ".sig", catalog])
        status, doc = catalog_run()
        check(status == 0 and doc["ok"] is True, "a catalog signed with the installed key is used", str(doc))
        with open(catalog, "a") as f:
            f.write(" ")
        status, doc = catalog_run()
        check(status == 5 and error_code(doc) == "catalog-signature", "a changed catalog is refused", str(doc))


# ---------------------------------------------------------------- transfer traces and their replay


def trace_lines(path):
    """The trace's lines, each checked against docs/trace.schema.json."""
    with open(os.path.join(SOURCE, "docs", "trace.schema.json"), encoding="utf-8") as f:
        schema = json.load(f)
    lines = []
    with open(path, encoding="utf-8") as f:
        for text in f:
            lines.append(json.loads(text))
            if jsonschema is not None:
                errors = list(jsonschema.Draft202012Validator(schema).iter_errors(lines[-1]))
                check(not errors, "the trace follows its schema", text + "\n" + "\n".join(e.message for e in errors))
    return lines


def replay(trace, cli_args):
    p = bounded_run([SIM, "run", "--replay", trace, "--", CLI] + cli_args, stdin=subprocess.DEVNULL,
                    capture_output=True, text=True, env=env(), timeout=120)
    return p.returncode, p.stdout, p.stderr


def test_sim_trace_round_trip_and_a_difference_names_its_transfer():
    image = make_image("v2.bin", "--size", "1000", "--version", "0x0200")
    trace = os.path.join(HOME, "run.jsonl")
    status, out, err = run_sim([], ["--trace", trace, "update", "--yes", image])
    check(status == 0, "an update with --trace succeeds, got %d" % status, err)
    lines = trace_lines(trace)
    check(lines[0]["trace"] == 1 and lines[0]["program"] == "korvane-vad" and lines[0]["product_id"] == "0xace1",
          "the header names the program and the controller", str(lines[0]))
    arrivals = [l for l in lines if l.get("event") == "arrival"]
    check(len(arrivals) == 2 and arrivals[0]["serial"] == "*********", "the dock arrives twice (the reboot), its "
          "serial number masked", str(arrivals))
    check(any(l.get("event") == "removal" for l in lines), "the reboot's removal is recorded", "")
    status, out, err = replay(trace, ["update", "--yes", image])
    check(status == 0 and "every transfer matched the trace" in err and "New version: 0200" in out,
          "the same update replayed from the trace succeeds, got %d" % status, out + err)
    # One byte of a register write in the middle of the flash changed: the replay stops at that
    # transfer and says what differs.
    index = [i for i, l in enumerate(lines) if l.get("direction") == "out" and len(l["data"]) == 16][40]
    edited = [dict(l) for l in lines]
    data = edited[index]["data"]
    edited[index]["data"] = data[:-2] + ("00" if data[-2:] != "00" else "ff")
    edited_path = os.path.join(HOME, "edited.jsonl")
    with open(edited_path, "w") as f:
        f.write("\n".join(json.dumps(l) for l in edited) + "\n")
    status, out, err = replay(edited_path, ["update", "--yes", image])
    check(status == 3, "a difference ends the replay with 3, got %d" % status, err)
    check("trace line %d) differs" % (index + 1) in err and "expected OUT" in err and "got      OUT" in err,
          "the report names the transfer, what was expected and what came", err)
    status, out, err = replay(trace, ["version"])
    check(status == 3 and "the program ended before transfer" in err, "a program that stops early is reported", err)
    kept = os.path.join(HOME, "serial.jsonl")
    status, out, err = run_sim([], ["--trace", kept, "--trace-serial", "version"])
    check(status == 0 and trace_lines(kept)[1]["serial"] == "KVSIM0001", "--trace-serial keeps the serial number",
          err)
    status, out, err, _ = run(["--trace", HOME, "version"])
    check(status == 2 and "cannot write the trace" in err, "a trace that cannot be written is a usage error", err)



def test_doctor_without_and_with_a_dock():
    status, out, err, _ = run(["--json", "doctor"])
    doc = json_doc(out)
    check(status == 0 and doc["controllers"] == [] and doc["programs"]["korvane-vad"], "doctor without a dock", out)
    check(doc["log_folders"]["downloads"]["path"] == os.path.join(HOME, "Downloads"), "the log folders", out)
    status, out, err, _ = run(["doctor"])
    check(status == 0 and "No controller (0451:ace1) is attached." in out and "Protocol log: " in out, "text", out)
    if not SIM:
        return
    log = os.path.join(HOME, "transfers.txt")
    status, out, err = run_sim(["--transfer-log", log], ["--json", "doctor"])
    doc = json_doc(out)
    check(status == 0 and len(doc["controllers"]) == 1, "doctor with a virtual dock, got %d" % status, out + err)
    dock = doc["controllers"][0]
    check(dock["opened"] is True and dock["version"] == "0x0100" and dock["access"] is None, "the dock's state", out)
    check(command_writes(transfers(log)) == [], "doctor sends nothing but the version read", str(transfers(log)))


SIM_TESTS = [test_sim_all_docks_show_their_progress, test_sim_stops_end_at_a_task_boundary, test_sim_device_value_is_shown_as_plain_text, test_sim_listings_never_read_a_dock_in_use, test_sim_list_and_no_command, test_sim_all_docks_at_once, test_sim_version, test_sim_version_read_fails_exit_1,
             test_sim_update_success_reports_new_version, test_sim_failed_update_still_reboots_exit_1,
             test_sim_refused_file_sends_nothing, test_sim_several_docks_need_device, test_sim_no_wait_and_no_return,
             test_sim_confirmation_declined_sends_no_command, test_sim_ctrl_c_during_update,
             test_sim_terminal_shows_one_clean_progress_line, test_sim_json_lines_stream_events,
             test_sim_dry_run_sends_only_the_version_read, test_sim_failure_families_follow_the_schema,
             test_sim_busy_beyond_poll_limit_is_no_reply, test_sim_short_version_reply_is_no_version,
             test_sim_unplug_before_signature_ends_promptly, test_sim_silent_dock_fails_within_a_minute,
             test_sim_signals_stop_at_a_transfer_and_reboot, test_sim_reader_that_goes_away_does_not_end_the_flash,
             test_sim_stop_of_several_docks_reboots_each_and_exits_143,
             test_sim_two_programs_on_one_dock, test_sim_outputs_it_cannot_write_fail_the_run,
             test_sim_update_latest_from_an_https_catalog, test_sim_latest_refuses_a_firmware_that_fails_a_check,
             test_sim_trace_round_trip_and_a_difference_names_its_transfer]
NO_DOCK_TESTS += [test_catalog_sources_that_are_refused, test_catalog_signature_with_installed_keys,
                  test_doctor_without_and_with_a_dock]


def main():
    global CLI, SIM, HOME
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--sim", default="")
    parser.add_argument("-k", default="", help="run only tests whose name contains this")
    parser.add_argument("--only", default="", help="run only the test of exactly this name")
    options = parser.parse_args()
    CLI = options.cli
    SIM = options.sim
    global SCHEMA_VALIDATOR
    if jsonschema is not None:
        with open(os.path.join(SOURCE, "docs", "korvane-vad.schema.json"), encoding="utf-8") as f:
            schema = json.load(f)
        jsonschema.Draft202012Validator.check_schema(schema)
        SCHEMA_VALIDATOR = jsonschema.Draft202012Validator(schema)
    elif os.environ.get("CI"):
        print("python3-jsonschema is not installed: CI must validate the JSON documents")
        return 1
    else:
        print("note: python3-jsonschema is not installed; the JSON documents are not validated")
    tests = list(NO_DOCK_TESTS)
    if SIM:
        tests += SIM_TESTS
    elif os.environ.get("CI"):
        print("korvane-vad-sim is not built: CI must run the virtual-dock tests")
        return 1
    else:
        print("note: korvane-vad-sim is not built; the virtual-dock tests cannot run")
    ran = 0
    for test in tests:
        if options.k not in test.__name__ or (options.only and options.only != test.__name__):
            continue
        ran += 1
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
    if options.only and ran == 0:
        print("no test named %s is listed to run" % options.only)
        return 1
    if FAILURES:
        print("%d failed: %s" % (len(FAILURES), ", ".join(FAILURES)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
