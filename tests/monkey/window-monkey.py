#!/usr/bin/env python3
"""Random use of the real window under a display of its own.

Drives dodediz-gui from a build's bin folder with random clicks, keys, typed
and pasted text in every control, Load Job and Save Job through the real file
dialogs with good, damaged and hostile job files, and Generate runs in a
working folder whose key files, pages, Run.bat and Run.log are swapped for
links (also to files outside the folder), FIFOs, folders and read-only files
between actions. Message boxes are answered at random; when the answer ends
the program (Cancel in the error box, Yes on closing) it is started again,
now as root, now as nobody. The window and the programs it starts run from
copies in the monkey's own folder, where nobody reaches them and a copy of
the sanitizers' suppressions wherever the build and the sources lie.

It fails when the program dies of a signal or exits with an error, when the
window does not answer a ping within 2 s after an action, when a sanitizer
reports anything, when a job file it saved does not load back with the
program's own reader, when a batch never ends, or when anything outside the
working folder changed. Every run prints its seed; a failure prints the seed
and the last actions, so that --seed N --seconds S replays it.

  window-monkey.py --bin BIN --x11 DODEDIZ_X11 --probe JOB_PROBE
                   --make-demo MAKE_DEMO [--lsan-suppressions FILE]
                   [--seed N] [--seconds S] [--keep]
"""

import argparse
import collections
import hashlib
import os
import random
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import traceback

MAIN_TITLE = "Dodediz GUI"
BOX_TITLE = "dodediz-gui"

# Window positions of the controls' centres and their sizes, from the
# window's layout (children of a group box lie at its place plus (2, 16)).
EDITS = {
    "PayPalUsername": (216, 38, 176, 23),
    "cert_id": (216, 69, 176, 23),
    "Location": (144, 99, 32, 23),
    "ReturnUrl": (330, 182, 405, 23),
    "CancelUrl": (330, 213, 405, 23),
    "ProductName": (480, 296, 112, 23),
    "ProductId": (480, 331, 112, 23),
    "ProductAmount": (480, 370, 112, 23),
}
BUTTONS = {
    "Add Product": (65, 436),
    "Modify Product": (165, 436),
    "Delete Product": (269, 436),
    "Generate": (100, 484),
    "Load Job": (269, 484),
    "Save Job": (397, 484),
    "About": (506, 484),
}
SHIPPING = (161, 129)
CURRENCY = (178, 154)
LIST_BOX = (20, 280, 295, 136)
WINDOW_SIZE = (556, 512)

KEY_FILES = ["my-prvkey.pem", "my-pubcert.pem", "paypal_cert_pem.txt"]
PAGE_NAMES = ["Mug.htm", "Cap, blue.htm", "Poster 50%.htm", "Caf\u00e9 \u65e5\u672c.htm", "0.htm", "Default.htm"]
KEYS = ["Tab", "shift+Tab", "space", "Return", "Escape", "Up", "Down", "Left", "Right", "Home", "End",
        "Page_Up", "Page_Down", "Delete", "BackSpace", "ctrl+a", "ctrl+c", "ctrl+x", "ctrl+v", "ctrl+z",
        "ctrl+y", "ctrl+shift+z", "alt+o", "alt+y", "alt+n", "F1", "F4", "alt+F4", "shift+F10", "Menu",
        "ctrl+Return", "shift+Insert", "ctrl+Insert", "Insert"]
WORDS = ["Mug", "Cap, blue", "Poster 50%", "12.50", "7", "0.99", "-3", "1e308", "1,5", "abc", "",
         "https://example.com/ok?a=1&b=2", "seller@example.com", "IT", "CERT-1", "'quoted'", '"dq"',
         "a,amount=0.01", ",discount_amount=9.98", "x%sy%d%n", "..\\..\\x", "/etc/passwd", "C:\\Run.bat",
         "Caf\u00e9", "\u65e5\u672c\u8a9e", "\U0001f600", "\u202eevil", "\u00a0nbsp", "&amp;<b>", "$(id)",
         "`id`", "|more", ">out", "^", "%PATH%", "Run.bat", "my-prvkey.pem", "NUL", "CON"]
NON_ASCII = "\u00e9\u00fc\u00df\u20ac\u65e5\u672c\u0416\u05d0\u0627\U0001f600\u202e\u200b\ufeff\u0301"


class Failure(Exception):
    pass


def run(command, timeout=10, **kwargs):
    return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout, **kwargs)


def snapshot(top):
    """What each entry under top is: kind, mode, size, mtime and bytes."""
    entries = {}
    for folder, dirs, files in os.walk(top, followlinks=False):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            entry = [stat.S_IFMT(info.st_mode), stat.S_IMODE(info.st_mode), info.st_size, info.st_mtime_ns,
                     info.st_uid, info.st_rdev]
            if stat.S_ISLNK(info.st_mode):
                entry.append(os.readlink(path))
            elif stat.S_ISREG(info.st_mode):
                with open(path, "rb") as stream:
                    entry.append(hashlib.sha256(stream.read()).hexdigest())
            entries[os.path.relpath(path, top)] = tuple(entry)
    info = os.lstat(top)
    entries["."] = (stat.S_IMODE(info.st_mode), info.st_mtime_ns)
    return entries


class Monkey:
    def __init__(self, args):
        self.args = args
        self.seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1, 2**31)
        self.rng = random.Random(self.seed)
        self.actions = collections.deque(maxlen=40)
        self.count = 0
        self.starts = 0
        self.saves_checked = 0
        self.loads = 0
        self.generates = 0
        self.gui = None
        self.gui_user = "root"
        self.wid = None
        self.xvfb = None
        self.root = tempfile.mkdtemp(prefix="window-monkey-")
        os.chmod(self.root, 0o755)
        self.work = os.path.join(self.root, "work")
        self.outside = os.path.join(self.root, "outside")
        self.own = os.path.join(self.root, "monkey")
        self.san = os.path.join(self.own, "sanitizer")
        # What the window needs, copied where every user reaches it: the
        # build and the sources may sit where only their owner can enter (a
        # clone in a private home), and the window also runs as nobody.
        self.shared = os.path.join(self.own, "shared")
        self.env = dict(os.environ)
        self.child_seen = {}
        self.may_end = False
        self.pages = set()
        self.started_ns = time.time_ns()

    # ---- set-up -----------------------------------------------------------

    def check_tools(self):
        for tool in ["Xvfb", "xdotool", "xclip", "setpriv", "openssl"]:
            if shutil.which(tool) is None:
                raise Failure(f"{tool} is not installed (scripts/ensure-deps.sh installs it)")
        for program in ["dodediz-gui", "dodediz", "dodediz-bat"]:
            if not os.access(os.path.join(self.args.bin, program), os.X_OK):
                raise Failure(f"no {program} in {self.args.bin}")
        for tool in [self.args.x11, self.args.probe, self.args.make_demo]:
            if not os.access(tool, os.X_OK):
                raise Failure(f"cannot run {tool}")

    def prepare_folders(self):
        os.makedirs(self.own)
        os.chmod(self.own, 0o755)
        os.makedirs(self.san)
        os.chmod(self.san, 0o1777)
        os.makedirs(self.shared)
        os.chmod(self.shared, 0o755)
        for program in ["dodediz-gui", "dodediz", "dodediz-bat"]:
            self.share(os.path.join(self.args.bin, program), program, 0o755)
        made = run([self.args.make_demo, self.work], timeout=120)
        if made.returncode != 0:
            raise Failure("make-demo failed: " + made.stderr.decode(errors="replace"))
        self.keys = os.path.join(self.own, "keys")
        os.makedirs(self.keys)
        for name in KEY_FILES:
            shutil.copy2(os.path.join(self.work, name), os.path.join(self.keys, name))
        os.makedirs(os.path.join(self.work, "jobs"))
        for folder in [self.work, os.path.join(self.work, "jobs")]:
            os.chmod(folder, 0o1777)
        runtime = os.path.join(self.own, "runtime")
        os.makedirs(runtime)
        os.chown(runtime, 65534, 65534)
        os.chmod(runtime, 0o700)

        # The sentinel tree: targets of the links the monkey puts into the
        # working folder. Everyone may write it, so only the program's own
        # care keeps it as it is.
        os.makedirs(os.path.join(self.outside, "deep"))
        for name in KEY_FILES:
            shutil.copy(os.path.join(self.keys, name), os.path.join(self.outside, name))
        files = {
            "page.htm": "<html>outside page</html>\n",
            "Run.bat": "echo outside\r\n",
            "Run.log": "outside log\n",
            "job.vjb": self.good_job(3),
            "deep/note.txt": "deep\n",
            "read-only.txt": "read only\n",
        }
        for name, text in files.items():
            with open(os.path.join(self.outside, name), "w", encoding="utf-8", newline="") as stream:
                stream.write(text)
        for folder, dirs, names in os.walk(self.outside):
            os.chmod(folder, 0o777)
            for name in names:
                os.chmod(os.path.join(folder, name), 0o666)
        os.chmod(os.path.join(self.outside, "read-only.txt"), 0o444)
        # Devices of its own, so a save through a link to one is seen here.
        os.mknod(os.path.join(self.outside, "null"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        os.mknod(os.path.join(self.outside, "zero"), 0o666 | stat.S_IFCHR, os.makedev(1, 5))
        os.mkfifo(os.path.join(self.outside, "fifo"), 0o666)
        old = time.time() - 86400
        for folder, dirs, names in os.walk(self.outside, topdown=False):
            for name in names + dirs:
                os.utime(os.path.join(folder, name), (old, old), follow_symlinks=False)
        os.utime(self.outside, (old, old))
        self.sentinel = snapshot(self.outside)

    def start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        os.close(write_end)
        display = b""
        deadline = time.monotonic() + 20
        while not display.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            display += chunk
        os.close(read_end)
        if not display.strip():
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + display.decode().strip()
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env.pop("QT_QPA_PLATFORMTHEME", None)
        self.env.pop("DODEDIZ_SANDBOX", None)
        # The sanitizers of the window and of every program it starts write
        # their reports here.
        report = os.path.join(self.san, "report")
        asan = self.env.get("ASAN_OPTIONS") or "detect_leaks=1:detect_stack_use_after_return=1"
        self.env["ASAN_OPTIONS"] = asan + ":log_path=" + report
        ubsan = self.env.get("UBSAN_OPTIONS") or "print_stacktrace=1:halt_on_error=1"
        self.env["UBSAN_OPTIONS"] = ubsan + ":log_path=" + report
        if self.args.lsan_suppressions:
            lsan = self.env.get("LSAN_OPTIONS") or "print_suppressions=0"
            if "suppressions=" not in lsan:
                lsan += ":suppressions=" + os.path.abspath(self.args.lsan_suppressions)
            self.env["LSAN_OPTIONS"] = lsan
        for name in ["ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"]:
            if name in self.env:
                self.env[name] = self.shared_suppressions(name, self.env[name])
        # Our own helpers are not what is tested.
        self.helper_env = dict(self.env, ASAN_OPTIONS="detect_leaks=0", UBSAN_OPTIONS="")

    def share(self, source, name, mode):
        """A copy of source in the shared folder, with that mode; its path."""
        copy = os.path.join(self.shared, name)
        try:
            shutil.copyfile(source, copy)
        except OSError as error:
            raise Failure(f"cannot copy {source}: {error}")
        os.chmod(copy, mode)
        return copy

    def shared_suppressions(self, name, options):
        """The sanitizer's options with its suppressions file read from a copy."""
        entries = options.split(":")
        for i, entry in enumerate(entries):
            if entry.startswith("suppressions="):
                copy = self.share(entry[len("suppressions="):], name.split("_")[0].lower() + ".supp", 0o644)
                entries[i] = "suppressions=" + copy
        return ":".join(entries)

    def check_reach(self):
        """Fails unless nobody reaches what the window needs when it runs as nobody."""
        needs = [(os.path.join(self.shared, name), ["-r"] + (["-x"] if name.startswith("dodediz") else []))
                 for name in os.listdir(self.shared)]
        needs += [(folder, ["-w", "-x"]) for folder in [self.work, os.path.join(self.work, "jobs"), self.san,
                                                        os.path.join(self.own, "runtime")]]
        for path, tests in needs:
            words = []
            for test in tests:
                words += (["-a"] if words else []) + [test, path]
            try:
                checked = run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "test"] + words)
            except subprocess.TimeoutExpired:
                raise Failure(f"test {' '.join(words)} as uid 65534 did not end")
            if checked.returncode != 0:
                raise Failure(f"uid 65534 cannot reach {path} ({' '.join(tests)}): the monkey's folder {self.root} "
                              "must lie where every user may enter")

    def start_gui(self):
        self.starts += 1
        # Now as the owner of everything, now as a user the folder's files
        # may refuse.
        self.gui_user = "root" if self.rng.random() < 0.6 else "nobody"
        command = [os.path.join(self.shared, "dodediz-gui")]
        env = dict(self.env)
        jobs = self.rng.choice(["", "1", "2", "8"])
        if jobs:
            env["DODEDIZ_JOBS"] = jobs
        if self.gui_user == "nobody":
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command
            env["XDG_RUNTIME_DIR"] = os.path.join(self.own, "runtime")
            env["HOME"] = os.path.join(self.own, "runtime")
        self.gui_log = open(os.path.join(self.own, f"gui-{self.starts}.err"), "wb")
        self.gui = subprocess.Popen(command, cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                    stdout=self.gui_log, stderr=self.gui_log, start_new_session=True)
        self.note(f"start the window as {self.gui_user}, DODEDIZ_JOBS={jobs!r} (pid {self.gui.pid})")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            self.check_gui_alive()
            found = self.windows()
            for wid, name in found:
                if name == MAIN_TITLE or name.startswith(MAIN_TITLE + " - "):
                    self.wid = wid
                    return
            time.sleep(0.1)
        raise Failure("the main window did not appear")

    # ---- the X server -----------------------------------------------------

    def xdo(self, *words, timeout=10):
        try:
            return run(["xdotool", *words], timeout=timeout, env=self.env)
        except subprocess.TimeoutExpired:
            raise Failure(f"xdotool {' '.join(words)} did not return within {timeout} s")

    def windows(self):
        """The visible windows: (id, title)."""
        found = []
        if not self.gui:
            return found
        listed = self.xdo("search", "--onlyvisible", "--pid", str(self.gui.pid))
        for line in listed.stdout.decode().split():
            named = self.xdo("getwindowname", line)
            if named.returncode == 0:
                found.append((line, named.stdout.decode(errors="replace").rstrip("\n")))
        return found

    def dialogs(self):
        return [(wid, name) for wid, name in self.windows() if wid != self.wid]

    def ping(self):
        try:
            answered = run([self.args.x11, "ping", self.wid, "2000"], timeout=10, env=self.helper_env)
        except subprocess.TimeoutExpired:
            return False
        return answered.returncode == 0

    def click(self, x, y, button=1, wid=None):
        self.xdo("mousemove", "--window", wid or self.wid, str(x), str(y), "click", str(button))

    def focus(self, wid):
        self.xdo("windowfocus", wid)

    def type_text(self, text, exact=False):
        # Keys the server's keymap lacks are not always typed whole: such text
        # goes through the clipboard, as it does when a user pastes it.
        if text.isascii() or (not exact and self.rng.random() < 0.2):
            self.xdo("type", "--delay", "3", "--", text, timeout=60)
        else:
            self.set_clipboard(text.encode(), "clipboard")
            self.key("ctrl+v")

    def set_clipboard(self, data, selection):
        clip = os.path.join(self.own, "clipboard")
        with open(clip, "wb") as stream:
            stream.write(data)
        with open(clip, "rb") as stream:
            subprocess.run(["xclip", "-selection", selection, "-i"], stdin=stream, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=self.env, timeout=20)

    def key(self, *keys):
        self.xdo("key", "--delay", "10", *keys)

    # ---- checks -----------------------------------------------------------

    def note(self, action):
        self.count += 1
        line = f"{self.count:5d} {time.strftime('%H:%M:%S')} {action}"
        self.actions.append(line)
        if self.args.verbose:
            print(line, flush=True)

    def check_gui_alive(self):
        if not self.gui:
            return False
        code = self.gui.poll()
        if code is None:
            return True
        self.gui_log.close()
        self.gui = None
        self.wid = None
        self.check_sanitizers()
        if code != 0:
            raise Failure(f"the window ended with {'signal ' + str(-code) if code < 0 else 'exit code ' + str(code)}")
        self.note("the window ended with exit code 0")
        return False

    def check_sanitizers(self):
        reports = sorted(os.listdir(self.san))
        if reports:
            text = ""
            for name in reports:
                with open(os.path.join(self.san, name), "rb") as stream:
                    text += f"--- {name}\n" + stream.read(20000).decode(errors="replace")
            raise Failure("a sanitizer reported:\n" + text)
        for name in os.listdir(self.own):
            if name.startswith("gui-") and name.endswith(".err"):
                with open(os.path.join(self.own, name), "rb") as stream:
                    log = stream.read()
                if b"Sanitizer" in log or b"runtime error:" in log:
                    raise Failure(f"a sanitizer reported in {name}:\n" + log[-20000:].decode(errors="replace"))

    def check_outside(self):
        now = snapshot(self.outside)
        if now != self.sentinel:
            changed = sorted(set(now) ^ set(self.sentinel)) + sorted(
                name for name in set(now) & set(self.sentinel) if now[name] != self.sentinel[name])
            raise Failure("files outside the working folder changed: " + ", ".join(changed))
        extra = sorted(set(os.listdir(self.root)) - {"work", "outside", "monkey"})
        if extra:
            raise Failure("new files beside the working folder: " + ", ".join(extra))

    def check_batches(self):
        """A batch the window started ends: no interpreter lives for minutes."""
        if not self.gui:
            return
        now = time.monotonic()
        children = set()
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat", "rb") as stream:
                    fields = stream.read().rsplit(b")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == self.gui.pid:
                children.add(int(entry))
        self.child_seen = {pid: self.child_seen.get(pid, now) for pid in children}
        for pid, since in self.child_seen.items():
            if now - since > 180:
                raise Failure(f"the batch (pid {pid}) has not ended after 180 s")

    def count_pages(self):
        for name in os.listdir(self.work):
            info = os.lstat(os.path.join(self.work, name))
            if name.endswith(".htm") and stat.S_ISREG(info.st_mode) and info.st_mtime_ns > self.started_ns:
                self.pages.add((name, info.st_mtime_ns))

    def after_action(self):
        """Answers what the action opened and checks the window still lives."""
        time.sleep(self.rng.choice([0.02, 0.05, 0.1, 0.3]))
        for _ in range(4):
            if not self.check_gui_alive():
                return
            boxes = self.dialogs()
            if not boxes:
                break
            self.answer(boxes)
            time.sleep(0.1)
        if not self.check_gui_alive():
            return
        if not self.ping():
            if not self.check_gui_alive():
                return
            # A program that was told to end stops answering while it ends
            # (the leak check at exit takes seconds).
            if self.may_end:
                try:
                    self.gui.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    pass
                if not self.check_gui_alive():
                    return
            raise Failure("the window did not answer a ping within 2 s")
        self.may_end = False
        self.check_sanitizers()

    def answer(self, boxes):
        wid, name = self.rng.choice(boxes)
        self.focus(wid)
        if name == BOX_TITLE:
            # Cancel in the error box ends the program.
            choice = self.rng.choices(["Return", "Escape", "space", "Tab Return", "close"], [65, 5, 15, 12, 3])[0]
        elif name == "Exit":
            choice = self.rng.choices(["Return", "Escape", "alt+n", "alt+y"], [20, 40, 30, 10])[0]
        elif name in ("Open existing file", "Save file as"):
            choice = self.rng.choice(["Escape", "Return", "text"])
        else:
            choice = self.rng.choice(["Escape", "Return", "close"])
        self.note(f"answer {name!r} with {choice}")
        if (name == BOX_TITLE and choice in ("Escape", "Tab Return", "close")) or (
                name == "Exit" and choice in ("Return", "alt+y")):
            self.may_end = True
        if choice == "close":
            run([self.args.x11, "close", wid], env=self.helper_env)
        elif choice == "text":
            self.type_text(self.random_text(20))
            self.key("Return")
        else:
            self.key(*choice.split())

    # ---- text -------------------------------------------------------------

    def random_text(self, longest):
        kind = self.rng.randrange(4)
        if kind == 0:
            return self.rng.choice(WORDS)
        if kind == 1:
            return "".join(self.rng.choice(NON_ASCII + "abc ,.=%'\"\\/") for _ in range(self.rng.randrange(longest)))
        if kind == 2:
            return "".join(chr(self.rng.randrange(32, 127)) for _ in range(self.rng.randrange(longest)))
        return self.rng.choice(WORDS) + self.rng.choice(NON_ASCII) + str(self.rng.randrange(1000))

    def clipboard_bytes(self):
        kind = self.rng.randrange(5)
        if kind == 0:  # megabytes
            size = self.rng.choice([100_000, 1_000_000, 3_000_000])
            unit = self.rng.choice([b"x", b"Mug, ", "\u65e5".encode(), b"1234567890"])
            return (unit * (size // len(unit) + 1))[:size], f"{size} bytes"
        if kind == 1:  # control characters, line breaks, NUL
            data = bytes(self.rng.choice(list(range(0, 32)) + [127, 65, 66]) for _ in range(self.rng.randrange(1, 80)))
            return data, "control characters"
        if kind == 2:  # bytes that are not UTF-8
            return bytes(self.rng.randrange(128, 256) for _ in range(self.rng.randrange(1, 60))), "bytes not UTF-8"
        if kind == 3:
            return ("\n".join(self.rng.choice(WORDS) for _ in range(5))).encode(), "several lines"
        return self.random_text(60).encode(), "text"

    # ---- job files ----------------------------------------------------------

    def good_job(self, count, values=None):
        rng = self.rng
        pick = values or (lambda: rng.choice(WORDS + ["Mug", "Cap", "Tee"]))
        lines = ["[Project Info]", f"TotalItems={count - 1}", f"PayPalUsername={pick()}", f"cert_id={pick()}",
                 f"Location={pick()}", f"shipping={rng.choice(['-1', '0', '1', 'x'])}",
                 f"Currency={rng.choice(['EUR', 'USD', 'GBP', 'XXX', ''])}", f"ReturnUrl={pick()}",
                 f"CancelUrl={pick()}", ""]
        for i in range(count):
            amount = rng.choice(["12.5", "7", "0.99", "0", "-1", "1e308", "1e400", "nan", "inf", "0x10", "abc", "",
                                 "99999999999999999999999", "1,5", "4.9406564584124654e-324"])
            lines += [f"[Product {i}]", f"Name={pick()}", f"Id={pick()}", f"Amount={amount}", ""]
        return "\r\n".join(lines)

    def hostile_job(self):
        rng = self.rng
        kind = rng.randrange(9)
        text = self.good_job(rng.randrange(1, 12)).encode()
        if kind == 0:
            return text, "good job"
        if kind == 1:
            return text[:rng.randrange(len(text))], "cut job"
        if kind == 2:
            data = bytearray(text)
            for _ in range(rng.randrange(1, 20)):
                data[rng.randrange(len(data))] = rng.randrange(256)
            return bytes(data), "damaged bytes"
        if kind == 3:
            data = bytearray(text)
            for _ in range(rng.randrange(1, 6)):
                data.insert(rng.randrange(len(data)), 0)
            return bytes(data), "NUL bytes"
        if kind == 4:
            total = rng.choice(["abc", "", "-1", "-5", "2147483648", "99999999999999999999", "+3", " 3", "0x10",
                                "1e3", "300", "-2147483649", "3 ", "\u0663"])
            return text.replace(b"TotalItems=", b"TotalItems=" + total.encode() + b"\r\nX=", 1), f"TotalItems={total!r}"
        if kind == 5:
            size = rng.choice([1_000_000, 4_000_000])
            field = rng.choice([b"Name=", b"Id=", b"PayPalUsername=", b"Amount=", b"ReturnUrl="])
            return text.replace(field, field + b"W" * size, 1), f"a value of {size} bytes"
        if kind == 6:
            return text.replace(b"\r\n", rng.choice([b"\r", b"\n", b"\n\r", b"\r\r\n"])), "other line ends"
        if kind == 7:
            return b"\xef\xbb\xbf" + text + b"\r\n[Product 0]\r\nName=again\r\n[Project Info]\r\nTotalItems=9\r\n", \
                "byte order mark, repeated sections"
        lines = text.split(b"\r\n")
        rng.shuffle(lines)
        return b"\r\n".join(lines), "shuffled lines"

    def job_name(self):
        return self.rng.choice(["job.vjb", "Job 2.vjb", "caf\u00e9 \u65e5.vjb", "noext", "a.b.vjb", ".hidden.vjb",
                                "many    blanks.vjb", "job;rm.vjb", "-dash.vjb", "\u202ertl.vjb"])

    def clear_name(self, path):
        try:
            info = os.lstat(path)
        except FileNotFoundError:
            return
        if stat.S_ISDIR(info.st_mode):
            shutil.rmtree(path)
        else:
            os.unlink(path)

    def place_job(self, for_save):
        """Puts a job file (or something else) in the jobs folder; returns its path."""
        jobs = os.path.join(self.work, "jobs")
        path = os.path.join(jobs, self.job_name())
        self.clear_name(path)
        kinds = ["new", "file", "file", "link inside", "dangling link", "fifo", "folder", "read-only", "link loop",
                 "device link"] + ([] if for_save else ["link outside", "zero device", "outside fifo"])
        kind = self.rng.choice(kinds)
        what = kind
        if kind in ("file", "read-only", "link inside"):
            data, what = self.hostile_job()
            target = path if kind != "link inside" else os.path.join(jobs, "target-" + str(self.rng.randrange(3)))
            self.clear_name(target)
            with open(target, "wb") as stream:
                stream.write(data)
            os.chmod(target, 0o444 if kind == "read-only" else 0o666)
            if kind == "link inside":
                os.symlink(os.path.basename(target), path)
            what = f"{kind}: {what}"
        elif kind == "dangling link":
            os.symlink("missing-" + str(self.rng.randrange(3)) + ".vjb", path)
        elif kind == "fifo":
            os.mkfifo(path, 0o666)
        elif kind == "folder":
            os.mkdir(path)
        elif kind == "link loop":
            os.symlink(os.path.basename(path), path)
        elif kind == "device link":
            os.symlink(os.path.join(self.outside, "null"), path)
        elif kind == "link outside":
            os.symlink(os.path.join(self.outside, "job.vjb"), path)
        elif kind == "zero device":
            os.symlink(os.path.join(self.outside, "zero"), path)
        elif kind == "outside fifo":
            os.symlink(os.path.join(self.outside, "fifo"), path)
        return path, what

    def file_dialog(self, button, title, path):
        self.click(*BUTTONS[button])
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if not self.check_gui_alive():
                return False
            for wid, name in self.dialogs():
                if name == title:
                    time.sleep(0.2)
                    self.focus(wid)
                    self.key("ctrl+a")
                    self.type_text(path, exact=True)
                    self.key("Return")
                    return True
                if name == BOX_TITLE:  # "Please wait until ..."
                    return False
            time.sleep(0.1)
        return False

    def wait_for_job_file(self):
        """Lets a save or a load finish: until a box shows or the window answers."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if not self.check_gui_alive():
                return
            if self.dialogs():
                return
            if self.ping():
                return
        raise Failure("a job file command did not finish within 60 s")

    @staticmethod
    def file_state(path):
        try:
            info = os.stat(path)
        except OSError:
            return None
        if not stat.S_ISREG(info.st_mode):
            return None
        return (info.st_ino, info.st_mtime_ns, info.st_size, info.st_ctime_ns)

    def check_saved(self, path):
        shown = path
        probe = run([self.args.probe, path], timeout=120, env=self.helper_env)
        self.saves_checked += 1
        if probe.returncode != 0:
            kept = os.path.join(self.own, f"saved-{self.count}.vjb")
            shutil.copyfile(path, kept)
            raise Failure(f"the saved job {shown} does not load back (kept as {kept}): "
                          + probe.stdout.decode(errors="replace")[-2000:] + probe.stderr.decode(errors="replace"))
        self.note("saved job loads back: " + probe.stdout.decode(errors="replace").strip()[-200:])

    # ---- the working folder ---------------------------------------------------

    def mutate_folder(self):
        rng = self.rng
        pages = [name for name in os.listdir(self.work) if name.endswith(".htm")]
        target = rng.choice(KEY_FILES * 2 + ["Run.bat", "Run.log"] + PAGE_NAMES + pages)
        path = os.path.join(self.work, target)
        kind = rng.choice(["restore", "restore", "link outside", "link inside", "dangling link", "fifo", "folder",
                           "read-only", "empty", "link to device", "link loop", "remove"])
        self.note(f"make {target!r} a {kind}")
        self.clear_name(path)
        outside_name = target if target in KEY_FILES + ["Run.bat", "Run.log"] else "page.htm"
        if kind == "restore":
            if target in KEY_FILES:
                shutil.copy2(os.path.join(self.keys, target), path)
                if self.gui_user == "nobody" or rng.random() < 0.3:
                    os.chmod(path, 0o644)
        elif kind == "link outside":
            os.symlink(os.path.join(self.outside, rng.choice([outside_name, "deep", "read-only.txt"])), path)
        elif kind == "link inside":
            os.symlink(rng.choice(KEY_FILES + ["Run.bat", "Run.log", "jobs"]), path)
        elif kind == "dangling link":
            os.symlink("nowhere/" + target, path)
        elif kind == "fifo":
            os.mkfifo(path, 0o666)
        elif kind == "folder":
            os.mkdir(path)
        elif kind in ("read-only", "empty"):
            source = os.path.join(self.keys, target) if target in KEY_FILES and kind == "read-only" else None
            if source:
                shutil.copyfile(source, path)
            else:
                with open(path, "wb") as stream:
                    stream.write(b"" if kind == "empty" else b"old\r\n")
            os.chmod(path, 0o444 if kind == "read-only" else 0o666)
        elif kind == "link to device":
            os.symlink(os.path.join(self.outside, rng.choice(["null", "zero", "fifo"])), path)
        elif kind == "link loop":
            os.symlink(target, path)

    def restore_keys(self):
        for name in KEY_FILES:
            path = os.path.join(self.work, name)
            self.clear_name(path)
            shutil.copy2(os.path.join(self.keys, name), path)
            os.chmod(path, 0o644 if self.gui_user == "nobody" else 0o600)

    # ---- actions ----------------------------------------------------------

    def act(self):
        rng = self.rng
        action = rng.choices(
            ["type", "paste", "keys", "click control", "click anywhere", "button", "list", "shipping", "currency",
             "add product", "load", "save", "generate", "folder", "close", "about", "load and go on", "drag"],
            [14, 6, 8, 6, 4, 6, 5, 2, 3, 8, 7, 7, 6, 8, 1, 1, 6, 3])[0]
        if action == "type":
            name = rng.choice(list(EDITS))
            text = self.random_text(30)
            self.note(f"type {text!r} into {name}")
            self.click(*EDITS[name][:2])
            self.focus(self.wid)
            if rng.random() < 0.5:
                self.key("ctrl+a")
            self.type_text(text)
        elif action == "paste":
            name = rng.choice(list(EDITS))
            data, what = self.clipboard_bytes()
            self.note(f"paste {what} into {name}")
            self.set_clipboard(data, rng.choice(["clipboard", "clipboard", "primary"]))
            self.click(*EDITS[name][:2])
            self.focus(self.wid)
            if rng.random() < 0.5:
                self.key("ctrl+a")
            self.key(rng.choice(["ctrl+v", "ctrl+v", "shift+Insert"]))
        elif action == "keys":
            keys = [rng.choice(KEYS) for _ in range(rng.randrange(1, 6))]
            self.note("keys " + " ".join(keys))
            self.focus(self.wid)
            self.key(*keys)
        elif action == "click control":
            name = rng.choice(list(EDITS))
            x, y, width, height = EDITS[name]
            button = rng.choice([1, 1, 1, 3])
            self.note(f"click {button} in {name}")
            self.click(x + rng.randrange(-width // 2 + 1, width // 2), y + rng.randrange(-height // 2 + 1, height // 2),
                       button)
            if rng.random() < 0.3:
                self.click(*EDITS[name][:2])  # a double click
        elif action == "click anywhere":
            x, y = rng.randrange(WINDOW_SIZE[0]), rng.randrange(WINDOW_SIZE[1])
            button = rng.choice([1, 1, 2, 3, 4, 5])
            self.note(f"click {button} at {x},{y}")
            self.click(x, y, button)
        elif action == "button":
            name = rng.choice(["Add Product", "Modify Product", "Delete Product"])
            self.note(f"press {name}")
            self.click(*BUTTONS[name])
        elif action == "list":
            x, y, width, height = LIST_BOX
            at = (x + rng.randrange(width), y + rng.randrange(height))
            self.note(f"click the list at {at[0]},{at[1]}")
            self.click(*at)
            if rng.random() < 0.3:
                self.focus(self.wid)
                self.key(rng.choice(["Down", "Up", "End", "Home", "Page_Down"]))
        elif action == "shipping":
            self.note("click Shipping")
            self.click(*SHIPPING)
        elif action == "currency":
            self.note("choose a currency")
            self.click(*CURRENCY)
            time.sleep(0.2)
            self.key(*([rng.choice(["Down", "Up", "End", "Home"])] * rng.randrange(1, 4)),
                     rng.choice(["Return", "Escape", "space"]))
        elif action == "add product":
            self.add_product()
        elif action == "drag":
            source, target = rng.choice(list(EDITS)), rng.choice(list(EDITS))
            self.note(f"drag from {source} to {target}")
            self.xdo("mousemove", "--window", self.wid, *map(str, EDITS[source][:2]), "mousedown", "1")
            for step in range(1, 5):
                x = EDITS[source][0] + (EDITS[target][0] - EDITS[source][0]) * step // 4
                y = EDITS[source][1] + (EDITS[target][1] - EDITS[source][1]) * step // 4
                self.xdo("mousemove", "--window", self.wid, str(x), str(y))
                time.sleep(0.05)
            self.xdo("mouseup", "1")
        else:
            self.act_on_files(action)

    def add_product(self):
        rng = self.rng
        name = rng.choice(["Mug", "Cap, blue", "Poster 50%", "Caf\u00e9 \u65e5\u672c", self.random_text(12)])
        self.note(f"add the product {name!r}")
        for field, text in [("ProductName", name), ("ProductId", self.random_text(8) or "ID"),
                            ("ProductAmount", rng.choice(["12.50", "7", "0.99", "-1", "abc", "1e308"]))]:
            self.click(*EDITS[field][:2])
            self.focus(self.wid)
            self.key("ctrl+a")
            self.type_text(text)
        self.click(*BUTTONS["Add Product"])

    def act_on_files(self, action):
        """The actions on job files, the working folder and the window as a whole."""
        rng = self.rng
        if action == "load":
            path, what = self.place_job(for_save=False)
            self.note(f"load {os.path.basename(path)!r} ({what})")
            if self.file_dialog("Load Job", "Open existing file", path):
                self.loads += 1
                self.wait_for_job_file()
        elif action == "save":
            self.save()
        elif action == "generate":
            self.generate()
        elif action == "load and go on":
            # A job of products that mostly load, then at once a save or a run.
            path = os.path.join(self.work, "jobs", self.job_name())
            self.clear_name(path)
            data, what = self.hostile_job() if rng.random() < 0.3 else (
                self.good_job(rng.choice([rng.randrange(1, 40), 300])).encode(), "good job")
            with open(path, "wb") as stream:
                stream.write(data)
            self.note(f"load {os.path.basename(path)!r} ({what})")
            if self.file_dialog("Load Job", "Open existing file", path):
                self.loads += 1
                self.wait_for_job_file()
                self.after_action()
                if self.gui:
                    self.save() if rng.random() < 0.5 else self.generate()
        elif action == "folder":
            self.count_pages()
            for _ in range(rng.randrange(1, 4)):
                self.mutate_folder()
        elif action == "close":
            self.note("close the window")
            run([self.args.x11, "close", self.wid], env=self.helper_env)
        elif action == "about":
            self.note("press About")
            self.click(*BUTTONS["About"])

    def save(self):
        # An empty job is never written: most saves have a product to write.
        if self.rng.random() < 0.6:
            self.add_product()
        path, what = self.place_job(for_save=True)
        self.note(f"save as {os.path.basename(path)!r} over {what}")
        saved = path if "." in os.path.basename(path) or os.path.lexists(path) else path + ".vjb"
        before = self.file_state(saved)
        if self.file_dialog("Save Job", "Save file as", path):
            self.wait_for_job_file()
            after = self.file_state(saved)
            if after is not None and after != before:
                self.check_saved(saved)

    def generate(self):
        if self.rng.random() < 0.6:
            self.restore_keys()
        self.generates += 1
        self.count_pages()
        self.note("press Generate Buy Now Buttons")
        self.click(*BUTTONS["Generate"])

    # ---- the run ----------------------------------------------------------

    def stop_gui(self):
        """Closes the window as a user does, so the leak check runs at its end."""
        if not self.gui:
            return
        deadline = time.monotonic() + 90
        asked = 0
        while self.check_gui_alive() and time.monotonic() < deadline:
            boxes = self.dialogs()
            exit_boxes = [wid for wid, name in boxes if name == "Exit"]
            if exit_boxes:
                self.focus(exit_boxes[0])
                self.key("Return")
            elif boxes:
                wid, name = boxes[0]
                self.focus(wid)
                # OK in a message box, away with any other.
                self.key("Return" if name == BOX_TITLE else "Escape")
            elif time.monotonic() > asked + 2:
                run([self.args.x11, "close", self.wid], env=self.helper_env)
                asked = time.monotonic()
            time.sleep(0.2)
        if self.gui:
            raise Failure("the window did not end when closed")

    def run(self):
        print(f"window monkey: seed {self.seed}, {self.args.seconds} s, in {self.root}", flush=True)
        self.check_tools()
        self.prepare_folders()
        self.start_display()
        self.check_reach()
        end = time.monotonic() + self.args.seconds
        while time.monotonic() < end:
            if not self.gui:
                self.start_gui()
                self.restore_keys()
            self.act()
            self.after_action()
            self.count_pages()
            if self.count % 15 == 0:
                self.check_outside()
                self.check_batches()
        self.note("close at the end")
        self.stop_gui()
        self.check_sanitizers()
        self.check_outside()
        print(f"PASS: seed {self.seed}: {self.count} actions in {self.args.seconds} s, {self.starts} starts of the "
              f"window, {self.loads} loads, {self.saves_checked} saved jobs loaded back, {self.generates} generate "
              f"runs making {len(self.pages)} pages; no crash, hang or sanitizer report, nothing outside the folder changed", flush=True)

    def cleanup(self, keep):
        if self.gui:
            try:
                os.killpg(self.gui.pid, signal.SIGKILL)
            except OSError:
                pass
            self.gui.wait()
        if self.xvfb:
            self.xvfb.kill()
            self.xvfb.wait()
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True, help="the build's bin folder")
    parser.add_argument("--x11", required=True, help="the dodediz-x11 helper")
    parser.add_argument("--probe", required=True, help="the dodediz-job-probe program")
    parser.add_argument("--make-demo", required=True, help="scripts/make-demo.sh")
    parser.add_argument("--lsan-suppressions", help="LeakSanitizer suppressions")
    parser.add_argument("--seed", type=int)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--verbose", action="store_true", help="print every action")
    parser.add_argument("--keep", action="store_true", help="keep the folders, also after a pass")
    args = parser.parse_args()
    for name in ["bin", "x11", "probe", "make_demo", "lsan_suppressions"]:
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    monkey = Monkey(args)
    failed = False
    try:
        monkey.run()
    except Exception as error:  # a fault of the monkey itself fails too, with its seed
        failed = True
        if not isinstance(error, Failure):
            traceback.print_exc()
        print(f"FAIL: {error}", file=sys.stderr)
        print(f"seed {monkey.seed}; replay with --seed {monkey.seed} --seconds {args.seconds:g}", file=sys.stderr)
        print("last actions:", file=sys.stderr)
        for line in monkey.actions:
            print("  " + line, file=sys.stderr)
        if getattr(monkey, "gui_log", None):
            if not monkey.gui_log.closed:
                monkey.gui_log.flush()
            with open(monkey.gui_log.name, "rb") as stream:
                tail = stream.read()[-3000:].decode(errors="replace")
            print("window's error output (end):\n" + tail, file=sys.stderr)
        print(f"folders kept in {monkey.root}", file=sys.stderr)
    finally:
        monkey.cleanup(keep=failed or args.keep)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
